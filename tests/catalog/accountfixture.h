#pragma once

// The dictionary tests' engine account, made in the test through the account API: three files
// (type codes 2, 1 and 0, the first with a multivalued column), the own schema with a table, its
// association, a multivalued column and a view, a second schema, saved and select lists; the
// account cache file written with the table printer; a capsule and a dictionary connected to it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/accounts/account.h"

namespace catalogtest {

// The names of the fixture account's content.
namespace fixture {
inline constexpr const char* kAccount = "FIXTURE";  // also the own schema's name
inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "secret";

// Files: CUSTOMERS (type 2) with the multivalued column PHONES, PRODUCTS (1), AUDIT (0).
inline constexpr const char* kFileCustomers = "CUSTOMERS";
inline constexpr const char* kFilePhones = "PHONES";
inline constexpr const char* kFileProducts = "PRODUCTS";
inline constexpr const char* kFileAudit = "AUDIT";

// Own schema: ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER, NOTE VARCHAR(40)) with the
// index ORDERS_BY_CUSTOMER on CUSTOMER_ID, the association LINES (PRODUCT VARCHAR(20),
// QTY INTEGER), the multivalued column TAGS (TAG VARCHAR(20)), and the view ORDER_TOTALS.
inline constexpr const char* kOrders = "ORDERS";
inline constexpr const char* kOrdersIndex = "ORDERS_BY_CUSTOMER";
inline constexpr const char* kLines = "LINES";
inline constexpr const char* kTags = "TAGS";
inline constexpr const char* kView = "ORDER_TOTALS";

// Second schema SALES: REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20)).
inline constexpr const char* kSecondSchema = "SALES";
inline constexpr const char* kRegions = "REGIONS";

// Saved lists BIG_ORDERS and LATE; the select lists of ORDERS are BIG_ORDERS and DRAFT, of which
// only BIG_ORDERS is saved, so ORDERS offers the select-list table ORDERS_BIG_ORDERS.
inline constexpr const char* kSavedList = "BIG_ORDERS";
inline constexpr const char* kOtherSavedList = "LATE";
inline constexpr const char* kUnsavedSelectList = "DRAFT";
}  // namespace fixture

// One entry of the account cache file, cells 0 to 5; an absent cell is written empty (NULL).
struct FileInfoEntry {
  std::string kind = "F";
  std::string file;
  std::string schema = "main";
  std::string sub;
  std::optional<std::string> third;
  std::optional<int32_t> typeCode = 2;
};

// The cache file's text: one table in the table-initializer notation printed by the project's
// table printer, one entry a row, each row ended by ";" unless `trailingSeparator` is false for
// the last one.
std::string cacheFileText(const std::vector<FileInfoEntry>& entries, bool trailingSeparator = true);
void writeCacheFile(const std::filesystem::path& file, const std::vector<FileInfoEntry>& entries,
                    bool trailingSeparator = true);
// The entries ZV.FILEINFO gives for the fixture's files, in its order.
std::vector<FileInfoEntry> fixtureFileEntries();

// Fills an opened, empty account with the fixture's content.
void fillFixtureAccount(qbx::Account& account);

// A working directory with the data files and the fixture account; a capsule connected as the
// fixture user and a dictionary over it (made on first use). Settings are read from the
// environment at connect, so a test changes them and reconnects.
class AccountFixture : public testing::Test {
 protected:
  // Runs after the fixture's content is made, before the capsule connects.
  virtual void prepareAccount(qbx::Account&) {}

  void SetUp() override;
  void TearDown() override;

  // Drops the dictionary and the capsule and connects again with these settings.
  void reconnect(bool useCacheFile, bool nameMapping = true);
  // The account opened for administration beside the connected capsule.
  std::unique_ptr<qbx::Account> administer() const;
  // Runs SQLite SQL on a schema of the account (empty: the own schema) in one transaction.
  void changeAccount(const std::string& sql, const std::string& schema = {});
  std::filesystem::path cacheFile() const;
  QdODBCDict& dict();
  QdCapsule& capsule() { return *capsule_; }

  std::filesystem::path previous_, dir_;
  Ref<Table> syntax_;
  QdCapsule* capsule_ = nullptr;
  std::unique_ptr<QdODBCDict> dict_;

 private:
  void connect(bool useCacheFile, bool nameMapping);
  void disconnect();
};

}  // namespace catalogtest
