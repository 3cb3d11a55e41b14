// Table description over a scripted cursor: the column map follows the description in sorted
// order with positions and the order index, RADIX by type, a failed describe only clears the
// table's current bit, and a dropped column leaves the map at the next description.
#include <gtest/gtest.h>

#include "catalog/qdodict.h"
#include "catalogtest.h"

using namespace catalogtest;

namespace {

// Describes one table while a catalog request lends the dictionary its cursor.
class DescribingDict : public QdODBCDict {
 public:
  DescribingDict() : QdODBCDict(nullptr, nullptr, 0) {}
  Status* procedures(Cursor*, Table*, Table*) override { return describeTableColumns(target); }
  IndexedTable* target = nullptr;
};

// A description row per column: name, SQL type, length, precision, scale, nullable, type name.
Ref<Table> description(std::initializer_list<std::pair<const char*, int32_t>> columns) {
  auto table = Ref<Table>::adopt(new Table(0, 19));
  int32_t row = 0;
  for (auto [name, type] : columns) {
    table->setCell(row, 1, name);
    table->setCell(row, 2, type);
    table->setCell(row, 3, 4);
    table->setCell(row, 4, 10);
    table->setCell(row, 7, 1);
    table->setCell(row, 14, type == 4 ? "INTEGER" : "VARCHAR");
    ++row;
  }
  return table;
}

class TableDescription : public testing::Test {
 protected:
  void SetUp() override {
    dict_.setLocalSchemaName(text("OWN").get());
    IndexedTable* tables = nullptr;
    ASSERT_EQ(dict_._addSchema(text("SALES").get(), nullptr, nullptr, &tables), nullptr);
    tables_ = Ref<IndexedTable>::adopt(tables);
    IndexedTable* columns = nullptr;
    ASSERT_EQ(dict_._addTable(tables, text("ORDERS").get(), nullptr, nullptr, text("TABLE").get(),
                              7, nullptr, nullptr, &columns, nullptr),
              nullptr);
    columns_ = Ref<IndexedTable>::adopt(columns);
    dict_.target = columns;
  }
  Ref<Status> describe() {
    Table* data = nullptr;
    Table* desc = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(dict_.catalogRequest(&cursor_, request(115).get(), &data, &desc));
    Ref<Table>::adopt(data);
    Ref<Table>::adopt(desc);
    return status;
  }
  std::string columnOf(int32_t col) {
    std::string out;
    for (int32_t r = 0; r < columns_->getNumRows(); ++r) out += cellText(*columns_, r, col) + " ";
    return out;
  }
  int32_t accessKind() { return tables_->getCell(0, 5)->asInt32(); }

  DescribingDict dict_;
  ScriptedCursor cursor_;
  Ref<IndexedTable> tables_;
  Ref<IndexedTable> columns_;
};

TEST_F(TableDescription, ColumnsAreSortedWithPositionsOrderIndexAndRadix) {
  cursor_.described = description({{"B", 4}, {"A", 12}, {"C", 1}});
  EXPECT_EQ(describe().get(), nullptr);
  EXPECT_EQ(cursor_.preparedKind, 15);
  EXPECT_EQ(cursor_.preparedText, "SELECT * FROM \"SALES\".\"ORDERS\"");
  EXPECT_EQ(columnOf(1), "A B C ");
  EXPECT_EQ(columnOf(9), "1 0 2 ");
  EXPECT_EQ(columnOf(10), "1 0 2 ");
  EXPECT_EQ(columnOf(7), "<nil> 10 <nil> ");  // RADIX only for the INTEGER column B
  EXPECT_EQ(columnOf(3), "VARCHAR INTEGER VARCHAR ");
  EXPECT_EQ(accessKind(), 7);
}

TEST_F(TableDescription, ADroppedColumnLeavesTheMapAndTheMapStaysTheSameObject) {
  cursor_.described = description({{"B", 4}, {"A", 12}, {"C", 1}});
  ASSERT_EQ(describe().get(), nullptr);
  IndexedTable* before = columns_.get();
  cursor_.described = description({{"C", 1}, {"D", 4}});
  ASSERT_EQ(describe().get(), nullptr);
  EXPECT_EQ(tables_->getCell(0, 6), before);
  EXPECT_EQ(columnOf(1), "C D ");
  EXPECT_EQ(columnOf(9), "0 1 ");
  EXPECT_EQ(columnOf(10), "0 1 ");
}

TEST_F(TableDescription, ADescribeOfATableGoneClearsOnlyTheCurrentBit) {
  cursor_.described = description({{"B", 4}});
  ASSERT_EQ(describe().get(), nullptr);
  // Refused (no permission) or kept from it (a lock): the table is still there.
  for (uint32_t code : {0x40260017u, 0x40260027u}) {
    cursor_.prepareStatus =
        Ref<Status>::adopt(ErrorStatus::create(code, true, "DBCAPERR", "refused", 23));
    EXPECT_EQ(describe().get(), nullptr);
    EXPECT_EQ(accessKind(), 7) << std::hex << code;
  }
  cursor_.prepareStatus = Ref<Status>::adopt(
      ErrorStatus::create(0x4026001B, true, "DBCAPERR", "no such table", 1));
  EXPECT_EQ(describe().get(), nullptr);  // silent
  EXPECT_EQ(accessKind(), 6);
  EXPECT_EQ(columnOf(1), "B ");  // the map as it was

  Table* described = nullptr;
  Ref<Status> warning =
      Ref<Status>::adopt(dict_._describeStatement(text("SELECT 1").get(), &described));
  ASSERT_TRUE(warning);  // no capsule, no cursor outside a request
  EXPECT_EQ(warning->code(), 0x3024003Au);
  EXPECT_STREQ(warning->message(), "Qd/ODBC dictionary cannot prepare SQL statement [SELECT 1].");
}

TEST(IndexNames, EveryStatisticsRowButTheLastRegistersItsIndex) {
  QdODBCDict dict(nullptr, nullptr, 0);
  auto indexes = Ref<IndexedTable>::adopt(new IndexedTable(0, 2, 0, 20, true));
  auto one = Ref<Table>::adopt(new Table(1, 13));
  one->setCell(0, 5, "ONLY");
  EXPECT_EQ(dict._registerIndexNames(one.get(), indexes.get()), nullptr);
  EXPECT_EQ(indexes->getNumRows(), 0);
  auto three = Ref<Table>::adopt(new Table(3, 13));
  three->setCell(0, 5, "PRIMARY");
  three->setCell(1, 5, "BY_NAME");
  three->setCell(2, 5, "TABLE ROW");
  EXPECT_EQ(dict._registerIndexNames(three.get(), indexes.get()), nullptr);
  EXPECT_EQ(indexes->getNumRows(), 2);
  EXPECT_EQ(cellText(*indexes, 0, 1), "BY_NAME");
}

}  // namespace
