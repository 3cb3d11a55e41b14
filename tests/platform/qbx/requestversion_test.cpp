// The catalog version within one request of the server: read once, then answered again to the
// same connection until it changes something itself. Two connections of one process take turns
// in numbered requests; what the other commits is seen from this connection's next request,
// through each kept answer (the authority, a listing, a table's key), and the connection's own
// changes at once. A read executed steps in the read transaction its version read began, and so
// does an autocommit client's plain write, made again as a transaction of its own where another
// connection committed meanwhile or holds the write lock; any other write steps in a transaction
// of its own.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kListing =
    "SELECT name FROM pragma_table_list WHERE schema = 'main' AND name IN ('A', 'B', 'C') "
    "ORDER BY name";

// Counts the version reads of a connection: each steps a schema version probe once.
int countVersionReads(unsigned, void* count, void* stmt, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql != nullptr && std::strstr(sql, ".schema_version") != nullptr) ++*static_cast<int*>(count);
  return 0;
}

class RequestVersion : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE A(ID INTEGER PRIMARY KEY, X TEXT);");
    auto account = openAccount();
    ASSERT_TRUE(account->addUser("clerk", "pw", false).ok);
    ASSERT_TRUE(account->setEnforceGrants(true).ok);
    theirs_ = statement(connect());
  }
  void TearDown() override {
    setCachesEnabled(true);
    EngineTest::TearDown();
  }
  engine::Connection& connectionOf(HDBC dbc) {
    return *dynamic_cast<engine::Engine*>(installedBackend())->connection(dbc);
  }
  Rows listed(HSTMT stmt = kNullHandle) {
    CatalogListingScope own;
    return rows(kListing, stmt);
  }
  std::pair<int32_t, int32_t> idColumn() { return firstColumnKeyShape("SELECT ID FROM A"); }
  HSTMT theirs_ = kNullHandle;
};

TEST_F(RequestVersion, ARequestReadsTheVersionOnceAndEveryReadReadsWithoutCaches) {
  engine::Connection& mine = connectionOf(dbc_);
  int reads = 0;
  sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, countVersionReads, &reads);
  HSTMT held = statement();
  ASSERT_EQ(SQLPrepare(held, "SELECT ID, X FROM A WHERE ID = 1", kNts), kSuccess);
  // An ExecDirect's rewrite asks the name of its table's rowid, it judges at its prepare and it
  // describes a key column: three reads where each reads.
  auto readsOf = [&](const std::function<void()>& request) {
    beginRequest();
    reads = 0;
    request();
    return reads;
  };
  auto direct = [&] { EXPECT_EQ(exec("SELECT ID, X FROM A WHERE ID = 1"), kSuccess); };
  auto execute = [&] {
    EXPECT_EQ(SQLExecute(held), kSuccess);
    SQLFreeStmt(held, kClose);
  };
  EXPECT_EQ(readsOf(direct), 1);
  EXPECT_EQ(readsOf(direct), 1);
  EXPECT_EQ(readsOf(execute), 1);
  // Two statements in one request: the second reads nothing.
  EXPECT_EQ(readsOf([&] {
              direct();
              execute();
            }),
            1);
  setCachesEnabled(false);
  EXPECT_EQ(readsOf(direct), 3);
  EXPECT_EQ(readsOf(execute), 1);
  sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
}

// A held statement executed as the server's cursor executes it (the execute, the description's
// number, the column count) reads the version once, also where another connection's change
// makes the execute describe the statement again.
TEST_F(RequestVersion, AHeldExecuteReadsTheVersionOnceAlsoWhereItDescribesAgain) {
  engine::Connection& mine = connectionOf(dbc_);
  int reads = 0;
  sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, countVersionReads, &reads);
  HSTMT held = statement();
  ASSERT_EQ(SQLPrepare(held, "SELECT * FROM A WHERE ID = 1", kNts), kSuccess);
  uint64_t number = 0;
  ASSERT_EQ(QBXDescriptionNumber(held, &number), kSuccess);
  auto executeHeld = [&] {
    beginRequest();
    reads = 0;
    EXPECT_EQ(SQLExecute(held), kSuccess);
    uint64_t now = 0;
    EXPECT_EQ(QBXDescriptionNumber(held, &now), kSuccess);
    int16_t count = 0;
    EXPECT_EQ(SQLNumResultCols(held, &count), kSuccess);
    SQLFreeStmt(held, kClose);
    const bool moved = now != number;
    number = now;
    return std::tuple{reads, moved, count};
  };
  EXPECT_EQ(executeHeld(), std::tuple(1, false, int16_t{2}));
  ASSERT_EQ(exec("ALTER TABLE A ADD COLUMN Y INTEGER", theirs_), kSuccess);
  EXPECT_EQ(executeHeld(), std::tuple(1, true, int16_t{3}));
  EXPECT_EQ(executeHeld(), std::tuple(1, false, int16_t{3}));
  sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
}

