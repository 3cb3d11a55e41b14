// The Tables, Columns, SpecialColumns and Statistics answers over the fixture account, compared
// cell by cell; and, through the scripted back end, what the runs make of the procedures'
// records and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "accountfixture.h"
#include "platform/qbx/interface/qbx.h"
#include "qbxfake/fake.h"

using namespace catalogtest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies a result into nested vectors of cell texts, so that whole answers can be compared and
// printed at once. A null cell becomes the text held in Nil.
Rows rowsOf(const Table& table) {
  Rows rows;
  for (int32_t r = 0; r < table.getNumRows(); ++r) {
    std::vector<std::string> row;
    for (int32_t c = 0; c < table.getNumCols(); ++c) row.push_back(cellText(table, r, c));
    rows.push_back(row);
  }
  return rows;
}

// One argument cell of a request: NULL, a text or a number.
struct Arg {
  // An Arg starts out as null, which is why N below needs no values. The kind, not the content,
  // decides what is sent, so an empty text stays different from null.
  enum Kind { kNull, kText, kNumber } kind = kNull;
  std::string text;
  int32_t number = 0;
};
const Arg N{};
Arg T(const char* text) { return {Arg::kText, text, 0}; }
Arg I(int32_t number) { return {Arg::kNumber, {}, number}; }

// Builds a one-row request for a catalog function code. Arguments not given leave their cells as
// the request was made, so a short list differs from one padded with N.
Ref<Table> requestOf(int32_t code, const std::vector<Arg>& arguments) {
  auto request = catalogtest::request(code);
  for (size_t i = 0; i < arguments.size(); ++i) {
    // The arguments begin at cell 2: the third argument, a table name in the Tables and Columns
    // requests, lands in cell 4.
    const auto cell = static_cast<int32_t>(i + 2);
    const Arg& a = arguments[i];
    if (a.kind == Arg::kText) Ref<Status>::adopt(request->setCell(0, cell, a.text.c_str()));
    if (a.kind == Arg::kNumber) Ref<Status>::adopt(request->setCell(0, cell, a.number));
    // The cast picks the Datum overload, because a bare nullptr would fit the text overload as
    // well.
    if (a.kind == Arg::kNull)
      Ref<Status>::adopt(request->setCell(0, cell, static_cast<Datum*>(nullptr)));
  }
  return request;
}

// A catalog request on a cursor of the capsule, as the request service makes it.
Ref<Status> runOn(QdCapsule& capsule, QdODBCDict& dict, Table* request, Ref<Table>& data) {
  // The order matters: a cursor is allocated, fetched by its number, used for the request and then
  // freed. The result tables carry their own references and are read after the cursor is gone.
  uint32_t number = 0;
  Ref<Status>::adopt(capsule.allocateCursor(&number));
  Cursor* cursor = nullptr;
  Ref<Status>::adopt(capsule.getCursor(number, &cursor));
  Table* out = nullptr;
  Table* description = nullptr;
  auto status = Ref<Status>::adopt(dict.catalogRequest(cursor, request, &out, &description));
  Ref<Status>::adopt(capsule.freeCursor(number));
  data = Ref<Table>::adopt(out);
  // Adopted and dropped at once, so that the description is released although no test here reads
  // it.
  Ref<Table>::adopt(description);
  return status;
}

// Sends catalog requests to the fixture account through a real capsule and dictionary, and
// compares the complete answers.
class RequestsOnAccount : public AccountFixture {
 protected:
  // Returns the status unchecked, for the tests that expect a refusal.
  Ref<Status> run(int32_t code, const std::vector<Arg>& arguments, Ref<Table>& data) {
    auto request = requestOf(code, arguments);
    return runOn(capsule(), dict(), request.get(), data);
  }
  // For requests that must succeed without even a warning. A missing result table counts as no
  // rows, so the comparison in the caller fails instead of a null being read.
  Rows answer(int32_t code, const std::vector<Arg>& arguments) {
    Ref<Table> data;
    Ref<Status> status = run(code, arguments, data);
    EXPECT_EQ(codeOf(status.get()), 0u) << (status ? status->message() : "");
    return data ? rowsOf(*data) : Rows{};
  }
};

const std::string Nil = "<nil>";

// Widens {qualifier, name, type} to the five columns of a Tables answer; the owner and the last
// column are null in these rows.
Rows tablesRows(const std::vector<std::vector<std::string>>& shortRows) {
  Rows rows;
  for (const auto& r : shortRows) rows.push_back({r[0], Nil, r[1], r[2], Nil});
  return rows;
}

// ---- Tables

