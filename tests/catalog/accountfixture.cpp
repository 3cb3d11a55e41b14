// The dictionary tests' engine account: its content made through the account API, the cache
// file printed with the table printer, and the connection of a capsule and a dictionary.
#include "accountfixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "table/tablestream.h"

namespace catalogtest {

namespace {

namespace fs = std::filesystem;

// Builds a throwaway account directory for each test, fills it through the account API, and then
// connects a capsule on which a dictionary is created on demand. SetUp changes into that
// directory, and later relative paths depend on it. The cache file helpers are independent of the
// connection and turn a list of entries into the delimited text that the dictionary can be told to
// use. Tests may drop and remake the connection with other environment settings, or change the
// account through a separate administrative handle.
void check(const qbx::AdminResult& result, const char* what) {
  // A failed ASSERT returns only from this helper, so the caller carries on; SetUp therefore asks
  // HasFatalFailure afterwards.
  ASSERT_TRUE(result) << what << ": " << result.message;
}

// Columns 4 and 5 are left unset when the entry has no value for them, which keeps a missing value
// distinct from an empty text or a 0.
Ref<Table> entryTable(const std::vector<FileInfoEntry>& entries) {
  auto table = Ref<Table>::adopt(new Table(static_cast<int32_t>(entries.size()), 6));
  for (int32_t row = 0; row < static_cast<int32_t>(entries.size()); ++row) {
    const FileInfoEntry& e = entries[static_cast<size_t>(row)];
    // Adopting the returned status into a temporary releases it at once; the result of setting a
    // cell is not examined.
    Ref<Status>::adopt(table->setCell(row, 0, e.kind.c_str()));
    Ref<Status>::adopt(table->setCell(row, 1, e.file.c_str()));
    Ref<Status>::adopt(table->setCell(row, 2, e.schema.c_str()));
    Ref<Status>::adopt(table->setCell(row, 3, e.sub.c_str()));
    if (e.third) Ref<Status>::adopt(table->setCell(row, 4, e.third->c_str()));
    if (e.typeCode) Ref<Status>::adopt(table->setCell(row, 5, *e.typeCode));
  }
  return table;
}

}  // namespace

std::string cacheFileText(const std::vector<FileInfoEntry>& entries, bool trailingSeparator) {
  auto table = entryTable(entries);
  // Cells by ",", rows by ";"; no titles, no header.
  auto delimiters = text(",;");
  Number settings(int32_t{TableStream::kNoColumnTitles | TableStream::kBareValues});
  std::ostringstream out;
  TableStream printer("cache file");
  printer.printTable(table.get(), out, delimiters.get(), &settings);
  std::string printed = out.str();
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) printed.pop_back();
  // The ending is brought to one known form: trailing blanks and newlines are already gone, a
  // missing ";" is added here, one is removed again if the caller wants none, and a single newline
  // closes the text.
  if (!entries.empty() && printed.back() != ';') printed += ';';
  if (!trailingSeparator && !printed.empty() && printed.back() == ';') printed.pop_back();
  return printed + "\n";
}

void writeCacheFile(const fs::path& file, const std::vector<FileInfoEntry>& entries,
                    bool trailingSeparator) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << cacheFileText(entries, trailingSeparator);
}

// These rows must be kept in step with fillFixtureAccount: the type codes 0, 2 and 1 are the ones
// given to addFile there, and the "M" row carries the code of the file it belongs to.
std::vector<FileInfoEntry> fixtureFileEntries() {
  using namespace fixture;
  return {
      {"F", kFileAudit, "main", "", std::nullopt, 0},
      {"F", kFileCustomers, "main", "", std::nullopt, 2},
      {"M", kFileCustomers, "main", kFilePhones, std::nullopt, 2},
      {"F", kFileProducts, "main", "", std::nullopt, 1},
  };
}

// Each step builds on earlier ones: the tables come before their subtables, and the second schema
// before its content. A failing step does not stop those after it, so one fault can be reported
// several times.
void fillFixtureAccount(qbx::Account& account) {
  using namespace fixture;
  check(account.load("CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
                     "CREATE TABLE PRODUCTS(ID INTEGER PRIMARY KEY, TITLE VARCHAR(30));"
                     "CREATE TABLE AUDIT(ID INTEGER PRIMARY KEY, EVENT VARCHAR(30));"
                     "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER,"
                     " NOTE VARCHAR(40));"
                     "CREATE INDEX ORDERS_BY_CUSTOMER ON ORDERS(CUSTOMER_ID);"
                     "CREATE VIEW ORDER_TOTALS AS SELECT CUSTOMER_ID, COUNT(*) AS N FROM ORDERS"
                     " GROUP BY CUSTOMER_ID;"
                     "INSERT INTO ORDERS VALUES (1, 10, 'first'), (2, 10, 'second');",
                     {}),
        "own schema");
  check(account.addFile(kFileCustomers, 2), "file CUSTOMERS");
  check(account.addFile(kFileProducts, 1), "file PRODUCTS");
  check(account.addFile(kFileAudit, 0), "file AUDIT");
  check(account.addSubtable({}, kFileCustomers, kFilePhones, qbx::SubtableKind::Multivalued,
                            "PHONE VARCHAR(20)"),
        "multivalued column of CUSTOMERS");
  check(account.addSubtable({}, kOrders, kLines, qbx::SubtableKind::Association,
                            "PRODUCT VARCHAR(20), QTY INTEGER"),
        "association LINES");
  check(account.addSubtable({}, kOrders, kTags, qbx::SubtableKind::Multivalued, "TAG VARCHAR(20)"),
        "multivalued column TAGS");
  check(account.createSchema(kSecondSchema, false), "schema SALES");
  qbx::LoadOptions sales;
  sales.schema = kSecondSchema;
  check(account.load("CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));", sales),
        "schema SALES content");
  check(account.enableSavedLists(), "saved lists");
  check(account.setSavedList(kSavedList, {"1", "2"}), "saved list BIG_ORDERS");
  // This list is saved but never attached to a table, while kUnsavedSelectList below is attached
  // without having been saved, so both one-sided cases exist beside the complete one.
  check(account.setSavedList(kOtherSavedList, {"2"}), "saved list LATE");
  check(account.addSelectList(kOrders, kSavedList), "select list BIG_ORDERS");
  check(account.addSelectList(kOrders, kUnsavedSelectList), "select list DRAFT");
}

