// Authority that follows the account, through the real qdodbcsrv: a session connected before the
// grant mode, a user's administrator flag or the grants change (made by another connection:
// the account tool's, or a plain SQLite handle) is judged by what the account says at its next
// statement; no table is exempt by its name, SQLite's own tables are written by administrators
// only, and so are triggers and the maintenance statements, through every path a text takes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::Cells;
using testing::IsSupersetOf;

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-Secret-12";
constexpr const char* kBoss = "boss";
constexpr const char* kBossPassword = "boss-Secret-34";
constexpr uint32_t kNoPermission = 0x40260017;
constexpr uint32_t kSyntaxError = 0x40260015;
constexpr const char* kNoPermissionText =
    "User does not have permission to execute this SQL statement.";

class AuthorityFollowsTheAccount : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
    ASSERT_TRUE(account->addUser(kBoss, kBossPassword, true).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE P5_G (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
        "INSERT INTO P5_G VALUES (1, 'one');"
        "CREATE INDEX P5_G_V ON P5_G (V);"
        "CREATE TABLE P5_AUDIT (ID INTEGER);"
        "CREATE TRIGGER P5_AUDIT_T AFTER INSERT ON P5_G BEGIN "
        "INSERT INTO P5_AUDIT VALUES (NEW.ID); END;",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
  }

  // The account on a connection of its own, as the administration tool opens it.
  std::unique_ptr<qbx::Account> open() {
    std::unique_ptr<qbx::Account> account;
    EXPECT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    return account;
  }

  void enforce(bool on) { ASSERT_TRUE(open()->setEnforceGrants(on).ok); }

  int64_t plainCount(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
  }

  void startAs(const std::string& user, const std::string& password,
               const std::string& options = "") {
    server_ = handlertest::Server::listen(dir_, {});
    ASSERT_TRUE(server_);
    std::string preamble(2, '\0');
    preamble += user + '\0' + password + '\0' + "exec qdodbcsrv DEMO -R6 -P1 " + options + '\0';
    ASSERT_TRUE(client().sendBytes(preamble));
    ASSERT_EQ(client().readBytes(35, serverharness::kAnswerWaitMs).size(), 35u);
    cursor_ = allocate();
  }

  // Runs the text; the rows of a result set that follow the answer are read too.
  testclient::Response direct(const std::string& sql) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(10));
    const Table* result = handlertest::asTable(answer.result.get());
    if (answer.ok && answer.status && answer.status->severity() < 4 && result &&
        result->getNumRows() == 1 && result->getNumCols() == 6) {
      const int32_t kind = handlertest::cellNumber(*result, 0, 0);
      if (kind == 2 || kind == 10) {
        EXPECT_TRUE(client().readRows().ok) << sql;
      }
    }
    return answer;
  }

  // Prepares the text and executes it: the prepare's answer where that refused it already.
  testclient::Response prepareAndExecute(const std::string& sql) {
    testclient::Response prepared = ask(119, Cells().number(cursor_).text(sql.c_str()));
    if (!prepared.status || prepared.status->severity() >= 4) return prepared;
    return ask(121, Cells().number(cursor_).null().number(10).number(0));
  }

  static void expectRefused(const testclient::Response& answer, const std::string& sql) {
    ASSERT_TRUE(answer.status) << sql;
    EXPECT_EQ(answer.status->code(), kNoPermission) << sql << ": " << answer.status->message();
    EXPECT_EQ(std::string(answer.status->message()), kNoPermissionText) << sql;
  }

  static void expectRan(const testclient::Response& answer, const std::string& sql) {
    ASSERT_TRUE(answer.status) << sql;
    EXPECT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }

  void expectRefused(const std::string& sql) { expectRefused(direct(sql), sql); }
  void expectRan(const std::string& sql) { expectRan(direct(sql), sql); }

  // The names Tables lists in the own schema and among the files.
  std::vector<std::string> tables() {
    testclient::Response answer =
        ask(111, Cells().number(cursor_).text("").null().text("%").null());
    EXPECT_LT(answer.status->severity(), 4) << answer.status->message();
    std::vector<std::string> listed;
    const Table* data = handlertest::asTable(answer.data.get());
    for (int32_t row = 0; data && row < data->getNumRows(); ++row) {
      if (const auto* name = dynamic_cast<const Text*>(data->getCell(row, 2))) {
        listed.push_back(name->chars());
      }
    }
    return listed;
  }

  int64_t triggers() {
    return plainCount("SELECT count(*) FROM sqlite_master WHERE name = 'P5_AUDIT_T'");
  }

  // A statement prepared on a cursor of its own, held for later executions.
  int32_t held(const std::string& sql) {
    const int32_t cursor = allocate();
    testclient::Response prepared = ask(119, Cells().number(cursor).text(sql.c_str()));
    EXPECT_EQ(prepared.status->severity(), 0) << sql << ": " << prepared.status->message();
    return cursor;
  }

  struct Executed {
    testclient::Response answer;
    std::vector<std::string> rows;  // the first batch's values
  };
  // Executes what the cursor holds; a query's first rows follow its answer.
  Executed execute(int32_t cursor, Ref<Table> parameters = {}, int32_t fetchCount = 10) {
    Cells cells;
    cells.number(cursor);
    if (parameters)
      cells.table(std::move(parameters));
    else
      cells.null();
    Executed executed{ask(121, cells.number(fetchCount).number(0)), {}};
    const Table* result = handlertest::asTable(executed.answer.result.get());
    if (executed.answer.status && executed.answer.status->severity() < 4 && result &&
        result->getNumRows() == 1 && result->getNumCols() == 6) {
      const int32_t kind = handlertest::cellNumber(*result, 0, 0);
      if (kind == 2 || kind == 10) {
        testclient::RowBatch batch = client().readRows();
        EXPECT_TRUE(batch.ok) << batch.error;
        executed.rows = handlertest::texts(batch);
      }
    }
    return executed;
  }

  // Prepares the text and executes it, reading its rows: the prepare's answer where that refused.
  testclient::Response prepareAndRead(const std::string& sql) {
    testclient::Response prepared = ask(119, Cells().number(cursor_).text(sql.c_str()));
    if (!prepared.status || prepared.status->severity() >= 4) return prepared;
    return execute(cursor_).answer;
  }

  // The affected-row count of a statement that ran.
  static int32_t rowCountOf(const testclient::Response& answer) {
    const Table* result = handlertest::asTable(answer.result.get());
    return result && result->getNumCols() == 6 ? handlertest::cellNumber(*result, 0, 2) : -2;
  }

  int32_t cursor_ = 0;
};

