// The concrete table: its fields, construction, copies, printing and XIO form (the cell, size,
// name and row operations are in tablecells.cpp and tablerows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "object/memarray.h"
#include "object/ref.h"
#include "table/abstable.h"
#include "value/namecltn.h"
#include "value/text.h"

// The concrete table of the system: every request, response, catalog result and data file.
//
// Cells are one contiguous row-major array of counted Datum pointers (cell (r, c) is element
// r x cols + c); an empty cell points at the shared NilDatum, which is never counted. A table
// may have rows and columns and yet no cells (a zero product, a failed allocation, a received
// table that sent none): reads then answer the shared NilDatum and the first store allocates.
// Row statuses are either absent or, as a rule, one per row. Column names are a counted
// collection that several tables may share; a table makes it private before changing it.
//
// Column information is per-column data that no table of the system makes: a table keeps what
// arrives with it (an element array under tag 9) and carries it through its column operations
// and copies, so that it leaves with the table.
//
// Locking: while isLockingEnabled() answers non-zero (no table of the system does), cell
// changes are refused when the cells are not changeable and size changes when the table is not
// resizable, and block copies skip rows and columns that are not updatable.
//
// XIO type code 1; its cell array travels under code 12, its row-status array under 13.
class Table : public AbsTable {
 public:
  // The XIO tags of a table's fields.
  enum Tag : uint8_t {
    kEndTag = 0,
    kStatusTag = 1,
    kLockFlagsTag = 2,
    kTitleTag = 3,
    kColumnNamesTag = 4,
    kRowsTag = 5,
    kColsTag = 6,
    kCellsTag = 7,
    kRowStatusesTag = 8,
    kColumnInfoTag = 9,
  };
  static constexpr int32_t kCellArrayCode = 12;
  static constexpr int32_t kRowStatusArrayCode = 13;
  // The most cells one table holds: the cell array must fit one MemArray block.
  static constexpr uint64_t kMaxCells = MemArray::kMaxBytes / sizeof(Datum*);

