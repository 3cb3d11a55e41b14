// The table interface: what every part of the system uses of a table, with the generic
// searches, typed setters, attribute hooks and lock flags that every table shares.
#pragma once

#include <cstdint>

#include "value/datum.h"
#include "value/datumclass.h"

class AbsTable;
class NameCltn;
class Text;

// The record that sortRows hands to a row comparison, one per row.
struct TableSortRecord {
  int32_t row;  // the row's position before sorting
  int32_t col;  // the sort column given to sortRows
  const AbsTable* table;
};

// The record when sortRows is given an extra argument. The first three words are left to the
// comparison.
struct TableSortRecordWithData {
  int32_t scratch[3];
  int32_t row;
  int32_t col;
  const AbsTable* table;
  void* extra;
};

// Compares two sort records (pointers to TableSortRecord or TableSortRecordWithData) in the
// manner of qsort's comparison. Any answers are safe, also inconsistent ones.
using TableRowComparison = int (*)(const void*, const void*);

// Compares row `keyRow` of `keyTable` with row `row` of `table`: negative, 0 or positive as the
// key sorts before, equal to or after the row.
using TableKeyComparison = int (*)(const AbsTable& keyTable, int32_t keyRow, const AbsTable& table,
                                   int32_t row);

// The table value: rows by columns of counted values, with optional row statuses, names for the
// columns (a column may have several), lock flags and a title. The table's Datum status is its
// overall status.
//
// Conventions of the whole interface:
// - Rows and columns count from 0. Getters answer borrowed pointers (no reference is added);
//   a cell getter never answers null: the shared NilDatum stands for a missing or empty cell.
// - Operations that build a table hand the caller one reference to it.
// - Operations that change a table answer a Status the caller does not release: success, a
//   shared static status, or the table's own status. A refused position answers
//   indexOutOfBoundsStatus(), of severity INFO, which is not a failure.
// - A cell store takes its own reference on the value.
class AbsTable : public Datum {
 public:
  // The four lock flags, travelling as bits 0 to 3 of an int16. They are stored, copied and
  // streamed; no table of the system refuses a change because of them.
  enum LockFlag : uint16_t {
    kResizable = 0x1,
    kCellsChangeable = 0x2,
    kLockFlag2 = 0x4,
    kLockFlag3 = 0x8,
  };
  static constexpr uint16_t kAllLockFlags = 0xF;

  AbsTable() = default;
  // The memberwise copy behind Table's own copy: shares the source's status, copies the lock
  // flags and the copy link.
  AbsTable(const AbsTable& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  // Every table kind is one species, so any two tables compare cell by cell.
  const Class* species() const override { return &desc(); }

  // Cell by cell over the larger dimensions, a missing position reading as the shared NilDatum;
  // a value that is not a table orders by species first.
  int32_t compare(const Object& other) const override;
  int32_t dataType() const override { return 11; }
  // A table prints as its title.
  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  // Tables have no order.
  bool greaterThan(const Datum&) const override { return false; }
  bool lessThan(const Datum&) const override { return false; }
  // NULL when it has no rows or no columns, else as its status says.
  bool isNull() const override;

  // ---- Reading

  // The column names, or a shared empty collection.
  virtual const NameCltn& getColumnNames() const = 0;
  virtual int32_t getNumRows() const = 0;
  virtual int32_t getNumCols() const = 0;
  virtual Datum* getCell(int32_t row, int32_t col) const = 0;
  // The shared NilDatum for a name that no column carries.
  Datum* getCell(int32_t row, const char* column) const;
  Datum* getCell(int32_t row, const Text& column) const;
  // The alias-th name (from 0, in name order) of the column, or null.
  virtual Text* getColumnName(int32_t col, int32_t alias) const = 0;
  // The column of the name (the one added first among equal names); -1 when no column has it.
  virtual int32_t getColumnIndex(const Text& name) const = 0;
  int32_t getColumnIndex(const char* name) const;
  // The exact lookup first, then the first name in name order that matches ignoring case.
  virtual int32_t getColumnIndexNoCase(const Text& name) const = 0;
  int32_t getColumnIndexNoCase(const char* name) const;
  // The shared success status for a row without a status of its own.
  virtual Status* getRowStatus(int32_t row) const = 0;
  virtual bool hasRowStatus() const { return false; }
  // The shared empty Text for a table without title.
  virtual Text* getTitle() const = 0;
  // The alias-th name of the column copied into `buffer` (at most size - 1 characters and a
  // terminating zero); answers `buffer`, or null when the column has no such name.
  virtual char* getColumnName(int32_t col, char* buffer, uint32_t size, int32_t alias) const = 0;
  virtual bool hasColumnInfo() const { return false; }

  // ---- Tables built from this one (one reference for the caller; null when out of memory)

  // `count` rows from `first` (clamped); an empty 0 x 0 table for a first row outside.
  virtual AbsTable* getRows(int32_t first, int32_t count) const = 0;
  // `count` columns from `first` (clamped), with their names.
  virtual AbsTable* getColumns(int32_t first, int32_t count) const = 0;
  AbsTable* getColumns(const char* first, int32_t count) const;
  AbsTable* getColumns(const Text& first, int32_t count) const;
  // The rectangle between two corner cells, both inclusive, in any order.
  virtual AbsTable* getSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2) const = 0;
  AbsTable* getSubTable(int32_t row1, const char* col1, int32_t row2, const char* col2) const;
  AbsTable* getSubTable(int32_t row1, const Text& col1, int32_t row2, const Text& col2) const;

