// The dictionary's name lookups over the fixture account: tables with and without a schema,
// the own schema, the name rule, index and column names, the column order, and the defaults
// for what the maps do not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accountfixture.h"

using namespace catalogtest;

namespace {

// Every output of one findTable call.
struct Found {
  Ref<Status> status;
  bool found = false;
  Ref<Text> schema, name1, name2, name3, type;
  Ref<Number> kind;
  Ref<IndexedTable> tableMap, columnMap, indexMap;

  std::string schemaText() const { return schema ? schema->chars() : "<null>"; }
};

Found findTable(QdODBCDict& dict, const char* schema, const Text& table, bool searchOwn = false,
                bool keepOwn = false) {
  Found f;
  auto schemaText = schema ? text(schema) : Ref<Text>{};
  Text *s = nullptr, *n1 = nullptr, *n2 = nullptr, *n3 = nullptr, *type = nullptr;
  Number* kind = nullptr;
  IndexedTable *map = nullptr, *columns = nullptr, *indexes = nullptr;
  f.status = Ref<Status>::adopt(dict.findTable(schemaText.get(), const_cast<Text*>(&table),
                                               searchOwn, keepOwn, &f.found, &s, &map, &n1, &n2,
                                               &n3, &type, &kind, &columns, &indexes));
  f.schema = Ref<Text>::adopt(s);
  f.name1 = Ref<Text>::adopt(n1);
  f.name2 = Ref<Text>::adopt(n2);
  f.name3 = Ref<Text>::adopt(n3);
  f.type = Ref<Text>::adopt(type);
  f.kind = Ref<Number>::adopt(kind);
  f.tableMap = Ref<IndexedTable>::adopt(map);
  f.columnMap = Ref<IndexedTable>::adopt(columns);
  f.indexMap = Ref<IndexedTable>::adopt(indexes);
  return f;
}

Found findTable(QdODBCDict& dict, const char* schema, const char* table, bool searchOwn = false,
                bool keepOwn = false) {
  return findTable(dict, schema, *text(table), searchOwn, keepOwn);
}

std::vector<std::string> namesInOrder(QdODBCDict& dict, IndexedTable* columnMap) {
  Table* names = nullptr;
  Ref<Status> status = Ref<Status>::adopt(dict.columnNamesInOrder(columnMap, &names));
  EXPECT_EQ(codeOf(status.get()), 0u);
  auto owned = Ref<Table>::adopt(names);
  std::vector<std::string> out;
  for (int32_t r = 0; owned && r < owned->getNumRows(); ++r) out.push_back(cellText(*owned, r, 0));
  return out;
}

using LookupOnAccount = AccountFixture;

TEST_F(LookupOnAccount, TablesWithAndWithoutASchema) {
  struct Case {
    const char* schema;
    const char* table;
    bool searchOwn, keepOwn;
    bool found;
    std::string schemaOut;
    bool tableMap;
  };
  const std::vector<Case> cases = {
      // A file of the account, named without a schema.
      {nullptr, "CUSTOMERS", false, false, true, "<null>", false},
      // An own-schema table found through the current qualifier: no schema unless kept.
      {nullptr, "ORDERS", false, false, true, "<null>", true},
      {nullptr, "ORDERS", false, true, true, "FIXTURE", true},
      {"SALES", "REGIONS", false, false, true, "SALES", true},
      {"FIXTURE", "ORDERS", false, false, true, "<null>", true},
      // The own schema searched directly: its name, no table map.
      {nullptr, "ORDERS", true, true, true, "FIXTURE", false},
      {nullptr, "ORDERS", true, false, true, "<null>", false},
      {"SALES", "ORDERS", false, false, false, "SALES", true},
      {"NOSUCH", "ORDERS", false, false, false, "NOSUCH", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema ? c.schema : "-") + "." + c.table +
                 (c.searchOwn ? " own" : "") + (c.keepOwn ? " keep" : ""));
    const Found f = findTable(dict(), c.schema, c.table, c.searchOwn, c.keepOwn);
    EXPECT_EQ(codeOf(f.status.get()), 0u) << (f.status ? f.status->message() : "");
    EXPECT_EQ(f.found, c.found);
    EXPECT_EQ(f.schemaText(), c.schemaOut);
    EXPECT_EQ(static_cast<bool>(f.tableMap), c.tableMap);
    EXPECT_STREQ(f.name1->chars(), c.table);
    EXPECT_EQ(static_cast<bool>(f.columnMap), c.found);
  }
}

