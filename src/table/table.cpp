// The Table itself: element operations, class, construction, copies, XIO form and printing.
#include "table/table.h"

#include <algorithm>
#include <cstdlib>
#include <ios>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "object/allocating.h"
#include "object/class.h"
#include "object/modulestatus.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/nildatum.h"
#include "value/number.h"

// ---- Element operations of the cell and row-status arrays

namespace {

template <class T>
T*& slotOf(void* element) {
  return *static_cast<T**>(element);
}

template <class T>
T* valueOf(const void* element) {
  return *static_cast<T* const*>(element);
}

void cellConstruct(void* element) { slotOf<Datum>(element) = &nilDatum(); }

void statusConstruct(void* element) { slotOf<Status>(element) = &successStatus(); }

void cellsConstruct(void* first, uint32_t count) {
  std::fill_n(static_cast<Datum**>(first), count, &nilDatum());
}

void statusesConstruct(void* first, uint32_t count) {
  std::fill_n(static_cast<Status**>(first), count, &successStatus());
}

template <class T>
void elementRelease(void* element) {
  if (T* value = slotOf<T>(element)) value->release();
}

template <class T>
void elementsRelease(void* first, uint32_t count) {
  for (T* value : std::span(static_cast<T**>(first), count))
    if (value) value->release();
}

template <class T>
bool elementStoreXIO(const void* element, XIO& xio) {
  return xio.writeTag(MemArray::kElementTag) && xio.writeObject(valueOf<T>(element));
}

// Every received cell passes the kind check, so the descriptor is asked for once.
template <class T>
constinit KnownClass elementKind{descriptorOf<T>};

// Takes over the reference the channel hands out; anything but a T is the bad-type error.
template <class T>
bool elementReadXIO(void* element, XIO& xio, uint8_t tag) {
  if (tag != MemArray::kElementTag || !element) return xio.badAttribute();
  Object* object = nullptr;
  if (!xio.readObject(&object)) return false;
  if (!elementKind<T>.isKindOf(object)) {
    if (object) object->release();
    return xio.badType();
  }
  elementRelease<T>(element);
  slotOf<T>(element) = static_cast<T*>(object);
  return true;
}

// Shares the source element's value with a reference, releasing the old one afterwards.
template <class T>
bool elementCopyFrom(void* element, const MemArray& source, uint32_t index) {
  const void* from = source.at(index);
  if (!from || source.elementSize() != sizeof(T*)) return false;
  T* value = valueOf<T>(from);
  if (value) value->addRef();
  T* old = slotOf<T>(element);
  slotOf<T>(element) = value;
  if (old) old->release();
  return true;
}

}  // namespace

constinit const MemArrayOps Table::kCellOps = {
    .construct = cellConstruct,
    .destroy = elementRelease<Datum>,
    .copyFrom = elementCopyFrom<Datum>,
    .storeXIO = elementStoreXIO<Datum>,
    .readXIO = elementReadXIO<Datum>,
    .constructMany = cellsConstruct,
    .destroyMany = elementsRelease<Datum>,
};

constinit const MemArrayOps Table::kRowStatusOps = {
    .construct = statusConstruct,
    .destroy = elementRelease<Status>,
    .copyFrom = elementCopyFrom<Status>,
    .storeXIO = elementStoreXIO<Status>,
    .readXIO = elementReadXIO<Status>,
    .constructMany = statusesConstruct,
    .destroyMany = elementsRelease<Status>,
};

constinit const MemArrayOps Table::kCellMoveOps = {
    .construct = cellConstruct,
    .destroy = nullptr,
    .copyFrom = nullptr,
    .storeXIO = elementStoreXIO<Datum>,
    .readXIO = elementReadXIO<Datum>,
    .constructMany = cellsConstruct,
};

constinit const MemArrayOps Table::kRowStatusMoveOps = {
    .construct = statusConstruct,
    .destroy = nullptr,
    .copyFrom = nullptr,
    .storeXIO = elementStoreXIO<Status>,
    .readXIO = elementReadXIO<Status>,
    .constructMany = statusesConstruct,
};

