// The QBX functions themselves: each checks its handle (-2 for a wrong, freed or -1 handle,
// without a record), clears that handle's records and hands the call to the installed back end.
// Allocation and release of handles happen here so that no back end can get them wrong.

#include "platform/qbx/interface/qbx.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/qbx/interface/backend.h"
#include "platform/qbx/session/engine.h"

namespace qbx {

namespace {

std::unique_ptr<Backend>& backendSlot() {
  static std::unique_ptr<Backend> slot;
  return slot;
}

// The back end of QBX_BACKEND's "fake:<file>", which the tests' scripted fake registers: the
// server's own libraries carry no fake, and without a registration the choice names none.
BackendLoader& fakeLoaderSlot() {
  static BackendLoader loader = nullptr;
  return loader;
}

bool anyEnvironment() {
  // Environments are the only handles whose parent is the process list.
  return handles().hasChildren(kProcessList);
}

// QBX_BACKEND: "sqlite" (the default) or "fake:<file>".
std::unique_ptr<Backend> backendFromEnvironment(std::string* why) {
  const char* choice = std::getenv("QBX_BACKEND");
  std::string value = choice == nullptr ? "sqlite" : choice;
  if (value.empty() || value == "sqlite") {
    // The process's one read of the busy time-out and the literal parameters: settings made
    // later keep their own.
    EngineSettings settings;
    settings.busyTimeoutMs = busyTimeoutFromEnvironment();
    settings.literalParameters = literalParametersFromEnvironment();
    return makeEngine(std::move(settings));
  }
  if (value.rfind("fake:", 0) == 0 && fakeLoaderSlot() != nullptr) {
    return fakeLoaderSlot()(value.substr(5), why);
  }
  *why = "QBX_BACKEND names no back end: " + value;
  return nullptr;
}

Backend* backend() { return backendSlot().get(); }

bool isStmt(HSTMT stmt) { return handles().valid(stmt, HandleKind::Stmt); }
bool isDbc(HDBC dbc) { return handles().valid(dbc, HandleKind::Dbc); }
bool isEnv(HENV env) { return handles().valid(env, HandleKind::Env); }

// Enters a call on one handle: checks it and clears its records. Answers the back end, null for
// a wrong handle or none installed.
Backend* enter(int32_t handle, HandleKind kind) {
  Backend* installed = backend();
  if (installed == nullptr || !handles().valid(handle, kind)) return nullptr;
  diagnostics().clear(handle);
  return installed;
}

bool succeeded(RETCODE rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

constexpr int32_t kNativeEngineFailed = 81016;

// What a call answers when an exception left its work: S1001 for a failed allocation, S1000 for
// anything else, as the only record of `handle`.
RETCODE answerFailure(int32_t handle, bool outOfMemory) noexcept {
  if (outOfMemory) {
    diagnostics().postOutOfMemory(handle);
    return kError;
  }
  diagnostics().clear(handle);
  try {
    diagnostics().post(handle, "S1000", kNativeEngineFailed, "the database engine failed");
  } catch (...) {
    diagnostics().postOutOfMemory(handle);
  }
  return kError;
}

// Runs one QBX call, which no exception leaves: whatever fails in it (the handle table, the
// records, the back end) answers on `handle`, the handle whose records its caller reads. Every
// function of the interface passes here, so no back end needs a guard of its own; a back end
// puts back what an exception interrupted, so that the failed call changes nothing.
template <class Body>
RETCODE answered(int32_t handle, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return answerFailure(handle, true);
  } catch (...) {
    return answerFailure(handle, false);
  }
}

// A call on one handle of `kind`: checked (-2 for a wrong handle), its records cleared, then
// the work of the back end that entering found.
template <class Work>
RETCODE onHandle(int32_t handle, HandleKind kind, Work&& work) noexcept {
  return answered(handle, [&]() -> RETCODE {
    Backend* entered = enter(handle, kind);
    return entered == nullptr ? kInvalidHandle : work(*entered);
  });
}

// A handle allocated for a call, released again unless the call keeps it.
class NewHandle {
 public:
  NewHandle(HandleKind kind, int32_t parent) : handle_(handles().allocate(kind, parent)) {}
  ~NewHandle() {
    if (handle_ != kNullHandle) handles().release(handle_);
  }
  NewHandle(const NewHandle&) = delete;
  NewHandle& operator=(const NewHandle&) = delete;
  int32_t get() const { return handle_; }
  int32_t keep() { return std::exchange(handle_, kNullHandle); }

