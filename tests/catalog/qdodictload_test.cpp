// Loading of the dictionary over the fixture account: the first load from the cache file and
// from ZV.FILEINFO, refreshes after the account changed, a failed listing, a missing file of
// saved lists, and the dictionary's statements beside the client's open cursors.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accountfixture.h"
#include "dbaccess/cursor.h"

using namespace catalogtest;

namespace {

using LoadOnAccount = AccountFixture;

IndexedTable* mapIn(Datum* value) {
  return value->isKindOf(IndexedTable::desc()) ? static_cast<IndexedTable*>(value) : nullptr;
}

// One row of a table map as "ODBC name|name1|name2|name3|type|kind".
std::string rowText(const AbsTable& map, int32_t row) {
  std::string out = cellText(map, row, 0);
  for (int32_t col = 1; col <= 5; ++col) out += "|" + cellText(map, row, col);
  return out;
}

std::vector<std::string> rowsOf(const AbsTable& map) {
  std::vector<std::string> rows;
  for (int32_t row = 0; row < map.getNumRows(); ++row) rows.push_back(rowText(map, row));
  return rows;
}

// The schema map as database name -> (ODBC name, flags, table map).
struct SchemaRow {
  std::string odbcName;
  int32_t flags = -1;
  IndexedTable* tables = nullptr;
};
std::map<std::string, SchemaRow> schemasOf(QdODBCDict& dict) {
  std::map<std::string, SchemaRow> out;
  IndexedTable& map = *dict.schemaMap();
  for (int32_t row = 0; row < map.getNumRows(); ++row)
    out[cellText(map, row, 1)] = {cellText(map, row, 0), map.getCell(row, 3)->asInt32(),
                                  mapIn(map.getCell(row, 2))};
  return out;
}

int32_t kindOf(const AbsTable& map, const char* odbcName) {
  for (int32_t row = 0; row < map.getNumRows(); ++row)
    if (cellText(map, row, 0) == odbcName) return map.getCell(row, 5)->asInt32();
  return -1;
}

FileInfoEntry fileEntry(const char* name) {
  FileInfoEntry entry;
  entry.file = name;
  return entry;
}

Ref<Status> load(QdODBCDict& dict, const char* schema = nullptr) {
  auto name = schema ? text(schema) : Ref<Text>();
  return Ref<Status>::adopt(dict._loadDictionary(name.get()));
}

const std::vector<std::string> kFixtureFiles = {
    "AUDIT|AUDIT|||TABLE|1",
    "CUSTOMERS|CUSTOMERS|||TABLE|7",
    "CUSTOMERS_PHONES|CUSTOMERS|PHONES||TABLE|7",
    "PRODUCTS|PRODUCTS|||TABLE|3",
};

// The printed cache file reads back as the engine's own entries.
TEST_F(LoadOnAccount, CacheFileTextMatchesTheEngine) {
  auto account = administer();
  ASSERT_TRUE(account);
  EXPECT_EQ(cacheFileText(fixtureFileEntries()), account->fileInfoText());
}

// With the flag clear the cache file is not read: ZV.FILEINFO gives the files. The listing
// brings the own schema's tables, associations, multivalued columns, the view, the saved select
// list's tables (not the unsaved one) and the second schema; files stay apart.
TEST_F(LoadOnAccount, FirstLoadThroughZvFileInfoAndTheListing) {
  writeCacheFile(cacheFile(), {fileEntry("FROM_CACHE")});
  Ref<Status> status = load(dict());
  EXPECT_EQ(codeOf(status.get()), 0u) << status->message();
  EXPECT_TRUE(dict().loaded());
  EXPECT_FALSE(dict().useFileInfo());
  EXPECT_EQ(rowsOf(*dict().localTableMap()), kFixtureFiles);
  IndexedTable* columns = mapIn(dict().localTableMap()->getCell(2, 6));
  ASSERT_TRUE(columns);
  EXPECT_STREQ(columns->getColumnName(0, 0)->chars(), "");
  EXPECT_STREQ(columns->getColumnName(1, 0)->chars(), "CUSTOMERS_PHONES");

  auto schemas = schemasOf(dict());
  ASSERT_EQ(schemas.size(), 2u);
  const SchemaRow own = schemas[fixture::kAccount];
  EXPECT_EQ(own.odbcName, fixture::kAccount);
  EXPECT_EQ(own.flags, 1);
  ASSERT_TRUE(own.tables);
  EXPECT_EQ(own.tables, dict().localSchemaTableMap());
  EXPECT_STREQ(dict().localSchemaName()->chars(), fixture::kAccount);
  EXPECT_EQ(rowsOf(*own.tables), (std::vector<std::string>{
                                     "ORDERS|ORDERS|||TABLE|7",
                                     "ORDERS_BIG_ORDERS|ORDERS||BIG_ORDERS|TABLE|7",
                                     "ORDERS_LINES|ORDERS|LINES||TABLE|7",
                                     "ORDERS_LINES_BIG_ORDERS|ORDERS|LINES|BIG_ORDERS|TABLE|7",
                                     "ORDERS_TAGS|ORDERS|TAGS||TABLE|7",
                                     "ORDERS_TAGS_BIG_ORDERS|ORDERS|TAGS|BIG_ORDERS|TABLE|7",
                                     "ORDER_TOTALS|ORDER_TOTALS|||VIEW|7",
                                 }));
  ASSERT_TRUE(schemas["SALES"].tables);
  EXPECT_EQ(rowsOf(*schemas["SALES"].tables),
            (std::vector<std::string>{"REGIONS|REGIONS|||TABLE|7"}));
}

// The cache file with the flag set: what it holds becomes the local map and ZV.FILEINFO does not
// run; a file that cannot be opened or read leaves the work to ZV.FILEINFO without a status.
TEST_F(LoadOnAccount, FirstLoadFromTheCacheFile) {
  const std::vector<FileInfoEntry> entries = {
      {"F", "ZETA", "main", "", std::nullopt, 5},
      {"F", "ALPHA", "main", "", std::nullopt, std::nullopt},
      {"A", "ALPHA", "main", "LINES", "L2", 1},
      {"F", "BETA", "main", "", std::nullopt, 0},
  };
  const std::vector<std::string> fromCache = {
      "ALPHA|ALPHA|||TABLE|0",
      "ALPHA_LINES_L2|ALPHA|LINES|L2|TABLE|3",
      "BETA|BETA|||TABLE|1",
      "ZETA|ZETA|||TABLE|0",
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"rows ended by ;", [&] { writeCacheFile(cacheFile(), entries, true); }, fromCache},
      {"last row without ;", [&] { writeCacheFile(cacheFile(), entries, false); }, fromCache},
      {"no row", [&] { writeCacheFile(cacheFile(), {}); }, {}},
      {"file missing", [&] { std::filesystem::remove(cacheFile()); }, kFixtureFiles},
      {"not the notation",
       [&] { std::ofstream(cacheFile()) << "\"F\",\"BROKEN\" \"X\";"; }, kFixtureFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    reconnect(true);
    Ref<Status> status = load(dict());
    EXPECT_EQ(codeOf(status.get()), 0u) << status->message();
    EXPECT_TRUE(dict().useFileInfo());
    EXPECT_EQ(rowsOf(*dict().localTableMap()), c.expected);
  }
}

// Files whose names make the same ODBC name get it with "_1", "_2"; with name mapping off the
// names are kept as the database has them.
TEST_F(LoadOnAccount, LocalFilesGetUniqueOdbcNames) {
  writeCacheFile(cacheFile(), {fileEntry("A B"), fileEntry("A_B"), fileEntry("A-B")});
  reconnect(true, true);
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  EXPECT_EQ(rowsOf(*dict().localTableMap()),
            (std::vector<std::string>{"A_B|A B|||TABLE|7", "A_B_1|A-B|||TABLE|7",
                                      "A_B_2|A_B|||TABLE|7"}));
  reconnect(true, false);
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  EXPECT_EQ(rowsOf(*dict().localTableMap()),
            (std::vector<std::string>{"A B|A B|||TABLE|7", "A-B|A-B|||TABLE|7",
                                      "A_B|A_B|||TABLE|7"}));
}

// A refresh marks what the listing no longer shows and adds what is new; a one-schema relist
// leaves the other schemas' marks as they were.
TEST_F(LoadOnAccount, RefreshAfterTheAccountChanged) {
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  changeAccount("DROP TABLE REGIONS; CREATE TABLE TERRITORIES(ID INTEGER PRIMARY KEY);",
                fixture::kSecondSchema);
  changeAccount("CREATE TABLE INVOICES(ID INTEGER PRIMARY KEY);");

  ASSERT_EQ(codeOf(load(dict(), fixture::kSecondSchema).get()), 0u);
  auto schemas = schemasOf(dict());
  EXPECT_EQ(kindOf(*schemas["SALES"].tables, "REGIONS"), 6);
  EXPECT_EQ(kindOf(*schemas["SALES"].tables, "TERRITORIES"), 7);
  EXPECT_EQ(kindOf(*schemas[fixture::kAccount].tables, "INVOICES"), -1);
  EXPECT_EQ(kindOf(*schemas[fixture::kAccount].tables, "ORDERS"), 7);

  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  schemas = schemasOf(dict());
  EXPECT_EQ(kindOf(*schemas[fixture::kAccount].tables, "INVOICES"), 7);
  EXPECT_EQ(kindOf(*schemas["SALES"].tables, "REGIONS"), 6);
  EXPECT_EQ(schemas["SALES"].flags, 1);
}

// A refresh whose listing is the one merged last leaves the marks that merging it again would:
// whatever a lookup, a description or a failed listing changed since is marked as listed again,
// a row added since loses its mark, and a changed listing is merged and kept in its place.
TEST_F(LoadOnAccount, RefreshOfAnUnchangedListingMarksWhatItLists) {
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  auto schemas = schemasOf(dict());
  IndexedTable& own = *schemas[fixture::kAccount].tables;
  const int32_t orders = own.lookupRow(*text("ORDERS"), 0);
  ASSERT_GE(orders, 0);
  Ref<Status>::adopt(own.setCell(orders, 5, int32_t{6}));
  Ref<Status>::adopt(dict().schemaMap()->setCell(dict().schemaMap()->lookupRow(*text("SALES"), 0),
                                                 3, int32_t{0}));
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  schemas = schemasOf(dict());
  EXPECT_EQ(kindOf(own, "ORDERS"), 7);
  EXPECT_EQ(schemas["SALES"].flags, 1);

  IndexedTable& sales = *schemas["SALES"].tables;
  ASSERT_EQ(codeOf(Ref<Status>::adopt(dict()._addTable(&sales, text("GHOST").get(), nullptr,
                                                        nullptr, text("TABLE").get(), 7, nullptr,
                                                        nullptr, nullptr, nullptr))
                       .get()),
            0u);
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  EXPECT_EQ(kindOf(sales, "GHOST"), 6);
  EXPECT_EQ(kindOf(sales, "REGIONS"), 7);

  changeAccount("DROP TABLE REGIONS; CREATE TABLE TERRITORIES(ID INTEGER PRIMARY KEY);",
                fixture::kSecondSchema);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(codeOf(load(dict()).get()), 0u);
    EXPECT_EQ(kindOf(sales, "REGIONS"), 6);
    EXPECT_EQ(kindOf(sales, "TERRITORIES"), 7);
    EXPECT_EQ(kindOf(own, "ORDERS"), 7);
  }
}

