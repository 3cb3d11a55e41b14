// The capsule base: option defaults, the cursor slot table, the connection-option table and the
// one-shot query on a temporary cursor.
#include "dbaccess/dbcapsule.h"

#include <new>

#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "object/worsestatus.h"
#include "value/nildatum.h"

namespace {

constexpr uint32_t dbcapCode(uint32_t severity, uint32_t id) {
  return statuscode::make(severity, 19, id);
}

// Wraps a static constant in a Ref, so an option member can later hold either a constant or a
// counted value without special handling.
template <class T>
Ref<T> shared(T& constant) {
  return Ref<T>::share(&constant);
}

Ref<Datum> newFlag(int32_t value) { return Ref<Datum>::adopt(new Number(value)); }

}  // namespace

ErrorStatus& invalidOptionValueStatus() {
  static ErrorStatus status(dbcapCode(4, 43), false, "DBCAPERR",
                            "Invalid connection or statement option value.");
  return status;
}

// Severity 3 is a warning: it stays below the limit of 4 at which callers stop, so the work goes
// on with the substituted value.
ErrorStatus& optionValueChangedStatus() {
  static ErrorStatus status(
      dbcapCode(3, 6), false, "DBCAPERR",
      "Connection or statement option was set to a value other than that specified.");
  return status;
}

ErrorStatus& featureNotProvidedStatus() {
  static ErrorStatus status(
      dbcapCode(4, 33), false, "DBCAPERR",
      "The Qd/ODBC server or the underlying database do not provide the requested feature.");
  return status;
}

// Only stores references and defaults; no connection is made here. The first ten members start at
// shared constants, so those options have a value to report before anyone sets them.
DBCapsule::DBCapsule(Text* database, Text* user, Text* password, Text* options,
                     int32_t traceLevel, uintptr_t dictionaryContext)
    : accessMode_(shared(serverconst::number(ServerNumber::defaultAccessMode))),
      autocommitValue_(shared(serverconst::number(ServerNumber::defaultAutocommit))),
      currentQualifier_(Ref<Datum>::share(&serverconst::text(ServerText::capsuleEmptyDefault))),
      packetSize_(shared(serverconst::number(ServerNumber::defaultPacketSize))),
      txnIsolation_(shared(serverconst::number(ServerNumber::defaultTxnIsolation))),
      currentOwner_(shared(serverconst::text(ServerText::capsuleEmptyDefault))),
      concurrency_(shared(serverconst::number(ServerNumber::defaultConcurrency))),
      cursorType_(shared(serverconst::number(ServerNumber::defaultCursorType))),
      noScan_(shared(serverconst::number(ServerNumber::defaultNoScan))),
      simulateCursor_(shared(serverconst::number(ServerNumber::defaultSimulateCursor))),
      database_(Ref<Text>::share(database)),
      user_(Ref<Text>::share(user)),
      password_(Ref<Text>::share(password)),
      options_(Ref<Text>::share(options)),
      traceLevel_(traceLevel),
      dictionaryContext_(dictionaryContext) {}

// Cursors still in slots are deleted by destroy() before this runs.
DBCapsule::~DBCapsule() = default;

// The order matters: cursors go first, while the connection they belong to is still open, then the
// connection, then the object. The status of Disconnect is kept in a local because it is returned
// after the capsule is gone.
Status* DBCapsule::destroy(DBCapsule* capsule) {
  if (!capsule) return nullptr;
  for (uint32_t i = 0; i < capsule->slotCount_; ++i) {
    delete capsule->slots_[i];
    capsule->slots_[i] = nullptr;
  }
  Status* status = capsule->Disconnect();
  delete capsule;
  return status;
}

Datum* DBCapsule::getCurrentQualifier() { return Ref<Datum>(currentQualifier_).leak(); }

Text* DBCapsule::getCurrentOwner() { return Ref<Text>(currentOwner_).leak(); }

// The number handed out is the slot index, and the lowest free slot is taken. A number can
// therefore stand for a different cursor after freeCursor, and callers must not keep it past that.
Status* DBCapsule::allocateCursor(uint32_t* number) {
  if (!slots_) {
    // The slot table is sized once, on the first allocation, and does not grow afterwards.
    const uint32_t count = getMaxCursors();
    // No count (the database's answer failed) fixes no table of zero slots: the next
    // allocation asks again.
    if (count == 0) return &serverError(ServerError::noMoreCursors);
    // The trailing parentheses set every slot to null, which is what marks it as free; nothrow
    // turns a lack of memory into the null tested below.
    slots_.reset(new (std::nothrow) Cursor*[count]());
    if (!slots_) return &serverError(ServerError::cursorNotAllocated);
    slotCount_ = count;
  }
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i]) continue;
    Cursor* cursor = newCursor();
    // The slot is filled only after the cursor exists, so a failure leaves it free.
    if (!cursor) return &serverError(ServerError::cursorNotAllocated);
    slots_[i] = cursor;
    if (number) *number = i;
    cursorsMade_ = 1;
    return nullptr;
  }
  return &serverError(ServerError::noMoreCursors);
}

Status* DBCapsule::freeCursor(uint32_t number) {
  // An empty slot or a number out of range is not an error, so freeing twice by number does no
  // harm.
  if (number < slotCount_ && slots_[number]) {
    delete slots_[number];
    slots_[number] = nullptr;
  }
  return nullptr;
}

