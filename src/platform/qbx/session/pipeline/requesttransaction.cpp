// The one owner of a request's transaction: the request's read given up or joined, and the
// engine's own transactions around a write, begun and ended through the connection's transaction
// state. A file of its own beside its header, for the reasons the header gives.

#include "platform/qbx/session/pipeline/requesttransaction.h"

#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"

namespace qbx::engine {

void afterRewrite(const Rewrite& rw, CatalogVersion::SharedRead& shared) {
  if (rw.firstWord == "SELECT" && !rw.positioned) shared.begin();
}

namespace {

// The native code of the record that says SQLite rolled the client's transaction back.
constexpr int32_t kNativeRolledBack = 950043;

bool joinsReadNow(const Connection& c, const StatementKind& kind) {
  return kind.joinsRead && c.transaction.owner() == TransactionOwner::None;
}

}  // namespace

void afterProgram(Connection& c, const StatementKind& kind, CatalogVersion::SharedRead& shared) {
  if (kind.writes && !joinsReadNow(c, kind)) shared.end();
}

void atTransactionBoundary(Connection& c) { c.catalog.releaseRead(); }

void releaseRead(Connection& c) { c.catalog.releaseRead(); }

RETCODE answerWhereTransactionEnded(Connection& c, HSTMT handle, RETCODE answer) {
  if (!c.transaction.takeEndedUnderClient()) return answer;
  post(handle, "40001", kNativeRolledBack, "the transaction was rolled back");
  return kError;
}

StatementTransaction::StatementTransaction(Connection& c, const StatementKind& kind,
                                           bool sharesRead)
    : c_(c), kind_(kind), shared_(c.catalog, sharesRead && !kind.writes) {}

int StatementTransaction::beforeStep() {
  if (!kind_.writes) return SQLITE_OK;
  // Opens only over a standing read; where the BEGIN fails the write is made as its own
  // transaction, as any other.
  if (joinsReadNow(c_, kind_) && sqlite3_txn_state(c_.db, nullptr) != SQLITE_TXN_NONE) {
    open_ = c_.transaction.beginEngine(TransactionOwner::EngineStatement, false) == SQLITE_OK;
    if (open_) {
      c_.transaction.noteJoinedRead();
      return SQLITE_OK;
    }
  }
  c_.catalog.releaseRead();
  return c_.transaction.readyClientForWrite();
}

StatementTransaction::~StatementTransaction() {
  if (!open_) return;
  if (commitFailed_) rollBack();
  else commitOrRollBack();
}

void StatementTransaction::rollBack() { c_.transaction.rollBackEngine(); }

void StatementTransaction::commitOrRollBack() {
  c_.catalog.releaseRead();
  open_ = false;
  if (c_.transaction.commitEngine() != SQLITE_OK) rollBack();
}

void StatementTransaction::endRefused(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  commitOrRollBack();
  c_.transaction.noteMadeAgain();
}

int StatementTransaction::commit() {
  // The probes let go first: SQLite runs no checkpoint for a connection whose read still stands
  // after its commit, and their reset would clear the message of a commit that failed.
  c_.catalog.releaseRead();
  const int rc = c_.transaction.commitEngine();
  // A failed commit is rolled back once its message was read (the destructor); it is never
  // tried again, since a commit that then succeeded would keep a write answered as failed.
  commitFailed_ = rc != SQLITE_OK;
  open_ = commitFailed_ && c_.transaction.engineOwns();
  return rc == SQLITE_OK ? SQLITE_DONE : rc;
}

WriteScope::WriteScope(Connection& c) : c_(c) {
  c_.catalog.releaseRead();
  if (c_.transaction.owner() != TransactionOwner::None) {
    opened_ = c_.transaction.readyClientForWrite();
    return;
  }
  opened_ = c_.transaction.beginEngine(TransactionOwner::EngineWrite, true);
  own_ = opened_ == SQLITE_OK;
}

WriteScope::~WriteScope() {
  if (own_) rollBack();
  // The engine's statements of the scope step outside any client's statement.
  c_.transaction.noticeEnd();
}

void WriteScope::rollBack() noexcept {
  own_ = false;
  c_.transaction.rollBackEngine();
}

int WriteScope::commit() {
  c_.transaction.noteClientRan();
  if (!own_) return SQLITE_OK;
  const int rc = c_.transaction.commitEngine();
  // A failed commit stays open until its message was read, then the destructor rolls it back.
  if (rc == SQLITE_OK) own_ = false;
  return rc;
}

}  // namespace qbx::engine
