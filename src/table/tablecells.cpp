// Cells, size, title, row statuses and column names of a Table.

#include <algorithm>
#include <climits>

#include "object/modulestatus.h"
#include "table/table.h"
#include "value/nildatum.h"

namespace {

// The shared objects a cell read or store answers, asked out of line: their first use makes
// them, and that making inlined into every read and store cost those calls register saves.
[[gnu::noinline]] Datum* nilCell() { return &nilDatum(); }
[[gnu::noinline]] Status* storedStatus() { return &successStatus(); }

}  // namespace

// ---- Reading

const NameCltn& Table::emptyColumnNames() {
  // Made on the first call and kept for the rest of the program, so getColumnNames can hand out a
  // reference even for a table that has no collection.
  static NameCltn names(16);
  return names;
}

const NameCltn& Table::getColumnNames() const {
  return columnNames_ ? *columnNames_ : emptyColumnNames();
}

// The answer is never null: a position without a slot and a slot holding null both read as the
// shared nil value. The caller gets a plain pointer and no reference of its own.
Datum* Table::getCell(int32_t row, int32_t col) const {
  Datum** slot = cellSlot(row, col);
  if (slot && *slot) [[likely]]
    return *slot;
  return nilCell();
}

Status* Table::getRowStatus(int32_t row) const {
  // The bound is the length of the status array, not rows_, because the array may be shorter than
  // the table or empty. The sign is tested first, since the cast would turn -1 into a huge index.
  if (row < 0 || uint32_t(row) >= rowStatuses_.count()) return &successStatus();
  Status* status = *static_cast<Status**>(rowStatuses_.at(uint32_t(row)));
  return status ? status : &successStatus();
}

Text* Table::getTitle() const { return title_ ? title_.get() : &emptyText(); }

int32_t Table::getColumnIndex(const Text& name) const {
  if (!columnNames_ || columnNames_->isEmpty()) return -1;
  // The search gives the place where the name would stand, not proof that it is there. With names
  // "A" and "C", looking for "B" lands on "C", and the comparison below turns that into -1.
  const uint32_t position = columnNames_->lowerBound(name.chars());
  if (position >= columnNames_->size()) return -1;
  const NameCltn::Entry& entry = columnNames_->at(position);
  return entry.name->compare(name) == 0 ? entry.column : -1;
}

int32_t Table::getColumnIndexNoCase(const Text& name) const {
  // An exact match wins over one that differs in case. Without one, the entries are scanned in the
  // collection's order and the first match is taken.
  if (const int32_t exact = getColumnIndex(name); exact >= 0 || !columnNames_) return exact;
  for (const NameCltn::Entry& entry : columnNames_->entries())
    if (entry.name->compareNoCase(name) == 0) return entry.column;
  return -1;
}

// A column may have several names, and alias picks one by counting down at the entries of that
// column. With alias 1 the first match lowers it to 0 and the second is returned. The text still
// belongs to the collection.
Text* Table::getColumnName(int32_t col, int32_t alias) const {
  if (alias < 0 || !columnNames_) return nullptr;
  for (const NameCltn::Entry& entry : columnNames_->entries())
    if (entry.column == col && alias-- == 0) return entry.name.get();
  return nullptr;
}

char* Table::getColumnName(int32_t col, char* buffer, uint32_t size, int32_t alias) const {
  const Text* name = getColumnName(col, alias);
  if (!name || !buffer) return nullptr;
  name->asString(buffer, size);
  return buffer;
}

// ---- Locking

Status* Table::cellChangeRefused() const {
  // Null means that the change is allowed, so callers write the test and the early return in one
  // statement.
  return isLockingEnabled() && !isCellsChangeable() ? &lockedCellsStatus() : nullptr;
}

Status* Table::resizeRefused() const {
  return isLockingEnabled() && !isResizable() ? &lockedResizeStatus() : nullptr;
}

// ---- Size

