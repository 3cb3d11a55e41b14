// Rows, columns, rectangles and sorting of a Table.

#include <algorithm>
#include <climits>
#include <utility>

#include "object/allocating.h"
#include "table/table.h"
#include "value/nildatum.h"

namespace {

// A dimension computed in 64 bits, or -1 when it does not fit a table.
int32_t fitDimension(int64_t value) { return value > INT32_MAX ? -1 : static_cast<int32_t>(value); }

// The index is compared in 64 bits before it is narrowed, so an oversized one, or a negative row
// cast to uint64_t, gives null instead of wrapping round to a valid element.
template <class T>
T** slotAt(const MemArray& array, uint64_t index) {
  return index < array.count() ? static_cast<T**>(array.at(static_cast<uint32_t>(index))) : nullptr;
}

// Without a slot for the row nothing is stored and no reference is taken, so callers size the
// array first. The new reference is added before the old one is released, which keeps the status
// alive when both are the same object.
void storeStatus(const MemArray& statuses, int32_t row, Status* status) {
  Status** slot = slotAt<Status>(statuses, uint64_t(row));
  if (!slot) return;
  status->addRef();
  Status* old = *slot;
  *slot = status;
  if (old) old->release();
}

// Moves elements [first, first + count) by `by` places toward the end, from the last one
// backwards. A target's old element is released first, so nothing is lost or counted twice.
void moveTowardEnd(MemArray& array, uint64_t first, uint64_t count, uint64_t by) {
  // Going backwards keeps overlapping ranges intact: with first 1, count 3 and by 2, the moves are
  // 3 to 5, 2 to 4 and 1 to 3. Testing before the decrement lets the unsigned index stop correctly
  // at 0.
  for (uint64_t i = first + count; i-- > first;) {
    const uint64_t to = i + by;
    if (to >= array.count()) continue;
    array.resetAt(static_cast<uint32_t>(to));
    array.moveElement(static_cast<uint32_t>(i), static_cast<uint32_t>(to));
  }
}

}  // namespace

// ---- Tables built from this one

Table* Table::getRows(int32_t first, int32_t count) const {
  // A start outside the table or a negative count gives a fresh table without rows copied, not an
  // error. An excessive count is clipped: of 10 rows, first 8 and count 5 gives 2.
  if (first < 0 || first >= rows_ || count < 0) return newValue();
  count = std::min(count, rows_ - first);
  Table* result = newValue();
  if (!result || result->resize(count, cols_)->severity() != 0) return result;
  // The status array is sized before the loop because storeStatus() silently drops a status that
  // has no slot.
  if (hasRowStatus() && !result->rowStatuses_.resize(uint32_t(count))) {
    result->setStatus(outOfMemoryStatus());
    return result;
  }
  // The columns keep their numbers, so the whole name collection is taken over. Methods that
  // renumber columns call unshareColumnNames() before they touch it.
  result->columnNames_ = columnNames_;
  for (int32_t row = 0; row < count; ++row) {
    for (int32_t col = 0; col < cols_; ++col)
      if (Datum** slot = result->cellSlot(row, col)) storeCell(slot, getCell(first + row, col));
    if (hasRowStatus()) storeStatus(result->rowStatuses_, row, getRowStatus(first + row));
  }
  return result;
}

Table* Table::getColumns(int32_t first, int32_t count) const {
  // The last column is inclusive and computed in 64 bits, so first + count cannot overflow. With 5
  // columns, first 3 and count 4, last drops from 6 to 4 and width becomes 2.
  int64_t last = int64_t(first) + count - 1;
  int64_t width = count;
  if (last >= cols_) {
    last = cols_ - 1;
    width = int64_t(cols_) - first;
  }
  Table* result = newValue();
  if (!result || first < 0 || first >= cols_) return result;
  if (result->resize(rows_, static_cast<int32_t>(width))->severity() != 0) return result;
  // Column information is copied even when the table has no cells; the kind is taken over before
  // the array is sized and filled.
  if (hasColumnInfo()) {
    result->takeColumnInfoKind(columnInfo_);
    if (!result->columnInfo_.resize(uint32_t(width))) {
      result->setStatus(outOfMemoryStatus());
      return result;
    }
    for (int64_t col = first; col <= last; ++col)
      result->columnInfo_.copyElementFrom(uint32_t(col - first), columnInfo_, uint32_t(col));
  }
  // The target column 0 renumbers the names: with first 3, the name of column 4 goes to column 1.
  if (Status* status = result->addNamesFrom(getColumnNames(), first, count, 0);
      status->severity() != 0) {
    result->setStatus(*status);
    return result;
  }
  if (result->hasCells())
    for (int32_t row = 0; row < rows_; ++row)
      for (int64_t col = first; col <= last; ++col)
        storeCell(result->cellSlot(row, int32_t(col - first)), getCell(row, int32_t(col)));
  return result;
}

