// A positioned UPDATE or DELETE through the real qdodbcsrv on tables whose own columns take the
// names SQLite reads a rowid by (rowid, _rowid_, oid), and after the session's own DELETE and
// INSERT (or a trigger's INSERT, or a change of a rowid) gave the fetched rowid to another row:
// the change hits the row its cursor fetched and no other, or is refused and changes nothing, in
// either commit mode. And where none of the session's own changes can have given a rowid away
// (its positioned changes, its writes to other tables, a trigger's), the loop that fetches a row
// and changes it, then the next, changes each fetched row.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::cellNumber;
using handlertest::Cells;

enum class Outcome {
  Changed,  // the fetched row, and only it, answered as one row
  Refused,  // an error or no row, nothing changed
};

struct Case {
  const char* name;
  const char* table;
  const char* made;              // the table and its rows, on a plain handle
  const char* select;            // the cursor's, which stands on its first row
  std::vector<const char*> own;  // the session's statements between the fetch and the change
  const char* before;            // the rows as the session's statements leave them
  Outcome outcome;
  const char* updated;  // after SET V = 'z' where it changes
  const char* deleted;  // after the DELETE where it changes
};

const Case kCases[] = {
    {"a column named rowid",
     "R",
     "CREATE TABLE R (rowid INTEGER, V TEXT);"
     "INSERT INTO R VALUES (1, 'a'), (1, 'b'), (2, 'c')",
     "SELECT * FROM R",
     {},
     "1:a 1:b 2:c",
     Outcome::Changed,
     "1:z 1:b 2:c",
     "1:b 2:c"},
    {"a column named _ROWID_",
     "R",
     "CREATE TABLE R (_ROWID_ INTEGER, V TEXT);"
     "INSERT INTO R VALUES (1, 'a'), (1, 'b'), (2, 'c')",
     "SELECT * FROM R",
     {},
     "1:a 1:b 2:c",
     Outcome::Changed,
     "1:z 1:b 2:c",
     "1:b 2:c"},
    {"columns named RowId and _rowid_",
     "R",
     "CREATE TABLE R (\"RowId\" INTEGER, _rowid_ INTEGER, "
     "V TEXT); INSERT INTO R VALUES (1, 1, 'a'), (1, 1, 'b'), (2, 2, 'c')",
     "SELECT V FROM R",
     {},
     "1:1:a 1:1:b 2:2:c",
     Outcome::Changed,
     "1:1:z 1:1:b 2:2:c",
     "1:1:b 2:2:c"},
    {"columns named rowid, _rowid_ and oid",
     "R",
     "CREATE TABLE R (rowid INTEGER, _rowid_ INTEGER, "
     "oid INTEGER, V TEXT); INSERT INTO R VALUES (1, 1, 1, 'a'), (1, 1, 1, 'b'), (2, 2, 2, 'c')",
     "SELECT * FROM R",
     {},
     "1:1:1:a 1:1:1:b 2:2:2:c",
     Outcome::Refused,
     "",
     ""},
    {"the session's own DELETE and INSERT reuse the fetched rowid",
     "W3",
     "CREATE TABLE W3 (ID INTEGER, V TEXT); INSERT INTO W3 VALUES (1, 'a'), (2, 'b'), (3, 'c')",
     "SELECT ID, V FROM W3 WHERE ID = 3",
     {"DELETE FROM W3 WHERE ID = 3", "INSERT INTO W3 VALUES (99, 'n')"},
     "1:a 2:b 99:n",
     Outcome::Refused,
     "",
     ""},
    {"a trigger's INSERT reuses the fetched rowid",
     "W3",
     "CREATE TABLE W3 (ID INTEGER, V TEXT); INSERT INTO W3 VALUES (1, 'a'), (2, 'b'), (3, 'c');"
     "DROP TABLE IF EXISTS T3; CREATE TABLE T3 (N INTEGER);"
     "CREATE TRIGGER T3W3 AFTER INSERT ON T3 BEGIN INSERT INTO W3 VALUES (new.N, 'n'); END",
     "SELECT ID, V FROM W3 WHERE ID = 3",
     {"DELETE FROM W3 WHERE ID = 3", "INSERT INTO T3 VALUES (99)"},
     "1:a 2:b 99:n",
     Outcome::Refused,
     "",
     ""},
    {"another row takes the fetched rowid",
     "W3",
     "CREATE TABLE W3 (ID INTEGER, V TEXT); INSERT INTO W3 VALUES (1, 'a'), (2, 'b'), (3, 'c')",
     "SELECT ID, V FROM W3 WHERE ID = 3",
     {"DELETE FROM W3 WHERE ID = 3", "{native 'UPDATE W3 SET rowid = 3 WHERE ID = 1'}"},
     "2:b 1:a",
     Outcome::Refused,
     "",
     ""},
};

