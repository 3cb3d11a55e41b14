// The database cursor fetching rows as row packets into a channel that discards what it is
// sent, beside SQLite's own scan of the same query on the same account file and beside the bare
// SQLFetch and SQLGetData loop: what QBX, the cursor's buffers and the packet writer add to the
// scan. Three results: 1,000,000 rows of (integer, integer, double, 32-character text), 200,000
// rows of 16 such columns and 50,000 rows of one 1 KB text. QD_FETCH_BENCH_DIVISOR divides the
// row counts (for a profiler's run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "main/benchtempdir.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "stream/xio.h"
#include "stream/xiotransport.h"

namespace {

using namespace qbx;

constexpr const char* kAccountName = "BENCH";

struct Workload {
  const char* query;
  int16_t columns;
  int64_t rows;
};

int64_t divisor() {
  static const int64_t value = [] {
    const char* text = std::getenv("QD_FETCH_BENCH_DIVISOR");
    const int64_t n = text ? std::atoll(text) : 1;
    return n > 0 ? n : 1;
  }();
  return value;
}

const Workload kFourColumns{"SELECT A, B, C, D FROM ROWS", 4, 1000000 / divisor()};
const Workload kSixteenColumns{
    "SELECT A1, B1, C1, D1, A2, B2, C2, D2, A3, B3, C3, D3, A4, B4, C4, D4 FROM ROWS16", 16,
    200000 / divisor()};
const Workload kLongText{"SELECT T FROM TEXT1K", 1, 50000 / divisor()};

std::string fillScript() {
  const std::string rows = std::to_string(kFourColumns.rows);
  return "CREATE TABLE ROWS(A INTEGER, B INTEGER, C DOUBLE, D VARCHAR(32));"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         rows +
         ") INSERT INTO ROWS SELECT i, i * 7, i / 3.0, printf('%032d', i) FROM n;"
         "CREATE TABLE ROWS16(A1 INTEGER, B1 INTEGER, C1 DOUBLE, D1 VARCHAR(32),"
         " A2 INTEGER, B2 INTEGER, C2 DOUBLE, D2 VARCHAR(32), A3 INTEGER, B3 INTEGER,"
         " C3 DOUBLE, D3 VARCHAR(32), A4 INTEGER, B4 INTEGER, C4 DOUBLE, D4 VARCHAR(32));"
         "INSERT INTO ROWS16 SELECT A, B, C, D, A + 1, B + 1, C + 1, D, A + 2, B + 2, C + 2, D,"
         " A + 3, B + 3, C + 3, D FROM ROWS WHERE A <= " +
         std::to_string(kSixteenColumns.rows) +
         ";"
         "CREATE TABLE TEXT1K(T VARCHAR(1024));"
         "INSERT INTO TEXT1K SELECT printf('%01024d', A) FROM ROWS WHERE A <= " +
         std::to_string(kLongText.rows) + ";";
}

// Ends the run with a word on what failed: a benchmark that aborts silently tells nothing.
void check(bool condition, const std::string& what) {
  if (condition) return;
  std::cerr << "qdcurs_fetch: " << what << " failed\n";
  std::exit(1);
}

// The shipped type information, from the source tree's data folder wherever the build folder is.
std::filesystem::path typeInfoFile() {
  const std::filesystem::path file = std::filesystem::path(QD_DATA) / "typeinfo.zvs";
  check(std::filesystem::exists(file), "finding the type information " + file.string());
  return file;
}

// The account and the type information, made once per process in a directory that becomes the
// working directory (the capsule reads its data file from there).
const std::string& enterAccount() {
  static const std::string root = [] {
    const std::string pattern = benchtemp::makeDirectory("qdcursbench");
    check(!pattern.empty(), "making a temporary directory");
    std::error_code error;
    std::filesystem::copy_file(typeInfoFile(), std::filesystem::path(pattern) / "typeinfo.zvs",
                               error);
    check(!error, "copying the type information into " + pattern);
    AccountSettings settings;
    settings.login = LoginMode::None;
    check(Account::create(pattern, kAccountName, settings).ok, "creating the account");
    std::unique_ptr<Account> account;
    check(Account::open(pattern, kAccountName, &account).ok, "opening the account");
    check(account->load(fillScript(), {}).ok, "loading the rows");
    std::filesystem::current_path(pattern);
    return pattern;
  }();
  return root;
}

// Counts what it is sent and keeps nothing; no status is success, as for every transport.
class DiscardingTransport : public XIOTransport {
 public:
  Ref<Status> receive(uint8_t*, uint32_t, uint32_t* received) override {
    *received = 0;
    return {};
  }
  Ref<Status> send(const uint8_t*, uint32_t count) override {
    bytes += count;
    return {};
  }
  uint64_t bytes = 0;
};

void setRates(benchmark::State& state, int64_t rows, const Workload& work) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  if (rows / state.iterations() != work.rows) state.SkipWithError("wrong row count");
}

