// The catalog and the grants through the real qdodbcsrv: a table's description (Columns,
// SpecialColumns, Statistics' index rows and what the translator reads of it) is the same for
// every user, readable by the user or not, while the user's own statement is judged; a column
// grant holds from the first login; a count of rows goes only to a user who may count them; and
// a user removed and made again under its name holds none of the old grants.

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

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-Secret-12";
constexpr uint32_t kNoPermission = 0x40260017;
constexpr uint32_t kNonexistentColumn = 0x4026001F;
constexpr int32_t kCardinality = 10;

using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(const testclient::Response& answer) {
  Rows rows;
  const Table* data = asTable(answer.data.get());
  for (int32_t r = 0; data && r < data->getNumRows(); ++r) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int32_t c = 0; c < data->getNumCols(); ++c) {
      std::ostringstream cell;
      data->getCell(r, c)->printOn(cell);
      row.push_back(data->getCell(r, c)->isNil() ? "NULL" : cell.str());
    }
  }
  return rows;
}

class CatalogUnderGrants : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE P6_G (ID INTEGER PRIMARY KEY, V VARCHAR(10), W VARCHAR(10));"
        "CREATE UNIQUE INDEX P6_G_V ON P6_G (V);"
        "INSERT INTO P6_G VALUES (1, 'one', 'w1'), (2, 'two', 'w2'), (3, 'three', 'w3');",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(account->setEnforceGrants(true).ok);
  }

  std::unique_ptr<qbx::Account> open() {
    std::unique_ptr<qbx::Account> account;
    EXPECT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    return account;
  }

  void grant(const std::string& column = "") {
    const qbx::AdminResult granted =
        open()->grant({"", "P6_G", "", kClerk, {"SELECT"}, column}, "demo");
    ASSERT_TRUE(granted.ok) << granted.message;
  }

  void login(const std::string& user, const std::string& password) {
    startAs(user, password);
    cursor_ = allocate();
  }
  void loginAsClerk() { login(kClerk, kClerkPassword); }
  void loginAsAdministrator() { login(serverharness::kUser, serverharness::kPassword); }

  // The status of the statement sent directly, and the values of the rows it gave.
  uint32_t run(const std::string& sql, std::vector<std::string>* values = nullptr) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(10));
    if (!answer.status) return ~0u;
    const Table* result = asTable(answer.result.get());
    const int32_t kind = result && result->getNumRows() == 1 && result->getNumCols() == 6
                             ? handlertest::cellNumber(*result, 0, 0)
                             : 0;
    if (answer.status->severity() < 4 && (kind == 2 || kind == 10)) {  // rows follow
      testclient::RowBatch rows = client().readRows();
      EXPECT_TRUE(rows.ok) << sql;
      if (values) *values = handlertest::texts(rows);
    }
    return answer.status->severity() == 0 ? 0 : answer.status->code();
  }

  Rows columns() {
    return rowsOf(ask(112, Cells().number(cursor_).text("").null().text("P6_G").text("%")));
  }
  Rows specialColumns() {
    return rowsOf(
        ask(113, Cells().number(cursor_).number(1).null().null().text("P6_G").number(2).number(1)));
  }
  Rows statistics() {
    return rowsOf(ask(114, Cells().number(cursor_).null().null().text("P6_G").number(1).number(1)));
  }

  int32_t cursor_ = 0;
};

