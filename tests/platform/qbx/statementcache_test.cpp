// The connection's kept prepared statements: the same text prepared again and again answers as a
// fresh prepare does, with the cache on and with every cache off, after another connection
// changed the table's columns, revoked the grant the statement was judged by, after the
// connection's own change was rolled back, or while a statement fails.

#include <sqlite3.h>

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"

namespace qbx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kSetup =
    "CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
    "INSERT INTO T VALUES (1, 'one'), (2, 'two');";

class StatementCacheTest : public EngineTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setCachesEnabled(GetParam());
    makeAccount(kSetup);
  }
  void TearDown() override {
    EngineTest::TearDown();
    setCachesEnabled(true);
  }

  // Prepares the text on `stmt` and executes it; its rows, or the first state of its failure.
  Rows preparedRows(HSTMT stmt, const std::string& sql) {
    if (SQLPrepare(stmt, sql.c_str(), kNts) != kSuccess) return {{firstState(stmt)}};
    if (SQLExecute(stmt) != kSuccess) return {{firstState(stmt)}};
    Rows out;
    int16_t columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQLFetch(stmt) == kSuccess) {
      auto& row = out.emplace_back();
      for (int16_t c = 1; c <= columns; ++c) {
        char cell[64] = {};
        int32_t indicator = 0;
        SQLGetData(stmt, c, kCChar, cell, sizeof cell, &indicator);
        row.push_back(indicator == kNullData ? "NULL" : cell);
      }
    }
    SQLFreeStmt(stmt, kClose);
    return out;
  }
};

TEST_P(StatementCacheTest, SameTextFollowsAnotherConnectionsSchemaChange) {
  HSTMT mine = statement();
  const char* sql = "SELECT * FROM T WHERE ID = 1";
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one"}})) << round;
  HSTMT theirs = statement(connect());
  ASSERT_EQ(exec("ALTER TABLE T ADD W TEXT DEFAULT 'w'", theirs), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one", "w"}}));
  ASSERT_EQ(exec("DROP TABLE T", theirs), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"S0002"}}));
  ASSERT_EQ(exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, X TEXT)", theirs), kSuccess);
  ASSERT_EQ(exec("INSERT INTO T VALUES (1, 'new')", theirs), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "new"}}));
}

// The statement kept from bob's allowed prepare is judged again once the grant is gone, and once
// it is back.
TEST_P(StatementCacheTest, RevokedGrantRefusesTheSameTextAgain) {
  ASSERT_TRUE(openAccount()->setEnforceGrants(true).ok);
  ASSERT_TRUE(openAccount()->addUser("bob", "pw2", false).ok);
  ASSERT_EQ(exec("GRANT SELECT ON T TO \"bob\""), kSuccess);
  HSTMT bob = statement(connect("bob", "pw2"));
  const char* sql = "SELECT V FROM T WHERE ID = 2";
  EXPECT_EQ(preparedRows(bob, sql), (Rows{{"two"}}));
  EXPECT_EQ(preparedRows(bob, sql), (Rows{{"two"}}));
  ASSERT_EQ(exec("REVOKE SELECT ON T FROM \"bob\""), kSuccess);
  EXPECT_EQ(preparedRows(bob, sql), (Rows{{"42000"}}));
  EXPECT_EQ(preparedRows(bob, sql), (Rows{{"42000"}}));
  ASSERT_EQ(exec("GRANT SELECT ON T TO \"bob\""), kSuccess);
  EXPECT_EQ(preparedRows(bob, sql), (Rows{{"two"}}));
}

// A failed execution leaves nothing that changes the next one's answer.
TEST_P(StatementCacheTest, FailedInsertAnswersAlikeEachTime) {
  HSTMT mine = statement();
  const char* duplicate = "INSERT INTO T VALUES (1, 'again')";
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(preparedRows(mine, duplicate), (Rows{{"23000"}})) << round;
    EXPECT_EQ(exec(duplicate, mine), kError) << round;
  }
  EXPECT_EQ(preparedRows(mine, "INSERT INTO T VALUES (3, 'three')"), Rows{});
  EXPECT_EQ(rows("SELECT count(*) FROM T"), (Rows{{"3"}}));
}

// The connection's own change of the table inside a transaction, and its rollback, which puts
// main's schema back where it stood when the statement was first kept.
TEST_P(StatementCacheTest, SameTextFollowsTheConnectionsOwnRolledBackChange) {
  HSTMT mine = statement();
  const char* sql = "SELECT * FROM T WHERE ID = 1";
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("ALTER TABLE T ADD W TEXT DEFAULT 'w'", mine), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one", "w"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one"}})) << round;
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("ALTER TABLE T ADD X TEXT DEFAULT 'x'", mine), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one", "x"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(preparedRows(mine, sql), (Rows{{"1", "one"}}));
}

// An index on json_extract, which SQLite reads only in a trusted schema, made by a plain handle:
// after another connection's change of the schema, and after a rollback (which makes SQLite read
// the schema again), the connection reads it as its open did.
TEST_P(StatementCacheTest, AnIndexOnJsonExtractStaysReadableAfterChangesAndRollbacks) {
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &plain), SQLITE_OK);
  auto plainSql = [&](const char* sql) {
    EXPECT_EQ(sqlite3_exec(plain, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  plainSql("CREATE TABLE J (ID INTEGER PRIMARY KEY, V TEXT)");
  plainSql("INSERT INTO J VALUES (1, '{\"k\":1}'), (2, '{\"k\":2}')");
  plainSql("CREATE INDEX J_K ON J (json_extract(V, '$.k'))");
  const HDBC dbc = connect();
  HSTMT mine = statement(dbc);
  const char* lookup = "SELECT ID FROM J WHERE json_extract(V, '$.k') = 2";
  EXPECT_EQ(preparedRows(mine, lookup), (Rows{{"2"}}));
  plainSql("CREATE TABLE J2 (A INTEGER)");
  EXPECT_EQ(preparedRows(mine, lookup), (Rows{{"2"}}));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(SQLTransact(env_, dbc, kBegin), kSuccess);
    EXPECT_EQ(preparedRows(mine, "UPDATE T SET V = 'x' WHERE ID = 1"), Rows{});
    ASSERT_EQ(SQLTransact(env_, dbc, kRollback), kSuccess);
    EXPECT_EQ(preparedRows(mine, lookup), (Rows{{"2"}})) << round;
    plainSql(round == 0 ? "DROP TABLE J2" : "CREATE TABLE J3 (A INTEGER)");
    EXPECT_EQ(preparedRows(mine, lookup), (Rows{{"2"}})) << round;
  }
  sqlite3_close(plain);
}

INSTANTIATE_TEST_SUITE_P(CachesOnAndOff, StatementCacheTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Kept" : "AllCachesOff";
                         });

}  // namespace
}  // namespace qbx
