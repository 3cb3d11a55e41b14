// The dialect rewrites running on SQLite, positioned UPDATE and DELETE after a fetch, and the
// ZV and client procedures.

#include <cstring>

#include "enginefixture.h"

namespace qbx {
namespace {

// Runs SQL and ODBC-style calls through the engine and checks the rows, SQLSTATEs, row counts and
// bound buffers that come back. The rewrite tests share one account, built in SetUp from these
// statements plus a subtable and a saved list, so their expected values depend on that data. Query
// text goes through the fixture's helpers or its own statement handle; a helper that fails leaves
// its state on stmt_, where the next check reads it. Bound parameters are read from the test's
// buffers at each execution, so changing a buffer and executing again makes a new call. The native
// procedure test installs its own engine instead, with a C++ callback behind the procedure name.
constexpr const char* kSetup =
    "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER INTEGER, NOTE VARCHAR(20));"
    "INSERT INTO ORDERS VALUES (1, 10, ' a '), (2, 20, 'bb'), (3, NULL, 'ccc');"
    "CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
    "INSERT INTO CUSTOMERS VALUES (10, 'Ann'), (20, 'Bob');";

class RewriteTest : public EngineTest {
 protected:
  // Order matters: the account must exist before it is opened, the subtable before its rows are
  // inserted, and saved lists must be enabled before BIG is stored and attached to ORDERS. An
  // ASSERT that fails here keeps the test body from running on half-built data.
  void SetUp() override {
    EngineTest::SetUp();
    // Row 1 has a padded note for the TRIM cases, and row 3 has a NULL customer for the quantified
    // comparisons. Adding or changing rows shifts the expected counts in several tests.
    makeAccount(kSetup);
    auto account = openAccount();
    ASSERT_TRUE(account->addSubtable("", "ORDERS", "LINES", SubtableKind::Association,
                                     "QTY INTEGER").ok);
    // Two associated rows of order 1, with quantities 5 and 7: SUM gives 12 and the highest
    // @ASSOC_ROW is 2.
    ASSERT_TRUE(account->load("INSERT INTO \"ORDERS@LINES\" VALUES (1, 1, 5), (1, 2, 7)", {}).ok);
    ASSERT_TRUE(account->enableSavedLists().ok);
    // BIG selects orders 2 and 3, so a count through SLIST gives 2 where the plain table gives 3.
    ASSERT_TRUE(account->setSavedList("BIG", {"2", "3"}).ok);
    ASSERT_TRUE(account->addSelectList("ORDERS", "BIG").ok);
  }
  std::string first(const std::string& sql) {
    auto result = rows(sql);
    if (result.empty()) return "<none>";
    std::string joined;
    for (const auto& cell : result[0]) joined += (joined.empty() ? "" : "|") + cell;
    return joined;
  }
};

struct RewriteCase {
  const char* sql;
  const char* firstRow;
};

TEST_F(RewriteTest, DialectConstructsRunOnSqlite) {
  // Worked examples: ID > ANY over CUSTOMER / 10 compares with 1, 2 and NULL, so orders 2 and 3
  // pass and the count is 2. SUBSTRING from -1 for 5 covers positions -1 to 3, of which 1 to 3
  // exist, giving "abc". CHAR_LENGTH counts characters, so the two-byte accented letter leaves the
  // answer at 5. The last case expects LIKE to respect case: 'B%' does not match 'bb'.
  const RewriteCase cases[] = {
      {"SELECT SUM ( \"QTY\" ) FROM \"ORDERS\"_\"LINES\"", "12"},
      {"SELECT \"c\".@ASSOC_ROW FROM \"ORDERS\"_\"LINES\" \"c\" ORDER BY 1 DESC", "2"},
      {"SELECT \"ID\" FROM \"ORDERS\" MINUS SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" < 3", "3"},
      {"SELECT count(*) FROM \"ORDERS\" WHERE \"CUSTOMER\" = ANY ( SELECT \"ID\" FROM "
       "\"CUSTOMERS\" )",
       "2"},
      {"SELECT count(*) FROM \"ORDERS\" WHERE \"ID\" <> ALL ( SELECT \"ID\" FROM \"ORDERS\" "
       "WHERE \"ID\" > 1 )",
       "1"},
      {"SELECT count(*) FROM \"ORDERS\" WHERE \"ID\" > ANY ( SELECT \"CUSTOMER\" / 10 FROM "
       "\"ORDERS\" )",
       "2"},
      {"SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" >= ALL ( SELECT \"ID\" FROM \"ORDERS\" )", "3"},
      // A NULL in S makes > ALL unknown, never true.
      {"SELECT count(*) FROM \"ORDERS\" WHERE 100 > ALL ( SELECT \"CUSTOMER\" FROM \"ORDERS\" )",
       "0"},
      {"SELECT '[' || TRIM ( LEADING FROM \"NOTE\" ) || ']' FROM \"ORDERS\" WHERE \"ID\" = 1",
       "[a ]"},
      {"SELECT '[' || TRIM ( TRAILING FROM \"NOTE\" ) || ']' FROM \"ORDERS\" WHERE \"ID\" = 1",
       "[ a]"},
      {"SELECT SUBSTRING ( 'abcdef' FROM 2 FOR 3 )", "bcd"},
      {"SELECT SUBSTRING ( 'abc' FROM -1 FOR 5 )", "abc"},
      {"SELECT SUBSTRING ( 'abc' FROM 2 )", "bc"},
      {"SELECT CHAR_LENGTH ( 'h\xc3\xa9llo' )", "5"},
      {"SELECT CONCAT ( 'a', 'b' ), CONCAT ( 'a', NULL )", "ab|NULL"},
      {"SELECT CAST ( '2000-1-31' AS DATE ), CAST ( '9:5' AS TIME )", "2000-01-31|09:05:00"},
      {"SELECT CAST ( '12.50' AS NUMERIC )", "12.5"},
      {"SELECT USER", "admin"},
      {"SELECT ( 7 ) / ( 2 ), 7 / 0", "3|NULL"},
      {"SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" = 2 FOR UPDATE OF \"NOTE\"", "2"},
      {"SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" = 2 NOWAIT", "2"},
      {"SELECT count(*) FROM \"ORDERS\" SLIST \"BIG\"", "2"},
      {"SELECT \"o\".\"ID\" FROM \"ORDERS\" SLIST \"BIG\" \"o\" ORDER BY 1", "2"},
      {"SELECT count(*) FROM \"ACCT\".\"ORDERS\"", "3"},
      {"SELECT zv_table_slists ( \"ORDERS\" )", "BIG"},
      {"SELECT \"NOTE\" FROM \"ORDERS\" WHERE \"NOTE\" LIKE 'B%'", "<none>"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the SQL is
  // printed to tell them apart.
  for (const RewriteCase& c : cases) EXPECT_EQ(first(c.sql), c.firstRow) << c.sql;
}

TEST_F(RewriteTest, RefusedConstructsAndTheirStates) {
  // The parenthesised division by zero must fail with 22012, while the bare 7 / 0 in the test
  // above keeps SQLite's NULL. The last entry holds two statements in one text and must be refused
  // as a whole: its DELETE would otherwise empty ORDERS and break the count at the end of this
  // test.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT ( 1 ) / ( 0 )", "22012"},
      {"SELECT SUBSTRING ( 'abc' FROM 1 FOR -1 )", "22011"},
      {"SELECT CAST ( '2000-02-30' AS DATE )", "22008"},
      {"SELECT \"NOTE\" 'suffix' FROM \"ORDERS\"", "S1C00"},
      {"INSERT INTO \"ORDERS\" SLIST \"BIG\" VALUES (9, 1, 'x')", "S1C00"},
      {"SELECT * FROM \"ORDERS\"; DELETE FROM \"ORDERS\"", "37000"},
  };
  for (const auto& [sql, state] : cases) {
    EXPECT_EQ(exec(sql), kError) << sql;
    EXPECT_EQ(firstState(stmt_), state) << sql;
  }
  // DDL keeps a string as a column type, and DEFAULT USER stores the login.
  ASSERT_EQ(exec("CREATE TABLE \"N\" ( \"A\" 'mytype', \"WHO\" VARCHAR ( 20 ) DEFAULT USER )"),
            kSuccess);
  ASSERT_EQ(exec("INSERT INTO \"N\" ( \"A\" ) VALUES ( 1 )"), kSuccess);
  EXPECT_EQ(first("SELECT \"WHO\" FROM \"N\""), "admin");
  // The list and the WHERE clause both apply: BIG holds 2 and 3, ID > 2 leaves 3, so one order
  // goes and two remain.
  ASSERT_EQ(exec("DELETE FROM \"ORDERS\" SLIST \"BIG\" WHERE \"ID\" > 2"), kSuccess);
  EXPECT_EQ(first("SELECT count(*) FROM \"ORDERS\""), "2");
}

// The translator's key of a table without one: NOT NULL on SQLite's rowid alias.
TEST_F(RewriteTest, NullIntoANotNullRowidKeyIsAConstraintFailure) {
  // SQLite by itself fills in a new rowid when NULL is inserted into an INTEGER PRIMARY KEY, even
  // one declared NOT NULL, so the refusals below depend on the engine's own handling.
  ASSERT_EQ(exec("CREATE TABLE \"K\" ( \"ID\" INTEGER NOT NULL PRIMARY KEY , \"NOTE\" VARCHAR "
                 "( 10 ) )"),
            kSuccess);
  // An explicit -1 is an ordinary key and must be accepted, not mistaken for a missing one.
  ASSERT_EQ(exec("INSERT INTO \"K\" VALUES ( -1 , 'minus' ) , ( 5 , 'five' )"), kSuccess);
  // The ways a NULL can reach the key: written out, left out of the column list, through DEFAULT
  // VALUES, from a query, and by an UPDATE.
  const char* refused[] = {
      "INSERT INTO \"K\" VALUES ( NULL , 'x' )",
      "INSERT INTO \"K\" ( \"NOTE\" ) VALUES ( 'x' )",
      "INSERT INTO \"K\" DEFAULT VALUES",
      "INSERT INTO \"K\" SELECT NULL , \"NOTE\" FROM \"ORDERS\"",
      "UPDATE \"K\" SET \"ID\" = NULL WHERE \"ID\" = 5",
  };
  for (const char* sql : refused) {
    EXPECT_EQ(exec(sql), kError) << sql;
    std::vector<Diag> diags = errors(env_, dbc_, stmt_);
    // One diagnostic exactly, and it must look like SQLite's own: 1299 is its extended code for a
    // NOT NULL failure. ASSERT also guards the diags[0] reads that follow.
    ASSERT_EQ(diags.size(), 1u) << sql;
    EXPECT_EQ(diags[0].state, "23000") << sql;
    EXPECT_EQ(diags[0].native, 1299) << sql;
    EXPECT_EQ(diags[0].message, "NOT NULL constraint failed: K.ID") << sql;
  }
  // A NULL parameter as well; a query that inserts no row fails nothing.
  HSTMT insert = statement();
  // The indicator makes the parameter NULL, whatever the buffer holds.
  int32_t isNull = kNullData;
  char none[4] = "";
  SQLBindParameter(insert, 1, kParamInput, kCLong, kSqlInteger, 0, 0, none, 4, &isNull);
  EXPECT_EQ(SQLExecDirect(insert, "INSERT INTO \"K\" VALUES ( ? , 'p' )", kNts), kError);
  EXPECT_EQ(firstState(insert), "23000");
  EXPECT_EQ(exec("INSERT INTO \"K\" ( \"NOTE\" ) SELECT \"NOTE\" FROM \"ORDERS\" WHERE 0"),
            kSuccess);
  // The two original rows are unchanged, which shows that none of the refused statements left a
  // partial effect, the UPDATE of key 5 included.
  EXPECT_EQ(first("SELECT group_concat ( \"ID\" || ':' || \"NOTE\" ) FROM \"K\""),
            "-1:minus,5:five");
  // Still the rowid, described as before; a key declared without NOT NULL keeps SQLite's way.
  EXPECT_EQ(first("SELECT count(*) FROM \"K\" WHERE rowid = \"ID\""), "2");
  ASSERT_EQ(SQLExecDirect(stmt_, "SELECT \"ID\" FROM \"K\"", kNts), kSuccess);
  int32_t nullable = -1, autoIncrement = -1, type = -1;
  SQLColAttributes(stmt_, 1, kColNullable, nullptr, 0, nullptr, &nullable);
  SQLColAttributes(stmt_, 1, kColAutoIncrement, nullptr, 0, nullptr, &autoIncrement);
  SQLColAttributes(stmt_, 1, kColType, nullptr, 0, nullptr, &type);
  EXPECT_EQ(nullable, 0);
  EXPECT_EQ(autoIncrement, 1);
  EXPECT_EQ(type, kSqlInteger);
  // The SELECT above was executed on stmt_ directly, so its cursor is closed here before the
  // helpers use the handle again.
  SQLFreeStmt(stmt_, kClose);
  // ORDERS declares its key without NOT NULL, so the NULL becomes the next rowid: the highest key
  // is 3, hence 4.
  ASSERT_EQ(exec("INSERT INTO \"ORDERS\" VALUES ( NULL , 30 , 'auto' )"), kSuccess);
  EXPECT_EQ(first("SELECT \"ID\" FROM \"ORDERS\" WHERE \"NOTE\" = 'auto'"), "4");
}

TEST_F(RewriteTest, PositionedUpdateAndDeleteAfterAFetch) {
  HSTMT cursor = statement();
  HSTMT change = statement();
  // The test never names this cursor; the statements below reach it by the generated name
  // SQL_CUR_1. It therefore has to be the first one opened here.
  ASSERT_EQ(SQLExecDirect(cursor, "SELECT \"ID\", \"NOTE\" FROM \"ORDERS\" ORDER BY \"ID\"", kNts),
            kSuccess);
  int16_t columns = 0;
  SQLNumResultCols(cursor, &columns);
  EXPECT_EQ(columns, 2);  // the tracking rowid stays hidden
  ASSERT_EQ(SQLFetch(cursor), kSuccess);
  // The second fetch puts the cursor on order 2, the row the positioned UPDATE must change.
  ASSERT_EQ(SQLFetch(cursor), kSuccess);
  char note[16] = "changed";
  int32_t indicator = kNts;
  SQLBindParameter(change, 1, kParamInput, kCChar, kSqlVarchar, 0, 0, note, 16, &indicator);
  ASSERT_EQ(SQLExecDirect(change,
                          "UPDATE \"ORDERS\" SET \"NOTE\" = ? WHERE CURRENT OF SQL_CUR_1", kNts),
            kSuccess);
  int32_t count = 0;
  SQLRowCount(change, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first("SELECT \"NOTE\" FROM \"ORDERS\" WHERE \"ID\" = 2"), "changed");
  // The cursor reads on past the change.
  ASSERT_EQ(SQLFetch(cursor), kSuccess);
  int32_t id = 0;
  // This overwrites the indicator still bound to the parameter of change. Set it back to kNts
  // before executing change again.
  SQLGetData(cursor, 1, kCLong, &id, 4, &indicator);
  EXPECT_EQ(id, 3);
  HSTMT remove = statement();
  // The cursor now stands on order 3, so orders 1 and 2 remain.
  ASSERT_EQ(SQLExecDirect(remove, "DELETE FROM \"ORDERS\" WHERE CURRENT OF SQL_CUR_1", kNts),
            kSuccess);
  EXPECT_EQ(first("SELECT count(*) FROM \"ORDERS\""), "2");
  // Deleted already: nothing changes, 01S03; off its row: 24000.
  ASSERT_EQ(SQLExecDirect(remove, "DELETE FROM \"ORDERS\" WHERE CURRENT OF SQL_CUR_1", kNts),
            kSuccessWithInfo);
  EXPECT_EQ(firstState(remove), "01S03");
  // Fetching past the end leaves the cursor without a current row, which turns the same DELETE
  // from a warning into an error.
  EXPECT_EQ(SQLFetch(cursor), kNoData);
  EXPECT_EQ(SQLExecDirect(remove, "DELETE FROM \"ORDERS\" WHERE CURRENT OF SQL_CUR_1", kNts),
            kError);
  EXPECT_EQ(firstState(remove), "24000");
  // Two cursors on rows of the table: ambiguous.
  HSTMT a = statement();
  HSTMT b = statement();
  SQLExecDirect(a, "SELECT \"ID\" FROM \"ORDERS\"", kNts);
  SQLExecDirect(b, "SELECT \"ID\" FROM \"ORDERS\"", kNts);
  SQLFetch(a);
  SQLFetch(b);
  HSTMT fresh = statement();
  EXPECT_EQ(SQLExecDirect(fresh, "DELETE FROM \"ORDERS\" WHERE CURRENT OF C 'x'", kNts), kError);
  EXPECT_EQ(firstState(fresh), "34000");
}

TEST_F(RewriteTest, ProceduresAnswerTheirResults) {
  HSTMT call = statement();
  char code[8];
  char scope[32] = "";
  char name[64] = "ORDERS_LINES";
  char table[64], sub[64], six[8], kind[4];
  int32_t type = 0;
  // Indexed by parameter number, with slot 0 unused. The two inputs use kNts, so scope and name
  // can be rewritten below without updating a length.
  int32_t ind[9] = {0, 0, kNts, kNts, 0, 0, 0, 0, 0};
  SQLBindParameter(call, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &ind[1]);
  SQLBindParameter(call, 2, kParamInput, kCChar, kSqlVarchar, 0, 0, scope, 32, &ind[2]);
  SQLBindParameter(call, 3, kParamInput, kCChar, kSqlVarchar, 0, 0, name, 64, &ind[3]);
  SQLBindParameter(call, 4, kParamOutput, kCChar, kSqlVarchar, 0, 0, table, 64, &ind[4]);
  SQLBindParameter(call, 5, kParamOutput, kCChar, kSqlVarchar, 0, 0, sub, 64, &ind[5]);
  SQLBindParameter(call, 6, kParamOutput, kCChar, kSqlVarchar, 0, 0, six, 8, &ind[6]);
  SQLBindParameter(call, 7, kParamOutput, kCLong, kSqlInteger, 0, 0, &type, 4, &ind[7]);
  SQLBindParameter(call, 8, kParamOutput, kCChar, kSqlVarchar, 0, 0, kind, 4, &ind[8]);
  std::strcpy(scope, "ACCT");
  ASSERT_EQ(SQLExecDirect(call, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts), kSuccess);
  EXPECT_STREQ(code, "0");
  EXPECT_STREQ(table, "ORDERS");
  EXPECT_STREQ(sub, "LINES");
  // NULL outputs are checked through the indicator, since the buffer need not hold any meaningful
  // text then.
  EXPECT_EQ(ind[6], kNullData);
  EXPECT_EQ(type, 2);
  EXPECT_STREQ(kind, "T");
  // The bindings stay in place, so SQLExecute repeats the call with the new name. This one matches
  // a table and no subtable, so parameter 5 comes back NULL.
  std::strcpy(name, "orders");  // found by the pass that ignores case
  ASSERT_EQ(SQLExecute(call), kSuccess);
  EXPECT_STREQ(table, "ORDERS");
  EXPECT_EQ(ind[5], kNullData);
  // The name still matches a table in ACCT, so code 1 comes from the unknown scope alone.
  std::strcpy(scope, "NOSUCH");
  ASSERT_EQ(SQLExecute(call), kSuccess);
  EXPECT_STREQ(code, "1");
  std::strcpy(scope, "");  // files only, and there are none
  ASSERT_EQ(SQLExecute(call), kSuccess);
  EXPECT_STREQ(code, "2");

  auto account = openAccount();
  ASSERT_TRUE(account->addFile("CUSTOMERS", 1).ok);
  // The number is the argument count: calling ORDER_COUNT without its argument gives 07001 below,
  // while TOUCH takes none.
  ASSERT_TRUE(account->addProcedure("ORDER_COUNT", 1,
                                    "SELECT count(*) FROM ORDERS WHERE CUSTOMER = ?1").ok);
  ASSERT_TRUE(account->addProcedure("TOUCH", 0, "UPDATE ORDERS SET NOTE = 't'").ok);
  HSTMT info = statement();
  SQLBindParameter(info, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 8, &ind[1]);
  ASSERT_EQ(SQLExecDirect(info, "CALL *ZV.FILEINFO(?)", kNts), kSuccess);
  // The status code arrives through the output parameter before any row of the result set is
  // fetched.
  EXPECT_STREQ(code, "0");
  ASSERT_EQ(SQLFetch(info), kSuccess);
  char row[128];
  int32_t length = 0;
  SQLGetData(info, 1, kCChar, row, sizeof row, &length);
  EXPECT_STREQ(row, "\"F\",\"CUSTOMERS\",\"main\",\"\",,1;");
  EXPECT_EQ(SQLFetch(info), kNoData);

  // One order belongs to customer 10.
  EXPECT_EQ(first("CALL \"ORDER_COUNT\"(10)"), "1");
  EXPECT_EQ(exec("CALL \"TOUCH\""), kSuccess);
  int32_t changed = 0;
  SQLRowCount(stmt_, &changed);
  // TOUCH has no WHERE clause, so its row count covers the three orders.
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(exec("CALL \"ORDER_COUNT\""), kError);
  EXPECT_EQ(firstState(stmt_), "07001");
  EXPECT_EQ(exec("CALL \"NOPE\"(1)"), kError);
  EXPECT_EQ(firstState(stmt_), "S1000");
}

// The call's parse reads its text by SQLite's rules, so a call is one whatever SQLite blank
// follows its first word; a vertical tab is none to SQLite.
TEST_F(RewriteTest, ACallIsOneAfterEverySqliteBlank) {
  auto account = openAccount();
  ASSERT_TRUE(account->addProcedure("ORDER_COUNT", 1,
                                    "SELECT count(*) FROM ORDERS WHERE CUSTOMER = ?1").ok);
  for (const char* blank : {" ", "\t", "\n", "\r", "\f"}) {
    // The character code is printed on failure because the blank itself would be invisible in the
    // message.
    EXPECT_EQ(first(std::string("CALL") + blank + "\"ORDER_COUNT\"(10)"), "1")
        << static_cast<int>(*blank);
  }
  EXPECT_EQ(exec("CALL\v\"ORDER_COUNT\"(10)"), kError);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Derives from EngineTest directly, so none of the ORDERS data exists here; the test replaces the
// engine and makes an empty account.
class NativeProcedureTest : public EngineTest {};

TEST_F(NativeProcedureTest, OutputsAreWrittenAndUnsetOnesReadAsNothingReturned) {
  resetForTests();
  EngineSettings settings;
  settings.root = root();
  std::vector<std::optional<std::string>> seen;
  // Registered before makeEngine receives the settings. The callback captures seen by reference,
  // which is sound because the calls happen while the test body is still running.
  settings.procedures["SPLIT"] = [&](NativeProcedureCall& call) {
    seen = call.arguments;
    if (call.arguments[0] == "fail") {
      call.failState = "22012";
      call.failMessage = "division by zero";
      return;
    }
    // Arguments count from 0 but outputs from 1: outputs[2] answers the second argument of the
    // call. For "quiet" that entry stays unset, which differs from setting it to nullopt as
    // position 4 does.
    if (call.arguments[0] != "quiet") call.outputs[2] = "first:" + call.arguments[0].value_or("NULL");
    call.outputs[4] = std::nullopt;
    call.rowCount = 1;
  };
  ASSERT_TRUE(installBackend(makeEngine(settings)));
  ASSERT_EQ(SQLAllocEnv(&env_), kSuccess);
  makeAccount("");
  char in[16] = "abc";
  char out[16] = "untouched";
  char inout[16] = "keep";
  char unset[16] = "untouched";
  int32_t ind[5] = {0, 3, 0, 4, 0};
  HSTMT s = statement();
  SQLBindParameter(s, 1, kParamInput, kCChar, kSqlVarchar, 0, 0, in, 16, &ind[1]);
  SQLBindParameter(s, 2, kParamOutput, kCChar, kSqlVarchar, 0, 0, out, 16, &ind[2]);
  SQLBindParameter(s, 3, kParamInputOutput, kCChar, kSqlVarchar, 0, 0, inout, 16, &ind[3]);
  SQLBindParameter(s, 4, kParamOutput, kCChar, kSqlVarchar, 0, 0, unset, 16, &ind[4]);
  ASSERT_EQ(SQLExecDirect(s, "CALL \"SPLIT\" ( ?, ?, ?, 7 )", kNts), kSuccess);
  // An output-only parameter reaches the procedure as no value, an input-output one brings its
  // input, and the literal 7 arrives as text.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"abc", std::nullopt, "keep", "7"}));
  EXPECT_STREQ(out, "first:abc");
  EXPECT_EQ(ind[2], 9);
  EXPECT_STREQ(inout, "keep");  // left alone: keeps its input
  EXPECT_EQ(ind[3], 4);
  int32_t count = 0;
  SQLRowCount(s, &count);
  EXPECT_EQ(count, 1);
  // Position 4 is a literal, so its NULL output reaches no marker; marker 4 is not in the call.
  EXPECT_STREQ(unset, "untouched");

  HSTMT t = statement();
  char code[16] = "x";
  int32_t codeInd = 0;
  SQLBindParameter(t, 1, kParamInput, kCChar, kSqlVarchar, 0, 0, in, 16, &ind[1]);
  SQLBindParameter(t, 2, kParamOutput, kCChar, kSqlVarchar, 0, 0, code, 16, &codeInd);
  std::strcpy(in, "zzz");
  ind[1] = 3;
  // Outputs go by argument position, not marker number: position 4 is the second marker here, so
  // its NULL lands in codeInd. Position 2 is a literal, so "first:zzz" goes nowhere.
  ASSERT_EQ(SQLExecDirect(t, "CALL \"SPLIT\" ( ?, NULL, NULL, ? )", kNts), kSuccess);
  EXPECT_EQ(codeInd, kNullData);  // position 4 set to NULL
  std::strcpy(in, "quiet");
  // Both statements bind the same input buffer and length, so each new text needs its length set
  // too: 5 for "quiet", 4 for "fail".
  ind[1] = 5;
  ASSERT_EQ(SQLExecute(s), kSuccess);
  EXPECT_EQ(ind[2], kNoTotal);  // an output the procedure left unset: nothing returned
  std::strcpy(in, "fail");
  ind[1] = 4;
  // The state set by the callback becomes the statement's own diagnostic.
  EXPECT_EQ(SQLExecute(t), kError);
  EXPECT_EQ(firstState(t), "22012");
  EXPECT_EQ(exec("CALL SPLIT(1, 2, 3, 4)"), kError);  // unquoted: not a client procedure
  EXPECT_EQ(firstState(stmt_), "S1000");
}

}  // namespace
}  // namespace qbx
