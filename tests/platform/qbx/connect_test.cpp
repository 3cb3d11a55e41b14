// Connecting: the login check, the class 08 records, the capsule's schema query, handles and
// the record rules every back end keeps.

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "enginefixture.h"

namespace qbx {
namespace {

class ConnectTest : public EngineTest {};

struct LoginCase {
  const char* account;
  const char* user;
  const char* password;
  const char* state;
  int32_t native;
};

TEST_F(ConnectTest, LoginRefusalsCarryTheirClass08Records) {
  makeAccount("");
  ASSERT_TRUE(openAccount()->addUser("off", "pw", false).ok);
  ASSERT_TRUE(openAccount()->setDisabled("off", true).ok);
  ASSERT_EQ(::mkdir((root() + "/EMPTY").c_str(), 0700), 0);
  const LoginCase cases[] = {
      {"ACCT", "admin", "wrong", "08004", 81001},  {"ACCT", "nobody", "pw", "08004", 81001},
      {"ACCT", "off", "pw", "08004", 81001},       {"MISSING", "admin", "pw", "08001", 930127},
      {"../ACCT", "admin", "pw", "08001", 930127}, {"EMPTY", "admin", "pw", "08001", 930133},
  };
  for (const LoginCase& c : cases) {
    HDBC dbc = kNullHandle;
    ASSERT_EQ(SQLAllocConnect(env_, &dbc), kSuccess);
    EXPECT_EQ(QBXConnectAs(dbc, "localqd", 7, c.account, kNts, c.user, kNts, c.password, kNts),
              kError)
        << c.account << " " << c.user;
    auto records = errors(kNullHandle, dbc, kNullHandle);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, c.state);
    EXPECT_EQ(records[0].native, c.native);
    EXPECT_EQ(records[0].message.find(c.password), std::string::npos);
    SQLFreeConnect(dbc);
  }
  // A login account refuses the plain connect; a 'none' account takes it.
  HDBC plain = kNullHandle;
  SQLAllocConnect(env_, &plain);
  EXPECT_EQ(SQLConnect(plain, "localqd", 7, "ACCT", 4), kError);
  EXPECT_EQ(firstDbcState(plain), "08004");
  ASSERT_TRUE(openAccount()->setLogin(LoginMode::None).ok);
  EXPECT_EQ(SQLConnect(plain, "localqd", 7, "ACCT", 4), kSuccess);
}

// A WAL account whose log index cannot be made (here a path put in its place, as a read-only
// file system without the file or a full disk would refuse it) is refused as no account, and the
// record says why.
TEST_F(ConnectTest, AnAccountWhoseLogIndexCannotBeMadeIsRefusedWithSQLitesReason) {
  AccountSettings settings;
  settings.login = LoginMode::None;
  ASSERT_TRUE(Account::create(root(), "WALACCT", settings).ok);
  const std::string file = root() + "/WALACCT/account.db";
  ::unlink((file + "-wal").c_str());
  ::unlink((file + "-shm").c_str());
  ASSERT_EQ(::symlink("/nonexistent/index", (file + "-shm").c_str()), 0);
  HDBC dbc = kNullHandle;
  ASSERT_EQ(SQLAllocConnect(env_, &dbc), kSuccess);
  EXPECT_EQ(SQLConnect(dbc, "localqd", 7, "WALACCT", kNts), kError);
  auto records = errors(kNullHandle, dbc, kNullHandle);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state, "08001");
  EXPECT_EQ(records[0].native, 930133);
  EXPECT_NE(records[0].message.find("account.db-shm"), std::string::npos) << records[0].message;
  EXPECT_NE(records[0].message.find("unable to open database file"), std::string::npos)
      << records[0].message;
  SQLFreeConnect(dbc);
}

TEST_F(ConnectTest, ALockedAccountAnswersAfterTheTimeOut) {
  AccountSettings settings;
  settings.journal = JournalMode::Delete;  // a writer's exclusive lock keeps readers out
  ASSERT_TRUE(Account::create(root(), "ACCT", settings).ok);
  ASSERT_TRUE(openAccount()->addUser("admin", "pw", true).ok);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  HDBC dbc = kNullHandle;
  ASSERT_EQ(SQLAllocConnect(env_, &dbc), kSuccess);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(QBXConnectAs(dbc, "localqd", 7, "ACCT", kNts, "admin", kNts, "pw", kNts), kError);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  auto records = errors(kNullHandle, dbc, kNullHandle);
  ASSERT_EQ(records.size(), 1u);
  // Refused as a request that met the lock is.
  EXPECT_EQ(records[0].state, "40001");
  EXPECT_EQ(records[0].native, SQLITE_BUSY);
  // Once the writer is done, the same handle connects.
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(QBXConnectAs(dbc, "localqd", 7, "ACCT", kNts, "admin", kNts, "pw", kNts), kSuccess);
}

