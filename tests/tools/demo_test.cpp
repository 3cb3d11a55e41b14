// The demo account that "qbxadmin demo" makes, and the shipped syntax templates run on it: the
// rows the dictionary's table discovery reads from an account with files, an association, a
// multivalued column, a view, a select list and a second schema; and the quick start's script
// run on the built programs, as a newcomer runs it twice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/qbx/accounts/account.h"
#include "qbxadmintest.h"
#include "quickstartcopy.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/text.h"

namespace {

using qbxadmintest::TempRoot;
using testing::HasSubstr;

constexpr const char* kPassword = "demo-Password-1";

// One statement's rows, each as its cells joined by "|", NULL as "_"; "error: ..." when it
// fails.
std::vector<std::string> query(sqlite3* db, const std::string& sql,
                               const std::vector<std::string>& parameters = {}) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return {std::string("error: ") + sqlite3_errmsg(db)};
  for (size_t i = 0; i < parameters.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int col = 0; col < sqlite3_column_count(stmt); ++col) {
      const auto* text = sqlite3_column_text(stmt, col);
      row += (col ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "_");
    }
    rows.push_back(row);
  }
  if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  return rows;
}

// The template of a type from the shipped syntax file.
std::string shippedTemplate(const std::string& type) {
  std::ifstream in(std::string(QD_DATA) + "/raduzod.zvs", std::ios::binary);
  TableInitParser parser(in, true, false, true, false);
  Table* read = nullptr;
  parser.parse(&read)->release();
  std::string sql;
  for (int32_t row = 0; read && row < read->getNumRows() && sql.empty(); ++row)
    if (static_cast<const Text*>(read->getCell(row, 0))->compare(type.c_str()) == 0)
      sql = static_cast<const Text*>(read->getCell(row, 1))->chars();
  if (read) read->release();
  return sql;
}

class DemoAccount : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempRoot;
    made_ = root_->qbxadmin({"demo", "--password-stdin"}, std::string(kPassword) + "\n");
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(made_.exitCode, 0) << made_.err;
    ASSERT_TRUE(qbx::Account::open(root_->path(), "DEMO", &account_));
  }

  static TempRoot* root_;
  static qbxadmintest::Run made_;
  std::unique_ptr<qbx::Account> account_;
};

TempRoot* DemoAccount::root_ = nullptr;
qbxadmintest::Run DemoAccount::made_;

TEST_F(DemoAccount, HoldsItsFilesProcedureAdministratorAndCacheFile) {
  EXPECT_THAT(made_.out, HasSubstr("created the demo account DEMO"));
  EXPECT_EQ(account_->schemaName(), "DEMO");
  const auto files = root_->qbxadmin({"file", "list", "DEMO"});
  EXPECT_THAT(files.out, testing::ContainsRegex("AUDIT +0"));
  EXPECT_THAT(files.out, testing::ContainsRegex("CUSTOMERS +2"));
  EXPECT_THAT(files.out, testing::ContainsRegex("PRODUCTS +1"));
  EXPECT_THAT(root_->qbxadmin({"procedure", "list", "DEMO"}).out,
              testing::ContainsRegex("ORDER_COUNT +1 +SELECT COUNT"));
  EXPECT_THAT(root_->qbxadmin({"user", "list", "DEMO"}).out, testing::ContainsRegex("demo +yes +no"));
  EXPECT_EQ(query(account_->database(),
                  "SELECT key, value FROM zv_account WHERE key IN ('login', 'enforce_grants') "
                  "ORDER BY key"),
            (std::vector<std::string>{"enforce_grants|1", "login|required"}));
  EXPECT_EQ(qbxadmintest::readFile(root_->file("DEMO/.zv_fileinfo")), account_->fileInfoText());
  EXPECT_THAT(account_->fileInfoText(), HasSubstr("\"M\",\"CUSTOMERS\",\"main\",\"PHONES\",,2;"));
  // A second demo is refused rather than mixed into the first.
  EXPECT_EQ(root_->qbxadmin({"demo", "--password-stdin"}, "other-Password-2\n").exitCode, 1);
}

