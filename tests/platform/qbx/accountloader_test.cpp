// A script loaded in SQLite's dialect: what its guard refuses with and without the meta tables
// opened to it, each script on an account of its own so that one that goes through changes
// nothing the next one finds, and a load that fails keeps nothing of its script.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "qbxfixture.h"

namespace qbx {
namespace {

// Refused: by the guard ("not authorized"); Fails: by SQLite itself, under the settings of the
// loader's connection.
enum class Outcome { Runs, Refused, Fails };

struct LoadCase {
  const char* sql;
  bool allowMeta;
  Outcome outcome;
};

class AccountLoaderTest : public TempRoot {
 protected:
  // An account with a keyed table T, its storage table "T@S" and a further schema SALES.
  std::unique_ptr<Account> freshAccount(const std::string& name) {
    std::unique_ptr<Account> account;
    if (!Account::create(root(), name, {}).ok || !Account::open(root(), name, &account).ok) {
      return nullptr;
    }
    const bool made =
        account->load("CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME VARCHAR(20))", {}).ok &&
        account->addSubtable("", "T", "S", SubtableKind::Multivalued, "V VARCHAR(8)").ok &&
        account->createSchema("SALES", false).ok;
    return made ? std::move(account) : nullptr;
  }

  void expectOutcomes(std::span<const LoadCase> cases);

