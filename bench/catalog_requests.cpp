// The map-based catalog requests over accounts of 100, 1,000 and 10,000 tables of 10 columns (the
// argument): Tables of every table, Columns of one table and a lookup of an own-schema table the
// maps do not hold (ZV.FINDIT) per request, warm, right after another connection created or
// dropped a table (the refresh merges the change) and right after another connection committed a
// row (no schema changed), and the first load of a new dictionary; beside the engine's own
// listing query (the TablesAssocs template) run and read through QBX in the same run, warm and
// right after another connection's CREATE, and, beside the lookup, SQLite's own reading of what
// the engine reads of the catalog's version, warm and right after another connection's commit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "main/benchtempdir.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/keptmapping.h"
#include "platform/qbx/interface/qbx.h"
#include "table/tableinitparser.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kColumns = 10;
constexpr const char* kPassword = "bench-Secret-1";

std::string createStatements(const std::string& prefix, int32_t from, int32_t to) {
  std::string sql;
  for (int32_t t = from; t < to; ++t) {
    sql += "CREATE TABLE " + prefix + std::to_string(t) + "(C0 INTEGER PRIMARY KEY";
    for (int32_t c = 1; c < kColumns; ++c) sql += ", C" + std::to_string(c) + " VARCHAR(20)";
    sql += ");";
  }
  return sql;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::cerr << "catalog_requests: " << what << " failed\n";
  std::abort();
}

// The working directory of every account of the run.
const std::string& workingDirectory() {
  static const std::string root = [] {
    std::string made = benchtemp::makeDirectory("qdcatalog-bench");
    check(!made.empty(), "temporary directory");
    const fs::path data = fs::path(QD_DATA);
    for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
      fs::copy_file(data / file, fs::path(made) / file);
    check(chdir(made.c_str()) == 0, "working directory");
    return made;
  }();
  return root;
}

// One account of a given number of tables, with its capsule, cursor and dictionary, for the
// whole run.
struct Bench {
  std::string name;
  Ref<Table> syntax;
  QdCapsule* capsule = nullptr;
  Cursor* cursor = nullptr;
  std::unique_ptr<QdODBCDict> dict;
  std::unique_ptr<qbx::Account> account;
  int32_t created = 0;

  explicit Bench(int32_t tables) : name("B" + std::to_string(tables)) {
    workingDirectory();
    check(qbx::Account::create(".", name, {}).ok, "account");
    check(qbx::Account::open(".", name, &account).ok, "open");
    check(account->addUser("bench", kPassword, false).ok, "user");
    check(account->load(createStatements("T", 0, tables), {}).ok, "tables");
    // The tables are moved from the log into the file before anyone reads them, as in an
    // account that has been in use: every case then starts alike, whichever ran before it.
    checkpoint();
    // The other connection's commits do not wait for the disk. A commit that syncs leaves the
    // timed thread idle for as long as the disk takes, which on a loaded machine is long enough
    // for other processes to take the processor's caches: the request after it then ran up to
    // twice as long for the same work, as long as after a sleep of that length. Other
    // connections see a commit alike either way; only its durability differs.
    check(sqlite3_exec(account->database(), "PRAGMA synchronous = NORMAL", nullptr, nullptr,
                       nullptr) == SQLITE_OK,
          "synchronous");

    std::ifstream in("raduzod.zvs");
    std::istringstream text(std::string(std::istreambuf_iterator<char>(in), {}));
    TableInitParser parser(text, true, false, true, false);
    Table* table = nullptr;
    Ref<Status>::adopt(parser.parse(&table));
    syntax = Ref<Table>::adopt(table);
    auto a = Ref<Text>::adopt(new Text(name.c_str()));
    auto u = Ref<Text>::adopt(new Text("bench"));
    auto p = Ref<Text>::adopt(new Text(kPassword));
    Ref<Status>::adopt(QdCapsule::create(&capsule, a.get(), u.get(), p.get(), nullptr, 0, 0));
    check(capsule != nullptr, "connect");
    uint32_t number = 0;
    Ref<Status>::adopt(capsule->allocateCursor(&number));
    Ref<Status>::adopt(capsule->getCursor(number, &cursor));
    check(cursor != nullptr, "cursor");
    dict = newDictionary();
    openPeer();
  }

  std::unique_ptr<QdODBCDict> newDictionary() const {
    auto made = std::make_unique<QdODBCDict>(syntax.get(), nullptr, 0);
    made->setCapsule(capsule);
    return made;
  }

