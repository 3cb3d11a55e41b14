// The catalog procedures on the engine: ZV.FINDIT for files of each type code, a view and a
// miss, with and without the miss's warning, ZV.STAT for one table, the result-code checks and
// the name rule.
#include <gtest/gtest.h>

#include "enginefixture.h"
#include "object/worsestatus.h"

using namespace catalogtest;

namespace {

// Runs the catalog procedures directly on an engine account that holds three registered files, an
// unregistered table and a view. Each test calls the dictionary's low-level methods and checks
// what they hand back.
class ProceduresOnEngine : public CatalogEngineTest {
 protected:
  void prepareAccount(qbx::Account& account) override {
    ASSERT_TRUE(
        account.load("CREATE TABLE CUSTOMERS (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                     "CREATE UNIQUE INDEX BY_NAME ON CUSTOMERS (NAME);"
                     "CREATE TABLE RO (ID INTEGER PRIMARY KEY);"
                     "CREATE TABLE T0 (ID INTEGER PRIMARY KEY);"
                     "CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY);"
                     "CREATE VIEW BIG_ORDERS AS SELECT * FROM ORDERS;",
                     {}));
    // The second argument is the file's type code, which decides the kind a lookup reports: codes
    // 2, 1 and 0 come back as kinds 7, 3 and 1. ORDERS and BIG_ORDERS are not registered, so they
    // are known through the schema only.
    ASSERT_TRUE(account.addFile("CUSTOMERS", 2));
    ASSERT_TRUE(account.addFile("RO", 1));
    ASSERT_TRUE(account.addFile("T0", 0));
  }

  // A copy of one lookup's answer that needs no release. The three names are joined, each followed
  // by a bar, and kind stays -1 when the call handed back no number.
  struct Found {
    Ref<Status> status;
    bool found = false;
    std::string names, type;
    int32_t kind = -1;
  };
  // Calls _callFindIt and turns its raw output pointers into plain values. The test receives a
  // reference to every object handed back, so each must be released here once its value has been
  // copied.
  Found findIt(IndexedTable* map, const char* name, bool reportWarnings = true) {
    Found out;
    Text *n1 = nullptr, *n2 = nullptr, *n3 = nullptr, *type = nullptr;
    Number* kind = nullptr;
    out.status = Ref<Status>::adopt(dict()._callFindIt(map, text(name).get(), &out.found, &n1, &n2,
                                                       &n3, &type, &kind, nullptr, nullptr,
                                                       reportWarnings));
    for (Text* t : {n1, n2, n3}) out.names += (t ? t->chars() : std::string("<none>")) + "|";
    out.type = type ? type->chars() : "<none>";
    out.kind = kind ? kind->asInt32() : -1;
    // The list type is spelled out because Text and Number pointers have no common type for the
    // compiler to deduce. Releasing comes last, since the texts are read above.
    for (Object* o : std::initializer_list<Object*>{n1, n2, n3, type, kind})
      if (o) o->release();
    return out;
  }
};

TEST_F(ProceduresOnEngine, FindItRecordsFilesByTypeCode) {
  IndexedTable* local = dict().localTableMap();
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"CUSTOMERS", 7}, {"RO", 3}, {"T0", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Found f = findIt(local, c.name);
    // The message after << is evaluated only when the expectation fails, so a null status is not
    // dereferenced when the test passes.
    EXPECT_EQ(f.status.get(), nullptr) << f.status->message();
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.names, std::string(c.name) + "|||");
    EXPECT_EQ(f.type, "TABLE");
    EXPECT_EQ(f.kind, c.kind);
    // The lookup also has to leave a row in the local map. The row number is asserted before
    // getCell uses it, and cell 5 must hold the same kind as the output argument.
    const int32_t row = local->find(*text(c.name));
    ASSERT_GE(row, 0);
    EXPECT_EQ(local->getCell(row, 5)->asInt32(), c.kind);
  }
  EXPECT_EQ(local->getNumRows(), 3);
  findIt(local, "CUSTOMERS");  // found again: no second row
  EXPECT_EQ(local->getNumRows(), 3);
}

