// The dictionary maps: order by database names and keyed lookup by ODBC names on both sides of
// the index thresholds, unique ODBC names, rows found again, column-map titles, and the lookups
// of schemas, columns and indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "catalogtest.h"

using namespace catalogtest;

namespace {

// Calls the dictionary's map-building methods directly, on a dictionary built with neither a
// syntax table nor a capsule, so the maps hold just what a test adds. A schema is added first and
// gives its table map; tables added to that map answer an ODBC name and a column map, and the find
// methods then read the rows back. The helpers adopt each object handed out, so its reference is
// dropped when the Ref goes. Column 0 of a table map holds the ODBC name, columns 1 to 3 the
// database names and column 5 the kind bits.
class DictionaryMaps : public testing::Test {
 protected:
  DictionaryMaps() : dict_(nullptr, nullptr, 0) {}

  // A null status means success, so the raw result is compared and has nothing to release. The
  // ODBC name is adopted as a temporary, which frees it at once.
  Ref<IndexedTable> schema(const char* dbName) {
    IndexedTable* map = nullptr;
    Text* odbc = nullptr;
    EXPECT_EQ(dict_._addSchema(text(dbName).get(), nullptr, &odbc, &map), nullptr);
    Ref<Text>::adopt(odbc);
    return Ref<IndexedTable>::adopt(map);
  }
  std::string addTable(IndexedTable* map, const char* n1, const char* n2 = nullptr,
                       int32_t kind = 7, bool* found = nullptr,
                       Ref<IndexedTable>* columns = nullptr) {
    return addTableTo(dict_, map, n1, n2, kind, found, columns);
  }
  // Static and given its dictionary, so that a test can drive a second one beside dict_. A failure
  // comes back as "! " and the status message: it then differs from any expected name and shows
  // its cause in the test output, and the ODBC name is not dereferenced.
  static std::string addTableTo(QdODBCDict& dict, IndexedTable* map, const char* n1,
                                const char* n2 = nullptr, int32_t kind = 7, bool* found = nullptr,
                                Ref<IndexedTable>* columns = nullptr) {
    Text* odbc = nullptr;
    IndexedTable* columnMap = nullptr;
    Ref<Text> second = n2 ? text(n2) : Ref<Text>();
    Ref<Status> status = Ref<Status>::adopt(dict._addTable(map, text(n1).get(), second.get(),
                                                           nullptr, text("TABLE").get(), kind,
                                                           found, &odbc, &columnMap, nullptr));
    auto owned = Ref<Text>::adopt(odbc);
    auto ownedColumns = Ref<IndexedTable>::adopt(columnMap);
    if (columns) *columns = ownedColumns;
    return status ? std::string("! ") + status->message() : std::string(owned->chars());
  }
  // Cells come in row order, so comparing the result checks the sorting of the rows as well as
  // their content.
  static std::vector<std::string> column(const AbsTable& map, int32_t col) {
    std::vector<std::string> cells;
    for (int32_t row = 0; row < map.getNumRows(); ++row) cells.push_back(cellText(map, row, col));
    return cells;
  }

