// Parsing ODBC SQL beside SQLite's statement preparation: 10,000 statements of five kinds (a join
// with the outer-join, function and date escapes, a grouped aggregate, an INSERT with parameters, a
// searched UPDATE and a searched DELETE), each parsed and rendered by one parser reset per
// statement, reported as statements per second and microseconds per statement. The parser's hooks
// are the parser tests' recording parser without its trace, standing in for the translator's: each
// build hook makes the node the translator would (its first token as value, its first two nodes as
// subtrees), so the trees, their rendering and the reset's sweep are the server's, while the
// translator's own work (names, the dictionary) is the translator benchmark's. The peer prepares
// (and finalizes) the equivalent SQL with sqlite3_prepare_v2 on an in-memory database that has the
// tables. Two more runs show where the parser's time goes: the scanner alone, and the parse without
// rendering. Each of the parser's runs also reports the calls into the C allocator per statement
// after a warm-up pass; the scanner's run is the figure for the token texts, which must come to 0
// once the first statements have been scanned.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "parser_recording.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "value/text.h"

// Every object, text block and container of the system is allocated through malloc, calloc or
// realloc (the objects' own operator new and the standard operator new call malloc), so the
// benchmark replaces those three and counts the calls; the blocks still come from the C library.
namespace {
uint64_t allocatorCalls = 0;
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  ++allocatorCalls;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  ++allocatorCalls;
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
  ++allocatorCalls;
  return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}

namespace {

constexpr int kStatements = 10000;

struct Statement {
  std::string odbc;
  std::string sqlite;
};

// Five kinds in turn, each with constants of its own so that no two statements are the same.
const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = [] {
    std::vector<Statement> out;
    out.reserve(kStatements);
    for (int i = 0; out.size() < kStatements; ++i) {
      const std::string n = std::to_string(i);
      const std::string day = "1999-01-" + std::to_string(10 + i % 18);
      out.push_back(
          {"SELECT o.id, {fn UCASE(c.name)}, o.total FROM {oj orders o LEFT OUTER JOIN customers "
           "c ON o.cust = c.id} WHERE o.placed > {d '" +
               day + "'} AND o.total > " + n,
           "SELECT o.id, upper(c.name), o.total FROM orders o LEFT OUTER JOIN customers c ON "
           "o.cust = c.id WHERE o.placed > '" +
               day + "' AND o.total > " + n});
      const std::string grouped = "SELECT cust, COUNT(*), SUM(total) FROM orders WHERE total > " +
                                  n + " GROUP BY cust HAVING COUNT(*) > 1 ORDER BY 2 DESC";
      out.push_back({grouped, grouped});
      const std::string insert =
          "INSERT INTO orders (id, cust, placed, total) VALUES (?, ?, ?, " + n + ")";
      out.push_back({insert, insert});
      out.push_back({"UPDATE orders SET total = total * 2 + " + n +
                         " WHERE cust = ? AND placed < {d '" + day + "'}",
                     "UPDATE orders SET total = total * 2 + " + n +
                         " WHERE cust = ? AND placed < '" + day + "'"});
      const std::string remove = "DELETE FROM orders WHERE total < " + n + " OR cust = ?";
      out.push_back({remove, remove});
    }
    return out;
  }();
  return all;
}

// The texts as the translator receives them: one Text per statement, made before the timing.
std::vector<Ref<Text>> odbcTexts() {
  std::vector<Ref<Text>> texts;
  for (const Statement& s : statements())
    texts.push_back(Ref<Text>::adopt(new Text(s.odbc.c_str())));
  return texts;
}

void report(benchmark::State& state) {
  const double processed = double(kStatements) * double(state.iterations());
  state.counters["statements/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  state.counters["us/statement"] = benchmark::Counter(
      processed / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The allocator calls of one pass over every statement, made after a first pass so that
// the free lists and kept storage are filled, as in a server that has served a few statements.
template <class Pass>
void reportAllocations(benchmark::State& state, Pass&& pass) {
  pass();
  const uint64_t before = allocatorCalls;
  pass();
  state.counters["allocs/statement"] = double(allocatorCalls - before) / kStatements;
}

// Parses and renders every statement; false with the parser's message on the first failure.
bool parseAndRenderAll(RecordingParser& parser, const std::vector<Ref<Text>>& texts,
                       benchmark::State& state) {
  for (const Ref<Text>& text : texts) {
    parser.reset(text.get(), nullptr, nullptr, 0, false);
    if (parser.yyparse() != 0) {
      state.SkipWithError(parser.status()->message());
      return false;
    }
    Cursor* cursor = nullptr;
    Table* extra = nullptr;
    int32_t kind = 0;
    Text* rendered = nullptr;
    parser.output(cursor, kind, extra, rendered);
    benchmark::DoNotOptimize(rendered);
    rendered->release();
  }
  return true;
}

void parseAndRender(benchmark::State& state) {
  const std::vector<Ref<Text>> texts = odbcTexts();
  RecordingParser parser(texts[0].get(), 0, {.trace = false, .callText = false});
  for (auto _ : state)
    if (!parseAndRenderAll(parser, texts, state)) return;
  report(state);
  reportAllocations(state, [&] { parseAndRenderAll(parser, texts, state); });
}

void parseAll(RecordingParser& parser, const std::vector<Ref<Text>>& texts) {
  for (const Ref<Text>& text : texts) {
    parser.reset(text.get(), nullptr, nullptr, 0, false);
    benchmark::DoNotOptimize(parser.yyparse());
  }
}

void parseOnly(benchmark::State& state) {
  const std::vector<Ref<Text>> texts = odbcTexts();
  RecordingParser parser(texts[0].get(), 0, {.trace = false, .callText = false});
  for (auto _ : state) parseAll(parser, texts);
  report(state);
  reportAllocations(state, [&] { parseAll(parser, texts); });
}

void scanAll(ObjectPool& pool, ODBCLexer& lexer, const std::vector<Ref<Text>>& texts) {
  for (const Ref<Text>& text : texts) {
    pool.releaseAll();
    lexer.reset(text->chars(), 0);
    TokenPosition value;
    while (lexer.yylex(&value) > 0) benchmark::DoNotOptimize(value);
  }
}

void scanOnly(benchmark::State& state) {
  const std::vector<Ref<Text>> texts = odbcTexts();
  ObjectPool pool;
  ODBCLexer lexer(&pool, texts[0]->chars(), 0, 128, 254, 1);
  for (auto _ : state) scanAll(pool, lexer, texts);
  report(state);
  reportAllocations(state, [&] { scanAll(pool, lexer, texts); });
}

void sqlitePrepare(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
               "CREATE TABLE orders (id INTEGER PRIMARY KEY, cust INTEGER, placed TEXT, total "
               "NUMERIC)",
               nullptr, nullptr, nullptr);
  for (auto _ : state) {
    for (const Statement& s : statements()) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, s.sqlite.c_str(), static_cast<int>(s.sqlite.size()), &statement,
                             nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
      }
      sqlite3_finalize(statement);
    }
  }
  report(state);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(parseAndRender)->Unit(benchmark::kMillisecond);
BENCHMARK(sqlitePrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(scanOnly)->Unit(benchmark::kMillisecond);