// A first load whose ZV.FILEINFO fails counts as done without the local schema; the next
// refresh enters the local schema and completes its table map.
TEST_F(LoadOnAccount, RefreshAfterAFailedFirstLoadEntersTheLocalSchema) {
  const int32_t row = syntax_->findRow(0, *text("CallZV_FILEINFO"));
  ASSERT_LT(row, syntax_->getNumRows());
  Ref<Status>::adopt(syntax_->setCell(row, 0, "Gone"));
  Ref<Status> failed = load(dict());
  EXPECT_EQ(codeOf(failed.get()), 0x700E00DEu);
  EXPECT_TRUE(dict().loaded());
  EXPECT_FALSE(dict().localSchemaTableMap());
  EXPECT_EQ(dict().schemaMap()->getNumRows(), 0);

  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  auto schemas = schemasOf(dict());
  ASSERT_TRUE(schemas[fixture::kAccount].tables);
  EXPECT_EQ(dict().localSchemaTableMap(), schemas[fixture::kAccount].tables);
  EXPECT_EQ(kindOf(*dict().localSchemaTableMap(), "ORDERS"), 7);
}

// A listing that fails leaves every relisted schema with flags 0 and its tables not current;
// loading still counts as done.
TEST_F(LoadOnAccount, FailedListingHidesItsSchemas) {
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  const int32_t row = syntax_->findRow(0, *text("TablesAssocs"));
  ASSERT_LT(row, syntax_->getNumRows());
  Ref<Status>::adopt(syntax_->setCell(row, 1, "SELECT x FROM no_such_table"));
  Ref<Status> status = load(dict());
  ASSERT_TRUE(status);
  EXPECT_GE(status->severity(), 4);
  EXPECT_TRUE(dict().loaded());
  for (auto& [name, schema] : schemasOf(dict())) {
    SCOPED_TRACE(name);
    EXPECT_EQ(schema.flags, 0);
    for (int32_t t = 0; t < schema.tables->getNumRows(); ++t)
      EXPECT_EQ(schema.tables->getCell(t, 5)->asInt32() & 1, 0);
  }
}