// The corners are inclusive and may come in any order. Negative ones are raised to 0 and those
// past the end are clipped: in a table of 4 rows, rows 6 and 2 select rows 2 to 3.
Table* Table::getSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2) const {
  row1 = std::max(row1, 0);
  row2 = std::max(row2, 0);
  col1 = std::max(col1, 0);
  col2 = std::max(col2, 0);
  const int32_t top = std::min(row1, row2);
  const int32_t bottom = std::min(std::max(row1, row2), rows_ - 1);
  const int32_t left = std::min(col1, col2);
  const int32_t right = std::min(std::max(col1, col2), cols_ - 1);
  Table* result = newValue();
  // After this test top and left lie inside the table, so the clipped bottom and right cannot be
  // smaller than them and the size below is at least 1 by 1.
  if (!result || top >= rows_ || left >= cols_) return result;
  if (result->resize(bottom - top + 1, right - left + 1)->severity() != 0) return result;
  if (Status* status = result->addNamesFrom(getColumnNames(), left, int64_t(right) - left + 1, 0);
      status->severity() != 0) {
    result->setStatus(*status);
    return result;
  }
  if (hasCells() && result->hasCells())
    for (int32_t row = top; row <= bottom; ++row)
      for (int32_t col = left; col <= right; ++col)
        storeCell(result->cellSlot(row - top, col - left), getCell(row, col));
  return result;
}

// Copies the names of columns first to first + count - 1 so that column first lands on column
// `to`: first 3 and to 0 turn column 5 into 2. The first name that fails ends the copying, and
// those already set remain.
Status* Table::addNamesFrom(const NameCltn& names, int32_t first, int64_t count, int32_t to) {
  // A snapshot, since the source may be this table's own collection.
  std::vector<NameCltn::Entry> picked;
  for (const NameCltn::Entry& entry : names.entries())
    if (entry.column >= first && entry.column < int64_t(first) + count) picked.push_back(entry);
  for (const NameCltn::Entry& entry : picked) {
    const int32_t col = fitDimension(int64_t(entry.column) - first + to);
    Status* status = setColumnName(col, *entry.name);
    if (status->severity() != 0) return status;
  }
  return &successStatus();
}

// ---- Copies into this table

Status* Table::setRows(const AbsTable& source, int32_t first, int32_t count) {
  forgetKeptForm();
  if (Status* refused = cellChangeRefused()) return refused;
  if (first < 0 || count < 0) return &indexOutOfBoundsStatus();
  // The table grows when needed but never shrinks: with 3 rows, first 2 and count 4 the result has
  // 6. Because this sum fits 32 bits, first + count in the loop below cannot overflow.
  const int32_t rows = fitDimension(std::max<int64_t>(rows_, int64_t(first) + count));
  if (rows < 0) return &tableTooLargeStatus();
  Status* status = resize(rows, std::max(cols_, source.getNumCols()));
  if (status->severity() != 0) return status;
  const bool withStatuses = source.hasRowStatus();
  // The slots must exist before the loop, since storeStatus() ignores rows beyond the array.
  if (withStatuses && rowStatuses_.count() <= uint32_t(rows_) &&
      !rowStatuses_.resize(uint32_t(rows_)))
    return fail(outOfMemoryStatus());
  for (int32_t row = first; row < first + count; ++row) {
    // A locked row is passed over without an error and keeps both its cells and its status.
    if (rowLocked(row)) continue;
    for (int32_t col = 0; col < cols_; ++col)
      if (Datum** slot = cellSlot(row, col)) storeCell(slot, source.getCell(row - first, col));
    if (withStatuses) storeStatus(rowStatuses_, row, source.getRowStatus(row - first));
  }
  return status;
}