// Another connection's change made inside this connection's request, after its first read, is
// seen by its next request; one made between two requests by the next at once. Each through a
// kept answer.
TEST_F(RequestVersion, AnotherConnectionsChangeIsSeenFromTheNextRequest) {
  beginRequest();
  EXPECT_EQ(listed(), (Rows{{"A"}}));
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)", theirs_), kSuccess);
  beginRequest();
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}}));
  ASSERT_EQ(exec("CREATE TABLE C(ID INTEGER)", theirs_), kSuccess);
  beginRequest();
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}, {"C"}}));

  // The key of A, as describes keep it.
  using Shape = std::pair<int32_t, int32_t>;
  const Shape rowidAlias{0, 1}, keyPart{1, 0};
  beginRequest();
  EXPECT_EQ(idColumn(), rowidAlias);
  ASSERT_EQ(exec("DROP TABLE A", theirs_), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE A(ID INTEGER, X TEXT, PRIMARY KEY(ID, X))", theirs_), kSuccess);
  beginRequest();
  EXPECT_EQ(idColumn(), keyPart);
}

TEST_F(RequestVersion, AGrantOfAnotherConnectionHoldsFromTheNextRequest) {
  HDBC clerk = connect("clerk", "pw");
  ASSERT_NE(clerk, kNullHandle);
  HSTMT clerks = statement(clerk);
  HSTMT held = statement(clerk);
  beginRequest();
  EXPECT_EQ(exec("SELECT ID FROM A", clerks), kError);
  EXPECT_EQ(firstState(clerks), "42000");
  EXPECT_EQ(SQLPrepare(held, "SELECT X FROM A", kNts), kError);
  ASSERT_EQ(exec("GRANT SELECT ON A TO clerk", theirs_), kSuccess);
  beginRequest();
  EXPECT_EQ(exec("SELECT ID FROM A", clerks), kSuccess);
  SQLFreeStmt(clerks, kClose);
  ASSERT_EQ(SQLPrepare(held, "SELECT X FROM A", kNts), kSuccess);
  // A revoke between the prepare and the execute refuses the execute of the next request.
  beginRequest();
  ASSERT_EQ(exec("REVOKE SELECT ON A FROM clerk", theirs_), kSuccess);
  beginRequest();
  EXPECT_EQ(SQLExecute(held), kError);
  EXPECT_EQ(firstState(held), "42000");
}

// What the connection changes itself moves its version at once, inside the request too: its
// DDL, its handlers' changes and its rollbacks.
TEST_F(RequestVersion, TheConnectionsOwnChangesAreSeenInsideTheRequest) {
  beginRequest();
  EXPECT_EQ(listed(), (Rows{{"A"}}));
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE C(ID INTEGER)"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}, {"C"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}}));

  // A handler's change (DROP TABLE).
  ASSERT_EQ(exec("DROP TABLE B"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A"}}));
}

// With the caches off every read reads, so another connection's change is seen within the
// request it was made in.
TEST_F(RequestVersion, WithoutCachesNothingIsRemembered) {
  setCachesEnabled(false);
  beginRequest();
  EXPECT_EQ(listed(), (Rows{{"A"}}));
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)", theirs_), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A"}, {"B"}}));
  engine::Connection& mine = connectionOf(dbc_);
  const auto first = mine.catalog.now(mine);
  EXPECT_NE(mine.catalog.now(mine), first);
}