TEST_F(RequestsOnAccount, TablesListsCurrentReadableFilesAndCurrentSchemaTablesTablesFirst) {
  // AUDIT (type code 0) is current but not readable and never listed.
  const Rows expected = tablesRows({
      {"", "CUSTOMERS", "TABLE"},
      {"", "CUSTOMERS_PHONES", "TABLE"},
      {"", "PRODUCTS", "TABLE"},
      {"FIXTURE", "ORDERS", "TABLE"},
      // The select list BIG_ORDERS of ORDERS is a saved list.
      {"FIXTURE", "ORDERS_BIG_ORDERS", "TABLE"},
      {"FIXTURE", "ORDERS_LINES", "TABLE"},
      {"FIXTURE", "ORDERS_LINES_BIG_ORDERS", "TABLE"},
      {"FIXTURE", "ORDERS_TAGS", "TABLE"},
      {"FIXTURE", "ORDERS_TAGS_BIG_ORDERS", "TABLE"},
      {"SALES", "REGIONS", "TABLE"},
      {"FIXTURE", "ORDER_TOTALS", "VIEW"},
  });
  // The rows sort by type first, then by qualifier and name, so the view comes last although
  // FIXTURE sorts before SALES.
  EXPECT_EQ(answer(111, {N, N, N, N}), expected);
  // A null, a lone "%" and, for the owner and the type list, an empty text all leave the listing
  // unrestricted.
  EXPECT_EQ(answer(111, {T("%"), T(""), T("%"), T("")}), expected);
  // Both types named, quoted, bare or in any case, is every type.
  EXPECT_EQ(answer(111, {N, N, T("%"), T("'table', \"VIEW\"")}), expected);
  // Blanks around the names in the type list are ignored, as are their order and case.
  EXPECT_EQ(answer(111, {N, N, N, T(" view , Table ")}), expected);
}

