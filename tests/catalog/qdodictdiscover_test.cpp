// Table discovery and its merge into the maps on scripted statements: association names split
// from their base, views, multivalued columns, select lists of the current schema only, the
// one-schema templates with their parameter, the longer result taking the shorter's rows, and
// schema names made unique at the first load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "accountfixture.h"
#include "catalog/qdodict.h"
#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"

using namespace catalogtest;
namespace fs = std::filesystem;

namespace {

// Answers each template's statement with its rows; records what ran.
class ListingCursor : public ScriptedCursor {
 public:
  // The base call runs first because the lines after it take executedText as the statement just
  // run, for both the log entry and the lookup of its answer.
  Status* execDirect(int32_t kind, Table* information, Text* text, Datum** a, Table** b,
                     Number** c, Number** d, Number** committed, Table** e,
                     Table* parameters) override {
    ScriptedCursor::execDirect(kind, information, text, a, b, c, d, committed, e, parameters);
    std::string ran = executedText;
    // A statement with a parameter table is logged with the value from row 0, column 3, as in
    // "ASSOCS in ? [OWN]", so a test can tell which schema was bound.
    if (parameters) ran += " [" + cellText(*parameters, 0, 3) + "]";
    ranStatements->push_back(ran);
    // The whole text is tried first, then its first word. "SLISTS "ORDERS"" has an entry of its
    // own, while "ASSOCS in ?" falls back to "ASSOCS". "SLISTS "V"" falls back to "SLISTS", which
    // has no entry, so that statement succeeds with a null table.
    auto found = answers->find(executedText);
    if (found == answers->end()) found = answers->find(executedText.substr(0, executedText.find(' ')));
    fetchedRows = found != answers->end() ? tableOf(found->second) : Ref<Table>();
    return nullptr;
  }
  // Both pointers borrow members of the capsule, which must outlive its cursors. Sharing them puts
  // the statements of all cursors into one log, in the order they ran.
  std::map<std::string, std::string>* answers = nullptr;
  std::vector<std::string>* ranStatements = nullptr;
};

// Cursors get the address of the answers and not a copy, so a test may change the script after
// SetUp and the next statement sees the change.
class ListingCapsule : public QdCapsule {
 public:
  ListingCapsule() : QdCapsule(text("ACCOUNT").get(), nullptr, nullptr, nullptr, 0, 0, nullptr) {}
  Text* getSchemaName() const override { return new Text("OWN"); }
  Text* getCurrentOwner() override { return new Text("OWN"); }
  uint32_t getMaxCursors() override { return 2; }
  Cursor* newCursor() override {
    auto* cursor = new ListingCursor;
    cursor->answers = &answers;
    cursor->ranStatements = &ran;
    return cursor;
  }
  // The qualified calls go straight to DBCapsule's cursor handling and pass over any override in
  // QdCapsule.
  Status* allocateCursor(uint32_t* number) override { return DBCapsule::allocateCursor(number); }
  Status* freeCursor(uint32_t number) override { return DBCapsule::freeCursor(number); }
  std::map<std::string, std::string> answers;
  std::vector<std::string> ran;
};

// Each row pairs a template name with its statement, whose first word serves as a key into the
// answers. The schema templates run with their "?" intact and a bound parameter, whereas the one
// in "SLISTS ?" is replaced by the quoted table name.
constexpr const char* kSyntax =
    "\"TablesAssocs\", \"ASSOCS\";"
    "\"TablesAssocsInSchema\", \"ASSOCS in ?\";"
    "\"TablesNAMVs\", \"NAMVS\";"
    "\"TablesNAMVsInSchema\", \"NAMVS in ?\";"
    "\"SavedLists\", \"SAVED\";"
    "\"TableSLists\", \"SLISTS ?\";";

// The tests run in a temporary directory named after the process id, so test processes running
// side by side do not share files.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("qdodictdiscover." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ACCOUNT");
    fs::current_path(dir_);
    capsule_ = new ListingCapsule;
    syntax_ = tableOf(kSyntax);
    dict_ = std::make_unique<QdODBCDict>(syntax_.get(), nullptr, 0);
    dict_->setCapsule(capsule_);
    // Association rows hold schema, table name, base name, two empty cells and a type letter; "A"
    // rows are split, so ORDERS_LINES becomes ORDERS plus LINES. NAMVS rows name the table and its
    // column, and the row for X has a null column. The SLISTS answer is one text of names between
    // blanks; NOSUCH is not among the saved lists and must not appear in the listing.
    capsule_->answers = {
        {"ASSOCS",
         "\"OWN\",\"ORDERS\",\"ORDERS\",\"\",\"\",\"T\";"
         "\"OWN\",\"ORDERS_LINES\",\"ORDERS\",\"\",\"\",\"A\";"
         "\"OWN\",\"ORDERS_NOTES\",\"ORDERS\",\"\",\"\",\"A\";"
         "\"OWN\",\"V\",\"V\",\"\",\"\",\"V\";"
         "\"OWN\",\"PLAIN\",\"PLAIN\",\"\",\"\",\"S\";"
         "\"OTHER\",\"ORDERS\",\"ORDERS\",\"\",\"\",\"T\";"},
        {"NAMVS", "\"OWN\",,\"CUST\",\"PHONE\";\"OWN\",,\"ORDERS\",\"TAGS\";\"OWN\",,\"X\",;"},
        {"SAVED", "\"L1\";\"L2\";"},
        {"SLISTS \"ORDERS\"", "\" L1  L2 NOSUCH \";"},
    };
  }
  void TearDown() override {
    // The dictionary goes before the capsule it was given, and the old directory is restored
    // before the temporary one is deleted, so the process never stands in a removed directory.
    dict_.reset();
    Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // A null schema lists all schemas. Each row becomes its first seven cells, each followed by "|",
  // where a null cell shows as "<nil>" and an empty text as nothing.
  std::vector<std::string> listing(const char* schema = nullptr) {
    AbsTable* rows = nullptr;
    auto name = schema ? text(schema) : Ref<Text>();
    Ref<Status> status = Ref<Status>::adopt(dict_->_queryAllTables(name.get(), &rows));
    auto owned = Ref<AbsTable>::adopt(rows);
    // The message is evaluated only when the check fails, so the null status of a successful
    // listing is not dereferenced.
    EXPECT_EQ(codeOf(status.get()), 0u) << status->message();
    std::vector<std::string> out;
    for (int32_t row = 0; owned && row < owned->getNumRows(); ++row) {
      std::string line;
      for (int32_t col = 0; col < 7; ++col) line += cellText(*owned, row, col) + "|";
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());  // the order within a schema is not defined
    return out;
  }

  fs::path previous_, dir_;
  ListingCapsule* capsule_ = nullptr;
  Ref<Table> syntax_;
  std::unique_ptr<QdODBCDict> dict_;
};

