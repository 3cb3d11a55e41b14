// A positioned change on a row its cursor read ahead (an earlier positioned change read the
// cursor's remaining rows), after another connection committed: the rows were read in a read
// transaction long ended, so the engine proves the row at the rowid is the fetched one before it
// changes it. The server closes such a cursor after a change in autocommit; the engine's own
// callers keep it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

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

// A cursor that reads one column of a table without a key changes each row it fetches, with the
// session's other writes between, in either commit mode (the engine keeps the cursor across an
// autocommit commit, where the server closes it): none of them can give the fetched rowid to
// another row, so each change answers one row, and the fetched rows alone change. A text with
// CURRENT OF is a positioned change, "fetch" the cursor's next row; any other text runs on a
// statement of its own.
TEST_F(PositionedRowTest, TheLoopChangesEachFetchedRowInEitherCommitMode) {
  struct Case {
    const char* name;
    const char* made;  // beside the table and LOG
    std::vector<const char*> steps;
    const char* after;  // the table, then LOG
  };
  const Case cases[] = {
      {"the loop",
       "",
       {"UPDATE W SET TAG = 1 WHERE CURRENT OF PC", "fetch",
        "UPDATE W SET TAG = 2 WHERE CURRENT OF PC"},
       "1:1 2:2 3:30 / "},
      {"the same row twice",
       "",
       {"UPDATE W SET TAG = 1 WHERE CURRENT OF PC", "UPDATE W SET TAG = TAG + 1 WHERE CURRENT OF PC"},
       "1:2 2:20 3:30 / "},
      {"another table between",
       "",
       {"INSERT INTO LOG VALUES (9)", "UPDATE W SET TAG = 1 WHERE CURRENT OF PC"},
       "1:1 2:20 3:30 / 9 "},
      {"a positioned DELETE, then the next row's UPDATE",
       "",
       {"DELETE FROM W WHERE CURRENT OF PC", "fetch", "UPDATE W SET TAG = 2 WHERE CURRENT OF PC"},
       "2:2 3:30 / "},
      {"a trigger on the cursor's table writes another table",
       "CREATE TRIGGER WLOG AFTER UPDATE ON W BEGIN INSERT INTO LOG VALUES (new.ID); END",
       {"UPDATE W SET TAG = 1 WHERE CURRENT OF PC", "fetch",
        "UPDATE W SET TAG = 2 WHERE CURRENT OF PC"},
       "1:1 2:2 3:30 / 1 2 "},
      {"the whole loop over every row",
       "",
       {"UPDATE W SET TAG = 1 WHERE CURRENT OF PC", "fetch",
        "UPDATE W SET TAG = 2 WHERE CURRENT OF PC", "fetch",
        "UPDATE W SET TAG = 3 WHERE CURRENT OF PC"},
       "1:1 2:2 3:3 / "},
  };
  for (bool autocommit : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (autocommit ? ", autocommit" : ", manual commit"));
      plainSql(std::string("DROP TRIGGER IF EXISTS WLOG; DROP TABLE IF EXISTS LOG;"
                           "CREATE TABLE LOG (N INTEGER); DELETE FROM W;"
                           "INSERT INTO W VALUES (1, 10), (2, 20), (3, 30);") +
               c.made);
      if (!autocommit) {
        ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
      }
      HSTMT cursor = statement();
      ASSERT_EQ(SQLExecDirect(cursor, "SELECT ID FROM W", kNts), kSuccess);
      ASSERT_EQ(SQLFetch(cursor), kSuccess);
      HSTMT other = statement();
      // A step refused ends its case's steps, not the other cases.
      [&] {
        for (const std::string step : c.steps) {
          SCOPED_TRACE(step);
          if (step == "fetch") {
            ASSERT_EQ(SQLFetch(cursor), kSuccess);
            continue;
          }
          const RETCODE rc = SQLExecDirect(other, step.c_str(), kNts);
          ASSERT_EQ(rc, kSuccess) << (rc == kError ? firstState(other) : "");
          if (step.find("CURRENT OF") == std::string::npos) continue;
          int32_t count = 0;
          SQLRowCount(other, &count);
          EXPECT_EQ(count, 1);
        }
      }();
      if (!autocommit) {
        EXPECT_EQ(SQLTransact(env_, dbc_, kCommit), kSuccess);
      }
      std::string log;
      for (const auto& row : rows("SELECT N FROM LOG")) log += row[0] + " ";
      EXPECT_EQ(tags() + "/ " + log, c.after);
      SQLFreeStmt(cursor, kDrop);
      SQLFreeStmt(other, kDrop);
    }
  }
}

// A virtual table's writes pass the hook that notes the session's own INSERTs by: after the
// fetched row of an R*Tree was deleted and another inserted with its rowid, the change is
// refused as after any move, in either commit mode. The first change reads the cursor's rows
// ahead, which ends its read of the table: an R*Tree takes no write while one is open.
TEST_F(PositionedRowTest, AVirtualTablesRowidGivenToAnotherRowIsAMove) {
  for (bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "autocommit" : "manual commit");
    plainSql(
        "DROP TABLE IF EXISTS R; CREATE VIRTUAL TABLE R USING rtree(ID, LOW, HIGH);"
        "INSERT INTO R VALUES (1, 0, 1), (2, 0, 2), (3, 0, 3)");
    if (!autocommit) {
      ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
    }
    HSTMT cursor = statement();
    ASSERT_EQ(SQLExecDirect(cursor, "SELECT HIGH FROM R WHERE ID >= 2", kNts), kSuccess);
    ASSERT_EQ(SQLFetch(cursor), kSuccess);
    HSTMT other = statement();
    for (const char* sql : {"UPDATE R SET HIGH = 4 WHERE CURRENT OF PC", "DELETE FROM R WHERE ID = 2",
                            "INSERT INTO R VALUES (2, 0, 9)"}) {
      ASSERT_EQ(SQLExecDirect(other, sql, kNts), kSuccess) << sql;
    }
    EXPECT_EQ(SQLExecDirect(other, "UPDATE R SET HIGH = 5 WHERE CURRENT OF PC", kNts), kError);
    EXPECT_EQ(firstState(other), "40001");
    if (!autocommit) {
      EXPECT_EQ(SQLTransact(env_, dbc_, kCommit), kSuccess);
    }
    std::string rowsNow;
    for (const auto& row : rows("SELECT ID, HIGH FROM R")) rowsNow += row[0] + ":" + row[1] + " ";
    EXPECT_EQ(rowsNow, "1:1 3:3 2:9 ");
    SQLFreeStmt(cursor, kDrop);
    SQLFreeStmt(other, kDrop);
  }
}

}  // namespace
}  // namespace qbx