class PositionedIdentity : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    start("");
    reader_ = allocate();
    writer_ = allocate();
    other_ = allocate();
    ASSERT_EQ(ask(108, Cells().number(reader_).text("PC")).status->severity(), 0);
  }

  // Every row of the table in its rowid order, its cells joined by ':'.
  std::string rowsOf(const std::string& table) {
    sqlite3* db = nullptr;
    std::string rows;
    EXPECT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &stmt, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int k = 0; k < sqlite3_column_count(stmt); ++k) {
          const unsigned char* text = sqlite3_column_text(stmt, k);
          row += (k ? ":" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows += (rows.empty() ? "" : " ") + row;
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  void run(const Case& c, bool update, bool autocommit) {
    plainSql(std::string("DROP TABLE IF EXISTS ") + c.table + ";" + c.made);
    ASSERT_EQ(ask(103, Cells().number(102).number(autocommit ? 1 : 0)).status->severity(), 0);
    testclient::Response fetched =
        ask(122, Cells().number(reader_).text(c.select).null().number(1));
    ASSERT_EQ(fetched.status->severity(), 0) << fetched.status->message();
    ASSERT_TRUE(client().readRows().ok);
    for (const char* sql : c.own) {
      testclient::Response answer = ask(122, Cells().number(other_).text(sql).null().number(10));
      ASSERT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
    }
    const std::string change =
        update ? std::string("UPDATE ") + c.table + " SET V = 'z' WHERE CURRENT OF PC"
               : std::string("DELETE FROM ") + c.table + " WHERE CURRENT OF PC";
    testclient::Response answer =
        ask(122, Cells().number(writer_).text(change.c_str()).null().number(10));
    ASSERT_TRUE(answer.status);
    const Table* result = asTable(answer.result.get());
    const bool oneRow = answer.status->severity() == 0 && result && cellNumber(*result, 0, 2) == 1;
    if (!autocommit) {
      EXPECT_LT(ask(125, Cells().number(0).number(1)).status->severity(), 4);
    }
    if (c.outcome == Outcome::Changed) {
      EXPECT_TRUE(oneRow) << answer.status->message();
      EXPECT_EQ(rowsOf(c.table), update ? c.updated : c.deleted);
    } else {
      EXPECT_FALSE(oneRow) << "a refused change answered one row";
      EXPECT_EQ(rowsOf(c.table), c.before) << "a refused change changed rows";
    }
    ask(105, Cells().number(reader_));
  }

  int32_t reader_ = 0;
  int32_t writer_ = 0;
  int32_t other_ = 0;
};

TEST_F(PositionedIdentity, TheChangeNamesOnlyTheFetchedRow) {
  for (bool autocommit : {true, false}) {
    for (bool update : {true, false}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (update ? ", UPDATE" : ", DELETE") +
                     (autocommit ? ", autocommit" : ", manual commit"));
        run(c, update, autocommit);
      }
    }
  }
}


// The loop of a named cursor in manual commit: rows fetched one at a time, each changed where the
// cursor stands, with the session's other statements between, then one COMMIT. Every positioned
// change answers one row, and exactly the fetched rows changed as asked. (In autocommit the server
// closes the cursor at each commit; the engine's own test runs the loop in both modes.)
enum class Does {
  Select,  // the cursor's statement, which stands on its first row
  Fetch,   // the cursor's next row
  Own,     // a statement of the session's on another cursor
  Change,  // a positioned change on the cursor
};

struct Step {
  Does does;
  const char* sql;
};

struct Loop {
  const char* name;
  const char* made;  // on a plain handle, after the tables NK and PK
  std::vector<Step> steps;
  std::vector<const char*> after;  // NK, PK and LOG as the steps leave them
};

constexpr const char* kLoopTables =
    "DROP TABLE IF EXISTS NK; DROP TABLE IF EXISTS PK; DROP TABLE IF EXISTS LOG;"
    "CREATE TABLE NK (A INTEGER, B VARCHAR(10)); INSERT INTO NK VALUES (1,'a'),(2,'b'),(3,'c');"
    "CREATE TABLE PK (K INTEGER PRIMARY KEY, V VARCHAR(10), W VARCHAR(10));"
    "INSERT INTO PK VALUES (1,'a','a'),(2,'b','b'); CREATE TABLE LOG (N INTEGER);";