TEST_F(RequestsOnAccount, TablesAndColumnsSeeATableAnotherConnectionMadeOrDropped) {
  // Taken before the change, so that the listing after the drop can be checked against it as a
  // whole.
  const Rows before = answer(111, {N, N, N, N});
  const Rows newTable = {{"FIXTURE", Nil, "LATECOMER", "TABLE", Nil}};
  changeAccount("CREATE TABLE LATECOMER(ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
  Rows after = answer(111, {N, N, N, T("TABLE")});
  EXPECT_NE(std::find(after.begin(), after.end(), newTable[0]), after.end());
  // One row for each of the two columns, ID and NAME. The new table must be visible to Columns as
  // well, without reconnecting.
  EXPECT_EQ(answer(112, {T("FIXTURE"), N, T("LATECOMER"), N}).size(), 2u);
  changeAccount("DROP TABLE LATECOMER");
  EXPECT_EQ(answer(111, {N, N, N, N}), before);
  EXPECT_EQ(answer(112, {T("FIXTURE"), N, T("LATECOMER"), N}), Rows{});
}

TEST_F(RequestsOnAccount, TablesListings) {
  // A "%" qualifier with empty owner and name asks for the list of qualifiers rather than tables.
  // The empty qualifier, under which the files stand, is listed too.
  EXPECT_EQ(answer(111, {T("%"), T(""), T("")}), (Rows{{"", Nil, Nil, Nil, Nil},
                                                       {"FIXTURE", Nil, Nil, Nil, Nil},
                                                       {"SALES", Nil, Nil, Nil, Nil}}));
  EXPECT_EQ(answer(111, {T(""), T("%"), T("")}), Rows{});
  // Likewise "%" as the type with all else empty lists the table types, each once and with every
  // other cell null.
  EXPECT_EQ(answer(111, {T(""), T(""), T(""), T("%")}),
            (Rows{{Nil, Nil, Nil, "TABLE", Nil}, {Nil, Nil, Nil, "VIEW", Nil}}));
}

TEST_F(RequestsOnAccount, TablesPatternsAndTypeLists) {
  struct Case {
    std::vector<Arg> arguments;
    Rows expected;
  };
  // In the third case the backslash makes the underscore literal. ORDERS itself then fails to
  // match, having nothing after its name, while ORDERS_LINES and ORDERS_TAGS match. A type that
  // nothing has, such as SYNONYM, gives an empty answer and no error.
  const std::vector<Case> cases = {
      {{N, N, N, T("'VIEW'")}, tablesRows({{"FIXTURE", "ORDER_TOTALS", "VIEW"}})},
      {{N, N, N, T("SYNONYM")}, {}},
      {{N, N, T("ORDERS\\_%S")},
       tablesRows({{"FIXTURE", "ORDERS_BIG_ORDERS", "TABLE"},
                   {"FIXTURE", "ORDERS_LINES", "TABLE"},
                   {"FIXTURE", "ORDERS_LINES_BIG_ORDERS", "TABLE"},
                   {"FIXTURE", "ORDERS_TAGS", "TABLE"},
                   {"FIXTURE", "ORDERS_TAGS_BIG_ORDERS", "TABLE"}})},
      {{T("SAL%"), N, N}, tablesRows({{"SALES", "REGIONS", "TABLE"}})},
      // The empty qualifier: the files and the schema of the current qualifier.
      {{T(""), N, T("%S")},
       tablesRows({{"", "CUSTOMERS", "TABLE"},
                   {"", "CUSTOMERS_PHONES", "TABLE"},
                   {"", "PRODUCTS", "TABLE"},
                   {"FIXTURE", "ORDERS", "TABLE"},
                   {"FIXTURE", "ORDERS_BIG_ORDERS", "TABLE"},
                   {"FIXTURE", "ORDERS_LINES", "TABLE"},
                   {"FIXTURE", "ORDERS_LINES_BIG_ORDERS", "TABLE"},
                   {"FIXTURE", "ORDERS_TAGS", "TABLE"},
                   {"FIXTURE", "ORDERS_TAGS_BIG_ORDERS", "TABLE"},
                   {"FIXTURE", "ORDER_TOTALS", "VIEW"}})},
      // An empty name outside the listings names no table.
      {{N, N, T("")}, {}},
  };
  for (const Case& c : cases) {
    // The trace makes the request once itself, so every case is answered twice and the second
    // answer is the one compared.
    SCOPED_TRACE(testing::PrintToString(answer(111, c.arguments)));
    EXPECT_EQ(answer(111, c.arguments), c.expected);
  }
}

TEST_F(RequestsOnAccount, TablesSortsBytewiseSoZComesBeforeA) {
  changeAccount(
      "CREATE TABLE zeta(X INTEGER); CREATE TABLE ZULU(X INTEGER);"
      "CREATE TABLE alpha(X INTEGER);");
  // In byte order the capital Z (0x5A) precedes the small a (0x61), so ZULU comes before alpha;
  // ignoring case would put alpha first. The view still comes last, since the type outranks the
  // name.
  EXPECT_EQ(answer(111, {T("FIXTURE"), N, N}),
            tablesRows({{"FIXTURE", "ORDERS", "TABLE"},
                        {"FIXTURE", "ORDERS_BIG_ORDERS", "TABLE"},
                        {"FIXTURE", "ORDERS_LINES", "TABLE"},
                        {"FIXTURE", "ORDERS_LINES_BIG_ORDERS", "TABLE"},
                        {"FIXTURE", "ORDERS_TAGS", "TABLE"},
                        {"FIXTURE", "ORDERS_TAGS_BIG_ORDERS", "TABLE"},
                        {"FIXTURE", "ZULU", "TABLE"},
                        {"FIXTURE", "alpha", "TABLE"},
                        {"FIXTURE", "zeta", "TABLE"},
                        {"FIXTURE", "ORDER_TOTALS", "VIEW"}}));
}

// Two schemas that a search pattern would not tell apart: "_" matches any character.
class TablesOfTheCurrentQualifier : public RequestsOnAccount {
 protected:
  // Adds both schemas, each with one table named after it: IN_A_B and IN_AXB. If the wrong schema
  // is searched, the table name in the answer shows it.
  void prepareAccount(qbx::Account& account) override {
    for (const char* schema : {"A_B", "AXB"}) {
      const qbx::AdminResult made = account.createSchema(schema, false);
      ASSERT_TRUE(made) << made.message;
      qbx::LoadOptions in;
      in.schema = schema;
      const qbx::AdminResult loaded =
          account.load(std::string("CREATE TABLE IN_") + schema + "(X INTEGER);", in);
      ASSERT_TRUE(loaded) << loaded.message;
    }
  }
  // Changes the connection's current qualifier through connect option 109. The call also hands
  // back the value in effect, which is adopted only to release it.
  void setCurrentQualifier(const char* name) {
    auto option = Ref<Number>::adopt(new Number(int32_t{109}));
    Datum* inEffect = nullptr;
    Ref<Status> set = Ref<Status>::adopt(
        capsule().setConnectOption(option.get(), catalogtest::text(name).get(), &inEffect));
    Ref<Datum>::adopt(inEffect);
    ASSERT_EQ(codeOf(set.get()), 0u) << set->message();
  }
};

// The empty qualifier lists the files and the one schema the current qualifier names exactly.
TEST_F(TablesOfTheCurrentQualifier, IsComparedExactlyNotAsAPattern) {
  // The files belong to the empty qualifier, so they are listed whatever the current qualifier is.
  // Both checks below start from these rows.
  const Rows files = tablesRows(
      {{"", "CUSTOMERS", "TABLE"}, {"", "CUSTOMERS_PHONES", "TABLE"}, {"", "PRODUCTS", "TABLE"}});
  Rows inAB = files;
  // Only the table of A_B is expected. Were the current qualifier used as a pattern, "_" would
  // match the X and IN_AXB would follow.
  inAB.push_back({"A_B", Nil, "IN_A_B", "TABLE", Nil});
  setCurrentQualifier("A_B");
  EXPECT_EQ(answer(111, {T(""), N, T("%")}), inAB);
  // Without name mapping a backslash is no bad escape either: it names no schema.
  reconnect(false, false);
  // The C++ literal stands for A\B. Read as a pattern it would hold a backslash before an ordinary
  // letter; compared exactly it simply matches no schema, which leaves the files.
  setCurrentQualifier("A\\B");
  EXPECT_EQ(answer(111, {T(""), N, T("%")}), files);
}

// ---- Columns

TEST_F(RequestsOnAccount, ColumnsOfOneTableInSelectOrder) {
  // The columns keep the order of the table, counted from 0 in the last cell; by name CUSTOMER_ID
  // would come before ID. The radix cell is 10 for the integers and null for the VARCHAR.
  const Rows orders = {
      {"FIXTURE", Nil, "ORDERS", "ID", "4", "INTEGER", "10", "4", "0", "10", "0", Nil, "0"},
      {"FIXTURE", Nil, "ORDERS", "CUSTOMER_ID", "4", "INTEGER", "10", "4", "0", "10", "1", Nil,
       "1"},
      {"FIXTURE", Nil, "ORDERS", "NOTE", "12", "VARCHAR", "40", "40", "0", Nil, "1", Nil, "2"},
  };
  EXPECT_EQ(answer(112, {T("FIXTURE"), N, T("ORDERS"), T("")}), orders);
  // The empty qualifier also reaches the current qualifier's schema, and "%" is accepted as an
  // owner, so the answer equals the one for FIXTURE.
  EXPECT_EQ(answer(112, {T(""), T("%"), T("ORDERS"), N}), orders);
  // The column name is a pattern: "%ID" takes ID and CUSTOMER_ID and leaves NOTE out.
  EXPECT_EQ(answer(112, {N, N, T("ORDERS"), T("%ID")}), (Rows{orders[0], orders[1]}));
}

TEST_F(RequestsOnAccount, ColumnsQualifierNamesOneSchemaExactly) {
  const Rows regions = {
      {"SALES", Nil, "REGIONS", "ID", "4", "INTEGER", "10", "4", "0", "10", "0", Nil, "0"},
      {"SALES", Nil, "REGIONS", "NAME", "12", "VARCHAR", "20", "20", "0", Nil, "1", Nil, "1"},
  };
  EXPECT_EQ(answer(112, {T("SALES"), N, N, N}), regions);
  // Unlike in Tables, where "SAL%" finds REGIONS, the qualifier of Columns is not a pattern, so
  // this names no schema. An unknown schema is an empty answer, not an error.
  EXPECT_EQ(answer(112, {T("SAL%"), N, N, N}), Rows{});
  EXPECT_EQ(answer(112, {T("NOSUCH"), N, N, N}), Rows{});
  // The files first (qualifier empty), then the current qualifier's schema; AUDIT is unreadable.
  const Rows all = answer(112, {N, N, T("%"), T("ID")});
  std::vector<std::string> tables;
  // The qualifier and the table name form one entry, so a file reads ".CUSTOMERS". The column
  // pattern ID gives one row for each table, which keeps the list short and its order visible.
  for (const auto& row : all) tables.push_back(row[0] + "." + row[2]);
  EXPECT_EQ(tables,
            (std::vector<std::string>{".CUSTOMERS", ".CUSTOMERS_PHONES", ".PRODUCTS",
                                      "FIXTURE.ORDERS", "FIXTURE.ORDERS_BIG_ORDERS",
                                      "FIXTURE.ORDERS_LINES", "FIXTURE.ORDERS_LINES_BIG_ORDERS",
                                      "FIXTURE.ORDERS_TAGS", "FIXTURE.ORDERS_TAGS_BIG_ORDERS"}));
}

TEST_F(RequestsOnAccount, ColumnsEmptyNamesBecomeMatchAllInTheRequest) {
  // The request stays in the test's hands, because the run rewrites its cells in place and the
  // check is on the request afterwards.
  auto request = requestOf(112, {T("SALES"), N, T(""), T("")});
  Ref<Table> data;
  Ref<Status> status = runOn(capsule(), dict(), request.get(), data);
  EXPECT_EQ(codeOf(status.get()), 0u);
  EXPECT_EQ(data->getNumRows(), 2);
  // Cells 4 and 5 held the two empty names. Both must now read "%", while the answer holds the two
  // columns of REGIONS.
  EXPECT_EQ(cellText(*request, 0, 4), "%");
  EXPECT_EQ(cellText(*request, 0, 5), "%");
}

// ---- SpecialColumns and Statistics on the engine

TEST_F(RequestsOnAccount, SpecialColumnsOfASchemaTableAndOfAFile) {
  // One row for the single key column ID; its first cell is the scope, 2.
  const Rows key = {{"2", "ID", "4", "INTEGER", "10", "4", "0", "1"}};
  // The same key is found with no qualifier, with the schema named, and with the empty qualifier
  // for a file.
  EXPECT_EQ(answer(113, {I(1), N, N, T("ORDERS"), I(2), I(1)}), key);
  EXPECT_EQ(answer(113, {I(1), T("FIXTURE"), T("%"), T("ORDERS"), I(2), I(1)}), key);
  EXPECT_EQ(answer(113, {I(1), T(""), N, T("CUSTOMERS"), I(2), I(1)}), key);
  // A file that is not readable answers nothing, and no schema is searched for it.
  EXPECT_EQ(answer(113, {I(1), N, N, T("AUDIT"), I(2), I(1)}), Rows{});
  // Without a table name there is nothing to look up, and the answer is empty but still a success.
  EXPECT_EQ(answer(113, {I(1), N, N, N, I(2), I(1)}), Rows{});
}

TEST_F(RequestsOnAccount, StatisticsKeepsTheTableRowAndNamesAsTheRequestSpelledThem) {
  // The name is given in small letters on purpose: the table is found all the same, and the answer
  // repeats "orders" rather than the stored spelling.
  const Rows rows = answer(114, {N, N, T("orders"), I(1), I(1)});
  ASSERT_EQ(rows.size(), 3u);
  // The table's own row comes first. It has type 0, no index name and the count 2, while the index
  // rows carry type 3 and leave the count null.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"FIXTURE", Nil, "orders", Nil, Nil, Nil, "0", Nil,
                                               Nil, Nil, "2", Nil, Nil}));
  // Cell 3 is 0 for the primary key and 1 for ORDERS_BY_CUSTOMER, so it tells whether an index
  // allows duplicates.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"FIXTURE", Nil, "orders", "0", "orders", "PRIMARY",
                                               "3", "1", "ID", "A", Nil, Nil, Nil}));
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{"FIXTURE", Nil, "orders", "1", "orders", "ORDERS_BY_CUSTOMER",
                                      "3", "1", "CUSTOMER_ID", "A", Nil, Nil, Nil}));
  // A file: the empty qualifier in every row.
  for (const auto& row : answer(114, {N, N, T("CUSTOMERS"), I(1), I(1)})) EXPECT_EQ(row[0], "");
  EXPECT_EQ(answer(114, {N, N, T("AUDIT"), I(1), I(1)}), Rows{});
}

