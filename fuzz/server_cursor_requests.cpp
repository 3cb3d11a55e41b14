// Fuzz target of the request handlers: requests of every code with arbitrary cells, handed to
// two real services connected to a temporary demo account that holds a small table, one passing
// statements on as written ("-nativeSQL") and one translating them; the answers (row packets
// included) go to /dev/null. Every recipe runs on both. The input is a compact recipe of requests, so
// that most runs reach the handlers instead of failing in the message decoder.
//
// Recipe: per request a code byte (100 + b % 27; 0xFF takes the next two bytes as the code),
// a byte whose value % 6 is the number of argument cells, then each cell: a kind byte (% 6:
// NULL, small signed number, 32-bit number, double, text, table) and its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "platform/qbx/accounts/account.h"
#include "server/qdosvc.h"
#include "stream/xio.h"
#include "table/table.h"
#include "transport/comms.h"
#include "transport/commstransport.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "fuzz-Secret-1";
constexpr int32_t kMaxRequests = 24;

// Statements a text cell may name, so that the statement paths run on real results.
constexpr const char* kStatements[] = {
    "SELECT a, b, c FROM f",
    "SELECT a FROM f WHERE a = ?",
    "INSERT INTO f VALUES (?, ?, ?)",
    "UPDATE f SET b = ? WHERE a = ?",
    "DELETE FROM f WHERE a > 100",
    "SELECT COUNT(*) FROM f",
    "CALL nothing(?)",
    "SELECT * FROM f WHERE CURRENT OF SQL_CUR_0",
    "UPDATE f SET c = {fn RIGHT(b, 2)} WHERE CURRENT OF SQL_CUR_0",
    "SELECT x.a, y.b FROM {oj f x LEFT OUTER JOIN f y ON x.a = y.a} ORDER BY 1",
};

// The native service first: it makes the table.
constexpr const char* kServiceOptions[] = {"-R6 -nativeSQL", "-R6"};
ODBCSvc* services[std::size(kServiceOptions)] = {};
ODBCSvc* service = nullptr;
std::unique_ptr<XIO> output;

fs::path dataFolder() { return QD_DATA; }