TEST_F(DemoAccount, TablesHoldAboutTwentyRowsAndTheViewTotalsTheLines) {
  sqlite3* db = account_->database();
  for (const char* table : {"ORDERS", "CUSTOMERS", "PRODUCTS", "AUDIT", "SALES.REGIONS",
                            "SALES.TARGETS"})
    EXPECT_EQ(query(db, std::string("SELECT COUNT(*) FROM ") + table),
              std::vector<std::string>{"20"})
        << table;
  EXPECT_EQ(query(db, "SELECT TOTAL FROM ORDER_TOTALS WHERE ORDER_ID = 104"),
            std::vector<std::string>{"345.75"});
  // The order without lines that the quick start's outer join shows.
  EXPECT_EQ(query(db, "SELECT group_concat(ORDER_ID) FROM ORDER_TOTALS WHERE LINE_COUNT = 0"),
            std::vector<std::string>{"108"});
  // The saved list holds exactly the orders of 150.00 or more.
  EXPECT_EQ(query(db, "SELECT group_concat(ORDER_ID) FROM ORDER_TOTALS WHERE TOTAL >= 150"),
            query(db, "SELECT group_concat(item_key) FROM main.zv_saved_lists "
                      "WHERE list_name = 'BIG_ORDERS'"));
}

TEST_F(DemoAccount, ListingTemplatesGiveTheRowsOfTableDiscovery) {
  // A multivalued column of a table that is no file, in the second schema.
  ASSERT_EQ(root_->qbxadmin({"subtable", "add", "DEMO", "--schema", "SALES", "REGIONS", "OFFICES",
                             "--kind", "mv", "--columns", "OFFICES VARCHAR(30)"})
                .exitCode,
            0);
  ASSERT_TRUE(qbx::Account::open(root_->path(), "DEMO", &account_));
  sqlite3* db = account_->database();
  const std::vector<std::string> demo = {
      "DEMO|ORDERS|ORDERS|||T", "DEMO|ORDERS_LINES|ORDERS|||A", "DEMO|ORDER_TOTALS|ORDER_TOTALS|||V"};
  const std::vector<std::string> sales = {"SALES|REGIONS|REGIONS|||S", "SALES|TARGETS|TARGETS|||S"};
  std::vector<std::string> all = demo;
  all.insert(all.end(), sales.begin(), sales.end());
  EXPECT_EQ(query(db, shippedTemplate("TablesAssocs")), all);
  EXPECT_EQ(query(db, shippedTemplate("TablesAssocsInSchema"), {"DEMO"}), demo);
  EXPECT_EQ(query(db, shippedTemplate("TablesAssocsInSchema"), {"SALES"}), sales);

  const std::vector<std::string> offices = {"SALES|REGIONS_OFFICES|REGIONS|OFFICES"};
  EXPECT_EQ(query(db, shippedTemplate("TablesNAMVs")), offices);
  EXPECT_EQ(query(db, shippedTemplate("TablesNAMVsInSchema"), {"SALES"}), offices);
  EXPECT_TRUE(query(db, shippedTemplate("TablesNAMVsInSchema"), {"DEMO"}).empty());

  EXPECT_EQ(query(db, shippedTemplate("SavedLists")), std::vector<std::string>{"BIG_ORDERS"});
  const auto version = query(db, shippedTemplate("QuendrixVersion"));
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(version[0], std::string("1.0.") + sqlite3_libversion());
}