 private:
  int32_t handle_;
};

// Allocates a handle of `kind` under `parent` for the back end's `setUp` and puts it into
// `*out`, which the call `function` was given. When that fails the output stays -1 and the
// handle's records go to the parent, where SQLError reads them (the process list for an
// environment).
template <class SetUp>
RETCODE allocateHandle(const char* function, HandleKind kind, int32_t parent, int32_t* out,
                       SetUp&& setUp) {
  if (out == nullptr) {
    diagnostics().post(parent, "S1009", 950005,
                       std::string(function) + ": no place for the handle");
    return kError;
  }
  *out = kNullHandle;
  NewHandle handle(kind, parent);
  const RETCODE rc = setUp(handle.get());
  if (!succeeded(rc)) {
    if (const auto* records = diagnostics().peek(handle.get())) {
      for (const auto& record : *records) diagnostics().post(parent, record);
    }
    return rc;
  }
  *out = handle.keep();
  return rc;
}

}  // namespace

namespace {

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
  if (!check) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < due) return false;
  due = now + kInterval;
  return check();
}

bool installBackend(std::unique_ptr<Backend> newBackend) {
  if (anyEnvironment()) return false;
  backendSlot() = std::move(newBackend);
  return true;
}

Backend* installedBackend() { return backend(); }

void registerFakeLoader(BackendLoader loader) { fakeLoaderSlot() = loader; }

bool catalogVersionOf(HDBC dbc, std::vector<int64_t>* version) {
  return backend() != nullptr && version != nullptr && backend()->catalogVersion(dbc, version);
}

void openRequestMoment(HDBC dbc) {
  if (backend() != nullptr) backend()->openMoment(dbc);
}

void resetForTests() {
  backendSlot().reset();
  forgetRequests();
  handles().clear();
  diagnostics().clearAll();
}

RETCODE SQLAllocEnv(HENV* env) {
  return answered(kProcessList, [&]() -> RETCODE {
    diagnostics().clear(kProcessList);
    if (env != nullptr) *env = kNullHandle;
    if (backend() == nullptr) {
      std::string why;
      std::unique_ptr<Backend> chosen = backendFromEnvironment(&why);
      if (chosen == nullptr) {
        diagnostics().post(kProcessList, "S1000", 81016, why);
        return kError;
      }
      backendSlot() = std::move(chosen);
    }
    return allocateHandle("SQLAllocEnv", HandleKind::Env, kProcessList, env,
                          [](HENV handle) { return backend()->allocEnv(handle); });
  });
}

RETCODE SQLAllocConnect(HENV env, HDBC* dbc) {
  return onHandle(env, HandleKind::Env, [&](Backend& b) -> RETCODE {
    return allocateHandle("SQLAllocConnect", HandleKind::Dbc, env, dbc,
                          [&](HDBC handle) { return b.allocConnect(env, handle); });
  });
}

RETCODE SQLSetConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) {
  return onHandle(dbc, HandleKind::Dbc,
                  [&](Backend& b) { return b.setConnectOption(dbc, option, value, text); });
}

RETCODE SQLConnect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                   int32_t accountLength) {
  return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) {
    return b.connect(dbc, server, serverLength, account, accountLength);
  });
}

RETCODE QBXConnectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                     int32_t accountLength, const char* user, int32_t userLength,
                     const char* password, int32_t passwordLength) {
  return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) {
    return b.connectAs(dbc, server, serverLength, account, accountLength, user, userLength,
                       password, passwordLength);
  });
}

RETCODE SQLAllocStmt(HDBC dbc, HSTMT* stmt) {
  return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) -> RETCODE {
    return allocateHandle("SQLAllocStmt", HandleKind::Stmt, dbc, stmt,
                          [&](HSTMT handle) { return b.allocStmt(dbc, handle); });
  });
}

RETCODE SQLFreeStmt(HSTMT stmt, int16_t option) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) {
    const RETCODE rc = b.freeStmt(stmt, option);
    if (option == kDrop && succeeded(rc)) handles().release(stmt);
    return rc;
  });
}

RETCODE SQLPrepare(HSTMT stmt, const char* text, int32_t length) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) { return b.prepare(stmt, text, length); });
}

RETCODE SQLExecDirect(HSTMT stmt, const char* text, int32_t length) {
  return onHandle(stmt, HandleKind::Stmt,
                  [&](Backend& b) { return b.execDirect(stmt, text, length); });
}

RETCODE SQLExecute(HSTMT stmt) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) { return b.execute(stmt); });
}

RETCODE SQLNumParams(HSTMT stmt, int16_t* count) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) { return b.numParams(stmt, count); });
}

