// The database cursor fetching 1,000,000 rows of (integer, integer, double, 32-character text)
// as row packets into a channel that discards what it is sent, beside the bare SQLFetch and
// SQLGetData loop over the same rows: what the cursor's buffers and the packet writer add.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "main/benchtempdir.h"
#include "platform/qbx/account.h"
#include "platform/qbx/qbx.h"
#include "stream/xio.h"
#include "stream/xiotransport.h"

namespace {

using namespace qbx;

constexpr int64_t kRows = 1000000;
constexpr const char* kQuery = "SELECT A, B, C, D FROM ROWS";
constexpr const char* kAccountName = "BENCH";

// The account and the type information, made once per process in a directory that becomes the
// working directory (the capsule reads its data file from there).
void enterAccount() {
  static const bool made = [] {
    const std::string pattern = benchtemp::makeDirectory("qdcursbench");
    if (pattern.empty()) std::abort();
    std::filesystem::copy_file(std::filesystem::path(__FILE__).parent_path() / "../data/typeinfo.zvs",
                               std::filesystem::path(pattern) / "typeinfo.zvs");
    AccountSettings settings;
    settings.login = LoginMode::None;
    if (!Account::create(pattern, kAccountName, settings).ok) std::abort();
    std::unique_ptr<Account> account;
    if (!Account::open(pattern, kAccountName, &account).ok) std::abort();
    const std::string fill =
        "CREATE TABLE ROWS(A INTEGER, B INTEGER, C DOUBLE, D VARCHAR(32));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO ROWS SELECT i, i * 7, i / 3.0, "
        "substr(printf('%032d', i) || 'abcdefghijklmnopqrstuvwxyzabcdef', 1, 32) FROM n;";
    if (!account->load(fill, {}).ok) std::abort();
    std::filesystem::current_path(pattern);
    return true;
  }();
  (void)made;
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

void cursorFetchToPackets(benchmark::State& state) {
  enterAccount();
  resetForTests();
  QdCapsule* capsule = nullptr;
  auto database = Ref<Text>::adopt(new Text(kAccountName));
  auto user = Ref<Text>::adopt(new Text("bench"));
  Ref<Status>::adopt(
      QdCapsule::create(&capsule, database.get(), user.get(), user.get(), nullptr, 0, 0));
  if (!capsule) std::abort();
  uint32_t number = 0;
  Cursor* cursor = nullptr;
  if (capsule->allocateCursor(&number) || capsule->getCursor(number, &cursor)) std::abort();
  auto owned = std::make_unique<DiscardingTransport>();
  DiscardingTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(XIO::kMaxBufferSize);
  auto text = Ref<Text>::adopt(new Text(kQuery));
  int64_t rows = 0;
  for (auto _ : state) {
    Ref<Status> status = Ref<Status>::adopt(cursor->execDirect(
        21, nullptr, text.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (status && status->isFailure()) std::abort();
    for (;;) {
      int32_t fetched = 0;
      Ref<Status> batch = Ref<Status>::adopt(cursor->fetchToXIO(1000, &fetched, &xio));
      rows += fetched;
      if (batch) break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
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
  if (SQLConnect(dbc, "localqd", 7, kAccountName, 5) != kSuccess) std::abort();
  SQLAllocStmt(dbc, &stmt);
  int64_t rows = 0;
  for (auto _ : state) {
    if (SQLExecDirect(stmt, kQuery, kNts) != kSuccess) std::abort();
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
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  SQLFreeEnv(env);
  resetForTests();
}

}  // namespace

BENCHMARK(bareQbxFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(cursorFetchToPackets)->Unit(benchmark::kMillisecond)->MinTime(2.0);
