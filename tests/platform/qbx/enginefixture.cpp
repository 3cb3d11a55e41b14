// The engine fixture: an account on disk and helpers over the QBX functions.

#include "enginefixture.h"

namespace qbx {

// Nothing is opened here beyond the environment handle: dbc_ and stmt_ stay kNullHandle until
// makeAccount runs. The engine has to be installed before SQLAllocEnv, and root() is only there to
// hand to it once the base class has been set up.
void EngineTest::SetUp() {
  TempRoot::SetUp();
  resetForTests();
  EngineSettings settings;
  settings.root = root();
  // Short, so that tests which meet a lock end quickly; ALockedAccountAnswersAfterTheTimeOut
  // counts on a wait of at least 150 ms.
  settings.busyTimeoutMs = 200;
  ASSERT_TRUE(installBackend(makeEngine(settings)));
  ASSERT_EQ(SQLAllocEnv(&env_), kSuccess);
}

// The environment is freed while its engine is still installed, and the engine goes before the
// base class tears the root down.
void EngineTest::TearDown() {
  SQLFreeEnv(env_);
  resetForTests();
  TempRoot::TearDown();
}

// The user must exist before connect(), which logs in as admin. A failed ASSERT leaves only this
// helper, so the test goes on with dbc_ or stmt_ still null.
void EngineTest::makeAccount(const std::string& setup, LoginMode login) {
  AccountSettings settings;
  settings.login = login;
  ASSERT_TRUE(Account::create(root(), "ACCT", settings).ok);
  auto account = openAccount();
  ASSERT_TRUE(account);
  ASSERT_TRUE(account->addUser("admin", "pw", true).ok);
  if (!setup.empty()) {
    AdminResult loaded = account->load(setup, {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
  }
  dbc_ = connect();
  ASSERT_NE(dbc_, kNullHandle);
  stmt_ = statement(dbc_);
}

std::unique_ptr<Account> EngineTest::openAccount() {
  std::unique_ptr<Account> account;
  AdminResult opened = Account::open(root(), "ACCT", &account);
  EXPECT_TRUE(opened.ok) << opened.message;
  return account;
}

// On failure the handle is freed and its records go with it, so tests that look at a refusal call
// QBXConnectAs on a handle of their own.
HDBC EngineTest::connect(const std::string& user, const std::string& password) {
  HDBC dbc = kNullHandle;
  if (SQLAllocConnect(env_, &dbc) != kSuccess) return kNullHandle;
  RETCODE rc = QBXConnectAs(dbc, "localqd", 7, "ACCT", kNts, user.c_str(), kNts,
                            password.c_str(), kNts);
  if (rc != kSuccess) {
    SQLFreeConnect(dbc);
    return kNullHandle;
  }
  return dbc;
}

HSTMT EngineTest::statement(HDBC dbc) {
  HSTMT stmt = kNullHandle;
  EXPECT_EQ(SQLAllocStmt(dbc == kNullHandle ? dbc_ : dbc, &stmt), kSuccess);
  return stmt;
}

// Closing first lets one statement serve many texts, even where the last result was not read to
// its end.
RETCODE EngineTest::exec(const std::string& sql, HSTMT stmt) {
  HSTMT s = stmt == kNullHandle ? stmt_ : stmt;
  SQLFreeStmt(s, kClose);
  return SQLExecDirect(s, sql.c_str(), kNts);
}

// Reading stops at the first fetch that answers anything but kSuccess.
std::vector<std::vector<std::string>> EngineTest::rows(const std::string& sql, HSTMT stmt) {
  HSTMT s = stmt == kNullHandle ? stmt_ : stmt;
  std::vector<std::vector<std::string>> result;
  RETCODE rc = exec(sql, s);
  EXPECT_EQ(rc, kSuccess) << sql << " " << firstState(s);
  if (rc != kSuccess) return result;
  int16_t columns = 0;
  SQLNumResultCols(s, &columns);
  while (SQLFetch(s) == kSuccess) {
    std::vector<std::string> row;
    for (int16_t c = 1; c <= columns; ++c) {
      char buffer[512];
      int32_t indicator = 0;
      SQLGetData(s, c, kCChar, buffer, sizeof buffer, &indicator);
      row.push_back(indicator == kNullData ? "NULL" : buffer);
    }
    result.push_back(row);
  }
  return result;
}

// SQLError hands out each record once, so this empties the handle that the arguments select.
std::vector<Diag> EngineTest::errors(HENV env, HDBC dbc, HSTMT stmt) {
  std::vector<Diag> result;
  char state[6];
  char message[1024];
  int32_t native = 0;
  int16_t length = 0;
  while (SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length) != kNoData) {
    result.push_back(Diag{state, native, message});
    // A code such as kInvalidHandle is not kNoData and would repeat for ever; the loop gives up
    // after 21 records.
    if (result.size() > 20) break;
  }
  return result;
}

// Takes all the records, not just the first: a second call without a failure in between answers
// "".
std::string EngineTest::firstState(HSTMT stmt) {
  auto records = errors(kNullHandle, kNullHandle, stmt);
  return records.empty() ? "" : records.front().state;
}

std::string EngineTest::firstDbcState(HDBC dbc) {
  auto records = errors(kNullHandle, dbc, kNullHandle);
  return records.empty() ? "" : records.front().state;
}

// The statement is prepared and never executed. A -1 in the answer means the attribute was not
// filled in; a rowid alias gives {0, 1}.
std::pair<int32_t, int32_t> EngineTest::firstColumnKeyShape(const std::string& sql) {
  HSTMT s = statement();
  EXPECT_EQ(SQLPrepare(s, sql.c_str(), kNts), kSuccess);
  int32_t nullable = -1, autoIncrement = -1;
  SQLColAttributes(s, 1, kColNullable, nullptr, 0, nullptr, &nullable);
  SQLColAttributes(s, 1, kColAutoIncrement, nullptr, 0, nullptr, &autoIncrement);
  SQLFreeStmt(s, kDrop);
  return {nullable, autoIncrement};
}

}  // namespace qbx