  // ---- Searches

  // The first row whose cell equals the value; the row count when none does (also for a name
  // that no column carries).
  int32_t findRow(int32_t col, const Datum& value) const;
  int32_t findRow(const char* column, const Datum& value) const;
  int32_t findRow(const Text& column, const Datum& value) const;
  // As findRow, Text cells compared with a Text value ignoring case.
  int32_t findRowNoCase(int32_t col, const Datum& value) const;
  int32_t findRowNoCase(const char* column, const Datum& value) const;
  int32_t findRowNoCase(const Text& column, const Datum& value) const;
  // The keyed search: the first row whose cell is a Text that is neither empty nor only blanks
  // and tabs and compares equal to the key; when none and the key is a Text, the first such
  // cell equal to it ignoring case; -1 when none.
  virtual int32_t lookupRow(const Datum& key, int32_t col) const;
  // The first column whose cell in the row equals the value; the column count when none does.
  int32_t findColumn(int32_t row, const Datum& value) const;
  // Binary search over rows sorted ascending by `compare`: the row of an equal key, else the
  // insertion position (the first row after the key; the row count when none). *result
  // receives the last comparison (0 for a match, and 0 for an empty table, which is never
  // compared: test the row count first).
  int32_t bisect(TableKeyComparison compare, const AbsTable& keyTable, int32_t keyRow,
                 int32_t* result) const;

  // ---- Changing the table

  // New dimensions, every kept cell at its position.
  virtual Status* resize(int32_t rows, int32_t cols) = 0;
  // Null removes the title; the table takes a reference.
  virtual Status* setTitle(Text* title) = 0;
  // Null changes nothing.
  virtual Status* setTitle(const char* title) = 0;

  // The one cell store: a null value stores the shared NilDatum; a position beyond the table
  // grows it; a negative one is refused.
  virtual Status* setCell(int32_t row, int32_t col, Datum* value) = 0;
  // A name that no column carries is refused.
  Status* setCell(int32_t row, const char* column, Datum* value);
  Status* setCell(int32_t row, const Text& column, Datum* value);
  // A new Number holding the value.
  Status* setCell(int32_t row, int32_t col, int32_t value);
  Status* setCell(int32_t row, const char* column, int32_t value);
  Status* setCell(int32_t row, const Text& column, int32_t value);
  // A new Text of the characters; a null pointer stores the shared NilDatum.
  Status* setCell(int32_t row, int32_t col, const char* text);
  Status* setCell(int32_t row, const char* column, const char* text);
  Status* setCell(int32_t row, const Text& column, const char* text);

  // Adds a name for the column (the column may lie beyond the table).
  virtual Status* setColumnName(int32_t col, const Text& name) = 0;
  virtual Status* setColumnName(int32_t col, const char* name) = 0;
  // Every name of the column goes, then the name is added.
  Status* replaceColumnName(int32_t col, const char* name);
  // A null name changes nothing.
  Status* replaceColumnName(int32_t col, const Text* name);
  // Removes every name of the columns col to col + count - 1.
  virtual Status* removeColumnNames(int32_t col, int32_t count) = 0;
  // Gives the column of the first entry named `oldName` the name `newName` in its place (the
  // column's other names stay). A missing old name answers columnNameNotFoundStatus(), or the
  // index status when the name sorts before every name present or the table has none.
  virtual Status* renameColumn(const Text& oldName, const Text& newName) = 0;
  virtual Status* renameColumn(const char* oldName, const char* newName) = 0;
  // Copies column `sourceCol`'s column information of `source` into column `col` of this table.
  virtual Status* setColumnInfo(const AbsTable& source, int32_t sourceCol, int32_t col) = 0;