constexpr const char* kClerksWork[] = {
    "SELECT ID, V FROM P5_G",
    "INSERT INTO P5_G VALUES (2, 'two')",
    "DROP TABLE P5_G",
};

TEST_F(AuthorityFollowsTheAccount, TheGrantModeAndTheGrantsHoldFromTheNextStatement) {
  enforce(false);
  startAs(kClerk, kClerkPassword);
  expectRan("SELECT ID, V FROM P5_G");

  enforce(true);
  for (const char* sql : kClerksWork) expectRefused(sql);
  EXPECT_EQ(plainCount("SELECT count(*) FROM P5_G"), 1) << "nothing inserted, nothing dropped";

  // Granted and revoked past the engine, as the SQLite shell or a restore would.
  plainSql("INSERT INTO zv_grants (db, table_name, grantee, privilege, column_name, grantor) "
           "VALUES ('main', 'P5_G', 'clerk', 'SELECT', '', 'demo')");
  expectRan("SELECT ID, V FROM P5_G");
  expectRefused("INSERT INTO P5_G VALUES (2, 'two')");
  plainSql("DELETE FROM zv_grants WHERE grantee = 'clerk'");
  expectRefused("SELECT ID, V FROM P5_G");

  // Opened again: the session goes on with every table.
  enforce(false);
  expectRan("SELECT ID, V FROM P5_G");
  expectRan("INSERT INTO P5_G VALUES (2, 'two')");
}

