#pragma once

// The back-end interface behind the QBX functions: one virtual operation per function, called
// after the API layer has checked the handle and cleared that handle's records. The handle table
// and the diagnostic-record store live here because every back end shares them.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qbx/interface/qbx.h"

namespace qbx {

enum class Function : uint8_t {
  AllocEnv,
  AllocConnect,
  SetConnectOption,
  Connect,
  ConnectAs,
  AllocStmt,
  FreeStmt,
  Prepare,
  ExecDirect,
  Execute,
  NumParams,
  BindParameter,
  RowCount,
  NumResultCols,
  DescribeCol,
  ColAttributes,
  Fetch,
  GetData,
  GetInfo,
  Transact,
  Error,
  Disconnect,
  FreeConnect,
  FreeEnv,
};
inline constexpr int kFunctionCount = static_cast<int>(Function::FreeEnv) + 1;

// The function's QBX name, "SQLFetch" and so on.
const char* functionName(Function function);

enum class HandleKind : uint8_t { Env, Dbc, Stmt };

// Handles are numbered from 1 and never reused; 0 names the process list of records. Releasing
// allocates nothing, so that a call that freed its back end's part cannot fail before its
// handles are gone too.
class HandleTable {
 public:
  int32_t allocate(HandleKind kind, int32_t parent);
  // The handle checked last is answered in line: a fetch loop checks the same statement again and
  // again.
  bool valid(int32_t handle, HandleKind kind) const {
    if (handle == lastHandle_ && handle != kNullHandle) return lastKind_ == kind;
    return lookUp(handle, kind);
  }
  int32_t parent(int32_t handle) const;
  bool hasChildren(int32_t handle) const;
  // Releases the handle and everything allocated under it.
  void release(int32_t handle) noexcept;
  // Releases everything allocated under the handle, keeping the handle.
  void releaseChildren(int32_t handle) noexcept;
  void clear() {
    entries_.clear();
    lastHandle_ = kNullHandle;
    underStatements_ = false;
  }

 private:
  struct Entry {
    HandleKind kind;
    int32_t parent;
  };
  bool lookUp(int32_t handle, HandleKind kind) const;
  void forget(int32_t handle) noexcept;
  // Releases every handle whose parent is gone, until none is left.
  void releaseOrphans() noexcept;

  std::unordered_map<int32_t, Entry> entries_;
  mutable int32_t lastHandle_ = kNullHandle;
  mutable HandleKind lastKind_ = HandleKind::Env;
  int32_t next_ = 1;
  // Whether any handle was ever allocated under a statement; until then a statement's release
  // leaves no orphan behind.
  bool underStatements_ = false;
};

struct DiagRecord {
  std::string state;  // five characters
  int32_t native = 0;
  std::string message;
};

inline constexpr int32_t kProcessList = 0;

class Diagnostics {
 public:
  void post(int32_t handle, DiagRecord record) { records_[handle].push_back(std::move(record)); }
  void post(int32_t handle, std::string_view state, int32_t native, std::string_view message) {
    post(handle, DiagRecord{std::string(state), native, std::string(message)});
  }
  // Makes S1001 the handle's only record, for a call that failed for want of memory. Where even
  // the record finds none, it is held apart in a place of its own, so that it still reaches the
  // caller.
  void postOutOfMemory(int32_t handle) noexcept;
  void clear(int32_t handle) {
    if (handle == outOfMemory_) outOfMemory_ = kNullHandle;
    if (!records_.empty()) eraseRecords(handle);
  }
  bool empty(int32_t handle) const;
  // Hands out the oldest record of the handle once; false when none is left.
  bool take(int32_t handle, DiagRecord* record);
  // The oldest record of the handle, null when none is left.
  const DiagRecord* first(int32_t handle) const;
  // The records held in the store, without one held apart.
  const std::deque<DiagRecord>* peek(int32_t handle) const;
  void clearAll() {
    records_.clear();
    outOfMemory_ = kNullHandle;
  }

