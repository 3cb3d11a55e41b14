// A held statement described again, through the real qdodbcsrv: after another connection's change
// of any table, or the session's own change and its rollback, a Describe and an Execute of it
// answer the description a Prepare of the text made now answers, the translator's names and the
// table-name cell included, and so does a Prepare of a text that ran before the change; a
// Describe after a refused Prepare answers as the Execute does; a text whose literal is a LIKE
// pattern keeps its program; and a cursor whose first prepare met a schema that had to be read
// trusted still names its rows to a positioned change.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;

// The attributes of each result column that the translator's names supply (name, table name,
// qualifier, label) and the SQL type, one line a column.
std::string namesOf(const Object* description) {
  const Table* table = asTable(description);
  if (!table) return "<none>";
  std::string all;
  for (int32_t row = 0; row < table->getNumRows(); ++row) {
    for (int32_t column : {1, 15, 17, 18}) {
      const auto* text = dynamic_cast<const Text*>(table->getCell(row, column));
      all += std::string("'") + (text ? text->chars() : "<nil>") + "' ";
    }
    all += std::to_string(table->getCell(row, 2)->asInt32()) + "\n";
  }
  return all;
}

// Every cell of the description as the client receives it.
std::string printed(const Object* description) {
  std::ostringstream out;
  if (description) description->printOn(out);
  return out.str();
}

class DescribedAgain : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    plainSql(
        "CREATE TABLE PM3 (ID INTEGER PRIMARY KEY, A VARCHAR(5), N INTEGER);"
        "INSERT INTO PM3 VALUES (1, 'a', 10), (2, 'b', 20)");
  }

  testclient::Response prepare(int32_t cursor, const std::string& sql) {
    return ask(119, Cells().number(cursor).text(sql.c_str()));
  }
  void prepared(int32_t cursor, const std::string& sql) {
    testclient::Response answer = prepare(cursor, sql);
    ASSERT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }
  // The Describe's result description, or its status where it has none.
  Ref<Table> described(int32_t cursor, std::string* status = nullptr) {
    testclient::Response answer = ask(120, Cells().number(cursor));
    if (status) *status = answer.status ? answer.status->message() : "";
    const Table* both = asTable(answer.result.get());
    const Table* description = both ? asTable(both->getCell(0, 1)) : nullptr;
    return description ? Ref<Table>::share(const_cast<Table*>(description)) : Ref<Table>();
  }
  // The Execute's description; its rows are read and dropped.
  Ref<Table> executed(int32_t cursor, std::string* status = nullptr) {
    return describedBy(ask(121, Cells().number(cursor).null().number(10).number(0)), status);
  }
  // The same of the text run directly.
  Ref<Table> directly(int32_t cursor, const std::string& sql) {
    return describedBy(ask(122, Cells().number(cursor).text(sql.c_str()).null().number(10)));
  }
  // The description of an execute-result answer; its rows are read and dropped.
  Ref<Table> describedBy(const testclient::Response& answer, std::string* status = nullptr) {
    if (status) *status = answer.status ? answer.status->message() : "";
    const Table* result = asTable(answer.result.get());
    if (!answer.status || answer.status->severity() >= 4 || !result ||
        result->getNumCols() != 6)
      return {};
    const int32_t kind = handlertest::cellNumber(*result, 0, 0);
    if (kind == 2 || kind == 10) {
      EXPECT_TRUE(client().readRows().ok);
    }
    const Table* description = asTable(result->getCell(0, 2));
    return description ? Ref<Table>::share(const_cast<Table*>(description)) : Ref<Table>();
  }
  // The first column of each row of the query run directly, or "status …" where it failed.
 public:
  std::vector<std::string> rowsOf(const std::string& sql, int32_t cursor) {
    testclient::Response answer =
        ask(122, Cells().number(cursor).text(sql.c_str()).null().number(100));
    if (!answer.status || answer.status->severity() >= 4)
      return {std::string("status ") + (answer.status ? answer.status->message() : "")};
    const Table* result = asTable(answer.result.get());
    if (!result || result->getNumCols() != 6) return {"no result"};
    const int32_t kind = handlertest::cellNumber(*result, 0, 0);
    if (kind != 2 && kind != 10) return {};
    return handlertest::texts(client().readRows());
  }

 protected:
  // What a session made now describes for the text: the reference for every held description.
  std::string freshly(const std::string& sql) {
    std::unique_ptr<handlertest::Server> kept = std::move(server_);
    start("");
    const int32_t cursor = allocate();
    prepared(cursor, sql);
    const std::string fresh = printed(described(cursor).get());
    server_ = std::move(kept);
    return fresh;
  }
};

