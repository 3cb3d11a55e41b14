#pragma once

// The connection's transaction state: who owns the transaction open on the connection (nobody, a
// statement of the engine's, a write scope of the engine's, or the client, whose transaction
// Transact began), and the one place that runs BEGIN, COMMIT, ROLLBACK, SAVEPOINT and RELEASE on
// it. A file pair of its own below the stages of a statement: the connection holds it, and every
// stage that writes, Transact and the statement handlers ask it.
//
// Why the owner is kept rather than read from SQLite's autocommit flag: SQLite ends a transaction
// itself (a constraint with ON CONFLICT ROLLBACK, RAISE(ROLLBACK), and at its discretion on
// FULL, IOERR, NOMEM, BUSY and INTERRUPT), after which its flag says that none is open, and the
// client's next write would be committed on its own. The state knows that the client's is owed:
// it notices the end after every step, the call whose step ended it says so, and the client's
// transaction begins again before anything more of the client's runs.
//
// Every statement that ends a transaction or a savepoint (COMMIT, ROLLBACK, RELEASE, ROLLBACK TO)
// and the plain BEGIN are prepared once, at the connect, and prepared again at a way in where
// SQLite expired them since (setting the authorizer or the schema trust expires every statement
// of the connection): a way out that a shortage of memory took still ends what it must without
// memory of its own.

#include <sqlite3.h>

#include <cstdint>

#include "platform/qbx/databases/accountdatabases.h"

namespace qbx::engine {

enum class TransactionOwner : uint8_t {
  None,             // autocommit: each statement is SQLite's own transaction
  EngineStatement,  // the engine's around one statement of a client's (a joined write, a change)
  EngineWrite,      // the engine's BEGIN IMMEDIATE around a write of several statements
  Client,           // begun by Transact, until its COMMIT or ROLLBACK
};

class TransactionState {
 public:
  explicit TransactionState(AccountDatabases& c) : c_(c) {}
  ~TransactionState() { close(); }
  TransactionState(const TransactionState&) = delete;
  TransactionState& operator=(const TransactionState&) = delete;

  // After the database opened and its schemas were attached: the kept statements prepared.
  // SQLite's code.
  int open();
  // Before the database closes: whatever is open rolled back, the kept statements finalized.
  void close() noexcept;

  TransactionOwner owner() const { return owner_; }
  bool clientOwns() const { return owner_ == TransactionOwner::Client; }

  // Transact's BEGIN: `immediate` takes the write lock at once. No effect where the client's
  // transaction stands. SQLite's code (SQLITE_OK where it ran).
  int beginClient(bool immediate);
  // Transact's COMMIT and ROLLBACK: no effect outside the client's transaction, and nothing to
  // end where SQLite ended it already (the call that ended it said so). A COMMIT refused for
  // another connection's lock leaves the transaction open.
  int commitClient();
  int rollBackClient() noexcept;
  // A step of the client's ran in its transaction, which from then on holds what it read.
  void noteClientRan() {
    if (owner_ == TransactionOwner::Client) clientRan_ = true;
  }
  bool clientRan() const { return clientRan_; }
  // Before a write of the client's: in the client's transaction, one that SQLite ended begins
  // again, and one that has run nothing of the client's yet (it holds only the engine's own reads,
  // begun at a moment no answer depends on) begins again as a write, which waits for the lock.
  // SQLITE_OK, or why no transaction of the client's could be begun: the write is then refused.
  int readyClientForWrite();

  // A transaction of the engine's, outside the client's: the kept BEGIN, or BEGIN IMMEDIATE,
  // which waits for the write lock before anything of the work reads. SQLite's code.
  int beginEngine(TransactionOwner owner, bool immediate);
  // Ends it: SQLITE_OK, or the COMMIT's failure (its message stands in the connection), or
  // SQLITE_ABORT_ROLLBACK where SQLite rolled it back itself. Rolled back where it fails.
  int commitEngine();
  // Undoes it, where one is still open; allocates nothing.
  void rollBackEngine() noexcept;
  bool engineOwns() const {
    return owner_ == TransactionOwner::EngineStatement || owner_ == TransactionOwner::EngineWrite;
  }

  // After every step on the connection: where SQLite ended the client's transaction itself, the
  // state follows and begins it again (its first write readies it as ever). Asked after every
  // step, so it costs a test where the client holds no transaction.
  void noticeEnd() noexcept {
    if (clientOwns() && !clientOwed_) followClientEnd();
  }
  // Whether SQLite ended the client's transaction since this was last asked: the answer of the
  // call that ended it says so.
  bool takeEndedUnderClient();

  // How many autocommit writes joined their request's read in a transaction of the engine's, and
  // how many of those were refused in that read and made again on their own.
  uint64_t joinedReads() const { return joinedReads_; }
  uint64_t madeAgain() const { return madeAgain_; }
  void noteJoinedRead() { ++joinedReads_; }
  void noteMadeAgain() { ++madeAgain_; }

  // As a request of the server's client ends: a transaction of the engine's still open is a
  // fault of the engine's. It is said in the log and rolled back; the sanitizer build stops there.
  static void endRequest();

 private:
  friend class EngineSavepoint;
  // The kept statements, in the order open() prepares them.
  enum Kept : uint8_t { kBegin, kCommit, kRollback, kSavepoint, kRelease, kRollbackTo, kKeptCount };
  // Steps a kept statement outside the client's call: SQLITE_OK where it ran, else its code, its
  // message in the connection.
  int run(Kept which) noexcept;
  int runImmediate();
  // The ways out prepared again where SQLite expired them; SQLite's code.
  int readyWaysOut();
  // Begins the client's transaction again, where SQLite ended it or a write readies it; `immediate`
  // first tries to take the write lock.
  int beginClientAgain(bool immediate);
  // The rest of noticeEnd(), where the client holds a transaction.
  void followClientEnd() noexcept;
  void own(TransactionOwner owner) noexcept;
  sqlite3* db() const { return c_.db; }
  bool sqliteInTransaction() const { return db() != nullptr && sqlite3_get_autocommit(db()) == 0; }

  AccountDatabases& c_;
  sqlite3_stmt* kept_[kKeptCount] = {};
  TransactionOwner owner_ = TransactionOwner::None;
  bool clientRan_ = false;
  bool clientImmediate_ = false;
  // SQLite ended the client's transaction, and it could not be begun again yet.
  bool clientOwed_ = false;
  bool endedUnderClient_ = false;
  uint64_t joinedReads_ = 0;
  uint64_t madeAgain_ = 0;
  // The thread's states whose transaction the engine owns, for the check at a request's end.
  TransactionState* nextEngineOwned_ = nullptr;
};

// A savepoint of the engine's, so that its statements happen whole or not at all: released, its
// work stays (where it is the connection's transaction, the release commits it); otherwise it is
// undone on every way out, an exception's included, without memory.
class EngineSavepoint {
 public:
  explicit EngineSavepoint(TransactionState& state);
  ~EngineSavepoint();
  EngineSavepoint(const EngineSavepoint&) = delete;
  EngineSavepoint& operator=(const EngineSavepoint&) = delete;

  // SQLITE_OK where it opened, else SQLite's code: nothing may run.
  int code() const { return code_; }
  // Whether it is the connection's transaction (none was open before it).
  bool isTransaction() const { return transaction_; }
  // SQLITE_OK, or the release's failure, after which it is still undone on the way out.
  int release();

 private:
  TransactionState& state_;
  int code_ = SQLITE_OK;
  bool transaction_ = false;
  bool open_ = false;
};

}  // namespace qbx::engine
