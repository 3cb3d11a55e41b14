// The scripted fake and the injector: exact return codes and records, untouched outputs, a
// scripted SQLError, the call log, and the n-th call of a function failing.

#include "qbxfake/fake.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"

namespace qbx {
namespace {

// The places of a row call reading three integer columns.
struct ThreeIntegers {
  // The targets point into this same object, so it must not be copied: a copy's targets would
  // still fill the first object's arrays.
  int32_t values[3] = {};
  int32_t indicators[3] = {};
  const ColumnTarget targets[3] = {{kCLong, &values[0], 4, &indicators[0]},
                                   {kCLong, &values[1], 4, &indicators[1]},
                                   {kCLong, &values[2], 4, &indicators[2]}};
};

// The fake installed here is lenient: calls without an expectation succeed, so a test scripts only
// the calls it is about.
class FakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetForTests();
    auto backend = std::make_unique<FakeBackend>();
    // The pointer is taken before the move hands the fake over; it is borrowed and good only while
    // that back end stays installed.
    fake_ = backend.get();
    ASSERT_TRUE(installBackend(std::move(backend)));
  }
  void TearDown() override { resetForTests(); }
  struct Handles {
    HENV env;
    HDBC dbc;
    HSTMT stmt;
  };
  // The codes are not checked, since the lenient fake lets these calls through; each handle is
  // made from the one before it.
  static Handles allocateStatement() {
    Handles h{};
    SQLAllocEnv(&h.env);
    SQLAllocConnect(h.env, &h.dbc);
    SQLAllocStmt(h.dbc, &h.stmt);
    return h;
  }
  FakeBackend* fake_ = nullptr;
};

// Only the connect is scripted. Its record is read once, the next SQLError finds nothing, and both
// reads appear in the log.
TEST_F(FakeTest, ScriptsAFailingConnectSequenceAndLogsTheCleanUp) {
  Expectation login{Function::Connect};
  login.rc = kError;
  login.records = {{"08001", 930133, "not an account"}};
  fake_->expect(login);
  HENV env = kNullHandle;
  HDBC dbc = kNullHandle;
  ASSERT_EQ(SQLAllocEnv(&env), kSuccess);
  ASSERT_EQ(SQLAllocConnect(env, &dbc), kSuccess);
  EXPECT_EQ(SQLSetConnectOption(dbc, kOptDm, 1, nullptr), kSuccess);
  EXPECT_EQ(SQLConnect(dbc, "localqd", 7, "X", 1), kError);
  char state[6];
  int32_t native = 0;
  char message[64];
  int16_t length = 0;
  ASSERT_EQ(SQLError(env, dbc, kNullHandle, state, &native, message, sizeof message, &length),
            kSuccess);
  EXPECT_STREQ(state, "08001");
  EXPECT_EQ(native, 930133);
  EXPECT_EQ(SQLError(env, dbc, kNullHandle, state, &native, message, sizeof message, &length),
            kNoData);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  // The log is compared whole and in order, so an extra or missing clean-up call fails the test.
  // An option call is logged with its option's number.
  EXPECT_EQ(fake_->callNames(),
            (std::vector<std::string>{"SQLAllocEnv", "SQLAllocConnect",
                                      "SQLSetConnectOption(1002)", "SQLConnect", "SQLError",
                                      "SQLError", "SQLFreeConnect", "SQLFreeEnv"}));
}

TEST_F(FakeTest, OutputsStayUntouchedAndUnsetParametersReadAsNothingReturned) {
  Expectation schema{Function::ExecDirect};
  schema.sqlContains = "ZV.SCHEMA";
  // Parameter 1 is named but given no value: the buffer keeps "ACCT" and the indicator becomes
  // kNoTotal.
  schema.outputs = {{1, std::nullopt}};
  fake_->expect(schema);
  Expectation quiet{Function::GetData};
  quiet.rc = kSuccessWithInfo;
  // Unlike the unset parameter above, this leaves the indicator alone as well, which is why it is
  // set to 42 before the call.
  quiet.leaveOutputs = true;
  fake_->expect(quiet);
  Expectation unexpected{Function::Error};
  unexpected.rc = -7;  // SQLError answering in a completely unexpected manner
  fake_->expect(unexpected);
  const auto [env, dbc, stmt] = allocateStatement();
  char buffer[16] = "ACCT";
  int32_t indicator = 0;
  SQLBindParameter(stmt, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, buffer, 16, &indicator);
  EXPECT_EQ(SQLExecDirect(stmt, "CALL *ZV.SCHEMA(?)", 18), kSuccess);
  EXPECT_STREQ(buffer, "ACCT");
  EXPECT_EQ(indicator, kNoTotal);
  indicator = 42;
  EXPECT_EQ(SQLGetData(stmt, 1, kCChar, buffer, 16, &indicator), kSuccessWithInfo);
  EXPECT_EQ(indicator, 42);
  char state[6];
  EXPECT_EQ(SQLError(env, dbc, stmt, state, nullptr, nullptr, 0, nullptr), -7);
  SQLFreeEnv(env);
}