Status* Table::setColumns(const AbsTable& source, int32_t first, int32_t count) {
  forgetKeptForm();
  if (Status* refused = cellChangeRefused()) return refused;
  if (first < 0) return &indexOutOfBoundsStatus();
  const int64_t end = int64_t(first) + count;
  // Resizing happens only when the source has more rows or the range ends past the last column;
  // neither dimension is reduced.
  if (source.getNumRows() > rows_ || end > cols_) {
    const int32_t cols = fitDimension(std::max<int64_t>(cols_, end));
    if (cols < 0) return &tableTooLargeStatus();
    Status* status = resize(std::max(rows_, source.getNumRows()), cols);
    if (status->severity() != 0) return status;
  }
  const MemArray* sourceInfo = columnInfoOf(source);
  if (sourceInfo && sourceInfo->count() > 0) {
    takeColumnInfoKind(*sourceInfo);
    // One slot per column is needed before the copy at the end, which writes to columnInfo_ at the
    // target column numbers.
    if (columnInfo_.count() < uint32_t(cols_) && !columnInfo_.resize(uint32_t(cols_)))
      return fail(outOfMemoryStatus());
  }
  for (int64_t col = first; col < end; ++col) {
    // A locked column keeps its cells, and the copying goes on with the next one.
    if (columnLocked(int32_t(col))) continue;
    for (int32_t row = 0; row < rows_; ++row)
      if (Datum** slot = cellSlot(row, int32_t(col)))
        storeCell(slot, source.getCell(row, int32_t(col - first)));
  }
  // The source's names are taken before this table's go, in case the two are one collection.
  std::vector<NameCltn::Entry> names;
  for (const NameCltn::Entry& entry : source.getColumnNames().entries())
    if (entry.column >= 0 && entry.column < count) names.push_back(entry);
  // The old names in the range go first, so a column that is unnamed in the source does not keep
  // its former name here.
  if (Status* status = removeColumnNames(first, count); status->severity() != 0) return status;
  for (const NameCltn::Entry& entry : names)
    if (Status* status = setColumnName(entry.column + first, *entry.name); status->severity() != 0)
      return status;
  if (sourceInfo)
    for (int64_t col = first; col < end && col - first < sourceInfo->count(); ++col)
      columnInfo_.copyElementFrom(uint32_t(col), *sourceInfo, uint32_t(col - first));
  return &successStatus();
}

// The cells are copied from the last to the first, so a table may copy its own top-left block
// into a rectangle below and to the right of it.
Status* Table::setSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                           const AbsTable& source) {
  forgetKeptForm();
  if (Status* refused = cellChangeRefused()) return refused;
  // Negative corners are refused here, whereas getSubTable() raises them to 0.
  if (row1 < 0 || col1 < 0 || row2 < 0 || col2 < 0) return &indexOutOfBoundsStatus();
  const int32_t top = std::min(row1, row2);
  const int32_t bottom = std::max(row1, row2);
  const int32_t left = std::min(col1, col2);
  const int32_t right = std::max(col1, col2);
  // The corners are inclusive, hence the + 1, added in 64 bits. Writing rows and columns 1 to 3
  // into a 3 by 3 table makes it 4 by 4.
  const int32_t rows = fitDimension(std::max<int64_t>(rows_, int64_t(bottom) + 1));
  const int32_t cols = fitDimension(std::max<int64_t>(cols_, int64_t(right) + 1));
  Status* status = rows < 0 || cols < 0 ? &tableTooLargeStatus() : resize(rows, cols);
  if (status->severity() != 0) return fail(*status);
  // With top and left at 1 and this table as the source, target (2,2) reads (1,1) before (1,1) is
  // itself overwritten. An ascending loop would read cells already replaced.
  for (int32_t row = bottom; row >= top; --row) {
    if (rowLocked(row)) continue;
    for (int32_t col = right; col >= left; --col) {
      if (columnLocked(col)) continue;
      if (Datum** slot = cellSlot(row, col)) storeCell(slot, source.getCell(row - top, col - left));
    }
  }
  return status;
}

// ---- Insertion and deletion