TEST_F(AuthorityFollowsTheAccount, AnAdministratorRemovedWhileConnectedKeepsWhatPublicIsGiven) {
  enforce(true);
  startAs(kBoss, kBossPassword);
  expectRan("CREATE TABLE P5_BEFORE (A INTEGER)");
  ASSERT_TRUE(open()->removeUser(kBoss).ok);
  expectRefused("CREATE TABLE P5_BOSS (A INTEGER)");
  expectRefused("SELECT * FROM P5_G");
  ASSERT_TRUE(open()->grant("", "P5_G", "PUBLIC", "SELECT", "", "demo").ok);
  expectRan("SELECT ID, V FROM P5_G");
  expectRefused("DROP TABLE P5_BEFORE");
}

TEST_F(AuthorityFollowsTheAccount, AUserMadeAndUnmadeAdministratorWhileConnected) {
  enforce(true);
  startAs(kClerk, kClerkPassword);
  expectRefused("CREATE TABLE P5_CLERK (A INTEGER)");
  plainSql("UPDATE zv_users SET is_admin = 1 WHERE user_name = 'clerk'");
  expectRan("CREATE TABLE P5_CLERK (A INTEGER)");
  expectRan("SELECT ID, V FROM P5_G");
  plainSql("UPDATE zv_users SET is_admin = 0 WHERE user_name = 'clerk'");
  expectRefused("DROP TABLE P5_CLERK");
  expectRefused("SELECT ID, V FROM P5_G");
}

// Statements sent as they are (-nativeSQL), so that the engine alone judges the names.
TEST_F(AuthorityFollowsTheAccount, NoTableIsExemptByItsName) {
  ASSERT_TRUE(open()
                  ->load("CREATE TABLE \"pragma_p5\" (S VARCHAR(20));"
                         "INSERT INTO \"pragma_p5\" VALUES ('secret');"
                         "CREATE TABLE pragma_database_list (S VARCHAR(20));"
                         "INSERT INTO pragma_database_list VALUES ('hidden');",
                         {})
                  .ok);
  enforce(true);
  startAs(kClerk, kClerkPassword, "-nativeSQL");
  for (const char* sql : {"SELECT S FROM \"pragma_p5\"", "INSERT INTO \"pragma_p5\" VALUES ('x')",
                          "DELETE FROM \"pragma_p5\"", "SELECT S FROM pragma_database_list"}) {
    expectRefused(sql);
  }
  // What SQLite itself makes needs no grant: the allowed pragma functions, the schema table.
  expectRan("SELECT name FROM pragma_table_info('P5_G')");
  expectRan("SELECT name FROM pragma_table_list");
  expectRan("SELECT count(*) FROM sqlite_master");
  EXPECT_EQ(plainCount("SELECT count(*) FROM \"pragma_p5\""), 1);
}

TEST_F(AuthorityFollowsTheAccount, SqlitesOwnTablesAreWrittenByAdministratorsOnly) {
  ASSERT_TRUE(open()
                  ->load("CREATE TABLE P5_SEQ (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT);"
                         "INSERT INTO P5_SEQ (V) VALUES ('first'); ANALYZE;",
                         {})
                  .ok);
  ASSERT_TRUE(open()->grant("", "P5_SEQ", kClerk, "INSERT", "", "demo").ok);
  enforce(true);
  startAs(kClerk, kClerkPassword, "-nativeSQL");
  for (const char* sql : {"INSERT INTO sqlite_stat1 VALUES ('P5_G', 'P5_G_V', '1 1')",
                          "DELETE FROM sqlite_stat1", "UPDATE sqlite_sequence SET seq = 100",
                          "DELETE FROM sqlite_sequence", "SELECT * FROM sqlite_stat1"}) {
    expectRefused(sql);
  }
  // SQLite's own count of the AUTOINCREMENT key goes with an insert the clerk may make.
  expectRan("INSERT INTO P5_SEQ (V) VALUES ('second')");
  EXPECT_EQ(plainCount("SELECT seq FROM sqlite_sequence WHERE name = 'P5_SEQ'"), 2);
  EXPECT_GE(plainCount("SELECT count(*) FROM sqlite_stat1"), 1);
}

