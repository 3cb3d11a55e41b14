// Fetching 1,000,000 rows of (integer, integer, double, 32-character text) through SQLFetch and
// SQLGetData, beside the same scan with SQLite's own C API on the same account file, reported
// as rows per second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "main/benchtempdir.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/engine.h"

namespace {

using namespace qbx;

constexpr int64_t kRows = 1000000;
constexpr const char* kQuery = "SELECT A, B, C, D FROM ROWS";

// The account, made once per process.
const std::string& accountRoot() {
  // Both benchmarks read the file made here, so whichever runs first triggers the fill. Any
  // failure aborts, since there would be nothing to measure.
  static const std::string root = [] {
    const std::string pattern = benchtemp::makeDirectory("qbxbench");
    if (pattern.empty()) std::abort();
    AccountSettings settings;
    settings.login = LoginMode::None;
    if (!Account::create(pattern, "BENCH", settings).ok) std::abort();
    // The account object is destroyed when the lambda returns, before either benchmark opens its
    // own connection.
    std::unique_ptr<Account> account;
    if (!Account::open(pattern, "BENCH", &account).ok) std::abort();
    // The recursive query counts i from 1 to kRows. Row 3, for example, holds 3, 21, 1.0 and a
    // 32-digit zero-padded 3; the padding already fills the 32 characters, so substr cuts off the
    // whole alphabet tail. The largest B is 7,000,000, which fits the 32-bit reads below.
    const std::string fill =
        "CREATE TABLE ROWS(A INTEGER, B INTEGER, C DOUBLE, D VARCHAR(32));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO ROWS SELECT i, i * 7, i / 3.0, "
        "substr(printf('%032d', i) || 'abcdefghijklmnopqrstuvwxyzabcdef', 1, 32) FROM n;";
    if (!account->load(fill, {}).ok) std::abort();
    return pattern;
  }();
  return root;
}

void qbxFetch(benchmark::State& state) {
  // The reset comes before installBackend here, and is repeated at the end once the environment is
  // freed.
  resetForTests();
  EngineSettings settings;
  settings.root = accountRoot();
  installBackend(makeEngine(settings));
  HENV env;
  HDBC dbc;
  HSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  // 7 and 5 are the lengths of the two names. No user or password is passed, as the account was
  // made with LoginMode::None.
  if (SQLConnect(dbc, "localqd", 7, "BENCH", 5) != kSuccess) std::abort();
  SQLAllocStmt(dbc, &stmt);
  int64_t rows = 0;
  for (auto _ : state) {
    // Executed from the query text in every iteration, so that work is part of the measured time;
    // the SQLite loop prepares its statement once, outside the timing.
    if (SQLExecDirect(stmt, kQuery, kNts) != kSuccess) std::abort();
    int32_t a = 0, b = 0, indicator = 0;
    double c = 0;
    char d[64];
    while (SQLFetch(stmt) == kSuccess) {
      SQLGetData(stmt, 1, kCLong, &a, 4, &indicator);
      SQLGetData(stmt, 2, kCLong, &b, 4, &indicator);
      SQLGetData(stmt, 3, kCDouble, &c, 8, &indicator);
      SQLGetData(stmt, 4, kCChar, d, sizeof d, &indicator);
      benchmark::DoNotOptimize(a + b + c + d[0]);
      ++rows;
    }
    // Closes only the cursor and keeps the handle, which the next iteration executes again.
    SQLFreeStmt(stmt, kClose);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  SQLFreeEnv(env);
  resetForTests();
}

void sqliteFetch(benchmark::State& state) {
  sqlite3* db = nullptr;
  std::string path = accountRoot() + "/BENCH/account.db";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    char d[64];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      int32_t a = sqlite3_column_int(stmt, 0);
      int32_t b = sqlite3_column_int(stmt, 1);
      double c = sqlite3_column_double(stmt, 2);
      const unsigned char* text = sqlite3_column_text(stmt, 3);
      size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt, 3));
      // Copies at most 63 bytes, leaving room for the terminator: for the 32-character texts, 32
      // bytes are copied and d[32] is set to zero. The copy stands beside the one SQLGetData makes
      // into its caller's buffer.
      std::memcpy(d, text, std::min(n, sizeof d - 1));
      d[std::min(n, sizeof d - 1)] = '\0';
      benchmark::DoNotOptimize(a + b + c + d[0]);
      ++rows;
    }
    // Without the reset the statement would not be put back to its first row for the next
    // iteration.
    sqlite3_reset(stmt);
  }
  // kIsRate divides the total over all iterations by the elapsed time.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

}  // namespace

BENCHMARK(sqliteFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(qbxFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