// ORDERS, its two associations and its multivalued TAGS each appear plain and once per saved list
// L1 and L2, which makes 12 rows; five other tables bring the total to 17. "_" sorts before "|",
// so ORDERS_LINES_L1 comes ahead of ORDERS_LINES.
TEST_F(Discovery, ListingOfEveryKindOfTable) {
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           "OTHER|ORDERS|ORDERS|||TABLE|7|",
                           "OWN|CUST_PHONE|CUST|PHONE||TABLE|7|",
                           "OWN|ORDERS_L1|ORDERS||L1|TABLE|7|",
                           "OWN|ORDERS_L2|ORDERS||L2|TABLE|7|",
                           "OWN|ORDERS_LINES_L1|ORDERS|LINES|L1|TABLE|7|",
                           "OWN|ORDERS_LINES_L2|ORDERS|LINES|L2|TABLE|7|",
                           "OWN|ORDERS_LINES|ORDERS|LINES||TABLE|7|",
                           "OWN|ORDERS_NOTES_L1|ORDERS|NOTES|L1|TABLE|7|",
                           "OWN|ORDERS_NOTES_L2|ORDERS|NOTES|L2|TABLE|7|",
                           "OWN|ORDERS_NOTES|ORDERS|NOTES||TABLE|7|",
                           "OWN|ORDERS_TAGS_L1|ORDERS|TAGS|L1|TABLE|7|",
                           "OWN|ORDERS_TAGS_L2|ORDERS|TAGS|L2|TABLE|7|",
                           "OWN|ORDERS_TAGS|ORDERS|TAGS||TABLE|7|",
                           "OWN|ORDERS|ORDERS|||TABLE|7|",
                           "OWN|PLAIN|PLAIN|||TABLE|7|",
                           "OWN|V|V|||VIEW|7|",
                           "OWN|X_|X|<nil>||TABLE|7|",
                       }));
  // One select-list statement for ORDERS and one for the view; none for the "S" table or the
  // other schema's table.
  EXPECT_EQ(capsule_->ran, (std::vector<std::string>{"ASSOCS", "NAMVS", "SAVED",
                                                     "SLISTS \"ORDERS\"", "SLISTS \"V\""}));
}

