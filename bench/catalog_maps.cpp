// The dictionary maps: 1,000 tables of 20 columns added by find-or-add, then 100,000 keyed
// lookups of the tables' ODBC names, beside std::unordered_map doing the same on the same keys.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/qdodict.h"
#include "object/ref.h"
#include "value/number.h"

namespace {

constexpr int32_t kTables = 1000;
constexpr int32_t kColumns = 20;
constexpr int32_t kLookups = 100000;

struct Names {
  std::vector<Ref<Text>> tables;
  std::vector<Ref<Text>> columns;
  std::vector<std::string> tableStrings;
  Names() {
    for (int32_t t = 0; t < kTables; ++t) {
      // 7919 shares no factor with 1000, so the products modulo 1000 are a permutation: t = 0, 1,
      // 2 give TABLE_0, TABLE_919, TABLE_838. The names are therefore distinct but not added in
      // numeric order. Changing kTables to a multiple of 7919 would make them all collide.
      tableStrings.push_back("TABLE_" + std::to_string((t * 7919) % kTables));
      tables.push_back(Ref<Text>::adopt(new Text(tableStrings.back().c_str())));
    }
    for (int32_t c = 0; c < kColumns; ++c)
      columns.push_back(Ref<Text>::adopt(new Text(("COLUMN_" + std::to_string(c)).c_str())));
  }
};

// Built on the first call and then shared, so both kinds of map get the same keys in the same
// order.
const Names& names() {
  static const Names n;
  return n;
}

// `map` must be the table map that _addSchema gave for this same `dict`.
void fillDictionary(QdODBCDict& dict, IndexedTable* map) {
  auto type = Ref<Text>::adopt(new Text("TABLE"));
  auto sqlType = Ref<Number>::adopt(new Number(int32_t{12}));
  // The array holds bare pointers, so `sqlType` has to outlive the loops below. Only the first of
  // the seven attributes is set.
  Datum* const attributes[7] = {sqlType.get(), nullptr, nullptr, nullptr,
                                nullptr,       nullptr, nullptr};
  for (const Ref<Text>& table : names().tables) {
    IndexedTable* columns = nullptr;
    Ref<Status>::adopt(dict._addTable(map, table.get(), nullptr, nullptr, type.get(), 7, nullptr,
                                      nullptr, &columns, nullptr));
    // Takes over the reference that _addTable returned through `columns` and releases it at the
    // end of each pass, after the last _addColumn has used the raw pointer.
    auto owned = Ref<IndexedTable>::adopt(columns);
    for (int32_t c = 0; c < kColumns; ++c)
      Ref<Status>::adopt(
          dict._addColumn(columns, names().columns[c].get(), attributes, c, nullptr, nullptr));
  }
}

void BM_DictionaryMapsAddAndLookup(benchmark::State& state) {
  for (auto _ : state) {
    // A new dictionary for each iteration, so that every add inserts instead of finding the entry
    // of the iteration before. Its construction and destruction are timed, as are those of the
    // peer's map.
    QdODBCDict dict(nullptr, nullptr, 0);
    IndexedTable* map = nullptr;
    auto schema = Ref<Text>::adopt(new Text("SALES"));
    Ref<Status>::adopt(dict._addSchema(schema.get(), nullptr, nullptr, &map));
    auto tableMap = Ref<IndexedTable>::adopt(map);
    fillDictionary(dict, map);
    int64_t hits = 0;
    // The index wraps at 1,000, so the 100,000 lookups go over every table 100 times, in the order
    // they were added.
    for (int32_t i = 0; i < kLookups; ++i)
      hits += map->lookupRow(*names().tables[i % kTables], 0) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  // 1,000 tables with 20 columns each make 21,000 adds; with the lookups that is 121,000 items per
  // iteration.
  state.SetItemsProcessed(state.iterations() * (kTables * (kColumns + 1) + kLookups));
}

struct PeerTable {
  std::string type;
  int32_t kind;
  std::unordered_map<std::string, int32_t> columns;
};

void BM_UnorderedMapAddAndLookup(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<std::string, PeerTable> map;
    for (const std::string& table : names().tableStrings) {
      // try_emplace is the find-or-add of this side. The reference stays valid through the column
      // loop, which inserts only into the entry's own map.
      PeerTable& entry = map.try_emplace(table, PeerTable{"TABLE", 7, {}}).first->second;
      for (int32_t c = 0; c < kColumns; ++c)
        entry.columns.try_emplace(names().columns[c]->chars(), c);
    }
    int64_t hits = 0;
    for (int32_t i = 0; i < kLookups; ++i)
      hits += map.find(names().tableStrings[i % kTables]) != map.end();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * (kTables * (kColumns + 1) + kLookups));
}

// The two phases apart: find-or-add alone, and lookups alone on a filled map.
void BM_DictionaryMapsLookupOnly(benchmark::State& state) {
  QdODBCDict dict(nullptr, nullptr, 0);
  IndexedTable* map = nullptr;
  auto schema = Ref<Text>::adopt(new Text("SALES"));
  Ref<Status>::adopt(dict._addSchema(schema.get(), nullptr, nullptr, &map));
  auto tableMap = Ref<IndexedTable>::adopt(map);
  // Filled before the loop starts, so only lookupRow and the choice of key are timed.
  fillDictionary(dict, map);
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map->lookupRow(*names().tables[i++ % kTables], 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapLookupOnly(benchmark::State& state) {
  std::unordered_map<std::string, int32_t> map;
  // The lookups need only the keys; the mapped number is never read.
  for (int32_t t = 0; t < kTables; ++t) map.emplace(names().tableStrings[t], t);
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(names().tableStrings[i++ % kTables]));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_DictionaryMapsAddAndLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapAddAndLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryMapsLookupOnly);
BENCHMARK(BM_UnorderedMapLookupOnly);
