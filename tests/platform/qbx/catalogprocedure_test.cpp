// The catalog procedures ZV.SPCOLS and ZV.STAT: their result codes and the exact record texts
// the dictionary reads, over keys, unique indexes, subtables and schemas.

#include "enginefixture.h"

namespace qbx {
namespace {

constexpr const char* kSetup =
    "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER INTEGER, NOTE VARCHAR(20));"
    "CREATE INDEX BY_NOTE ON ORDERS(NOTE DESC, CUSTOMER);"
    "CREATE INDEX BY_EXPR ON ORDERS(CUSTOMER + 1);"
    "INSERT INTO ORDERS VALUES (1, 10, 'a'), (2, 20, 'b'), (3, NULL, 'c');"
    "CREATE TABLE CODES(CODE TEXT NOT NULL, ALT TEXT, LABEL TEXT);"
    "CREATE UNIQUE INDEX A_ALT ON CODES(ALT);"
    "CREATE UNIQUE INDEX B_CODE ON CODES(CODE);"
    "CREATE TABLE PAIRS(A INTEGER, B INTEGER, PRIMARY KEY (B, A)) WITHOUT ROWID;"
    "CREATE TABLE \"O'NE\"(X INTEGER PRIMARY KEY);";

class CatalogProcedureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AccountSettings settings;
    ASSERT_TRUE(Account::create(root(), "ACCT", settings).ok);
    auto account = openAccount();
    ASSERT_TRUE(account->addUser("admin", "pw", true).ok);
    ASSERT_TRUE(account->load(kSetup, {}).ok);
    ASSERT_TRUE(account->addSubtable("", "ORDERS", "LINES", SubtableKind::Association,
                                     "QTY INTEGER").ok);
    ASSERT_TRUE(account->createSchema("SALES", false).ok);
    LoadOptions sales;
    sales.schema = "SALES";
    ASSERT_TRUE(account->load("CREATE TABLE REGIONS(NAME TEXT PRIMARY KEY)", sales).ok);
    account.reset();
    dbc_ = connect();
    ASSERT_NE(dbc_, kNullHandle);
    stmt_ = statement(dbc_);
  }

  // Runs a call with the result code in marker 1; answers the code, then each record.
  std::vector<std::string> call(const std::string& sql) {
    HSTMT s = statement();
    char code[8] = "?";
    int32_t indicator = 0;
    SQLBindParameter(s, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &indicator);
    std::vector<std::string> result;
    if (SQLExecDirect(s, sql.c_str(), static_cast<int32_t>(sql.size()) + 1) != kSuccess) {
      result.push_back("error " + firstState(s));
      SQLFreeStmt(s, kDrop);
      return result;
    }
    result.push_back(code);
    while (SQLFetch(s) == kSuccess) {
      char record[512];
      int32_t length = 0;
      SQLGetData(s, 1, kCChar, record, sizeof record, &length);
      result.push_back(record);
    }
    SQLFreeStmt(s, kDrop);
    return result;
  }
};

using Records = std::vector<std::string>;