bool startService() {
  std::string pattern = (fs::temp_directory_path() / "qdsrv-cursorfuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  std::error_code error;
  for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
    fs::copy_file(dataFolder() / file, fs::path(pattern) / file, error);
  if (!qbx::Account::create(pattern, "DEMO", {}).ok) return false;
  std::unique_ptr<qbx::Account> account;
  if (!qbx::Account::open(pattern, "DEMO", &account).ok ||
      !account->addUser("demo", kPassword, true).ok)
    return false;
  if (chdir(pattern.c_str()) != 0) return false;

  for (size_t i = 0; i < std::size(kServiceOptions); ++i) {
    // The service wipes the password it was given: each gets its own.
    Ref<Text> database = Ref<Text>::adopt(new Text("DEMO"));
    Ref<Text> user = Ref<Text>::adopt(new Text("demo"));
    Ref<Text> password = Ref<Text>::adopt(new Text(kPassword));
    Ref<Text> options = Ref<Text>::adopt(new Text(kServiceOptions[i]));
    Status* status = nullptr;
    services[i] =
        new ODBCSvc(database.get(), user.get(), password.get(), options.get(), 0, &status);
    if (status) {
      status->release();
      return false;
    }
  }
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  output = makeXIO(sink, false, 0, nullptr, nullptr);
  return true;
}

class Recipe {
 public:
  Recipe(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t word(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | byte();
    return value;
  }

  Ref<Datum> cell(int depth) {
    switch (byte() % 6) {
      case 1: return Ref<Datum>::adopt(new Number(int32_t{static_cast<int8_t>(byte())}));
      case 2: return Ref<Datum>::adopt(new Number(static_cast<int32_t>(word(4))));
      case 3: {
        const uint64_t bits = static_cast<uint64_t>(word(4)) << 32 | word(4);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return Ref<Datum>::adopt(new Number(value));
      }
      case 4: return text();
      case 5: return depth > 0 ? table(depth - 1) : Ref<Datum>::share(&nilDatum());
      default: return Ref<Datum>::share(&nilDatum());
    }
  }

  Ref<Table> request() {
    const uint8_t first = byte();
    const int32_t code = first == 0xFF ? static_cast<int16_t>(word(2)) : 100 + first % 27;
    const int32_t cells = byte() % 6;
    Ref<Table> table = Ref<Table>::adopt(new Table(1, cells + 1));
    put(*table, 0, 0, Ref<Datum>::adopt(new Number(code)));
    for (int32_t col = 1; col <= cells; ++col) put(*table, 0, col, cell(1));
    return table;
  }

 private:
  static void put(Table& table, int32_t row, int32_t col, Ref<Datum> value) {
    if (Status* status = table.setCell(row, col, value.get())) status->release();
  }

  Ref<Datum> text() {
    const uint8_t length = byte();
    if (length < 128) return Ref<Datum>::adopt(new Text(kStatements[length % std::size(kStatements)]));
    std::string raw;
    for (int i = 0; i < length % 48 && !empty(); ++i) raw.push_back(static_cast<char>(byte()));
    return Ref<Datum>::adopt(new Text(raw.c_str()));
  }

  // Parameter tables and option tables: a few rows of four cells.
  Ref<Datum> table(int depth) {
    const int32_t rows = byte() % 4;
    const int32_t cols = byte() % 5;
    Ref<Table> table = Ref<Table>::adopt(new Table(rows, cols));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) put(*table, r, c, cell(depth));
    return Ref<Datum>::adopt(table.leak());
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void serve(Table* request) {
  if (Status* status = service->handleRequest(output.get(), request)) status->release();
}

// Every run starts from the same connection: no cursors, autocommit on.
void resetConnection() {
  QdCapsule* capsule = service->capsule();
  for (uint32_t number = 0; number < capsule->getMaxCursors(); ++number)
    if (Status* status = capsule->freeCursor(number)) status->release();
  Ref<Number> autocommit = Ref<Number>::adopt(new Number(int32_t{102}));
  Ref<Number> on = Ref<Number>::adopt(new Number(int32_t{1}));
  if (Status* status = capsule->setConnectOption(autocommit.get(), on.get(), nullptr))
    status->release();
}

void prepareTable() {
  uint32_t number = 0;
  QdCapsule* capsule = service->capsule();
  if (Status* status = capsule->allocateCursor(&number)) status->release();
  for (const char* sql : {"CREATE TABLE f (a INTEGER, b VARCHAR(10), c DOUBLE)",
                          "INSERT INTO f VALUES (1, 'one', 1.5)",
                          "INSERT INTO f VALUES (2, NULL, 2.5)"}) {
    Ref<Table> request = Ref<Table>::adopt(new Table(1, 5));
    const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(int32_t{122})),
                                Ref<Datum>::adopt(new Number(static_cast<int32_t>(number))),
                                Ref<Datum>::adopt(new Text(sql)),
                                Ref<Datum>::share(&nilDatum()),
                                Ref<Datum>::adopt(new Number(int32_t{10}))};
    for (int32_t col = 0; col < 5; ++col)
      if (Status* status = request->setCell(0, col, cells[col].get())) status->release();
    serve(request.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  comms_init();
  std::cerr.rdbuf(nullptr);
  if (!startService()) std::abort();
  service = services[0];
  prepareTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (ODBCSvc* each : services) {
    service = each;
    resetConnection();
    Recipe recipe(data, size);
    for (int32_t i = 0; i < kMaxRequests && !recipe.empty(); ++i) serve(recipe.request().get());
    // The other service works on the same account: a transaction or result set left open here
    // would make its statements wait for the database lock.
    resetConnection();
  }
  return 0;
}