// Schema names: the empty name is the account's files, a name is found ignoring case while the
// schema map is small, and an unknown or refused name answers itself as the database name.
TEST_F(LookupOnAccount, SchemasByOdbcName) {
  struct Case {
    const char* schema;
    bool found;
    const char* dbName;
    bool localMap;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {nullptr, true, nullptr, true, 0},
      {"", true, nullptr, true, 0},
      {"SALES", true, "SALES", false, 0},
      {"sales", true, "SALES", false, 0},
      {"NOSUCH", false, "NOSUCH", false, 0},
      {"A.B", false, "A.B", false, 0x40240035u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema ? c.schema : "<null>");
    auto schema = c.schema ? text(c.schema) : Ref<Text>{};
    bool found = !c.found;
    Text* db = nullptr;
    IndexedTable* map = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(dict().resolveSchema(schema.get(), &found, &db, &map));
    auto ownedDb = Ref<Text>::adopt(db);
    auto ownedMap = Ref<IndexedTable>::adopt(map);
    // The first call loads the dictionary, so the empty name finds the files.
    EXPECT_TRUE(dict().loaded());
    EXPECT_EQ(codeOf(status.get()), c.code);
    EXPECT_EQ(found, c.found);
    EXPECT_STREQ(ownedDb ? ownedDb->chars() : nullptr, c.dbName);
    EXPECT_EQ(ownedMap && ownedMap.get() == dict().localTableMap(), c.localMap);
    if (c.found && !c.localMap) {
      ASSERT_TRUE(ownedMap);
      EXPECT_STREQ(ownedMap->getTitle()->chars(), "SALES");
    }
  }
}

TEST_F(LookupOnAccount, AnUnknownTableAnswersTheDefaults) {
  const Found f = findTable(dict(), nullptr, "NOSUCH");
  EXPECT_EQ(f.status.get(), nullptr);
  EXPECT_FALSE(f.found);
  EXPECT_STREQ(f.name1->chars(), "NOSUCH");
  EXPECT_FALSE(f.name2);
  EXPECT_STREQ(f.type->chars(), "TABLE");
  EXPECT_EQ(f.kind->asInt32(), 7);
  EXPECT_FALSE(f.columnMap);

  const Found assoc = findTable(dict(), nullptr, "ORDERS_LINES", false, true);
  ASSERT_TRUE(assoc.found);
  EXPECT_STREQ(assoc.name1->chars(), "ORDERS");
  EXPECT_STREQ(assoc.name2->chars(), "LINES");
  EXPECT_FALSE(assoc.name3);
  EXPECT_STREQ(findTable(dict(), nullptr, "ORDER_TOTALS").type->chars(), "VIEW");
}

// The names ZV.FINDIT answered missing are kept while the catalog stands, at most a fixed count
// of them: past it the oldest go, so that a client naming ever new tables takes no more memory.
TEST_F(LookupOnAccount, KeptMissesStayAtTheirBound) {
  const size_t bound = QdODBCDict::kKeptMissesAtMost;
  for (size_t n = 0; n < bound + 100; ++n) {
    const std::string name = "NOSUCH" + std::to_string(n);
    const Found f = findTable(dict(), nullptr, name.c_str());
    ASSERT_FALSE(f.found) << name;
    ASSERT_LE(dict().keptMisses(), bound) << name;
  }
  EXPECT_EQ(dict().keptMisses(), bound);
  // The newest and the oldest alike still answer missing, kept or asked again.
  EXPECT_FALSE(findTable(dict(), nullptr, ("NOSUCH" + std::to_string(bound + 99)).c_str()).found);
  EXPECT_FALSE(findTable(dict(), nullptr, "NOSUCH0").found);
  EXPECT_EQ(dict().keptMisses(), bound);
}

TEST_F(LookupOnAccount, TheNameRule) {
  const std::string longName(129, 'A');
  // As a name arrives from the wire: four bytes with a NUL inside.
  auto withNul = text("");
  Ref<Status>::adopt(withNul->set("AB\0C", 4));
  ASSERT_EQ(withNul->getLength(), 4u);
  struct Case {
    Ref<Text> name;
    bool mapping;
    bool refused;
    const char* message;
  };
  const std::vector<Case> cases = {
      {text("A.B"), true, true, "The name <A.B> violates ODBC rules for names."},
      {text(longName.c_str()), true, true, nullptr},
      {text(""), true, true, "The name <> violates ODBC rules for names."},
      {text("A.B"), false, false, nullptr},
      {text(longName.c_str()), false, false, nullptr},
      {withNul, false, true, "The name <AB> violates ODBC rules for names."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name->chars());
    if (dict().nameMapping() != c.mapping) reconnect(false, c.mapping);
    const Found f = findTable(dict(), nullptr, *c.name);
    EXPECT_FALSE(f.found);
    EXPECT_STREQ(f.name1->chars(), c.name->chars());
    if (!c.refused) {
      EXPECT_EQ(f.status.get(), nullptr);
      continue;
    }
    ASSERT_TRUE(f.status);
    EXPECT_EQ(f.status->code(), 0x40240035u);
    EXPECT_STREQ(f.status->facilityName(), "DAZOVUDA");
    if (c.message) {
      EXPECT_STREQ(f.status->message(), c.message);
    }
  }
}