Status* Table::insertRows(int32_t row, int32_t count) {
  forgetKeptForm();
  if (Status* refused = resizeRefused()) return refused;
  if (row < 0 || count < 0) return &indexOutOfBoundsStatus();
  const int32_t oldRows = rows_;
  // A row past the end is allowed and the gap is filled with rows too: with 3 rows, row 5 and
  // count 2 the table gets 7.
  const int32_t rows = fitDimension(int64_t(std::max(rows_, row)) + count);
  if (rows < 0) return &tableTooLargeStatus();
  // Noted before the resize, so that the later test reflects the table as it was.
  const bool hadStatuses = hasRowStatus();
  Status* status = resize(rows, cols_);
  if (status->severity() != 0) return status;
  if (hadStatuses && rowStatuses_.count() < uint32_t(rows) && !rowStatuses_.resize(uint32_t(rows)))
    return fail(outOfMemoryStatus());
  // Existing rows move only when the insertion point lies among them. With 3 rows of 2 columns and
  // one row inserted at 1, cells 2 to 5 move to 4 to 7, and the statuses of rows 1 and 2 move to 2
  // and 3.
  if (row < oldRows) {
    const uint64_t cols = uint64_t(cols_);
    if (hasCells()) moveTowardEnd(cells_, row * cols, (oldRows - row) * cols, count * cols);
    if (hasRowStatus()) moveTowardEnd(rowStatuses_, uint64_t(row), uint64_t(oldRows - row), count);
    // The rows that moved are told their new numbers; those above the insertion point have not
    // changed.
    announceRows(row + count, oldRows + count);
  }
  return &successStatus();
}

Status* Table::insertRows(const AbsTable& source, int32_t row, int32_t count) {
  forgetKeptForm();
  // Room is made first, then filled. If setRows() fails, the inserted rows stay in the table.
  Status* status = insertRows(row, count);
  return status->severity() != 0 ? status : setRows(source, row, count);
}

Status* Table::insertColumns(int32_t col, int32_t count) {
  forgetKeptForm();
  if (Status* refused = resizeRefused()) return refused;
  if (col < 0 || count < 0) return &indexOutOfBoundsStatus();
  const int32_t oldCols = cols_;
  const int32_t cols = fitDimension(int64_t(std::max(cols_, col)) + count);
  if (cols < 0) return &tableTooLargeStatus();
  Status* status = resize(rows_, cols);
  if (status->severity() != 0) return status;
  if (col >= oldCols) return &successStatus();
  if (columnNames_) {
    // getRows() hands the collection on to its result, so the numbers must not be changed in a
    // collection another table may be using.
    if (Status* unshared = unshareColumnNames(); unshared->severity() != 0) return unshared;
    for (uint32_t i = 0; i < columnNames_->size(); ++i) {
      int32_t& column = columnNames_->at(i).column;
      // With col 1 and count 2, the name of column 1 moves to 3 and that of column 0 stays. The
      // sum is capped so that a very high column number cannot overflow.
      if (column >= col)
        column = static_cast<int32_t>(std::min<int64_t>(int64_t(column) + count, INT32_MAX));
    }
  }
  // cols_ is already the new width, while oldCols bounds what has to move. Going from 3 to 5
  // columns with 2 inserted at column 1, row 1 starts at cell 5, and its cells 6 and 7 move to 8
  // and 9.
  if (hasCells())
    for (int32_t row = 0; row < rows_; ++row)
      moveTowardEnd(cells_, uint64_t(row) * uint64_t(cols_) + uint64_t(col),
                    uint64_t(oldCols - col), uint64_t(count));
  if (hasColumnInfo())
    moveTowardEnd(columnInfo_, uint64_t(col), uint64_t(oldCols - col), uint64_t(count));
  return &successStatus();
}

Status* Table::deleteRows(int32_t row, int32_t count) {
  forgetKeptForm();
  if (Status* refused = resizeRefused()) return refused;
  if (!hasCells()) return &successStatus();
  if (row < 0 || count < 0 || row >= rows_) return &indexOutOfBoundsStatus();
  // The count is clipped to the rows that exist: of 5 rows, row 3 and count 10 removes 2.
  const int32_t removed = std::min(count, rows_ - row);
  if (removed == 0) return &successStatus();
  // Cells lie row after row, so whole rows form one contiguous range: with 4 columns, removing
  // rows 1 and 2 takes out 8 cells from index 4.
  cells_.removeRange(uint32_t(row) * uint32_t(cols_), uint32_t(removed) * uint32_t(cols_));
  if (hasRowStatus()) rowStatuses_.removeRange(uint32_t(row), uint32_t(removed));
  // removeRange() has already taken the elements out, so the row count is lowered directly. The
  // rows that followed now start at `row` and are told their new numbers; after removing the tail
  // that range is empty.
  rows_ -= removed;
  announceRows(row, rows_);
  return &successStatus();
}