// A change of another table, of the statement's own table, and the session's own change undone
// by its rollback: each description made again is a fresh Prepare's, cell for cell.
TEST_F(DescribedAgain, AHeldStatementDescribedAgainIsDescribedAsAFreshPrepare) {
  const struct {
    const char* text;
    const char* change;  // through a plain handle
  } kCases[] = {
      {"SELECT ID, A FROM PM3 WHERE ID = 1", "CREATE TABLE UNRELATED (X INTEGER)"},
      {"SELECT A AS LABEL, N + 1 FROM PM3", "CREATE TABLE UNRELATED (X INTEGER)"},
      {"SELECT * FROM PM3", "CREATE TABLE UNRELATED (X INTEGER)"},
      {"SELECT ID, A FROM PM3 WHERE ID = 1", "ALTER TABLE PM3 ADD COLUMN Z INTEGER"},
      {"SELECT * FROM PM3", "ALTER TABLE PM3 ADD COLUMN Z INTEGER"},
      {"SELECT * FROM PM3", "ALTER TABLE PM3 RENAME COLUMN N TO M"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.change);
    plainSql("DROP TABLE IF EXISTS UNRELATED; DROP TABLE PM3;"
             "CREATE TABLE PM3 (ID INTEGER PRIMARY KEY, A VARCHAR(5), N INTEGER);"
             "INSERT INTO PM3 VALUES (1, 'a', 10), (2, 'b', 20)");
    start("");
    const int32_t cursor = allocate();
    prepared(cursor, c.text);
    const std::string before = printed(described(cursor).get());
    EXPECT_EQ(before, freshly(c.text)) << "the first Describe";
    plainSql(c.change);
    const std::string fresh = freshly(c.text);
    EXPECT_EQ(printed(described(cursor).get()), fresh) << "the Describe after the change";
    EXPECT_EQ(printed(executed(cursor).get()), fresh) << "the Execute after the change";
    EXPECT_EQ(printed(described(cursor).get()), fresh) << "a Describe after the Execute";
  }
}

TEST_F(DescribedAgain, TheTableNameCellStaysTheTranslatorsAfterAnUnrelatedCreate) {
  start("");
  const int32_t cursor = allocate();
  prepared(cursor, "SELECT ID, A FROM PM3 WHERE ID = 1");
  const std::string first = namesOf(described(cursor).get());
  EXPECT_EQ(first, "'ID' '' '' 'ID' 4\n'A' '' '' 'A' 12\n");
  plainSql("CREATE TABLE UNRELATED (X INTEGER)");
  EXPECT_EQ(namesOf(described(cursor).get()), first);
  EXPECT_EQ(namesOf(executed(cursor).get()), first);
  // The session's own change of the table in its transaction, and the rollback that undoes it.
  ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
  const int32_t other = allocate();
  ASSERT_EQ(ask(122, Cells().number(other).text("ALTER TABLE PM3 ADD Z INTEGER").null()
                         .number(10))
                .status->severity(),
            0);
  EXPECT_EQ(namesOf(described(cursor).get()), first) << "after the own ADD COLUMN";
  EXPECT_EQ(namesOf(executed(cursor).get()), first);
  ASSERT_EQ(ask(125, Cells().number(0).number(2)).status->severity(), 0);
  EXPECT_EQ(namesOf(described(cursor).get()), first) << "after its rollback";
  EXPECT_EQ(namesOf(executed(cursor).get()), first);
}