  // Answers one request; the rows it gave.
  int32_t request(QdODBCDict& on, int32_t code, const char* table = nullptr) {
    auto request = Ref<Table>::adopt(new Table(1, 6));
    Ref<Status>::adopt(request->setCell(0, 0, code));
    Ref<Status>::adopt(request->setCell(0, 1, int32_t{0}));
    if (code == 112) Ref<Status>::adopt(request->setCell(0, 2, name.c_str()));
    if (table) Ref<Status>::adopt(request->setCell(0, 4, table));
    Table* rows = nullptr;
    Table* description = nullptr;
    auto status = Ref<Status>::adopt(on.catalogRequest(cursor, request.get(), &rows, &description));
    auto ownedRows = Ref<Table>::adopt(rows);
    Ref<Table>::adopt(description);
    check(!status || status->severity() < 4, "request");
    return ownedRows ? ownedRows->getNumRows() : 0;
  }

  // Another connection's changes: the account keeps a connection of its own.
  void createTable() {
    check(account->load(createStatements("NEW", created, created + 1), {}).ok, "create");
    ++created;
  }

  // Drops the table created last.
  void dropTable() {
    check(account->load("DROP TABLE NEW" + std::to_string(created - 1), {}).ok, "drop");
  }

  void commitRow() {
    ++committed;
    const std::string row = std::to_string(committed);
    check(account->load("INSERT INTO T0 (C0, C1) VALUES (" + row + ", 'row " + row + "')", {}).ok,
          "commit");
  }

  void checkpoint() {
    check(sqlite3_wal_checkpoint_v2(account->database(), "main", SQLITE_CHECKPOINT_TRUNCATE,
                                    nullptr, nullptr) == SQLITE_OK,
          "checkpoint");
  }

  // The own-schema lookup of a name the maps do not hold, which asks ZV.FINDIT every time.
  bool lookUpMissing() {
    static Text missing("NOT_IN_THE_MAPS");
    bool found = true;
    Ref<Status>::adopt(dict->findTable(nullptr, &missing, true, false, &found, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr));
    return found;
  }

  // The dictionary's listing query, run and read through QBX; the rows it gave.
  int32_t runListing(const Text& query) {
    qbx::HSTMT stmt = qbx::kNullHandle;
    qbx::SQLAllocStmt(capsule->getHdbc(), &stmt);
    qbx::SQLExecDirect(stmt, query.chars(), static_cast<int32_t>(query.getLength()));
    char cell[256];
    int32_t indicator = 0;
    int32_t rows = 0;
    while (qbx::SQLFetch(stmt) == qbx::kSuccess) {
      for (int16_t col = 1; col <= 6; ++col)
        qbx::SQLGetData(stmt, col, qbx::kCChar, cell, sizeof cell, &indicator);
      ++rows;
    }
    qbx::SQLFreeStmt(stmt, qbx::kDrop);
    return rows;
  }

  Ref<Text> listingQuery() {
    Text* found = nullptr;
    Ref<Status>::adopt(dict->getTemplate(&templatetype::tablesAssocs(), &found));
    auto query = Ref<Text>::adopt(found);
    check(static_cast<bool>(query), "listing template");
    return query;
  }

  // The peer of the lookup: what the engine reads of the catalog's version (the meta tables'
  // change counter and the schema's version, in one read transaction), through SQLite's own API
  // on the same file, opened as the engine opens it (its file layer and its mapping) and when it
  // does, so that both hold alike what they read of the file.
  void openPeer() {
    check(sqlite3_open_v2((name + "/account.db").c_str(), &peer, SQLITE_OPEN_READONLY,
                          qbx::keptMappingVfs()) == SQLITE_OK,
          "peer connection");
    check(sqlite3_exec(peer, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr) ==
              SQLITE_OK,
          "peer mapping");
    for (const char* sql : {"SELECT serial FROM main.zv_changes", "PRAGMA main.schema_version"})
      check(sqlite3_prepare_v2(peer, sql, -1, &probes.emplace_back(), nullptr) == SQLITE_OK,
            "peer probe");
  }

  int64_t readVersionWithSqlite() {
    int64_t sum = 0;
    for (sqlite3_stmt* probe : probes) {
      check(sqlite3_step(probe) == SQLITE_ROW, "peer read");
      sum += sqlite3_column_int64(probe, 0);
    }
    for (sqlite3_stmt* probe : probes) sqlite3_reset(probe);
    return sum;
  }