void AccountFixture::SetUp() {
  previous_ = fs::current_path();
  // The process id and test name keep tests running in parallel processes out of each other's
  // directories.
  dir_ = fs::temp_directory_path() /
         ("qdodictaccount." + std::to_string(::getpid()) + "." +
          testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  fs::current_path(dir_);
  // The working directory has already changed, so QD_FIXTURES has to be an absolute path for these
  // copies to find their sources.
  const fs::path data = fs::path(QD_FIXTURES) / "../../data";
  fs::copy_file(data / "typeinfo.zvs", "typeinfo.zvs");
  fs::copy_file(fs::path(QD_FIXTURES) / "catalog/getinfo.zvs", "getinfo.zvs");
  std::ifstream in(data / "raduzod.zvs");
  syntax_ = tableOf(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(syntax_);
  check(qbx::Account::create(".", fixture::kAccount, {}), "account");
  {
    // The inner scope destroys this administrative handle before connect opens the account through
    // a capsule.
    std::unique_ptr<qbx::Account> account;
    check(qbx::Account::open(".", fixture::kAccount, &account), "open");
    ASSERT_TRUE(account);
    check(account->addUser(fixture::kUser, fixture::kPassword, false), "user");
    fillFixtureAccount(*account);
    if (HasFatalFailure()) return;
    // Runs after the standard content is in place and before the first connection, so what it adds
    // is there when the capsule connects.
    prepareAccount(*account);
  }
  if (HasFatalFailure()) return;
  connect(false, true);
}

// Also runs after a fatal failure in SetUp, which is why disconnect accepts a null capsule. The
// old working directory is restored before the test's own is deleted.
void AccountFixture::TearDown() {
  disconnect();
  ::unsetenv("ZV_USE_FILEINFO");
  ::unsetenv("ZV_NAME_MAPPING");
  fs::current_path(previous_);
  fs::remove_all(dir_);
}

// The environment is set before the capsule is created, so the connection and any dictionary made
// later find the chosen values.
void AccountFixture::connect(bool useCacheFile, bool nameMapping) {
  ::setenv("ZV_USE_FILEINFO", useCacheFile ? "yes" : "no", 1);
  ::setenv("ZV_NAME_MAPPING", nameMapping ? "yes" : "no", 1);
  auto a = text(fixture::kAccount), u = text(fixture::kUser), p = text(fixture::kPassword);
  Ref<Status> status =
      Ref<Status>::adopt(QdCapsule::create(&capsule_, a.get(), u.get(), p.get(), nullptr, 0, 0));
  ASSERT_TRUE(capsule_) << (status ? status->message() : "");
  QdODBCDict::forgetInformationTable();
}

void AccountFixture::disconnect() {
  QdODBCDict::forgetInformationTable();
  // The dictionary was given the raw capsule pointer, so it has to go before the capsule is
  // destroyed.
  dict_.reset();
  if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
  capsule_ = nullptr;
}

void AccountFixture::reconnect(bool useCacheFile, bool nameMapping) {
  disconnect();
  connect(useCacheFile, nameMapping);
}

std::unique_ptr<qbx::Account> AccountFixture::administer() const {
  std::unique_ptr<qbx::Account> account;
  const qbx::AdminResult opened = qbx::Account::open(".", fixture::kAccount, &account);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // callers must therefore check for null.
  EXPECT_TRUE(opened) << opened.message;
  return account;
}

void AccountFixture::changeAccount(const std::string& sql, const std::string& schema) {
  auto account = administer();
  ASSERT_TRUE(account);
  qbx::LoadOptions options;
  options.schema = schema;
  check(account->load(sql, options), "change");
}

fs::path AccountFixture::cacheFile() const {
  return fs::path(fixture::kAccount) / ".zv_fileinfo";
}

// Created on first use after each connect. A reference kept across disconnect or reconnect
// dangles, so call this again afterwards.
QdODBCDict& AccountFixture::dict() {
  if (!dict_) {
    dict_ = std::make_unique<QdODBCDict>(syntax_.get(), nullptr, 0);
    dict_->setCapsule(capsule_);
  }
  return *dict_;
}

}  // namespace catalogtest
