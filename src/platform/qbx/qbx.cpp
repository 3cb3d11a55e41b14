// The QBX functions themselves: each checks its handle (-2 for a wrong, freed or -1 handle,
// without a record), clears that handle's records and hands the call to the installed back end.
// Allocation and release of handles happen here so that no back end can get them wrong.

#include "platform/qbx/qbx.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qbx/backend.h"
#include "platform/qbx/engine.h"
#include "platform/qbx/fake.h"

namespace qbx {

namespace {

// The one owner of the installed back end, built on first use and handed out by reference so that
// installBackend, SQLAllocEnv and resetForTests can replace what it holds. Replacing destroys the
// former back end, so a raw pointer taken from backend() must not outlive such a change.
std::unique_ptr<Backend>& backendSlot() {
  static std::unique_ptr<Backend> slot;
  return slot;
}

bool anyEnvironment() {
  // Environments are the only handles whose parent is the process list.
  return !handles().children(kProcessList).empty();
}

// QBX_BACKEND: "sqlite" (the default) or "fake:<file>".
std::unique_ptr<Backend> backendFromEnvironment(std::string* why) {
  const char* choice = std::getenv("QBX_BACKEND");
  std::string value = choice == nullptr ? "sqlite" : choice;
  // An empty value counts as unset: both give the SQLite engine with default settings.
  if (value.empty() || value == "sqlite") return makeEngine(EngineSettings{});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // five characters of the prefix are cut off: "fake:rows.txt" loads "rows.txt".
  if (value.rfind("fake:", 0) == 0) return loadFakeBackend(value.substr(5), why);
  *why = "QBX_BACKEND names no back end: " + value;
  // Null sends the caller to the text in `why`, which SQLAllocEnv posts as the record of the
  // failure.
  return nullptr;
}

Backend* backend() { return backendSlot().get(); }

// The kind is part of the check, so a live connection handle passed as a statement is refused as
// well.
bool isStmt(HSTMT stmt) { return handles().valid(stmt, HandleKind::Stmt); }
bool isDbc(HDBC dbc) { return handles().valid(dbc, HandleKind::Dbc); }
bool isEnv(HENV env) { return handles().valid(env, HandleKind::Env); }

// Enters a call on one handle: checks it and clears its records. Answers the back end, null for
// a wrong handle or none installed.
Backend* enter(int32_t handle, HandleKind kind) {
  Backend* installed = backend();
  // Both tests come before the clearing, so a refused call leaves the records as they were. With
  // no back end installed, a handle of any number is refused, which is why callers may use
  // backend() without a null check once this has answered.
  if (installed == nullptr || !handles().valid(handle, kind)) return nullptr;
  diagnostics().clear(handle);
  return installed;
}

// Success with info counts as success: a warning must neither undo an allocation nor keep a freed
// handle alive.
bool succeeded(RETCODE rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

}  // namespace

namespace {

// Atomic, so that storing a check on one thread while another loads it is no data race. Null means
// that no check is set.
std::atomic<InterruptCheck>& interruptCheck() {
  static std::atomic<InterruptCheck> check{nullptr};
  return check;
}

}  // namespace

void setInterruptCheck(InterruptCheck check) { interruptCheck().store(check); }

bool interruptRequested() {
  // The engine calls this every thousand instructions of a statement; the check itself may make a
  // system call, so it runs only when its interval has passed.
  constexpr auto kInterval = std::chrono::milliseconds(250);
  static std::chrono::steady_clock::time_point due{};
  const InterruptCheck check = interruptCheck().load();
  // Without a check the clock is not read and `due` stays as it is, so a check set later is not
  // delayed by earlier calls.
  if (!check) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < due) return false;
  // Set before the check runs and counted from this call: after a check at 1000 ms, calls before
  // 1250 ms answer false without asking. That holds after a true answer too, so the caller has to
  // act on the true it gets.
  due = now + kInterval;
  return check();
}

// Refused while an environment lives, because its handles are known to the back end that is
// installed now. On refusal the back end passed in is destroyed with the parameter. Passing null
// empties the slot, and the next SQLAllocEnv then chooses from QBX_BACKEND again.
bool installBackend(std::unique_ptr<Backend> newBackend) {
  if (anyEnvironment()) return false;
  backendSlot() = std::move(newBackend);
  return true;
}

Backend* installedBackend() { return backend(); }

// The back end goes first, while the handle table and the records still stand. Afterwards the next
// SQLAllocEnv reads QBX_BACKEND afresh.
void resetForTests() {
  backendSlot().reset();
  handles().clear();
  diagnostics().clearAll();
}

// The only QBX call that creates a back end, and so the one that must come first unless
// installBackend was used: until then enter refuses every handle.
RETCODE SQLAllocEnv(HENV* env) {
  diagnostics().clear(kProcessList);
  if (backend() == nullptr) {
    std::string why;
    // A failure leaves the slot null, so a later call tries again with the variable's value at
    // that time.
    backendSlot() = backendFromEnvironment(&why);
    if (backend() == nullptr) {
      // No environment exists to carry this record, so it goes on the process list, where SQLError
      // finds it when called with three null handles.
      diagnostics().post(kProcessList, "S1000", 81016, why);
      if (env != nullptr) *env = kNullHandle;
      return kError;
    }
  }
  if (env == nullptr) {
    diagnostics().post(kProcessList, "S1009", 950005, "SQLAllocEnv: no place for the handle");
    return kError;
  }
  // The handle exists before the back end is called, so that the back end can key its state and
  // its records to it. A failure therefore has to take it back below.
  HENV handle = handles().allocate(HandleKind::Env, kProcessList);
  RETCODE rc = backend()->allocEnv(handle);
  if (!succeeded(rc)) {
    // The records of a failed allocation belong to the process list.
    if (const auto* records = diagnostics().peek(handle)) {
      // Copied before the release, since the caller gets a null handle and could not ask for
      // records under the number it never saw.
      for (const auto& record : *records) diagnostics().post(kProcessList, record);
    }
    handles().release(handle);
    handle = kNullHandle;
  }
  *env = handle;
  return rc;
}

// The new handle is a child of the environment and is released again if the back end refuses it;
// the caller then receives kNullHandle rather than a dead number. Unlike in SQLAllocEnv, records
// left on the refused handle are not copied to the parent.
RETCODE SQLAllocConnect(HENV env, HDBC* dbc) {
  if (!enter(env, HandleKind::Env)) return kInvalidHandle;
  if (dbc == nullptr) {
    diagnostics().post(env, "S1009", 950005, "SQLAllocConnect: no place for the handle");
    return kError;
  }
  HDBC handle = handles().allocate(HandleKind::Dbc, env);
  RETCODE rc = backend()->allocConnect(env, handle);
  if (!succeeded(rc)) {
    handles().release(handle);
    handle = kNullHandle;
  }
  *dbc = handle;
  return rc;
}

RETCODE SQLSetConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  return backend()->setConnectOption(dbc, option, value, text);
}