// Without the file of saved lists the listing goes on without select-list tables; a trace level
// above 0 says so on the error stream.
TEST_F(LoadOnAccount, NoSavedListsFileGivesNoSelectListTables) {
  {
    auto account = administer();
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->disableSavedLists());
  }
  QdODBCDict traced(syntax_.get(), nullptr, 1);
  traced.setCapsule(capsule_);
  testing::internal::CaptureStderr();
  Ref<Status> status = load(traced);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_LT(status ? status->severity() : 0, 4) << status->message();
  EXPECT_NE(log.find("\nERROR - QdODBCDict::_queryAllTables\n"
                     "The &SAVEDLISTS& file does not exist.\n\n"),
            std::string::npos);
  auto schemas = schemasOf(traced);
  EXPECT_EQ(kindOf(*schemas[fixture::kAccount].tables, "ORDERS_BIG_ORDERS"), -1);
  EXPECT_EQ(kindOf(*schemas[fixture::kAccount].tables, "ORDERS_LINES"), 7);
}

// The dictionary's statements neither close the client's open result set in autocommit mode nor
// begin the transaction that a client's COMMIT left pending.
TEST_F(LoadOnAccount, DictionaryStatementsLeaveTheClientsCursorsAlone) {
  uint32_t number = 0;
  ASSERT_EQ(codeOf(Ref<Status>::adopt(capsule().allocateCursor(&number)).get()), 0u);
  Cursor* client = nullptr;
  Ref<Status>::adopt(capsule().getCursor(number, &client));
  ASSERT_TRUE(client);
  auto select = text("SELECT ID FROM ORDERS ORDER BY ID");
  Ref<Status> executed = Ref<Status>::adopt(client->execDirect(
      15, nullptr, select.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_LT(executed ? executed->severity() : 0, 4) << executed->message();
  auto fetchOne = [&] {
    int32_t fetched = 0;
    AbsTable* rows = nullptr;
    Ref<Status> status = Ref<Status>::adopt(client->fetchIntoTable(1, &fetched, &rows, false));
    auto owned = Ref<AbsTable>::adopt(rows);
    return fetched == 1 ? cellText(*owned, 0, 0) : "no row: " + std::to_string(codeOf(status.get()));
  };
  EXPECT_EQ(fetchOne(), "1");
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  EXPECT_EQ(fetchOne(), "2");

  auto off = Ref<Number>::adopt(new Number(int32_t{0}));
  auto option = Ref<Number>::adopt(new Number(int32_t{102}));
  Ref<Status>::adopt(capsule().setConnectOption(option.get(), off.get(), nullptr));
  Ref<Status>::adopt(capsule().transact(0, 1));
  ASSERT_TRUE(capsule().boundarySet());
  ASSERT_EQ(codeOf(load(dict()).get()), 0u);
  EXPECT_TRUE(capsule().boundarySet());
  Ref<Status>::adopt(client->close());
}

}  // namespace