// The one-schema templates take the schema as their parameter; with more multivalued-column
// rows than association rows the former take the latter, sorted by schema either way.
TEST_F(Discovery, OneSchemaListingWithMoreMultivaluedColumns) {
  // One association row now meets the three NAMVS rows, hence the four rows expected below. Type
  // "S" also keeps CUST from getting a select-list statement.
  capsule_->answers["ASSOCS"] = "\"OWN\",\"CUST\",\"CUST\",\"\",\"\",\"S\";";
  capsule_->answers["SAVED"] = "";
  const std::vector<std::string> rows = listing("OWN");
  EXPECT_EQ(capsule_->ran,
            (std::vector<std::string>{"ASSOCS in ? [OWN]", "NAMVS in ? [OWN]", "SAVED"}));
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "OWN|CUST_PHONE|CUST|PHONE||TABLE|7|");
  EXPECT_EQ(rows[1], "OWN|CUST|CUST|||TABLE|7|");
}

// Two schemas whose names map to one identifier at the first load get S_A and S_A_1.
TEST_F(Discovery, SchemaNamesMadeUniqueAtTheFirstLoad) {
  ::setenv("ZV_USE_FILEINFO", "yes", 1);
  ::setenv("ZV_NAME_MAPPING", "yes", 1);
  // The fixture is built again so that the capsule and the dictionary are created with both
  // variables already set.
  TearDown();
  SetUp();
  // A cache file without rows supplies an empty set of local files, so the load does not need
  // ZV.FILEINFO, for which the syntax table has no entry.
  writeCacheFile("ACCOUNT/.zv_fileinfo", {});
  capsule_->answers = {{"ASSOCS",
                        "\"OWN\",\"T\",\"T\",\"\",\"\",\"S\";\"S A\",\"T\",\"T\",\"\",\"\",\"S\";"
                        "\"S-A\",\"T\",\"T\",\"\",\"\",\"S\";"}};
  // The variables are cleared directly after the load and before the checks, so a failing check
  // cannot leave them set for later tests.
  Ref<Status> status = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
  ::unsetenv("ZV_USE_FILEINFO");
  ::unsetenv("ZV_NAME_MAPPING");
  EXPECT_EQ(codeOf(status.get()), 0u) << status->message();
  // Keying by database name (column 1) with the ODBC name (column 0) as value makes the comparison
  // independent of the row order in the map.
  std::map<std::string, std::string> odbcNames;
  for (int32_t row = 0; row < dict_->schemaMap()->getNumRows(); ++row)
    odbcNames[cellText(*dict_->schemaMap(), row, 1)] = cellText(*dict_->schemaMap(), row, 0);
  EXPECT_EQ(odbcNames, (std::map<std::string, std::string>{
                           {"OWN", "OWN"}, {"S A", "S_A"}, {"S-A", "S_A_1"}}));
}

}  // namespace
