// Fuzz target of the statement translator: arbitrary SQL parsed and translated through the real
// dictionary of a small account made in a temporary directory (files of each access kind, the
// own schema with an index, an association and a view, a second schema). Input: the option
// bits in the first byte, then the statement. Every translation either fails with a status or
// hands out a text within the cap with its information table; a statement of more than 4,096
// bytes is skipped, which bounds the time an input may take.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "catalog/qdodict.h"
#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "platform/qbx/account.h"
#include "table/tableinitparser.h"
#include "translate/sqltranslator.h"
#include "value/text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "fuzz-Secret-1";
constexpr size_t kLongestStatement = 4096;

QdCapsule* capsule = nullptr;
QdODBCDict* dictionary = nullptr;
ODBCSQLTranslator* translator = nullptr;
Ref<Table>* syntax = nullptr;

bool ok(const qbx::AdminResult& result) { return result.ok; }

bool makeAccount(const std::string& root) {
  if (!ok(qbx::Account::create(root, "FUZZ", {}))) return false;
  std::unique_ptr<qbx::Account> account;
  if (!ok(qbx::Account::open(root, "FUZZ", &account))) return false;
  qbx::LoadOptions sales;
  sales.schema = "SALES";
  return ok(account->addUser("fuzz", kPassword, false)) &&
         ok(account->load("CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
                          "CREATE TABLE PRODUCTS(ID INTEGER PRIMARY KEY, TITLE VARCHAR(30));"
                          "CREATE TABLE AUDIT(ID INTEGER PRIMARY KEY, EVENT VARCHAR(30));"
                          "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER,"
                          " NOTE VARCHAR(40));"
                          "CREATE INDEX ORDERS_BY_CUSTOMER ON ORDERS(CUSTOMER_ID);"
                          "CREATE VIEW ORDER_TOTALS AS SELECT CUSTOMER_ID, COUNT(*) AS N"
                          " FROM ORDERS GROUP BY CUSTOMER_ID;",
                          {})) &&
         ok(account->addFile("CUSTOMERS", 2)) && ok(account->addFile("PRODUCTS", 1)) &&
         ok(account->addFile("AUDIT", 0)) &&
         ok(account->addSubtable({}, "ORDERS", "LINES", qbx::SubtableKind::Association,
                                 "PRODUCT VARCHAR(20), QTY INTEGER")) &&
         ok(account->createSchema("SALES", false)) &&
         ok(account->load("CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));",
                          sales));
}

bool startTranslator() {
  std::string root = (fs::temp_directory_path() / "qdtranslate-fuzz-XXXXXX").string();
  if (!mkdtemp(root.data())) return false;
  std::error_code error;
  for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
    fs::copy_file(fs::path(QD_DATA) / file, fs::path(root) / file, error);
  if (!makeAccount(root) || chdir(root.c_str()) != 0) return false;

  std::ifstream in("raduzod.zvs");
  std::istringstream text(std::string(std::istreambuf_iterator<char>(in), {}));
  TableInitParser parser(text, true, false, true, false);
  Table* table = nullptr;
  Ref<Status>::adopt(parser.parse(&table));
  syntax = new Ref<Table>(Ref<Table>::adopt(table));
  if (!*syntax) return false;

  auto account = Ref<Text>::adopt(new Text("FUZZ"));
  auto user = Ref<Text>::adopt(new Text("fuzz"));
  auto password = Ref<Text>::adopt(new Text(kPassword));
  Ref<Status>::adopt(
      QdCapsule::create(&capsule, account.get(), user.get(), password.get(), nullptr, 0, 0));
  if (!capsule) return false;
  dictionary = new QdODBCDict(syntax->get(), nullptr, 0);
  dictionary->setCapsule(capsule);
  translator = new ODBCSQLTranslator(syntax->get(), nullptr, 0, 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  std::cerr.rdbuf(nullptr);
  if (!startTranslator()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kLongestStatement + 1) return 0;
  const uint32_t options = data[0];
  auto statement = Ref<Text>::adopt(new Text());
  Ref<Status>::adopt(
      statement->set(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1)));
  Cursor* positioned = nullptr;
  int32_t kind = -1;
  Table* info = nullptr;
  Text* text = nullptr;
  Text* second = nullptr;
  auto status = Ref<Status>::adopt(translator->translate(
      statement.get(), capsule, dictionary, options, &positioned, &kind, &info, &text, &second));
  auto ownedInfo = Ref<Table>::adopt(info);
  auto ownedText = Ref<Text>::adopt(text);
  auto ownedSecond = Ref<Text>::adopt(second);
  const bool failed = status && status->severity() >= 4;
  // A failure hands out nothing; a success a text within the cap, the same as the second one,
  // and the 1 x 3 information table.
  if (failed && (ownedText || ownedInfo || ownedSecond)) std::abort();
  if (!failed) {
    if (!ownedText || ownedText.get() != ownedSecond.get()) std::abort();
    if (ownedText->getLength() >= Text::kTextCap) std::abort();
    if (kind != 21 && (!ownedInfo || ownedInfo->getNumRows() != 1 || ownedInfo->getNumCols() != 3))
      std::abort();
  }
  return 0;
}