TEST_F(LookupOnAccount, IndexNamesOfASchemaTableAndOfAFile) {
  for (const char* table : {"ORDERS", "CUSTOMERS"}) {
    SCOPED_TRACE(table);
    const Found f = findTable(dict(), nullptr, table);
    ASSERT_TRUE(f.found);
    ASSERT_TRUE(f.indexMap);
    const char* index = std::string(table) == "ORDERS" ? "ORDERS_BY_CUSTOMER" : "PRIMARY";
    bool found = false;
    Text* db = nullptr;
    Ref<Status> status = Ref<Status>::adopt(
        dict().findIndex(text(table).get(), text(index).get(), &found, &db, f.indexMap.get()));
    auto owned = Ref<Text>::adopt(db);
    EXPECT_EQ(status.get(), nullptr);
    EXPECT_TRUE(found);
    EXPECT_STREQ(owned->chars(), index);

    status = Ref<Status>::adopt(
        dict().findIndex(text(table).get(), text("NOSUCH").get(), &found, &db, f.indexMap.get()));
    owned = Ref<Text>::adopt(db);
    EXPECT_FALSE(found);
    EXPECT_STREQ(owned->chars(), "NOSUCH");
  }
  // The map belongs to another table than the one named.
  const Found orders = findTable(dict(), nullptr, "ORDERS");
  Ref<Status> wrong =
      Ref<Status>::adopt(dict()._loadIndexNames(text("REGIONS").get(), orders.indexMap.get()));
  EXPECT_EQ(codeOf(wrong.get()), 0x40050008u);
}

TEST_F(LookupOnAccount, AnIndexMapWithoutItsNamesLoadsNothing) {
  auto map = Ref<IndexedTable>::adopt(new IndexedTable(0, 2, 0, 20, true));
  EXPECT_EQ(Ref<Status>::adopt(dict()._loadIndexNames(text("ORDERS").get(), map.get())).get(),
            nullptr);
  EXPECT_EQ(map->getNumRows(), 0);
  bool found = true;
  Text* db = nullptr;
  EXPECT_EQ(Ref<Status>::adopt(
                dict().findIndex(text("ORDERS").get(), text("X").get(), &found, &db, map.get()))
                .get(),
            nullptr);
  Ref<Text>::adopt(db);
  EXPECT_FALSE(found);
}

TEST_F(LookupOnAccount, ColumnsByNameAndInOrder) {
  const Found f = findTable(dict(), nullptr, "ORDERS");
  ASSERT_TRUE(f.columnMap);
  // The first lookup describes the table into its empty map.
  bool found = false;
  Text* db = nullptr;
  EXPECT_EQ(
      Ref<Status>::adopt(dict().findColumnInMap(f.columnMap.get(), text("NOTE").get(), &found, &db))
          .get(),
      nullptr);
  Ref<Text>::adopt(db);
  EXPECT_TRUE(found);
  EXPECT_EQ(namesInOrder(dict(), f.columnMap.get()),
            (std::vector<std::string>{"ID", "CUSTOMER_ID", "NOTE"}));
  // Without a map nothing is looked up, not even the name rule.
  EXPECT_EQ(
      Ref<Status>::adopt(dict().findColumnInMap(nullptr, text("A.B").get(), &found, &db)).get(),
      nullptr);
  auto given = Ref<Text>::adopt(db);
  EXPECT_FALSE(found);
  EXPECT_STREQ(given->chars(), "A.B");
  EXPECT_TRUE(namesInOrder(dict(), nullptr).empty());
}

TEST_F(LookupOnAccount, TheOrderIndexGivesTheColumnOrder) {
  // Row 0 holds B at position 1, row 1 holds A at position 0.
  auto map = Ref<IndexedTable>::adopt(new IndexedTable(2, 11, 0, 10, true));
  Ref<Status>::adopt(map->setCell(0, 0, "B"));
  Ref<Status>::adopt(map->setCell(1, 0, "A"));
  Ref<Status>::adopt(map->setCell(0, 10, int32_t{1}));
  Ref<Status>::adopt(map->setCell(1, 10, int32_t{0}));
  EXPECT_EQ(namesInOrder(dict(), map.get()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(LookupOnAccount, ADroppedTableKeepsAnsweringWithEmptiedMaps) {
  const Found before = findTable(dict(), nullptr, "ORDER_TOTALS");
  ASSERT_TRUE(before.found);
  EXPECT_EQ(namesInOrder(dict(), before.columnMap.get()).size(), 2u);
  changeAccount("DROP VIEW ORDER_TOTALS;");
  // A Tables request refreshes the maps; the view loses its current bit.
  Table* data = nullptr;
  Table* description = nullptr;
  auto request = catalogtest::request(111);
  ScriptedCursor cursor;
  Ref<Status>::adopt(dict().catalogRequest(&cursor, request.get(), &data, &description));
  Ref<Table>::adopt(data);
  Ref<Table>::adopt(description);
  const Found after = findTable(dict(), nullptr, "ORDER_TOTALS");
  EXPECT_TRUE(after.found);
  EXPECT_EQ(after.kind->asInt32() & 1, 0);
  EXPECT_EQ(after.kind->asInt32() & 6, 6);
  EXPECT_EQ(after.columnMap->getNumRows(), 0);
  EXPECT_EQ(after.indexMap->getNumRows(), 0);
}

}  // namespace
