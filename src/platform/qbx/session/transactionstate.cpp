// The connection's transaction state and the engine's savepoint: the kept statements that begin
// and end transactions and savepoints, who owns the open one, and the check that none of the
// engine's outlives a request. A file of its own beside its header, for the reasons the header
// gives.

#include "platform/qbx/session/transactionstate.h"

#include <cstdio>
#include <cstdlib>

namespace qbx::engine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// One savepoint name serves every savepoint of the engine's: SQLite's RELEASE and ROLLBACK TO
// take the innermost of a name, and the engine's savepoints nest only as scopes do.
constexpr const char* kKeptTexts[] = {"BEGIN",
                                      "COMMIT",
                                      "ROLLBACK",
                                      "SAVEPOINT zv_engine",
                                      "RELEASE zv_engine",
                                      "ROLLBACK TO zv_engine"};

// The states of this thread whose transaction the engine owns, linked through the states
// themselves so that a way in needs no memory for the list either.
thread_local TransactionState* engineOwned = nullptr;

}  // namespace

int TransactionState::open() {
  AccountDatabases::OwnStatements own(c_);
  for (int k = 0; k < kKeptCount; ++k) {
    const int rc = sqlite3_prepare_v2(db(), kKeptTexts[k], -1, &kept_[k], nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

void TransactionState::close() noexcept {
  if (sqliteInTransaction()) run(kRollback);
  own(TransactionOwner::None);
  clientRan_ = clientOwed_ = endedUnderClient_ = false;
  for (sqlite3_stmt*& stmt : kept_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
}

int TransactionState::run(Kept which) noexcept {
  sqlite3_stmt* stmt = kept_[which];
  if (stmt == nullptr) return SQLITE_MISUSE;
  AccountDatabases::OwnStatements own(c_);
  const int rc = sqlite3_step(stmt);
  // The reset hands a failure's message on to the connection, where the caller reads it.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int TransactionState::runImmediate() {
  AccountDatabases::OwnStatements own(c_);
  return sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

int TransactionState::readyWaysOut() {
  AccountDatabases::OwnStatements own(c_);
  for (const Kept way : {kCommit, kRollback, kRelease, kRollbackTo}) {
    if (kept_[way] == nullptr || sqlite3_expired(kept_[way]) == 0) continue;
    sqlite3_stmt* fresh = nullptr;
    const int rc = sqlite3_prepare_v2(db(), kKeptTexts[way], -1, &fresh, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_finalize(kept_[way]);
    kept_[way] = fresh;
  }
  return SQLITE_OK;
}

void TransactionState::own(TransactionOwner owner) noexcept {
  const bool was = engineOwns();
  owner_ = owner;
  const bool is = engineOwns();
  if (is == was) return;
  if (is) {
    nextEngineOwned_ = engineOwned;
    engineOwned = this;
    return;
  }
  for (TransactionState** at = &engineOwned; *at != nullptr; at = &(*at)->nextEngineOwned_) {
    if (*at == this) {
      *at = nextEngineOwned_;
      break;
    }
  }
  nextEngineOwned_ = nullptr;
}

int TransactionState::beginClient(bool immediate) {
  if (clientOwns() && !clientOwed_) return SQLITE_OK;
  if (const int ready = readyWaysOut(); ready != SQLITE_OK) return ready;
  const int rc = immediate ? runImmediate() : run(kBegin);
  if (rc != SQLITE_OK) return rc;
  own(TransactionOwner::Client);
  clientRan_ = clientOwed_ = false;
  clientImmediate_ = immediate;
  return SQLITE_OK;
}

int TransactionState::commitClient() {
  if (!clientOwns()) return SQLITE_OK;
  int rc = SQLITE_OK;
  if (sqliteInTransaction()) {
    rc = run(kCommit);
    // A failed COMMIT may have rolled back, which puts the schema versions back.
    if (rc != SQLITE_OK) c_.catalog.invalidateKept();
    if (rc != SQLITE_OK && sqliteInTransaction()) return rc;
  }
  own(TransactionOwner::None);
  clientOwed_ = false;
  return rc;
}

int TransactionState::rollBackClient() noexcept {
  if (!clientOwns()) return SQLITE_OK;
  int rc = SQLITE_OK;
  if (sqliteInTransaction()) rc = run(kRollback);
  // Any rollback puts the schema versions back.
  c_.catalog.invalidateKept();
  if (rc != SQLITE_OK && sqliteInTransaction()) return rc;
  own(TransactionOwner::None);
  clientOwed_ = false;
  return rc;
}

int TransactionState::beginClientAgain(bool immediate) {
  if (const int ready = readyWaysOut(); ready != SQLITE_OK) {
    clientOwed_ = true;
    return ready;
  }
  // Where the lock was not had within the request's wait, it begins as a read: the write then
  // meets the lock as it would have.
  if (immediate && runImmediate() == SQLITE_OK) {
    clientOwed_ = false;
    return SQLITE_OK;
  }
  const int rc = run(kBegin);
  clientOwed_ = rc != SQLITE_OK;
  return rc;
}

int TransactionState::readyClientForWrite() {
  if (!clientOwns()) return SQLITE_OK;
  if (!sqliteInTransaction()) return beginClientAgain(true);
  if (const int ready = readyWaysOut(); ready != SQLITE_OK) return ready;
  if (clientRan_ || sqlite3_txn_state(db(), nullptr) == SQLITE_TXN_WRITE) return SQLITE_OK;
  // Where the engine's reads cannot be let go, the transaction stays as it is and the write
  // meets the lock as it would have.
  if (run(kCommit) != SQLITE_OK) return SQLITE_OK;
  return beginClientAgain(true);
}

int TransactionState::beginEngine(TransactionOwner owner, bool immediate) {
  if (owner_ != TransactionOwner::None) return SQLITE_MISUSE;
  if (const int ready = readyWaysOut(); ready != SQLITE_OK) return ready;
  const int rc = immediate ? runImmediate() : run(kBegin);
  if (rc == SQLITE_OK) own(owner);
  return rc;
}

int TransactionState::commitEngine() {
  if (!engineOwns()) return SQLITE_OK;
  if (!sqliteInTransaction()) {
    // SQLite rolled the work back itself: nothing of it may be answered as done.
    rollBackEngine();
    return SQLITE_ABORT_ROLLBACK;
  }
  const int rc = run(kCommit);
  // A failed commit stays open until its message was read; its caller then rolls it back.
  if (rc == SQLITE_OK) own(TransactionOwner::None);
  return rc;
}

void TransactionState::rollBackEngine() noexcept {
  if (!engineOwns()) return;
  if (sqliteInTransaction()) run(kRollback);
  own(TransactionOwner::None);
  c_.catalog.invalidateKept();
}

void TransactionState::followClientEnd() noexcept {
  if (sqliteInTransaction()) return;
  // SQLite's rollback put the schema versions back.
  c_.catalog.invalidateKept();
  endedUnderClient_ = true;
  clientRan_ = false;
  beginClientAgain(clientImmediate_);
}

bool TransactionState::takeEndedUnderClient() {
  const bool ended = endedUnderClient_;
  endedUnderClient_ = false;
  return ended;
}

void TransactionState::endRequest() {
  while (engineOwned != nullptr) {
    std::fputs("qbx engine: a transaction of the engine's outlived its request; rolled back\n",
               stderr);
    if constexpr (kSanitizedBuild) std::abort();
    engineOwned->rollBackEngine();
  }
}

EngineSavepoint::EngineSavepoint(TransactionState& state) : state_(state) {
  transaction_ = state_.owner() == TransactionOwner::None;
  // A transaction that SQLite ended and that could not be begun again: a savepoint here would be
  // a transaction of its own, and its release would commit the client's work alone.
  if (!transaction_ && !state_.sqliteInTransaction()) {
    code_ = SQLITE_ABORT_ROLLBACK;
    return;
  }
  code_ = state_.readyWaysOut();
  if (code_ != SQLITE_OK) return;
  if (transaction_) state_.own(TransactionOwner::EngineStatement);
  code_ = state_.run(TransactionState::kSavepoint);
  open_ = code_ == SQLITE_OK;
  if (!open_ && transaction_) state_.own(TransactionOwner::None);
}

EngineSavepoint::~EngineSavepoint() {
  if (!open_) return;
  if (transaction_) {
    state_.rollBackEngine();
    return;
  }
  state_.run(TransactionState::kRollbackTo);
  state_.run(TransactionState::kRelease);
  state_.c_.catalog.invalidateKept();
  // The work undone may have been what SQLite ended the transaction around it for.
  state_.noticeEnd();
}

int EngineSavepoint::release() {
  code_ = state_.run(TransactionState::kRelease);
  if (code_ != SQLITE_OK) return code_;
  open_ = false;
  if (transaction_) state_.own(TransactionOwner::None);
  return SQLITE_OK;
}

}  // namespace qbx::engine