Status* Table::resize(int32_t rows, int32_t cols) {
  // Done before the lock is asked, so a refused resize drops the kept form too.
  forgetKeptForm();
  if (Status* refused = resizeRefused()) return refused;
  if (rows < 0 || cols < 0) return &indexOutOfBoundsStatus();
  // Multiplied in 64 bits, as 100000 by 100000 would wrap in 32. Negative sizes must be gone by
  // now, or the casts would make them enormous.
  const uint64_t count = uint64_t(rows) * uint64_t(cols);
  if (count > kMaxCells) return &tableTooLargeStatus();
  if (count == 0) {
    // A table of rows without columns keeps one row status per row.
    if (!rowStatuses_.resize(uint32_t(rows)) || !columnInfo_.resize(uint32_t(cols)))
      return fail(outOfMemoryStatus());
    cells_.resize(0);
    rows_ = rows;
    cols_ = cols;
    return &successStatus();
  }
  if (!hasCells()) {
    if (!allocateCells(count)) return fail(outOfMemoryStatus());
    setStatus(successStatus());
    // The arrays are only lengthened here, because setRowStatus may already have made room for
    // more rows than are asked for.
    if ((hasRowStatus() && rowStatuses_.count() < uint32_t(rows) &&
         !rowStatuses_.resize(uint32_t(rows))) ||
        (hasColumnInfo() && columnInfo_.count() < uint32_t(cols) &&
         !columnInfo_.resize(uint32_t(cols)))) {
      // Giving the cells back makes the table look unallocated again, with its old rows_ and cols_
      // untouched.
      cells_.resize(0);
      return fail(outOfMemoryStatus());
    }
    rows_ = rows;
    cols_ = cols;
    return getStatus();
  }
  return cols == cols_ ? resizeKeepingColumns(rows) : resizeChangingColumns(rows, cols);
}

// Rows are whole runs of the row-major array: the one block is extended or shortened.
Status* Table::resizeKeepingColumns(int32_t rows) {
  if (rows == rows_) return &successStatus();
  // Kept so that the cell array can return to its old length if the row statuses fail to grow
  // after it. rows_ changes last, once both arrays fit.
  const uint32_t oldCount = cells_.count();
  if (hasRowStatus() && rows < rows_ && !rowStatuses_.resize(uint32_t(rows)))
    return fail(outOfMemoryStatus());
  if (!cells_.resize(uint32_t(rows) * uint32_t(cols_))) return fail(outOfMemoryStatus());
  if (hasRowStatus() && rows > rows_ && !rowStatuses_.resize(uint32_t(rows))) {
    cells_.resize(oldCount);
    return fail(outOfMemoryStatus());
  }
  rows_ = rows;
  return &successStatus();
}

// The kept cells move into a new array with their references; the rest are released.
Status* Table::resizeChangingColumns(int32_t rows, int32_t cols) {
  if (hasColumnInfo() && !columnInfo_.resize(uint32_t(cols))) return fail(outOfMemoryStatus());
  MemArray moved(sizeof(Datum*), &kCellMoveOps, 0, kCellArrayCode);
  if (!moved.resize(uint32_t(rows) * uint32_t(cols))) return fail(outOfMemoryStatus());
  if (hasRowStatus() && rows != rows_ && !rowStatuses_.resize(uint32_t(rows)))
    return fail(outOfMemoryStatus());
  const int32_t keptRows = std::min(rows, rows_);
  const int32_t keptCols = std::min(cols, cols_);
  for (int32_t row = 0; row < keptRows; ++row) {
    for (int32_t col = 0; col < keptCols; ++col) {
      Datum** from = cellSlot(row, col);
      // The reference travels with the pointer, so the old slot is overwritten with nil and not
      // released; otherwise the resize to 0 below would release a cell that moved. Going from 3 to
      // 4 columns, cell (1, 2) moves from index 5 to 1 * 4 + 2 = 6.
      moved.put(uint32_t(row) * uint32_t(cols) + uint32_t(col), from);
      *from = &nilDatum();
    }
  }
  cells_.resize(0);
  cells_.swap(moved);
  rows_ = rows;
  cols_ = cols;
  return &successStatus();
}

