// What the engine does with the translator's statements, seen through the real qdodbcsrv: a view
// made and dropped on one connection, NULL refused by a key that SQLite keeps as the rowid, and
// long or deep conditions that the translator's parentheses would make too deep for SQLite.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::cellNumber;
using handlertest::Cells;
using handlertest::texts;

constexpr uint32_t kIntegrityViolation = 0x40260011;

class EngineThroughServer : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    start("");
    cursor_ = allocate();
  }

  testclient::Response direct(const std::string& sql) {
    return ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(100));
  }

  // Runs a statement that must succeed.
  void run(const std::string& sql) {
    testclient::Response answer = direct(sql);
    ASSERT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }

  std::vector<std::string> rowsOf(const std::string& sql) {
    Ref<Table> result = execDirect(cursor_, sql.c_str());
    if (!result) return {"<no result>"};
    testclient::RowBatch rows = client().readRows();
    EXPECT_TRUE(rows.ok) << sql << ": " << rows.error;
    return texts(rows);
  }

  int32_t cursor_ = 0;
};

TEST_F(EngineThroughServer, AViewMadeOnTheConnectionCanBeDropped) {
  run("CREATE TABLE T1 (X INTEGER)");
  run("CREATE VIEW V1 AS SELECT X FROM T1 WHERE X > 0");
  EXPECT_GE(direct("INSERT INTO V1 VALUES (1)").status->severity(), 4) << "a view takes no rows";
  run("DROP VIEW V1");
  EXPECT_GE(direct("SELECT X FROM V1").status->severity(), 4) << "the view is gone";
}

// The translator makes the first column the key: for INTEGER that is SQLite's rowid, which
// would take the next number for a NULL.
TEST_F(EngineThroughServer, ANullIntoTheIntegerKeyIsAnIntegrityViolation) {
  run("CREATE TABLE K (ID INTEGER, NOTE VARCHAR(10))");
  for (const char* sql :
       {"INSERT INTO K VALUES (NULL, 'x')", "INSERT INTO K (NOTE) VALUES ('y')"}) {
    testclient::Response refused = direct(sql);
    EXPECT_EQ(refused.status->code(), kIntegrityViolation)
        << sql << ": " << refused.status->message();
  }
  run("INSERT INTO K VALUES (7, 'seven')");
  testclient::Response update = direct("UPDATE K SET ID = NULL WHERE ID = 7");
  EXPECT_EQ(update.status->code(), kIntegrityViolation) << update.status->message();
  EXPECT_EQ(rowsOf("SELECT ID, NOTE FROM K"), (std::vector<std::string>{"7", "seven"}));

  testclient::Response described = ask(120, Cells().number(cursor_));
  const Table* both = asTable(described.result.get());
  ASSERT_TRUE(both) << described.status->message();
  const Table* columns = asTable(both->getCell(0, 1));
  ASSERT_TRUE(columns);
  EXPECT_EQ(cellNumber(*columns, 0, 2), 4) << "still INTEGER";
  EXPECT_EQ(cellNumber(*columns, 0, 7), 0) << "still not nullable";
}

std::string chain(const std::string& term, const char* op, int count) {
  std::string text = term;
  for (int i = 1; i < count; ++i) text += std::string(" ") + op + " " + term;
  return text;
}

TEST_F(EngineThroughServer, LongAndDeepConditionsRunAsTheirNativeForms) {
  run("CREATE TABLE N (X INTEGER, Y INTEGER)");
  run("INSERT INTO N VALUES (1, 5)");
  run("INSERT INTO N VALUES (2, 40)");

  const std::string anded = chain("Y > 0", "AND", 100);
  EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM N WHERE " + anded), (std::vector<std::string>{"2"}));

  std::string ored;
  for (int i = 0; i < 40; ++i) {
    ored += (i == 0 ? "" : " OR ") + std::string("Y BETWEEN ") + std::to_string(10 * i + 1) +
            " AND " + std::to_string(10 * i + 5);
  }
  EXPECT_EQ(rowsOf("SELECT X FROM N WHERE " + ored), (std::vector<std::string>{"1"}));

  std::string nested = "0";
  for (int i = 0; i < 30; ++i) nested = "1 + (" + nested + ")";
  EXPECT_EQ(rowsOf("SELECT X FROM N WHERE Y - 10 = " + nested), (std::vector<std::string>{"2"}));
  EXPECT_EQ(rowsOf("SELECT " + nested + " FROM N WHERE X = 1"), (std::vector<std::string>{"30"}));
}

}  // namespace