// ---- Refused arguments, for every run

TEST_F(RequestsOnAccount, BadOwnersAndArgumentsOfTheWrongKindAnswerNoRows) {
  struct Case {
    int32_t code;
    std::vector<Arg> arguments;
    uint32_t status;
  };
  // An owner that cannot be served gives the first code, and so does an empty table name in
  // Statistics. A number in place of a text, or a text in place of a number, gives the second.
  constexpr uint32_t kNotProvided = 0x40260021;
  constexpr uint32_t kInvalid = 0x40250001;
  const std::vector<Case> cases = {
      {111, {N, T("bob"), N}, kNotProvided},
      {112, {N, T("bob"), N, N}, kNotProvided},
      {113, {I(1), N, T("bob"), T("ORDERS"), I(2), I(1)}, kNotProvided},
      {114, {N, T("bob"), T("ORDERS"), I(1), I(1)}, kNotProvided},
      {114, {N, N, T(""), I(1), I(1)}, kNotProvided},
      {111, {N, N, I(3)}, kInvalid},
      {112, {I(3), N, N, N}, kInvalid},
      {113, {T("1"), N, N, T("ORDERS"), I(2), I(1)}, kInvalid},
      {114, {N, N, T("ORDERS"), T("1"), I(1)}, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Ref<Table> data;
    Ref<Status> status = run(c.code, c.arguments, data);
    EXPECT_EQ(codeOf(status.get()), c.status);
    // Even a refused request hands back a result table, and it must be empty, so callers can read
    // it without a null check.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getNumRows(), 0);
  }
}

}  // namespace

