// The one owner of a request's transaction: a statement's kind, the request's read given up or
// joined, the engine's own transactions around a write, and the kept BEGIN and COMMIT. A file of
// its own beside its header, for the reasons the header gives.

#include "platform/qbx/session/pipeline/requesttransaction.h"

#include <algorithm>
#include <iterator>

#include "platform/qbx/session/connection.h"

namespace qbx::engine {

namespace {

// The first words the cursor defers, in its own order.
constexpr std::string_view kDeferredWords[] = {"SELECT", "DELETE", "INSERT", "UPDATE", "CALL"};

// The cursor's agreement: equal over the shorter of the two lengths, ignoring case.
bool agrees(std::string_view word, std::string_view keyword) {
  const size_t n = std::min(word.size(), keyword.size());
  for (size_t k = 0; k < n; ++k) {
    if (asciiUpper(word[k]) != keyword[k]) return false;
  }
  return true;
}

}  // namespace

bool isDeferredStatement(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isLocaleBlank(text[i])) ++i;
  size_t end = i;
  while (end < text.size() && !isLocaleBlank(text[end])) ++end;
  const std::string_view word = text.substr(i, end - i);
  return std::any_of(std::begin(kDeferredWords), std::end(kDeferredWords),
                     [&](std::string_view keyword) { return agrees(word, keyword); });
}

StatementKind kindOf(sqlite3_stmt* stmt, const std::vector<Token>& tokens, bool positioned) {
  StatementKind kind;
  kind.writes = sqlite3_stmt_readonly(stmt) == 0;
  kind.returnsRows = !kind.writes && sqlite3_column_count(stmt) > 0;
  kind.changesRowsOnly = changesRowsOnly(tokens);
  kind.joinsRead = kind.writes && kind.changesRowsOnly && !positioned;
  return kind;
}

void afterRewrite(const Rewrite& rw, CatalogVersion::SharedRead& shared) {
  if (rw.firstWord == "SELECT" && !rw.positioned) shared.begin();
}

namespace {

// Undoes a transaction of the engine's, where one is still open; any rollback moves the catalog
// version.
void rollBackOwn(Connection& c) noexcept {
  if (c.inTransaction()) runOwnStatement(c, "ROLLBACK");
  c.catalog.invalidateKept();
}

bool joinsReadNow(const Connection& c, const StatementKind& kind) {
  return kind.joinsRead && !c.inTransaction();
}

// A client's transaction that ran nothing of the client's yet holds only the engine's own reads
// (the version probes, the prepare's reads of the schema): it is ended and begun again as a
// write, which waits for the lock, so that its first write is not refused at once for a read
// nothing depends on. One that already wrote is left as it is.
void readyClientTransactionForWrite(Connection& c) {
  if (!c.inTransaction() || c.transactionSteps.clientWorked ||
      sqlite3_txn_state(c.db, nullptr) == SQLITE_TXN_WRITE)
    return;
  if (runOwnStatement(c, "COMMIT") != SQLITE_OK) return;
  if (runOwnStatement(c, "BEGIN IMMEDIATE") == SQLITE_OK) return;
  // The lock was not had within the request's wait: the client's transaction stays open, and the
  // write meets the lock as it would have.
  runOwnStatement(c, "BEGIN");
}

}  // namespace

int runOwnStatement(Connection& c, const char* sql) noexcept {
  Connection::OwnStatements own(c);
  return sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr);
}

void afterProgram(Connection& c, const StatementKind& kind, CatalogVersion::SharedRead& shared) {
  if (kind.writes && !joinsReadNow(c, kind)) shared.end();
}

void atTransactionBoundary(Connection& c) {
  c.catalog.releaseRead();
  c.transactionSteps.clientWorked = false;
}

void giveUpRead(Connection& c) { c.catalog.releaseRead(); }

void noteClientWork(Connection& c) {
  if (c.inTransaction()) c.transactionSteps.clientWorked = true;
}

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

StatementTransaction::StatementTransaction(Connection& c, const StatementKind& kind,
                                           bool sharesRead)
    : c_(c), kind_(kind), shared_(c.catalog, sharesRead && !kind.writes) {}

void StatementTransaction::beforeStep() {
  if (!kind_.writes) return;
  // Opens only over a standing read; where the BEGIN fails the write is made as its own
  // transaction, as any other.
  if (joinsReadNow(c_, kind_) && sqlite3_txn_state(c_.db, nullptr) != SQLITE_TXN_NONE) {
    Connection::OwnStatements own(c_);
    open_ = c_.transactionSteps.begin(c_.db) == SQLITE_DONE;
    if (open_) return;
  }
  c_.catalog.releaseRead();
  readyClientTransactionForWrite(c_);
}

StatementTransaction::~StatementTransaction() {
  if (!open_) return;
  if (commitFailed_) rollBack();
  else end();
}

void StatementTransaction::rollBack() {
  if (c_.inTransaction()) rollBackOwn(c_);
}

void StatementTransaction::end() {
  c_.catalog.releaseRead();
  open_ = false;
  Connection::OwnStatements own(c_);
  if (c_.transactionSteps.commit(c_.db) != SQLITE_DONE) rollBack();
}

void StatementTransaction::endRefused(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  end();
  c_.transactionSteps.noteMadeAgain();
}

int StatementTransaction::commit() {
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

WriteScope::WriteScope(Connection& c) : c_(c) {
  c_.catalog.releaseRead();
  if (c_.inTransaction()) {
    readyClientTransactionForWrite(c_);
    return;
  }
  begun_ = runOwnStatement(c_, "BEGIN IMMEDIATE");
  own_ = begun_ == SQLITE_OK;
}

WriteScope::~WriteScope() {
  noteClientWork(c_);
  if (own_) rollBack();
}

void WriteScope::rollBack() noexcept {
  own_ = false;
  rollBackOwn(c_);
}

int WriteScope::commit() {
  noteClientWork(c_);
  if (!own_) return SQLITE_OK;
  const int rc = runOwnStatement(c_, "COMMIT");
  // A failed commit stays open until its message was read, then the destructor rolls it back.
  if (rc == SQLITE_OK) own_ = false;
  return rc;
}

}  // namespace qbx::engine