TEST_F(AuthorityFollowsTheAccount, TriggersAndMaintenanceNeedAnAdministratorOnEveryPath) {
  enforce(true);
  startAs(kClerk, kClerkPassword);
  for (const char* sql : {"{native 'DROP TRIGGER P5_AUDIT_T'}",
                          "{native 'DROP TRIGGER IF EXISTS main.P5_AUDIT_T'}",
                          "{native 'REINDEX'}", "{native 'REINDEX P5_G'}", "{native 'ANALYZE'}",
                          "{native 'VACUUM'}"}) {
    expectRefused(sql);
    expectRefused(prepareAndExecute(sql), std::string("prepared, executed: ") + sql);
  }
  EXPECT_EQ(triggers(), 1);
  EXPECT_EQ(plainCount("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"), 0);
}

TEST_F(AuthorityFollowsTheAccount, TriggersAndMaintenanceThroughNativeSql) {
  enforce(true);
  startAs(kClerk, kClerkPassword, "-nativeSQL");
  for (const char* sql : {"DROP TRIGGER P5_AUDIT_T", "DROP TRIGGER IF EXISTS main.P5_AUDIT_T",
                          "REINDEX P5_G_V", "ANALYZE P5_G", "VACUUM"}) {
    expectRefused(sql);
  }
  EXPECT_EQ(triggers(), 1);
}

TEST_F(AuthorityFollowsTheAccount, AnAdministratorOrAnOpenAccountMayStill) {
  enforce(true);
  startAs(kBoss, kBossPassword);
  expectRan("{native 'REINDEX'}");
  expectRan("{native 'ANALYZE'}");
  expectRan("{native 'DROP TRIGGER P5_AUDIT_T'}");
  EXPECT_EQ(triggers(), 0);
  enforce(false);
  ASSERT_TRUE(open()
                  ->load("CREATE TRIGGER P5_AUDIT_T AFTER INSERT ON P5_G BEGIN "
                         "INSERT INTO P5_AUDIT VALUES (NEW.ID); END;",
                         {})
                  .ok);
  startAs(kClerk, kClerkPassword);
  expectRan("{native 'REINDEX P5_G'}");
  expectRan("{native 'DROP TRIGGER P5_AUDIT_T'}");
  EXPECT_EQ(triggers(), 0);
}

// Tables lists what the dictionary holds, readable by the user or not: a file and its subtable
// as an own-schema table, before and after the user's statement on them was refused.
TEST_F(AuthorityFollowsTheAccount, TablesListsAFileAndItsSubtablesAsItListsOtherTables) {
  std::unique_ptr<qbx::Account> account = open();
  ASSERT_TRUE(account->load("CREATE TABLE STAFF (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                            "INSERT INTO STAFF VALUES (1, 'ann');",
                            {})
                  .ok);
  ASSERT_TRUE(account->addFile("STAFF", 2).ok);
  ASSERT_TRUE(account->addSubtable("", "STAFF", "PHONES", qbx::SubtableKind::Multivalued,
                                   "PHONE VARCHAR(20)")
                  .ok);
  account.reset();
  enforce(true);
  startAs(kClerk, kClerkPassword);
  const std::vector<std::string> unreadable = {"P5_G", "STAFF", "STAFF_PHONES"};
  EXPECT_THAT(tables(), IsSupersetOf(unreadable));
  // Refused before the engine sees them: the dictionary could not describe the table.
  for (const char* sql : {"SELECT NAME FROM STAFF", "SELECT PHONE FROM STAFF_PHONES",
                          "SELECT V FROM P5_G"}) {
    EXPECT_GE(direct(sql).status->severity(), 4) << sql;
  }
  EXPECT_THAT(tables(), IsSupersetOf(unreadable));
}

// A prepared statement keeps no authority of its own: each execution is judged on what the
// account gives at that moment, and one refused stays prepared for a later try.
class HeldStatements : public AuthorityFollowsTheAccount {
 protected:
  void SetUp() override {
    AuthorityFollowsTheAccount::SetUp();
    ASSERT_TRUE(open()
                    ->load("CREATE TABLE P6_G (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
                           "INSERT INTO P6_G VALUES (1, 'one'), (2, 'two'), (3, 'three');"
                           "CREATE VIEW P6_GV AS SELECT ID, V FROM P6_G WHERE ID < 3;",
                           {})
                    .ok);
  }

