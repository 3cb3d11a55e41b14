// ODBCSvc: the handlers of the requests about the connection and single cursors that run no
// statement, with the cell readers, the cursor lookup and the failure answers that every handler
// shares. Kept apart from the dispatcher so that each group of requests reads on its own.
#include <cstdio>
#include <new>

#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "object/modulestatus.h"
#include "server/qdosvc.h"
#include "table/indexedtable.h"
#include "value/nildatum.h"

namespace {

// The codes GetRequests lists, in the order clients expect them.
constexpr int32_t kRequestCodes[] = {1,   100, 101, 102, 103, 104, 105, 106, 107, 108,
                                     109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
                                     119, 120, 121, 122, 123, 124, 125, -1,  126};

// A null cell answers false, so the handlers can pass on what getCell gives them without a check
// of their own.
bool holdsNumber(const Datum* cell) { return cell && cell->isKindOf(Number::desc()); }

// An empty text counts as blank because the loop never runs; apart from that, only spaces and tabs
// do.
bool blankOrEmpty(const Text& text) {
  for (uint32_t i = 0; i < text.getLength(); ++i)
    if (text.chars()[i] != ' ' && text.chars()[i] != '\t') return false;
  return true;
}

// For calls whose outcome must not change the answer; a null status stands for success and needs
// no release.
void drop(Status* status) {
  if (status) status->release();
}

}  // namespace

// ---- shared pieces -------------------------------------------------------------------------

void ODBCSvc::sendFailure(Status* status) {
  // A null status goes out as the shared success status, which lets Transact use this answer for
  // its successes too. Once the sync byte fails to go out, nothing more is written.
  if (sendSyncToken()) sendStatusAndNil(status ? status : &successStatus());
}

void ODBCSvc::sendStatusAndNil(Status* status) {
  // The NilDatum follows whatever the severity, and leaves in the same send as the status.
  if (sendObject(status, false)) sendObject(&nilDatum());
}

// The constant false lets a cell reader send the refusal and report it in one return statement.
bool ODBCSvc::refuseRequest(bool forFetch) {
  Status& status = serverError(ServerError::invalidRequest);
  if (forFetch)
    sendStatusAndNil(&status);
  else
    sendFailure(&status);
  return false;
}

// False means that an answer has already gone out, so the caller must return at once; a second
// answer would put the client out of step with the requests. The same holds for the other cell
// readers and lookUpCursor.
bool ODBCSvc::numberCell(int32_t column, int32_t* value, bool forFetch) {
  // A missing cell reads as NULL, which converts like any value; other classes are refused.
  const Datum* cell = request_->getCell(0, column);
  if (!cell || !(holdsNumber(cell) || cell->isNil())) return refuseRequest(forFetch);
  *value = cell->asInt32();
  return true;
}

// The text still belongs to the request: no reference is taken here, so the caller must not
// release it.
bool ODBCSvc::textCell(int32_t column, Text** text) {
  Datum* cell = request_->getCell(0, column);
  if (!cell || !cell->isKindOf(Text::desc())) return refuseRequest();
  *text = static_cast<Text*>(cell);
  return true;
}

bool ODBCSvc::tableCell(int32_t column, Table** table) {
  Datum* cell = request_->getCell(0, column);
  *table = nullptr;
  // True with a null *table is a valid outcome, so callers test the pointer before using it.
  // Unlike numberCell, a missing cell is accepted here.
  if (!cell || cell->isNil()) return true;
  if (!cell->isKindOf(Table::desc())) return refuseRequest();
  *table = static_cast<Table*>(cell);
  return true;
}

bool ODBCSvc::lookUpCursor(bool forFetch) {
  int32_t number = 0;
  if (!numberCell(1, &number, forFetch)) return false;
  // The number is taken as unsigned, so -1 asks for cursor 4294967295.
  Status* status = capsule_->getCursor(static_cast<uint32_t>(number), &cursor_);
  // Only a null status counts as found; a status of any severity is sent as the failure and ends
  // the request.
  if (!status) return true;
  if (forFetch)
    sendStatusAndNil(status);
  else
    sendFailure(status);
  return false;
}

// ---- handlers ------------------------------------------------------------------------------

void ODBCSvc::nullRequest() { sendDefaultResponse(); }

