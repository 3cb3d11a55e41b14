#include "table/indexedtable.h"

#include <gtest/gtest.h>

#include "tabletest.h"

namespace {

using namespace tabletest;

Ref<IndexedTable> indexed(int32_t threshold, bool caseSensitiveOnly) {
  return Ref<IndexedTable>::adopt(new IndexedTable(0, 1, 0, threshold, caseSensitiveOnly));
}

void addNumbers(IndexedTable& table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) table.setCell(table.getNumRows(), 0, 100 + i);
}

// The threshold decides how a key is found, and so what can be found: at or below it the
// linear lookup, which matches only non-blank texts; above it the hash index, which matches
// any value by equality.
TEST(IndexedTableThreshold, LinearAtTheThresholdHashedAbove) {
  Ref<IndexedTable> table = indexed(3, true);
  addNumbers(*table, 3);
  const Number key(int32_t{101});
  EXPECT_EQ(table->find(key), -1);  // exactly the threshold: linear, numbers never match

  addNumbers(*table, 1);
  EXPECT_EQ(table->find(key), 1);   // one more row: the index is built and answers
  EXPECT_EQ(table->find(Number(int32_t{999})), -1);
  // A column other than the key column always scans linearly.
  EXPECT_EQ(table->lookupRow(key, 1), -1);
}

TEST(IndexedTableThreshold, DefaultThreshold) {
  Ref<IndexedTable> table = indexed(0, true);
  addNumbers(*table, 10);
  EXPECT_EQ(table->find(Number(int32_t{100})), -1);
  addNumbers(*table, 1);
  EXPECT_EQ(table->find(Number(int32_t{100})), 0);
}

TEST(IndexedTableFind, TextsAndCase) {
  Ref<Table> source = texts({"abc", "ABC", "other", "more"});
  const auto caseFolding = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 2, false));
  EXPECT_EQ(caseFolding->find(Text("ABC")), 1);
  EXPECT_EQ(caseFolding->find(Text("abc")), 0);
  // Row 1's exact value took the place of row 0's upper-cased entry.
  EXPECT_EQ(caseFolding->find(Text("aBc")), 1);
  EXPECT_EQ(caseFolding->find(Text("OTHER")), 2);

  // At or below the threshold the linear lookup gives the first case-insensitive match.
  const auto linear = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 10, false));
  EXPECT_EQ(linear->find(Text("aBc")), 0);

  Ref<Table> lower = texts({"abc", "x", "y"});
  const auto exact = Ref<IndexedTable>::adopt(new IndexedTable(*lower, 0, false, 1, true));
  EXPECT_EQ(exact->find(Text("ABC")), -1);
  EXPECT_EQ(exact->find(Text("abc")), 0);
}

TEST(IndexedTableFind, FirstOfEqualKeys) {
  Ref<Table> source = texts({"k", "k", "z"});
  const auto table = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 1, true));
  EXPECT_EQ(table->find(Text("k")), 0);
}

TEST(IndexedTableIndex, StaleUntilDropped) {
  Ref<Table> source = texts({"a", "b", "c"});
  const auto table = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 1, true));
  table->insertRows(0, 1);
  EXPECT_EQ(table->find(Text("b")), 1);  // the index describes the table as it was built
  table->dropIndex();
  EXPECT_EQ(table->find(Text("b")), 2);
}

TEST(IndexedTableIndex, CopiesBuildTheirOwn) {
  Ref<Table> source = texts({"a", "b", "c"});
  auto table = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 1, true));
  auto copy = Ref<IndexedTable>::adopt(static_cast<IndexedTable*>(table->shallowCopy()));
  EXPECT_EQ(copy->isA(), &IndexedTable::desc());
  table = {};
  EXPECT_EQ(copy->find(Text("c")), 2);
}

TEST(IndexedTableFindOrAdd, AppendsAndKeepsTheIndex) {
  Ref<IndexedTable> table = indexed(1, false);
  Ref<Number> first = Ref<Number>::adopt(new Number(int32_t{7}));
  Ref<Text> second = Ref<Text>::adopt(new Text("Key"));
  EXPECT_EQ(table->findOrAdd(*first), 0);
  EXPECT_EQ(table->findOrAdd(*second), 1);  // the table now passes its threshold
  EXPECT_EQ(table->findOrAdd(*second), 1);
  EXPECT_EQ(table->find(*first), 0);         // a number: only the index finds it
  Ref<Text> third = Ref<Text>::adopt(new Text("Third"));
  EXPECT_EQ(table->findOrAdd(*third), 2);
  EXPECT_EQ(table->find(Text("THIRD")), 2);  // the upper-cased copy was added as well
  EXPECT_EQ(table->getNumRows(), 3);
}

TEST(IndexedTableFindOrAdd, FailedStoreIsAFailure) {
  // No cells yet, and a first row would be too large a table.
  const auto cols = static_cast<int32_t>(Table::kMaxCells + 1);
  auto table = Ref<IndexedTable>::adopt(new IndexedTable(0, cols, 0, 10, true));
  Status* failure = nullptr;
  Ref<Number> key = Ref<Number>::adopt(new Number(int32_t{1}));
  EXPECT_EQ(table->findOrAdd(*key, &failure), -1);
  EXPECT_EQ(failure, &tableTooLargeStatus());
  EXPECT_EQ(table->getNumRows(), 0);
}

TEST(IndexedTableXIO, ArrivesAsAPlainTable) {
  Ref<Table> source = texts({"a", "b"});
  const auto table = Ref<IndexedTable>::adopt(new IndexedTable(*source, 0, false, 1, true));
  const XIOWriteResult written = writeXIOMessage(table.get());
  ASSERT_TRUE(written.ok);
  EXPECT_EQ(written.bytes, writeXIOMessage(source.get()).bytes);
  const XIOReadResult read = readXIOMessage(written.bytes);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.object->isA(), &Table::desc());
  EXPECT_EQ(static_cast<Table&>(*read.object).compare(*table), 0);
}

}  // namespace