// The row call makes one SQLGetData per column. Column 1 succeeds, column 2 fails and column 3 is
// never asked for, so the log holds two calls. The count of columns done includes the one that
// failed, hence 2.
TEST_F(FakeTest, ARowCallReadsColumnByColumnAndStopsAtTheFirstNotice) {
  Expectation first{Function::GetData};
  first.column = 1;
  first.number = 7;
  // A success that leaves a record shows whether the next column's call clears it.
  first.records = {{"01000", 1, "left by a call that succeeded"}};
  fake_->expect(first);
  Expectation second{Function::GetData};
  second.column = 2;
  second.rc = kError;
  second.records = {{"22005", 950062, "not numeric"}};
  fake_->expect(second);
  const auto [env, dbc, stmt] = allocateStatement();
  ThreeIntegers row;
  const ColumnTarget* targets = row.targets;
  const int32_t* values = row.values;
  int16_t done = 0;
  EXPECT_EQ(QBXGetRow(stmt, 1, 3, targets, &done), kError);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(values[0], 7);
  // The indicator holds the value's length in bytes, 4 for a kCLong.
  EXPECT_EQ(row.indicators[0], 4);
  char state[6];
  ASSERT_EQ(SQLError(env, dbc, stmt, state, nullptr, nullptr, 0, nullptr), kSuccess);
  EXPECT_STREQ(state, "22005") << "the first column's records went as its own call's would";
  EXPECT_EQ(SQLError(env, dbc, stmt, state, nullptr, nullptr, 0, nullptr), kNoData);
  const auto names = fake_->callNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "SQLGetData"), 2);
  SQLFreeEnv(env);
}

TEST_F(FakeTest, AFetchWithItsRowReadsTheColumnsOnlyAfterAPlainSuccess) {
  Expectation notice{Function::Fetch};
  // Ties this expectation to the first fetch; the second one falls to `plain`.
  notice.occurrence = 1;
  notice.rc = kSuccessWithInfo;
  notice.records = {{"01004", 1, "the fetch's own notice"}};
  fake_->expect(notice);
  Expectation plain{Function::Fetch};
  plain.records = {{"01000", 2, "left by a fetch that succeeded"}};
  fake_->expect(plain);
  Expectation cut{Function::GetData};
  cut.column = 1;
  cut.rc = kSuccessWithInfo;
  cut.records = {{"01004", 3, "the first column's notice"}};
  fake_->expect(cut);
  const auto [env, dbc, stmt] = allocateStatement();
  ThreeIntegers row;
  // Starts at a value no outcome here gives, so the 0 below proves that the call wrote it.
  int16_t done = 7;
  char state[6];
  int32_t native = 0;
  EXPECT_EQ(QBXFetchRow(stmt, 3, row.targets, &done), kSuccessWithInfo);
  EXPECT_EQ(done, 0);
  auto names = fake_->callNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "SQLGetData"), 0);
  ASSERT_EQ(SQLError(env, dbc, stmt, state, &native, nullptr, 0, nullptr), kSuccess);
  EXPECT_EQ(native, 1) << "the fetch's records wait as SQLFetch's would";

  EXPECT_EQ(QBXFetchRow(stmt, 3, row.targets, &done), kSuccessWithInfo);
  // The column that gave the notice counts as done, and columns 2 and 3 are not read after it.
  EXPECT_EQ(done, 1);
  names = fake_->callNames();
  // The last two log entries belong to this second row call: one fetch and a single column.
  const std::vector<std::string> tail(names.end() - 2, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SQLFetch", "SQLGetData"}));
  ASSERT_EQ(SQLError(env, dbc, stmt, state, &native, nullptr, 0, nullptr), kSuccess);
  EXPECT_EQ(native, 3) << "the columns' calls cleared what the fetch left, as SQLGetData does";
  EXPECT_EQ(SQLError(env, dbc, stmt, state, &native, nullptr, 0, nullptr), kNoData);
  SQLFreeEnv(env);
}

TEST_F(FakeTest, StrictModeRefusesUnscriptedCalls) {
  // The lenient fake from SetUp is taken out first, and fake_ is not used from here on.
  resetForTests();
  auto strict = std::make_unique<FakeBackend>(true);
  strict->expect(Expectation{Function::AllocEnv});
  FakeBackend* fake = strict.get();
  installBackend(std::move(strict));
  HENV env;
  ASSERT_EQ(SQLAllocEnv(&env), kSuccess);
  // A value other than kNullHandle, so that the failed call is seen to overwrite it.
  HDBC dbc = 99;
  EXPECT_EQ(SQLAllocConnect(env, &dbc), kError);
  EXPECT_EQ(dbc, kNullHandle);  // SQLError then reads the parent's records
  EXPECT_FALSE(fake->calls().back().matched);
}