// The text ran before another connection dropped a column of its table, or inside the
// session's own transaction that added one and was rolled back: every later Prepare of it, its
// Execute and the text run directly are described as on a fresh login, the table-name cell
// included.
TEST_F(DescribedAgain, ATextRunBeforeItsTableChangedIsDescribedAfterAsOnAFreshLogin) {
  const std::string kText = "SELECT * FROM DT WHERE ID = 1";
  for (const bool ownRolledBack : {false, true}) {
    SCOPED_TRACE(ownRolledBack ? "the own ADD COLUMN rolled back" : "another's DROP COLUMN");
    plainSql("DROP TABLE IF EXISTS DT;"
             "CREATE TABLE DT (ID INTEGER PRIMARY KEY, A VARCHAR(5), B VARCHAR(5));"
             "INSERT INTO DT VALUES (1, 'a', 'b')");
    start("");
    const int32_t cursor = allocate();
    if (ownRolledBack) {
      ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
      EXPECT_EQ(rowsOf("ALTER TABLE DT ADD C VARCHAR(5)", cursor),
                std::vector<std::string>{});
      EXPECT_EQ(rowsOf(kText, cursor).size(), 4u);
      ASSERT_EQ(ask(125, Cells().number(0).number(2)).status->severity(), 0);
    } else {
      EXPECT_EQ(rowsOf(kText, cursor).size(), 3u);
      plainSql("ALTER TABLE DT DROP COLUMN B");
    }
    const std::string fresh = freshly(kText);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "the first Prepare after" : "a later Prepare");
      prepared(cursor, kText);
      EXPECT_EQ(printed(described(cursor).get()), fresh) << "the Describe";
      EXPECT_EQ(printed(executed(cursor).get()), fresh) << "the Execute";
      EXPECT_EQ(printed(directly(cursor, kText).get()), fresh) << "the ExecDirect";
    }
  }
}

// Whatever refused the text (the translator's parse, a missing table or column, the length
// limit), the cursor holds nothing: its Describe answers as its Execute does, never the columns
// of the statement the refused one replaced.
TEST_F(DescribedAgain, ADescribeAfterARefusedPrepareAnswersAsTheExecute) {
  plainSql("CREATE TABLE RT (ID INTEGER PRIMARY KEY, V VARCHAR(10)); INSERT INTO RT VALUES (1, 'v')");
  start("");
  std::string never;
  EXPECT_FALSE(executed(allocate(), &never));
  const std::vector<std::string> kRefused = {
      "SELEC * FROM RT", "SELECT * FROM NO_SUCH_TABLE", "SELECT NO_SUCH_COLUMN FROM RT",
      std::string(4 << 20, ' ') + "SELECT ID FROM RT"};
  for (const bool direct : {false, true}) {
    for (const std::string& refused : kRefused) {
      SCOPED_TRACE((refused.size() > 100 ? std::string("a text past the limit") : refused) +
                   (direct ? " (ExecDirect)" : " (Prepare)"));
      const int32_t cursor = allocate();
      prepared(cursor, "SELECT ID, V FROM RT ORDER BY ID");
      ASSERT_TRUE(described(cursor));
      const Ref<Datum> text = Ref<Datum>::adopt(handlertest::longText(refused).leak());
      const Ref<Datum> number = Ref<Datum>::adopt(new Number(cursor));
      const Ref<Datum> fetchCount = Ref<Datum>::adopt(new Number(int32_t{10}));
      ASSERT_TRUE(client().sendRequest(*testclient::makeRequest(
          direct ? 122 : 119, direct ? std::vector<Datum*>{number.get(), text.get(), &nilDatum(),
                                                           fetchCount.get()}
                                     : std::vector<Datum*>{number.get(), text.get()})));
      const testclient::Response answer = client().readResponse();
      ASSERT_TRUE(answer.ok && answer.status);
      EXPECT_GE(answer.status->severity(), 4) << "the text is refused";
      std::string status;
      EXPECT_FALSE(described(cursor, &status)) << namesOf(described(cursor).get());
      EXPECT_EQ(status, never) << "the Describe answers as an Execute of no statement";
      std::string executedStatus;
      EXPECT_FALSE(executed(cursor, &executedStatus));
      EXPECT_EQ(executedStatus, never);
    }
  }
}

// The programs of the session's connection whose text holds `part`, with SQLite's count of
// their prepares again: "text|count". The statement that reads them is not among them.
std::vector<std::string> programsHolding(DescribedAgain& session, int32_t cursor,
                                         const std::string& part);

