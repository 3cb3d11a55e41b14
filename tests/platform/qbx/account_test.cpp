// Account administration: the layout on disk, the meta-tables and the refusals.

#include "platform/qbx/accounts/account.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "qbxfixture.h"

namespace qbx {
namespace {

// Drives account administration against a temporary root: accounts are created on disk, opened and
// then changed through the returned object. Creation and opening are separate steps, so the tests
// create first and work through the Account that open() fills in. Results are read back by three
// routes: the file system, the SQLite handle from database(), and the account's own listings.
class AccountTest : public TempRoot {};

TEST_F(AccountTest, CreatesPrivateAccountWithMetaTables) {
  ASSERT_TRUE(Account::create(root(), "SHOP-1", {}).ok);
  struct stat info {};
  ASSERT_EQ(::stat((root() + "/SHOP-1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root() + "/SHOP-1/account.db").c_str(), &info), 0);
  // The mask drops the file type bits that stat() puts in st_mode, so only the permissions are
  // compared: 0700 for the directory, 0600 for the database.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::unique_ptr<Account> account;
  ASSERT_TRUE(Account::open(root(), "SHOP-1", &account).ok);
  EXPECT_EQ(account->schemaName(), "SHOP_1");
  EXPECT_FALSE(Account::create(root(), "SHOP-1", {}).ok);
}

TEST_F(AccountTest, RefusesNamesThatLeaveTheRoot) {
  for (const char* name : {"../x", "a/b", "", ".hidden", "1abc", "a b"}) {
    EXPECT_FALSE(Account::create(root(), name, {}).ok) << name;
    std::unique_ptr<Account> account;
    EXPECT_FALSE(Account::open(root(), name, &account).ok) << name;
  }
}

TEST_F(AccountTest, UsersKeepOnlySaltedHashes) {
  ASSERT_TRUE(Account::create(root(), "A", {}).ok);
  std::unique_ptr<Account> account;
  ASSERT_TRUE(Account::open(root(), "A", &account).ok);
  ASSERT_TRUE(account->addUser("alice", "s3cret", true).ok);
  // Both users get the same password, so equal hashes would mean that no salt went in. "ALICE" is
  // then refused because user names are compared without regard to case.
  ASSERT_TRUE(account->addUser("bob", "s3cret", false).ok);
  EXPECT_FALSE(account->addUser("ALICE", "x", false).ok);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(account->database(), "SELECT password_hash FROM zv_users ORDER BY 1", -1,
                     &stmt, nullptr);
  std::vector<std::string> hashes;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // SQLite's text pointer lasts only until the next step, so the string has to copy it here.
    hashes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_NE(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0].rfind("$y$", 0), 0u);
  // The query sorts by hash, not by user, so hashes[0] may belong to either one; the check holds
  // because they share the password.
  EXPECT_TRUE(verifyPassword("s3cret", hashes[0]));
  EXPECT_FALSE(verifyPassword("s3cret!", hashes[0]));
  auto users = account->users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_TRUE(users[0].admin);
  EXPECT_TRUE(account->setDisabled("bob", true).ok);
  EXPECT_FALSE(account->setDisabled("carol", true).ok);
}

TEST_F(AccountTest, SchemasSubtablesAndFileInfo) {
  ASSERT_TRUE(Account::create(root(), "DEMO", {}).ok);
  std::unique_ptr<Account> account;
  ASSERT_TRUE(Account::open(root(), "DEMO", &account).ok);
  ASSERT_TRUE(account
                  ->load("CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                         "INSERT INTO CUSTOMERS VALUES (1, 'Ann');",
                         {})
                  .ok);
  EXPECT_FALSE(account->load("INSERT INTO zv_files VALUES ('X', 2, '')", {}).ok);
  ASSERT_TRUE(account->addFile("CUSTOMERS", 2).ok);
  ASSERT_TRUE(account
                  ->addSubtable("", "CUSTOMERS", "PHONES", SubtableKind::Multivalued,
                                "PHONE VARCHAR(20)")
                  .ok);
  // A column definition that closes the parenthesis and adds a statement is refused; the listing
  // below still has CUSTOMERS and no X.
  EXPECT_FALSE(account->addSubtable("", "CUSTOMERS", "X", SubtableKind::Association,
                                    "A INT); DROP TABLE CUSTOMERS; --")
                   .ok);
  EXPECT_EQ(account->fileInfoText(),
            "\"F\",\"CUSTOMERS\",\"main\",\"\",,2;\n\"M\",\"CUSTOMERS\",\"main\",\"PHONES\",,2;\n");
  ASSERT_TRUE(account->createSchema("SALES", false).ok);
  EXPECT_FALSE(account->createSchema("sales", false).ok);
  EXPECT_FALSE(account->createSchema("main", false).ok);
  // The braces set the first field of LoadOptions, the schema. The count that follows is 1 because
  // schemas() leaves out main.
  ASSERT_TRUE(account->load("CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY)", {"SALES"}).ok);
  ASSERT_EQ(account->schemas().size(), 1u);
  std::vector<std::string> problems;
  EXPECT_TRUE(account->check(&problems).ok);
}

}  // namespace
}  // namespace qbx
