// The generic part of the table interface: searches, typed setters, comparison, duplicate
// removal, binary search and the attribute and reserved hooks.
#include "table/abstable.h"

#include <algorithm>

#include "value/datumclass.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// A cell that the keyed search may match: a Text that is neither empty nor only blanks and
// tabs.
const Text* keyCandidate(const Datum* cell) {
  if (!cell->isKindOf(Text::desc())) return nullptr;
  const auto* text = static_cast<const Text*>(cell);
  // A name rarely starts with a blank: its first character settles it without a scan.
  if (text->getLength() == 0) return nullptr;
  if (const char first = text->chars()[0]; first != ' ' && first != '\t') return text;
  // A leading blank alone does not rule a cell out: "  ab" has a span of 2 out of 4 characters and
  // stays a candidate, while three blanks give 3 of 3 and are passed over.
  return text->span(" \t") < text->getLength() ? text : nullptr;
}

// When the cell is a Text, the value must be one as well, since its cast is unchecked.
// findRowNoCase tests the value once before its loop to guarantee this.
bool equalNoCase(const Datum& value, const Datum& cell) {
  if (!cell.isKindOf(Text::desc())) return value.isEqual(cell);
  return static_cast<const Text&>(value).compareNoCase(static_cast<const Text&>(cell)) == 0;
}

int sign(int32_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

const DatumClass& AbsTable::desc() {
  // A local static is built on the first call, so descriptors set up during static initialization
  // can ask for it in any order.
  static DatumClass descriptor(
      "AbsTable", {&Datum::desc()},
      {.instanceSize = sizeof(AbsTable), .firstInitializer = Class::attachClassSet});
  return descriptor;
}

const Class* AbsTable::isA() const { return &desc(); }

int32_t AbsTable::compare(const Object& other) const {
  // A non-zero answer settles the order. Only after a 0 is the cast below valid, because all table
  // kinds share the species of AbsTable.
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  const auto& table = static_cast<const AbsTable&>(other);
  // With 2 rows against 3, row 2 is compared as well, the shorter table reading as NilDatum there.
  // Tables of different sizes can therefore compare as 0 when the surplus cells are all NilDatum;
  // hasSameCells tells such tables apart.
  const int32_t rows = std::max(getNumRows(), table.getNumRows());
  const int32_t cols = std::max(getNumCols(), table.getNumCols());
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col)
      if (const int32_t r = getCell(row, col)->compare(*table.getCell(row, col))) return r;
  return 0;
}

uint32_t AbsTable::printLength(const char* fmt, uint32_t flags) const {
  return getTitle()->printLength(fmt, flags);
}

char* AbsTable::asString(char* buf, uint32_t size, const char* fmt, uint32_t flags) const {
  return getTitle()->asString(buf, size, fmt, flags);
}

bool AbsTable::isNull() const { return getNumRows() <= 0 || getNumCols() <= 0 || Datum::isNull(); }

// ---- Reading by name

Datum* AbsTable::getCell(int32_t row, const char* column) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &nilDatum() : getCell(row, col);
}

Datum* AbsTable::getCell(int32_t row, const Text& column) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &nilDatum() : getCell(row, col);
}

int32_t AbsTable::getColumnIndex(const char* name) const {
  const Text text(name);
  // A Text that reports a non-zero severity is never looked up; the name then counts as one that
  // no column carries.
  return text.severity() != 0 ? -1 : getColumnIndex(text);
}

int32_t AbsTable::getColumnIndexNoCase(const char* name) const {
  const Text text(name);
  return text.severity() != 0 ? -1 : getColumnIndexNoCase(text);
}

AbsTable* AbsTable::getColumns(const char* first, int32_t count) const {
  const int32_t col = getColumnIndex(first);
  // An unknown name answers newValue() and not the shared NilDatum, because the caller expects a
  // table with a reference of its own to release.
  return col < 0 ? static_cast<AbsTable*>(newValue()) : getColumns(col, count);
}

AbsTable* AbsTable::getColumns(const Text& first, int32_t count) const {
  const int32_t col = getColumnIndex(first);
  return col < 0 ? static_cast<AbsTable*>(newValue()) : getColumns(col, count);
}

AbsTable* AbsTable::getSubTable(int32_t row1, const char* col1, int32_t row2,
                                const char* col2) const {
  const Text first(col1);
  const Text second(col2);
  return getSubTable(row1, first, row2, second);
}