  void grantClerk(const char* table, const char* privilege) {
    ASSERT_TRUE(open()->grant("", table, kClerk, privilege, "", "demo").ok);
  }
  void revokeClerk(const char* table, const char* privilege) {
    ASSERT_TRUE(open()->revoke("", table, kClerk, privilege, "").ok);
  }

  static Ref<Table> idAndText(int32_t id, const char* text) {
    return handlertest::inputParameters(
        {{4, Ref<Datum>::adopt(new Number(id))}, {12, Ref<Datum>::adopt(new Text(text))}});
  }
};

TEST_F(HeldStatements, ASelectAndAnInsertHeldOverARevokeAreRefusedAndRunOnceGrantedAgain) {
  enforce(true);
  grantClerk("P6_G", "SELECT");
  grantClerk("P6_G", "INSERT");
  startAs(kClerk, kClerkPassword);
  const int32_t select = held("SELECT ID, V FROM P6_G WHERE ID = 2");
  const int32_t insert = held("INSERT INTO P6_G (ID, V) VALUES (?, ?)");
  EXPECT_EQ(execute(select).rows, (std::vector<std::string>{"2", "two"}));

  revokeClerk("P6_G", "SELECT");
  revokeClerk("P6_G", "INSERT");
  expectRefused("SELECT ID, V FROM P6_G WHERE ID = 2");
  expectRefused(execute(select).answer, "the held SELECT");
  expectRefused(execute(insert, idAndText(501, "held")).answer, "the held INSERT");
  EXPECT_EQ(plainCount("SELECT count(*) FROM P6_G WHERE ID = 501"), 0);

  grantClerk("P6_G", "SELECT");
  grantClerk("P6_G", "INSERT");
  EXPECT_EQ(execute(select).rows, (std::vector<std::string>{"2", "two"}));
  Executed inserted = execute(insert, idAndText(502, "again"));
  expectRan(inserted.answer, "the held INSERT granted again");
  EXPECT_EQ(rowCountOf(inserted.answer), 1);
  EXPECT_EQ(plainCount("SELECT count(*) FROM P6_G WHERE ID = 502"), 1);
}

TEST_F(HeldStatements, WhatWasPreparedOpenOrAsAnAdministratorIsJudgedAtItsExecution) {
  enforce(false);
  startAs(kClerk, kClerkPassword);
  const int32_t select = held("SELECT ID, V FROM P6_G WHERE ID = 1");
  enforce(true);
  expectRefused(execute(select).answer, "a SELECT prepared while the account was open");

  plainSql("UPDATE zv_users SET is_admin = 1 WHERE user_name = 'clerk'");
  const int32_t erase = held("DELETE FROM P6_G WHERE ID = 3");
  plainSql("UPDATE zv_users SET is_admin = 0 WHERE user_name = 'clerk'");
  expectRefused(execute(erase).answer, "a DELETE prepared as an administrator");
  EXPECT_EQ(plainCount("SELECT count(*) FROM P6_G WHERE ID = 3"), 1);

  grantClerk("P6_GV", "SELECT");
  const int32_t view = held("SELECT ID, V FROM P6_GV WHERE ID = 1");
  EXPECT_EQ(execute(view).rows, (std::vector<std::string>{"1", "one"}));
  revokeClerk("P6_GV", "SELECT");
  expectRefused(execute(view).answer, "a view's read prepared before its grant was revoked");
}

TEST_F(HeldStatements, ACursorAlreadyOpenFetchesOnToItsEnd) {
  enforce(true);
  grantClerk("P6_G", "SELECT");
  startAs(kClerk, kClerkPassword);
  const int32_t select = held("SELECT ID FROM P6_G ORDER BY ID");
  EXPECT_EQ(execute(select, {}, 1).rows, (std::vector<std::string>{"1"}));
  revokeClerk("P6_G", "SELECT");
  ASSERT_TRUE(send(123, Cells().number(select).number(10)));
  testclient::RowBatch rest = client().readRows();
  ASSERT_TRUE(rest.ok) << rest.error;
  EXPECT_EQ(handlertest::texts(rest), (std::vector<std::string>{"2", "3"}));
  expectRefused(execute(select).answer, "executed again");
}