  int32_t committed = 0;
  sqlite3* peer = nullptr;
  std::vector<sqlite3_stmt*> probes;
};

Bench& bench(const benchmark::State& state) {
  static std::map<int64_t, Bench*> made;
  Bench*& b = made[state.range(0)];
  if (!b) b = new Bench(static_cast<int32_t>(state.range(0)));
  return *b;
}

// A table in the middle of the account.
std::string middleTable(const benchmark::State& state) {
  return "T" + std::to_string(state.range(0) / 2);
}

void TablesWarm(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  int32_t rows = 0;
  for (auto _ : state) rows = b.request(*b.dict, 111);
  state.counters["rows"] = rows;
}

void ColumnsOneTableWarm(benchmark::State& state) {
  Bench& b = bench(state);
  const std::string table = middleTable(state);
  b.request(*b.dict, 112, table.c_str());
  int32_t rows = 0;
  for (auto _ : state) rows = b.request(*b.dict, 112, table.c_str());
  state.counters["rows"] = rows;
}

// One timed request per iteration, right after another connection's change; `settle`, not timed
// either, undoes the change where it added a table, so that every iteration runs at the same
// number of tables.
template <class Change, class Request, class Settle>
void afterChange(benchmark::State& state, Change change, Request request, Settle settle) {
  int32_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change();
    state.ResumeTiming();
    rows = request();
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}

// Each table created gets a new name and is dropped again after the timed request, which the
// dictionary sees before the next change; the table dropped is one the dictionary has listed.
template <class Request>
void afterCreate(benchmark::State& state, Bench& b, Request request) {
  afterChange(
      state, [&] { b.createTable(); }, request,
      [&] {
        b.dropTable();
        request();
      });
}

template <class Request>
void afterDrop(benchmark::State& state, Bench& b, Request request) {
  afterChange(
      state,
      [&] {
        b.createTable();
        request();
        b.dropTable();
      },
      request, [] {});
}

void TablesAfterCreate(benchmark::State& state) {
  Bench& b = bench(state);
  afterCreate(state, b, [&] { return b.request(*b.dict, 111); });
}

void ColumnsOneTableAfterCreate(benchmark::State& state) {
  Bench& b = bench(state);
  const std::string table = middleTable(state);
  afterCreate(state, b, [&] { return b.request(*b.dict, 112, table.c_str()); });
}

void TablesAfterDrop(benchmark::State& state) {
  Bench& b = bench(state);
  afterDrop(state, b, [&] { return b.request(*b.dict, 111); });
}

void ColumnsOneTableAfterDrop(benchmark::State& state) {
  Bench& b = bench(state);
  const std::string table = middleTable(state);
  afterDrop(state, b, [&] { return b.request(*b.dict, 112, table.c_str()); });
}

// Another connection commits a row between requests: no schema and no meta table changes. The
// first commit a connection sees after it read the schema costs once what its page cache held
// then; `settled` pays it untimed, so that the cases time the requests that follow. It also
// empties the log that the earlier cases' commits filled, so that no checkpoint, with its syncs
// and its copying, falls inside the case's commits.
template <class Request>
void settled(Bench& b, Request request) {
  b.checkpoint();
  request();
  b.commitRow();
  request();
}

// The request after each commit, and untimed the same request again right after it at the same
// version: the warm request, timed in the same moments. Their ratio then stands where the
// machine's load moves between one case and the next, which the two cases' own figures do not.
template <class Request>
void afterDataCommit(benchmark::State& state, Bench& b, Request request) {
  settled(b, request);
  double afterSeconds = 0;
  double warmSeconds = 0;
  auto timed = [&](double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t rows = request();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rows;
  };
  afterChange(
      state, [&] { b.commitRow(); }, [&] { return timed(afterSeconds); },
      [&] { timed(warmSeconds); });
  const double requests = static_cast<double>(state.iterations());
  state.counters["warm_ms"] = 1e3 * warmSeconds / requests;
  state.counters["to_warm"] = warmSeconds > 0 ? afterSeconds / warmSeconds : 0;
}

void TablesAfterDataCommit(benchmark::State& state) {
  Bench& b = bench(state);
  afterDataCommit(state, b, [&] { return b.request(*b.dict, 111); });
}

void ColumnsOneTableAfterDataCommit(benchmark::State& state) {
  Bench& b = bench(state);
  const std::string table = middleTable(state);
  afterDataCommit(state, b, [&] { return b.request(*b.dict, 112, table.c_str()); });
}