TEST_F(ProceduresOnEngine, FindItFindsAViewInTheOwnSchemaAndReportsAMiss) {
  IndexedTable* own = nullptr;
  // The new schema's table map arrives as a raw pointer with a reference that the adopt on the
  // next line takes over.
  ASSERT_EQ(dict()._addSchema(text(schemaName_.c_str()).get(), nullptr, nullptr, &own), nullptr);
  auto ownMap = Ref<IndexedTable>::adopt(own);
  Found view = findIt(own, "BIG_ORDERS");
  EXPECT_TRUE(view.found);
  EXPECT_EQ(view.type, "VIEW");
  EXPECT_EQ(view.kind, 7) << "writable like a table, so that it can be dropped";

  Found miss = findIt(own, "NOWHERE");
  EXPECT_FALSE(miss.found);
  ASSERT_TRUE(miss.status);
  // The leading 3 marks a warning, where failures such as 0x40240037 lead with 4. The procedure's
  // own result code, 2, survives as the extern error.
  EXPECT_EQ(miss.status->code(), 0x30240038u);
  EXPECT_STREQ(miss.status->message(),
               "Qd/ODBC BASIC program ZV.FINDIT reported error: TABLE NOT FOUND");
  EXPECT_EQ(miss.status->externError(), 2);
  EXPECT_EQ(miss.names, "<none>|<none>|<none>|");
}