AbsTable* AbsTable::getSubTable(int32_t row1, const Text& col1, int32_t row2,
                                const Text& col2) const {
  const int32_t first = getColumnIndex(col1);
  const int32_t second = getColumnIndex(col2);
  // Both corners must resolve. One unknown name is enough to answer newValue(), so -1 never
  // reaches the virtual getSubTable as a column.
  if (first < 0 || second < 0) return static_cast<AbsTable*>(newValue());
  return getSubTable(row1, first, row2, second);
}

// ---- Searches

int32_t AbsTable::findRow(int32_t col, const Datum& value) const {
  const int32_t rows = getNumRows();
  // The column is not checked here: a position outside the table reads as NilDatum, so such a
  // column matches only a value that equals NilDatum.
  for (int32_t row = 0; row < rows; ++row)
    if (value.isEqual(*getCell(row, col))) return row;
  return rows;
}

int32_t AbsTable::findRow(const char* column, const Datum& value) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? getNumRows() : findRow(col, value);
}

int32_t AbsTable::findRow(const Text& column, const Datum& value) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? getNumRows() : findRow(col, value);
}

int32_t AbsTable::findRowNoCase(int32_t col, const Datum& value) const {
  // Ignoring case means something only for a Text value. Sending the others to the exact search
  // also keeps the cast in equalNoCase valid.
  if (!value.isKindOf(Text::desc())) return findRow(col, value);
  const int32_t rows = getNumRows();
  for (int32_t row = 0; row < rows; ++row)
    if (equalNoCase(value, *getCell(row, col))) return row;
  return rows;
}

int32_t AbsTable::findRowNoCase(const char* column, const Datum& value) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? getNumRows() : findRowNoCase(col, value);
}

int32_t AbsTable::findRowNoCase(const Text& column, const Datum& value) const {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? getNumRows() : findRowNoCase(col, value);
}

int32_t AbsTable::lookupRow(const Datum& key, int32_t col) const {
  const int32_t rows = getNumRows();
  if (rows <= 0 || getNumCols() <= 0) return -1;
  // The exact pass covers all rows before case is ignored, so an exact match further down wins:
  // for the key "abc" and the cells "ABC", "abc" the answer is row 1, not row 0.
  for (int32_t row = 0; row < rows; ++row) {
    const Text* cell = keyCandidate(getCell(row, col));
    if (cell && key.compare(*cell) == 0) return row;
  }
  // Only a Text key gets the second pass; this test also makes the cast below valid.
  if (!key.isKindOf(Text::desc())) return -1;
  const auto& textKey = static_cast<const Text&>(key);
  for (int32_t row = 0; row < rows; ++row) {
    const Text* cell = keyCandidate(getCell(row, col));
    if (cell && cell->compareNoCase(textKey) == 0) return row;
  }
  return -1;
}

int32_t AbsTable::findColumn(int32_t row, const Datum& value) const {
  const int32_t cols = getNumCols();
  for (int32_t col = 0; col < cols; ++col)
    if (value.isEqual(*getCell(row, col))) return col;
  return cols;
}

// Every step either narrows [lo, hi] or ends it, whatever the comparison answers.
int32_t AbsTable::bisect(TableKeyComparison compare, const AbsTable& keyTable, int32_t keyRow,
                         int32_t* result) const {
  int32_t lo = 0;
  int32_t hi = getNumRows() - 1;
  int32_t found = 0;
  int32_t r = 0;
  if (hi >= 0) {
    // The last row is compared first. This settles a key that belongs at the end with one
    // comparison, and otherwise leaves the loop with a key that sorts before row hi, so that a
    // position inside the table is certain.
    r = compare(keyTable, keyRow, *this, hi);
    if (r > 0) {
      found = hi + 1;
    } else if (r == 0) {
      found = hi;
    } else {
      // For rows 10, 20, 30, 40 and the key 25: mid 1 moves lo to 1, mid 2 moves hi to 2, then mid
      // is 1 again and equals lo, so the answer is 2, the row of 30. With a single row the loop is
      // skipped and found stays 0.
      while (hi - lo > 0) {
        // Rounding down keeps mid below hi, so setting hi to mid always shrinks the range. Adding
        // half the distance to lo avoids the overflow that lo + hi could have.
        const int32_t mid = lo + (hi - lo) / 2;
        found = mid;
        r = compare(keyTable, keyRow, *this, mid);
        if (r > 0) {
          // Here hi is lo + 1 and the key sorts after lo, so hi is the position. Setting lo to mid
          // would change nothing and the loop would not end. The row at hi is compared once more
          // so that *result describes the row answered, not the one before it.
          if (lo == mid) {
            found = hi;
            lo = hi;
            r = compare(keyTable, keyRow, *this, hi);
          } else {
            lo = mid;
          }
        } else if (r == 0) {
          // Closing the range ends the loop with found at mid. Among several equal rows this is
          // whichever one the halving meets, not necessarily the first.
          lo = hi = mid;
        } else {
          hi = mid;
        }
      }
    }
  }
  if (result) *result = r;
  return found;
}

