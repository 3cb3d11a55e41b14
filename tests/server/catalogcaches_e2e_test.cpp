// What the catalog answers right after work that was undone, through the real qdodbcsrv: a
// rolled-back CREATE in the own schema or another, a table made again with another key, a name
// lookup that listed a table later rolled back, a client's own query of the pragma tables, and
// a table's indexes after another connection renamed a column they hold. Each answer must equal
// what a fresh connection gives.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using handlertest::texts;

constexpr int32_t kAutocommit = 102;
constexpr int32_t kRollback = 2;
constexpr int32_t kCommit = 1;
constexpr uint32_t kNonexistentTable = 0x4026001B;

std::string printed(const Object* object) {
  std::ostringstream out;
  if (object) object->printOn(out);
  return out.str();
}

class CatalogAfterUndo : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    ASSERT_TRUE(account->createSchema("S", false).ok);
    const qbx::AdminResult loaded =
        account->load("CREATE TABLE A (ID INTEGER PRIMARY KEY); CREATE TABLE Z (ID INTEGER);", {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
  }
  void begin(const std::string& options = "") {
    start(options);
    cursor_ = allocate();
  }

  void run(const std::string& sql) {
    testclient::Response answer = ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(100));
    ASSERT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }
  void manualCommit() {
    testclient::Response set = ask(103, Cells().number(kAutocommit).number(0));
    ASSERT_EQ(set.status->severity(), 0) << set.status->message();
  }
  void transact(int32_t type) {
    testclient::Response done = ask(125, Cells().number(0).number(type));
    ASSERT_EQ(done.status->severity(), 0) << done.status->message();
  }

  // The names Tables lists for the pattern in a qualifier, as "qualifier.name".
  std::vector<std::string> tables(const char* pattern, const char* qualifier = "") {
    testclient::Response answer =
        ask(111, Cells().number(cursor_).text(qualifier).null().text(pattern).null());
    EXPECT_LT(answer.status->severity(), 4) << answer.status->message();
    std::vector<std::string> listed;
    const Table* data = asTable(answer.data.get());
    for (int32_t row = 0; data && row < data->getNumRows(); ++row) {
      const auto* owner = dynamic_cast<const Text*>(data->getCell(row, 0));
      const auto* name = dynamic_cast<const Text*>(data->getCell(row, 2));
      if (name) listed.push_back(std::string(owner ? owner->chars() : "") + "." + name->chars());
    }
    return listed;
  }
  int32_t columnCount(const char* table) {
    testclient::Response answer =
        ask(112, Cells().number(cursor_).text("").null().text(table).text("%"));
    EXPECT_LT(answer.status->severity(), 4) << answer.status->message();
    const Table* data = asTable(answer.data.get());
    return data ? data->getNumRows() : -1;
  }
  // The result description of a prepared statement, printed.
  std::string describe(const std::string& sql) {
    testclient::Response prepared = ask(119, Cells().number(cursor_).text(sql.c_str()));
    EXPECT_EQ(prepared.status->severity(), 0) << prepared.status->message();
    testclient::Response described = ask(120, Cells().number(cursor_));
    const Table* both = asTable(described.result.get());
    return both ? printed(both->getCell(0, 1)) : "<none>";
  }
  // Every cell of each row Statistics lists for the table, a row a line.
  std::string statistics(const char* table) {
    testclient::Response answer =
        ask(114, Cells().number(cursor_).null().null().text(table).number(1).number(1));
    EXPECT_LT(answer.status->severity(), 4) << answer.status->message();
    const Table* data = asTable(answer.data.get());
    std::string rows;
    for (int32_t row = 0; data && row < data->getNumRows(); ++row) {
      for (int32_t column = 0; column < data->getNumCols(); ++column)
        rows += printed(data->getCell(row, column)) + ",";
      rows += "\n";
    }
    return rows;
  }
  // What a connection made now answers: the reference for a stale answer.
  template <class Asking>
  std::string onAFreshConnection(Asking&& asking) {
    std::unique_ptr<handlertest::Server> kept = std::move(server_);
    const int32_t keptCursor = cursor_;
    begin();
    std::string fresh = asking();
    server_ = std::move(kept);
    cursor_ = keptCursor;
    return fresh;
  }
  std::string describeOnAFreshConnection(const std::string& sql) {
    return onAFreshConnection([&] { return describe(sql); });
  }
  std::string statisticsOnAFreshConnection(const char* table) {
    return onAFreshConnection([&] { return statistics(table); });
  }

  int32_t cursor_ = 0;
};

