#pragma once

// An autocommit client's plain write run in one transaction with the version read its execution
// is judged at, and the two kept programs that begin and commit it. A file of its own because the
// transaction spans the prepare and the execute of an ExecDirect, and its fall-back to a write of
// its own is the one place a refused write is made again.

#include <sqlite3.h>

#include <cstdint>

namespace qbx::engine {

class Connection;

// The connection's kept BEGIN and COMMIT: prepared once, since a short write runs both each time.
class TransactionSteps {
 public:
  TransactionSteps() = default;
  TransactionSteps(const TransactionSteps&) = delete;
  TransactionSteps& operator=(const TransactionSteps&) = delete;
  ~TransactionSteps() { clear(); }

  // SQLite's code of the step (SQLITE_DONE where it ran); a failure's message stands in `db`.
  int begin(sqlite3* db) {
    const int rc = run(db, "BEGIN", &begin_);
    if (rc == SQLITE_DONE) ++begun_;
    return rc;
  }
  int commit(sqlite3* db) { return run(db, "COMMIT", &commit_); }
  // Before the database closes.
  void clear();
  // How many transactions the BEGIN opened: the plain writes that joined their read.
  uint64_t begun() const { return begun_; }

 private:
  static int run(sqlite3* db, const char* sql, sqlite3_stmt** kept);
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  uint64_t begun_ = 0;
};

// While one is open, an INSERT, UPDATE or DELETE of an autocommit client is a transaction of the
// engine's own that joins the read its execution's version read stands in (that read, or the
// request's): the write is made at the moment it was judged at, and the log's read mark is locked
// once for both. Where no read stands, the write's own transaction begins one as it locks, and
// nothing is opened. The write is committed after the version probes let go of the read, so that
// the commit's checkpoint is not held back by the connection's own read.
// A write made inside a read begun before it is refused at once where another connection holds
// the write lock or committed since (SQLite waits only in a transaction it begins itself): such a
// write is made again, once the read ended, as a transaction of its own that waits as any other.
class WriteTransaction {
 public:
  // `wanted`: the statement fits (Engine::writesWithItsRead). Opens only over a standing read;
  // where the BEGIN fails the write is made as its own transaction, as any other.
  WriteTransaction(Connection& c, bool wanted);
  // A transaction still open after a failure or a return before the step is ended (end()); one
  // whose commit failed is rolled back.
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool open() const { return open_; }

  // Steps `stmt` by `step` (SQLite's code) and, where it finished, commits. SQLite's code of the
  // step, or the commit's where only that failed: its message then stands in the connection and
  // the destructor rolls back once it was read.
  template <class Step>
  int run(sqlite3_stmt* stmt, Step&& step) {
    if (!open_) return step();
    const int rc = step();
    if (refusedInRead(rc)) {
      sqlite3_reset(stmt);
      end();
      return step();
    }
    return rc == SQLITE_DONE ? commit() : rc;
  }

 private:
  // Refused at once, in the read begun before the step: another connection holds the write lock
  // or committed since. Nothing was written.
  static bool refusedInRead(int rc) { return (rc & 0xFF) == SQLITE_BUSY; }
  // Lets go of the request's read and ends the transaction: committed, since it holds nothing its
  // statement did not take back, and rolled back only where that fails.
  void end();
  int commit();
  void rollBack();
  Connection& c_;
  bool open_ = false;
  bool commitFailed_ = false;
};

}  // namespace qbx::engine