TEST_F(ConnectTest, CapsuleSequenceLearnsTheSchema) {
  makeAccount("");
  HDBC dbc = kNullHandle;
  ASSERT_EQ(SQLAllocConnect(env_, &dbc), kSuccess);
  int32_t zero = 0;
  (void)zero;
  EXPECT_EQ(SQLSetConnectOption(dbc, kOptDm, 1, nullptr), kSuccess);
  EXPECT_EQ(SQLSetConnectOption(dbc, kOptIsolation, 1, nullptr), kSuccess);
  EXPECT_EQ(SQLSetConnectOption(dbc, kOptEmptyNull, 1, nullptr), kSuccess);
  char buffer[512] = "ACCT";
  ASSERT_EQ(QBXConnectAs(dbc, "localqd", 7, buffer, 4, "admin", kNts, "pw", kNts), kSuccess);
  HSTMT stmt = kNullHandle;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), kSuccess);
  int32_t indicator = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, buffer, 512,
                             &indicator),
            kSuccess);
  ASSERT_EQ(SQLExecDirect(stmt, "CALL *ZV.SCHEMA(?)", 18), kSuccess);
  EXPECT_STREQ(buffer, "ACCT");
  EXPECT_EQ(SQLFreeStmt(stmt, kDrop), kSuccess);
  EXPECT_EQ(SQLFreeStmt(stmt, kDrop), kInvalidHandle);
}

TEST_F(ConnectTest, OptionsAndInformation) {
  makeAccount("");
  EXPECT_EQ(SQLSetConnectOption(dbc_, kOptIsolation, 3, nullptr), kError);
  EXPECT_EQ(firstDbcState(dbc_), "S1009");
  EXPECT_EQ(SQLSetConnectOption(dbc_, 4, 0, nullptr), kError);
  EXPECT_EQ(firstDbcState(dbc_), "S1C00");
  EXPECT_EQ(SQLSetConnectOption(dbc_, kOptNls, 0, "a-long-national-language-text-of-40-chars"),
            kSuccess);
  EXPECT_EQ(SQLSetConnectOption(dbc_, kOptIsolation, 8, nullptr), kSuccess);
  char text[10];
  int16_t length = 0;
  EXPECT_EQ(SQLGetInfo(dbc_, 1016, text, sizeof text, &length), kSuccess);
  EXPECT_STREQ(text, "a-long-na");
  EXPECT_EQ(SQLGetInfo(dbc_, 1018, text, sizeof text, &length), kSuccess);
  EXPECT_STREQ(text, "8");
  EXPECT_EQ(SQLGetInfo(dbc_, 1014, text, sizeof text, &length), kSuccess);
  EXPECT_STREQ(text, "SQLITE");
  int16_t number = -1;
  EXPECT_EQ(SQLGetInfo(dbc_, 1, &number, 2, nullptr), kSuccess);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(SQLGetInfo(dbc_, 34, &number, 2, &length), kSuccess);
  EXPECT_EQ(number, 128);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(SQLGetInfo(dbc_, 999, text, sizeof text, &length), kError);
  EXPECT_EQ(firstDbcState(dbc_), "S1096");
}

TEST_F(ConnectTest, HandlesAndRecords) {
  makeAccount("");
  EXPECT_EQ(SQLFetch(-1), kInvalidHandle);
  EXPECT_EQ(SQLFetch(dbc_), kInvalidHandle);  // a connection is no statement
  EXPECT_EQ(SQLFetch(12345), kInvalidHandle);
  EXPECT_EQ(SQLExecDirect(stmt_, "SELEC 1", kNts), kError);
  EXPECT_EQ(SQLExecDirect(stmt_, "SELECT 1", -7), kError);
  auto records = errors(kNullHandle, kNullHandle, stmt_);
  ASSERT_EQ(records.size(), 1u);  // each call cleared the records of the one before
  EXPECT_EQ(records[0].state, "S1090");
  EXPECT_EQ(SQLExecDirect(stmt_, "SELEC 1", kNts), kError);
  char state[6];
  char small[8];
  int32_t native = 0;
  int16_t length = 0;
  EXPECT_EQ(SQLError(env_, dbc_, stmt_, state, &native, small, sizeof small, &length),
            kSuccessWithInfo);
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_GT(length, 7);
  EXPECT_EQ(SQLError(env_, dbc_, stmt_, state, &native, small, sizeof small, &length), kNoData);
  // Disconnect frees the statements; their handles answer -2.
  EXPECT_EQ(SQLDisconnect(dbc_), kSuccess);
  EXPECT_EQ(SQLFetch(stmt_), kInvalidHandle);
  EXPECT_EQ(SQLFreeConnect(dbc_), kSuccess);
  EXPECT_EQ(SQLFreeConnect(dbc_), kInvalidHandle);
}

// The busy time-out is read from the environment where the process chooses its back end, once;
// settings made later (the administration tool's loader, a test's engine) keep the default.
TEST(BusyTimeout, SettingsDoNotReadTheEnvironment) {
  ASSERT_EQ(setenv("QBX_BUSY_TIMEOUT_MS", "1234", 1), 0);
  EXPECT_EQ(busyTimeoutFromEnvironment(), 1234);
  EXPECT_EQ(EngineSettings{}.busyTimeoutMs, kDefaultBusyTimeoutMs);
  ASSERT_EQ(setenv("QBX_BUSY_TIMEOUT_MS", "12x", 1), 0);
  EXPECT_EQ(busyTimeoutFromEnvironment(), kDefaultBusyTimeoutMs);
  unsetenv("QBX_BUSY_TIMEOUT_MS");
}

}  // namespace
}  // namespace qbx