// Names and lengths go on unread, so how a length is interpreted is up to the back end.
RETCODE SQLConnect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                   int32_t accountLength) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  return backend()->connect(dbc, server, serverLength, account, accountLength);
}

RETCODE QBXConnectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                     int32_t accountLength, const char* user, int32_t userLength,
                     const char* password, int32_t passwordLength) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  return backend()->connectAs(dbc, server, serverLength, account, accountLength, user,
                              userLength, password, passwordLength);
}

RETCODE SQLAllocStmt(HDBC dbc, HSTMT* stmt) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  if (stmt == nullptr) {
    diagnostics().post(dbc, "S1009", 950005, "SQLAllocStmt: no place for the handle");
    return kError;
  }
  // Registered under its connection, which is how SQLDisconnect later finds the statements to
  // release.
  HSTMT handle = handles().allocate(HandleKind::Stmt, dbc);
  RETCODE rc = backend()->allocStmt(dbc, handle);
  if (!succeeded(rc)) {
    handles().release(handle);
    handle = kNullHandle;
  }
  *stmt = handle;
  return rc;
}

RETCODE SQLFreeStmt(HSTMT stmt, int16_t option) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  RETCODE rc = backend()->freeStmt(stmt, option);
  // Only a successful drop ends the handle. After other options it stays valid for further use,
  // and after a failed drop the caller can still read its records through it.
  if (option == kDrop && succeeded(rc)) handles().release(stmt);
  return rc;
}

RETCODE SQLPrepare(HSTMT stmt, const char* text, int32_t length) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->prepare(stmt, text, length);
}

RETCODE SQLExecDirect(HSTMT stmt, const char* text, int32_t length) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->execDirect(stmt, text, length);
}

RETCODE SQLExecute(HSTMT stmt) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->execute(stmt);
}

RETCODE SQLNumParams(HSTMT stmt, int16_t* count) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->numParams(stmt, count);
}

// The buffer and indicator are handed on as pointers and not touched here.
RETCODE SQLBindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                         int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                         int32_t bufferLength, int32_t* indicator) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->bindParameter(stmt, number, paramType, cType, sqlType, precision, scale,
                                  buffer, bufferLength, indicator);
}

RETCODE SQLRowCount(HSTMT stmt, int32_t* count) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->rowCount(stmt, count);
}

RETCODE SQLNumResultCols(HSTMT stmt, int16_t* count) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->numResultCols(stmt, count);
}