// ---- Cells

// A cell of the table as it is, unlocked, is the common case: stored at once, while a size to
// change or a lock to ask about takes the way of its own.
Status* Table::setCell(int32_t row, int32_t col, Datum* value) {
  // No slot means that the position lies outside the present cells, which setCellChecked handles
  // by growing the table.
  Datum** slot = cellSlot(row, col);
  if (!slot || isLockingEnabled()) [[unlikely]]
    return setCellChecked(row, col, value);
  // The cell it holds already changes nothing.
  if (*slot != value) forgetKeptForm();
  storeCell(slot, value ? value : nilCell());
  return storedStatus();
}

Status* Table::setCellChecked(int32_t row, int32_t col, Datum* value) {
  forgetKeptForm();
  if (Status* refused = cellChangeRefused()) return refused;
  if (row < 0 || col < 0) return &indexOutOfBoundsStatus();
  // Stops row + 1 and col + 1 from overflowing below.
  if (row == INT32_MAX || col == INT32_MAX) return &tableTooLargeStatus();
  // The table grows just enough and never shrinks: storing at (5, 0) in a 3 by 4 table asks for 6
  // by 4. That growth goes through resize, so the resize lock can refuse it even where cells may
  // be changed.
  const int32_t rows = std::max(rows_, row + 1);
  const int32_t cols = std::max(cols_, col + 1);
  if (rows > rows_ || cols > cols_ || !hasCells()) {
    Status* status = resize(rows, cols);
    if (status->severity() != 0) return status;
  }
  // The slot is missing only when the cells could not be made.
  if (Datum** slot = cellSlot(row, col)) storeCell(slot, value ? value : &nilDatum());
  return &successStatus();
}

// ---- Title

Status* Table::setTitle(Text* title) {
  title_ = Ref<Text>::share(title);
  return &successStatus();
}

Status* Table::setTitle(const char* title) {
  // A null string leaves the present title in place.
  if (!title) return &successStatus();
  Text* text = new Text(title);
  if (!text) return &outOfMemoryStatus();
  title_ = Ref<Text>::adopt(text);
  return &successStatus();
}

// ---- Column names

// The column numbers of a private collection may then be changed in place.
Status* Table::unshareColumnNames() {
  // Another holder would see changes made in place, so a shared collection is copied first.
  // Without a collection this succeeds and creates none.
  if (columnNames_ && columnNames_->refCount() > 1) {
    NameCltn* own = new NameCltn(*columnNames_);
    if (!own) return &outOfMemoryStatus();
    columnNames_ = Ref<NameCltn>::adopt(own);
  }
  return &successStatus();
}

Status* Table::addColumnName(int32_t col, Text* name) {
  // The caller must have made sure that columnNames_ exists.
  if (Status* status = unshareColumnNames(); status->severity() != 0) return status;
  columnNames_->add(name, col);
  return &successStatus();
}

Status* Table::addNameFor(int32_t col, const Text& name) {
  // A text with no counted reference, such as a local object, may vanish after the call, so a copy
  // is stored in its place.
  if (name.refCount() > 0) return addColumnName(col, const_cast<Text*>(&name));
  Ref<Text> copy = Ref<Text>::adopt(new Text(name));
  return copy ? addColumnName(col, copy.get()) : &outOfMemoryStatus();
}

Status* Table::setColumnName(int32_t col, const Text& name) {
  if (!columnNames_) {
    columnNames_ = Ref<NameCltn>::adopt(new NameCltn(0));
    if (!columnNames_) return &outOfMemoryStatus();
  }
  if (col < 0) return &indexOutOfBoundsStatus();
  return addNameFor(col, name);
}