  QdODBCDict dict_;
};

TEST_F(DictionaryMaps, RowsStaySortedAndAreFoundByOdbcNameBelowAndAboveTheThreshold) {
  for (int32_t count : {5, 60}) {
    SCOPED_TRACE(count);
    auto map = schema(("S" + std::to_string(count)).c_str());
    std::vector<std::string> names;
    // 37 shares no factor with 5 or 60, so each number below count appears once, out of order: for
    // 5 the names are T0, T2, T4, T1, T3.
    for (int32_t i = 0; i < count; ++i) names.push_back("T" + std::to_string((i * 37) % count));
    for (const std::string& name : names) EXPECT_EQ(addTable(map.get(), name.c_str()), name);
    // The order is that of strings, not numbers: with 60 tables T10 comes before T2.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(column(*map, 1), sorted);
    for (const std::string& name : names) {
      Text* first = nullptr;
      Number* kind = nullptr;
      // Outputs the caller does not want are passed as null; the two asked for arrive with a
      // reference that the adopt calls below give back.
      ASSERT_TRUE(dict_._findTableInMap(map.get(), text(name.c_str()).get(), &first, nullptr,
                                        nullptr, nullptr, &kind, nullptr, nullptr));
      EXPECT_STREQ(Ref<Text>::adopt(first)->chars(), name.c_str());
      EXPECT_EQ(Ref<Number>::adopt(kind)->asInt32(), 7);
    }
    EXPECT_FALSE(dict_._findTableInMap(map.get(), text("NONE").get(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr));
  }
}

TEST_F(DictionaryMaps, ClashingOdbcNamesGetNumberedAndRowsFoundAgainOnlyMarkThemselves) {
  auto map = schema("SALES");
  // All three names map to A_B, and the number follows the order of adding, not of the rows: "A B"
  // sorts before "A-B" but came second, so it gets _1.
  EXPECT_EQ(addTable(map.get(), "A-B"), "A_B");
  EXPECT_EQ(addTable(map.get(), "A B"), "A_B_1");
  EXPECT_EQ(addTable(map.get(), "A.B"), "A_B_2");
  EXPECT_EQ(addTable(map.get(), "ORDERS", "LINES", 6), "ORDERS_LINES");
  ASSERT_EQ(map->getNumRows(), 4);
  // The row is looked up because sorting decides its place. It stays valid below, since finding
  // the table again inserts no row.
  const int32_t row = map->find(*text("ORDERS_LINES"));
  EXPECT_EQ(cellText(*map, row, 5), "6");

  bool found = false;
  // The kind passed here is 2 while the row holds 6. Replacing would leave 2 and combining the two
  // would leave 6; the 7 expected below is 6 with bit 1 set.
  EXPECT_EQ(addTable(map.get(), "ORDERS", "LINES", 2, &found), "ORDERS_LINES");
  EXPECT_TRUE(found);
  EXPECT_EQ(map->getNumRows(), 4);
  EXPECT_EQ(cellText(*map, row, 5), "7");  // the current bit added, the kind kept
  EXPECT_EQ(cellText(*map, row, 3), "");   // a missing third name is the empty text

  // With mapping off the hyphen survives, but the two names are still joined by an underscore.
  dict_.setNameMapping(false);
  EXPECT_EQ(addTable(map.get(), "X-Y", "Z"), "X-Y_Z");
}

// Adding a table tries the row after the one the last add found or made before it bisects. A
// dictionary that adds to a second map between any two adds never has that row to try: both
// must answer every add alike, and a table found again must give the column map it was made with.
TEST_F(DictionaryMaps, AddsTryingTheNextRowAnswerAsBisectionDoes) {
  QdODBCDict bisecting(nullptr, nullptr, 0);
  auto bisectingSchema = [&](const char* name) {
    IndexedTable* map = nullptr;
    Ref<Status>::adopt(bisecting._addSchema(text(name).get(), nullptr, nullptr, &map));
    return Ref<IndexedTable>::adopt(map);
  };
  auto hinted = schema("S");
  auto plain = bisectingSchema("S");
  auto elsewhere = bisectingSchema("ELSEWHERE");
  std::vector<std::pair<std::string, std::string>> tables;
  // Numbers from 100 to 139 all have three digits, so string order equals number order. Every
  // third table also gets a LINES entry, which sorts directly after its plain one: 40 and 14 make
  // 54 tables.
  for (int32_t i = 0; i < 40; ++i) tables.emplace_back("T" + std::to_string(100 + i), "");
  for (int32_t i = 0; i < 40; i += 3) tables.emplace_back("T" + std::to_string(100 + i), "LINES");
  std::sort(tables.begin(), tables.end());
  std::vector<std::vector<std::pair<std::string, std::string>>> orders;
  std::vector<std::pair<std::string, std::string>> everyOther;
  for (size_t i = 0; i < tables.size(); i += 2) everyOther.push_back(tables[i]);
  orders.push_back(everyOther);  // a first listing, with gaps
  orders.push_back(tables);      // the next listing: new rows between found ones
  orders.push_back(tables);      // the same listing again: every row found
  // Going backwards, the wanted row lies before the last one found, so trying the next row misses
  // and the search has to fall back.
  orders.emplace_back(tables.rbegin(), tables.rend());
  std::vector<std::pair<std::string, std::string>> shuffled = tables;
  // Swapping keeps every table exactly once whatever the indexes are, and the fixed formula gives
  // the same order on each run.
  for (size_t i = 0; i < shuffled.size(); ++i)
    std::swap(shuffled[i], shuffled[(i * 17) % shuffled.size()]);
  orders.push_back(shuffled);

  // The column maps each dictionary first gave for a table. The pointers own nothing and are only
  // compared, never followed.
  std::map<std::pair<std::string, std::string>, std::pair<IndexedTable*, IndexedTable*>> made;
  for (size_t o = 0; o < orders.size(); ++o) {
    for (const auto& [n1, n2] : orders[o]) {
      SCOPED_TRACE(std::to_string(o) + " " + n1 + " " + n2);
      const char* second = n2.empty() ? nullptr : n2.c_str();
      bool hintedFound = false, plainFound = false;
      Ref<IndexedTable> hintedColumns, plainColumns;
      EXPECT_EQ(
          addTableTo(dict_, hinted.get(), n1.c_str(), second, 7, &hintedFound, &hintedColumns),
          addTableTo(bisecting, plain.get(), n1.c_str(), second, 7, &plainFound, &plainColumns));
      // This add to the other map makes the bisecting dictionary forget its place in plain; it
      // must follow each add there.
      addTableTo(bisecting, elsewhere.get(), "X");
      EXPECT_EQ(hintedFound, plainFound);
      // try_emplace stores the pointers only at a table's first appearance, so inserted tells
      // whether the add should have made a row. Later passes compare against the pointers kept
      // from that first add.
      auto [first, inserted] = made.try_emplace({n1, n2}, hintedColumns.get(), plainColumns.get());
      EXPECT_EQ(hintedFound, !inserted);
      EXPECT_EQ(first->second.first, hintedColumns.get());
      EXPECT_EQ(first->second.second, plainColumns.get());
    }
  }
  for (int32_t col : {0, 1, 2, 5}) EXPECT_EQ(column(*hinted, col), column(*plain, col));
}

TEST_F(DictionaryMaps, ColumnMapTitlesQuoteTheTableExpression) {
  // Tables of the schema named here are titled without a schema prefix; those of SALES carry it.
  dict_.setLocalSchemaName(text("OWN").get());
  auto own = schema("OWN");
  auto other = schema("SALES");
  Ref<IndexedTable> columns;
  addTable(own.get(), "ORDERS", nullptr, 7, nullptr, &columns);
  EXPECT_STREQ(columns->getTitle()->chars(), "\"ORDERS\"");
  EXPECT_STREQ(columns->getColumnName(0, 0)->chars(), "OWN");
  EXPECT_STREQ(columns->getColumnName(1, 0)->chars(), "ORDERS");
  addTable(own.get(), "ORDERS", "LINES", 7, nullptr, &columns);
  EXPECT_STREQ(columns->getTitle()->chars(), "\"ORDERS\"_\"LINES\"");
  addTable(other.get(), "ORDERS", nullptr, 7, nullptr, &columns);
  EXPECT_STREQ(columns->getTitle()->chars(), "\"SALES\".\"ORDERS\"");
  // The title keeps the database name and doubles the quote inside it, while the heading of column
  // 1 carries the mapped ODBC name, A_B.
  addTable(other.get(), "A\"B", nullptr, 7, nullptr, &columns);
  EXPECT_STREQ(columns->getTitle()->chars(), "\"SALES\".\"A\"\"B\"");
  EXPECT_STREQ(columns->getColumnName(1, 0)->chars(), "A_B");
}

TEST_F(DictionaryMaps, SchemasColumnsAndIndexesAreLookedUp) {
  Text* odbc = nullptr;
  // Starts true so that the check after the first add proves the call wrote false.
  bool found = true;
  ASSERT_EQ(dict_._addSchema(text("SALES-2000").get(), &found, &odbc, nullptr), nullptr);
  EXPECT_FALSE(found);
  EXPECT_STREQ(Ref<Text>::adopt(odbc)->chars(), "SALES_2000");
  // The earlier text was released with its temporary, so the pointer is cleared before the next
  // call fills it.
  odbc = nullptr;
  ASSERT_EQ(dict_._addSchema(text("SALES-2000").get(), &found, &odbc, nullptr), nullptr);
  EXPECT_TRUE(found);
  Ref<Text>::adopt(odbc);

  Text* dbName = nullptr;
  Number* flags = nullptr;
  IndexedTable* tables = nullptr;
  EXPECT_TRUE(dict_._findSchema(text("SALES_2000").get(), &dbName, &flags, &tables));
  EXPECT_STREQ(Ref<Text>::adopt(dbName)->chars(), "SALES-2000");
  Ref<Number>::adopt(flags);
  Ref<IndexedTable>::adopt(tables);
  // A null name stands for the account's own files. Even when the answer is false, the local table
  // map and the flags are handed out, and both references must be given back.
  EXPECT_FALSE(dict_._findSchema(nullptr, &dbName, &flags, &tables));  // not loaded yet
  EXPECT_EQ(tables, dict_.localTableMap());
  EXPECT_EQ(Ref<Number>::adopt(flags)->asInt32(), 1);
  Ref<IndexedTable>::adopt(tables);

  auto columns = Ref<IndexedTable>::adopt(new IndexedTable(0, 11, 0, 10, true));
  auto type = Ref<Number>::adopt(new Number(int32_t{12}));
  Datum* const attributes[7] = {type.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // B, A and C are added with positions 0, 1 and 2. The rows sort by name, so column 9 reads 1, 0,
  // 2: the position given stays with its column.
  for (const char* name : {"B", "A", "C"}) {
    ASSERT_EQ(dict_._addColumn(columns.get(), text(name).get(), attributes,
                               name[0] == 'B'   ? 0
                               : name[0] == 'A' ? 1
                                                : 2,
                               nullptr, nullptr),
              nullptr);
  }
  EXPECT_EQ(column(*columns, 1), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(column(*columns, 9), (std::vector<std::string>{"1", "0", "2"}));
  // Starts as all nulls, and the loop below releases just the entries that were filled. The first
  // must be the very object passed in, not an equal copy.
  Datum* read[7] = {};
  EXPECT_TRUE(dict_._findColumnByDbName(columns.get(), text("C").get(), &odbc, read));
  EXPECT_STREQ(Ref<Text>::adopt(odbc)->chars(), "C");
  EXPECT_EQ(read[0], type.get());
  for (Datum* value : read)
    if (value) value->release();
  // The attribute array may be null. A miss must also clear the name output, which still holds the
  // pointer released above.
  EXPECT_FALSE(dict_._findColumnByDbName(columns.get(), text("D").get(), &odbc, nullptr));
  EXPECT_EQ(odbc, nullptr);

  auto indexes = Ref<IndexedTable>::adopt(new IndexedTable(0, 2, 0, 20, true));
  ASSERT_EQ(dict_._addIndexName(indexes.get(), text("Primary").get(), nullptr), nullptr);
  ASSERT_EQ(dict_._addIndexName(indexes.get(), text("Primary").get(), &found), nullptr);
  EXPECT_TRUE(found);
  EXPECT_EQ(indexes->getNumRows(), 1);
  // The lookup ignores case and answers the name as it was stored.
  EXPECT_TRUE(dict_._findIndexByDbName(indexes.get(), text("PRIMARY").get(), &odbc));
  EXPECT_STREQ(Ref<Text>::adopt(odbc)->chars(), "Primary");
}

TEST(AccessKind, FollowsTheTypeCode) {
  // Codes 0, 1 and 2 give growing bit sets, 1, 3 and 7; the codes tried on either side of that
  // range give no bits.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 3}, {2, 7}, {3, 0}, {-1, 0}};
  for (auto [code, kind] : cases) EXPECT_EQ(QdODBCDict::accessKindOfTypeCode(code), kind);
}

}  // namespace
