// The catalog procedures ZV.SPCOLS, ZV.STAT and ZV.FINDIT: their result codes, the exact record
// texts the dictionary reads, over keys, unique indexes, subtables and schemas, and the type
// codes the lookup answers.

#include <sqlite3.h>

#include <cstdio>
#include <functional>

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"

namespace qbx {
namespace {

// Calls the catalog procedures through the handle-based call interface and compares their codes
// and records as plain text. SetUp() builds one account through the administration API, closes it
// and connects to it, so the tests share the same tables, schemas and subtable. call() gathers a
// result code and its records, while findIt() folds a lookup's outputs into one string. The later
// tests change the account by other routes and ask again, to see that lookups follow.
constexpr const char* kSetup =
    "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER INTEGER, NOTE VARCHAR(20));"
    "CREATE INDEX BY_NOTE ON ORDERS(NOTE DESC, CUSTOMER);"
    "CREATE INDEX BY_EXPR ON ORDERS(CUSTOMER + 1);"
    "INSERT INTO ORDERS VALUES (1, 10, 'a'), (2, 20, 'b'), (3, NULL, 'c');"
    "CREATE TABLE CODES(CODE TEXT NOT NULL, ALT TEXT, LABEL TEXT);"
    "CREATE UNIQUE INDEX A_ALT ON CODES(ALT);"
    "CREATE UNIQUE INDEX B_CODE ON CODES(CODE);"
    "CREATE TABLE PAIRS(A INTEGER, B INTEGER, PRIMARY KEY (B, A)) WITHOUT ROWID;"
    "CREATE TABLE \"O'NE\"(X INTEGER PRIMARY KEY);"
    "CREATE VIEW BIG AS SELECT ID FROM ORDERS WHERE ID > 1;";

class CatalogProcedureTest : public EngineTest {
 protected:
  // The tables differ in how a row is identified: ORDERS has an integer key, PAIRS a key of two
  // columns, and CODES no key but two unique indexes, of which only B_CODE stands on a NOT NULL
  // column. ORDERS holds three rows, the count the statistics report.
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
    // The flag makes ARCHIVE read-only, which the lookup later shows as type code 1. The
    // administration's load below still fills it.
    ASSERT_TRUE(account->createSchema("ARCHIVE", true).ok);
    LoadOptions archive;
    archive.schema = "ARCHIVE";
    ASSERT_TRUE(account->load("CREATE TABLE OLD(ID INTEGER PRIMARY KEY);"
                              "CREATE VIEW OLD_IDS AS SELECT ID FROM OLD",
                              archive)
                    .ok);
    // The number given here comes back as the type code when CODES is looked up under the empty
    // scope.
    ASSERT_TRUE(account->addFile("CODES", 1).ok);
    // The administration's object is let go before the engine connects to the same account.
    account.reset();
    dbc_ = connect();
    ASSERT_NE(dbc_, kNullHandle);
    stmt_ = statement(dbc_);
  }

