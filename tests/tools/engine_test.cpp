// What qbxadmin makes, seen through the engine: a user it added logs in through the QBX API and
// reads the rows it loaded; "sql" and "check" run as a client of the engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/engine.h"
#include "qbxadmintest.h"

namespace {

using qbxadmintest::TempRoot;
using testing::HasSubstr;

// A QBX connection through the engine over the accounts of one root.
class EngineConnection {
 public:
  // Each step runs only if the one before it worked, so after a failed install both handles stay
  // kNullHandle. The constructor reports nothing itself: a test asks installed() or looks at what
  // login() returns.
  explicit EngineConnection(const std::string& root) {
    qbx::EngineSettings settings;
    settings.root = root;
    installed_ = qbx::installBackend(qbx::makeEngine(settings));
    if (installed_) qbx::SQLAllocEnv(&env_);
    if (env_ != qbx::kNullHandle) qbx::SQLAllocConnect(env_, &dbc_);
  }
  // Backend and handles are released through one free function rather than per object, so two of
  // these objects must not be alive at once. The tests keep to that by giving each connection its
  // own block or function call.
  ~EngineConnection() { qbx::resetForTests(); }

  // Returns the raw code so that a test can expect a refusal as well as a success; after a
  // refusal, state() tells the reason. kNts stands in for each length, as the strings are
  // null-terminated.
  qbx::RETCODE login(const std::string& account, const std::string& user,
                     const std::string& password) {
    return qbx::QBXConnectAs(dbc_, "", 0, account.c_str(), qbx::kNts, user.c_str(), qbx::kNts,
                             password.c_str(), qbx::kNts);
  }

  // The first column of every row as text.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> values;
    qbx::HSTMT stmt = qbx::kNullHandle;
    if (qbx::SQLAllocStmt(dbc_, &stmt) != qbx::kSuccess) return {"no statement"};
    // A refused statement leaves "failed" as the first element, which keeps the loop below from
    // fetching at all. An empty result therefore means that the statement ran and gave no rows.
    if (qbx::SQLExecDirect(stmt, sql.c_str(), qbx::kNts) != qbx::kSuccess) values.push_back("failed");
    while (values.empty() || values[0] != "failed") {
      // Whatever is not kSuccess ends the rows, be it the end of the data or an error.
      if (qbx::SQLFetch(stmt) != qbx::kSuccess) break;
      // Zeroed for each row, so nothing of the previous value can remain. There is room for 255
      // characters and the terminator; the indicator, not the text, tells NULL from an empty
      // string.
      char text[256] = {};
      int32_t indicator = 0;
      qbx::SQLGetData(stmt, 1, qbx::kCChar, text, sizeof text, &indicator);
      values.push_back(indicator == qbx::kNullData ? "NULL" : text);
    }
    qbx::SQLFreeStmt(stmt, qbx::kDrop);
    return values;
  }

  bool installed() const { return installed_; }

  // The SQLSTATE of the connection's first diagnostic.
  std::string state() {
    // Five characters of SQLSTATE and the terminator, as in "08004".
    char state[6] = {};
    char message[256];
    int32_t native = 0;
    int16_t length = 0;
    // With a null statement handle the diagnostic is read from the connection, which is where a
    // failed login leaves it. Message and native code are fetched but dropped.
    qbx::SQLError(env_, dbc_, qbx::kNullHandle, state, &native, message, sizeof message, &length);
    return state;
  }

 private:
  bool installed_ = false;
  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
};

TEST(QbxAdminThroughTheEngine, AddedUserLogsInAndReadsTheLoadedRows) {
  TempRoot root;
  // Open grants let clerk read ITEMS below without a GRANT; under the default the same SELECT
  // would be refused.
  ASSERT_EQ(root.qbxadmin({"create-account", "SHOP", "--grants", "open"}).exitCode, 0);
  std::ofstream(root.file("shop.sql")) << "CREATE TABLE ITEMS(ID INTEGER PRIMARY KEY, NAME TEXT);\n"
                                          "INSERT INTO ITEMS VALUES (1, 'bolt'), (2, 'nut');\n";
  ASSERT_EQ(root.qbxadmin({"load", "SHOP", root.file("shop.sql")}).exitCode, 0);
  ASSERT_EQ(root.qbxadmin({"user", "add", "SHOP", "clerk", "--password-stdin"}, "clerk-Pass-1\n")
                .exitCode,
            0);
  ASSERT_EQ(root.qbxadmin({"user", "add", "SHOP", "temp", "--password-stdin"}, "temp-Pass-2\n")
                .exitCode,
            0);
  ASSERT_EQ(root.qbxadmin({"user", "disable", "SHOP", "temp"}).exitCode, 0);
  {
    EngineConnection engine(root.path());
    ASSERT_TRUE(engine.installed());
    EXPECT_EQ(engine.login("SHOP", "clerk", "wrong password"), qbx::kError);
    EXPECT_EQ(engine.state(), "08004");
  }
  {
    EngineConnection engine(root.path());
    // The password is the right one, so the refusal comes from the disabling alone, and it carries
    // the same SQLSTATE as a wrong password.
    EXPECT_EQ(engine.login("SHOP", "temp", "temp-Pass-2"), qbx::kError);
    EXPECT_EQ(engine.state(), "08004");
  }
  EngineConnection engine(root.path());
  ASSERT_EQ(engine.login("SHOP", "clerk", "clerk-Pass-1"), qbx::kSuccess);
  EXPECT_EQ(engine.column("SELECT NAME FROM ITEMS ORDER BY ID"),
            (std::vector<std::string>{"bolt", "nut"}));
}