// SetUp installs the plain engine; a test calls injectIntoSecond before makeAccount, so that the
// connection and statement are made behind the injector.
class InjectorTest : public EngineTest {
 protected:
  // The engine behind an injector that fails the second call of `function` with S1000.
  void injectIntoSecond(Function function) {
    // Drops the engine and environment that SetUp made; env_ is then filled again from the
    // injector's side.
    resetForTests();
    EngineSettings settings;
    settings.root = root();
    auto injector = std::make_unique<Injector>(makeEngine(settings), function, 2, kError,
                                               DiagRecord{"S1000", 1, "injected"});
    ASSERT_TRUE(installBackend(std::move(injector)));
    ASSERT_EQ(SQLAllocEnv(&env_), kSuccess);
  }
};

// Of three rows the first is fetched, the second call fails without reaching the engine, and the
// third call succeeds.
TEST_F(InjectorTest, FailsTheNthCallOfOneFunction) {
  injectIntoSecond(Function::Fetch);
  makeAccount("CREATE TABLE T(A); INSERT INTO T VALUES (1), (2), (3);");
  ASSERT_EQ(exec("SELECT A FROM T"), kSuccess);
  EXPECT_EQ(SQLFetch(stmt_), kSuccess);
  EXPECT_EQ(SQLFetch(stmt_), kError);
  EXPECT_EQ(firstState(stmt_), "S1000");
  EXPECT_EQ(SQLFetch(stmt_), kSuccess);  // the inner cursor never saw the failed call
}

// The count runs over single SQLGetData calls, also those made inside a row call, so the second
// call is column 2 of the row.
TEST_F(InjectorTest, StrikesAColumnOfARowCall) {
  injectIntoSecond(Function::GetData);
  makeAccount("CREATE TABLE T(A, B, C); INSERT INTO T VALUES (1, 2, 3);");
  ASSERT_EQ(exec("SELECT A, B, C FROM T"), kSuccess);
  ASSERT_EQ(SQLFetch(stmt_), kSuccess);
  ThreeIntegers row;
  const ColumnTarget* targets = row.targets;
  const int32_t* values = row.values;
  int16_t done = 0;
  EXPECT_EQ(QBXGetRow(stmt_, 1, 3, targets, &done), kError);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(firstState(stmt_), "S1000");
  // Reading resumes at column 3 for one column, with the target that belongs to it. This is the
  // third SQLGetData, past the one that fails.
  EXPECT_EQ(QBXGetRow(stmt_, 3, 1, &targets[2], &done), kSuccess);
  EXPECT_EQ(values[2], 3);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

class TimeBoundTest : public EngineTest {};

// The recursive query has no end of its own, so only the 50 ms bound can stop it. The engine from
// SetUp has no such setting and is replaced before the account is made.
TEST_F(TimeBoundTest, ARunawayStatementIsInterrupted) {
  resetForTests();
  EngineSettings settings;
  settings.root = root();
  settings.timeBoundMs = 50;
  ASSERT_TRUE(installBackend(makeEngine(settings)));
  ASSERT_EQ(SQLAllocEnv(&env_), kSuccess);
  makeAccount("");
  EXPECT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                 "SELECT count(*) FROM n"),
            kError);
  EXPECT_EQ(firstState(stmt_), "S1008");
  EXPECT_EQ(rows("SELECT 1")[0][0], "1");  // the next call has its own time
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// No back end is installed by hand here: choose() sets the environment variable, and the next
// SQLAllocEnv loads the file it names.
class FakeFileTest : public TempRoot {
 protected:
  void TearDown() override {
    ::unsetenv("QBX_BACKEND");
    // The variable is removed along with the back end, so that tests run later in this process do
    // not pick up the fake file.
    resetForTests();
    TempRoot::TearDown();
  }
  // Writes the expectations and chooses them through the environment.
  void choose(const std::string& text) {
    std::string path = root() + "/fake.zvs";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before anything loads it.
    std::ofstream(path) << text;
    // Without the reset a second choose() in one test would leave the earlier back end in place
    // and its file unread.
    resetForTests();
    registerFakeLoader(&loadFakeBackend);
    ::setenv("QBX_BACKEND", ("fake:" + path).c_str(), 1);
  }
};