  // The table takes a reference on the status; a row beyond the table grows it.
  virtual Status* setRowStatus(int32_t row, Status* status) = 0;
  // Afterwards the table keeps no row statuses.
  virtual Status* clearRowStatuses() = 0;

  // Copies `count` source rows over the rows from `first`, growing the table.
  virtual Status* setRows(const AbsTable& source, int32_t first, int32_t count) = 0;
  // Copies `count` source columns with their names over the columns from `first`, growing.
  virtual Status* setColumns(const AbsTable& source, int32_t first, int32_t count) = 0;
  Status* setColumns(const AbsTable& source, const char* first, int32_t count);
  Status* setColumns(const AbsTable& source, const Text& first, int32_t count);
  // Copies the source's top-left block over the rectangle between two corners, growing.
  virtual Status* setSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                              const AbsTable& source) = 0;
  Status* setSubTable(int32_t row1, const Text& col1, int32_t row2, const Text& col2,
                      const AbsTable& source);

  // Inserts empty rows, moving the cells and row statuses from `row` down.
  virtual Status* insertRows(int32_t row, int32_t count) = 0;
  // Then fills them from the source's first rows.
  virtual Status* insertRows(const AbsTable& source, int32_t row, int32_t count) = 0;
  // Inserts empty columns, moving cells and names from `col` right.
  virtual Status* insertColumns(int32_t col, int32_t count) = 0;
  Status* insertColumns(const char* column, int32_t count);
  Status* insertColumns(const Text& column, int32_t count);
  // Then fills them from the source's first columns.
  Status* insertColumns(const AbsTable& source, int32_t col, int32_t count);
  virtual Status* deleteRows(int32_t row, int32_t count) = 0;
  // Removes the columns with their names.
  virtual Status* deleteColumns(int32_t col, int32_t count) = 0;
  Status* deleteColumns(const char* column, int32_t count);
  Status* deleteColumns(const Text& column, int32_t count);
  // Of each group of equal rows the last one stays; the others keep their order.
  Status* removeDuplicateRows();

  // Sorts the rows with the caller's comparison of sort records (the long record when `extra`
  // is not null). Rows that compare equal come out in no defined order.
  virtual Status* sortRows(TableRowComparison compare, int32_t col, void* extra = nullptr) = 0;
  // Ascending by one column with compareCells, NULL first.
  Status* sortByColumn(int32_t col);
  Status* sortByColumn(const char* column);
  Status* sortByColumn(const Text& column);
  // The default comparison of sortByColumn, on two short sort records: the sign of the first
  // record's cell compared with the second's.
  static int compareCells(const void* a, const void* b);
  // Told by sortRows, with the sorted records (the long form when `withData`), before they go.
  virtual Status* rowsSorted(const void* records, bool withData);

  // Inserts each source row from `first` on at the position bisect gives it in this table,
  // which must be sorted by `compare`; answers the last insertion's status (a failed one does
  // not stop the others), success for no rows.
  Status* insertRowsSorted(TableKeyComparison compare, const AbsTable& source, int32_t first,
                           int32_t count);
  // Both tables have the same dimensions and every cell isEqual its counterpart.
  bool hasSameCells(const AbsTable& other) const;
  // A new table (one reference for the caller; null when out of memory) that shares every cell
  // but the tables, which are copied the same way. `context` is handed down to them.
  virtual AbsTable* copyNested(void* context) const = 0;

  // ---- Lock flags; each setter answers the flag's getter. Changes are refused because of
  // them only while isLockingEnabled() answers 1, which no table of the system does.

  virtual int32_t isLockingEnabled() const { return 0; }
  virtual bool getLockFlag3() const { return lockFlags_ & kLockFlag3; }
  virtual bool setLockFlag3(bool on) { return setLockFlag(kLockFlag3, on, &AbsTable::getLockFlag3); }
  virtual bool getLockFlag2() const { return lockFlags_ & kLockFlag2; }
  virtual bool setLockFlag2(bool on) { return setLockFlag(kLockFlag2, on, &AbsTable::getLockFlag2); }
  virtual bool isCellsChangeable() const { return lockFlags_ & kCellsChangeable; }
  virtual bool setCellsChangeable(bool on) {
    return setLockFlag(kCellsChangeable, on, &AbsTable::isCellsChangeable);
  }
  virtual bool isResizable() const { return lockFlags_ & kResizable; }
  virtual bool setResizable(bool on) { return setLockFlag(kResizable, on, &AbsTable::isResizable); }
  uint16_t lockFlags() const { return lockFlags_; }

  // ---- Attributes of columns and rows. No table of the system changes them from these
  // defaults; the setters answer notImplementedStatus().

  virtual bool isColumnSearchable(int32_t) const { return true; }
  virtual bool isColumnSearchable(const char*) const { return true; }
  virtual Status* setColumnSearchable(int32_t col, bool searchable);
  virtual Status* setColumnSearchable(const char* column, bool searchable);
  // 0 not updatable, 1 updatable, 2 insertable and updatable.
  virtual int32_t getColumnUpdatability(int32_t) const { return 2; }
  virtual int32_t getColumnUpdatability(const char*) const { return 2; }
  virtual Status* setColumnUpdatability(int32_t col, int32_t updatability);
  virtual Status* setColumnUpdatability(const char* column, int32_t updatability);
  virtual bool isRowUpdatable(int32_t) const { return true; }
  // The value that stands for the column's type: the shared NilDatum.
  virtual Datum* getColumnPrototype(int32_t col) const;
  virtual Datum* getColumnPrototype(const char* column) const;
  virtual Datum* getColumnPrototype(const Text& column) const;

  // ---- Reserved hooks: nothing calls them.

  virtual void reservedColumnHook(int32_t, int32_t) {}
  virtual Status* reservedCheck(int32_t);
  virtual bool reservedFlag() const { return false; }
  virtual void reservedHook() {}
  virtual int32_t reservedColumnValueA(int32_t) const { return 0; }
  virtual int32_t reservedColumnValueB(int32_t) const { return 0; }
  virtual Status* reservedColumnSetA(int32_t, int32_t);
  virtual Status* reservedColumnSetB(int32_t, int32_t);
  virtual Status* reservedRowOpA(int32_t);
  virtual Status* reservedRowOpB(int32_t);
  virtual Status* reservedRowOpC(int32_t);
  virtual Status* reservedRowOpD(int32_t);
  virtual bool reservedRowFlag(int32_t) const { return false; }
  virtual Status* reservedOp();
  virtual Status* reservedPairOpA(int32_t, int32_t);
  virtual Status* reservedPairOpB(int32_t, int32_t);
  virtual void reservedTailHookA() {}
  virtual void reservedTailHookB() {}

  // The last table built from this one by the interface copy; held without a reference and
  // read by nothing in the system.
  const AbsTable* copyLink() const { return copyLink_; }

 protected:
  struct InterfaceCopy {};
  // The interface copy: the shared success status and the source's lock flags; the source's
  // copy link then names this table.
  AbsTable(InterfaceCopy, const AbsTable& source)
      : lockFlags_(source.lockFlags_ & kAllLockFlags) {
    source.copyLink_ = this;
  }
  void setLockFlags(uint16_t flags) { lockFlags_ = flags & kAllLockFlags; }

 private:
  bool setLockFlag(LockFlag flag, bool on, bool (AbsTable::*getter)() const) {
    lockFlags_ = on ? (lockFlags_ | flag) : (lockFlags_ & ~flag);
    return (this->*getter)();
  }
  bool rowsEqual(int32_t a, int32_t b) const;

  uint16_t lockFlags_ = kAllLockFlags;
  mutable const AbsTable* copyLink_ = nullptr;
};

// Statuses of the table operations (static, facility DATUMERR).
// 0x10030004 "($01$)Row or column index out of bounds." (INFO: not a failure)
ErrorStatus& indexOutOfBoundsStatus();
// 0x40030006 "($01$)Attempt to create too large a Table."
ErrorStatus& tableTooLargeStatus();
// 0x40030007 "($01$)Attempt to resize a Table failed."
ErrorStatus& tableResizeFailedStatus();
// 0x40030005 "($01$)Column name not found."
ErrorStatus& columnNameNotFoundStatus();
// 0x40020021 "Attempt to update a non-updatable column of a query result set."
ErrorStatus& nonUpdatableColumnStatus();
// 0x40020022 "Attempt to update a locked or deleted row of a query result set."
ErrorStatus& lockedRowStatus();
// 0x40020020 "Attempt to change cells in a locked Table."
ErrorStatus& lockedCellsStatus();
// 0x40020023 "Attempt to resize a table locked for resizing."
ErrorStatus& lockedResizeStatus();