void LookupWarm(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  b.lookUpMissing();
  for (auto _ : state) check(!b.lookUpMissing(), "lookup");
}

void LookupAfterDataCommit(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  settled(b, [&] { return b.lookUpMissing(); });
  afterChange(
      state, [&] { b.commitRow(); },
      [&] {
        check(!b.lookUpMissing(), "lookup");
        return 0;
      },
      [] {});
}

void SqliteVersionWarm(benchmark::State& state) {
  Bench& b = bench(state);
  b.readVersionWithSqlite();
  for (auto _ : state) benchmark::DoNotOptimize(b.readVersionWithSqlite());
}

void SqliteVersionAfterDataCommit(benchmark::State& state) {
  Bench& b = bench(state);
  settled(b, [&] { return b.readVersionWithSqlite(); });
  afterChange(
      state, [&] { b.commitRow(); }, [&] { return b.readVersionWithSqlite(); }, [] {});
}

// The refresh alone, as every Tables and Columns request runs it first.
void RefreshWarm(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  for (auto _ : state) Ref<Status>::adopt(b.dict->_loadDictionary(nullptr));
}

// A new dictionary's first Tables request: the first load of the maps and the listing.
void FirstLoadAndTables(benchmark::State& state) {
  Bench& b = bench(state);
  for (auto _ : state) {
    auto fresh = b.newDictionary();
    benchmark::DoNotOptimize(b.request(*fresh, 111));
  }
}

// The peers: the dictionary's listing query itself, run and read through QBX, warm (the
// engine's listing cache answers it) and right after another connection's CREATE (SQLite reads
// the schema again and lists every table). The dictionary is loaded first, so that the peers
// run in a process that holds what the requests' process holds: SQLite's re-reading of the
// schema costs more in a fuller heap.
void EngineListingQuery(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  const Ref<Text> query = b.listingQuery();
  int32_t rows = 0;
  for (auto _ : state) rows = b.runListing(*query);
  state.counters["rows"] = rows;
}

void EngineListingAfterCreate(benchmark::State& state) {
  Bench& b = bench(state);
  b.request(*b.dict, 111);
  const Ref<Text> query = b.listingQuery();
  afterChange(
      state, [&] { b.createTable(); }, [&] { return b.runListing(*query); },
      [&] { b.dropTable(); });
}

}  // namespace

// Each benchmark over the three account sizes, or the two larger ones.
void tableCounts(benchmark::internal::Benchmark* b) {
  for (int64_t tables : {100, 1000, 10000}) b->Arg(tables);
}
void largeTableCounts(benchmark::internal::Benchmark* b) {
  for (int64_t tables : {1000, 10000}) b->Arg(tables);
}

BENCHMARK(EngineListingQuery)->Unit(benchmark::kMillisecond)->Apply(tableCounts);
BENCHMARK(EngineListingAfterCreate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(tableCounts);
BENCHMARK(RefreshWarm)->Unit(benchmark::kMillisecond)->Apply(tableCounts);
BENCHMARK(TablesWarm)->Unit(benchmark::kMillisecond)->Apply(tableCounts);
BENCHMARK(ColumnsOneTableWarm)->Unit(benchmark::kMillisecond)->Apply(tableCounts);
BENCHMARK(LookupWarm)->Unit(benchmark::kMillisecond)->Apply(largeTableCounts);
BENCHMARK(SqliteVersionWarm)->Unit(benchmark::kMillisecond)->Apply(largeTableCounts);
BENCHMARK(TablesAfterCreate)->Unit(benchmark::kMillisecond)->Iterations(20)->Apply(tableCounts);
BENCHMARK(ColumnsOneTableAfterCreate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(tableCounts);
BENCHMARK(TablesAfterDrop)->Unit(benchmark::kMillisecond)->Iterations(20)->Apply(tableCounts);
BENCHMARK(ColumnsOneTableAfterDrop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(tableCounts);
BENCHMARK(TablesAfterDataCommit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Apply(largeTableCounts);
BENCHMARK(ColumnsOneTableAfterDataCommit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Apply(largeTableCounts);
BENCHMARK(LookupAfterDataCommit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(largeTableCounts);
BENCHMARK(SqliteVersionAfterDataCommit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Apply(largeTableCounts);
BENCHMARK(FirstLoadAndTables)->Unit(benchmark::kMillisecond)->Iterations(20)->Apply(tableCounts);
