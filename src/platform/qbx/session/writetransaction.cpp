// The transaction of an autocommit client's plain write and its kept BEGIN and COMMIT.
// A file of its own beside its header, for the reasons the header gives.

#include "platform/qbx/session/writetransaction.h"

#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/session/connection.h"

namespace qbx::engine {

void TransactionSteps::clear() {
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  begin_ = nullptr;
  commit_ = nullptr;
}

int TransactionSteps::run(sqlite3* db, const char* sql, sqlite3_stmt** kept) {
  if (*kept == nullptr) {
    const int prepared = sqlite3_prepare_v2(db, sql, -1, kept, nullptr);
    if (prepared != SQLITE_OK) {
      sqlite3_finalize(*kept);
      *kept = nullptr;
      return prepared;
    }
  }
  const int rc = sqlite3_step(*kept);
  // The reset hands a failure's message on to the connection, where the caller reads it.
  sqlite3_reset(*kept);
  return rc;
}

WriteTransaction::WriteTransaction(Connection& c, bool wanted) : c_(c) {
  if (!wanted || sqlite3_txn_state(c_.db, nullptr) == SQLITE_TXN_NONE) return;
  Connection::OwnStatements own(c_);
  open_ = c_.transactionSteps.begin(c_.db) == SQLITE_DONE;
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  if (commitFailed_) rollBack();
  else end();
}

void WriteTransaction::rollBack() {
  if (!c_.inTransaction()) return;
  Connection::OwnStatements own(c_);
  execSql(c_.db, "ROLLBACK");
  c_.catalog.invalidateKept();
}

void WriteTransaction::end() {
  c_.catalog.releaseRead();
  open_ = false;
  Connection::OwnStatements own(c_);
  if (c_.transactionSteps.commit(c_.db) != SQLITE_DONE) rollBack();
}

int WriteTransaction::commit() {
  // The probes let go first: SQLite runs no checkpoint for a connection whose read still stands
  // after its commit, and their reset would clear the message of a commit that failed.
  c_.catalog.releaseRead();
  Connection::OwnStatements own(c_);
  const int rc = c_.transactionSteps.commit(c_.db);
  // A failed commit is rolled back once its message was read (the destructor); it is never
  // tried again, since a commit that then succeeded would keep a write answered as failed.
  commitFailed_ = rc != SQLITE_DONE;
  open_ = commitFailed_ && c_.inTransaction();
  return rc;
}

}  // namespace qbx::engine