  // Runs a call with the result code in marker 1; answers the code, then each record.
  std::vector<std::string> call(const std::string& sql) {
    HSTMT s = statement();
    // The question mark stays in place if the call never writes marker 1, so a missing code cannot
    // pass for a real one.
    char code[8] = "?";
    int32_t indicator = 0;
    SQLBindParameter(s, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &indicator);
    std::vector<std::string> result;
    if (SQLExecDirect(s, sql.c_str(), static_cast<int32_t>(sql.size()) + 1) != kSuccess) {
      // The state must be read before the statement is dropped, because it is asked for through
      // that handle.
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

  // ZV.FINDIT's answer: the code, the table, the sub name, the type code and the kind, with
  // "NULL" for a NULL output.
  std::string findIt(const char* scope, const char* name) {
    HSTMT s = statement();
    // Nine rows let marker numbers 1 to 8 serve as indexes directly; row 0 stays unused.
    char texts[9][64] = {};
    int32_t type = -1;
    int32_t ind[9] = {};
    std::snprintf(texts[2], sizeof texts[2], "%s", scope);
    std::snprintf(texts[3], sizeof texts[3], "%s", name);
    for (int16_t k = 1; k <= 8; ++k) {
      const int16_t direction = k == 2 || k == 3 ? kParamInput : kParamOutput;
      // Inputs are read up to their terminator. An output's indicator starts at 0 and holds
      // kNullData afterwards if the value was NULL.
      ind[k] = direction == kParamInput ? kNts : 0;
      // The type code alone is bound as a number; starting at -1, it would show up if the
      // procedure left it unset.
      if (k == 7) {
        SQLBindParameter(s, k, direction, kCLong, kSqlInteger, 0, 0, &type, 4, &ind[k]);
      } else {
        SQLBindParameter(s, k, direction, kCChar, kSqlVarchar, 0, 0, texts[k], 64, &ind[k]);
      }
    }
    if (SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts) != kSuccess) {
      return "error " + firstState(s);
    }
    SQLFreeStmt(s, kDrop);
    // A NULL output is told by its indicator, not by its buffer, so that it differs from an empty
    // text. Marker 6 is bound but left out of the answer.
    auto shown = [&](int k, std::string value) { return ind[k] == kNullData ? "NULL" : value; };
    return shown(1, texts[1]) + "|" + shown(4, texts[4]) + "|" + shown(5, texts[5]) + "|" +
           shown(7, std::to_string(type)) + "|" + shown(8, texts[8]);
  }
};

using Records = std::vector<std::string>;

TEST_F(CatalogProcedureTest, SpecialColumnsNameTheRowIdentifier) {
  // Key columns come in key order, so PAIRS answers B before A, and a subtable adds @ASSOC_ROW to
  // its table's key. The table name is repeated as the caller spelled it. For CODES the last
  // argument decides: with 1 the index A_ALT comes first and its nullable column will do, with 0
  // it is passed over for B_CODE. Code 1 means an unknown schema, 2 an unknown table or a meta
  // table, 17 an unknown subtable; one argument too few is an error of the call itself.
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
  // A record stands for one column of one index, with its position and A or D for the direction;
  // the last record is the table's own and carries the row count, 3. BY_EXPR gets no record: it is
  // built on an expression and has no column to name.
  EXPECT_EQ(call("CALL *ZV.STAT(?,'','ORDERS',1,0)"),
            (Records{"0",
                     "\"\",,\"ORDERS\",1,\"ORDERS\",\"BY_NOTE\",3,1,\"NOTE\",\"D\",,,;",
                     "\"\",,\"ORDERS\",1,\"ORDERS\",\"BY_NOTE\",3,2,\"CUSTOMER\",\"A\",,,;",
                     "\"\",,\"ORDERS\",0,\"ORDERS\",\"PRIMARY\",3,1,\"ID\",\"A\",,,;",
                     "\"\",,\"ORDERS\",,,,0,,,,3,,;"}));
  // With 0 in place of 1 as the fourth argument the non-unique BY_NOTE drops out and the primary
  // key remains.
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

// Type code 1 belongs to read-only schemas: the own schema's views are writable objects like the
// loader's listing says, so that the dictionary lets a view just made be dropped.
TEST_F(CatalogProcedureTest, LookupAnswersTypeCodesByWhereTheObjectLies) {
  // ORDERS_LINES is taken apart into table and sub name, and old_ids comes back in its stored
  // spelling. The 1 for CODES is the type it was given as a file, not a sign of a read-only
  // schema.
  struct Case {
    const char* scope;
    const char* name;
    const char* answer;
  } cases[] = {
      {"ACCT", "BIG", "0|BIG|NULL|2|V"},
      {"ACCT", "ORDERS_LINES", "0|ORDERS|LINES|2|T"},
      {"SALES", "REGIONS", "0|REGIONS|NULL|2|T"},
      {"ARCHIVE", "OLD", "0|OLD|NULL|1|T"},
      {"ARCHIVE", "old_ids", "0|OLD_IDS|NULL|1|V"},
      {"", "CODES", "0|CODES|NULL|1|T"},
      {"NOSUCH", "BIG", "1|NULL|NULL|NULL|NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(findIt(c.scope, c.name), c.answer) << c.scope << "." << c.name;
}

// A name is matched as written first, then by the identifier form of each object's name, then
// each again without regard to case; among the objects of one form the listing's first wins
// (tables in name order, then the subtables).
TEST_F(CatalogProcedureTest, LookupPrefersTheNameAsWrittenThenItsIdentifierFormThenAnyCase) {
  auto account = openAccount();
  LoadOptions sales;
  sales.schema = "SALES";
  ASSERT_TRUE(account->load("CREATE TABLE A_B(ID INTEGER); CREATE TABLE \"A-B\"(ID INTEGER);"
                            "CREATE TABLE A(ID INTEGER PRIMARY KEY); CREATE TABLE C(ID INTEGER "
                            "PRIMARY KEY); CREATE TABLE \"X Y\"(ID INTEGER);"
                            "CREATE TABLE x_y(ID INTEGER); CREATE TABLE \"1A\"(ID INTEGER);"
                            "CREATE TABLE \"Q Z\"(ID INTEGER)",
                            sales)
                  .ok);
  // Subtable B of A has the identifier form A_B, the same as a table's name, so the table must
  // win. C with D gives C_D, which no table bears, so there the subtable is found.
  for (const char* table : {"A", "C"}) {
    const char* sub = table[0] == 'A' ? "B" : "D";
    ASSERT_TRUE(
        account->addSubtable("SALES", table, sub, SubtableKind::Association, "QTY INTEGER").ok);
  }
  account.reset();
  // X_Y is no table's exact spelling, so the identifier form of "X Y" answers before x_y could
  // match by case; x_y itself is found as written. Z_1A is the form of 1A, with a prefix because
  // an identifier cannot begin with a digit. Q_ shows that the beginning of a name is not enough.
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"A_B", "0|A_B|NULL|2|T"}, {"A-B", "0|A-B|NULL|2|T"},  {"a-b", "0|A-B|NULL|2|T"},
      {"a_b", "0|A_B|NULL|2|T"}, {"C_D", "0|C|D|2|T"},       {"c_d", "0|C|D|2|T"},
      {"X_Y", "0|X Y|NULL|2|T"}, {"x_y", "0|x_y|NULL|2|T"},  {"Z_1A", "0|1A|NULL|2|T"},
      {"q_z", "0|Q Z|NULL|2|T"}, {"Q_", "2|NULL|NULL|NULL|NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(findIt("SALES", c.name), c.answer) << c.name;
}

TEST_F(CatalogProcedureTest, LookupSeesWhatAnotherConnectionMadeOrDropped) {
  HSTMT theirs = statement(connect());
  for (const std::string scope : {"ACCT", "SALES"}) {
    const std::string table = scope == "ACCT" ? "LATE" : "SALES.LATE";
    // The name is asked for before the table exists, so a remembered "not found" would show up as
    // a wrong answer after the CREATE, and a remembered table after the DROP.
    EXPECT_EQ(findIt(scope.c_str(), "LATE"), "2|NULL|NULL|NULL|NULL") << scope;
    ASSERT_EQ(exec("CREATE TABLE " + table + "(ID INTEGER)", theirs), kSuccess);
    EXPECT_EQ(findIt(scope.c_str(), "LATE"), "0|LATE|NULL|2|T") << scope;
    ASSERT_EQ(exec("DROP TABLE " + table, theirs), kSuccess);
    EXPECT_EQ(findIt(scope.c_str(), "LATE"), "2|NULL|NULL|NULL|NULL") << scope;
  }
}

// The names are bound as the dictionary binds them (a length, not a terminator), and a NULL
// scope reads as the empty one: the files.
TEST_F(CatalogProcedureTest, LookupReadsItsNamesAsBound) {
  HSTMT s = statement();
  char code[8] = {}, table[64] = {};
  char scope[] = "ACCTx";
  char name[] = "ORDERS_LINESx";
  // The lengths 4 and 12 leave out the trailing x of each buffer, so ACCT and ORDERS_LINES are
  // what must be read; reading on to the terminator would find neither.
  int32_t codeInd = 0, tableInd = 0, scopeInd = 4, nameInd = 12, nullInd = kNullData;
  char unused[6][64] = {};
  int32_t unusedInd[6] = {};
  SQLBindParameter(s, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &codeInd);
  SQLBindParameter(s, 2, kParamInput, kCChar, kSqlVarchar, 0, 0, scope, 5, &scopeInd);
  SQLBindParameter(s, 3, kParamInput, kCChar, kSqlVarchar, 0, 0, name, 13, &nameInd);
  SQLBindParameter(s, 4, kParamOutput, kCChar, kSqlVarchar, 0, 0, table, 64, &tableInd);
  for (int16_t k = 5; k <= 8; ++k)
    SQLBindParameter(s, k, kParamOutput, kCChar, kSqlVarchar, 0, 0, unused[k - 5], 64,
                     &unusedInd[k - 5]);
  ASSERT_EQ(SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts), kSuccess);
  EXPECT_STREQ(code, "0");
  EXPECT_STREQ(table, "ORDERS");
  EXPECT_STREQ(unused[0], "LINES");
  // The scope NULL: the files, where CODES is one.
  SQLBindParameter(s, 2, kParamInput, kCChar, kSqlVarchar, 0, 0, scope, 5, &nullInd);
  std::snprintf(name, sizeof name, "CODES");
  // Bound buffers and indicators are read at execution, so changing them is enough for the next
  // call; only marker 2 was bound anew, to get another indicator.
  nameInd = kNts;
  ASSERT_EQ(SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts), kSuccess);
  EXPECT_STREQ(code, "0");
  EXPECT_STREQ(table, "CODES");
  // A length past the buffer is refused as any input's is.
  nameInd = 40;
  // The indicator claims 40 bytes while the name was bound with 13.
  EXPECT_NE(SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts), kSuccess);
  EXPECT_EQ(firstState(s), "S1090");
  SQLFreeStmt(s, kDrop);
}

// Each lookup is asked twice with the engine's caches, the second answered from what the first
// kept, and once without them, after every step of this connection (inside a transaction and
// after its rollback), of another connection, of a plain SQLite handle and of the
// administration API: the three answers agree, and agree with what the step made.
TEST_F(CatalogProcedureTest, KeptLookupsAnswerAsTheUncachedOnes) {
  HSTMT theirs = statement(connect());
  // Opens the database file without the engine and closes it again in the same call, so the engine
  // gets no notice of the change except through the file.
  auto plain = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((root() + "/ACCT/account.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
  // The steps build on each other and must keep their order: LATE is made, dropped inside a
  // transaction, brought back by the rollback, renamed to LATE2, made a file and dropped. The
  // transaction stays open between two steps, so one round of lookups runs inside it.
  struct Step {
    const char* what;
    std::function<void()> take;
    const char* late;  // the answer for ACCT.late afterwards
  } steps[] = {
      {"none", [] {}, "2|NULL|NULL|NULL|NULL"},
      {"theirs", [&] { ASSERT_EQ(exec("CREATE TABLE LATE(ID INTEGER)", theirs), kSuccess); },
       "0|LATE|NULL|2|T"},
      {"own, open",
       [&] {
         ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
         ASSERT_EQ(exec("DROP TABLE LATE"), kSuccess);
       },
       "2|NULL|NULL|NULL|NULL"},
      {"own, rolled back", [&] { ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess); },
       "0|LATE|NULL|2|T"},
      {"plain rename", [&] { plain("ALTER TABLE LATE RENAME TO LATE2"); }, "2|NULL|NULL|NULL|NULL"},
      {"made a file", [&] { ASSERT_TRUE(openAccount()->addFile("LATE2", 0).ok); },
       "2|NULL|NULL|NULL|NULL"},
      {"theirs, dropped", [&] { ASSERT_EQ(exec("DROP TABLE LATE2", theirs), kSuccess); },
       "2|NULL|NULL|NULL|NULL"},
      {"own, schema", [&] { ASSERT_EQ(exec("CREATE TABLE SALES.late(ID INTEGER)"), kSuccess); },
       "2|NULL|NULL|NULL|NULL"},
  };
  // The pairs mix names the steps touch, in both cases and under three scopes, with objects that
  // stay as they are and a name that never exists.
  const std::pair<const char*, const char*> asked[] = {
      {"ACCT", "late"},         {"ACCT", "LATE"}, {"", "late"},       {"", "late2"},
      {"ACCT", "LATE2"},        {"", "CODES"},    {"SALES", "LATE"},  {"SALES", "REGIONS"},
      {"acct", "ORDERS_LINES"}, {"ACCT", "Q_"},   {"ARCHIVE", "OLD"},
  };
  for (const Step& step : steps) {
    step.take();
    // Making LATE2 a file does not change the answer for ACCT.late, so this step's effect is
    // checked under the empty scope.
    if (std::string(step.what) == "made a file") {
      EXPECT_EQ(findIt("", "late2"), "0|LATE2|NULL|0|T");
    }
    for (const auto& [scope, name] : asked) {
      const std::string first = findIt(scope, name);
      const std::string kept = findIt(scope, name);
      setCachesEnabled(false);
      const std::string uncached = findIt(scope, name);
      // The caches must be on again before the next pair, or its second answer would not come from
      // them.
      setCachesEnabled(true);
      EXPECT_EQ(kept, first) << step.what << ": " << scope << "." << name;
      EXPECT_EQ(uncached, first) << step.what << ": " << scope << "." << name;
    }
    // Three answers could agree and still be stale alike, so one is also held against the known
    // result of the step.
    EXPECT_EQ(findIt("ACCT", "late"), step.late) << step.what;
  }
  EXPECT_EQ(findIt("", "late"), "2|NULL|NULL|NULL|NULL");
  // The table was made as "late", and the lookup answers with that spelling although LATE was
  // asked for.
  EXPECT_EQ(findIt("SALES", "LATE"), "0|late|NULL|2|T");
}

}  // namespace
}  // namespace qbx