// A new account enforces grants: a user who is no administrator reads a table only once granted
// it, or once the account is opened.
TEST(QbxAdminThroughTheEngine, GrantsBindUsersUntilTheAccountIsOpened) {
  TempRoot root;
  ASSERT_EQ(root.qbxadmin({"create-account", "SHOP"}).exitCode, 0);
  std::ofstream(root.file("shop.sql")) << "CREATE TABLE ITEMS(ID INTEGER PRIMARY KEY, NAME TEXT);\n"
                                          "INSERT INTO ITEMS VALUES (1, 'bolt');\n";
  ASSERT_EQ(root.qbxadmin({"load", "SHOP", root.file("shop.sql")}).exitCode, 0);
  for (const char* user : {"clerk", "boss"}) {
    std::vector<std::string> words = {"user", "add", "SHOP", user, "--password-stdin"};
    // boss has to be an administrator: he reads without a grant, and later he is the one who
    // grants clerk the SELECT.
    if (std::string(user) == "boss") words.push_back("--admin");
    ASSERT_EQ(root.qbxadmin(words, "shop-Pass-1\n").exitCode, 0);
  }
  // Logs in afresh for every read, so each one meets the grants as qbxadmin last left them, and
  // the engine is gone again before the next qbxadmin run. "no login" differs from "failed", so a
  // broken login cannot pass for a refused SELECT.
  auto read = [&](const char* user) {
    EngineConnection engine(root.path());
    if (engine.login("SHOP", user, "shop-Pass-1") != qbx::kSuccess)
      return std::vector<std::string>{"no login"};
    return engine.column("SELECT NAME FROM ITEMS");
  };
  const std::vector<std::string> refused = {"failed"};
  const std::vector<std::string> rows = {"bolt"};
  EXPECT_EQ(read("clerk"), refused);
  EXPECT_EQ(read("boss"), rows);
  ASSERT_EQ(root.qbxadmin({"grants", "SHOP", "open"}).exitCode, 0);
  EXPECT_EQ(read("clerk"), rows);
  // Enforcing again shuts clerk out, which shows that the open period left no grant behind.
  ASSERT_EQ(root.qbxadmin({"grants", "SHOP", "enforce"}).exitCode, 0);
  EXPECT_EQ(read("clerk"), refused);
  // The first input line is the password; what follows is read as SQL.
  const auto granted = root.qbxadmin({"sql", "SHOP", "--user", "boss", "--password-stdin"},
                                     "shop-Pass-1\nGRANT SELECT ON ITEMS TO clerk;\n");
  ASSERT_EQ(granted.exitCode, 0) << granted.err;
  EXPECT_EQ(read("clerk"), rows);
}

// One demo account serves the whole suite, so what a test changes stays for the others. The sql
// test drops its scratch table again, which keeps it out of the listings that the check test
// counts.
class DemoThroughTheEngine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempRoot;
    made_ = root_->qbxadmin({"demo", "--password-env", "DEMO_PW"}, "", {{"DEMO_PW", kPassword}});
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  // The account is made in SetUpTestSuite, but its exit code is checked here, so that every test
  // stops with the tool's error text if the making failed.
  void SetUp() override { ASSERT_EQ(made_.exitCode, 0) << made_.err; }

  static constexpr const char* kPassword = "demo-Engine-3";
  static TempRoot* root_;
  static qbxadmintest::Run made_;
};

TempRoot* DemoThroughTheEngine::root_ = nullptr;
qbxadmintest::Run DemoThroughTheEngine::made_;