// ---- Class

const DatumClass& Table::desc() {
  static DatumClass descriptor("Table", {&AbsTable::desc()},
                               {.instanceSize = sizeof(Table),
                                .lateInitializer = [](const Class&) { registerXIO(); },
                                .members = {&NameCltn::desc(), &Text::desc()},
                                .firstInitializer = Class::attachClassSet});
  return descriptor;
}

namespace {
[[maybe_unused]] const Class& tableClass = Table::desc();
}  // namespace

const Class* Table::isA() const { return knownClassOf<Table>.get(); }

// Every received table is made from the type-1 prototype, so a table of any kind arrives as a
// plain Table; received element arrays are empty copies of these prototypes.
void Table::registerXIO() {
  XIORegistry::put(new Table, 1);
  XIORegistry::put(new MemArray(sizeof(Datum*), &kCellOps, 0, kCellArrayCode), kCellArrayCode);
  XIORegistry::put(new MemArray(sizeof(Status*), &kRowStatusOps, 0, kRowStatusArrayCode),
                   kRowStatusArrayCode);
}

// ---- Construction

Table::Table() = default;

Table::Table(int32_t rows, int32_t cols) {
  if (rows < 0 || cols < 0) {
    setStatus(tableResizeFailedStatus());
    return;
  }
  const uint64_t count = uint64_t(rows) * uint64_t(cols);
  if (count > kMaxCells) {
    setStatus(tableTooLargeStatus());
    return;
  }
  rows_ = rows;
  cols_ = cols;
  if (count && !allocateCells(count)) setStatus(outOfMemoryStatus());
}

Table::Table(Text* title) { title_ = Ref<Text>::share(title); }

Table::Table(Text* title, int32_t rows, int32_t cols) : Table(rows, cols) {
  title_ = Ref<Text>::share(title);
}

Table::Table(const AbsTable& source)
    : AbsTable(InterfaceCopy{}, source), rows_(source.getNumRows()), cols_(source.getNumCols()) {
  const NameCltn& names = source.getColumnNames();
  // The shared empty collection must never become a table's own: it is not counted, so it
  // would never be made private before a change.
  if (&names != &emptyColumnNames())
    columnNames_ = Ref<NameCltn>::share(const_cast<NameCltn*>(&names));
  if (Text* title = source.getTitle(); title != &emptyText()) title_ = Ref<Text>::share(title);

  const uint64_t count = uint64_t(rows_) * uint64_t(cols_);
  if (count > kMaxCells) {
    rows_ = cols_ = 0;
    setStatus(tableTooLargeStatus());
    return;
  }
  if (count) {
    if (!allocateCells(count)) {
      setStatus(outOfMemoryStatus());
    } else {
      for (int32_t row = 0; row < rows_; ++row)
        for (int32_t col = 0; col < cols_; ++col)
          storeCell(cellSlot(row, col), source.getCell(row, col));
    }
  }
  if (source.hasRowStatus()) {
    if (!rowStatuses_.resize(static_cast<uint32_t>(rows_))) {
      setStatus(outOfMemoryStatus());
      return;
    }
    for (int32_t row = 0; row < rows_; ++row) {
      Status* status = source.getRowStatus(row);
      status->addRef();
      slotOf<Status>(rowStatuses_.at(static_cast<uint32_t>(row))) = status;
    }
  }
  if (const MemArray* info = columnInfoOf(source); info && info->count() > 0) {
    if (!copyColumnInfo(*info, static_cast<uint32_t>(cols_))) setStatus(outOfMemoryStatus());
  }
}

namespace {

// Makes `to` hold the same pointers as `from`, each with a reference of its own.
template <class T>
bool copySharing(const MemArray& from, MemArray& to) {
  if (!to.resize(from.count())) return false;
  for (uint32_t i = 0; i < from.count(); ++i) {
    T* value = valueOf<T>(from.at(i));
    if (value) value->addRef();
    slotOf<T>(to.at(i)) = value;
  }
  return true;
}

}  // namespace

