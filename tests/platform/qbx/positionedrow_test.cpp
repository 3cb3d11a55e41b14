// A positioned change on a row its cursor read ahead (an earlier positioned change read the
// cursor's remaining rows), after another connection committed: the rows were read in a read
// transaction long ended, so the engine proves the row at the rowid is the fetched one before it
// changes it. The server closes such a cursor after a change in autocommit; the engine's own
// callers keep it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "enginefixture.h"

namespace qbx {
namespace {

class PositionedRowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE W (ID INTEGER, TAG INTEGER);");
  }
  static std::string tenRows() {
    std::string sql = "DELETE FROM W;";
    for (int i = 1; i <= 10; ++i)
      sql += "INSERT INTO W VALUES (" + std::to_string(i) + ", " + std::to_string(10 * i) + ");";
    return sql;
  }

  void plainSql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
  std::string tags() {
    std::string out;
    for (const auto& row : rows("SELECT ID, TAG FROM W ORDER BY ID"))
      out += row[0] + ":" + row[1] + " ";
    return out;
  }

  // The cursor stands on ID 5, read ahead by a change of ID 4 that changed nothing.
  HSTMT standOnFiveReadAhead() {
    HSTMT cursor = statement();
    EXPECT_EQ(SQLExecDirect(cursor, "SELECT * FROM W WHERE ID >= 4 ORDER BY ID", kNts), kSuccess);
    EXPECT_EQ(SQLFetch(cursor), kSuccess);
    EXPECT_EQ(exec("UPDATE W SET TAG = TAG WHERE CURRENT OF PC"), kSuccess);
    EXPECT_EQ(SQLFetch(cursor), kSuccess);
    int32_t id = 0;
    int32_t indicator = 0;
    SQLGetData(cursor, 1, kCLong, &id, 4, &indicator);
    EXPECT_EQ(id, 5);
    return cursor;
  }
};

TEST_F(PositionedRowTest, ARowReadAheadIsChangedOnlyWhereItIsStillTheFetchedOne) {
  struct Case {
    const char* other;  // another connection's change, or none
    bool changes;
    const char* after;  // the table after the UPDATE
  };
  const Case cases[] = {
      {"", true, "1:10 2:20 3:30 4:40 5:51 6:60 7:70 8:80 9:90 10:100 "},
      {"UPDATE W SET TAG = 99 WHERE ID = 9", true,
       "1:10 2:20 3:30 4:40 5:51 6:60 7:70 8:80 9:99 10:100 "},
      {"DELETE FROM W WHERE ID <= 3; VACUUM", false, "4:40 5:50 6:60 7:70 8:80 9:90 10:100 "},
      {"UPDATE W SET TAG = 99 WHERE ID = 5", false,
       "1:10 2:20 3:30 4:40 5:99 6:60 7:70 8:80 9:90 10:100 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    plainSql(tenRows());
    HSTMT cursor = standOnFiveReadAhead();
    if (*c.other) plainSql(c.other);
    HSTMT change = statement();
    const RETCODE rc = SQLExecDirect(change, "UPDATE W SET TAG = 51 WHERE CURRENT OF PC", kNts);
    if (c.changes) {
      EXPECT_EQ(rc, kSuccess);
    } else {
      EXPECT_EQ(rc, kError);
      EXPECT_EQ(firstState(change), "40001");
    }
    EXPECT_EQ(tags(), c.after);
    SQLFreeStmt(cursor, kDrop);
    SQLFreeStmt(change, kDrop);
  }
}

}  // namespace
}  // namespace qbx
