// The handle table, the diagnostic-record store and the text helpers that every back end shares,
// and the default SQLError that reads the store: the part of the call interface below any one
// back end.

#include "platform/qbx/interface/backend.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qbx {

namespace {

// Indexed by the numeric value of Function, so the order here must follow that enumeration. A name
// left out still compiles: the later ones move up and the last entry becomes null.
constexpr std::array<const char*, kFunctionCount> kFunctionNames = {
    "SQLAllocEnv",     "SQLAllocConnect",  "SQLSetConnectOption", "SQLConnect",
    "QBXConnectAs",    "SQLAllocStmt",     "SQLFreeStmt",         "SQLPrepare",
    "SQLExecDirect",   "SQLExecute",       "SQLNumParams",        "SQLBindParameter",
    "SQLRowCount",     "SQLNumResultCols", "SQLDescribeCol",      "SQLColAttributes",
    "SQLFetch",        "SQLGetData",       "SQLGetInfo",          "SQLTransact",
    "SQLError",        "SQLDisconnect",    "SQLFreeConnect",      "SQLFreeEnv",
};

}  // namespace

const char* functionName(Function function) {
  return kFunctionNames[static_cast<size_t>(function)];
}

int32_t HandleTable::allocate(HandleKind kind, int32_t parent) {
  // The number is spent only once the entry is made.
  const int32_t handle = next_;
  // Once set, the flag stays set here, and release then searches for orphans after each statement
  // too. An emplace that throws below can leave it set needlessly, which costs only time.
  if (parent != kProcessList && !underStatements_) {
    const auto found = entries_.find(parent);
    underStatements_ = found != entries_.end() && found->second.kind == HandleKind::Stmt;
  }
  entries_.emplace(handle, Entry{kind, parent});
  ++next_;
  return handle;
}

// The handle found is remembered with its real kind even when the caller asked for another. A
// handle not found leaves the memory as it was.
bool HandleTable::lookUp(int32_t handle, HandleKind kind) const {
  auto found = entries_.find(handle);
  if (found == entries_.end()) return false;
  lastHandle_ = handle;
  lastKind_ = found->second.kind;
  return found->second.kind == kind;
}

int32_t HandleTable::parent(int32_t handle) const {
  auto found = entries_.find(handle);
  return found == entries_.end() ? kNullHandle : found->second.parent;
}

bool HandleTable::hasChildren(int32_t handle) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [handle](const auto& entry) { return entry.second.parent == handle; });
}

// Also called for entries already erased from the table, where the first line does nothing. The
// remembered handle must go too, or it would outlast its entry.
void HandleTable::forget(int32_t handle) noexcept {
  entries_.erase(handle);
  if (handle == lastHandle_) lastHandle_ = kNullHandle;
  diagnostics().clear(handle);
}

// Passes repeat until one releases nothing, since a child may be visited before its parent goes.
// If statement 3 under connection 2 is visited first, it survives the pass that erases 2 and goes
// in the next.
void HandleTable::releaseOrphans() noexcept {
  for (bool released = true; released;) {
    released = false;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      const int32_t parent = entry->second.parent;
      if (parent == kProcessList || entries_.find(parent) != entries_.end()) {
        ++entry;
        continue;
      }
      const int32_t orphan = entry->first;
      // Erased through the iterator before forget is called, so that forget's own erase finds
      // nothing and cannot invalidate the loop's position.
      entry = entries_.erase(entry);
      forget(orphan);
      released = true;
    }
  }
}

void HandleTable::release(int32_t handle) noexcept {
  // Until something is allocated under a statement, and no handle outlives its parent, a
  // statement's release leaves no orphan to look for among all the handles.
  const auto found = entries_.find(handle);
  // Decided before forget, which erases the entry that found points to.
  const bool leaf = !underStatements_ && found != entries_.end() &&
                    found->second.kind == HandleKind::Stmt;
  forget(handle);
  if (!leaf) releaseOrphans();
}

// The handle itself stays. Direct children go in the loop, deeper descendants as orphans
// afterwards.
void HandleTable::releaseChildren(int32_t handle) noexcept {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second.parent != handle) {
      ++entry;
      continue;
    }
    const int32_t child = entry->first;
    entry = entries_.erase(entry);
    forget(child);
  }
  releaseOrphans();
}

namespace {

// SQLite's code for out of memory, the native code of the engine's own S1001. The record's texts
// are short enough to be copied without memory.
constexpr int32_t kNativeOutOfMemory = 7;
const DiagRecord& outOfMemoryRecord() {
  static const DiagRecord record{"S1001", kNativeOutOfMemory, "out of memory"};
  return record;
}

}  // namespace

void Diagnostics::eraseRecords(int32_t handle) { records_.erase(handle); }

// When even posting runs out of memory, the handle's number is kept in outOfMemory_ instead, which
// needs no allocation. There is one such mark, so a later failure of this sort on another handle
// replaces it.
void Diagnostics::postOutOfMemory(int32_t handle) noexcept {
  clear(handle);
  try {
    post(handle, outOfMemoryRecord());
  } catch (...) {
    outOfMemory_ = handle;
  }
}

bool Diagnostics::empty(int32_t handle) const {
  if (handle == outOfMemory_) return false;
  auto found = records_.find(handle);
  return found == records_.end() || found->second.empty();
}