Status* Table::deleteColumns(int32_t col, int32_t count) {
  forgetKeptForm();
  if (Status* refused = resizeRefused()) return refused;
  if (count < 1 || col < 0 || col >= cols_) return &indexOutOfBoundsStatus();
  const int32_t removed = std::min(count, cols_ - col);
  if (columnNames_) {
    if (Status* unshared = unshareColumnNames(); unshared->severity() != 0) return unshared;
    const int32_t end = col + removed;
    // Removal must precede renumbering. Deleting columns 1 and 2 of 5 drops their names and then
    // turns 3 and 4 into 1 and 2; in the other order the shifted names would fall in the removed
    // range and be lost.
    columnNames_->removeWhere(
        [&](const NameCltn::Entry& entry) { return entry.column >= col && entry.column < end; });
    for (uint32_t i = 0; i < columnNames_->size(); ++i) {
      int32_t& column = columnNames_->at(i).column;
      if (column >= end) column -= removed;
    }
  }
  // The information of the removed columns goes, whether or not the table has cells, so that
  // the rest stays with its columns.
  columnInfo_.removeRange(uint32_t(col), uint32_t(removed));
  // Each row is closed up within the old width: for the same deletion, cells 1 and 2 of a row are
  // reset, then 3 moves to 1 and 4 to 2. Moving in ascending order leaves no unread cell
  // overwritten.
  if (hasCells()) {
    for (int32_t row = 0; row < rows_; ++row) {
      const uint32_t start = uint32_t(row) * uint32_t(cols_);
      for (int32_t c = col; c < col + removed; ++c) cells_.resetAt(start + uint32_t(c));
      for (int32_t c = col + removed; c < cols_; ++c)
        cells_.moveElement(start + uint32_t(c), start + uint32_t(c - removed));
    }
  }
  // The width changes last, because the row offsets above rely on the old cols_. This drops the
  // vacated places at the end of each row.
  return resize(rows_, cols_ - removed);
}

void Table::cellRowChanged(Datum* cell, int32_t row, const Text* columnName) {
  cell->tableHook(this, row, columnName);
}

// The end row is exclusive, and an empty range does nothing. Every cell in the range gets its
// current row number through its tableHook().
void Table::announceRows(int32_t first, int32_t end) {
  // Column by column, each name looked up once: a sort that has moved the cells must tell
  // them all, so nothing here allocates.
  for (int32_t col = 0; col < cols_ && first < end; ++col) {
    const Text* name = getColumnName(col, 0);
    for (int32_t row = first; row < end; ++row) cellRowChanged(getCell(row, col), row, name);
  }
}

// ---- Sorting