RETCODE SQLDescribeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax, int16_t* nameLength,
                       int16_t* sqlType, uint32_t* precision, int16_t* scale, int16_t* nullable) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->describeCol(stmt, column, name, nameMax, nameLength, sqlType, precision, scale,
                                nullable);
}

RETCODE SQLColAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                         int16_t textMax, int16_t* textLength, int32_t* number) {
  if (!enter(stmt, HandleKind::Stmt)) return kInvalidHandle;
  return backend()->colAttributes(stmt, column, attribute, text, textMax, textLength, number);
}

// The calls of a fetch loop keep the back end that entering found.
RETCODE SQLFetch(HSTMT stmt) {
  Backend* entered = enter(stmt, HandleKind::Stmt);
  return entered ? entered->fetch(stmt) : kInvalidHandle;
}

RETCODE SQLGetData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                   int32_t* indicator) {
  Backend* entered = enter(stmt, HandleKind::Stmt);
  return entered ? entered->getData(stmt, column, cType, buffer, bufferLength, indicator)
                 : kInvalidHandle;
}

// The count is zeroed ahead of the handle check, so a refused call also reports no columns done.
// `done` must therefore point to a place even when the handle is wrong.
RETCODE QBXGetRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                  int16_t* done) {
  *done = 0;
  Backend* entered = enter(stmt, HandleKind::Stmt);
  return entered ? entered->getRow(stmt, first, count, targets, done) : kInvalidHandle;
}

// Takes no first column, unlike QBXGetRow, and zeroes `done` before the handle check in the same
// way.
RETCODE QBXFetchRow(HSTMT stmt, int16_t count, const ColumnTarget* targets, int16_t* done) {
  *done = 0;
  Backend* entered = enter(stmt, HandleKind::Stmt);
  return entered ? entered->fetchRow(stmt, count, targets, done) : kInvalidHandle;
}

RETCODE SQLGetInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax, int16_t* length) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  return backend()->getInfo(dbc, infoType, buffer, bufferMax, length);
}

RETCODE SQLTransact(HENV env, HDBC dbc, int16_t type) {
  // A connection takes precedence: when one is given, only it is checked and only its records are
  // cleared, while `env` reaches the back end unchecked. The environment is checked only when the
  // connection is null.
  if (dbc != kNullHandle) {
    if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  } else if (!enter(env, HandleKind::Env)) {
    return kInvalidHandle;
  }
  return backend()->transact(env, dbc, type);
}

// Does not go through enter, which would clear the very records the caller is asking for.
RETCODE SQLError(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native, char* message,
                 int16_t messageMax, int16_t* messageLength) {
  if (backend() == nullptr) {
    // A back end that could not be made leaves its reason on the process list.
    if (env != kNullHandle || dbc != kNullHandle || stmt != kNullHandle) return kInvalidHandle;
    return takeRecord(kProcessList, state, native, message, messageMax, messageLength);
  }
  // Checks only the most specific handle given: statement, then connection, then environment. With
  // statement 7 and connection 3, only 7 is checked. Three null handles pass, and the back end
  // answers for them.
  if (stmt != kNullHandle ? !isStmt(stmt)
                          : dbc != kNullHandle ? !isDbc(dbc)
                                               : env != kNullHandle && !isEnv(env)) {
    return kInvalidHandle;
  }
  return backend()->error(env, dbc, stmt, state, native, message, messageMax, messageLength);
}

RETCODE SQLDisconnect(HDBC dbc) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  RETCODE rc = backend()->disconnect(dbc);
  if (succeeded(rc)) {
    // The statements end with the connection's session, so using one afterwards answers
    // kInvalidHandle. The connection handle itself stays valid until SQLFreeConnect. If the back
    // end refuses to disconnect, nothing is released.
    for (int32_t stmt : handles().children(dbc)) handles().release(stmt);
  }
  return rc;
}

RETCODE SQLFreeConnect(HDBC dbc) {
  if (!enter(dbc, HandleKind::Dbc)) return kInvalidHandle;
  RETCODE rc = backend()->freeConnect(dbc);
  // Released only after the back end agreed, so a refused call leaves a handle whose records can
  // be read. Statements are not released here but in SQLDisconnect.
  if (succeeded(rc)) handles().release(dbc);
  return rc;
}

// Frees the handle but leaves the back end installed, so a later SQLAllocEnv uses the same one.
// Once no environment is left, installBackend may replace it.
RETCODE SQLFreeEnv(HENV env) {
  if (!enter(env, HandleKind::Env)) return kInvalidHandle;
  RETCODE rc = backend()->freeEnv(env);
  if (succeeded(rc)) handles().release(env);
  return rc;
}

}  // namespace qbx