TEST_F(CatalogProcedureTest, SpecialColumnsNameTheRowIdentifier) {
  struct Case {
    const char* sql;
    Records expected;
  } cases[] = {
      {"CALL *ZV.SPCOLS(?,1,'','ORDERS','',0,1)", {"0", "\"ORDERS\",2,1,\"ID\";"}},
      {"CALL *ZV.SPCOLS(?,1,'ACCT','orders','',0,0)", {"0", "\"orders\",2,1,\"ID\";"}},
      {"CALL *ZV.SPCOLS(?,1,'','PAIRS','',0,0)", {"0", "\"PAIRS\",2,1,\"B\",\"A\";"}},
      {"CALL *ZV.SPCOLS(?,1,'','ORDERS','LINES',0,0)",
       {"0", "\"ORDERS\",2,1,\"ID\",\"@ASSOC_ROW\";"}},
      // No key: the first unique index of NOT NULL columns, or with nullable 1 any.
      {"CALL *ZV.SPCOLS(?,1,'','CODES','',0,0)", {"0", "\"CODES\",2,1,\"CODE\";"}},
      {"CALL *ZV.SPCOLS(?,1,'','CODES','',0,1)", {"0", "\"CODES\",2,1,\"ALT\";"}},
      {"CALL *ZV.SPCOLS(?,2,'','ORDERS','',0,1)", {"0"}},
      {"CALL *ZV.SPCOLS(?,1,'','O''NE','',0,1)", {"0", "\"O'NE\",2,1,\"X\";"}},
      {"CALL *ZV.SPCOLS(?,1,'SALES','REGIONS','',0,1)", {"0", "\"REGIONS\",2,1,\"NAME\";"}},
      {"CALL *ZV.SPCOLS(?,1,'NOSUCH','ORDERS','',0,1)", {"1"}},
      {"CALL *ZV.SPCOLS(?,1,'','MISSING','',0,1)", {"2"}},
      {"CALL *ZV.SPCOLS(?,1,'SALES','ORDERS','',0,1)", {"2"}},
      {"CALL *ZV.SPCOLS(?,1,'','zv_users','',0,1)", {"2"}},
      {"CALL *ZV.SPCOLS(?,1,'','ORDERS','PHONES',0,1)", {"17"}},
      {"CALL *ZV.SPCOLS(?,1,'','ORDERS','',0)", {"error 07001"}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.sql), c.expected) << c.sql;
}

TEST_F(CatalogProcedureTest, StatisticsListIndexesThenTheTable) {
  EXPECT_EQ(call("CALL *ZV.STAT(?,'','ORDERS',1,0)"),
            (Records{"0",
                     "\"\",,\"ORDERS\",1,\"ORDERS\",\"BY_NOTE\",3,1,\"NOTE\",\"D\",,,;",
                     "\"\",,\"ORDERS\",1,\"ORDERS\",\"BY_NOTE\",3,2,\"CUSTOMER\",\"A\",,,;",
                     "\"\",,\"ORDERS\",0,\"ORDERS\",\"PRIMARY\",3,1,\"ID\",\"A\",,,;",
                     "\"\",,\"ORDERS\",,,,0,,,,3,,;"}));
  EXPECT_EQ(call("CALL *ZV.STAT(?,'ACCT','ORDERS',0,1)"),
            (Records{"0", "\"ACCT\",,\"ORDERS\",0,\"ORDERS\",\"PRIMARY\",3,1,\"ID\",\"A\",,,;",
                     "\"ACCT\",,\"ORDERS\",,,,0,,,,3,,;"}));
  EXPECT_EQ(call("CALL *ZV.STAT(?,'','PAIRS',0,0)"),
            (Records{"0", "\"\",,\"PAIRS\",0,\"PAIRS\",\"PRIMARY\",3,1,\"B\",\"A\",,,;",
                     "\"\",,\"PAIRS\",0,\"PAIRS\",\"PRIMARY\",3,2,\"A\",\"A\",,,;",
                     "\"\",,\"PAIRS\",,,,0,,,,0,,;"}));
  EXPECT_EQ(call("CALL *ZV.STAT(?,'SALES','REGIONS',0,0)"),
            (Records{"0", "\"SALES\",,\"REGIONS\",0,\"REGIONS\",\"PRIMARY\",3,1,\"NAME\",\"A\",,,;",
                     "\"SALES\",,\"REGIONS\",,,,0,,,,0,,;"}));
  EXPECT_EQ(call("CALL *ZV.STAT(?,'NOSUCH','ORDERS',0,0)"), Records{"1"});
  EXPECT_EQ(call("CALL *ZV.STAT(?,'','MISSING',0,0)"), Records{"2"});
  EXPECT_EQ(call("CALL *ZV.STAT(?,'','zv_users',0,0)"), Records{"2"});
}

}  // namespace
}  // namespace qbx