TEST_F(CatalogAfterUndo, TablesAfterARolledBackCreateListWhatExists) {
  begin();
  manualCommit();
  run("CREATE TABLE X1 (ID INTEGER)");
  EXPECT_EQ(tables("X%"), (std::vector<std::string>{"DEMO.X1"}));
  transact(kRollback);
  run("CREATE TABLE Y1 (ID INTEGER, YA VARCHAR(5))");
  EXPECT_EQ(tables("%1"), (std::vector<std::string>{"DEMO.Y1"}));
  EXPECT_EQ(columnCount("Y1"), 2);
  transact(kCommit);
  EXPECT_EQ(tables("%1"), (std::vector<std::string>{"DEMO.Y1"}));
}

TEST_F(CatalogAfterUndo, TablesOfAnotherSchemaAfterARolledBackCreate) {
  begin();
  manualCommit();
  run("CREATE TABLE S.P4_SX (ID INTEGER)");
  EXPECT_EQ(tables("P4%", "S"), (std::vector<std::string>{"S.P4_SX"}));
  transact(kRollback);
  run("CREATE TABLE S.P4_SY (ID INTEGER)");
  EXPECT_EQ(tables("P4%", "S"), (std::vector<std::string>{"S.P4_SY"}));
}

TEST_F(CatalogAfterUndo, ATableMadeAgainWithAnotherKeyIsDescribedByItsNewKey) {
  begin();
  manualCommit();
  run("CREATE TABLE P4_KEY (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
  const std::string oneColumnKey = describe("SELECT ID, V FROM P4_KEY");
  transact(kRollback);
  run("CREATE TABLE P4_KEY (ID INTEGER, V INTEGER, PRIMARY KEY (ID, V))");
  const std::string twoColumnKey = describe("SELECT ID, V FROM P4_KEY");
  transact(kCommit);
  EXPECT_NE(twoColumnKey, oneColumnKey) << "ID is no rowid key now";
  EXPECT_EQ(twoColumnKey, describeOnAFreshConnection("SELECT ID, V FROM P4_KEY"));
}

TEST_F(CatalogAfterUndo, ALookupAfterARolledBackTableFindsNoSuchTable) {
  begin();
  manualCommit();
  run("CREATE TABLE P4_GONE (A INTEGER)");
  // A name no map knows: the lookup lists the own schema's tables, P4_GONE among them.
  EXPECT_GE(ask(118, Cells().text("SELECT A FROM P4_NOWHERE")).status->severity(), 4);
  transact(kRollback);
  // Back at the schema version the listing was read at.
  run("DROP TABLE Z");
  testclient::Response native = ask(118, Cells().text("SELECT A FROM P4_GONE"));
  EXPECT_EQ(native.status->code(), kNonexistentTable) << native.status->message();
}

TEST_F(CatalogAfterUndo, AClientsQueryOfThePragmaTablesAnswersItsRowsEveryTime) {
  begin("-nativeSQL");
  manualCommit();
  run("INSERT INTO A VALUES (7)");
  const std::string query =
      "SELECT ID FROM A, pragma_table_list p WHERE p.name = 'A' AND p.schema = 'main'";
  auto rowsOf = [&] {
    Ref<Table> result = execDirect(cursor_, query.c_str());
    if (!result) return std::vector<std::string>{"<no result>"};
    testclient::RowBatch rows = client().readRows();
    EXPECT_TRUE(rows.ok) << rows.error;
    return texts(rows);
  };
  EXPECT_EQ(rowsOf(), (std::vector<std::string>{"7"}));
  transact(kRollback);
  EXPECT_EQ(rowsOf(), std::vector<std::string>{});
}

// Another connection renames a column an index holds, then makes the index again on it under
// another name: Statistics lists the index each time, as a fresh login does.
TEST_F(CatalogAfterUndo, StatisticsAfterAnotherConnectionRenamedAnIndexedColumnListTheIndex) {
  plainSql(
      "CREATE TABLE DS (ID INTEGER PRIMARY KEY, A1 VARCHAR(10), B1 CHAR(12));"
      "CREATE INDEX DSI1 ON DS (A1); INSERT INTO DS VALUES (1, 'a', 'b')");
  begin();
  const std::string first = statistics("DS");
  EXPECT_NE(first.find("DSI1"), std::string::npos) << first;
  EXPECT_EQ(first, statisticsOnAFreshConnection("DS"));
  const struct {
    const char* change;  // through a plain handle
    const char* index;   // the index Statistics then lists
  } kChanges[] = {
      {"ALTER TABLE DS RENAME COLUMN A1 TO A2", "DSI1"},
      {"DROP INDEX DSI1; CREATE INDEX DSI3 ON DS (A2)", "DSI3"},
  };
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.change);
    plainSql(c.change);
    const std::string after = statistics("DS");
    EXPECT_NE(after.find(c.index), std::string::npos) << after;
    EXPECT_EQ(after, statisticsOnAFreshConnection("DS"));
  }
}

}  // namespace
