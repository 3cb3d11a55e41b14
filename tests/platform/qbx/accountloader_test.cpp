// A script loaded in SQLite's dialect: what its guard refuses with and without the meta tables
// opened to it, each script on an account of its own so that one that goes through changes
// nothing the next one finds.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "platform/qbx/accounts/account.h"
#include "qbxfixture.h"

namespace qbx {
namespace {

enum class Outcome { Runs, Refused };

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

// Loads each script on an account of its own and expects its outcome; a refusal is the guard's.
void AccountLoaderTest::expectOutcomes(std::span<const LoadCase> cases) {
  for (const LoadCase& c : cases) {
    std::unique_ptr<Account> account = freshAccount("A" + std::to_string(++accounts_));
    ASSERT_NE(account, nullptr) << c.sql;
    LoadOptions options;
    options.allowMeta = c.allowMeta;
    const AdminResult loaded = account->load(c.sql, options);
    if (c.outcome == Outcome::Runs) {
      EXPECT_TRUE(loaded.ok) << c.sql << ": " << loaded.message;
    } else {
      EXPECT_FALSE(loaded.ok) << c.sql;
      EXPECT_NE(loaded.message.find("not authorized"), std::string::npos)
          << c.sql << ": " << loaded.message;
    }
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

}  // namespace
}  // namespace qbx