Table::Table(const Table& other)
    : AbsTable(other),
      rows_(other.rows_),
      cols_(other.cols_),
      columnNames_(other.columnNames_),
      title_(other.title_) {
  if (!copySharing<Datum>(other.cells_, cells_) ||
      !copySharing<Status>(other.rowStatuses_, rowStatuses_) ||
      !copyColumnInfo(other.columnInfo_, other.columnInfo_.count()))
    setStatus(outOfMemoryStatus());
}

// ---- Column information

const MemArray* Table::columnInfoOf(const AbsTable& table) {
  return table.isKindOf(Table::desc()) ? &static_cast<const Table&>(table).columnInfo_ : nullptr;
}

void Table::takeColumnInfoKind(const MemArray& kind) {
  if (&kind == &columnInfo_) return;
  if (columnInfo_.elementSize() == kind.elementSize() && columnInfo_.ops() == kind.ops() &&
      columnInfo_.xioTypeCode() == kind.xioTypeCode())
    return;
  columnInfo_.reinitialize(kind.elementSize(), kind.ops(), 0, kind.xioTypeCode());
}

bool Table::copyColumnInfo(const MemArray& from, uint32_t count) {
  if (&from == &columnInfo_) return true;
  takeColumnInfoKind(from);
  if (!columnInfo_.resize(0) || !columnInfo_.resize(count)) return false;
  for (uint32_t i = 0; i < count && i < from.count(); ++i) columnInfo_.copyElementFrom(i, from, i);
  return true;
}

Status* Table::setColumnInfo(const AbsTable& source, int32_t sourceCol, int32_t col) {
  if (col < 0 || col >= cols_) return &indexOutOfBoundsStatus();
  const MemArray* from = columnInfoOf(source);
  if (!from || sourceCol < 0 || uint32_t(sourceCol) >= from->count())
    return &indexOutOfBoundsStatus();
  takeColumnInfoKind(*from);
  if (columnInfo_.count() < uint32_t(cols_) && !columnInfo_.resize(uint32_t(cols_)))
    return &outOfMemoryStatus();
  columnInfo_.copyElementFrom(uint32_t(col), *from, uint32_t(sourceCol));
  return &successStatus();
}

// ---- Copies that share the cells

void Table::deepenShallowCopy() {
  if (!columnNames_) return;
  if (Object* names = columnNames_->deepCopy())
    columnNames_ = Ref<NameCltn>::adopt(static_cast<NameCltn*>(names));
}

bool Table::copyHeaderInto(Table& into) const {
  into.columnNames_ = columnNames_;
  into.title_ = title_;
  into.setLockFlags(lockFlags());
  if (hasRowStatus()) {
    if (!into.rowStatuses_.resize(uint32_t(rows_))) return false;
    for (uint32_t row = 0; row < uint32_t(rows_) && row < rowStatuses_.count(); ++row)
      into.rowStatuses_.copyElementFrom(row, rowStatuses_, row);
  }
  return !hasColumnInfo() || into.copyColumnInfo(columnInfo_, uint32_t(cols_));
}