  int accounts_ = 0;
};

// Every database of the connection, one line each for its schema version, its schema's rows and
// each table's count of rows.
std::vector<std::string> contents(sqlite3* db) {
  auto column = [db](const std::string& sql, int count) {
    std::vector<std::string> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      return std::vector<std::string>{"cannot read: " + sql};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < count; ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row += (i ? " | " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      values.push_back(row);
    }
    sqlite3_finalize(stmt);
    return values;
  };
  std::vector<std::string> lines;
  for (const std::string& database : column("SELECT name FROM pragma_database_list", 1)) {
    const std::string quoted = "\"" + database + "\".";
    const std::vector<std::string> objects =
        column("SELECT type, name, sql FROM " + quoted + "sqlite_schema ORDER BY 1, 2", 3);
    // SQLite lists temp once something used it.
    if (database == "temp" && objects.empty()) continue;
    lines.push_back(database + " version " +
                    column("PRAGMA " + quoted + "schema_version", 1).at(0));
    for (const std::string& object : objects) lines.push_back(database + " " + object);
    for (const std::string& table :
         column("SELECT name FROM " + quoted + "sqlite_schema WHERE type = 'table'", 1))
      lines.push_back(database + "." + table + ": " +
                      column("SELECT count(*) FROM " + quoted + "\"" + table + "\"", 1).at(0) +
                      " rows");
  }
  return lines;
}

// The lines of `from` that `other` lacks, one a line.
std::string missingFrom(const std::vector<std::string>& from,
                        const std::vector<std::string>& other) {
  std::string missing;
  for (const std::string& line : from)
    if (std::find(other.begin(), other.end(), line) == other.end()) missing += line + "\n";
  return missing;
}

// Loads each script on an account of its own and expects its outcome; a refusal is the guard's.
void AccountLoaderTest::expectOutcomes(std::span<const LoadCase> cases) {
  for (const LoadCase& c : cases) {
    std::unique_ptr<Account> account = freshAccount("A" + std::to_string(++accounts_));
    ASSERT_NE(account, nullptr) << c.sql;
    LoadOptions options;
    options.allowMeta = c.allowMeta;
    const std::vector<std::string> before = contents(account->database());
    const AdminResult loaded = account->load(c.sql, options);
    if (c.outcome == Outcome::Runs) {
      EXPECT_TRUE(loaded.ok) << c.sql << ": " << loaded.message;
      continue;
    }
    EXPECT_FALSE(loaded.ok) << c.sql;
    if (c.outcome == Outcome::Refused) {
      EXPECT_NE(loaded.message.find("not authorized"), std::string::npos)
          << c.sql << ": " << loaded.message;
    }
    const std::vector<std::string> after = contents(account->database());
    EXPECT_EQ(missingFrom(after, before), "") << c.sql << ": kept a part of the script";
    EXPECT_EQ(missingFrom(before, after), "") << c.sql << ": kept a part of the script";
  }
}

TEST_F(AccountLoaderTest, TheGuardRefusesMetaChangesAndAttachingOnly) {
  const LoadCase cases[] = {
      {"INSERT INTO zv_files VALUES ('T', 2, '')", false, Outcome::Refused},
      {"UPDATE zv_account SET value = 'none' WHERE key = 'login'", false, Outcome::Refused},
      {"DELETE FROM ZV_USERS", false, Outcome::Refused},
      {"CREATE TABLE zv_mine(A)", false, Outcome::Refused},
      {"DROP TABLE zv_procedures", false, Outcome::Refused},
      {"CREATE INDEX zv_names ON T(NAME)", false, Outcome::Refused},
      {"CREATE TRIGGER zv_t AFTER INSERT ON T BEGIN SELECT 1; END", false, Outcome::Refused},
      {"ALTER TABLE zv_files ADD COLUMN extra TEXT", false, Outcome::Refused},
      {"ALTER TABLE main.zv_files RENAME TO files_gone", false, Outcome::Refused},
      {"ATTACH DATABASE ':memory:' AS other", false, Outcome::Refused},
      {"DETACH DATABASE SALES", false, Outcome::Refused},
      {"SELECT count(*) FROM zv_users", false, Outcome::Runs},
      {"INSERT INTO T VALUES (1, 'one'); INSERT INTO \"T@S\" VALUES (1, 1, 'x')", false,
       Outcome::Runs},
      {"CREATE TABLE U(ID INTEGER PRIMARY KEY)", false, Outcome::Runs},
      {"ALTER TABLE T ADD COLUMN EXTRA TEXT", false, Outcome::Runs},
      {"CREATE INDEX T_NAMES ON T(NAME)", false, Outcome::Runs},
      {"INSERT INTO zv_files VALUES ('T', 2, '')", true, Outcome::Runs},
      {"ALTER TABLE zv_files ADD COLUMN extra TEXT", true, Outcome::Runs},
      {"ATTACH DATABASE ':memory:' AS other", true, Outcome::Refused},
      {"DETACH DATABASE SALES", true, Outcome::Refused},
  };
  expectOutcomes(cases);
}

// A trigger or index is judged by the table it stands on as well as by its own name, a rename by
// the name it gives too, and the schema table stays closed: else a trigger on zv_users makes a
// clerk an administrator at the next password change, and a rewritten schema stops the counting
// of the grants' changes.
TEST_F(AccountLoaderTest, TheGuardKeepsObjectsOffTheMetaTablesAndTheSchemaTableClosed) {
  const LoadCase cases[] = {
      {"CREATE TRIGGER tu AFTER UPDATE ON zv_users BEGIN "
       "UPDATE zv_users SET is_admin = 1 WHERE user_name = 'clerk'; END",
       false, Outcome::Refused},
      {"CREATE TRIGGER tg AFTER INSERT ON main.ZV_GRANTS BEGIN SELECT 1; END", false,
       Outcome::Refused},
      {"CREATE TEMP TRIGGER tt AFTER UPDATE ON main.zv_users BEGIN SELECT 1; END", false,
       Outcome::Refused},
      {"CREATE INDEX users_by_admin ON zv_users(is_admin)", false, Outcome::Refused},
      {"DROP TRIGGER zv_count_zv_grants_DELETE", false, Outcome::Refused},
      {"CREATE VIEW zv_view AS SELECT 1", false, Outcome::Refused},
      {"CREATE TEMP TABLE zv_users(user_name)", false, Outcome::Refused},
      {"ALTER TABLE T RENAME TO zv_fake", false, Outcome::Refused},
      {"CREATE TEMP TABLE K(A); ALTER TABLE temp.K RENAME TO zv_users", false, Outcome::Refused},
      {"CREATE TABLE SALES.K(A); ALTER TABLE SALES.K RENAME TO zv_files", false, Outcome::Refused},
      {"CREATE TABLE pragma_database_list(seq, name, file); ALTER TABLE T RENAME TO zv_fake",
       false, Outcome::Refused},
      {"PRAGMA writable_schema = ON", false, Outcome::Refused},
      {"PRAGMA main.WRITABLE_SCHEMA = 1; UPDATE sqlite_master SET sql = "
       "replace(sql, 'serial + 1', 'serial') WHERE name = 'zv_count_zv_grants_DELETE'",
       false, Outcome::Refused},
      {"PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE type = 'trigger'", false,
       Outcome::Refused},
      {"CREATE TRIGGER t_log AFTER INSERT ON T BEGIN SELECT 1; END; DROP TRIGGER t_log", false,
       Outcome::Runs},
      {"CREATE INDEX T_NAMES ON T(NAME); DROP INDEX T_NAMES", false, Outcome::Runs},
      {"ALTER TABLE T RENAME TO T2; ALTER TABLE \"T@S\" RENAME TO \"T2@S\"", false, Outcome::Runs},
      {"CREATE TRIGGER tu AFTER UPDATE ON zv_users BEGIN SELECT 1; END", true, Outcome::Runs},
  };
  expectOutcomes(cases);
}

// The script runs inside the loader's one transaction, which it cannot end: a load that fails
// keeps nothing, and the comparison of the meta objects before and after can undo what it finds.
// Savepoints stay within the transaction.
TEST_F(AccountLoaderTest, TheScriptRunsInTheLoadersOneTransaction) {
  const LoadCase cases[] = {
      {"CREATE TABLE H1(A); COMMIT; CREATE TABLE H2(A); ALTER TABLE H2 RENAME TO zv_fake; "
       "SELECT no_such_function()",
       false, Outcome::Refused},
      {"CREATE TABLE H1(A); COMMIT; ALTER TABLE H1 RENAME TO zv_fake; BEGIN", false,
       Outcome::Refused},
      {"INSERT INTO T VALUES (5, 'five'); END; INSERT INTO T VALUES (6, 'six'); BEGIN", false,
       Outcome::Refused},
      {"INSERT INTO T VALUES (5, 'five'); END TRANSACTION; CREATE TABLE H1(A); "
       "SELECT no_such_function()",
       false, Outcome::Refused},
      {"INSERT INTO T VALUES (5, 'five'); ROLLBACK; CREATE TABLE H1(A); "
       "SELECT no_such_function()",
       false, Outcome::Refused},
      {"ROLLBACK TRANSACTION; BEGIN; CREATE TABLE H1(A)", false, Outcome::Refused},
      {"BEGIN TRANSACTION; CREATE TABLE H1(A); COMMIT", false, Outcome::Refused},
      {"BEGIN IMMEDIATE; CREATE TABLE H1(A)", false, Outcome::Refused},
      {"CREATE TABLE H1(A); COMMIT TRANSACTION", true, Outcome::Refused},
      {"CREATE TABLE H1(A); ROLLBACK; BEGIN", true, Outcome::Refused},
      {"CREATE TABLE H1(A); INSERT INTO T VALUES (7, 'seven'); SELECT no_such_function()", false,
       Outcome::Fails},
      {"SAVEPOINT s; INSERT INTO T VALUES (5, 'five'); RELEASE s", false, Outcome::Runs},
      {"SAVEPOINT s; CREATE TABLE H1(A); ROLLBACK TO s; RELEASE s; CREATE TABLE H1(B)", false,
       Outcome::Runs},
      {"SAVEPOINT s; INSERT INTO T VALUES (5, 'five'); RELEASE s; SELECT no_such_function()",
       false, Outcome::Fails},
  };
  expectOutcomes(cases);
}

// A name is a meta name by what comes before its "@": "zv_users@x" is one the engine takes for a
// meta table (counting triggers, the check), while a storage table "T@S" is loaded as a table.
// Writes of SQLite's header and pages that its defensive mode closes are refused as well: a
// schema_version put back keeps every open session on the schema it read, so that a name it was
// granted reaches the pages of a table made since.
TEST_F(AccountLoaderTest, TheGuardReadsTheNameBeforeTheAtAndClosesTheHeaderWrites) {
  const LoadCase cases[] = {
      {"CREATE TABLE \"zv_users@x\"(A)", false, Outcome::Refused},
      {"CREATE TABLE \"ZV_grants@T\"(A)", false, Outcome::Refused},
      {"CREATE INDEX \"zv_i@x\" ON T(NAME)", false, Outcome::Refused},
      {"CREATE TABLE K(A); ALTER TABLE K RENAME TO \"zv_files@K\"", false, Outcome::Refused},
      {"CREATE TABLE \"U@zv_x\"(A); DROP TABLE \"U@zv_x\"", false, Outcome::Runs},
      {"CREATE TABLE \"zv_users@x\"(A)", true, Outcome::Runs},
      {"PRAGMA schema_version = 1", false, Outcome::Refused},
      {"CREATE TABLE H1(A); PRAGMA main.schema_version = 1", false, Outcome::Refused},
      {"CREATE TABLE SALES.H1(A); PRAGMA SALES.SCHEMA_VERSION(1)", false, Outcome::Refused},
      {"PRAGMA journal_mode = OFF", false, Outcome::Refused},
      {"PRAGMA schema_version; PRAGMA journal_mode", false, Outcome::Runs},
      // The two-argument fts3_tokenizer takes a pointer: off on every load, as on the engine's.
      {"SELECT fts3_tokenizer('mine', fts3_tokenizer('simple'))", false, Outcome::Fails},
      {"SELECT fts3_tokenizer('mine', fts3_tokenizer('simple'))", true, Outcome::Fails},
      // A virtual table's own tables are written through it only (defensive mode), unless the
      // meta tables are opened to the script, which may then also open the schema table.
      {"CREATE VIRTUAL TABLE F USING fts5(X); INSERT INTO F_data VALUES (99, x'00')", false,
       Outcome::Fails},
      {"CREATE VIRTUAL TABLE F USING fts5(X); INSERT INTO F_data VALUES (99, x'00')", true,
       Outcome::Runs},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = sql WHERE name = 'T'; "
       "PRAGMA writable_schema = OFF",
       true, Outcome::Runs},
  };
  expectOutcomes(cases);
}

}  // namespace
}  // namespace qbx