namespace {

// A dictionary loaded over the scripted back end (which lists nothing), with one file T of
// columns A to E added by hand; its description fails, so its column map stays as made here.
class RunsOnFake : public testing::Test {
 protected:
  // Builds everything afresh: fake back end, working directory, capsule, dictionary and the file
  // T. Two tests depend on it being callable again after TearDown.
  void SetUp() override {
    namespace fs = std::filesystem;
    // Clears what an earlier test left in the interface before a new back end is installed.
    qbx::resetForTests();
    auto backend = std::make_unique<qbx::FakeBackend>();
    // The pointer is noted before ownership moves to the interface. It is borrowed and must not be
    // used after the reset in TearDown.
    fake_ = backend.get();
    ASSERT_TRUE(qbx::installBackend(std::move(backend)));
    previous_ = fs::current_path();
    // The process id keeps test programs that run side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("qdodictruns." + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    const fs::path data = fs::path(QD_FIXTURES) / "../../data";
    // The file is copied to the working directory before the capsule and dictionary are made;
    // overwriting lets the setup pass over a copy that is already there.
    fs::copy_file(data / "typeinfo.zvs", "typeinfo.zvs", fs::copy_options::overwrite_existing);
    std::ifstream in(data / "raduzod.zvs");
    syntax_ = tableOf(std::string(std::istreambuf_iterator<char>(in), {}));
    auto account = text("ACCOUNT"), user = text("u"), password = text("p");
    Ref<Status>::adopt(
        QdCapsule::create(&capsule_, account.get(), user.get(), password.get(), nullptr, 0, 0));
    ASSERT_TRUE(capsule_);
    dict_ = std::make_unique<QdODBCDict>(syntax_.get(), nullptr, 0);
    dict_->setCapsule(capsule_);
    // The status is dropped, and the check on the next line decides whether loading worked.
    Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
    ASSERT_TRUE(dict_->loaded());

    IndexedTable* columns = nullptr;
    IndexedTable* indexes = nullptr;
    ASSERT_EQ(codeOf(Ref<Status>::adopt(dict_->_addTable(dict_->localTableMap(), text("T").get(),
                                                         nullptr, nullptr, text("TABLE").get(), 7,
                                                         nullptr, nullptr, &columns, &indexes))
                         .get()),
              0u);
    columns_ = Ref<IndexedTable>::adopt(columns);
    indexes_ = Ref<IndexedTable>::adopt(indexes);
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int32_t i = 0; i < 5; ++i) {
      auto type = Ref<Number>::adopt(new Number(int32_t{4}));
      auto typeName = text("INTEGER");
      // The number 4 fills every attribute except the type name and the one left null. That is why
      // the expected rows below show 4 as type, precision, length and scale alike.
      Datum* const attributes[7] = {type.get(), typeName.get(), type.get(), type.get(),
                                    type.get(), nullptr,        type.get()};
      Ref<Status>::adopt(
          dict_->_addColumn(columns_.get(), text(names[i]).get(), attributes, i, nullptr, nullptr));
      // Cell 10 is the column's position in the table. The names are added in alphabetical order,
      // so row i of the map is column i.
      Ref<Status>::adopt(columns_->setCell(i, 10, i));
    }
    // Makes the description of a table fail when it is prepared, so the five columns entered above
    // are neither replaced nor removed.
    qbx::Expectation describe{qbx::Function::Prepare};
    describe.sqlContains = "SELECT * FROM";
    describe.rc = qbx::kError;
    fake_->expect(describe);
  }
  // The dictionary goes first because it holds the capsule's pointer, then the capsule, then the
  // back end beneath both.
  void TearDown() override {
    dict_.reset();
    // Setup may have stopped before there was a capsule.
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    qbx::resetForTests();
    // The working directory is left before it is deleted.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // The procedure answers result code 0 and these records, then fails the fetch after them
  // when `failure` is given.
  void script(const char* program, const std::vector<std::string>& records,
              std::optional<qbx::DiagRecord> failure = {}) {
    qbx::Expectation call{qbx::Function::ExecDirect};
    call.sqlContains = program;
    // Output parameter 1 is the procedure's result code; "0" lets the caller go on to fetch.
    call.outputs = {{1, "0"}};
    fake_->expect(call);
    // Each record takes a Fetch followed by a GetData that delivers it as one text, so the two are
    // queued in pairs and in record order.
    for (const std::string& record : records) {
      qbx::Expectation fetch{qbx::Function::Fetch};
      fetch.occurrence = 1;
      fake_->expect(fetch);
      qbx::Expectation data{qbx::Function::GetData};
      data.occurrence = 1;
      data.text = record;
      fake_->expect(data);
    }
    if (failure) {
      // Queued after all the records, so the rows before the failure have already been read when
      // it strikes.
      qbx::Expectation fetch{qbx::Function::Fetch};
      fetch.occurrence = 1;
      fetch.rc = qbx::kError;
      fetch.records = {*failure};
      fake_->expect(fetch);
    }
  }
  Ref<Status> run(int32_t code, const std::vector<Arg>& arguments, Rows& rows) {
    auto request = requestOf(code, arguments);
    Ref<Table> data;
    Ref<Status> status = runOn(*capsule_, *dict_, request.get(), data);
    rows = data ? rowsOf(*data) : Rows{};
    return status;
  }
  // Returns the text of the first direct execution that mentions the program, or an empty text if
  // there was none, so that a missing call fails the comparison in the test.
  std::string executed(const char* program) const {
    for (const qbx::FakeCall& call : fake_->calls())
      if (call.function == qbx::Function::ExecDirect &&
          call.text.find(program) != std::string::npos)
        return call.text;
    return {};
  }

  std::filesystem::path previous_, dir_;
  // Borrowed from the interface, which owns the back end.
  qbx::FakeBackend* fake_ = nullptr;
  // The dictionary is made from this table's pointer, so the table must outlive it; members are
  // destroyed in reverse order, which puts dict_ before it.
  Ref<Table> syntax_;
  QdCapsule* capsule_ = nullptr;
  std::unique_ptr<QdODBCDict> dict_;
  Ref<IndexedTable> columns_, indexes_;
};

// These cells reach the procedure as (?,1,'','T','',2,1): null names turn into empty literals and
// the numbers stay bare.
const std::vector<Arg> kSpecialColumnsOfT = {I(1), N, N, T("T"), I(2), I(1)};
const std::vector<Arg> kStatisticsOfT = {N, N, T("T"), I(1), I(1)};

TEST_F(RunsOnFake, SpecialColumnsTakesRecordsFromTheFirstOneAboutTheTable) {
  // The first OTHER record is skipped, as nothing about T has come yet. From the T record on,
  // every record counts, even the second OTHER. The unknown column NOSUCH and the record without
  // columns add no row.
  script("ZV.SPCOLS", {"\"OTHER\",1,1,\"A\";", "\"T\",3,1,\"B\",\"NOSUCH\";",
                       "\"OTHER\",2,1,\"A\";", "\"T\",2,1;"});
  Rows rows;
  Ref<Status> status = run(113, kSpecialColumnsOfT, rows);
  EXPECT_EQ(status.get(), nullptr);
  EXPECT_EQ(executed("ZV.SPCOLS"), "CALL *ZV.SPCOLS(?,1,'','T','',2,1)");
  // Sorted by scope: A from the later record with scope 2 stands before B with scope 3.
  EXPECT_EQ(rows, (Rows{{"2", "A", "4", "INTEGER", "4", "4", "4", "1"},
                        {"3", "B", "4", "INTEGER", "4", "4", "4", "1"}}));
}

TEST_F(RunsOnFake, SpecialColumnsQuotesTheNamesItPasses) {
  Table* work = nullptr;
  // Calls the procedure step directly, so that the names need not exist in any map.
  Ref<Status>::adopt(
      dict_->_callSpCols(1, text("Q'S").get(), text("O'NEIL").get(), nullptr, 2, 0, &work));
  auto owned = Ref<Table>::adopt(work);
  // Each quote inside a name is doubled, so Q'S travels as 'Q''S' and cannot end its literal
  // early.
  EXPECT_EQ(executed("ZV.SPCOLS"), "CALL *ZV.SPCOLS(?,1,'Q''S','O''NEIL','',2,0)");
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->getNumRows(), 0);
}