// ---- Typed and named cell stores

Status* AbsTable::setCell(int32_t row, const char* column, Datum* value) {
  // A negative row is refused before the name is looked up, so the answer does not depend on
  // whether the column exists.
  if (row < 0) return &indexOutOfBoundsStatus();
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : setCell(row, col, value);
}

Status* AbsTable::setCell(int32_t row, const Text& column, Datum* value) {
  if (row < 0) return &indexOutOfBoundsStatus();
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : setCell(row, col, value);
}

namespace {

// Stores a value made for the store, leaving the table the only holder.
template <class Column>
Status* storeNew(AbsTable& table, int32_t row, Column column, Datum* made) {
  // A null value must not reach setCell, which would store NilDatum for it and hide the failed
  // allocation.
  if (!made) return &outOfMemoryStatus();
  Status* status = table.setCell(row, column, made);
  // The table took its own reference in setCell, so the one from the creation is given up here.
  // When the store was refused, this is also what disposes of the new value.
  made->release();
  return status;
}

Datum* newText(const char* text) {
  // A null pointer and an empty string differ: the first stores NilDatum, the second a Text of
  // length 0.
  return text ? static_cast<Datum*>(new Text(text)) : &nilDatum();
}

}  // namespace

Status* AbsTable::setCell(int32_t row, int32_t col, int32_t value) {
  return storeNew(*this, row, col, new Number(value));
}

Status* AbsTable::setCell(int32_t row, const char* column, int32_t value) {
  return storeNew(*this, row, column, new Number(value));
}

Status* AbsTable::setCell(int32_t row, const Text& column, int32_t value) {
  // The template argument is spelled out because deduction would choose Text by value and copy the
  // name for the call.
  return storeNew<const Text&>(*this, row, column, new Number(value));
}

Status* AbsTable::setCell(int32_t row, int32_t col, const char* text) {
  return storeNew(*this, row, col, newText(text));
}

Status* AbsTable::setCell(int32_t row, const char* column, const char* text) {
  return storeNew(*this, row, column, newText(text));
}

Status* AbsTable::setCell(int32_t row, const Text& column, const char* text) {
  return storeNew<const Text&>(*this, row, column, newText(text));
}

// ---- Names

Status* AbsTable::replaceColumnName(int32_t col, const char* name) {
  // The old names must go first; removing them afterwards would take the new name away too.
  removeColumnNames(col, 1);
  return setColumnName(col, name);
}

Status* AbsTable::replaceColumnName(int32_t col, const Text* name) {
  // This test has to precede the removal, or a null name would strip the column of its names.
  if (!name) return &successStatus();
  removeColumnNames(col, 1);
  return setColumnName(col, *name);
}

// ---- Block operations by name

Status* AbsTable::setColumns(const AbsTable& source, const char* first, int32_t count) {
  // The name is looked up in this table, the target; the source's own column names play no part in
  // choosing the position.
  const int32_t col = getColumnIndex(first);
  return col < 0 ? &indexOutOfBoundsStatus() : setColumns(source, col, count);
}

Status* AbsTable::setColumns(const AbsTable& source, const Text& first, int32_t count) {
  const int32_t col = getColumnIndex(first);
  return col < 0 ? &indexOutOfBoundsStatus() : setColumns(source, col, count);
}

