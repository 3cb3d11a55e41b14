// qbxadmin's command line: accounts made on disk with private modes, passwords taken only from
// standard input, the environment or a prompt, scripts loaded whole or not at all, and every
// wrong command line refused with a clear message and a non-zero exit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "platform/qbx/accounts/account.h"
#include "qbxadmintest.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/datum.h"

namespace {

using qbxadmintest::readFile;
using qbxadmintest::TempRoot;
using testing::HasSubstr;
using testing::Not;

// Keeps only the nine permission bits, so the file type and the set-id and sticky bits stay out of
// the comparison. A path that cannot be read gives 0, which equals neither 0700 nor 0600, so a
// missing file fails the test that asks for its mode.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The number of rows a query of the account's own database gives, or -1 when it fails.
int64_t countRows(const std::string& root, const std::string& sql,
                  const std::string& name = "ACME") {
  // The account object owns the connection the query runs on and is let go on every return from
  // here, so a test holds no handle on the account between two runs of the tool.
  std::unique_ptr<qbx::Account> account;
  if (!qbx::Account::open(root, name, &account)) return -1;
  sqlite3_stmt* stmt = nullptr;
  // A statement that cannot be prepared leaves no handle to finalize. The tests lean on the
  // difference between -1 and 0: a table that does not exist gives -1 because the SELECT does not
  // compile, while an existing table without rows gives 0.
  if (sqlite3_prepare_v2(account->database(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return -1;
  int64_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
  // The statement has to be finalized before the return, since the account that holds its
  // connection goes out of scope there.
  sqlite3_finalize(stmt);
  return rows;
}

// Gives each test its own directory with the account ACME in it, made by the tool itself.
// GoogleTest builds a new fixture object for each test, so nothing one test does to ACME is seen
// by another. A fixture derived from this one must run this SetUp before it uses the account.
class QbxAdmin : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing directory or account
    // shows up here and not as a string of misleading failures later.
    ASSERT_FALSE(root_.path().empty());
    const auto created = root_.qbxadmin({"create-account", "ACME"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
  }

  // The stream is a temporary that is flushed and closed at the end of the statement, so the whole
  // script is on disk before the tool is started on it. Writing the same name again replaces the
  // script.
  void writeScript(const std::string& name, const std::string& sql) const {
    std::ofstream(root_.file(name)) << sql;
  }

  TempRoot root_;
};

TEST_F(QbxAdmin, CreatesAnAccountOnlyOnceWithPrivateFiles) {
  // The modes are compared whole: one bit more, such as group read, fails as surely as one bit
  // less. The directory needs its execute bit to be entered, hence 7 there and 6 on the database.
  EXPECT_EQ(modeOf(root_.file("ACME")), 0700u);
  EXPECT_EQ(modeOf(root_.file("ACME/account.db")), 0600u);
  // The repeated command line is well formed, so it fails with 1, the code for a command that
  // could not be carried out. The code 2 is for command lines that are wrong in themselves.
  const auto again = root_.qbxadmin({"create-account", "ACME"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_THAT(again.err, HasSubstr("cannot create"));
}

TEST_F(QbxAdmin, AccountsEnforceGrantsUnlessOpened) {
  // Gives 1 when the setting's row holds '1' and 0 when it holds another value or is absent. An
  // account that cannot be opened gives -1, which matches neither expectation below.
  auto enforced = [&](const char* name) {
    return countRows(root_.path(),
                     "SELECT 1 FROM zv_account WHERE key = 'enforce_grants' AND value = '1'", name);
  };
  EXPECT_EQ(enforced("ACME"), 1);
  ASSERT_EQ(root_.qbxadmin({"create-account", "OPEN", "--grants", "open"}).exitCode, 0);
  EXPECT_EQ(enforced("OPEN"), 0);

  const auto opened = root_.qbxadmin({"grants", "ACME", "open"});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_THAT(opened.out, HasSubstr("ACME is open"));
  EXPECT_EQ(enforced("ACME"), 0);
  ASSERT_EQ(root_.qbxadmin({"grants", "ACME", "enforce"}).exitCode, 0);
  EXPECT_EQ(enforced("ACME"), 1);

  // A mode that is no mode is a usage error and gives 2. An account that does not exist gives 1,
  // both when the mode is to be set and when it is only to be shown.
  const auto unknown = root_.qbxadmin({"grants", "ACME", "maybe"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr("enforce or open"));
  EXPECT_EQ(root_.qbxadmin({"create-account", "ODD", "--grants", "maybe"}).exitCode, 2);
  EXPECT_EQ(root_.qbxadmin({"grants", "NOSUCH", "open"}).exitCode, 1);
  EXPECT_EQ(root_.qbxadmin({"grants", "NOSUCH"}).exitCode, 1);
}

TEST_F(QbxAdmin, GrantsWithoutAModeSaysTheModeInForce) {
  auto shown = [&](const char* name) {
    const auto run = root_.qbxadmin({"grants", name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  // This line follows the mode in both outputs, because SetUp grants nothing. The outputs are
  // compared whole, so a change to the wording of either line has to be made here as well.
  const std::string none = "ACME holds no grants (qbxadmin grant gives one)\n";
  EXPECT_EQ(shown("ACME"), "ACME enforces grants (qbxadmin grants ACME open opens it)\n" + none);
  ASSERT_EQ(root_.qbxadmin({"grants", "ACME", "open"}).exitCode, 0);
  EXPECT_EQ(shown("ACME"),
            "ACME is open: grants are not enforced (qbxadmin grants ACME enforce enforces them)\n" +
                none);
  // Looks for the value '0' and not merely for the absence of '1', so the row that the open
  // command wrote must still be there after the mode was shown.
  EXPECT_EQ(countRows(root_.path(), "SELECT 1 FROM zv_account WHERE key = 'enforce_grants' AND "
                                    "value = '0'"),
            1)
      << "showing changes nothing";
}

TEST_F(QbxAdmin, ANewAccountSaysItHasNoUsersAndHowToAddOne) {
  const auto required = root_.qbxadmin({"create-account", "NEW"});
  ASSERT_EQ(required.exitCode, 0) << required.err;
  EXPECT_EQ(required.out, "created the account NEW; it has no users, so nobody can log in to it "
                          "yet: qbxadmin --root " + root_.path() +
                              " user add NEW USER --admin adds an administrator\n");
  // Run from the directory itself, the tool gives a hint without --root, while the hint above
  // repeats the root, so that either line works when it is typed back in the same place. With
  // --login none the sentence changes too: having no users then keeps nobody out.
  const auto open = root_.qbxadminHere({"create-account", "FREE", "--login", "none"});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  EXPECT_EQ(open.out, "created the account FREE; it has no users (connecting to it needs no "
                      "login): qbxadmin user add FREE USER --admin adds an administrator\n");
}

TEST_F(QbxAdmin, RootDefaultsToTheWorkingDirectory) {
  // ACME has no users at this point, so the word looked for is not a user's name but part of what
  // the listing prints even when it is empty.
  const auto listed = root_.qbxadminHere({"user", "list", "ACME"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("USER"));
}

TEST_F(QbxAdmin, UserPasswordComesFromStdinOrEnvironmentAndIsStoredOnlyHashed) {
  // The password is the first line of the input without its line end. The second line is there to
  // be ignored, and the search of the stored files below checks that it was not kept either.
  const auto added = root_.qbxadmin({"user", "add", "ACME", "alice", "--admin", "--password-stdin"},
                                    "first-Secret-1\nignored second line\n");
  ASSERT_EQ(added.exitCode, 0) << added.err;
  // The command line carries only the variable's name; the password itself is handed over in the
  // environment of the run.
  const auto bob = root_.qbxadmin({"user", "add", "ACME", "bob", "--password-env", "BOB_PW"}, "",
                                  {{"BOB_PW", "second-Secret-2"}});
  ASSERT_EQ(bob.exitCode, 0) << bob.err;

  const auto listed = root_.qbxadmin({"user", "list", "ACME"});
  ASSERT_EQ(listed.exitCode, 0);
  // The first yes or no follows --admin, which alice was given and bob was not. The pattern takes
  // any number of blanks between the words, so the widths of the columns may change without
  // breaking it.
  EXPECT_THAT(listed.out, testing::ContainsRegex("alice +yes +no"));
  EXPECT_THAT(listed.out, testing::ContainsRegex("bob +no +no"));
  // The write-ahead log is searched along with the database, because a committed row can sit there
  // until a checkpoint copies it over. A password in plain text could be missed if account.db were
  // read alone.
  const std::string stored = readFile(root_.file("ACME/account.db")) +
                             readFile(root_.file("ACME/account.db-wal"));
  for (const char* password : {"first-Secret-1", "second-Secret-2"}) {
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(listed.out.find(password), std::string::npos);
  }
  EXPECT_EQ(stored.find("ignored second line"), std::string::npos);
}

TEST_F(QbxAdmin, RefusesPasswordsItCannotTakeSafely) {
  struct Case {
    std::vector<std::string> words;
    std::string input;
    const char* message;
  };
  // Both spellings of --password are refused, with a separate value and with an equals sign.
  // Without any source the tool would have to prompt, and the run has no terminal. An input of a
  // single line end is an empty first line and so an empty password. The last case gives a usable
  // password, so what is refused there is the user.
  const Case cases[] = {
      {{"user", "add", "ACME", "carol", "--password", "x"}, "", "never taken from the command line"},
      {{"user", "add", "ACME", "carol", "--password=x"}, "", "never taken from the command line"},
      {{"user", "add", "ACME", "carol"}, "", "no terminal"},
      {{"user", "add", "ACME", "carol", "--password-stdin"}, "\n", "the password is empty"},
      {{"user", "add", "ACME", "carol", "--password-env", "NO_SUCH_VARIABLE_QBX"}, "",
       "NO_SUCH_VARIABLE_QBX is not set"},
      {{"user", "add", "ACME", "carol", "--password-stdin", "--password-env", "X"}, "pw\n",
       "not both"},
      {{"user", "passwd", "ACME", "nobody", "--password-stdin"}, "pw\n", "no such user"},
  };
  for (const auto& c : cases) {
    const auto run = root_.qbxadmin(c.words, c.input);
    // Only a non-zero code is asked for, since the table mixes wrong command lines with commands
    // that fail when carried out. The message tells the cases apart.
    EXPECT_NE(run.exitCode, 0) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  EXPECT_THAT(root_.qbxadmin({"user", "list", "ACME"}).out, testing::Not(HasSubstr("carol")));
}

TEST_F(QbxAdmin, WrongCommandLinesAreUsageErrors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // Each message names the word or option at fault, so a run that is refused for some other reason
  // does not pass. The first case is an empty command line. The value 7 lies outside the range 0
  // to 2, and --journal is refused for being repeated, though each of its two values is given only
  // once.
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate", "ACME"}, "unknown command \"frobnicate\""},
      {{"user", "rename", "ACME"}, "unknown subcommand \"user rename\""},
      {{"user"}, "needs a subcommand"},
      {{"user", "list"}, "the account ACCT is missing"},
      {{"user", "list", "ACME", "extra"}, "too many words: \"extra\""},
      {{"file", "list", "ACME", "--verbose"}, "unknown option --verbose"},
      {{"file", "add", "ACME", "T", "--type"}, "option --type needs a value"},
      {{"file", "add", "ACME", "T", "--type", "7"}, "--type must be a whole number from 0 to 2"},
      {{"create-account", "NEW", "--login", "maybe"}, "--login must be required or none"},
      {{"create-account", "NEW", "--journal=wal", "--journal=delete"}, "given twice"},
      {{"subtable", "add", "ACME", "T", "S"}, "needs --kind assoc|mv and --columns"},
      {{"procedure", "add", "ACME", "P", "--params", "1"}, "--body SQL is missing"},
      {{"load", "ACME", "x.sql", "--dialect", "mysql"}, "--dialect must be sqlite or quendrix"},
  };
  for (const auto& c : cases) {
    const auto run = root_.qbxadmin(c.words);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  // Two of the cases ask for the account NEW with an option that is wrong. The options must
  // therefore be checked before anything is made on disk, or a half-made account would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(root_.file("NEW")));
}

TEST_F(QbxAdmin, RefusalsOfTheAccountApiFailWithItsMessage) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // These command lines are all well formed and fail only when they are carried out, hence the
  // exit code 1. The name ../escape would place the account outside the root directory, so it is
  // refused as a name.
  const Case cases[] = {
      {{"user", "list", "NOPE"}, "NOPE"},
      {{"create-account", "../escape"}, "not a valid account name"},
      {{"file", "add", "ACME", "MISSING"}, "no such table: MISSING"},
      {{"load", "ACME", "missing.sql"}, "cannot open missing.sql"},
  };
  for (const auto& c : cases) {
    const auto run = root_.qbxadmin(c.words);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
}

TEST_F(QbxAdmin, HelpDescribesTheCommands) {
  // Help that was asked for is a success: it goes to the standard output with exit code 0. It is
  // tried at three levels, for the whole tool, for one command and for a group of subcommands.
  const auto overview = root_.qbxadmin({"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_THAT(overview.out, HasSubstr("qbxadmin create-account ACCT"));
  EXPECT_THAT(overview.out, HasSubstr("qbxadmin savedlist set ACCT LIST [KEY...]"));
  const auto one = root_.qbxadmin({"load", "--help"});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_THAT(one.out, HasSubstr("one transaction"));
  const auto group = root_.qbxadmin({"user", "--help"});
  EXPECT_EQ(group.exitCode, 0);
  EXPECT_THAT(group.out, HasSubstr("qbxadmin user passwd ACCT USER"));
}

TEST_F(QbxAdmin, LoadRunsAScriptWholeOrNotAtAll) {
  // The semicolon inside the quoted text must not end the statement. A loader that split the
  // script at each semicolon would cut the INSERT in two, and the count of two rows below would
  // fail.
  writeScript("good.sql",
              "CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));\n"
              "INSERT INTO T VALUES (1, 'one'), (2, 'two;with a semicolon');\n");
  // Two statements succeed before the third fails, so there is something to take back. Afterwards
  // U must be gone altogether: the query on it gives -1, where a table left behind would give 0 or
  // 1.
  writeScript("bad.sql",
              "CREATE TABLE U(ID INTEGER PRIMARY KEY);\nINSERT INTO U VALUES (1);\n"
              "INSERT INTO NO_SUCH_TABLE VALUES (2);\n");
  writeScript("meta.sql", "INSERT INTO zv_files(file_name, type_code) VALUES ('T', 2);\n");

  const auto good = root_.qbxadmin({"load", "ACME", root_.file("good.sql")});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM T"), 2);

  const auto bad = root_.qbxadmin({"load", "ACME", root_.file("bad.sql")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("NO_SUCH_TABLE"));
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM U"), -1);

  // The same script is run twice, first without and then with --allow-meta. The count of 0 in
  // between shows that the refusal left the engine's table in place and empty, so the one row at
  // the end comes from the second run.
  EXPECT_EQ(root_.qbxadmin({"load", "ACME", root_.file("meta.sql")}).exitCode, 1);
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM zv_files"), 0);
  EXPECT_EQ(root_.qbxadmin({"load", "ACME", root_.file("meta.sql"), "--allow-meta"}).exitCode, 0);
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM zv_files"), 1);
}

// A script's own COMMIT would end the load's transaction: the part before it would stay though
// the load fails, a meta-named table with it.
TEST_F(QbxAdmin, LoadRefusesAScriptsOwnTransactionAndKeepsNothing) {
  // The last statement fails in any case, since the function does not exist. If the COMMIT were
  // let through, the load would still report an error, but H1 would already be permanent. The exit
  // code alone would not show that, so the tables are looked for below.
  writeScript("commit.sql",
              "CREATE TABLE H1(A);\nCOMMIT;\nCREATE TABLE H2(A);\n"
              "ALTER TABLE H2 RENAME TO zv_fake;\nSELECT no_such_function();\n");
  // This script brings its own transaction from its first statement on, as the output of SQLite's
  // dump command does. It would run without error on a plain handle, so here the refusal is due to
  // the transaction words alone.
  writeScript("dump.sql", "BEGIN TRANSACTION;\nCREATE TABLE H3(A);\nCOMMIT;\n");
  for (const char* script : {"commit.sql", "dump.sql"}) {
    const auto run = root_.qbxadmin({"load", "ACME", root_.file(script)});
    EXPECT_EQ(run.exitCode, 1) << script;
    EXPECT_THAT(run.err, HasSubstr("not authorized")) << script;
    EXPECT_THAT(run.err, HasSubstr("BEGIN, COMMIT, END and ROLLBACK")) << script;
  }
  // The result -1 means that the table does not exist. An empty table left over from either script
  // would give 0 and fail.
  for (const char* table : {"H1", "H2", "H3", "zv_fake"})
    EXPECT_EQ(countRows(root_.path(), std::string("SELECT * FROM ") + table), -1) << table;
  const auto help = root_.qbxadmin({"load", "--help"});
  EXPECT_THAT(help.out, HasSubstr("COMMIT"));
  EXPECT_THAT(help.out, HasSubstr("schema_version"));
}

// An account that needs a login, reached without --user, says how to name the user.
TEST_F(QbxAdmin, ALoginMissingNamesTheUserOption) {
  // ACME was created without --login none, so it requires a login, and neither run names a user.
  // The code 08004 is the SQLSTATE for a connection the server rejected. Both commands that
  // connect to the engine must add the hint about --user to it.
  const auto checked =
      root_.qbxadmin({"check", "ACME", "--templates", std::string(QD_DATA) + "/raduzod.zvs"});
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_THAT(checked.err, HasSubstr("[08004] this account requires a login"));
  EXPECT_THAT(checked.err, HasSubstr("--user"));
  const auto shell = root_.qbxadmin({"sql", "ACME"}, "SELECT 1;\n");
  EXPECT_EQ(shell.exitCode, 1);
  EXPECT_THAT(shell.err, HasSubstr("[08004] this account requires a login"));
  EXPECT_THAT(shell.err, HasSubstr("--user"));
}

TEST_F(QbxAdmin, CacheFileListsTheFilesAndTheirSubtables) {
  writeScript("files.sql",
              "CREATE TABLE CUST(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));\n"
              "CREATE TABLE LOG(ID INTEGER PRIMARY KEY, LINE VARCHAR(80));\n");
  ASSERT_EQ(root_.qbxadmin({"load", "ACME", root_.file("files.sql")}).exitCode, 0);
  // The order matters: a file can be added only for a table that exists, so the script is loaded
  // first, and the cache file is written last so that it holds all of them. CUST is added without
  // --type and LOG with 0, which shows the default in the result: CUST comes out as 2.
  const std::vector<std::vector<std::string>> steps = {
      {"file", "add", "ACME", "CUST"},
      {"file", "add", "ACME", "LOG", "--type", "0"},
      {"subtable", "add", "ACME", "CUST", "PHONE", "--kind", "mv", "--columns", "PHONE VARCHAR(20)"},
      {"write-fileinfo", "ACME"},
  };
  for (const auto& step : steps) {
    const auto run = root_.qbxadmin(step);
    ASSERT_EQ(run.exitCode, 0) << step[0] << ": " << run.err;
  }
  EXPECT_EQ(modeOf(root_.file("ACME/.zv_fileinfo")), 0600u);

  // Read as the dictionary reads it: empty rows kept, reading stops at the first row whose
  // cell 1 is not a text.
  std::istringstream in(readFile(root_.file("ACME/.zv_fileinfo")));
  TableInitParser parser(in, true, false, false, false);
  Table* read = nullptr;
  // The parser hands back both the status and the table, and the test must release each of them
  // once. The table is checked for null before its rows are read.
  Status* status = parser.parse(&read);
  ASSERT_TRUE(read);
  EXPECT_EQ(status->severity(), 0) << status->message();
  status->release();
  std::vector<std::string> entries;
  for (int32_t row = 0; row < read->getNumRows(); ++row) {
    std::string entry;
    for (int32_t col = 0; col < 6; ++col) {
      // The text is a copy that has to be freed for each cell, nil or not. A nil cell is written
      // as an underscore and an empty text as nothing, so the two stay apart: in F,CUST,main,,_,2
      // the fourth cell is an empty text and the fifth is nil.
      char* text = read->getCell(row, col)->asNewString();
      entry += (col ? "," : "") + std::string(read->getCell(row, col)->isNil() ? "_" : text);
      std::free(text);
    }
    entries.push_back(entry);
  }
  read->release();
  // The subtable's row comes right after the row of its file and shows the same 2 at the end. The
  // last row is nil in all six cells, and since its cell 1 is no text, it is where the reading
  // described above stops.
  const std::vector<std::string> expected = {"F,CUST,main,,_,2", "M,CUST,main,PHONE,_,2",
                                             "F,LOG,main,,_,0", "_,_,_,_,_,_"};
  EXPECT_EQ(entries, expected);
}

// The file STAFF with the subtable PHONES, and the user clerk.
class QbxAdminGrants : public QbxAdmin {
 protected:
  // The account must exist before anything is loaded into it, so the base SetUp runs first. After
  // that the table is made, then declared as a file, then given its subtable.
  void SetUp() override {
    QbxAdmin::SetUp();
    writeScript("staff.sql",
                "CREATE TABLE STAFF(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));\n"
                "INSERT INTO STAFF VALUES (1, 'ann');\n");
    // The first element is written out as a vector because the type of a braced list in a
    // range-for is deduced from it. The other elements are bare braces and give the compiler
    // nothing to deduce from.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"load", "ACME", root_.file("staff.sql")},
          {"file", "add", "ACME", "STAFF"},
          {"subtable", "add", "ACME", "STAFF", "PHONES", "--kind", "mv", "--columns",
           "PHONE VARCHAR(20)"}}) {
      const auto run = root_.qbxadmin(step);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    ASSERT_EQ(root_.qbxadmin({"user", "add", "ACME", "clerk", "--password-stdin"}, "clerk-Pass-9\n")
                  .exitCode,
              0);
  }

  // Counts the rows for all grantees together. One row stands for one privilege, so ALL on a
  // single column adds three rows and not one.
  int64_t grants() const { return countRows(root_.path(), "SELECT * FROM zv_grants"); }

  // A plain SQLite handle on the account, past the tool.
  void plainSql(const std::string& sql) const {
    // The handle goes straight to the file, so none of the tool's refusals apply. The tests use it
    // to build states the tool would not make, such as a grant on a column that does not exist.
    // One call may hold several statements, since sqlite3_exec runs them in turn.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(root_.file("ACME/account.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
};

// Where grants are enforced a file is given through the tool, since the server's GRANT finds only
// the own schema's tables: the grant reaches the engine at once, for a user or PUBLIC, a
// subtable or a column, and revoke without a column takes back the column grants too.
TEST_F(QbxAdminGrants, GrantGivesAFileAndRevokeTakesItBack) {
  // The standard input serves two readers: its first line is the password, and the rest is the SQL
  // to run. The answer is taken from the output and not from the exit code: the name ann appears
  // there only if the row could be read.
  auto clerkReads = [&] {
    const auto run = root_.qbxadmin({"sql", "ACME", "--user", "clerk", "--password-stdin"},
                                    "clerk-Pass-9\nSELECT NAME FROM STAFF;\n");
    return run.out.find("ann") != std::string::npos;
  };
  auto grantsOf = [&](const char* grantee) {
    return countRows(root_.path(), std::string("SELECT * FROM zv_grants WHERE grantee = '") +
                                       grantee + "'");
  };
  // Checked before any grant is given, so that the later success is known to come from the grant
  // and not from an account that lets everyone read.
  EXPECT_FALSE(clerkReads());

  // The privilege may be typed in lower case; the message gives it in upper case.
  const auto granted = root_.qbxadmin({"grant", "ACME", "select", "STAFF", "clerk"});
  ASSERT_EQ(granted.exitCode, 0) << granted.err;
  EXPECT_EQ(granted.out, "granted SELECT on STAFF to clerk\n");
  EXPECT_TRUE(clerkReads());

  for (const std::vector<std::string>& more :
       {std::vector<std::string>{"grant", "ACME", "UPDATE", "STAFF", "clerk", "--column", "NAME"},
        {"grant", "ACME", "SELECT", "STAFF", "public", "--subtable", "PHONES"}}) {
    const auto run = root_.qbxadmin(more);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  // A grant on a subtable is stored under the name of its storage table, here STAFF@PHONES, and
  // the grantee typed as public is stored as PUBLIC. The queries compare exact text, so both must
  // be written in the stored form.
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM zv_grants WHERE grantee = 'PUBLIC' AND "
                                    "table_name = 'STAFF@PHONES' AND privilege = 'SELECT'"),
            1);
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM zv_grants WHERE grantee = 'clerk' AND "
                                    "privilege = 'UPDATE' AND column_name = 'NAME'"),
            1);

  // The clerk holds SELECT on the table and UPDATE on the column NAME, and this one command must
  // remove both. PUBLIC's grant is on another object, so it is taken back by a command of its own
  // that names the subtable again.
  const auto revoked = root_.qbxadmin({"revoke", "ACME", "ALL", "STAFF", "clerk"});
  ASSERT_EQ(revoked.exitCode, 0) << revoked.err;
  EXPECT_EQ(grantsOf("clerk"), 0) << "the column's grant went with the table's";
  EXPECT_FALSE(clerkReads());
  EXPECT_EQ(root_.qbxadmin({"revoke", "ACME", "SELECT", "STAFF", "PUBLIC", "--subtable", "PHONES"})
                .exitCode,
            0);
  EXPECT_EQ(grantsOf("PUBLIC"), 0);

  struct Refusal {
    std::vector<std::string> words;
    int exitCode;
    const char* message;
  };
  // The codes separate two kinds of mistake. A privilege that does not exist and a missing word
  // are wrong command lines and give 2; a user, table or schema that cannot be found gives 1.
  const Refusal refusals[] = {
      {{"grant", "ACME", "WRITE", "STAFF", "clerk"}, 2, "the privilege must be SELECT"},
      {{"grant", "ACME", "SELECT", "STAFF", "nobody"}, 1, "no such user: nobody"},
      {{"grant", "ACME", "SELECT", "MISSING", "clerk"}, 1, "no such table: MISSING"},
      {{"grant", "ACME", "SELECT", "STAFF", "clerk", "--schema", "NOPE"}, 1, "no such schema"},
      {{"grant", "ACME", "SELECT", "STAFF"}, 2, "a word is missing"},
  };
  for (const Refusal& refusal : refusals) {
    const auto run = root_.qbxadmin(refusal.words);
    EXPECT_EQ(run.exitCode, refusal.exitCode) << refusal.message;
    EXPECT_THAT(run.err, HasSubstr(refusal.message));
  }
  EXPECT_EQ(grantsOf("clerk"), 0);
}

// A grant or revoke says what it did: each name must exist and be a table's, a column goes only
// with a privilege that takes one, ALL is granted whole or not at all, and a failure is one
// short line with exit 1 and nothing changed.
TEST_F(QbxAdminGrants, RefusesWhatNamesNothingWithOneShortLine) {
  // One grant is in place before the refusals, so that the count shows mistakes in both
  // directions: a grant that slipped through would make it 2, and a revoke that took something
  // would make it 0.
  ASSERT_EQ(
      root_.qbxadmin({"grant", "ACME", "SELECT", "STAFF", "clerk", "--column", "NAME"}).exitCode,
      0);
  // Far longer than the 200 bytes allowed for a whole message, so the message can stay in bounds
  // only if the name is cut.
  const std::string huge(100000, 'N');
  struct Refusal {
    std::vector<std::string> words;
    const char* message;
  };
  // A column is looked up in the table the grant is really for: NAME belongs to STAFF, so together
  // with --subtable PHONES, whose only declared column is PHONE, it is not found. A storage table
  // named directly is refused, and the message gives the --subtable form to use instead.
  const Refusal refusals[] = {
      {{"grant", "ACME", "SELECT", "STAFF", "clerk", "--column", "NOPE"},
       "no such column: NOPE of STAFF"},
      {{"grant", "ACME", "INSERT", "STAFF", "clerk", "--column", "NAME"},
       "INSERT is granted on the whole table only"},
      {{"grant", "ACME", "DELETE", "STAFF", "clerk", "--column", "ID"},
       "DELETE is granted on the whole table only"},
      {{"grant", "ACME", "SELECT", "zv_users", "clerk"}, "zv_users is one of the engine's own"},
      {{"grant", "ACME", "SELECT", "STAFF@PHONES", "clerk"},
       "STAFF@PHONES is a storage table: --subtable PHONES on STAFF names it"},
      {{"grant", "ACME", "SELECT", "STAFF", "clerk", "--subtable", "NOPE"},
       "no such subtable: NOPE of STAFF"},
      {{"grant", "ACME", "SELECT", "STAFF", "clerk", "--subtable", "PHONES", "--column", "NAME"},
       "no such column: NAME of STAFF@PHONES"},
      {{"revoke", "ACME", "SELECT", "MISSING", "clerk"}, "no such table: MISSING"},
      {{"revoke", "ACME", "SELECT", "STAFF", "nobody"}, "no such user: nobody"},
      {{"revoke", "ACME", "SELECT", "STAFF", "clerk", "--column", "NOPE"}, "no such column"},
      {{"revoke", "ACME", "INSERT", "STAFF", "clerk", "--column", "NAME"},
       "INSERT is granted on the whole table only"},
      {{"grant", "ACME", "SELECT", "STAFF", "clerk", "--column", huge}, "no such column: NNNN"},
      {{"grant", "ACME", "SELECT", huge, "clerk"}, "no such table: NNNN"},
      {{"revoke", "ACME", "SELECT", "STAFF", huge}, "no such user: NNNN"},
  };
  for (const Refusal& refusal : refusals) {
    const auto run = root_.qbxadmin(refusal.words);
    EXPECT_EQ(run.exitCode, 1) << refusal.message;
    EXPECT_THAT(run.err, HasSubstr(refusal.message));
    EXPECT_LT(run.err.size(), 200u) << "a name is cut to a readable length";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << refusal.message;
    EXPECT_EQ(grants(), 1) << refusal.message;
  }
}

TEST_F(QbxAdminGrants, AllIsGrantedInOneTransactionAndWithAColumnAsTheColumnPrivileges) {
  // With a column, ALL means the three privileges that can be limited to one; INSERT and DELETE
  // are left out. The column is typed as name, and the message repeats it that way, while the
  // stored rows carry NAME, the table's own spelling.
  const auto column =
      root_.qbxadmin({"grant", "ACME", "ALL", "STAFF", "clerk", "--column", "name"});
  ASSERT_EQ(column.exitCode, 0) << column.err;
  EXPECT_EQ(column.out, "granted SELECT, UPDATE, REFERENCES on STAFF (column name) to clerk\n");
  EXPECT_EQ(countRows(root_.path(),
                      "SELECT * FROM zv_grants WHERE column_name = 'NAME' AND "
                      "privilege IN ('SELECT', 'UPDATE', 'REFERENCES')"),
            3);
  const auto revoked = root_.qbxadmin({"revoke", "ACME", "ALL", "STAFF", "clerk"});
  ASSERT_EQ(revoked.exitCode, 0) << revoked.err;
  EXPECT_EQ(grants(), 0);

  // The fourth of the five rows fails: none of them stays.
  plainSql(
      "CREATE TRIGGER NO_DELETE BEFORE INSERT ON zv_grants WHEN NEW.privilege = 'DELETE' "
      "BEGIN SELECT RAISE(ABORT, 'no DELETE grants here'); END");
  // RAISE(ABORT) undoes only the statement that set off the trigger. Rows added by earlier
  // statements disappear only when the transaction around them is rolled back, so a count of 0
  // below shows that the tool did so.
  const auto all = root_.qbxadmin({"grant", "ACME", "ALL", "STAFF", "clerk"});
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_THAT(all.err, HasSubstr("no DELETE grants here"));
  EXPECT_EQ(all.out, "");
  EXPECT_EQ(grants(), 0);
}

TEST_F(QbxAdminGrants, ARevokeSaysWhetherItTookAnything) {
  // The user and the table exist and there is simply nothing to take, so this is a success with
  // its own message. A name that does not exist would be an error with exit code 1.
  const auto nothing = root_.qbxadmin({"revoke", "ACME", "SELECT", "STAFF", "public"});
  EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_EQ(nothing.out, "nothing revoked: PUBLIC holds no SELECT on STAFF\n");

  // What a dropped column left behind is still taken back.
  plainSql("INSERT INTO zv_grants VALUES ('main', 'STAFF', 'clerk', 'SELECT', 'GONE', 'ACME')");
  // STAFF has no column GONE, but a stored grant names it, and that is enough for the revoke to go
  // ahead. In the refusals above, the column NOPE has neither a column nor a grant behind it and
  // is turned down.
  const auto stale =
      root_.qbxadmin({"revoke", "ACME", "SELECT", "STAFF", "clerk", "--column", "GONE"});
  EXPECT_EQ(stale.exitCode, 0) << stale.err;
  EXPECT_EQ(stale.out, "revoked SELECT on STAFF (column GONE) from clerk\n");
  EXPECT_EQ(grants(), 0);

  // A read of the grants that fails takes nothing and says so.
  ASSERT_EQ(root_.qbxadmin({"grant", "ACME", "SELECT", "STAFF", "clerk"}).exitCode, 0);
  // Renaming the table makes the tool's access to zv_grants fail while its row stays countable
  // under the new name. The count of 1 at the end shows that neither command touched it.
  plainSql("ALTER TABLE zv_grants RENAME TO kept_grants");
  for (const char* command : {"revoke", "grant"}) {
    const auto failed = root_.qbxadmin({command, "ACME", "SELECT", "STAFF", "clerk"});
    EXPECT_EQ(failed.exitCode, 1) << command;
    EXPECT_THAT(failed.err, HasSubstr("zv_grants")) << command;
    EXPECT_EQ(failed.out, "") << command;
  }
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM kept_grants"), 1);
}

// The grants are listed under the mode in one order whatever order they were given in: by user
// (PUBLIC among them, case aside), object and column, a whole table's grant before its columns'.
TEST_F(QbxAdminGrants, GrantsListsEachGrantUnderTheMode) {
  // The steps run in an order unlike the one expected: PUBLIC comes first here and last in the
  // listing, and the clerk's column grant comes before the grants on the whole table.
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"grant", "ACME", "SELECT", "STAFF", "PUBLIC", "--subtable",
                                 "PHONES"},
        {"grant", "ACME", "UPDATE", "STAFF", "clerk", "--column", "NAME"},
        {"grant", "ACME", "INSERT", "STAFF", "clerk"},
        {"grant", "ACME", "SELECT", "STAFF", "clerk"}}) {
    const auto run = root_.qbxadmin(step);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const auto listed = root_.qbxadmin({"grants", "ACME"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // In plain byte order PUBLIC would come before clerk, because capitals sort first; ignoring
  // case, c comes before p. SELECT stands above INSERT, which is neither alphabetical nor the
  // order in which they were given. The OBJECT column is as wide as its longest entry, the 26
  // characters of the subtable line.
  EXPECT_EQ(listed.out,
            "ACME enforces grants (qbxadmin grants ACME open opens it)\n"
            "USER    OBJECT                      COLUMN  PRIVILEGE\n"
            "------  --------------------------  ------  ---------\n"
            "clerk   ACME.STAFF                  (all)   SELECT\n"
            "clerk   ACME.STAFF                  (all)   INSERT\n"
            "clerk   ACME.STAFF                  NAME    UPDATE\n"
            "PUBLIC  ACME.STAFF subtable PHONES  (all)   SELECT\n");
  const auto help = root_.qbxadmin({"grants", "--help"});
  EXPECT_THAT(help.out, HasSubstr("lists the grants"));
}

// A name may hold any byte: the listings show its control bytes as the server's log does, so that
// none reaches the terminal (an escape sequence there would work instead of being read).
TEST_F(QbxAdminGrants, ListingsShowTheControlBytesOfANameAsTheLogDoes) {
  // The literal is split because a hex escape takes in every hex digit that follows it: without
  // the break, the B would be read as part of \x1b.
  const std::string table = "E\x1b" "B\x07L";
  // Control bytes are placed in the table's name, in a column's name and in a value, so that the
  // grant listing as well as the heading and the cells of a query result are covered.
  writeScript("odd.sql", "CREATE TABLE \"" + table + "\"(ID INTEGER PRIMARY KEY, \"C\x1b[2J\" TEXT);\n"
                         "INSERT INTO \"" + table + "\" VALUES (1, 'v\x07');\n");
  ASSERT_EQ(root_.qbxadmin({"load", "ACME", root_.file("odd.sql")}).exitCode, 0);
  const auto granted = root_.qbxadmin({"grant", "ACME", "SELECT", table, "clerk"});
  ASSERT_EQ(granted.exitCode, 0) << granted.err;
  // The line end is left out of the count because the listings need it themselves. The cast
  // matters where char is signed: a byte from 0x80 on would be negative there and would wrongly
  // count as below 0x20.
  auto control = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
    });
  };

  const auto listed = root_.qbxadmin({"grants", "ACME"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("clerk  ACME.E\\x1bB\\x07L  (all)   SELECT\n"));
  EXPECT_EQ(control(listed.out), 0) << listed.out;

  const auto read = root_.qbxadmin({"sql", "ACME", "--user", "clerk", "--password-stdin"},
                                   "clerk-Pass-9\nSELECT * FROM \"" + table + "\";\n");
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_THAT(read.out, HasSubstr("ID  C\\x1b[2J\n"));
  EXPECT_THAT(read.out, HasSubstr("1   v\\x07\n"));
  EXPECT_EQ(control(read.out), 0) << read.out;
}

// The raw control bytes of a text: a C0 control but the line end, DEL, and any byte from 0x80 on
// (the texts of these tests hold no other character beyond ASCII, so such a byte is what is left
// of a C1 control, single or UTF-8-encoded).
size_t rawControls(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte >= 0x7f;
  }));
}

// Names with ESC, BEL and the UTF-8 CSI (C2 9B) reach every line of the check: its integrity
// problems, its programs' lines and its failures, each shown as \xNN.
TEST_F(QbxAdmin, CheckShowsTheControlBytesOfANameAsTheListingsDo) {
  // The literal is broken before the 7 because that is a hex digit and would be drawn into \x9b.
  // Each raw byte becomes four visible characters, so the two bytes C2 9B appear as \xc2\x9b.
  const std::string odd = "E\x1b[2JB\x07L\xc2\x9b" "7mX";
  const std::string shown = "E\\x1b[2JB\\x07L\\xc2\\x9b7mX";
  // No login and open grants let check and sql run on this account without a user or a single
  // grant, which keeps the test to the question of how names are shown.
  ASSERT_EQ(root_.qbxadmin({"create-account", "ODD", "--login", "none", "--grants", "open"})
                .exitCode,
            0);
  writeScript("odd.sql", "CREATE TABLE \"" + odd + "\"(ID INTEGER PRIMARY KEY);\n");
  ASSERT_EQ(root_.qbxadmin({"load", "ODD", root_.file("odd.sql")}).exitCode, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(root_.file("ODD/account.db").c_str(), &db), SQLITE_OK);
  // Made past the tool, this zv_ table has no counting triggers yet. The next open adds them and
  // the first check reports them as missing, which brings the odd name into an integrity line.
  EXPECT_EQ(sqlite3_exec(db, ("CREATE TABLE \"zv_" + odd + "\"(A)").c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  // The first check hears of the counting triggers the open made anew; the second runs on.
  const std::vector<std::string> check = {"check", "ODD", "--templates",
                                          std::string(QD_DATA) + "/raduzod.zvs"};
  const auto first = root_.qbxadmin(check);
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_THAT(first.out, HasSubstr("FAILED  integrity: main: zv_count_zv_" + shown +
                                   "_INSERT was missing"));
  const auto again = root_.qbxadmin(check);
  EXPECT_THAT(again.out, HasSubstr("ok      CallZV_FINDIT: " + shown + " is "));
  for (const auto* run : {&first, &again}) {
    EXPECT_EQ(rawControls(run->out), 0u) << run->out;
    EXPECT_EQ(rawControls(run->err), 0u) << run->err;
  }

  // A failure that names it: the engine's message, and the tool's own.
  const auto failed = root_.qbxadmin({"sql", "ODD"}, "SELECT * FROM \"" + odd + "Y\";\n");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_THAT(failed.err, HasSubstr(shown + "Y"));
  EXPECT_EQ(rawControls(failed.err), 0u) << failed.err;
  const auto refused = root_.qbxadmin({"file", "add", "ODD", odd + "Y"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr(shown + "Y"));
  EXPECT_EQ(rawControls(refused.err), 0u) << refused.err;
  // This file does exist; what is wrong is the value of --type, which holds the control bytes. It
  // covers the messages for wrong command lines, which end with 2.
  const auto wrong = root_.qbxadmin({"file", "add", "ODD", odd, "--type", odd});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(rawControls(wrong.err), 0u) << wrong.err;
}

// The check hears from the open of a counting trigger that was missing (which the open makes
// anew) and of one that has a counting trigger's name and counts nothing.
TEST_F(QbxAdminGrants, CheckSaysWhichCountingTriggerWasMissingOrIsNotTheEngines) {
  plainSql(
      "DROP TRIGGER zv_count_zv_grants_DELETE; DROP TRIGGER zv_count_zv_users_UPDATE; "
      "CREATE TRIGGER zv_count_zv_users_UPDATE AFTER UPDATE ON zv_users BEGIN SELECT 1; END");
  const auto first = root_.qbxadmin({"check", "ACME"});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_THAT(first.out, HasSubstr("FAILED  integrity: main: zv_count_zv_grants_DELETE was "
                                   "missing (the open makes it anew)\n"));
  EXPECT_THAT(first.out, HasSubstr("FAILED  integrity: main: zv_count_zv_users_UPDATE is not the "
                                   "engine's counting trigger\n"));
  // The missing trigger was made anew by the open of the first check, so it is no longer
  // mentioned. The other name was taken by a trigger that counts nothing, and the open leaves that
  // one as it is, so the check reports it again and still fails.
  const auto again = root_.qbxadmin({"check", "ACME"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_THAT(again.out, Not(HasSubstr("zv_grants")));
  EXPECT_THAT(again.out, HasSubstr("zv_count_zv_users_UPDATE is not the engine's"));
}

TEST_F(QbxAdminGrants, RemovingAUserRemovesItsGrants) {
  // Grants are stored under the user's name, so rows left behind would pass to a later user of the
  // same name. The second grant, to PUBLIC, shows that the removal takes only the rows of the user
  // removed.
  ASSERT_EQ(root_.qbxadmin({"grant", "ACME", "SELECT", "STAFF", "clerk"}).exitCode, 0);
  ASSERT_EQ(root_.qbxadmin({"grant", "ACME", "SELECT", "STAFF", "PUBLIC"}).exitCode, 0);
  ASSERT_EQ(root_.qbxadmin({"user", "remove", "ACME", "clerk"}).exitCode, 0);
  EXPECT_EQ(countRows(root_.path(), "SELECT * FROM zv_grants WHERE grantee = 'clerk'"), 0);
  EXPECT_EQ(grants(), 1) << "PUBLIC's grant stays";
}

}  // namespace