// Ownership passes to the caller, and clearing the slot keeps destroy() from deleting the cursor
// as well. The number is not checked: it must be below slotCount_.
Cursor* DBCapsule::takeFromSlot(uint32_t number) {
  Cursor* cursor = slots_[number];
  slots_[number] = nullptr;
  return cursor;
}

Status* DBCapsule::getCursor(uint32_t number, Cursor** cursor) const {
  *cursor = nullptr;
  // The range test comes first so that the slot is read only if it exists. The pointer handed out
  // is borrowed; the capsule still owns the cursor.
  if (number >= slotCount_ || !slots_[number]) return &serverError(ServerError::cursorNotAllocated);
  *cursor = slots_[number];
  return nullptr;
}

Status* DBCapsule::findCursorByName(Text* name, Cursor** cursor) const {
  *cursor = nullptr;
  for (uint32_t i = 0; i < slotCount_ && !*cursor; ++i) {
    if (!slots_[i]) continue;
    // getCursorName returns a counted reference, so it is adopted here and released on each pass.
    // The first match in slot order ends the loop, and a null name matches nothing.
    Ref<Text> own = Ref<Text>::adopt(slots_[i]->getCursorName());
    if (own && name && own->isEqual(*name)) *cursor = slots_[i];
  }
  return *cursor ? nullptr : &serverError(ServerError::cursorNotFound);
}

Status* DBCapsule::freeCursor(Cursor* cursor) {
  // The pointer is only compared with the slots, not followed, so one that is in no slot gets
  // cursorNotFound.
  for (uint32_t i = 0; i < slotCount_; ++i)
    if (cursor && slots_[i] == cursor) return freeCursor(i);
  return &serverError(ServerError::cursorNotFound);
}

// Builds the table once and then hands out the same one with a new reference, so code that changes
// an option must also update or drop connectOptions_.
Status* DBCapsule::getConnectOptions(IndexedTable** table) {
  if (!connectOptions_) {
    auto plain = Ref<Table>::adopt(new Table(kConnectOptionRows, 2));
    if (!plain || plain->getNumRows() != kConnectOptionRows) return &outOfMemoryStatus();
    const struct {
      int32_t option;
      Ref<Datum> value;
    } rows[kConnectOptionRows] = {
        {101, Ref<Datum>::share(accessMode_.get())},
        {102, Ref<Datum>::share(autocommitValue_.get())},
        {109, currentQualifier_},
        {112, Ref<Datum>::share(packetSize_.get())},
        {108, Ref<Datum>::share(txnIsolation_.get())},
        {3435, newFlag(nameMapping_)},
        {3436, newFlag(retryAsDatabaseSql_)},
        {3439, newFlag(useFileInfo_)},
        {3437, nationalLanguage_},
        {3438, localeText_},
    };
    // Column 0 takes the option number and column 1 its value. A value without an object is stored
    // as the NULL datum, so the cell is filled either way.
    for (int32_t row = 0; row < kConnectOptionRows; ++row) {
      plain->setCell(row, 0, Ref<Number>::adopt(new Number(rows[row].option)).get());
      plain->setCell(row, 1, rows[row].value ? rows[row].value.get() : &nilDatum());
    }
    // The lookup table is made from the plain one with column 0, the option number, as its key.
    // connectOptions_ is set only after both exist, so a failed call leaves nothing half built and
    // the next one starts again.
    auto keyed = Ref<IndexedTable>::adopt(new IndexedTable(*plain, 0, false, 1, true));
    if (!keyed) return &outOfMemoryStatus();
    connectOptions_ = keyed;
  }
  if (table) *table = Ref<IndexedTable>(connectOptions_).leak();
  return nullptr;
}

DateTime* DBCapsule::currentDateTime() { return DateTime::now(); }

// Allocates a cursor, runs the text, fetches the rows and frees the cursor, carrying the worst
// status along. *rows is written only on success, so the caller must set it beforehand.
Status* DBCapsule::executeImmediate(Text* sql, Datum* parameters, Table** rows) {
  uint32_t number = 0;
  Status* held = allocateCursor(&number);
  Cursor* cursor = nullptr;
  if (severityOf(held) < 4) held = keepWorse(held, getCursor(number, &cursor));
  AbsTable* fetched = nullptr;
  if (severityOf(held) < 4 && cursor) {
    // Parameters of any other kind are passed on as null; a statement with markers is then refused
    // by the cursor's parameter check with state 07001.
    auto* parameterTable =
        parameters && parameters->isKindOf(Table::desc()) ? static_cast<Table*>(parameters)
                                                          : nullptr;
    // The null out pointers are allowed: execute drops or releases whatever it was not asked for.
    held = keepWorse(held, cursor->execDirect(15, nullptr, sql, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, parameterTable));
    if (severityOf(held) < 4) {
      int32_t count = 0;
      // -1 asks for all rows.
      held = keepWorse(held, cursor->fetchIntoTable(-1, &count, &fetched, false));
    }
    // The temporary cursor goes back even after a failure, so that failing queries cannot
    // use up the slots.
    held = keepWorse(held, freeCursor(cursor));
  }
  // Adopting before the final test releases the fetched table on each path that doesn't hand it
  // out, including a failure in freeCursor.
  Ref<AbsTable> local = Ref<AbsTable>::adopt(fetched);
  if (severityOf(held) < 4 && rows && local && local->isKindOf(Table::desc()))
    *rows = static_cast<Table*>(Ref<AbsTable>(local).leak());
  return held;
}