Status* AbsTable::setSubTable(int32_t row1, const Text& col1, int32_t row2, const Text& col2,
                              const AbsTable& source) {
  const int32_t first = getColumnIndex(col1);
  const int32_t second = getColumnIndex(col2);
  // Both names are resolved before anything is written, so an unknown one leaves the table as it
  // was.
  if (first < 0 || second < 0) return &indexOutOfBoundsStatus();
  return setSubTable(row1, first, row2, second, source);
}

Status* AbsTable::insertColumns(const char* column, int32_t count) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : insertColumns(col, count);
}

Status* AbsTable::insertColumns(const Text& column, int32_t count) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : insertColumns(col, count);
}

Status* AbsTable::insertColumns(const AbsTable& source, int32_t col, int32_t count) {
  // The insertion has to come first: setColumns overwrites, and without the new empty columns it
  // would replace the ones already at col. When the insertion reports a non-zero severity, nothing
  // is copied.
  Status* status = insertColumns(col, count);
  return status->severity() != 0 ? status : setColumns(source, col, count);
}

Status* AbsTable::deleteColumns(const char* column, int32_t count) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : deleteColumns(col, count);
}

Status* AbsTable::deleteColumns(const Text& column, int32_t count) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : deleteColumns(col, count);
}

// Only cells count, not row statuses. In a table without columns any two rows are equal, so
// removeDuplicateRows leaves just one of them.
bool AbsTable::rowsEqual(int32_t a, int32_t b) const {
  const int32_t cols = getNumCols();
  for (int32_t col = 0; col < cols; ++col)
    if (!getCell(a, col)->isEqual(*getCell(b, col))) return false;
  return true;
}

Status* AbsTable::removeDuplicateRows() {
  int32_t rows = getNumRows();
  // Going upwards means that a deletion at i moves only rows already dealt with, and the rows
  // below i are always distinct from each other. For A, B, A, B: row 2 stays, row 1 goes because
  // of row 3, then row 0 because of the remaining A, which leaves A, B. The cost grows with the
  // square of the row count.
  for (int32_t i = rows - 2; i >= 0; --i) {
    for (int32_t j = rows - 1; j > i; --j) {
      if (!rowsEqual(j, i)) continue;
      Status* status = deleteRows(i, 1);
      if (status->severity() != 0) return status;
      // The bound follows the deletion, so that the next j starts at the row that is now last.
      --rows;
      // Row i is now a different row, one already checked, so comparing it further would be wrong.
      break;
    }
  }
  return &successStatus();
}

// ---- Sorting

int AbsTable::compareCells(const void* a, const void* b) {
  // Works only on the short record; the long one begins with its scratch words and would be
  // misread. The cells are fetched from the table by their position before sorting, so they must
  // stay in place until the last comparison is done.
  const auto* first = static_cast<const TableSortRecord*>(a);
  const auto* second = static_cast<const TableSortRecord*>(b);
  const Datum* left = first->table->getCell(first->row, first->col);
  const Datum* right = second->table->getCell(second->row, second->col);
  return sign(left->compare(*right));
}

// The null extra argument makes sortRows hand out the short records that compareCells expects.
Status* AbsTable::sortByColumn(int32_t col) { return sortRows(&compareCells, col, nullptr); }

Status* AbsTable::sortByColumn(const char* column) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : sortByColumn(col);
}

Status* AbsTable::sortByColumn(const Text& column) {
  const int32_t col = getColumnIndex(column);
  return col < 0 ? &indexOutOfBoundsStatus() : sortByColumn(col);
}

Status* AbsTable::rowsSorted(const void*, bool) { return &successStatus(); }

// ---- Sorted insertion and cell equality

Status* AbsTable::insertRowsSorted(TableKeyComparison compare, const AbsTable& source,
                                   int32_t first, int32_t count) {
  Status* status = &successStatus();
  // The 64-bit counter keeps first + count from overflowing near the int32_t limit. A count of 0
  // or less inserts nothing and answers success.
  for (int64_t row = first; row < int64_t(first) + count; ++row) {
    const int32_t sourceRow = static_cast<int32_t>(row);
    // The position is searched anew for each row, so rows inserted earlier are taken into account
    // and the source need not be sorted. Inserting 20 and then 15 into 10, 30 gives positions 1
    // and 1, and the result 10, 15, 20, 30. A row with an equal key goes in front of the match
    // found.
    const int32_t position = bisect(compare, source, sourceRow, nullptr);
    AbsTable* piece = source.getRows(sourceRow, 1);
    if (!piece) {
      status = &outOfMemoryStatus();
      continue;
    }
    status = insertRows(*piece, position, 1);
    // getRows handed over one reference to the one-row table; it is given up whether or not the
    // insertion worked.
    piece->release();
  }
  return status;
}

