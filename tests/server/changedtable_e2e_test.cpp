// A prepared statement whose table changed between its Prepare and its Execute, through the real
// qdodbcsrv: another connection (a plain SQLite handle, or a second session) adds, drops or
// renames a column or makes the table again. The description the answers carry, the rows under
// it and the row a positioned change hits are those of the statement as it runs now, never of the
// table it was prepared for; and an Execute after a refused Prepare runs nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::namesOf;
using handlertest::Cells;
using handlertest::texts;
using Names = std::vector<std::string>;

// 24000 as the cursor's diagnostics word it.
constexpr const char* kNotOnARow = "inapplicable to the specified cursor";

class ChangedTable : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    afresh();
  }
  // The table as each case starts from, and a session that has not met it yet.
  void afresh() {
    plainSql(
        "DROP TABLE IF EXISTS T2; CREATE TABLE T2 (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
        "INSERT INTO T2 VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    start("");
  }

  // A change past the engine, as the SQLite shell makes it.
  void plainSql(const std::string& sql) { handlertest::plainSql(dir_, sql); }

  std::vector<std::string> plainRows(const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        rows.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  testclient::Response prepare(int32_t cursor, const std::string& sql) {
    return ask(119, Cells().number(cursor).text(sql.c_str()));
  }
  void prepared(int32_t cursor, const std::string& sql) {
    testclient::Response answer = prepare(cursor, sql);
    ASSERT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }
  Names described(int32_t cursor) {
    testclient::Response answer = ask(120, Cells().number(cursor));
    EXPECT_EQ(answer.status->severity(), 0) << answer.status->message();
    const Table* both = asTable(answer.result.get());
    return both ? namesOf(both->getCell(0, 1)) : Names{"<none>"};
  }

  struct Executed {
    testclient::Response answer;
    Names names;                      // the description the answer carries
    std::vector<std::string> values;  // the first batch
  };
  Executed read(testclient::Response answer) {
    Executed executed{std::move(answer), {}, {}};
    const Table* result = asTable(executed.answer.result.get());
    if (executed.answer.status && executed.answer.status->severity() < 4 && result &&
        result->getNumCols() == 6) {
      const int32_t kind = handlertest::cellNumber(*result, 0, 0);
      if (kind == 2 || kind == 10) {
        executed.names = namesOf(result->getCell(0, 2));
        testclient::RowBatch batch = client().readRows();
        EXPECT_TRUE(batch.ok) << batch.error;
        executed.values = texts(batch);
      }
    }
    return executed;
  }
  Executed execute(int32_t cursor, int32_t fetchCount = 10, Ref<Table> parameters = {}) {
    Cells cells;
    cells.number(cursor);
    if (parameters)
      cells.table(std::move(parameters));
    else
      cells.null();
    return read(ask(121, cells.number(fetchCount).number(0)));
  }
  Executed direct(int32_t cursor, const std::string& sql, int32_t fetchCount = 10) {
    return read(ask(122, Cells().number(cursor).text(sql.c_str()).null().number(fetchCount)));
  }
  static void expectRan(const Executed& executed, const std::string& what) {
    ASSERT_TRUE(executed.answer.status) << what;
    EXPECT_EQ(executed.answer.status->severity(), 0) << what << ": "
                                                     << executed.answer.status->message();
  }
  // What a session made now answers for the text: the reference for every stale answer.
  Executed freshly(const std::string& sql) {
    std::unique_ptr<handlertest::Server> kept = std::move(server_);
    start("");
    Executed fresh = direct(allocate(), sql);
    server_ = std::move(kept);
    return fresh;
  }
  void nameCursor(int32_t cursor, const char* name) {
    EXPECT_EQ(ask(108, Cells().number(cursor).text(name)).status->severity(), 0);
  }
};

// The change between the Prepare and the Execute, and the description and first row a fresh
// session gives the text afterwards.
struct Reshape {
  const char* change;
  Names names;
  std::vector<std::string> firstRow;
};

const Reshape kReshapes[] = {
    {"ALTER TABLE T2 ADD W INTEGER DEFAULT 3", {"ID", "V", "W"}, {"1", "one", "3"}},
    {"ALTER TABLE T2 DROP COLUMN V", {"ID"}, {"1"}},
    {"ALTER TABLE T2 RENAME COLUMN V TO U", {"ID", "U"}, {"1", "one"}},
    {"DROP TABLE T2; CREATE TABLE T2 (ID INTEGER PRIMARY KEY, Q DOUBLE, R VARCHAR(5));"
     "INSERT INTO T2 VALUES (1, 1.5, 'r1'); INSERT INTO T2 VALUES (2, 2.5, 'r2');"
     "INSERT INTO T2 VALUES (3, 3.5, 'r3')",
     {"ID", "Q", "R"},
     {"1", "1.5", "r1"}},
};

TEST_F(ChangedTable, AHeldQueryIsDescribedAndReadAsTheTableIsNowAfterEachChange) {
  for (const Reshape& r : kReshapes) {
    SCOPED_TRACE(r.change);
    afresh();
    const int32_t cursor = allocate();
    prepared(cursor, "SELECT * FROM T2 WHERE ID = 1");
    EXPECT_EQ(described(cursor), (Names{"ID", "V"}));
    plainSql(r.change);
    EXPECT_EQ(described(cursor), r.names) << "Describe of the held statement";
    const Executed executed = execute(cursor);
    expectRan(executed, "the held Execute");
    EXPECT_EQ(executed.names, r.names);
    EXPECT_EQ(executed.values, r.firstRow) << "no hidden rowid among the values";
    const Executed fresh = freshly("SELECT * FROM T2 WHERE ID = 1");
    EXPECT_EQ(fresh.names, r.names);
    EXPECT_EQ(fresh.values, r.firstRow);
  }
}

// The same text prepared again, and run directly, after the change: the session's own earlier
// description of the table is not the table's.
TEST_F(ChangedTable, TheSameTextPreparedAgainOrRunDirectlyIsDescribedAsTheTableIsNow) {
  const int32_t cursor = allocate();
  prepared(cursor, "SELECT * FROM T2 WHERE ID = 1");
  EXPECT_EQ(described(cursor), (Names{"ID", "V"}));
  plainSql("ALTER TABLE T2 ADD COLUMN NEWC INTEGER");
  prepared(cursor, "SELECT * FROM T2 WHERE ID = 1");
  EXPECT_EQ(described(cursor), (Names{"ID", "V", "NEWC"}));
  plainSql("ALTER TABLE T2 RENAME COLUMN NEWC TO B1");
  const Executed executed = direct(cursor, "SELECT * FROM T2 WHERE ID = 1");
  expectRan(executed, "the ExecDirect");
  EXPECT_EQ(executed.names, (Names{"ID", "V", "B1"}));
  EXPECT_EQ(described(cursor), (Names{"ID", "V", "B1"}));
  // As many columns as before, under other names and types.
  plainSql("DROP TABLE T2; CREATE TABLE T2 (ID INTEGER PRIMARY KEY, Q DOUBLE, R VARCHAR(5))");
  prepared(cursor, "SELECT * FROM T2 WHERE ID = 1");
  EXPECT_EQ(described(cursor), (Names{"ID", "Q", "R"}));
  plainSql("ALTER TABLE T2 RENAME COLUMN R TO S");
  EXPECT_EQ(direct(cursor, "SELECT * FROM T2").names, (Names{"ID", "Q", "S"}));
}

// A view made again, a table of an attached schema changed by another session, and the
// session's own change inside its transaction, undone by its rollback.
TEST_F(ChangedTable, AHeldQueryOfAViewAnAttachedTableOrOneTheSessionChangedFollowsIt) {
  {
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    ASSERT_TRUE(account->createSchema("SALES", false).ok);
  }
  plainSql("CREATE VIEW V7 AS SELECT ID FROM T2");
  afresh();
  expectRan(direct(allocate(), "CREATE TABLE SALES.R1 (ID INTEGER, A VARCHAR(5))"), "the create");
  const int32_t view = allocate();
  const int32_t attached = allocate();
  const int32_t own = allocate();
  prepared(view, "SELECT * FROM V7");
  prepared(attached, "SELECT * FROM SALES.R1");
  prepared(own, "SELECT * FROM T2 WHERE ID = 1");
  plainSql("DROP VIEW V7; CREATE VIEW V7 AS SELECT ID, V FROM T2");
  EXPECT_EQ(execute(view).names, (Names{"ID", "V"}));
  std::unique_ptr<handlertest::Server> first = std::move(server_);
  start("");
  expectRan(direct(allocate(), "ALTER TABLE SALES.R1 ADD B INTEGER"), "the other's change");
  server_ = std::move(first);
  EXPECT_EQ(described(attached), (Names{"ID", "A", "B"}));
  EXPECT_EQ(execute(attached).names, (Names{"ID", "A", "B"}));

  ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
  expectRan(direct(allocate(), "ALTER TABLE T2 ADD Z INTEGER"), "the own change");
  EXPECT_EQ(execute(own).names, (Names{"ID", "V", "Z"}));
  ASSERT_EQ(ask(125, Cells().number(0).number(2)).status->severity(), 0);
  const Executed undone = execute(own);
  EXPECT_EQ(undone.names, (Names{"ID", "V"}));
  EXPECT_EQ(undone.values, (std::vector<std::string>{"1", "one"}));
}

// A second session makes the table again with fewer columns between another's Prepare and
// Execute of a query with a parameter: no cell is the parameter's own value or a column's that
// is not there.
TEST_F(ChangedTable, AQueryWithAParameterAfterAnotherSessionMadeTheTableAgain) {
  const int32_t cursor = allocate();
  prepared(cursor, "SELECT * FROM T2 WHERE ID = ?");
  std::unique_ptr<handlertest::Server> first = std::move(server_);
  start("");
  expectRan(direct(allocate(), "DROP TABLE T2"), "the drop");
  expectRan(direct(allocate(), "CREATE TABLE T2 (ID INTEGER, P0 VARCHAR(4))"), "the create");
  expectRan(direct(allocate(), "INSERT INTO T2 VALUES (1, 'q')"), "the insert");
  server_ = std::move(first);
  const Executed executed =
      execute(cursor, 10, handlertest::inputParameters({{4, Ref<Datum>::adopt(new Number(1))}}));
  expectRan(executed, "the held Execute");
  EXPECT_EQ(executed.names, (Names{"ID", "P0"}));
  EXPECT_EQ(executed.values, (std::vector<std::string>{"1", "q"}));
}

// A column the text names is dropped: the Execute answers what a fresh Prepare would, and the
// session goes on.
TEST_F(ChangedTable, AHeldStatementWhoseColumnWasDroppedAnswersTheFailureAndTheSessionGoesOn) {
  const int32_t cursor = allocate();
  prepared(cursor, "SELECT ID, V FROM T2");
  plainSql("ALTER TABLE T2 DROP COLUMN V");
  const Executed executed = execute(cursor);
  ASSERT_TRUE(executed.answer.status);
  EXPECT_GE(executed.answer.status->severity(), 4);
  EXPECT_NE(std::string(executed.answer.status->message()).find("nonexistent column"),
            std::string::npos)
      << executed.answer.status->message();
  const Executed after = direct(allocate(), "SELECT * FROM T2 WHERE ID = 2");
  expectRan(after, "a statement after the failure");
  EXPECT_EQ(after.values, (std::vector<std::string>{"2"}));
}

// A positioned UPDATE and DELETE of a cursor prepared before the table changed change the row
// the cursor stands on, or nothing.
TEST_F(ChangedTable, APositionedChangeHitsTheRowTheCursorStandsOnAfterEachChange) {
  constexpr const char* kChanges[] = {"UPDATE T2 SET ID = 10 WHERE CURRENT OF C1",
                                      "DELETE FROM T2 WHERE CURRENT OF C1"};
  for (const Reshape& r : kReshapes) {
    for (const char* change : kChanges) {
      SCOPED_TRACE(std::string(r.change) + " / " + change);
      afresh();
      const int32_t reader = allocate();
      const int32_t writer = allocate();
      nameCursor(reader, "C1");
      prepared(reader, "SELECT * FROM T2");
      plainSql(r.change);
      const Executed executed = execute(reader, 1);
      expectRan(executed, "the cursor's Execute");
      EXPECT_EQ(executed.values, r.firstRow);
      const Executed positioned = direct(writer, change);
      ASSERT_TRUE(positioned.answer.status);
      if (positioned.answer.status->severity() >= 4) {
        EXPECT_NE(std::string(positioned.answer.status->message()).find(kNotOnARow),
                  std::string::npos)
            << positioned.answer.status->message();
        EXPECT_EQ(plainRows("SELECT ID FROM T2 ORDER BY ID"),
                  (std::vector<std::string>{"1", "2", "3"}));
        continue;
      }
      const Table* result = asTable(positioned.answer.result.get());
      ASSERT_TRUE(result);
      EXPECT_EQ(handlertest::cellNumber(*result, 0, 2), 1);
      const std::vector<std::string> left = plainRows("SELECT ID FROM T2 ORDER BY ID");
      EXPECT_EQ(left, std::string(change).rfind("UPDATE", 0) == 0
                          ? (std::vector<std::string>{"2", "3", "10"})
                          : (std::vector<std::string>{"2", "3"}));
    }
  }
}

// A Prepare refused (by the translator, the cursor or the engine) replaces what the cursor held:
// an Execute then runs nothing and answers the sequence error.
TEST_F(ChangedTable, AnExecuteAfterARefusedPrepareRunsNothing) {
  constexpr const char* kRefused[] = {
      "SELECT * FROM NO_SUCH_TABLE",  // the translator finds no table
      "SELECT FROM WHERE",            // a syntax error
      "DELETE FROM T2 WHERE ID = 'x' 'y'",  // refused by the engine's rewriter
  };
  const Executed never = execute(allocate());
  ASSERT_TRUE(never.answer.status);
  const std::string withNone = never.answer.status->message();
  for (const char* refused : kRefused) {
    SCOPED_TRACE(refused);
    const int32_t cursor = allocate();
    prepared(cursor, "DELETE FROM T2 WHERE ID = 3");
    testclient::Response answer = prepare(cursor, refused);
    ASSERT_TRUE(answer.status);
    EXPECT_GE(answer.status->severity(), 4) << "the second Prepare is refused";
    const Executed executed = execute(cursor);
    ASSERT_TRUE(executed.answer.status);
    EXPECT_GE(executed.answer.status->severity(), 4) << "the Execute runs nothing";
    EXPECT_EQ(std::string(executed.answer.status->message()), withNone)
        << "as an Execute of a cursor that holds no statement";
    EXPECT_EQ(plainRows("SELECT count(*) FROM T2"), (std::vector<std::string>{"3"}));
  }
}

}  // namespace
