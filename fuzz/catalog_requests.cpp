// Fuzz target of the map-based catalog runs: Tables, Columns, SpecialColumns and Statistics
// requests with arbitrary argument cells, answered by the dictionary over a small account made
// in a temporary directory (files, the own schema with an index, an association and a view, a
// second schema). Input: the request code's offset from 111 in the low two bits of the first
// byte, then up to eight cells, each a tag byte (0 NULL, 1 text, 2 number, 3 decimal text as a
// number cell of another kind) followed by a length byte and that many bytes, or four bytes of
// a little-endian number.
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
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "platform/qbx/account.h"
#include "table/tableinitparser.h"
#include "value/number.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMaxCells = 8;
constexpr const char* kPassword = "fuzz-Secret-1";

QdCapsule* capsule = nullptr;
QdODBCDict* dictionary = nullptr;
Cursor* cursor = nullptr;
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
                          "CREATE TABLE AUDIT(ID INTEGER PRIMARY KEY, EVENT VARCHAR(30));"
                          "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER,"
                          " NOTE VARCHAR(40));"
                          "CREATE INDEX ORDERS_BY_CUSTOMER ON ORDERS(CUSTOMER_ID);"
                          "CREATE VIEW ORDER_TOTALS AS SELECT CUSTOMER_ID, COUNT(*) AS N"
                          " FROM ORDERS GROUP BY CUSTOMER_ID;",
                          {})) &&
         ok(account->addFile("CUSTOMERS", 2)) && ok(account->addFile("AUDIT", 0)) &&
         ok(account->addSubtable({}, "ORDERS", "LINES", qbx::SubtableKind::Association,
                                 "PRODUCT VARCHAR(20), QTY INTEGER")) &&
         ok(account->createSchema("SALES", false)) &&
         ok(account->load("CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));",
                          sales));
}

bool startDictionary() {
  std::string root = (fs::temp_directory_path() / "qdcatalog-fuzz-XXXXXX").string();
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
  uint32_t number = 0;
  Ref<Status>::adopt(capsule->allocateCursor(&number));
  Ref<Status>::adopt(capsule->getCursor(number, &cursor));
  return cursor != nullptr;
}

// The request table the input describes: code in cell 0, the cells from cell 2.
Ref<Table> requestOf(const uint8_t* data, size_t size) {
  auto request = Ref<Table>::adopt(new Table(1, 2));
  Ref<Status>::adopt(request->setCell(0, 0, int32_t{111 + (data[0] & 3)}));
  Ref<Status>::adopt(request->setCell(0, 1, int32_t{0}));
  size_t at = 1;
  for (int32_t cell = 2; cell < 2 + kMaxCells && at < size; ++cell) {
    const uint8_t tag = data[at++] & 3;
    if (tag == 0) {
      Ref<Status>::adopt(request->setCell(0, cell, static_cast<Datum*>(nullptr)));
    } else if (tag == 2) {
      uint32_t value = 0;
      for (int i = 0; i < 4 && at < size; ++i) value |= uint32_t{data[at++]} << (8 * i);
      Ref<Status>::adopt(request->setCell(0, cell, static_cast<int32_t>(value)));
    } else {
      const size_t wanted = at < size ? data[at++] : 0;
      const size_t length = std::min<size_t>(wanted, size - at);
      auto text = Ref<Text>::adopt(new Text());
      Ref<Status>::adopt(
          text->set(reinterpret_cast<const char*>(data + at), static_cast<uint32_t>(length)));
      at += length;
      if (tag == 3) {
        // A number where a text is read, or the reverse: a value of the wrong kind.
        Ref<Status>::adopt(request->setCell(0, cell, static_cast<int32_t>(length)));
      } else {
        Ref<Status>::adopt(request->setCell(0, cell, text.get()));
      }
    }
  }
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  // Every Statistics request dumps its tables to the error stream.
  std::cerr.rdbuf(nullptr);
  if (!startDictionary()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  auto request = requestOf(data, size);
  Table* rows = nullptr;
  Table* description = nullptr;
  auto status =
      Ref<Status>::adopt(dictionary->catalogRequest(cursor, request.get(), &rows, &description));
  auto ownedRows = Ref<Table>::adopt(rows);
  auto ownedDescription = Ref<Table>::adopt(description);
  // Every answer keeps its column set, and a refused request answers no rows.
  const auto [set, columns] = ODBCDict::columnSet(static_cast<int16_t>(111 + (data[0] & 3)));
  if (!ownedRows || ownedRows->getNumCols() != columns) std::abort();
  const uint32_t code = status ? status->code() : 0;
  if ((code == 0x40250001u || code == 0x40260021u) && ownedRows->getNumRows() != 0) std::abort();
  return 0;
}
