// Reading a data file of 10,000 rows in the table-initializer notation, reported as rows per
// second. The rows mix what the server's data files hold: integers, quoted texts, bare words,
// decimals, dates and NULL cells, with a comment now and then.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "object/ref.h"
#include "table/table.h"
#include "table/tableinitparser.h"

namespace {

constexpr int32_t kRows = 10000;

std::string writeDataFile() {
  const auto path = std::filesystem::temp_directory_path() / "bench_tableinit_read.zvs";
  std::ofstream out(path, std::ios::binary);
  out << "/* Generated for the benchmark */\nColumns('id', 'name', 'kind', 'size', 'since', "
         "'note');\n";
  for (int32_t row = 0; row < kRows; ++row) {
    out << row << ", 'name " << row << "', VARCHAR, " << row % 97 << "." << row % 10 << ", 12/"
        << 1 + row % 28 << "/99, ";
    if (row % 10 == 0) out << "/* every tenth row has a comment and an escaped \\x41 */ 'a\\tb'";
    out << ";\n";
  }
  return path.string();
}

void readDataFile(benchmark::State& state) {
  const std::string path = writeDataFile();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    TableInitParser parser(in, true, false, true, false);
    Table* table = nullptr;
    Ref<Status> status = Ref<Status>::adopt(parser.parse(&table));
    Ref<Table> read = Ref<Table>::adopt(table);
    if (status->isFailure() || read->getNumRows() != kRows) {
      state.SkipWithError(status->message());
      break;
    }
    benchmark::DoNotOptimize(read.get());
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(readDataFile)->Unit(benchmark::kMillisecond);