// The lookups leave the warning out unless they trace: every other answer must be the same.
TEST_F(ProceduresOnEngine, FindItWithoutWarningsAnswersAsWithThemButForTheMissWarning) {
  IndexedTable* own = nullptr;
  ASSERT_EQ(dict()._addSchema(text(schemaName_.c_str()).get(), nullptr, nullptr, &own), nullptr);
  auto ownMap = Ref<IndexedTable>::adopt(own);
  IndexedTable* local = dict().localTableMap();
  const struct {
    IndexedTable* map;
    const char* name;
  } cases[] = {{local, "CUSTOMERS"}, {local, "T0"},       {local, "ORDERS"},
               {own, "BIG_ORDERS"},  {own, "NOWHERE"},    {own, "ORDERS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Unwarned first, so that a table the call records is new to the map on that call too.
    const Found quiet = findIt(c.map, c.name, false);
    const Found warned = findIt(c.map, c.name, true);
    // Found or missed, the outputs must match with and without warnings. Only the status may
    // differ, and only for a miss.
    EXPECT_EQ(quiet.found, warned.found);
    EXPECT_EQ(quiet.names, warned.names);
    EXPECT_EQ(quiet.type, warned.type);
    EXPECT_EQ(quiet.kind, warned.kind);
    EXPECT_EQ(quiet.status.get(), nullptr);
    if (warned.found) {
      EXPECT_EQ(warned.status.get(), nullptr) << warned.status->message();
    } else {
      EXPECT_EQ(codeOf(warned.status.get()), 0x30240038u);
    }
  }
  // A failure is no warning: it is reported either way.
  const Found refused = findIt(nullptr, "CUSTOMERS", false);
  EXPECT_GE(severityOf(refused.status.get()), 4);
  EXPECT_EQ(codeOf(refused.status.get()), codeOf(findIt(nullptr, "CUSTOMERS").status.get()));
}

TEST_F(ProceduresOnEngine, FindItWithoutItsTemplateRunsNothing) {
  // This syntax table holds just a version entry, so the dictionary finds no template for the
  // lookup and must return an error before anything is found.
  auto syntax = tableOf("\"QuendrixVersion\", \"SELECT 1\";");
  dict(syntax.get());
  Found f = findIt(dict().localTableMap(), "CUSTOMERS");
  EXPECT_FALSE(f.found);
  EXPECT_EQ(codeOf(f.status.get()), 0x700E00DEu);
}

TEST_F(ProceduresOnEngine, StatReturnsIndexRowsThenTheTableRecord) {
  Table* stats = nullptr;
  Ref<Status> status =
      Ref<Status>::adopt(dict()._callStat(nullptr, text("CUSTOMERS").get(), 0, 0, &stats));
  // Adopted before the assertions, so that the table is released even when one of them ends the
  // test.
  auto owned = Ref<Table>::adopt(stats);
  ASSERT_TRUE(stats);  // handed back also on failure
  EXPECT_EQ(stats->getNumCols(), 13);
  // Some engines lack the procedure. Then the error must name the failed step and the table must
  // be empty, and the remaining checks are skipped because there are no rows to read.
  if (status && status->code() == 0x40240037u) {
    // An engine without the procedure: the failed step is reported with its diagnostic.
    EXPECT_EQ(std::string(status->message())
                  .rfind("Qd/ODBC BASIC program ZV.STAT failed to execute: [", 0),
              0u);
    EXPECT_EQ(stats->getNumRows(), 0);
    GTEST_SKIP() << status->message();
  }
  EXPECT_EQ(status.get(), nullptr) << status->message();
  // Two index rows, one for BY_NAME and one for the primary key, and then the table's own record.
  // Cell 5 is the index name and cell 2 the table name.
  ASSERT_EQ(stats->getNumRows(), 3);
  EXPECT_EQ(cellText(*stats, 0, 5), "BY_NAME");
  EXPECT_EQ(cellText(*stats, 1, 5), "PRIMARY");
  EXPECT_EQ(cellText(*stats, 2, 2), "CUSTOMERS");

  // The quote in the name would end the literal early if it were passed on undoubled. An unknown
  // table is no error here: the status is null and the result has no rows. Reusing stats loses
  // nothing, as owned still holds the first table.
  Ref<Status> missing =
      Ref<Status>::adopt(dict()._callStat(nullptr, text("NO'WHERE").get(), 1, 0, &stats));
  auto empty = Ref<Table>::adopt(stats);
  EXPECT_EQ(missing.get(), nullptr) << missing->message();  // the result code's warning dropped
  EXPECT_EQ(stats->getNumRows(), 0);
}

TEST(ResultCodes, TextsAndStatuses) {
  // Both "0" and an empty result code mean success and give no status at all.
  EXPECT_EQ(QdODBCDict::_checkResultCode("0", "ZV.STAT"), nullptr);
  EXPECT_EQ(QdODBCDict::_checkResultCode("", "ZV.STAT"), nullptr);
  Ref<Status> two = Ref<Status>::adopt(QdODBCDict::_checkResultCode("2", "ZV.STAT"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->code(), 0x30240038u);
  EXPECT_STREQ(two->message(), "Qd/ODBC BASIC program ZV.STAT reported error: TABLE NOT FOUND");
  EXPECT_EQ(two->externError(), 2);
  // A code beyond the known texts still produces a status, with a fallback text instead of a
  // lookup past the end.
  Ref<Status> beyond = Ref<Status>::adopt(QdODBCDict::_checkResultCode("25", "ZV.SPCOLS"));
  EXPECT_STREQ(beyond->message(),
               "Qd/ODBC BASIC program ZV.SPCOLS reported error: UNKNOWN RESULT CODE");
  EXPECT_STREQ(QdODBCDict::resultCodeText(21), "TABLE IS ASSOC");

  // File information has its own code table: 15 counts as success there. Its statuses also carry
  // extern error 0, where _checkResultCode passes the code on.
  EXPECT_EQ(QdODBCDict::_checkFileInfoResultCode("15"), nullptr);
  Ref<Status> voc = Ref<Status>::adopt(QdODBCDict::_checkFileInfoResultCode("10"));
  EXPECT_STREQ(voc->message(), "Qd/ODBC BASIC program ZV.FILEINFO reported error: CANT OPEN VOC");
  EXPECT_EQ(voc->externError(), 0);

  // A return code of 0 gives no status. Otherwise the SQL state and the diagnostic text go into
  // the message and the return code becomes the extern error; the last argument, 6, is the length
  // of "broken".
  EXPECT_EQ(QdODBCDict::_fetchError(0, "", "", 0), nullptr);
  Ref<Status> fetch = Ref<Status>::adopt(QdODBCDict::_fetchError(-1, "S1000", "broken", 6));
  EXPECT_EQ(fetch->code(), 0x40240039u);
  EXPECT_STREQ(fetch->message(), "Error fetching BASIC result set: [S1000] broken");
  EXPECT_EQ(fetch->externError(), -1);
}

TEST(NameRule, IdentifiersUpTo128Characters) {
  // The limit is inclusive: 128 characters pass and 129 do not. A hyphen is refused at any length.
  EXPECT_TRUE(text(std::string(128, 'A').c_str())->isIdentifier());
  EXPECT_FALSE(text(std::string(129, 'A').c_str())->isIdentifier());
  EXPECT_FALSE(text("ORDER-LINES")->isIdentifier());
  Ref<Status> refused = Ref<Status>::adopt(QdODBCDict::_nameRuleError(text("ORDER-LINES").get()));
  EXPECT_EQ(refused->code(), 0x40240035u);
  EXPECT_STREQ(refused->message(), "The name <ORDER-LINES> violates ODBC rules for names.");
}

}  // namespace

namespace {

// Describes a table's columns from the engine into a column map, then points that same map at
// other tables to see what a repeated description replaces and what it keeps.
class DescriptionOnEngine : public CatalogEngineTest {
 protected:
  void prepareAccount(qbx::Account& account) override {
    ASSERT_TRUE(
        account.load("CREATE TABLE ORDERS (B INTEGER, A VARCHAR(10), C CHAR(2));"
                     "CREATE TABLE ORDERS_LATER (B INTEGER, C CHAR(2));",
                     {}));
  }
  // Builds the map chain a description needs: the local schema name, the schema's table map, then
  // ORDERS in it with kind 7. It returns a value, so it can use EXPECT but not ASSERT.
  Ref<IndexedTable> ordersMap() {
    dict().setLocalSchemaName(text(schemaName_.c_str()).get());
    IndexedTable* tables = nullptr;
    EXPECT_EQ(dict()._addSchema(text(schemaName_.c_str()).get(), nullptr, nullptr, &tables),
              nullptr);
    tables_ = Ref<IndexedTable>::adopt(tables);
    IndexedTable* columns = nullptr;
    EXPECT_EQ(dict()._addTable(tables, text("ORDERS").get(), nullptr, nullptr, text("TABLE").get(),
                               7, nullptr, nullptr, &columns, nullptr),
              nullptr);
    return Ref<IndexedTable>::adopt(columns);
  }
  // Joins one column of a map from top to bottom with a blank after every cell, so that a single
  // comparison covers both values and row order.
  static std::string columnOf(const AbsTable& map, int32_t col) {
    std::string out;
    for (int32_t r = 0; r < map.getNumRows(); ++r) out += cellText(map, r, col) + " ";
    return out;
  }
  // Keeps the table map alive, so that a test can read the kind of ORDERS in row 0 after a
  // description.
  Ref<IndexedTable> tables_;
};

TEST_F(DescriptionOnEngine, ColumnsInTableOrderRadixByTypeAndADroppedColumnGone) {
  auto columns = ordersMap();
  EXPECT_EQ(dict().describeTableColumns(columns.get()), nullptr);
  // Rows are ordered by name while cells 9 and 10 give the position in the table. B, A, C as
  // created therefore reads A=1, B=0, C=2. Only the INTEGER column has a radix, 10.
  EXPECT_EQ(columnOf(*columns, 1), "A B C ");
  EXPECT_EQ(columnOf(*columns, 9), "1 0 2 ");
  EXPECT_EQ(columnOf(*columns, 10), "1 0 2 ");
  EXPECT_EQ(columnOf(*columns, 2), "12 4 1 ");
  EXPECT_EQ(columnOf(*columns, 7), "<nil> 10 <nil> ");

  // The same map describing the table as it is after A was dropped.
  columns->setTitle("\"ORDERS_LATER\"");
  EXPECT_EQ(dict().describeTableColumns(columns.get()), nullptr);
  // The row of A is gone and C has moved up from position 2 to 1, so old rows and positions must
  // not survive a new description.
  EXPECT_EQ(columnOf(*columns, 1), "B C ");
  EXPECT_EQ(columnOf(*columns, 10), "0 1 ");
  EXPECT_EQ(tables_->getCell(0, 5)->asInt32(), 7);

  columns->setTitle("\"ORDERS_GONE\"");
  EXPECT_EQ(dict().describeTableColumns(columns.get()), nullptr);  // silent
  // When the table cannot be described, its kind drops from 7 to 6 in the table map, but no error
  // is returned and the rows of the last good description stay.
  EXPECT_EQ(tables_->getCell(0, 5)->asInt32(), 6);
  EXPECT_EQ(columnOf(*columns, 1), "B C ");
}

}  // namespace
