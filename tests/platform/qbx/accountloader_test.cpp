// A script loaded in SQLite's dialect: what its guard refuses with and without the meta tables
// opened to it, each script on an account of its own so that one that goes through changes
// nothing the next one finds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/qbx/accounts/account.h"
#include "qbxfixture.h"

namespace qbx {
namespace {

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
};

enum class Outcome { Runs, Refused };

struct LoadCase {
  const char* sql;
  bool allowMeta;
  Outcome outcome;
};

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
  int n = 0;
  for (const LoadCase& c : cases) {
    std::unique_ptr<Account> account = freshAccount("A" + std::to_string(++n));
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

}  // namespace
}  // namespace qbx