RETCODE SQLBindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                         int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                         int32_t bufferLength, int32_t* indicator) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) {
    return b.bindParameter(stmt, number, paramType, cType, sqlType, precision, scale, buffer,
                           bufferLength, indicator);
  });
}

RETCODE SQLRowCount(HSTMT stmt, int32_t* count) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) { return b.rowCount(stmt, count); });
}

RETCODE SQLNumResultCols(HSTMT stmt, int16_t* count) {
  return onHandle(stmt, HandleKind::Stmt,
                  [&](Backend& b) { return b.numResultCols(stmt, count); });
}

RETCODE SQLDescribeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax, int16_t* nameLength,
                       int16_t* sqlType, uint32_t* precision, int16_t* scale, int16_t* nullable) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) {
    return b.describeCol(stmt, column, name, nameMax, nameLength, sqlType, precision, scale,
                         nullable);
  });
}

RETCODE SQLColAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                         int16_t textMax, int16_t* textLength, int32_t* number) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) {
    return b.colAttributes(stmt, column, attribute, text, textMax, textLength, number);
  });
}

// The calls of a fetch loop keep the back end that entering found.
RETCODE SQLFetch(HSTMT stmt) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) { return b.fetch(stmt); });
}

RETCODE SQLGetData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                   int32_t* indicator) {
  return onHandle(stmt, HandleKind::Stmt, [&](Backend& b) {
    return b.getData(stmt, column, cType, buffer, bufferLength, indicator);
  });
}

RETCODE QBXGetRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                  int16_t* done) {
  *done = 0;
  return onHandle(stmt, HandleKind::Stmt,
                  [&](Backend& b) { return b.getRow(stmt, first, count, targets, done); });
}

RETCODE QBXFetchRow(HSTMT stmt, int16_t count, const ColumnTarget* targets, int16_t* done) {
  *done = 0;
  return onHandle(stmt, HandleKind::Stmt,
                  [&](Backend& b) { return b.fetchRow(stmt, count, targets, done); });
}

RETCODE QBXDescriptionNumber(HSTMT stmt, uint64_t* number) {
  *number = 0;
  return onHandle(stmt, HandleKind::Stmt,
                  [&](Backend& b) { return b.descriptionNumber(stmt, number); });
}

RETCODE SQLGetInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax, int16_t* length) {
  return onHandle(dbc, HandleKind::Dbc,
                  [&](Backend& b) { return b.getInfo(dbc, infoType, buffer, bufferMax, length); });
}

RETCODE SQLTransact(HENV env, HDBC dbc, int16_t type) {
  if (dbc != kNullHandle) {
    return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) { return b.transact(env, dbc, type); });
  }
  return onHandle(env, HandleKind::Env, [&](Backend& b) { return b.transact(env, dbc, type); });
}

RETCODE SQLError(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native, char* message,
                 int16_t messageMax, int16_t* messageLength) {
  if (backend() == nullptr) {
    // A back end that could not be made leaves its reason on the process list.
    if (env != kNullHandle || dbc != kNullHandle || stmt != kNullHandle) return kInvalidHandle;
    return takeRecord(kProcessList, state, native, message, messageMax, messageLength);
  }
  if (stmt != kNullHandle ? !isStmt(stmt)
                          : dbc != kNullHandle ? !isDbc(dbc)
                                               : env != kNullHandle && !isEnv(env)) {
    return kInvalidHandle;
  }
  // A failed SQLError posts nothing: a record of its own would come before the ones it hands
  // out, and a retry would no longer answer what it answers had the failure never happened.
  try {
    return backend()->error(env, dbc, stmt, state, native, message, messageMax, messageLength);
  } catch (...) {
    return kError;
  }
}

RETCODE SQLDisconnect(HDBC dbc) {
  return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) {
    const RETCODE rc = b.disconnect(dbc);
    if (succeeded(rc)) handles().releaseChildren(dbc);
    return rc;
  });
}

RETCODE SQLFreeConnect(HDBC dbc) {
  return onHandle(dbc, HandleKind::Dbc, [&](Backend& b) {
    const RETCODE rc = b.freeConnect(dbc);
    if (succeeded(rc)) handles().release(dbc);
    return rc;
  });
}

RETCODE SQLFreeEnv(HENV env) {
  return onHandle(env, HandleKind::Env, [&](Backend& b) {
    const RETCODE rc = b.freeEnv(env);
    if (succeeded(rc)) handles().release(env);
    return rc;
  });
}

}  // namespace qbx