bool AbsTable::hasSameCells(const AbsTable& other) const {
  const int32_t rows = getNumRows();
  const int32_t cols = getNumCols();
  // Unlike compare, which fills up the smaller table with NilDatum, different dimensions settle
  // the answer here. Names, title and statuses are not looked at.
  if (rows != other.getNumRows() || cols != other.getNumCols()) return false;
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col)
      if (!getCell(row, col)->isEqual(*other.getCell(row, col))) return false;
  return true;
}

// ---- Attribute and reserved hooks

Status* AbsTable::setColumnSearchable(int32_t, bool) { return &notImplementedStatus(); }
Status* AbsTable::setColumnSearchable(const char*, bool) { return &notImplementedStatus(); }
Status* AbsTable::setColumnUpdatability(int32_t, int32_t) { return &notImplementedStatus(); }
Status* AbsTable::setColumnUpdatability(const char*, int32_t) { return &notImplementedStatus(); }
// The answer is the shared NilDatum, borrowed like any cell, so callers need neither a null test
// nor a release.
Datum* AbsTable::getColumnPrototype(int32_t) const { return &nilDatum(); }
Datum* AbsTable::getColumnPrototype(const char*) const { return &nilDatum(); }
Datum* AbsTable::getColumnPrototype(const Text&) const { return &nilDatum(); }

// This hook and reservedRowOpA answer success by default; the other reserved hooks that return a
// Status answer notImplementedStatus().
Status* AbsTable::reservedCheck(int32_t) { return &successStatus(); }
Status* AbsTable::reservedColumnSetA(int32_t, int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedColumnSetB(int32_t, int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedRowOpA(int32_t) { return &successStatus(); }
Status* AbsTable::reservedRowOpB(int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedRowOpC(int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedRowOpD(int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedOp() { return &notImplementedStatus(); }
Status* AbsTable::reservedPairOpA(int32_t, int32_t) { return &notImplementedStatus(); }
Status* AbsTable::reservedPairOpB(int32_t, int32_t) { return &notImplementedStatus(); }

// ---- Statuses

ErrorStatus& indexOutOfBoundsStatus() {
  // The arguments make up the code 0x10030004: severity 1 in the top digit, number 4 at the
  // bottom, and the final true turns the middle 0002 into 0003. Within this group, the codes made
  // with true are those whose message starts with "($01$)". The static object is shared by all
  // callers, which is why none of them releases it.
  static ErrorStatus status(statuscode::make(1, DATUMERR, 4, true), false, "DATUMERR",
                            "($01$)Row or column index out of bounds.");
  return status;
}

ErrorStatus& tableTooLargeStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 6, true), true, "DATUMERR",
                            "($01$)Attempt to create too large a Table.");
  return status;
}

ErrorStatus& tableResizeFailedStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 7, true), true, "DATUMERR",
                            "($01$)Attempt to resize a Table failed.");
  return status;
}

ErrorStatus& columnNameNotFoundStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 5, true), true, "DATUMERR",
                            "($01$)Column name not found.");
  return status;
}

ErrorStatus& nonUpdatableColumnStatus() {
  // The number is decimal here and hexadecimal in the code: 33 is 0x21, and without the final true
  // the middle stays 0002, which gives 0x40020021.
  static ErrorStatus status(statuscode::make(4, DATUMERR, 33), true, "DATUMERR",
                            "Attempt to update a non-updatable column of a query result set.");
  return status;
}

ErrorStatus& lockedRowStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 34), true, "DATUMERR",
                            "Attempt to update a locked or deleted row of a query result set.");
  return status;
}

ErrorStatus& lockedCellsStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 32), true, "DATUMERR",
                            "Attempt to change cells in a locked Table.");
  return status;
}

ErrorStatus& lockedResizeStatus() {
  static ErrorStatus status(statuscode::make(4, DATUMERR, 35), true, "DATUMERR",
                            "Attempt to resize a table locked for resizing.");
  return status;
}
