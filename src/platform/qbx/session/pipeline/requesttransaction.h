#pragma once

// The one owner of a request's transaction. From what each prepared statement is to a transaction
// (whether it only reads, writes or returns rows: its kind, statementkind.h), it alone begins,
// joins, gives up and ends the request's read and the write transactions around a client's work: an
// execute, a text run at its prepare, a procedure's body, a statement handler, the positioned
// change, Transact. A file pair of its own because every way a client's statement runs passes
// here, and the rule that keeps a write waiting for the lock, rather than refused at once inside a
// read begun before it, holds in this one place. The statements that begin and end a transaction
// are the connection's transaction state's (transactionstate.h), which this owner asks.
//
// The rule. SQLite waits for another connection's write lock only in a transaction it begins
// itself: a write made inside a read begun before it fails at once where another connection holds
// the lock (SQLITE_BUSY) or committed since (BUSY_SNAPSHOT). So a write either joins the request's
// read in a transaction of the engine's own and is made again on its own where that read is
// refused (an autocommit client's row change), or gives the read up before anything of it steps
// (every other write). A client's transaction that has run nothing of the client's yet holds only
// the engine's own reads, begun at a moment no answer depends on: before its first write it
// begins again as a write, waiting for the lock.

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/statementkind.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

class Connection;

// After a text's rewrite: the version reads of its prepare share one read transaction from here
// where its text is a SELECT, before its program says whether it writes. A SELECT meets no
// handler, and one that turns out to write gives the read up (afterProgram) before anything of
// it steps.
void afterRewrite(const Rewrite& rw, CatalogVersion::SharedRead& shared);
// After the program of a text is had: a write that will not join the request's read gives it up
// now, before its description's reads or its step could read in it.
void afterProgram(Connection& c, const StatementKind& kind, CatalogVersion::SharedRead& shared);
// Before Transact begins, commits or rolls back a transaction: the request's read is given up (a
// transaction begun inside it would read at the request's moment, and its first write would fail
// at once where another connection committed since).
void atTransactionBoundary(Connection& c);
// Before work that may write and of which the engine knows nothing more (a native procedure).
void releaseRead(Connection& c);
// Where SQLite ended the client's transaction in a call on `handle`, the call's answer says so
// after its own record: the work the transaction held is gone, and a new one stands in its place.
RETCODE answerWhereTransactionEnded(Connection& c, HSTMT handle, RETCODE answer);

// The transaction one step of a client's statement runs in, from before the version read its
// execution is judged at to after its commit.
// - A statement that only reads steps in the read transaction its version read began (held
//   while this lives, where `sharesRead`).
// - An autocommit client's row change joins that read inside a BEGIN of the engine's own: the
//   write is made at the moment it was judged at, and the log's read mark is locked once for
//   both. It is committed after the version probes let go of the read, so that the commit's
//   checkpoint is not held back by the connection's own read. Refused at once in that read
//   (another connection holds the lock or committed since), it is made again, once the read
//   ended, as a transaction of its own that waits as any other. Where no read stands, nothing is
//   opened and the write begins its own transaction.
// - Any other write gives the read up before it steps, and in the client's transaction readies
//   that transaction for it (the rule above).
class StatementTransaction {
 public:
  // `sharesRead`: the statement's version reads are to share one read transaction here (not
  // where the caller's read already does).
  StatementTransaction(Connection& c, const StatementKind& kind, bool sharesRead);
  // A transaction of the engine's still open after a failure or a return before the step is
  // ended (committed: it holds nothing); one whose commit failed is rolled back.
  ~StatementTransaction();
  StatementTransaction(const StatementTransaction&) = delete;
  StatementTransaction& operator=(const StatementTransaction&) = delete;

  // After the version read and the authority's, before the statement binds and steps: SQLITE_OK,
  // or why a write could not be readied in the client's transaction (its message stands in the
  // connection), where nothing may step.
  int beforeStep();
  // Steps `stmt` by `step` (SQLite's code) and, where a transaction of the engine's finished,
  // commits it. SQLite's code of the step, or the commit's where only that failed: its message
  // then stands in the connection and the destructor rolls back once it was read.
  template <class Step>
  int run(sqlite3_stmt* stmt, Step&& step) {
    if (!open_) return step();
    const int rc = step();
    if (refusedInRead(rc)) {
      endRefused(stmt);
      return step();
    }
    return rc == SQLITE_DONE ? commit() : rc;
  }

 private:
  // Refused at once, in the read begun before the step: nothing was written.
  static bool refusedInRead(int rc) { return (rc & 0xFF) == SQLITE_BUSY; }
  // Lets go of the request's read and commits the transaction, since it holds nothing its
  // statement did not take back; rolls it back only where the commit fails.
  void commitOrRollBack();
  // The same for a step refused in the read, which is made again after it.
  void endRefused(sqlite3_stmt* stmt);
  int commit();
  void rollBack();
  Connection& c_;
  StatementKind kind_;
  CatalogVersion::SharedRead shared_;
  bool open_ = false;
  bool commitFailed_ = false;
};

// A write of several statements of the engine's (a statement handler's savepoint, a positioned
// change's check and change): the request's read given up first; in autocommit one BEGIN
// IMMEDIATE of the engine's own, which waits for the lock before the work's first read, committed
// by commit() and rolled back on every other way out; in the client's transaction, that
// transaction readied for the write. The work counts as the client's once it is committed.
class WriteScope {
 public:
  explicit WriteScope(Connection& c);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  // SQLITE_OK, or why the write could not begin (its message stands in the connection): nothing
  // may run.
  int opened() const { return opened_; }
  // Ends the engine's transaction, where it opened one: SQLITE_OK, or the COMMIT's failure (its
  // message in the connection), after which it is rolled back.
  int commit();

 private:
  void rollBack() noexcept;
  Connection& c_;
  int opened_ = SQLITE_OK;
  bool own_ = false;
};

}  // namespace qbx::engine