// A version part that could not be read (a database not attached yet) is not remembered: the
// next read of the same request reads again, and finds it once it can be read.
TEST(RequestVersionUnread, APartThatCannotBeReadIsReadAgainInTheSameRequest) {
  engine::Engine engine(EngineSettings{});
  engine::Connection c(engine, 1, 1);
  ASSERT_EQ(sqlite3_open(":memory:", &c.db), SQLITE_OK);
  const std::string later = "LATER";
  beginRequest();
  const auto unread = c.catalog.now(c, later);
  EXPECT_NE(c.catalog.now(c, later), unread);
  ASSERT_EQ(sqlite3_exec(c.db, "ATTACH ':memory:' AS LATER", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto attached = c.catalog.now(c, later);
  EXPECT_EQ(c.catalog.now(c, later), attached);
  // The connection's own change moves the version inside the request.
  c.catalog.invalidateKept();
  EXPECT_NE(c.catalog.now(c, later), attached);
  c.catalog.clear();
}

// A read executed in the version's read transaction answers its own failure: a table another
// connection dropped since the prepare.
TEST_F(RequestVersion, AHeldReadOfATableDroppedSinceAnswersItsOwnFailure) {
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  HSTMT held = statement();
  ASSERT_EQ(SQLPrepare(held, "SELECT ID FROM B", kNts), kSuccess);
  ASSERT_EQ(exec("DROP TABLE B", theirs_), kSuccess);
  for (bool numbered : {false, true}) {
    if (numbered) beginRequest();
    EXPECT_EQ(SQLExecute(held), kError);
    const std::vector<Diag> records = errors(kNullHandle, kNullHandle, held);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "S0002");
    EXPECT_NE(records[0].message.find("no such table: B"), std::string::npos) << records[0].message;
  }
}

// Another connection's commit made between this connection's version read and the step of its
// write: in the read transaction the version began, the write is refused at once; it is made
// again as it is made alone.
struct CommitAtStep {
  sqlite3* other = nullptr;
  bool done = false;
};

int commitAtInsert(unsigned, void* data, void* stmt, void*) {
  auto* at = static_cast<CommitAtStep*>(data);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (!at->done && sql != nullptr && std::strncmp(sql, "INSERT INTO A", 13) == 0) {
    at->done = true;
    EXPECT_EQ(sqlite3_exec(at->other, "INSERT INTO B VALUES (1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  return 0;
}

TEST_F(RequestVersion, AWriteMeetingACommitAfterItsVersionReadRunsAsAlone) {
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  CommitAtStep at;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &at.other), SQLITE_OK);
  engine::Connection& mine = connectionOf(dbc_);
  HSTMT held = statement();
  ASSERT_EQ(SQLPrepare(held, "INSERT INTO A VALUES (7, 'x')", kNts), kSuccess);
  sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, commitAtInsert, &at);
  beginRequest();
  EXPECT_EQ(SQLExecute(held), kSuccess) << firstState(held);
  sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
  EXPECT_TRUE(at.done);
  int32_t count = -1;
  SQLRowCount(held, &count);
  EXPECT_EQ(count, 1);
  beginRequest();
  EXPECT_EQ(rows("SELECT X FROM A WHERE ID = 7"), (Rows{{"x"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM B"), (Rows{{"1"}}));

  // Another connection's write lock: the write waits the busy time-out, then answers 40001 and
  // changes nothing.
  ASSERT_EQ(sqlite3_exec(at.other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  beginRequest();
  EXPECT_EQ(SQLExecute(held), kError);
  EXPECT_EQ(firstState(held), "40001");
  ASSERT_EQ(sqlite3_exec(at.other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(at.other);
  beginRequest();
  EXPECT_EQ(rows("SELECT count(*) FROM A WHERE ID = 7"), (Rows{{"1"}}));
}

// Another connection commits at the first step of a client's change of A.
int commitAtChangeOfA(unsigned, void* data, void* stmt, void*) {
  auto* at = static_cast<CommitAtStep*>(data);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (!at->done && sql != nullptr &&
      (std::strstr(sql, "INTO A") != nullptr || std::strstr(sql, "UPDATE A") != nullptr)) {
    at->done = true;
    EXPECT_EQ(sqlite3_exec(at->other, "INSERT INTO B VALUES (1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  return 0;
}

// Every form of an autocommit client's row change, run directly or prepared, joins the read of
// its version read; where another connection commits between that read and its step it is made
// again as a transaction of its own, lands once and answers the rows it changed.
TEST_F(RequestVersion, EveryFormOfARowChangeJoinsItsReadAndIsMadeAgainAfterACommitBesideIt) {
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  ASSERT_TRUE(openAccount()->addProcedure("ADDA", 1, "INSERT INTO A(X) VALUES (?1)").ok);
  struct Form {
    const char* what;
    std::string sql;
    int32_t count;
    std::string landed;  // 1 once it landed, once
    bool deferred;       // the cursor sends a REPLACE and a WITH as SQLPrepare alone, which runs
  };
  engine::Connection& mine = connectionOf(dbc_);
  CommitAtStep at;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &at.other), SQLITE_OK);
  for (const bool prepared : {false, true}) {
    const std::string n = prepared ? "2" : "1";
    const Form forms[] = {
        {"INSERT", "INSERT INTO A(X) VALUES ('i" + n + "')", 1,
         "SELECT count(*) FROM A WHERE X = 'i" + n + "'", true},
        {"REPLACE", "REPLACE INTO A(X) VALUES ('r" + n + "')", 1,
         "SELECT count(*) FROM A WHERE X = 'r" + n + "'", false},
        {"INSERT ... RETURNING", "INSERT INTO A(X) VALUES ('a" + n + "'), ('b" + n + "') RETURNING ID",
         2, "SELECT count(*) = 2 FROM A WHERE X IN ('a" + n + "', 'b" + n + "')", true},
        {"UPDATE ... RETURNING",
         "UPDATE A SET X = 'u' || X WHERE X IN ('a" + n + "', 'b" + n + "') RETURNING X", 2,
         "SELECT count(*) = 2 FROM A WHERE X IN ('ua" + n + "', 'ub" + n + "')", true},
        {"WITH ... INSERT",
         "WITH N(V) AS (SELECT 'w" + n + "') INSERT INTO A(X) SELECT V FROM N", 1,
         "SELECT count(*) FROM A WHERE X = 'w" + n + "'", false},
        {"CALL", "CALL ADDA('p" + n + "')", 1, "SELECT count(*) FROM A WHERE X = 'p" + n + "'",
         true},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(form.what) + (prepared ? " prepared" : " run directly"));
      const uint64_t joined = mine.transaction.joinedReads();
      const uint64_t madeAgain = mine.transaction.madeAgain();
      at.done = false;
      HSTMT stmt = statement();
      sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, commitAtChangeOfA, &at);
      beginRequest();
      const RETCODE rc = prepared ? SQLPrepare(stmt, form.sql.c_str(), kNts)
                                  : SQLExecDirect(stmt, form.sql.c_str(), kNts);
      EXPECT_EQ(rc, kSuccess) << firstState(stmt);
      if (prepared && form.deferred) {
        EXPECT_FALSE(at.done) << "nothing steps at a prepare";
        beginRequest();
        EXPECT_EQ(SQLExecute(stmt), kSuccess) << firstState(stmt);
      }
      sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
      EXPECT_TRUE(at.done);
      int32_t count = -1;
      EXPECT_EQ(SQLRowCount(stmt, &count), kSuccess);
      EXPECT_EQ(count, form.count);
      EXPECT_EQ(mine.transaction.joinedReads(), joined + 1) << "joined its read";
      EXPECT_EQ(mine.transaction.madeAgain(), madeAgain + 1) << "made again on its own";
      SQLFreeStmt(stmt, kDrop);
      beginRequest();
      EXPECT_EQ(rows(form.landed), (Rows{{"1"}}));
    }
  }
  beginRequest();
  EXPECT_EQ(rows("SELECT count(*) FROM B"), (Rows{{"12"}}));
  sqlite3_close(at.other);
}

// Counts the transactions a connection begins: each statement that starts while the connection
// has none open begins one.
int countTransactionsBegun(unsigned, void* count, void* stmt, void*) {
  if (sqlite3_txn_state(sqlite3_db_handle(static_cast<sqlite3_stmt*>(stmt)), nullptr) ==
      SQLITE_TXN_NONE)
    ++*static_cast<int*>(count);
  return 0;
}

// A read run directly or prepared reads its version, its program's description and (run) its
// rows in one read transaction; a write refused in it is made again in its own, so that it waits
// for another connection's lock and sees what that committed since the version read.
TEST_F(RequestVersion, ARequestBeginsOneTransactionAndARefusedWriteItsOwn) {
  engine::Connection& mine = connectionOf(dbc_);
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  int begun = 0;
  auto begunBy = [&](const std::function<void()>& request) {
    beginRequest();
    sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, countTransactionsBegun, &begun);
    begun = 0;
    request();
    sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
    return begun;
  };
  HSTMT prepared = statement();
  for (int round = 0; round < 2; ++round) {  // the second takes the kept program
    EXPECT_EQ(begunBy([&] {
                EXPECT_EQ(rows("SELECT ID, X FROM A WHERE ID = 1"), Rows{});
              }),
              1);
    EXPECT_EQ(begunBy([&] {
                EXPECT_EQ(SQLPrepare(prepared, "SELECT ID FROM A WHERE ID = 2", kNts), kSuccess);
              }),
              1);
  }

  // A plain write, held or run directly, steps in the read its version read began.
  HSTMT write = statement();
  ASSERT_EQ(SQLPrepare(write, "INSERT INTO B VALUES (0)", kNts), kSuccess);
  EXPECT_EQ(begunBy([&] { EXPECT_EQ(SQLExecute(write), kSuccess) << firstState(write); }), 1);
  EXPECT_EQ(begunBy([&] { EXPECT_EQ(exec("INSERT INTO B VALUES (0)"), kSuccess); }), 1);
  ASSERT_EQ(exec("DELETE FROM B"), kSuccess);

  // Another connection's commit between the version read and the step of a write run directly.
  CommitAtStep at;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &at.other), SQLITE_OK);
  sqlite3_trace_v2(mine.db, SQLITE_TRACE_STMT, commitAtInsert, &at);
  beginRequest();
  EXPECT_EQ(exec("INSERT INTO A VALUES (8, 'y')"), kSuccess);
  sqlite3_trace_v2(mine.db, 0, nullptr, nullptr);
  EXPECT_TRUE(at.done);
  ASSERT_EQ(sqlite3_exec(at.other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  beginRequest();
  HSTMT direct = statement();
  EXPECT_EQ(SQLExecDirect(direct, "INSERT INTO A VALUES (9, 'z')", kNts), kError);
  EXPECT_EQ(firstState(direct), "40001");
  ASSERT_EQ(sqlite3_exec(at.other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(at.other);
  beginRequest();
  EXPECT_EQ(rows("SELECT ID FROM A WHERE ID > 7 ORDER BY ID"), (Rows{{"8"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM B"), (Rows{{"1"}}));
}

// The most a statement start of a connection found schema S in: none, read or write.
int highestStateOfS(unsigned, void* highest, void* stmt, void*) {
  int& seen = *static_cast<int*>(highest);
  seen = std::max(seen, sqlite3_txn_state(sqlite3_db_handle(static_cast<sqlite3_stmt*>(stmt)), "S"));
  return 0;
}

// A write of main locks main alone, run directly or prepared: it never writes an attached schema
// it does not change (as a transaction begun for the whole connection would), so another
// connection writing that schema neither delays nor refuses it.
TEST_F(RequestVersion, AWriteOfMainTakesNoLockOfAnAttachedSchema) {
  ASSERT_TRUE(openAccount()->createSchema("S", false).ok);
  const HDBC attached = connect();
  ASSERT_NE(attached, kNullHandle);
  ASSERT_EQ(connectionOf(attached).schemas.size(), 1u);
  const HSTMT direct = statement(attached);
  const HSTMT held = statement(attached);
  int id = 0;
  auto insertBothWays = [&] {
    beginRequest();
    const std::string text = "INSERT INTO A VALUES (" + std::to_string(++id) + ", 'v')";
    EXPECT_EQ(SQLExecDirect(direct, text.c_str(), kNts), kSuccess) << firstState(direct);
    beginRequest();
    ASSERT_EQ(SQLPrepare(held, "INSERT INTO A SELECT max(ID) + 1, 'w' FROM A", kNts), kSuccess)
        << firstState(held);
    ++id;
    beginRequest();
    EXPECT_EQ(SQLExecute(held), kSuccess) << firstState(held);
  };
  int highest = SQLITE_TXN_NONE;
  sqlite3_trace_v2(connectionOf(attached).db, SQLITE_TRACE_STMT, highestStateOfS, &highest);
  insertBothWays();
  sqlite3_trace_v2(connectionOf(attached).db, 0, nullptr, nullptr);
  EXPECT_NE(highest, SQLITE_TXN_WRITE);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/schemas/S.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  insertBothWays();
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  beginRequest();
  EXPECT_EQ(rows("SELECT count(*) FROM A"), (Rows{{std::to_string(id)}}));
}

// A plain write that fails, or whose commit fails, answers as it does alone, held or run
// directly, and leaves the connection in no transaction: nothing of it stands, and another
// connection takes the write lock at once.
TEST_F(RequestVersion, AFailedWriteOrCommitAnswersAsAloneAndLeavesNothingOpen) {
  ASSERT_EQ(exec("CREATE TABLE P(ID INTEGER PRIMARY KEY)"), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE K(ID INTEGER PRIMARY KEY, "
                 "P INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)"),
            kSuccess);
  ASSERT_EQ(exec("INSERT INTO A VALUES (1, 'one')"), kSuccess);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &other), SQLITE_OK);
  engine::Connection& mine = connectionOf(dbc_);
  struct Case {
    const char* sql;
    const char* message;
  };
  // The second fails only at its commit: its key is checked at the end of the transaction.
  constexpr Case kCases[] = {
      {"INSERT INTO A VALUES (1, 'again')", "UNIQUE constraint failed: A.ID"},
      {"INSERT INTO K VALUES (1, 99)", "FOREIGN KEY constraint failed"},
  };
  for (const Case& failing : kCases) {
    SCOPED_TRACE(failing.sql);
    const HSTMT held = statement();
    ASSERT_EQ(SQLPrepare(held, failing.sql, kNts), kSuccess);
    for (const bool direct : {false, true}) {
      beginRequest();
      const HSTMT stmt = direct ? statement() : held;
      EXPECT_EQ(direct ? SQLExecDirect(stmt, failing.sql, kNts) : SQLExecute(stmt), kError);
      const std::vector<Diag> records = errors(kNullHandle, kNullHandle, stmt);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].state, "23000");
      EXPECT_NE(records[0].message.find(failing.message), std::string::npos) << records[0].message;
      EXPECT_FALSE(mine.inTransaction());
      EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
  }
  sqlite3_close(other);
  beginRequest();
  EXPECT_EQ(rows("SELECT count(*) FROM K"), (Rows{{"0"}}));
  EXPECT_EQ(rows("SELECT X FROM A"), (Rows{{"one"}}));
}

// A RETURNING runs to its end at its execute, as any write, and answers the rows it changed with
// no result set: nothing of the client is left writing, and a plain write after it lands beside
// it, joined to its read or on its own.
TEST_F(RequestVersion, AReturningRunsToItsEndAndAWriteBesideItLands) {
  beginRequest();
  const HSTMT returning = statement();
  ASSERT_EQ(SQLExecDirect(returning, "INSERT INTO A(X) VALUES ('r1'), ('r2') RETURNING ID", kNts),
            kSuccess)
      << firstState(returning);
  int32_t count = 0;
  EXPECT_EQ(SQLRowCount(returning, &count), kSuccess);
  EXPECT_EQ(count, 2);
  int16_t columns = -1;
  EXPECT_EQ(SQLNumResultCols(returning, &columns), kSuccess);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(SQLFetch(returning), kError);
  EXPECT_EQ(firstState(returning), "24000");
  for (const bool direct : {false, true}) {
    beginRequest();
    const HSTMT stmt = statement();
    const char* sql = "INSERT INTO A(X) VALUES ('plain')";
    if (!direct) {
      ASSERT_EQ(SQLPrepare(stmt, sql, kNts), kSuccess);
    }
    EXPECT_EQ(direct ? SQLExecDirect(stmt, sql, kNts) : SQLExecute(stmt), kSuccess)
        << firstState(stmt);
  }
  SQLFreeStmt(returning, kClose);
  beginRequest();
  EXPECT_EQ(rows("SELECT X FROM A ORDER BY ID"), (Rows{{"r1"}, {"r2"}, {"plain"}, {"plain"}}));
}

}  // namespace
}  // namespace qbx