TEST_F(DemoThroughTheEngine, SqlRunsEachStatementAsAClientAndShowsItsRows) {
  // The input covers the ways a statement can be misread: an apostrophe inside a comment, a
  // semicolon inside a string, a comment before a statement, a lower-case verb, and a last
  // statement that has no semicolon and ends with the input.
  const std::string input = std::string(kPassword) +
                            "\n"
                            "-- the first order's lines: a quote in a comment opens nothing\n"
                            "SELECT PRODUCT, QTY FROM \"ORDERS\"_\"LINES\"\n"
                            "  WHERE ID = 101 ORDER BY 1;\n"
                            "UPDATE ORDERS SET NOTE = 'a;b' WHERE ID = 102;\n"
                            "SELECT * FROM NO_SUCH_TABLE;\n"
                            "CREATE TABLE SHELL_SCRATCH(ID INTEGER);\n"
                            "-- a comment line before the statement\n"
                            "delete FROM SHELL_SCRATCH;\n"
                            "DROP TABLE SHELL_SCRATCH;\n"
                            "SELECT NOTE FROM ORDERS WHERE ID = 102";
  const auto run = root_->qbxadmin({"sql", "DEMO", "--user", "demo", "--password-stdin"}, input);
  // One statement failed; the others still ran.
  EXPECT_EQ(run.exitCode, 1);
  // Columns are as wide as their widest cell and two spaces apart: DR-415 has six characters under
  // the seven of PRODUCT, so three spaces come before its 6.
  EXPECT_THAT(run.out, HasSubstr("PRODUCT  QTY\n-------  ---\nDR-415   6\nIN-905   9\n"
                                 "NL-505   12\n(3 rows)\n"));
  EXPECT_THAT(run.out, HasSubstr("1 row changed\n"));
  // A statement that changes no rows by its kind is done, not "0 rows changed".
  EXPECT_THAT(run.out, HasSubstr("1 row changed\ndone\n0 rows changed\ndone\nNOTE\n----\na;b\n"
                                 "(1 row)\n"));
  // The error goes to the error stream, so the output checked above runs on without a gap where
  // the failed SELECT stood.
  EXPECT_THAT(run.err, HasSubstr("[S0002] no such table: NO_SUCH_TABLE"));
  EXPECT_EQ(run.out.find(kPassword), std::string::npos);
}

TEST_F(DemoThroughTheEngine, SqlRefusesAWrongPasswordAndAMissingLogin) {
  const auto wrong =
      root_->qbxadmin({"sql", "DEMO", "--user", "demo", "--password-stdin"}, "nope\nSELECT 1;\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_THAT(wrong.err, HasSubstr("cannot connect to DEMO: [08004]"));
  // With no user given the connection is still tried, and the demo account turns it away with the
  // same SQLSTATE as a wrong password.
  const auto anonymous = root_->qbxadmin({"sql", "DEMO"}, "SELECT 1;\n");
  EXPECT_EQ(anonymous.exitCode, 1);
  EXPECT_THAT(anonymous.err, HasSubstr("[08004]"));
}

TEST_F(DemoThroughTheEngine, CheckRunsEveryTemplateOfTheShippedFile) {
  const auto run = root_->qbxadmin({"check", "DEMO", "--user", "demo", "--password-stdin",
                                    "--templates", std::string(QD_DATA) + "/raduzod.zvs"},
                                   std::string(kPassword) + "\n");
  // TablesAssocs counts both schemas, three rows of DEMO and two of SALES, while the InSchema form
  // counts the three of DEMO alone. The version line is matched only up to "1.0.", since the
  // SQLite version follows.
  for (const char* line :
       {"ok      integrity: every database of the account\n", "ok      QuendrixVersion: 1.0.",
        "ok      TablesAssocs: 5 rows\n", "ok      TablesAssocsInSchema: 3 rows\n",
        "ok      TablesNAMVs: 0 rows\n", "ok      TablesNAMVsInSchema: 0 rows\n",
        "ok      SavedLists: 1 row\n", "ok      TableSLists: ORDERS: BIG_ORDERS\n",
        "ok      CallZV_FILEINFO: 4 rows\n", "ok      ZV.SCHEMA: DEMO\n",
        "ok      CallZV_FINDIT: ORDERS is ORDERS, type code 2\n"})
    EXPECT_THAT(run.out, HasSubstr(line));
}

TEST(QbxAdminThroughTheEngine, CheckInAFreshRootSaysWhereTheDataFilesAreMissing) {
  TempRoot root;
  ASSERT_EQ(root.qbxadmin({"create-account", "SHOP"}).exitCode, 0);
  // Without --templates the syntax file is looked for in the root itself, hence the root's path in
  // the expected message.
  const auto run = root.qbxadminHere({"check", "SHOP"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot open the syntax file " + root.file("raduzod.zvs") +
                                 " (the root holds no copy of the server's data files"));
  EXPECT_THAT(run.err, HasSubstr("copy them from the project's data/ folder"));
}

TEST_F(DemoThroughTheEngine, CheckNamesAMissingTemplateFile) {
  // Here the path is given explicitly, so only the common start of the message is expected, not
  // the advice about copying data files.
  const auto run = root_->qbxadmin({"check", "DEMO", "--templates", root_->file("none.zvs")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot open the syntax file"));
}

}  // namespace