// A LIKE pattern and a term a partial index's condition matches stay literals: the held
// statement keeps the program it was prepared with over every Execute, never prepared again for
// a value bound in their place.
TEST_F(DescribedAgain, ALikePatternOrAPartialIndexTermKeepsItsProgramOverExecutes) {
  plainSql(
      "CREATE TABLE LK (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), ACTIVE INTEGER);"
      "CREATE INDEX LK_NAME ON LK (NAME);"
      "CREATE TABLE LP (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), ACTIVE INTEGER);"
      "CREATE INDEX LP_ACTIVE ON LP (NAME) WHERE ACTIVE = 1;"
      "INSERT INTO LK VALUES (1, 'abc', 1), (2, 'xyz', 0);"
      "INSERT INTO LP VALUES (1, 'abc', 1), (2, 'abc', 0)");
  start("-nativeSQL");
  const struct {
    const char* text;
    const char* part;  // what the program's text holds, its literal as written
  } kCases[] = {
      {"SELECT NAME FROM LK WHERE NAME LIKE 'ab%'", "LIKE 'ab%'"},
      {"SELECT NAME FROM LK WHERE NAME GLOB 'ab*'", "GLOB 'ab*'"},
      {"SELECT NAME FROM LP WHERE ACTIVE = 1 AND NAME = 'abc'", "ACTIVE = 1"},
  };
  const int32_t reader = allocate();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const int32_t cursor = allocate();
    prepared(cursor, c.text);
    for (int round = 0; round < 4; ++round) {
      std::string status;
      EXPECT_TRUE(executed(cursor, &status)) << status;
    }
    const std::vector<std::string> programs = programsHolding(*this, reader, c.part);
    ASSERT_EQ(programs.size(), 1u) << "the program keeps the literal as written";
    const size_t bar = programs[0].rfind('|');
    ASSERT_NE(bar, std::string::npos) << programs[0];
    EXPECT_EQ(programs[0].substr(bar), "|0") << programs[0];
  }
}

std::vector<std::string> programsHolding(DescribedAgain& session, int32_t cursor,
                                         const std::string& part) {
  std::string quoted;
  for (char c : part) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return session.rowsOf("SELECT sql || '|' || reprep FROM sqlite_stmt WHERE instr(sql, '" +
                            quoted + "') > 0 AND instr(sql, 'sqlite_stmt') = 0",
                        cursor);
}

// A cursor prepared where another connection's change made the session read again a schema it
// may read only trusted (an index on json_extract) names the rows it stands on, so that a
// positioned change of the row works as it does after a fresh login.
TEST_F(DescribedAgain, APositionedChangeAfterATrustedReadOfTheSchemaFindsItsRow) {
  plainSql(
      "CREATE TABLE PJ (ID INTEGER PRIMARY KEY, J VARCHAR(60));"
      "CREATE INDEX PJ_K ON PJ (json_extract(J, '$.k'));"
      "CREATE TABLE PT (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
      "INSERT INTO PT VALUES (1, 'one'), (2, 'two')");
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "a fresh login" : "after another connection's change");
    start("-nativeSQL");
    const int32_t reader = allocate();
    const int32_t writer = allocate();
    EXPECT_EQ(ask(108, Cells().number(reader).text("C1")).status->severity(), 0);
    if (!fresh) {
      // The session read the schema once; another connection's change makes it read it again.
      EXPECT_EQ(rowsOf("SELECT V FROM PT WHERE ID = 2", writer), std::vector<std::string>{"two"});
      plainSql("CREATE TABLE PJ_OTHER (A INTEGER)");
    }
    prepared(reader, "SELECT ID, V FROM PT ORDER BY ID");
    const testclient::Response ran = ask(121, Cells().number(reader).null().number(1).number(0));
    ASSERT_EQ(ran.status->severity(), 0) << ran.status->message();
    ASSERT_TRUE(client().readRows().ok);
    const testclient::Response changed =
        ask(122, Cells().number(writer).text("UPDATE PT SET V = 'x' WHERE CURRENT OF C1").null()
                     .number(10));
    ASSERT_TRUE(changed.status);
    EXPECT_EQ(changed.status->severity(), 0) << changed.status->message();
    EXPECT_EQ(rowsOf("SELECT V FROM PT WHERE ID = 1", writer), std::vector<std::string>{"x"});
    plainSql("UPDATE PT SET V = 'one' WHERE ID = 1; DROP TABLE IF EXISTS PJ_OTHER");
  }
}

}  // namespace