// Takes both procedures through three endings: a fetch that fails after one record, an execution
// that fails, and a result code reported by the procedure itself.
TEST_F(RunsOnFake, AProcedureFailureIsAWarningWithTheRowsReadBeforeIt) {
  struct Case {
    const char* program;
    int32_t code;
    std::vector<Arg> arguments;
    size_t rows;
  };
  const std::vector<Case> cases = {
      {"ZV.SPCOLS", 113, kSpecialColumnsOfT, 1},
      {"ZV.STAT", 114, kStatisticsOfT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Every ending needs a new back end, since expectations and recorded calls would otherwise
    // carry over. The last SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    // One record that yields one row: for SpecialColumns a known column of T, for Statistics the
    // table's own record.
    const std::string record = c.code == 113 ? "\"T\",2,1,\"B\";" : "\"\",,\"T\",,,,0,,,,2,,;";
    script(c.program, {record}, qbx::DiagRecord{"S1000", 950020, "read failed"});
    Rows rows;
    Ref<Status> status = run(c.code, c.arguments, rows);
    ASSERT_TRUE(status);
    // _fetchError makes this an error, 0x40240039; the run lowers it to a warning, so the row
    // already read still reaches the caller.
    EXPECT_EQ(status->code(), 0x30240039u);
    EXPECT_STREQ(status->message(), "Error fetching BASIC result set: [S1000] read failed");
    EXPECT_EQ(rows.size(), c.rows);

    // A failed execution: the warning and no rows.
    TearDown();
    SetUp();
    qbx::Expectation refused{qbx::Function::ExecDirect};
    refused.sqlContains = c.program;
    refused.rc = qbx::kError;
    refused.records = {{"S1000", 950021, "no such program"}};
    fake_->expect(refused);
    status = run(c.code, c.arguments, rows);
    ASSERT_TRUE(status);
    // Lowered in the same way from 0x40240037, the code _callStat gives when the execution fails.
    EXPECT_EQ(status->code(), 0x30240037u);
    EXPECT_TRUE(rows.empty());

    // The procedure's own error code: an empty success.
    TearDown();
    SetUp();
    qbx::Expectation reported{qbx::Function::ExecDirect};
    reported.sqlContains = c.program;
    // Result code 2 would read as TABLE NOT FOUND, but the request treats it as having nothing to
    // report and returns no status.
    reported.outputs = {{1, "2"}};
    fake_->expect(reported);
    status = run(c.code, c.arguments, rows);
    EXPECT_EQ(status.get(), nullptr);
    EXPECT_TRUE(rows.empty());
  }
}

TEST_F(RunsOnFake, StatisticsDropsAnIndexAfterAGapInItsNumbering) {
  // Index I1 numbered 1, 2, 4, 5; I2 1, 2; a column the map does not know; the table row last.
  script("ZV.STAT", {
                        "\"\",,\"T\",0,\"T\",\"I1\",3,1,\"A\",\"A\",,,;",
                        "\"\",,\"T\",0,\"T\",\"I1\",3,2,\"B\",\"A\",,,;",
                        "\"\",,\"T\",0,\"T\",\"I1\",3,4,\"C\",\"A\",,,;",
                        "\"\",,\"T\",0,\"T\",\"I1\",3,5,\"D\",\"A\",,,;",
                        "\"\",,\"T\",1,\"T\",\"I2\",3,2,\"E\",\"A\",,,;",
                        "\"\",,\"T\",1,\"T\",\"I2\",3,1,\"D\",\"A\",,,;",
                        "\"\",,\"T\",1,\"T\",\"I3\",3,1,\"NOSUCH\",\"A\",,,;",
                        "\"\",,\"T\",,,,0,,,,2,,;",
                    });
  Rows rows;
  Ref<Status> status = run(114, kStatisticsOfT, rows);
  EXPECT_EQ(status.get(), nullptr);
  EXPECT_EQ(executed("ZV.STAT"), "CALL *ZV.STAT(?,'','T',1,1)");
  // Builds an expected row of 13 cells. Without an index name it is the table's row, so the index
  // cells are null and the count 2 is filled in; with one, the collation "A" takes the place of
  // the count.
  auto row = [](const char* nonUnique, const char* index, const char* type, const char* seq,
                const char* column) {
    return std::vector<std::string>{"",
                                    Nil,
                                    "T",
                                    nonUnique,
                                    index ? "T" : Nil,
                                    index ? index : Nil,
                                    type,
                                    seq,
                                    column,
                                    column == Nil ? Nil : "A",
                                    column == Nil ? "2" : Nil,
                                    Nil,
                                    Nil};
  };
  // The table's row moves from last to first. I1 keeps sequence 1 and 2 and loses 4 and 5, because
  // 3 is missing. I2 arrived as 2, 1 and is put in order. I3 disappears, as its only column is
  // unknown.
  EXPECT_EQ(rows, (Rows{row(Nil.c_str(), nullptr, "0", Nil.c_str(), Nil.c_str()),
                        row("0", "I1", "3", "1", "A"), row("0", "I1", "3", "2", "B"),
                        row("1", "I2", "3", "1", "D"), row("1", "I2", "3", "2", "E")}));
}

}  // namespace