// What a view reads and what a trigger does is the account's: the clerk needs the grant on the
// view it names and on the table whose insert fires the trigger, through every path a text takes.
TEST_F(HeldStatements, AViewAndATriggerWorkWithTheGrantOnWhatTheUserNames) {
  ASSERT_TRUE(open()
                  ->load("CREATE TABLE P6_H (ID INTEGER);"
                         "CREATE TABLE P6_AUD2 (ID INTEGER);"
                         "CREATE TRIGGER P6_H_T AFTER INSERT ON P6_H BEGIN "
                         "INSERT INTO P6_AUD2 SELECT NEW.ID FROM P6_G WHERE ID = 1; END;",
                         {})
                  .ok);
  enforce(true);
  grantClerk("P6_GV", "SELECT");
  grantClerk("P6_H", "INSERT");
  startAs(kClerk, kClerkPassword);
  auto everyPath = [&](const std::string& sql, bool runs) {
    for (const std::string& text : {sql, "{native '" + sql + "'}"}) {
      for (bool prepared : {false, true}) {
        testclient::Response answer = prepared ? prepareAndRead(text) : direct(text);
        const std::string how = (prepared ? "prepared, executed: " : "direct: ") + text;
        // The translator may refuse first a table it cannot describe for the clerk.
        if (runs)
          expectRan(answer, how);
        else if (text != sql)
          expectRefused(answer, how);
        else
          EXPECT_GE(answer.status->severity(), 4) << how;
      }
    }
  };
  for (const char* sql : {"SELECT ID, V FROM P6_GV", "SELECT ID FROM P6_GV WHERE ID = 1",
                          "SELECT count(*) FROM P6_GV", "INSERT INTO P6_H VALUES (7)"}) {
    everyPath(sql, true);
  }
  EXPECT_EQ(plainCount("SELECT count(*) FROM P6_AUD2 WHERE ID = 7"), 4);
  // A table named beside the view is the clerk's to read, and so is a table the trigger writes.
  for (const char* sql : {"SELECT V FROM P6_G", "SELECT A.ID FROM P6_GV A, P6_G B",
                          "SELECT ID FROM P6_GV WHERE ID IN (SELECT ID FROM P6_G)",
                          "INSERT INTO P6_AUD2 VALUES (8)"}) {
    everyPath(sql, false);
  }
  // A name the statement gives its own query stands for no view.
  for (const char* sql : {"{native 'WITH P6_GV AS (SELECT ID, V FROM P6_G) SELECT ID FROM P6_GV'}",
                          "{native 'WITH X AS (SELECT ID FROM P6_G) SELECT count(*) FROM X'}"}) {
    expectRefused(sql);
  }
  revokeClerk("P6_GV", "SELECT");
  everyPath("SELECT count(*) FROM P6_GV", false);
}

// A text the rewriter refuses needs no authority: it answers at once, not after another
// writer's lock, which the version's read would wait out.
TEST_F(HeldStatements, ATextRefusedAsWrittenAnswersUnderAnotherWritersLock) {
  plainSql("UPDATE zv_account SET value = 'delete' WHERE key = 'journal_mode'");
  plainSql("PRAGMA journal_mode = DELETE");
  startAs(kBoss, kBossPassword, "-nativeSQL");
  expectRan("SELECT ID FROM P6_G");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; CREATE TABLE P6_LOCK (A)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(holder);
  testclient::Response answer = direct("SELECT :x FROM P6_G");
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(answer.status);
  EXPECT_EQ(answer.status->code(), kSyntaxError) << answer.status->message();
}