namespace {

// Bottom-up merge sort. Whatever the comparison answers, every step reads and writes only
// inside the two buffers, each pass ends, and the records stay a permutation of the rows.
template <class Record>
void mergeSort(Record* records, Record* scratch, uint64_t count, TableRowComparison compare) {
  Record* from = records;
  Record* to = scratch;
  // Sorted runs double in length with each pass: 5 records take passes of width 1, 2 and 4.
  for (uint64_t width = 1; width < count; width *= 2) {
    for (uint64_t lo = 0; lo < count; lo += 2 * width) {
      // Clamping to count handles an incomplete last pair: for 5 records at width 2, lo 4 gives
      // mid and hi 5, so the right run is empty and the single record is just copied.
      const uint64_t mid = std::min(lo + width, count);
      const uint64_t hi = std::min(lo + 2 * width, count);
      uint64_t left = lo, right = mid, out = lo;
      // The right record wins only when it compares strictly smaller, so rows that compare equal
      // keep their previous order.
      while (left < mid && right < hi)
        to[out++] = compare(&from[right], &from[left]) < 0 ? from[right++] : from[left++];
      while (left < mid) to[out++] = from[left++];
      while (right < hi) to[out++] = from[right++];
    }
    std::swap(from, to);
  }
  // An odd number of passes leaves the result in the scratch buffer, as with the three passes for
  // 5 records, so it is copied back.
  if (from != records) std::copy(from, from + count, records);
}

// Fills `records` (empty, of Record's size) with one sorted record per row and `order` with the
// rows' positions in sorted order; false when out of memory.
template <class Record>
bool sortedRows(const AbsTable& table, int32_t rows, int32_t col, void* extra,
                TableRowComparison compare, MemArray& records, std::vector<int32_t>& order) {
  records.resize(uint32_t(rows));
  MemArray scratch(sizeof(Record), nullptr, uint32_t(rows), -1);
  // The resize result is not looked at above; comparing both counts here catches a failure of
  // either allocation.
  if (records.count() != uint32_t(rows) || scratch.count() != uint32_t(rows)) return false;
  auto* items = static_cast<Record*>(records.at(0));
  for (int32_t row = 0; row < rows; ++row) {
    // Each record remembers its original row, and the cells stay where they are while the records
    // are sorted.
    items[row].row = row;
    items[row].col = col;
    items[row].table = &table;
    if constexpr (requires { items[row].extra; }) items[row].extra = extra;
  }
  mergeSort(items, static_cast<Record*>(scratch.at(0)), uint64_t(rows), compare);
  if (allocating([&] { order.resize(uint32_t(rows)); })) return false;
  // order maps a new position to an old row: keys 30, 10, 20 sorted ascending give 1, 2, 0.
  for (int32_t row = 0; row < rows; ++row) order[row] = items[row].row;
  return true;
}

}  // namespace

// Sorts records first and rearranges the cells afterwards, so a failure before the swaps leaves
// the rows in their old order.
Status* Table::sortRows(TableRowComparison compare, int32_t col, void* extra) {
  forgetKeptForm();
  if (col < 0 || col >= cols_) return &indexOutOfBoundsStatus();
  const bool withData = extra != nullptr;
  if (rows_ == 0) return rowsSorted(nullptr, withData);
  std::vector<int32_t> order;
  MemArray records(withData ? sizeof(TableSortRecordWithData) : sizeof(TableSortRecord), nullptr,
                   0, -1);
  const bool sorted =
      withData
          ? sortedRows<TableSortRecordWithData>(*this, rows_, col, extra, compare, records, order)
          : sortedRows<TableSortRecord>(*this, rows_, col, extra, compare, records, order);
  if (!sorted) return &outOfMemoryStatus();

  // Every row needs its status slot for the statuses to follow their rows.
  if (hasRowStatus() && rowStatuses_.count() < uint32_t(rows_) &&
      !rowStatuses_.resize(uint32_t(rows_)))
    return &outOfMemoryStatus();

  // The new arrays take the pointers with their references; the old storage then goes through
  // arrays without a destroy operation, so nothing is released.
  MemArray cells(sizeof(Datum*), &kCellMoveOps, cells_.count(), kCellArrayCode);
  MemArray statuses(sizeof(Status*), &kRowStatusMoveOps, rowStatuses_.count(), kRowStatusArrayCode);
  // Both arrays must have their full size before any pointer is copied; from here on no step
  // allocates new arrays or returns an error.
  if (cells.count() != cells_.count() || statuses.count() != rowStatuses_.count())
    return &outOfMemoryStatus();
  const uint64_t cols = uint64_t(cols_);
  for (int32_t row = 0; row < rows_; ++row) {
    // With order 1, 2, 0 and 2 columns, new row 0 takes cells 2 and 3 of the old storage, and its
    // status from slot 1.
    const int32_t from = order[row];
    if (hasCells())
      for (uint64_t c = 0; c < cols; ++c)
        cells.put(uint32_t(row * cols + c), cells_.at(uint32_t(from * cols + c)));
    if (hasRowStatus()) statuses.put(uint32_t(row), rowStatuses_.at(uint32_t(from)));
  }
  // The status array may be longer than the table; slots past the last row are carried over in
  // place, or their pointers would vanish with the old storage.
  for (uint32_t i = uint32_t(rows_); i < statuses.count(); ++i) statuses.put(i, rowStatuses_.at(i));
  cells_.swap(cells);
  rowStatuses_.swap(statuses);
  // Announced after the swaps, so getCell() already finds the cells in their new rows.
  announceRows(0, rows_);
  return rowsSorted(records.at(0), withData);
}