const DiagRecord* Diagnostics::first(int32_t handle) const {
  if (handle == outOfMemory_) return &outOfMemoryRecord();
  const std::deque<DiagRecord>* records = peek(handle);
  return records == nullptr || records->empty() ? nullptr : &records->front();
}

// The marked out-of-memory record comes before the stored ones and is handed out once. Stored
// records leave oldest first, and a drained queue stays in the map, hence the test for an empty
// one.
bool Diagnostics::take(int32_t handle, DiagRecord* record) {
  if (handle == outOfMemory_) {
    *record = outOfMemoryRecord();
    outOfMemory_ = kNullHandle;
    return true;
  }
  auto found = records_.find(handle);
  if (found == records_.end() || found->second.empty()) return false;
  *record = std::move(found->second.front());
  found->second.pop_front();
  return true;
}

const std::deque<DiagRecord>* Diagnostics::peek(int32_t handle) const {
  auto found = records_.find(handle);
  return found == records_.end() ? nullptr : &found->second;
}

// The length reported is the full one, even when the text is cut. "hello" with max 4 stores "hel"
// and a NUL, reports 5 and answers false. A null buffer only asks for the length and counts as
// success.
bool putText(std::string_view text, char* buffer, int32_t max, int32_t* length) {
  if (length != nullptr) *length = static_cast<int32_t>(text.size());
  if (buffer == nullptr) return true;
  if (max <= 0) return text.empty();
  size_t room = static_cast<size_t>(max) - 1;
  size_t n = std::min(room, text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n == text.size();
}

bool putText16(std::string_view text, char* buffer, int16_t max, int16_t* length) {
  int32_t full = 0;
  bool whole = putText(text, buffer, max, &full);
  // Capped rather than wrapped: a text of 40000 bytes reports 32767.
  if (length != nullptr) *length = static_cast<int16_t>(std::min<int32_t>(full, INT16_MAX));
  return whole;
}

// The view points into the caller's text, which must outlive it. A given length is an upper limit:
// "ab\0cd" with length 5 reads as "ab". A negative length other than kNts is refused with the
// output untouched.
bool readText(const char* text, int32_t length, std::string_view* out) {
  if (text == nullptr) {
    *out = {};
    return length == 0 || length == kNts;
  }
  if (length == kNts) {
    *out = std::string_view(text);
    return true;
  }
  if (length < 0) return false;
  const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
  size_t n = nul == nullptr ? static_cast<size_t>(length)
                            : static_cast<size_t>(static_cast<const char*>(nul) - text);
  *out = std::string_view(text, n);
  return true;
}

// The innermost handle given wins, so a statement's records are read even when its connection and
// environment are passed along.
int32_t errorTarget(HENV env, HDBC dbc, HSTMT stmt) {
  if (stmt != kNullHandle) return stmt;
  if (dbc != kNullHandle) return dbc;
  if (env != kNullHandle) return env;
  return kProcessList;
}

RETCODE Backend::error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native,
                       char* message, int16_t messageMax, int16_t* messageLength) {
  return takeRecord(errorTarget(env, dbc, stmt), state, native, message, messageMax,
                    messageLength);
}

RETCODE Backend::getRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                        int16_t* done) {
  for (int16_t i = 0; i < count; ++i) {
    if (i > 0) diagnostics().clear(stmt);
    const ColumnTarget& target = targets[i];
    // Counted before it is read, so that a column whose read fails for memory is counted too.
    *done = static_cast<int16_t>(i + 1);
    const RETCODE rc = getData(stmt, static_cast<int16_t>(first + i), target.cType, target.buffer,
                               target.bufferLength, target.indicator);
    // A success with info stops the row as well, because the next column would clear its records.
    // If the second of three columns is cut short, done is 2 and the caller can resume at the
    // third.
    if (rc != kSuccess) return rc;
  }
  return kSuccess;
}

RETCODE Backend::fetchRow(HSTMT stmt, int16_t count, const ColumnTarget* targets,
                          int16_t* done) {
  const RETCODE rc = fetch(stmt);
  // A fetch that succeeds with info returns before any column is read, which keeps its records for
  // the caller; done is not touched.
  if (rc != kSuccess || count <= 0) return rc;
  diagnostics().clear(stmt);
  return getRow(stmt, 1, count, targets, done);
}

RETCODE Backend::descriptionNumber(HSTMT, uint64_t* number) {
  *number = 0;
  return kSuccess;
}

RETCODE takeRecord(int32_t target, char* state, int32_t* native, char* message,
                   int16_t messageMax, int16_t* messageLength) {
  DiagRecord record;
  // The record leaves the store before its message is copied, so a message cut by a short buffer
  // cannot be read again in full.
  if (!diagnostics().take(target, &record)) return kNoData;
  if (state != nullptr) {
    // The state buffer must hold six bytes: five characters and the NUL that this zeroing
    // provides, also after a shorter state.
    std::memset(state, 0, 6);
    std::memcpy(state, record.state.data(), std::min<size_t>(5, record.state.size()));
  }
  if (native != nullptr) *native = record.native;
  bool whole = putText16(record.message, message, messageMax, messageLength);
  return whole ? kSuccess : kSuccessWithInfo;
}

}  // namespace qbx