  // 0 x 0, no cells, no row statuses, no names, no title.
  Table();
  // Every cell the shared NilDatum. A negative dimension leaves the table 0 x 0 carrying
  // tableResizeFailedStatus(); a product beyond kMaxCells leaves it 0 x 0 carrying
  // tableTooLargeStatus(); a failed allocation keeps the dimensions without cells and carries
  // the shared out-of-memory status.
  Table(int32_t rows, int32_t cols);
  // The same with a title, on which the table takes a reference (null: no title).
  explicit Table(Text* title);
  Table(Text* title, int32_t rows, int32_t cols);
  // A copy of any table through the table interface: the shared success status, the source's
  // lock flags, names (shared) and title, every cell and row status with a reference.
  explicit Table(const AbsTable& source);
  // The memberwise copy behind shallowCopy: status, names and title shared; cells and row
  // statuses held with a reference each. Overload resolution picks it for any Table source;
  // the interface copy of a Table is Table(static_cast<const AbsTable&>(table)).
  Table(const Table& other);
  ~Table() override;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Table(*this); }
  // A deep copy gets a column-name collection of its own; cells, title and status stay shared.
  void deepenShallowCopy() override;
  void printOn(std::ostream& out) const override;
  // The row's status when the table keeps row statuses.
  virtual void printRowStatus(int32_t row, std::ostream& out) const;
  // Column information has no text form: prints nothing.
  virtual void printColumnInfo(int32_t col, std::ostream& out) const;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 1; }
  // From now on the table keeps the bytes of its body each time a channel writes it, and writes
  // them again while its header, its cells and the cells' sharing are as they were then (a
  // description sent at every execute). Only a table whose cells are replaced, never changed in
  // place, may keep its form; a table of values with statuses, names, a title, row statuses or
  // column information is written anew each time.
  void keepXIOForm() const;
  Object* newForXIO() const override { return new Table; }
  // A new empty plain Table, for every table kind.
  Table* newValue() const override { return new Table; }

  // ---- Reading

  using AbsTable::getCell;
  using AbsTable::getColumnIndex;
  using AbsTable::getColumnIndexNoCase;
  const NameCltn& getColumnNames() const override;
  int32_t getNumRows() const override { return rows_; }
  int32_t getNumCols() const override { return cols_; }
  Datum* getCell(int32_t row, int32_t col) const override;
  Text* getColumnName(int32_t col, int32_t alias) const override;
  char* getColumnName(int32_t col, char* buffer, uint32_t size, int32_t alias) const override;
  int32_t getColumnIndex(const Text& name) const override;
  int32_t getColumnIndexNoCase(const Text& name) const override;
  Status* getRowStatus(int32_t row) const override;
  bool hasRowStatus() const override { return rowStatuses_.count() > 0; }
  bool hasColumnInfo() const override { return columnInfo_.count() > 0; }
  // One element per column when present; of the element kind the table was sent.
  const MemArray& getColumnInfo() const { return columnInfo_; }
  Text* getTitle() const override;

  using AbsTable::getColumns;
  using AbsTable::getSubTable;
  Table* getRows(int32_t first, int32_t count) const override;
  Table* getColumns(int32_t first, int32_t count) const override;
  Table* getSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2) const override;

  // ---- Changing the table

  Status* resize(int32_t rows, int32_t cols) override;
  Status* setTitle(Text* title) override;
  Status* setTitle(const char* title) override;
  using AbsTable::setCell;
  Status* setCell(int32_t row, int32_t col, Datum* value) override;
  Status* setColumnName(int32_t col, const Text& name) override;
  Status* setColumnName(int32_t col, const char* name) override;
  Status* removeColumnNames(int32_t col, int32_t count) override;
  Status* renameColumn(const Text& oldName, const Text& newName) override;
  Status* renameColumn(const char* oldName, const char* newName) override;
  // Replace the whole collection: the new one gains a reference (an uncounted one is copied),
  // the old one is released; null removes the names. The Object form refuses anything but a
  // NameCltn with invalidArgumentStatus().
  Status* setColumnNames(NameCltn* names);
  Status* setColumnNames(Object* names);
  // Refuses a column outside the table, or a source column without information, with the
  // index status.
  Status* setColumnInfo(const AbsTable& source, int32_t sourceCol, int32_t col) override;
  Status* setRowStatus(int32_t row, Status* status) override;
  Status* clearRowStatuses() override;

  using AbsTable::setColumns;
  using AbsTable::setSubTable;
  Status* setRows(const AbsTable& source, int32_t first, int32_t count) override;
  Status* setColumns(const AbsTable& source, int32_t first, int32_t count) override;
  Status* setSubTable(int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                      const AbsTable& source) override;

  using AbsTable::deleteColumns;
  using AbsTable::insertColumns;
  Status* insertRows(int32_t row, int32_t count) override;
  Status* insertRows(const AbsTable& source, int32_t row, int32_t count) override;
  Status* insertColumns(int32_t col, int32_t count) override;
  Status* deleteRows(int32_t row, int32_t count) override;
  Status* deleteColumns(int32_t col, int32_t count) override;

  Status* sortRows(TableRowComparison compare, int32_t col, void* extra = nullptr) override;

  Table* copyNested(void* context) const override;
  // Told of every cell whose row a row operation or a sort moved; passes the table, the new
  // row and the column's first name to the cell's tableHook.
  virtual void cellRowChanged(Datum* cell, int32_t row, const Text* columnName);

 private:
  static const MemArrayOps kCellOps;
  static const MemArrayOps kRowStatusOps;
  // Without the destroy operation: for temporary arrays through which cells and statuses move
  // with their references.
  static const MemArrayOps kCellMoveOps;
  static const MemArrayOps kRowStatusMoveOps;
  // What a table's column information starts as: elements of size zero, never streamed.
  static constexpr uint32_t kNoColumnInfoSize = 0;

  static void registerXIO();
  // What getColumnNames answers for a table without names.
  static const NameCltn& emptyColumnNames();

  bool hasCells() const { return cells_.count() > 0; }
  // Null outside the table or when it has no cells. In line, as every cell read and store asks.
  Datum** cellSlot(int32_t row, int32_t col) const {
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return nullptr;
    const uint64_t index = uint64_t(row) * uint64_t(cols_) + uint64_t(col);
    if (index >= cells_.count()) return nullptr;
    return static_cast<Datum**>(cells_.at(static_cast<uint32_t>(index)));
  }
  // Stores `value` (not null) with a reference, releasing the slot's old value afterwards.
  static void storeCell(Datum** slot, Datum* value) {
    value->addRef();
    Datum* old = *slot;
    *slot = value;
    if (old) old->release();
  }
  // Makes the cell array `count` NilDatum cells anew; false when out of memory.
  bool allocateCells(uint64_t count);
  // Stores the status on the table and answers the table's status.
  Status* fail(Status& status);
  Status* resizeKeepingColumns(int32_t rows);
  Status* resizeChangingColumns(int32_t rows, int32_t cols);
  Status* unshareColumnNames();
  Status* addColumnName(int32_t col, Text* name);
  // Copies the names of source columns [first, first + count) to columns from `to` on.
  Status* addNamesFrom(const NameCltn& names, int32_t first, int64_t count, int32_t to);

  // setCell with the locking refusal and the growth of the table.
  Status* setCellChecked(int32_t row, int32_t col, Datum* value);
  // The refusals of locking, or null when the change may go ahead.
  Status* cellChangeRefused() const;
  Status* resizeRefused() const;
  bool rowLocked(int32_t row) const { return isLockingEnabled() && !isRowUpdatable(row); }
  bool columnLocked(int32_t col) const {
    return isLockingEnabled() && getColumnUpdatability(col) == 0;
  }
  // Announces every cell of rows [first, end) through cellRowChanged.
  void announceRows(int32_t first, int32_t end);

  // The column information of a Table source; null for any other table.
  static const MemArray* columnInfoOf(const AbsTable& table);
  // Makes the column information of the same element kind as `kind`, dropping what it held of
  // another kind.
  void takeColumnInfoKind(const MemArray& kind);
  // Makes the column information `count` elements copied from `from` (fewer when `from` holds
  // fewer); false when out of memory.
  bool copyColumnInfo(const MemArray& from, uint32_t count);
  // The name, shared when counted and copied when not (an uncounted name may be an automatic
  // object that dies before the table).
  Status* addNameFor(int32_t col, const Text& name);
  // The header of copyNested: names, title, lock flags, row statuses and column information.
  bool copyHeaderInto(Table& into) const;
  // The nested tables that one outermost copyNested has copied, each with its copy.
  class NestedCopies;
  // copyNested within one outermost copy: a nested table met again takes the copy made of it.
  Table* copyNestedSharing(void* context, NestedCopies& copies) const;

  // What one XIO read of a table remembers across its fields.
  struct ReadState {
    bool negativeDimension = false;
  };
  bool storeXIOFields(XIO& xio) const;
  bool storeXIOBody(XIO& xio) const;
  struct KeptForm;
  // Whether the body can be kept at all, and whether the kept one is still this table's.
  bool formCanBeKept() const;
  bool keptFormHolds(const KeptForm& kept) const;
  bool storeKeepingForm(XIO& xio) const;
  // Every change of the cells or the dimensions drops the kept body: a cell freed and another
  // made at its address would look the same.
  void forgetKeptForm();
  bool readXIOField(XIO& xio, uint8_t tag, ReadState& state);
  bool readDimension(XIO& xio, int32_t* dimension, ReadState& state);
  bool readColumnInfo(XIO& xio);
  // Takes the received array's elements when its code, element size and (when required) count
  // fit; anything else is the bad-type error.
  bool readElementArray(XIO& xio, MemArray& into, int32_t code,
                        std::optional<uint64_t> requiredCount);

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  MemArray cells_{sizeof(Datum*), &kCellOps, 0, kCellArrayCode};
  MemArray rowStatuses_{sizeof(Status*), &kRowStatusOps, 0, kRowStatusArrayCode};
  MemArray columnInfo_{kNoColumnInfoSize, nullptr, 0, -1};
  Ref<NameCltn> columnNames_;
  Ref<Text> title_;
  // Null unless keepXIOForm asked for it; never copied.
  mutable std::unique_ptr<KeptForm> keptForm_;
};
