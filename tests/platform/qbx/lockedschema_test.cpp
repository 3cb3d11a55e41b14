// The catalog procedures on an account whose file another connection holds locked (the
// rollback-journal mode, where a writer's exclusive lock keeps readers out): a schema that could
// not be read is a failure to answer, never an answer that the table is absent.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "enginefixture.h"

namespace qbx {
namespace {

class LockedSchema : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AccountSettings settings;
    settings.journal = JournalMode::Delete;
    ASSERT_TRUE(Account::create(root(), "ACCT", settings).ok);
    auto account = openAccount();
    ASSERT_TRUE(account->addUser("admin", "pw", true).ok);
    ASSERT_TRUE(account->load("CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, N INTEGER);"
                              "CREATE INDEX ORDERS_N ON ORDERS(N);",
                              {})
                    .ok);
    account.reset();
    dbc_ = connect();
    ASSERT_NE(dbc_, kNullHandle);
  }
  void TearDown() override {
    if (writer_ != nullptr) sqlite3_close(writer_);
    EngineTest::TearDown();
  }

  // The result code in marker 1 and the number of records, or "error <state>".
  std::string call(const char* sql) {
    HSTMT s = statement();
    char code[8] = "?";
    int32_t indicator = 0;
    SQLBindParameter(s, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &indicator);
    if (SQLExecDirect(s, sql, kNts) != kSuccess) return "error " + firstState(s);
    int records = 0;
    while (SQLFetch(s) == kSuccess) ++records;
    SQLFreeStmt(s, kDrop);
    return std::string(code) + " " + std::to_string(records);
  }

  sqlite3* writer_ = nullptr;
};

TEST_F(LockedSchema, CatalogProceduresAnswerTheLockAsAFailure) {
  const char* const calls[] = {"CALL *ZV.SPCOLS(?,1,'','ORDERS','',0,1)",
                               "CALL *ZV.STAT(?,'','ORDERS',1,0)"};
  std::vector<std::string> unlocked;
  for (const char* sql : calls) unlocked.push_back(call(sql));
  EXPECT_EQ(unlocked, (std::vector<std::string>{"0 1", "0 3"}));

  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &writer_), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer_, "BEGIN EXCLUSIVE; CREATE TABLE P5_LK (A)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  for (const char* sql : calls) EXPECT_EQ(call(sql), "error 40001") << sql;

  ASSERT_EQ(sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  for (size_t k = 0; k < std::size(calls); ++k) EXPECT_EQ(call(calls[k]), unlocked[k]);
}

}  // namespace
}  // namespace qbx