 private:
  // Out of line: the check above is what every call pays, and it stays small enough for the
  // callers to take in line.
  void eraseRecords(int32_t handle);
  std::unordered_map<int32_t, std::deque<DiagRecord>> records_;
  int32_t outOfMemory_ = kNullHandle;  // whose S1001 is held apart
};

// Every QBX call asks for both, so they are inline: a fetch loop pays no call for them.
inline HandleTable& handles() {
  static HandleTable table;
  return table;
}
inline Diagnostics& diagnostics() {
  static Diagnostics store;
  return store;
}

// Copies text into a caller's buffer of `max` bytes: at most max-1 bytes and a NUL. Answers true
// when the whole text fitted; the full length goes to `length` when it is given.
bool putText(std::string_view text, char* buffer, int32_t max, int32_t* length);
bool putText16(std::string_view text, char* buffer, int16_t max, int16_t* length);

// Reads a caller's text argument: n >= 0 means n bytes cut at the first NUL, kNts a
// NUL-terminated text. Answers false for other negative lengths or a null pointer with a length.
bool readText(const char* text, int32_t length, std::string_view* out);

// The record handle the SQLError arguments read: the first of stmt, dbc and env that is not -1,
// else the process list.
int32_t errorTarget(HENV env, HDBC dbc, HSTMT stmt);

// Hands out the oldest record of `target` as SQLError does; 100 when none is left.
RETCODE takeRecord(int32_t target, char* state, int32_t* native, char* message,
                   int16_t messageMax, int16_t* messageLength);

class Backend {
 public:
  virtual ~Backend() = default;

  virtual RETCODE allocEnv(HENV env) = 0;
  virtual RETCODE allocConnect(HENV env, HDBC dbc) = 0;
  virtual RETCODE setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) = 0;
  virtual RETCODE connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                          int32_t accountLength) = 0;
  virtual RETCODE connectAs(HDBC dbc, const char* server, int32_t serverLength,
                            const char* account, int32_t accountLength, const char* user,
                            int32_t userLength, const char* password, int32_t passwordLength) = 0;
  virtual RETCODE allocStmt(HDBC dbc, HSTMT stmt) = 0;
  virtual RETCODE freeStmt(HSTMT stmt, int16_t option) = 0;
  virtual RETCODE prepare(HSTMT stmt, const char* text, int32_t length) = 0;
  virtual RETCODE execDirect(HSTMT stmt, const char* text, int32_t length) = 0;
  virtual RETCODE execute(HSTMT stmt) = 0;
  virtual RETCODE numParams(HSTMT stmt, int16_t* count) = 0;
  virtual RETCODE bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                                int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                                int32_t bufferLength, int32_t* indicator) = 0;
  virtual RETCODE rowCount(HSTMT stmt, int32_t* count) = 0;
  virtual RETCODE numResultCols(HSTMT stmt, int16_t* count) = 0;
  virtual RETCODE describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                              int16_t* nameLength, int16_t* sqlType, uint32_t* precision,
                              int16_t* scale, int16_t* nullable) = 0;
  virtual RETCODE colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                                int16_t textMax, int16_t* textLength, int32_t* number) = 0;
  virtual RETCODE fetch(HSTMT stmt) = 0;
  virtual RETCODE getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer,
                          int32_t bufferLength, int32_t* indicator) = 0;
  // Column by column through getData, each column's records cleared before the next as the API
  // clears them before each call; a back end may read the row in one step instead.
  virtual RETCODE getRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                         int16_t* done);
  // fetch, then getRow of the row's first `count` columns when it answered plain success, the
  // records cleared between the two as the API clears them before each call.
  virtual RETCODE fetchRow(HSTMT stmt, int16_t count, const ColumnTarget* targets, int16_t* done);
  // The number of the statement's result description as it stands; 0 from a back end whose
  // descriptions change only where the statement is prepared.
  virtual RETCODE descriptionNumber(HSTMT stmt, uint64_t* number);
  virtual RETCODE getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                          int16_t* length) = 0;
  virtual RETCODE transact(HENV env, HDBC dbc, int16_t type) = 0;
  // Hands out the records of errorTarget(env, dbc, stmt) from the shared store.
  virtual RETCODE error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native,
                        char* message, int16_t messageMax, int16_t* messageLength);
  virtual RETCODE disconnect(HDBC dbc) = 0;
  virtual RETCODE freeConnect(HDBC dbc) = 0;
  virtual RETCODE freeEnv(HENV env) = 0;
  // See catalogVersionOf; a back end without caches has no version.
  virtual bool catalogVersion(HDBC, std::vector<int64_t>*) { return false; }
  // See openRequestMoment; a back end without moments opens none.
  virtual void openMoment(HDBC) {}
};

}  // namespace qbx