Status* Table::setColumnName(int32_t col, const char* name) {
  if (col < 0) return &indexOutOfBoundsStatus();
  Ref<Text> text = Ref<Text>::adopt(new Text(name));
  return text ? setColumnName(col, *text) : &outOfMemoryStatus();
}

Status* Table::removeColumnNames(int32_t col, int32_t count) {
  if (!columnNames_) return &successStatus();
  if (Status* status = unshareColumnNames(); status->severity() != 0) return status;
  // Added in 64 bits, since col + count may pass INT32_MAX. Column 2 with count 3 removes the
  // names of columns 2, 3 and 4; names further right keep their column numbers.
  const int64_t end = int64_t(col) + count;
  columnNames_->removeWhere(
      [&](const NameCltn::Entry& entry) { return entry.column >= col && entry.column < end; });
  return &successStatus();
}

Status* Table::renameColumn(const Text& oldName, const Text& newName) {
  if (!columnNames_) return &indexOutOfBoundsStatus();
  const uint32_t position = columnNames_->lowerBound(oldName.chars());
  // A miss that would sort first, or in an empty collection, answers index out of bounds; a later
  // one answers name not found. With "B" and "D", "A" gives the former and "C" the latter.
  if (position >= columnNames_->size() || columnNames_->at(position).name->compare(oldName) != 0)
    return position == 0 ? &indexOutOfBoundsStatus() : &columnNameNotFoundStatus();
  if (Status* status = unshareColumnNames(); status->severity() != 0) return status;
  // Read before the entry is removed. The name is then added anew and not edited in place, because
  // the lookup depends on the order of the names.
  const int32_t col = columnNames_->at(position).column;
  columnNames_->removeAt(position);
  return addNameFor(col, newName);
}

Status* Table::renameColumn(const char* oldName, const char* newName) {
  Ref<Text> from = Ref<Text>::adopt(new Text(oldName));
  Ref<Text> to = Ref<Text>::adopt(new Text(newName));
  if (!from || !to) return &outOfMemoryStatus();
  return renameColumn(*from, *to);
}

Status* Table::setColumnNames(NameCltn* names) {
  // An uncounted collection is copied; a counted one is shared with the caller until this table
  // changes a name.
  if (names && names->refCount() <= 0) {
    NameCltn* own = new NameCltn(*names);
    if (!own) return &outOfMemoryStatus();
    columnNames_ = Ref<NameCltn>::adopt(own);
  } else {
    columnNames_ = Ref<NameCltn>::share(names);
  }
  return &successStatus();
}

Status* Table::setColumnNames(Object* names) {
  // Null passes the test and goes on to the overload above.
  if (names && !names->isKindOf(NameCltn::desc())) return &invalidArgumentStatus();
  return setColumnNames(static_cast<NameCltn*>(names));
}

// ---- Row statuses

Status* Table::setRowStatus(int32_t row, Status* status) {
  if (row < 0) return &indexOutOfBoundsStatus();
  if (row == INT32_MAX) return &tableTooLargeStatus();
  // For row 5 of a 3-row table this is 6, and the resize below then brings the table itself to 6
  // rows.
  const uint32_t needed = uint32_t(std::max(rows_, row + 1));
  if (rowStatuses_.count() < needed && !rowStatuses_.resize(needed))
    return fail(outOfMemoryStatus());
  if (row >= rows_) {
    Status* resized = resize(row + 1, cols_);
    if (resized->severity() != 0) return resized;
  }
  // The new reference is taken before the old one is released, so setting the status already in
  // the slot cannot destroy it. The slot is looked up after the growth above, which may move the
  // array.
  if (status) status->addRef();
  Status*& slot = *static_cast<Status**>(rowStatuses_.at(uint32_t(row)));
  Status* old = slot;
  slot = status;
  if (old) old->release();
  return &successStatus();
}

Status* Table::clearRowStatuses() {
  // With the array empty, getRowStatus answers success for any row.
  rowStatuses_.resize(0);
  return &successStatus();
}