// What a client of SQLite does with each value: reads it by its type.
int64_t valueOf(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int(statement, column);
    case SQLITE_FLOAT: return static_cast<int64_t>(sqlite3_column_double(statement, column));
    case SQLITE_NULL: return 0;
    default:
      return sqlite3_column_text(statement, column)[0] + sqlite3_column_bytes(statement, column);
  }
}

// The rows of one scan; a function of its own, so that a profiler can count the scan alone.
[[gnu::noinline]] int64_t scanToTheEnd(sqlite3* db, const Workload& work) {
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, work.query, -1, &statement, nullptr) == SQLITE_OK,
        std::string("SQLite's preparation of ") + work.query);
  int64_t rows = 0;
  int64_t checksum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < work.columns; ++column) checksum += valueOf(statement, column);
    ++rows;
  }
  sqlite3_finalize(statement);
  benchmark::DoNotOptimize(checksum);
  return rows;
}

void sqliteScan(benchmark::State& state, const Workload* work) {
  const std::string path = enterAccount() + "/BENCH/account.db";
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "SQLite's opening of " + path);
  int64_t rows = 0;
  for (auto _ : state) rows += scanToTheEnd(db, *work);
  setRates(state, rows, *work);
  sqlite3_close_v2(db);
}

void cursorFetchToPackets(benchmark::State& state, const Workload* work) {
  enterAccount();
  resetForTests();
  QdCapsule* capsule = nullptr;
  auto database = Ref<Text>::adopt(new Text(kAccountName));
  auto user = Ref<Text>::adopt(new Text("bench"));
  Ref<Status>::adopt(
      QdCapsule::create(&capsule, database.get(), user.get(), user.get(), nullptr, 0, 0));
  check(capsule != nullptr, "making the capsule");
  uint32_t number = 0;
  Cursor* cursor = nullptr;
  check(!capsule->allocateCursor(&number) && !capsule->getCursor(number, &cursor),
        "allocating a cursor");
  auto owned = std::make_unique<DiscardingTransport>();
  DiscardingTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(XIO::kMaxBufferSize);
  auto text = Ref<Text>::adopt(new Text(work->query));
  int64_t rows = 0;
  for (auto _ : state) {
    Ref<Status> status = Ref<Status>::adopt(cursor->execDirect(
        21, nullptr, text.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    check(!status || !status->isFailure(), std::string("ExecDirect of ") + work->query);
    for (;;) {
      int32_t fetched = 0;
      Ref<Status> batch = Ref<Status>::adopt(cursor->fetchToXIO(1000, &fetched, &xio));
      rows += fetched;
      if (batch) break;
    }
  }
  setRates(state, rows, *work);
  state.counters["bytes/row"] = rows ? static_cast<double>(transport->bytes) / rows : 0;
  Ref<Status>::adopt(DBCapsule::destroy(capsule));
  resetForTests();
}

void bareQbxFetch(benchmark::State& state) {
  enterAccount();
  resetForTests();
  HENV env;
  HDBC dbc;
  HSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  check(SQLConnect(dbc, "localqd", 7, kAccountName, 5) == kSuccess, "SQLConnect");
  SQLAllocStmt(dbc, &stmt);
  int64_t rows = 0;
  for (auto _ : state) {
    check(SQLExecDirect(stmt, kFourColumns.query, kNts) == kSuccess, "SQLExecDirect");
    int32_t a = 0, b = 0, indicator = 0;
    double c = 0;
    char d[257];
    while (SQLFetch(stmt) == kSuccess) {
      SQLGetData(stmt, 1, kCLong, &a, 4, &indicator);
      SQLGetData(stmt, 2, kCLong, &b, 4, &indicator);
      SQLGetData(stmt, 3, kCDouble, &c, 8, &indicator);
      SQLGetData(stmt, 4, kCChar, d, 256, &indicator);
      benchmark::DoNotOptimize(a + b + c + d[0]);
      ++rows;
    }
    SQLFreeStmt(stmt, kClose);
  }
  setRates(state, rows, kFourColumns);
  SQLFreeEnv(env);
  resetForTests();
}

}  // namespace

BENCHMARK_CAPTURE(sqliteScan, cols4, &kFourColumns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cursorFetchToPackets, cols4, &kFourColumns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sqliteScan, cols16, &kSixteenColumns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cursorFetchToPackets, cols16, &kSixteenColumns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sqliteScan, text1k, &kLongText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cursorFetchToPackets, text1k, &kLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(bareQbxFetch)->Unit(benchmark::kMillisecond);