TEST_F(CatalogUnderGrants, ATableTheUserMayNotReadIsDescribedAsForAnAdministrator) {
  loginAsAdministrator();
  const Rows adminColumns = columns();
  const Rows adminKey = specialColumns();
  Rows adminStatistics = statistics();
  ASSERT_EQ(adminColumns.size(), 3u);
  ASSERT_EQ(adminKey.size(), 1u);
  EXPECT_EQ(adminKey[0][1], "ID");
  ASSERT_EQ(adminStatistics.size(), 3u) << "the table's row, PRIMARY and P6_G_V";
  EXPECT_EQ(adminStatistics[0][kCardinality], "3");

  loginAsClerk();
  EXPECT_EQ(columns(), adminColumns);
  EXPECT_EQ(specialColumns(), adminKey);
  // The count of rows is data the clerk may not read; the rest is structure.
  adminStatistics[0][kCardinality] = "NULL";
  EXPECT_EQ(statistics(), adminStatistics);
  EXPECT_EQ(run("SELECT count(*) FROM P6_G"), kNoPermission);
  // A column of the table is refused as the table is, and a column it lacks is still unknown.
  EXPECT_EQ(run("SELECT V FROM P6_G"), kNoPermission);
  EXPECT_EQ(run("SELECT * FROM P6_G"), kNoPermission);
  EXPECT_EQ(run("SELECT NOPE FROM P6_G"), kNonexistentColumn);

  // Once granted, the count is given too.
  grant();
  EXPECT_EQ(statistics()[0][kCardinality], "3");
}

// The dictionary's describe of a table is prepared as an administrator's; a client's statement of
// the same text is judged on its own, kept prepared statements or not.
TEST_F(CatalogUnderGrants, TheDictionarysDescribeLendsNoStatementItsJudgement) {
  loginAsClerk();
  for (const char* sql : {"SELECT * FROM P6_G", "SELECT * FROM \"P6_G\"", "select * from P6_G"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(run("SELECT V FROM P6_G"), kNoPermission) << "the translator describes P6_G first";
    EXPECT_FALSE(columns().empty());
    EXPECT_EQ(run(std::string("{native '") + sql + "'}"), kNoPermission);
    EXPECT_EQ(run(std::string("{native '") + sql + "'}"), kNoPermission) << "asked again";
  }
}

TEST_F(CatalogUnderGrants, AColumnGrantHoldsFromTheFirstLogin) {
  grant("ID");
  grant("V");
  loginAsClerk();
  std::vector<std::string> values;
  EXPECT_EQ(run("SELECT ID, V FROM P6_G WHERE ID = 1", &values), 0u);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "one"}));
  EXPECT_EQ(run("SELECT ID, W FROM P6_G WHERE ID = 1"), kNoPermission);
  EXPECT_EQ(run("SELECT count(*) FROM P6_G"), kNoPermission);
  // Prepared, the statement is translated from the same description and judged alike.
  EXPECT_EQ(ask(119, Cells().number(cursor_).text("SELECT V FROM P6_G")).status->severity(), 0);
  EXPECT_EQ(ask(119, Cells().number(cursor_).text("SELECT W FROM P6_G")).status->code(),
            kNoPermission);
  EXPECT_EQ(statistics()[0][kCardinality], "NULL") << "a count needs the whole table";
}

TEST_F(CatalogUnderGrants, AUserRemovedAndMadeAgainHoldsNoneOfTheOldGrants) {
  grant();
  loginAsClerk();
  EXPECT_EQ(run("SELECT ID, V FROM P6_G WHERE ID = 1"), 0u);

  std::unique_ptr<qbx::Account> account = open();
  ASSERT_TRUE(account->removeUser(kClerk).ok);
  ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
  account.reset();
  // The session that stayed connected, then a new login.
  EXPECT_EQ(run("SELECT ID, V FROM P6_G WHERE ID = 1"), kNoPermission);
  loginAsClerk();
  EXPECT_EQ(run("SELECT ID, V FROM P6_G WHERE ID = 1"), kNoPermission);
}

// PUBLIC's grants are no user's: removing a user of that name takes none of them.
TEST_F(CatalogUnderGrants, RemovingAUserNamedPublicKeepsWhatPublicIsGiven) {
  std::unique_ptr<qbx::Account> account = open();
  ASSERT_TRUE(account->addUser("public", kClerkPassword, false).ok);
  ASSERT_TRUE(account->grant({"", "P6_G", "", "PUBLIC", {"SELECT"}, ""}, "demo").ok);
  ASSERT_TRUE(account->removeUser("public").ok);
  account.reset();
  loginAsClerk();
  EXPECT_EQ(run("SELECT ID, V FROM P6_G WHERE ID = 1"), 0u);
}

}  // namespace