const Loop kLoops[] = {
    {"the loop",
     "",
     {{Does::Select, "SELECT A FROM NK"},
      {Does::Change, "UPDATE NK SET B='x' WHERE CURRENT OF PC"},
      {Does::Fetch, nullptr},
      {Does::Change, "UPDATE NK SET B='y' WHERE CURRENT OF PC"}},
     {"1:x 2:y 3:c", "1:a:a 2:b:b", ""}},
    {"the same row twice",
     "",
     {{Does::Select, "SELECT K, V FROM PK"},
      {Does::Change, "UPDATE PK SET V='x' WHERE CURRENT OF PC"},
      {Does::Change, "UPDATE PK SET W='y' WHERE CURRENT OF PC"}},
     {"1:a 2:b 3:c", "1:x:y 2:b:b", ""}},
    {"another table between",
     "",
     {{Does::Select, "SELECT A FROM NK"},
      {Does::Own, "INSERT INTO PK VALUES (9,'l','l')"},
      {Does::Change, "UPDATE NK SET B='z' WHERE CURRENT OF PC"}},
     {"1:z 2:b 3:c", "1:a:a 2:b:b 9:l:l", ""}},
    {"a positioned DELETE, then the next row's UPDATE",
     "",
     {{Does::Select, "SELECT A FROM NK"},
      {Does::Change, "DELETE FROM NK WHERE CURRENT OF PC"},
      {Does::Fetch, nullptr},
      {Does::Change, "UPDATE NK SET B='y' WHERE CURRENT OF PC"}},
     {"2:y 3:c", "1:a:a 2:b:b", ""}},
    {"a trigger on the cursor's table writes another table",
     "CREATE TRIGGER NKLOG AFTER UPDATE ON NK BEGIN INSERT INTO LOG VALUES (new.A); END",
     {{Does::Select, "SELECT A FROM NK"},
      {Does::Change, "UPDATE NK SET B='x' WHERE CURRENT OF PC"},
      {Does::Fetch, nullptr},
      {Does::Change, "UPDATE NK SET B='y' WHERE CURRENT OF PC"}},
     {"1:x 2:y 3:c", "1:a:a 2:b:b", "1 2"}},
    {"the whole loop over every row",
     "",
     {{Does::Select, "SELECT A FROM NK"},
      {Does::Change, "UPDATE NK SET B='x' WHERE CURRENT OF PC"},
      {Does::Fetch, nullptr},
      {Does::Change, "UPDATE NK SET B='y' WHERE CURRENT OF PC"},
      {Does::Fetch, nullptr},
      {Does::Change, "UPDATE NK SET B='z' WHERE CURRENT OF PC"}},
     {"1:x 2:y 3:z", "1:a:a 2:b:b", ""}},
};

TEST_F(PositionedIdentity, EveryChangeOfTheLoopChangesTheFetchedRow) {
  ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
  for (const Loop& loop : kLoops) {
    SCOPED_TRACE(loop.name);
    plainSql(std::string(kLoopTables) + loop.made);
    // A step refused ends its case's steps, not the other cases.
    [&] {
      for (const Step& step : loop.steps) {
        SCOPED_TRACE(step.sql ? step.sql : "fetch");
        if (step.does == Does::Fetch) {
          ASSERT_TRUE(send(123, Cells().number(reader_).number(1)));
          testclient::RowBatch row = client().readRows();
          ASSERT_TRUE(row.ok) << row.error;
          ASSERT_EQ(row.values.size(), 1u) << "the cursor's next row";
          continue;
        }
        const int32_t cursor =
            step.does == Does::Select ? reader_ : step.does == Does::Own ? other_ : writer_;
        testclient::Response answer =
            ask(122, Cells().number(cursor).text(step.sql).null().number(1));
        ASSERT_EQ(answer.status->severity(), 0) << std::hex << answer.status->code() << " "
                                                << answer.status->message();
        if (step.does == Does::Select) {
          ASSERT_TRUE(client().readRows().ok);
        } else if (step.does == Does::Change) {
          const Table* result = asTable(answer.result.get());
          ASSERT_TRUE(result);
          EXPECT_EQ(cellNumber(*result, 0, 2), 1) << "one row changed";
        }
      }
    }();
    EXPECT_EQ(ask(125, Cells().number(0).number(1)).status->severity(), 0);
    EXPECT_EQ(rowsOf("NK"), loop.after[0]);
    EXPECT_EQ(rowsOf("PK"), loop.after[1]);
    EXPECT_EQ(rowsOf("LOG"), loop.after[2]);
    ask(105, Cells().number(reader_));
  }
}

}  // namespace