void ODBCSvc::GetRequests() {
  Table* first = nullptr;
  Table* second = nullptr;
  // Both cells are read before any option is applied, so a second cell of the wrong class refuses
  // the request with no connection option changed.
  if (!tableCell(1, &first) || !tableCell(2, &second)) return;
  for (Table* options : {first, second}) {
    if (!options) continue;
    for (int32_t row = 0; row < options->getNumRows(); ++row) {
      Datum* option = options->getCell(row, 0);
      // Only number cells name an option; any other row is skipped like a refused option.
      if (!holdsNumber(option)) continue;
      // The status is dropped so that one refused option neither stops the rows after it nor shows
      // in the answer.
      drop(capsule_->setConnectOption(static_cast<Number*>(option), options->getCell(row, 1),
                                      nullptr));
    }
  }
  constexpr int32_t kCount = static_cast<int32_t>(std::size(kRequestCodes));
  Ref<Table> codes = Ref<Table>::adopt(new Table(kCount, 1));
  Ref<Table> result = Ref<Table>::adopt(new Table(1, 2));
  // The sizes are compared as well as the pointers, so a table that came out smaller than asked
  // for is also answered as out of memory before any cell is set.
  if (!codes || !result || codes->getNumRows() != kCount || result->getNumCols() != 2)
    return sendFailure(&outOfMemoryStatus());
  for (int32_t row = 0; row < kCount; ++row) {
    Ref<Number> code = Ref<Number>::adopt(new Number(kRequestCodes[row]));
    if (!code) return sendFailure(&outOfMemoryStatus());
    drop(codes->setCell(row, 0, code.get()));
  }
  drop(result->setCell(0, 0, codes.get()));
  responseStatus_ = Ref<Status>();
  responseResult_ = Ref<Object>::adopt(result.leak());
  sendResponse();
}

void ODBCSvc::GetInfo() {
  Datum* item = request_->getCell(0, 1);
  int32_t flags = 0;
  if (!numberCell(2, &flags)) return;
  Datum* result = nullptr;
  // With the lowest bit of the flags set (1 or 3, say) the dictionary gets no item; with 0 or 2 it
  // gets cell (0,1) as it came, whatever its class.
  Status* status = dictionary_->getInfo(capsule_, (flags & 1) ? nullptr : item, &result);
  responseStatus_ = Ref<Status>::adopt(status);
  responseResult_ = Ref<Object>::adopt(result);
  sendResponse();
}

void ODBCSvc::GetOptions() {
  IndexedTable* options = nullptr;
  Status* status = capsule_->getConnectOptions(&options);
  responseStatus_ = Ref<Status>::adopt(status);
  responseResult_ = Ref<Object>::adopt(options);
  sendResponse();
}

void ODBCSvc::SetOption() {
  Datum* option = request_->getCell(0, 1);
  if (!holdsNumber(option)) {
    Ref<Status> status = Ref<Status>::adopt(
        assertFailed("((pOptNum)->isKindOf(*Number::desc()))", "qdosvc", __LINE__));
    return sendFailure(status.get());
  }
  Datum* inEffect = nullptr;
  Status* status =
      capsule_->setConnectOption(static_cast<Number*>(option), request_->getCell(0, 2), &inEffect);
  responseStatus_ = Ref<Status>::adopt(status);
  responseResult_ = Ref<Object>::adopt(inEffect);
  sendResponse();
}

void ODBCSvc::AllocateCursor() {
  uint32_t number = 0;
  Status* status = capsule_->allocateCursor(&number);
  responseStatus_ = Ref<Status>::adopt(status);
  // The number is sent only with no status or one of severity 0; with a higher severity the status
  // goes out without it.
  if (!status || status->severity() == 0) {
    Ref<Number> value = Ref<Number>::adopt(new Number(static_cast<int32_t>(number)));
    if (!value) return sendFailure(&outOfMemoryStatus());
    responseResult_ = Ref<Object>::adopt(value.leak());
  }
  sendResponse();
}

void ODBCSvc::CloseCursor() {
  if (!lookUpCursor()) return;
  responseStatus_ = Ref<Status>::adopt(cursor_->close());
  sendResponse();
}