TEST_F(FakeFileTest, ExpectationsComeFromTheFileTheEnvironmentNames) {
  // Commas part the fields, a semicolon ends a row, and the first row names the columns. The two
  // SQLExecDirect rows are told apart by their sql text: one returns "DEMO" in parameter 1, the
  // other lists parameter 1 as unset. The 100 for SQLFetch is kNoData.
  choose(
      "\"function\",\"kind\",\"rc\",\"state\",\"native\",\"message\",\"sql\",\"out1\",\"unset\";"
      "\"QBXConnectAs\",,-1,\"08004\",81001,\"login refused\",,,;"
      "\"SQLExecDirect\",,0,,,,\"ZV.SCHEMA\",\"DEMO\",;"
      "\"SQLExecDirect\",,0,,,,\"ZV.FINDIT\",,\"1\";"
      "\"SQLFetch\",\"stmt\",100,,,,,,;");
  HENV env = kNullHandle;
  HDBC dbc = kNullHandle;
  ASSERT_EQ(SQLAllocEnv(&env), kSuccess);
  // The cast shows that the environment's choice was followed, and gives access to the call log.
  auto* fake = dynamic_cast<FakeBackend*>(installedBackend());
  ASSERT_NE(fake, nullptr);
  ASSERT_EQ(SQLAllocConnect(env, &dbc), kSuccess);
  EXPECT_EQ(QBXConnectAs(dbc, "localqd", 7, "X", 1, "u", 1, "p", 1), kError);
  char state[6] = "";
  int32_t native = 0;
  char message[64];
  int16_t length = 0;
  ASSERT_EQ(SQLError(env, dbc, kNullHandle, state, &native, message, sizeof message, &length),
            kSuccess);
  EXPECT_STREQ(state, "08004");
  EXPECT_EQ(native, 81001);
  EXPECT_STREQ(message, "login refused");

  HSTMT stmt = kNullHandle;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), kSuccess);
  char schema[16] = "";
  int32_t indicator = 0;
  SQLBindParameter(stmt, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, schema, 16, &indicator);
  ASSERT_EQ(SQLExecDirect(stmt, "CALL *ZV.SCHEMA(?)", kNts), kSuccess);
  EXPECT_STREQ(schema, "DEMO");
  // The binding made for the first call still holds, so the unset parameter shows in the same
  // indicator.
  ASSERT_EQ(SQLExecDirect(stmt, "CALL *ZV.FINDIT(?)", kNts), kSuccess);
  EXPECT_EQ(indicator, kNoTotal);
  EXPECT_EQ(SQLFetch(stmt), kNoData);
  EXPECT_EQ(fake->callNames(),
            (std::vector<std::string>{"SQLAllocEnv", "SQLAllocConnect", "QBXConnectAs",
                                      "SQLError", "SQLAllocStmt", "SQLBindParameter",
                                      "SQLExecDirect", "SQLExecDirect", "SQLFetch"}));

  // Strict: a call the file does not script fails and is logged unmatched.
  SQLFreeEnv(env);
  // The row "strict" names no function; it switches the mode. SQLAllocEnv is then the one call
  // scripted.
  choose("\"function\";\"strict\";\"SQLAllocEnv\";");
  ASSERT_EQ(SQLAllocEnv(&env), kSuccess);
  EXPECT_EQ(SQLAllocConnect(env, &dbc), kError);
  fake = dynamic_cast<FakeBackend*>(installedBackend());
  ASSERT_NE(fake, nullptr);
  EXPECT_FALSE(fake->calls().back().matched);
}

TEST_F(FakeFileTest, AnUnusableFileFailsTheEnvironmentWithItsReason) {
  // Each pair is a file's text and a piece of the message it must give: "S10", for example, is a
  // state of three characters where five are needed.
  const std::pair<const char*, const char*> cases[] = {
      {"\"function\";\"SQLNoSuch\";", "unknown function"},
      {"\"function\",\"state\";\"SQLFetch\",\"S10\";", "five characters"},
      {"\"function\",\"rc\";\"SQLFetch\",\"x\";", "no number"},
      {"\"fn\";\"SQLFetch\";", "names no column"},
      {"\"function\",\"unset\";\"SQLExecute\",\"1,99\";", "unset"},
  };
  for (const auto& [text, reason] : cases) {
    choose(text);
    // Set to a number first, so that the failed call is seen to reset it to kNullHandle.
    HENV env = 7;
    EXPECT_EQ(SQLAllocEnv(&env), kError) << text;
    EXPECT_EQ(env, kNullHandle);
    char state[6] = "";
    int32_t native = 0;
    char message[256] = "";
    int16_t length = 0;
    // No environment came into being, so the reason is read with all three handles null.
    ASSERT_EQ(SQLError(kNullHandle, kNullHandle, kNullHandle, state, &native, message,
                       sizeof message, &length),
              kSuccess);
    EXPECT_NE(std::string(message).find(reason), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace qbx