// No table name stops the account: the engine reaches SQLite's pragma functions in a form no
// table hides, a client makes no object named like one, and one made past the engine is dropped
// by an administrator through the server.
TEST_F(HeldStatements, ATableNamedLikeAPragmaFunctionStopsNoSession) {
  startAs(kBoss, kBossPassword);
  for (const char* sql :
       {"CREATE TABLE \"pragma_table_list\" (A VARCHAR(10))",
        "{native 'CREATE TABLE pragma_table_info (A)'}",
        "{native 'CREATE VIEW \"PRAGMA_index_list\" AS SELECT 1'}",
        "{native 'CREATE INDEX pragma_index_info ON P6_G (V)'}",
        "{native 'ALTER TABLE P6_G RENAME TO pragma_table_list'}"}) {
    expectRefused(sql);
  }
  EXPECT_EQ(plainCount("SELECT count(*) FROM sqlite_master WHERE name LIKE 'pragma^_%' "
                       "ESCAPE '^'"),
            0);

  plainSql("CREATE TABLE pragma_table_list (A VARCHAR(10)); "
           "CREATE TABLE pragma_table_info (Z VARCHAR(10))");
  // One in an attached schema, which an unqualified name finds too.
  ASSERT_TRUE(open()->createSchema("S", false).ok);
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &plain), SQLITE_OK);
  sqlite3_stmt* file = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT file_name FROM zv_schemas WHERE schema_name = 'S'",
                               -1, &file, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(file), SQLITE_ROW);
  const std::string attach = "ATTACH '" + dir_.path() + "/DEMO/schemas/" +
                             reinterpret_cast<const char*>(sqlite3_column_text(file, 0)) +
                             "' AS S; CREATE TABLE S.pragma_table_list (B VARCHAR(10))";
  sqlite3_finalize(file);
  EXPECT_EQ(sqlite3_exec(plain, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(plain);
  sqlite3_close(plain);
  grantClerk("P6_G", "SELECT");
  enforce(true);
  for (const auto& [user, password] : {std::pair{kClerk, kClerkPassword}, {kBoss, kBossPassword}}) {
    startAs(user, password);
    expectRan("SELECT ID, V FROM P6_G");
    EXPECT_THAT(tables(), IsSupersetOf(std::vector<std::string>{"P6_G", "P6_GV"})) << user;
    testclient::Response columns =
        ask(112, Cells().number(cursor_).text("").null().text("P6_G").text("%"));
    ASSERT_TRUE(columns.status);
    EXPECT_LT(columns.status->severity(), 4) << user << ": " << columns.status->message();
    const Table* described = handlertest::asTable(columns.data.get());
    EXPECT_TRUE(described && described->getNumRows() == 2) << user;
    testclient::Response key = ask(
        113, Cells().number(cursor_).number(1).text("").null().text("P6_G").number(2).number(1));
    const Table* keyRows = handlertest::asTable(key.data.get());
    ASSERT_TRUE(keyRows && keyRows->getNumRows() == 1) << user;
    const auto* keyName = dynamic_cast<const Text*>(keyRows->getCell(0, 1));
    EXPECT_TRUE(keyName && std::string(keyName->chars()) == "ID") << user;
  }
  // The clerk reads neither table, nor the function through a name the table takes.
  startAs(kClerk, kClerkPassword, "-nativeSQL");
  expectRefused("SELECT A FROM pragma_table_list");
  startAs(kBoss, kBossPassword);
  expectRan("DROP TABLE \"pragma_table_list\"");
  expectRan("{native 'DROP TABLE pragma_table_info'}");
  EXPECT_EQ(plainCount("SELECT count(*) FROM sqlite_master WHERE name LIKE 'pragma^_%' "
                       "ESCAPE '^'"),
            0);
}

// DDL changes no row, on every path: its count is not that of the DML before it.
TEST_F(HeldStatements, DdlReportsNoRowsOnEveryPath) {
  ASSERT_TRUE(open()->addProcedure("P6_DDL", 0, "CREATE TABLE P6_MADE (A INTEGER)").ok);
  ASSERT_TRUE(open()->addProcedure("P6_DDL2", 0, "CREATE INDEX P6_CI ON P6_G (ID)").ok);
  startAs(kBoss, kBossPassword);
  for (const char* sql : {"CREATE TABLE P6_T1 (A INTEGER)", "{native 'CREATE TABLE P6_T2 (A)'}",
                          "{native 'CREATE INDEX P6_I ON P6_G (V)'}", "{call \"P6_DDL\"}",
                          "{native 'CALL \"P6_DDL2\"'}"}) {
    testclient::Response updated = direct("UPDATE P6_G SET V = V");
    ASSERT_EQ(rowCountOf(updated), 3);
    testclient::Response answer = direct(sql);
    expectRan(answer, sql);
    EXPECT_EQ(rowCountOf(answer), 0) << sql;
  }
}

}  // namespace