// The number goes straight to the capsule without lookUpCursor, so cursor_ is not set here and an
// unknown number is answered with whatever status freeCursor gives.
void ODBCSvc::FreeCursor() {
  int32_t number = 0;
  if (!numberCell(1, &number)) return;
  responseStatus_ = Ref<Status>::adopt(capsule_->freeCursor(static_cast<uint32_t>(number)));
  sendResponse();
}

void ODBCSvc::GetCursorName() {
  if (!lookUpCursor()) return;
  Ref<Text> name = Ref<Text>::adopt(cursor_->getCursorName());
  responseStatus_ = Ref<Status>::share(&successStatus());
  // A cursor without a usable name gets one made from its number: cursor 7 becomes SQL_CUR_7. The
  // longest, with ten digits, takes 19 bytes with its terminator and fits the buffer.
  if (!name || blankOrEmpty(*name)) {
    char defaultName[32];
    std::snprintf(defaultName, sizeof defaultName, "SQL_CUR_%lu",
                  static_cast<unsigned long>(static_cast<uint32_t>(request_->getCell(0, 1)->asInt32())));
    name = Ref<Text>::adopt(new Text(defaultName));
    if (name) {
      // The default is stored in the cursor as well as sent; if the cursor refuses it, the client
      // still receives the name.
      drop(cursor_->setCursorName(name.get()));
    } else {
      // The status reports the failure while the result stays a text, the shared empty one, which
      // is shared rather than adopted because no reference to it was handed over.
      responseStatus_ = Ref<Status>::share(&outOfMemoryStatus());
      name = Ref<Text>::share(&emptyText());
    }
  }
  responseResult_ = Ref<Object>::adopt(name.leak());
  sendResponse();
}

void ODBCSvc::SetCursorName() {
  if (!lookUpCursor()) return;
  Datum* cell = request_->getCell(0, 2);
  Text* name = nullptr;
  // A missing or NULL cell reaches the cursor as a null name; any other cell must hold a text.
  if (cell && !cell->isNil()) {
    if (!cell->isKindOf(Text::desc())) {
      refuseRequest();
      return;
    }
    name = static_cast<Text*>(cell);
  }
  responseStatus_ = Ref<Status>::adopt(cursor_->setCursorName(name));
  sendResponse();
}

void ODBCSvc::GetStmtOptions() {
  if (!lookUpCursor()) return;
  Table* options = nullptr;
  responseStatus_ = Ref<Status>::adopt(cursor_->getStmtOptions(&options));
  responseResult_ = Ref<Object>::adopt(options);
  sendResponse();
}

void ODBCSvc::SetStmtOption() {
  if (!lookUpCursor()) return;
  // Cell 1 holds the cursor number, so option and value sit one column further right than in
  // SetOption.
  Datum* option = request_->getCell(0, 2);
  if (!holdsNumber(option)) {
    Ref<Status> status = Ref<Status>::adopt(
        assertFailed("((pOptNum)->isKindOf(*Number::desc()))", "qdosvc", __LINE__));
    return sendFailure(status.get());
  }
  Datum* inEffect = nullptr;
  Status* status =
      cursor_->setStmtOption(static_cast<Number*>(option), request_->getCell(0, 3), &inEffect);
  responseStatus_ = Ref<Status>::adopt(status);
  responseResult_ = Ref<Object>::adopt(inEffect);
  sendResponse();
}

void ODBCSvc::Transact() {
  int32_t word = 0;
  int32_t type = 0;
  // The second read only checks that the cell is there and holds a number or NULL; the value
  // passed on is read again below as 16 bits.
  if (!numberCell(1, &word) || !numberCell(2, &type)) return;
  Ref<Status> status =
      Ref<Status>::adopt(capsule_->transact(word, request_->getCell(0, 2)->asInt16()));
  sendFailure(status.get());
}

void ODBCSvc::TransactState() {
  Number* state = nullptr;
  Status* status = nullptr;
  // In native mode the state is always 1 and the capsule is not asked.
  if (nativeSQL_) {
    state = new Number(int32_t{1});
    if (!state) return sendFailure(&outOfMemoryStatus());
  } else {
    status = capsule_->getTransactState(&state);
  }
  responseStatus_ = Ref<Status>::adopt(status);
  responseResult_ = Ref<Object>::adopt(state);
  sendResponse();
}