// The listing texts give pragma_table_list the name a subtable joins, which only narrows what
// SQLite lists: without those arguments every text must answer the same rows.
std::string withoutPragmaArguments(std::string sql) {
  for (const char* argument : {"(zv_st.table_name)", "(zv_t.name || '@' || zv_st.sub_name)"}) {
    const std::string narrowed = std::string("pragma_table_list") + argument;
    for (size_t at = sql.find(narrowed); at != std::string::npos; at = sql.find(narrowed))
      sql.replace(at, narrowed.size(), "pragma_table_list");
  }
  return sql;
}

TEST_F(DemoAccount, ListingTemplatesAnswerAsWithoutTheirPragmaArguments) {
  sqlite3* db = account_->database();
  // Subtables named in another case than their tables, one without its storage table, one of a
  // schema without such a table, one of a file; undone at the end, as the suite shares the
  // account.
  ASSERT_EQ(sqlite3_exec(db,
                         "BEGIN;"
                         "CREATE TABLE main.\"orders@Notes\" (X INTEGER);"
                         "CREATE TABLE SALES.\"regions@AREAS\" (X INTEGER);"
                         "CREATE TABLE main.\"CUSTOMERS@NOTES\" (X INTEGER);"
                         "INSERT INTO main.zv_subtables VALUES ('MAIN', 'orders', 'NOTES', 'A'),"
                         " ('main', 'ORDERS', 'MISSING', 'M'), ('sales', 'REGIONS', 'areas', 'M'),"
                         " ('SALES', 'ORDERS', 'NOTES', 'A'), ('main', 'CUSTOMERS', 'NOTES', 'A');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  for (const char* type : {"TablesAssocs", "TablesNAMVs"}) {
    const std::string shipped = shippedTemplate(type);
    ASSERT_NE(shipped, withoutPragmaArguments(shipped)) << type;
    const auto rows = query(db, shipped);
    EXPECT_EQ(rows, query(db, withoutPragmaArguments(shipped))) << type;
    for (const char* schema : {"DEMO", "SALES"}) {
      const std::string inSchema = shippedTemplate(std::string(type) + "InSchema");
      EXPECT_EQ(query(db, inSchema, {schema}),
                query(db, withoutPragmaArguments(inSchema), {schema}))
          << type << " " << schema;
    }
  }
  EXPECT_THAT(query(db, shippedTemplate("TablesAssocs")),
              testing::Contains("DEMO|ORDERS_NOTES|ORDERS|||A"));
  EXPECT_THAT(query(db, shippedTemplate("TablesNAMVs")),
              testing::Contains("SALES|REGIONS_areas|REGIONS|areas"));
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

TEST(SyntaxTemplates, SavedListsFailsAsTheDictionaryExpectsBeforeSavedListsAreEnabled) {
  TempRoot root;
  ASSERT_EQ(root.qbxadmin({"create-account", "PLAIN"}).exitCode, 0);
  std::unique_ptr<qbx::Account> plain;
  ASSERT_TRUE(qbx::Account::open(root.path(), "PLAIN", &plain));
  EXPECT_EQ(query(plain->database(), shippedTemplate("SavedLists")),
            std::vector<std::string>{"error: no such table: main.zv_saved_lists"});
}

// The quick start's script on a copy of the repository's quick start.
class QuickStart : public testing::Test {
 protected:
  void SetUp() override { quickstart::copyInto(root_.path()); }

  // One run of tools/setup.sh with the password: its exit code and what it printed.
  qbxadmintest::Run setUp(const std::string& password) const {
    const HeldPort port;
    const std::string command = "cd '" + root_.path() + "' && PATH=\"$PWD/bin:$PATH\" DEMO_PW='" +
                                password + "' PORT=" + std::to_string(port.number()) +
                                " tools/setup.sh </dev/null 2>&1";
    qbxadmintest::Run run;
    FILE* output = popen(command.c_str(), "r");
    if (!output) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, output)) > 0;) run.out.append(buffer, n);
    const int status = pclose(output);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The same run at a terminal, as a newcomer's: everything the terminal showed. The port is
  // *port's.
  std::string setUpAtATerminal(const std::string& password, int* portNumber) const {
    const HeldPort port;
    *portNumber = port.number();
    const std::string path = root_.path() + "/bin:" + (getenv("PATH") ? getenv("PATH") : "");
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
      if (chdir(root_.path().c_str()) != 0) _exit(121);
      setenv("PATH", path.c_str(), 1);
      setenv("DEMO_PW", password.c_str(), 1);
      setenv("PORT", std::to_string(port.number()).c_str(), 1);
      execl("/bin/bash", "bash", "tools/setup.sh", static_cast<char*>(nullptr));
      _exit(122);
    }
    if (child < 0) return {};
    std::string shown = childprocess::drain(master, 120000);
    childprocess::exitCodeOf(child, 5000);
    close(master);
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    return shown;
  }

  // A loopback port that no other test is given while it lives: the socket stays bound, without
  // listening, with SO_REUSEADDR, so the kernel hands the port to no other bind of port 0 while
  // the script's server, which also binds with SO_REUSEADDR, may listen on it.
  class HeldPort {
   public:
    HeldPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
      const int on = 1;
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
          bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        number_ = ntohs(address.sin_port);
    }
    ~HeldPort() {
      if (socket_ >= 0) close(socket_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int number() const { return number_; }

   private:
    int socket_;
    int number_ = -1;
  };

  TempRoot root_;
};

