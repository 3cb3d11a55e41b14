// Column lookups over the engine while another connection changes the table: one request
// describes a table once however often it misses, and the next request (which looks the table up
// again) sees a column added, or the table dropped and made anew, by the other connection.
#include <gtest/gtest.h>

#include "enginefixture.h"

using namespace catalogtest;

namespace {

class Redescribe : public CatalogEngineTest {
 protected:
  void prepareAccount(qbx::Account& account) override {
    ASSERT_TRUE(account.load("CREATE TABLE T(A INTEGER PRIMARY KEY);", {}));
  }
  // Another connection to the account changes it.
  void change(const std::string& sql) {
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(".", kAccount, &account));
    ASSERT_TRUE(account->load(sql, {}));
  }
  // A request's table lookup, which hands out the table's column map.
  Ref<IndexedTable> lookUp() {
    bool found = false;
    IndexedTable* columns = nullptr;
    Ref<Status>::adopt(dict().findTable(nullptr, text("T").get(), false, false, &found, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &columns, nullptr));
    EXPECT_TRUE(found);
    return Ref<IndexedTable>::adopt(columns);
  }
  bool has(IndexedTable* columns, const char* column) {
    bool found = false;
    Ref<Status> status = Ref<Status>::adopt(
        dict().findColumnInMap(columns, text(column).get(), &found, nullptr));
    EXPECT_EQ(status.get(), nullptr) << status->message();
    return found;
  }
};

TEST_F(Redescribe, AnotherConnectionsChangeIsSeenAtTheNextRequest) {
  Ref<IndexedTable> columns = lookUp();
  EXPECT_TRUE(has(columns.get(), "A"));
  EXPECT_FALSE(has(columns.get(), "B"));

  change("ALTER TABLE T ADD COLUMN B INTEGER;");
  EXPECT_FALSE(has(columns.get(), "B"));  // the same request: described once
  columns = lookUp();
  EXPECT_TRUE(has(columns.get(), "B"));

  change("DROP TABLE T; CREATE TABLE T(C VARCHAR(5), D INTEGER);");
  columns = lookUp();
  EXPECT_TRUE(has(columns.get(), "D"));
  EXPECT_FALSE(has(columns.get(), "A"));
  Table* names = nullptr;
  ASSERT_EQ(dict().columnNamesInOrder(columns.get(), &names), nullptr);
  auto owned = Ref<Table>::adopt(names);
  ASSERT_EQ(names->getNumRows(), 2);
  EXPECT_EQ(cellText(*names, 0, 0), "C");
  EXPECT_EQ(cellText(*names, 1, 0), "D");
}

}  // namespace