// A message can put one table into many cells, and the tables of those cells into many more:
// copying every occurrence anew costs the number of paths to each table, which multiplies with
// every level of such a message. Each distinct table is copied once instead, and a table met
// again takes the copy already made, so that the copy shares its tables as the source does.
class Table::NestedCopies {
 public:
  // The copy made of `source`, or null.
  AbsTable* find(const AbsTable* source) const {
    const auto found = made_.find(source);
    return found == made_.end() ? nullptr : found->second;
  }
  // False when out of memory. The copy is not counted here: the copy being made holds it.
  bool add(const AbsTable* source, AbsTable* copy) {
    try {
      made_.emplace(source, copy);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  std::unordered_map<const AbsTable*, AbsTable*> made_;
};

Table* Table::copyNested(void* context) const {
  NestedCopies copies;
  return copyNestedSharing(context, copies);
}

Table* Table::copyNestedSharing(void* context, NestedCopies& copies) const {
  Ref<Table> copy = Ref<Table>::adopt(new Table);
  if (!copy || !copyHeaderInto(*copy) || !copy->cells_.resize(cells_.count())) return nullptr;
  for (uint32_t i = 0; i < cells_.count(); ++i) {
    Datum* cell = valueOf<Datum>(cells_.at(i));
    Datum** slot = static_cast<Datum**>(copy->cells_.at(i));
    if (!cell) continue;
    if (!cell->isKindOf(AbsTable::desc())) {
      storeCell(slot, cell);
      continue;
    }
    const auto* source = static_cast<const AbsTable*>(cell);
    if (AbsTable* made = copies.find(source)) {
      storeCell(slot, made);
      continue;
    }
    // Only a plain Table shares this walk; any other class, a Table's subclass too, may copy
    // itself otherwise.
    AbsTable* nested = source->isA() == &Table::desc()
                           ? static_cast<const Table*>(source)->copyNestedSharing(context, copies)
                           : source->copyNested(context);
    if (!nested) return nullptr;
    // The new element holds the shared NilDatum, which needs no release.
    *slot = nested;
    if (!copies.add(source, nested)) return nullptr;
  }
  copy->rows_ = rows_;
  copy->cols_ = cols_;
  return copy.leak();
}

// The cells go in one sweep that only releases them: an array that is being dropped needs no
// element made again in its place.
Table::~Table() {
  cells_.resize(0);
  rowStatuses_.resize(0);
}

bool Table::allocateCells(uint64_t count) {
  if (count > kMaxCells) return false;
  cells_.resize(0);
  return cells_.resize(static_cast<uint32_t>(count));
}

Status* Table::fail(Status& status) {
  setStatus(status);
  return getStatus();
}

// ---- XIO form

// What a table that keeps its form wrote: its body's bytes and what they depend on of the table,
// each cell (which the table holds, so that it lives while it is compared) and whether it was
// written shared.
struct Table::KeptForm {
  XIOKeptBody body;
  int32_t rows = 0;
  int32_t cols = 0;
  uint16_t lockFlags = 0;
  struct Cell {
    const Datum* datum;
    bool shared;
  };
  std::vector<Cell> cells;
  // Whether the table was written since its cells last changed: a table whose cells change
  // before every write (names set anew) would only pay for keeping what is never used.
  bool writtenSinceChange = false;
};

void Table::keepXIOForm() const {
  if (!keptForm_) keptForm_ = std::unique_ptr<KeptForm>(new (std::nothrow) KeptForm);
}

bool Table::storeXIO(XIO& xio) const {
  if (!keptForm_ || !xio.keepsBodies()) return storeXIOBody(xio);
  if (keptFormHolds(*keptForm_) && xio.keptBodyHolds(keptForm_->body))
    return xio.writeKeptBody(keptForm_->body);
  return storeKeepingForm(xio);
}

void Table::forgetKeptForm() {
  if (!keptForm_) return;
  keptForm_->body.channel = 0;
  keptForm_->writtenSinceChange = false;
}

bool Table::storeXIOBody(XIO& xio) const { return storeXIOFields(xio) && xio.writeTag(kEndTag); }

namespace {

// A cell whose form is a scalar alone, or a constant that nothing changes.
bool formIsItsOwn(const Datum& cell) {
  if (cell.refCount() <= 0) return true;
  return cell.getStatus() == &successStatus() &&
         (cell.isKindOf(Number::desc()) || cell.isKindOf(Text::desc()));
}

}  // namespace

bool Table::formCanBeKept() const {
  if (getStatus() != &successStatus() || (title_ && title_->getLength() > 0) ||
      (columnNames_ && !columnNames_->isEmpty()) || hasRowStatus() || hasColumnInfo())
    return false;
  for (uint32_t i = 0; i < cells_.count(); ++i)
    if (!formIsItsOwn(**static_cast<Datum**>(cells_.at(i)))) return false;
  return true;
}

bool Table::keptFormHolds(const KeptForm& kept) const {
  if (kept.body.channel == 0 || kept.rows != rows_ || kept.cols != cols_ ||
      kept.lockFlags != lockFlags() || kept.cells.size() != cells_.count() ||
      getStatus() != &successStatus() || (title_ && title_->getLength() > 0) ||
      (columnNames_ && !columnNames_->isEmpty()) || hasRowStatus() || hasColumnInfo())
    return false;
  // The cells lie side by side: one sweep, with no look at the array for each.
  const auto* cells = cells_.count() ? static_cast<Datum* const*>(cells_.at(0)) : nullptr;
  const Status* success = &successStatus();
  for (size_t i = 0; i < kept.cells.size(); ++i) {
    const Datum* cell = cells[i];
    const int32_t count = cell->refCount();
    if (cell != kept.cells[i].datum || (count != 1) != kept.cells[i].shared ||
        (count > 0 && cell->getStatus() != success))
      return false;
  }
  return true;
}

bool Table::storeKeepingForm(XIO& xio) const {
  KeptForm& kept = *keptForm_;
  kept.body.channel = 0;
  if (!std::exchange(kept.writtenSinceChange, true) || !formCanBeKept())
    return storeXIOBody(xio);
  const bool ok = xio.writeBodyKeeping(kept.body, [&] { return storeXIOBody(xio); });
  if (!ok || kept.body.channel == 0) return ok;
  kept.rows = rows_;
  kept.cols = cols_;
  kept.lockFlags = lockFlags();
  // Where memory fails the form is simply not kept: the bytes went out as a fresh write's.
  if (allocating([&] { kept.cells.resize(cells_.count()); })) {
    kept.body.channel = 0;
    return ok;
  }
  for (uint32_t i = 0; i < cells_.count(); ++i) {
    const Datum* cell = *static_cast<Datum**>(cells_.at(i));
    kept.cells[i] = {cell, cell->refCount() != 1};
  }
  return ok;
}

bool Table::storeXIOFields(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  if (!(xio.writeTag(kLockFlagsTag) && xio.writeInt16(lockFlags()))) return false;
  if (title_ && title_->getLength() > 0 &&
      !(xio.writeTag(kTitleTag) &&
        xio.writeString(title_->chars(), static_cast<int32_t>(title_->getLength()))))
    return false;
  if (columnNames_ && !columnNames_->isEmpty() &&
      !(xio.writeTag(kColumnNamesTag) && xio.writeObject(columnNames_.get())))
    return false;
  if (!xio.writeTaggedInt32(kRowsTag, rows_) || !xio.writeTaggedInt32(kColsTag, cols_))
    return false;
  if (hasCells() && !(xio.writeTag(kCellsTag) && xio.writeObject(&cells_))) return false;
  if (hasRowStatus() && !(xio.writeTag(kRowStatusesTag) && xio.writeObject(&rowStatuses_)))
    return false;
  if (hasColumnInfo() && !(xio.writeTag(kColumnInfoTag) && xio.writeObject(&columnInfo_)))
    return false;
  return true;
}

bool Table::readXIO(XIO& xio) {
  forgetKeptForm();
  ReadState state;
  return readXIOBody(xio, [&](uint8_t tag) { return readXIOField(xio, tag, state); });
}

bool Table::readXIOField(XIO& xio, uint8_t tag, ReadState& state) {
  switch (tag) {
    case kStatusTag:
      return readStatusXIO(xio);
    case kLockFlagsTag: {
      uint16_t flags;
      if (!xio.readInt16(&flags)) return false;
      setLockFlags(flags);
      return true;
    }
    case kTitleTag: {
      char* bytes = nullptr;
      if (!xio.readString(&bytes)) return false;
      title_ = Ref<Text>::adopt(new Text(bytes));
      std::free(bytes);
      return true;
    }
    case kColumnNamesTag:
      return readXIOObject(xio, &columnNames_);
    case kRowsTag:
      return readDimension(xio, &rows_, state);
    case kColsTag:
      return readDimension(xio, &cols_, state);
    case kCellsTag:
      return readElementArray(xio, cells_, kCellArrayCode, uint64_t(rows_) * uint64_t(cols_));
    case kRowStatusesTag:
      return readElementArray(xio, rowStatuses_, kRowStatusArrayCode, std::nullopt);
    case kColumnInfoTag:
      return readColumnInfo(xio);
    default:
      return xio.badAttribute();
  }
}

// The cells travel after the dimensions; they are taken only when their count is exactly rows
// x cols, so a received table never holds cells at positions it does not have. No cells are
// made for the dimensions alone: a hostile message cannot make the reader allocate what it
// does not send.
//
// A negative count makes the table 0 x 0 for the rest of the read, whichever dimension comes
// first.
bool Table::readDimension(XIO& xio, int32_t* dimension, ReadState& state) {
  int32_t value;
  if (!xio.readInt32(&value)) return false;
  if (value < 0) state.negativeDimension = true;
  if (state.negativeDimension) {
    rows_ = cols_ = 0;
    cells_.resize(0);
    return true;
  }
  *dimension = value;
  const uint64_t count = uint64_t(rows_) * uint64_t(cols_);
  if (count > kMaxCells) {
    rows_ = cols_ = 0;
    cells_.resize(0);
    setStatus(tableTooLargeStatus());
    return xio.badType();
  }
  if (cells_.count() != count) cells_.resize(0);
  return true;
}

bool Table::readElementArray(XIO& xio, MemArray& into, int32_t code,
                             std::optional<uint64_t> requiredCount) {
  Object* object = nullptr;
  if (!xio.readObject(&object)) return false;
  auto* array =
      object && object->isKindOf(MemArray::desc()) ? static_cast<MemArray*>(object) : nullptr;
  const bool fits = array && array->xioTypeCode() == code &&
                    array->elementSize() == into.elementSize() &&
                    (!requiredCount || array->count() == *requiredCount);
  if (!fits) {
    if (object) object->release();
    return xio.badType();
  }
  into.swap(*array);
  array->release();
  return true;
}

// The table keeps the array it is sent, whatever its element kind, and sends it on.
bool Table::readColumnInfo(XIO& xio) {
  Object* object = nullptr;
  if (!xio.readObject(&object)) return false;
  if (!object || !object->isKindOf(MemArray::desc())) {
    if (object) object->release();
    return xio.badType();
  }
  auto* array = static_cast<MemArray*>(object);
  columnInfo_.resize(0);
  if (array->count() > 0) {
    takeColumnInfoKind(*array);
    columnInfo_.swap(*array);
  }
  array->release();
  return true;
}

// ---- Printing

void Table::printRowStatus(int32_t row, std::ostream& out) const {
  if (!hasRowStatus()) return;
  if (uint32_t(row) >= rowStatuses_.count()) return;
  if (Status* status = valueOf<Status>(rowStatuses_.at(uint32_t(row)))) status->printOn(out);
}

void Table::printColumnInfo(int32_t, std::ostream&) const {}

void Table::printOn(std::ostream& out) const {
  out << '\n';
  if (title_) title_->printOn(out);
  out << ":"
      << "Table(" << rows_ << " rows, " << cols_ << " cols):"
      << "\n";
  out << "Column names:"
      << "\n";
  if (columnNames_) columnNames_->printOn(out);
  out << '\n';
  if (hasColumnInfo()) {
    out << "Column Information:\n";
    for (int32_t col = 0; col < cols_; ++col) {
      printColumnInfo(col, out);
      out << "\n";
    }
  }
  const std::ios_base::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.setf(std::ios_base::showpoint);
  out.precision(2);
  if (hasCells()) {
    for (int32_t row = 0; row < rows_; ++row) {
      for (int32_t col = 0; col < cols_; ++col) {
        getCell(row, col)->printOn(out);
        out << " ";
      }
      if (hasRowStatus()) {
        out << '\n';
        printRowStatus(row, out);
      }
      out << '\n';
    }
    out << '\n';
  } else {
    out << "There are no cells in this Table." << '\n';
  }
  out.flags(flags);
  out.precision(precision);
}