// At a terminal the demo's server says where it listens, and nothing of a shutdown event it
// could not watch: it ends with its client, and the event it watches goes with the script.
TEST_F(QuickStart, AtATerminalItSaysWhereTheServerListensAndNothingOfAShutdownEvent) {
  int port = 0;
  const std::string shown = setUpAtATerminal(kPassword, &port);
  EXPECT_THAT(shown, HasSubstr("Listening on port " + std::to_string(port) + "...\n")) << shown;
  EXPECT_THAT(shown, HasSubstr("qdodbcsrv ended cleanly with its client\n")) << shown;
  EXPECT_THAT(shown, testing::Not(HasSubstr("shutdown event"))) << shown;
  EXPECT_THAT(shown, testing::Not(HasSubstr("qdshutdown cannot"))) << shown;
  bool eventLeft = false;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
    eventLeft |= entry.path().filename().string().rfind("qd-demo-" + std::to_string(port), 0) == 0;
  EXPECT_FALSE(eventLeft);
}

TEST_F(QuickStart, SaysTheNextStepAfterTheDemoAndKeepsTheFirstRunsAccount) {
  const auto first = setUp(kPassword);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_THAT(first.out, HasSubstr("created the demo account DEMO"));
  const std::string next = "Next: cd " + root_.path() + "/demo-run && ";
  const size_t ended = first.out.find("qdodbcsrv ended cleanly with its client\n");
  ASSERT_NE(ended, std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Next: "), first.out.find(next, ended)) << first.out;
  EXPECT_THAT(first.out.substr(ended), testing::EndsWith("qbxadmin sql DEMO --user demo\n"));

  // Another password meets the kept account before any server starts, and is told the way out.
  const auto other = setUp("other-Password-2");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_THAT(other.out, HasSubstr("setup.sh: demo-run/DEMO is the demo account of an earlier "
                                   "run, kept with the password of that run, and DEMO_PW does "
                                   "not log in to it"));
  EXPECT_THAT(other.out, HasSubstr("start afresh with a new account: rm -rf demo-run"));
  EXPECT_THAT(other.out, testing::Not(HasSubstr("Logged in")));

  // The first password goes on using the kept account.
  const auto again = setUp(kPassword);
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_THAT(again.out, HasSubstr("setup.sh: demo-run/DEMO of an earlier run is kept"));
  EXPECT_THAT(again.out, HasSubstr("Logged in to DEMO as demo"));
  EXPECT_THAT(again.out, testing::Not(HasSubstr("created the demo account")));
}

}  // namespace
