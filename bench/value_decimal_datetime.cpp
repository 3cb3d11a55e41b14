// Decimal and DateTime text conversions beside the C library's on the same inputs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "value/datetime.h"
#include "value/decimal.h"

namespace {

// The Decimal benchmarks and their C library peers read this one list, so a change here shifts
// both sides of each comparison.
constexpr std::array<const char*, 6> kNumbers = {
    "42", "12345.67", "-0.000123", "9999999999999.99", "1.5e20", "-31415926.5358979"};

constexpr std::array<const char*, 4> kOdbcTimes = {"1999-12-31 23:59:59", "2001-01-05 09:05:03",
                                                   "1752-09-14 00:00:00", "2038-01-19 03:14:07"};

// The moments of kOdbcTimes in the same order, written month first. 1752 keeps its four digits
// because two could not tell its century, while 99, 01 and 38 leave the century to the parser.
constexpr std::array<const char*, 4> kLocalTimes = {"12/31/99 23:59:59", "01/05/01 09:05:03",
                                                    "09/14/1752 00:00:00", "01/19/38 03:14:07"};

void DecimalParse(benchmark::State& state) {
  for (auto _ : state)
    for (const char* text : kNumbers) {
      // Made anew for each text, so the figure includes building and destroying the Decimal.
      // Passing on its code keeps the compiler from dropping the parse.
      Decimal d(text, nullptr);
      benchmark::DoNotOptimize(d.code());
    }
  // One iteration parses all six texts, so the rate is per text: 1,000 iterations count as 6,000
  // items.
  state.SetItemsProcessed(state.iterations() * kNumbers.size());
}
BENCHMARK(DecimalParse);

void Strtod(benchmark::State& state) {
  for (auto _ : state)
    for (const char* text : kNumbers) benchmark::DoNotOptimize(std::strtod(text, nullptr));
  state.SetItemsProcessed(state.iterations() * kNumbers.size());
}
BENCHMARK(Strtod);

void DecimalFormat(benchmark::State& state) {
  std::array<Decimal, kNumbers.size()> values;
  // Parsing happens before the timed loop, which then measures asString alone.
  for (size_t i = 0; i < kNumbers.size(); ++i) values[i].set(kNumbers[i], 0);
  char buffer[64];
  for (auto _ : state)
    for (const Decimal& d : values) {
      d.asString(buffer, sizeof buffer);
      benchmark::DoNotOptimize(buffer);
    }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(DecimalFormat);

void Snprintf(benchmark::State& state) {
  std::array<double, kNumbers.size()> values;
  for (size_t i = 0; i < kNumbers.size(); ++i) values[i] = std::strtod(kNumbers[i], nullptr);
  char buffer[64];
  for (auto _ : state)
    for (double v : values) {
      // A double carries 15 significant digits back to text: 9999999999999.99 has exactly 15 and
      // returns unchanged, while 1.5e20, its exponent past the precision, prints as 1.5e+20.
      std::snprintf(buffer, sizeof buffer, "%.15g", v);
      benchmark::DoNotOptimize(buffer);
    }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(Snprintf);

// The list is a template argument, so one body serves both notations. Strptime reads kOdbcTimes,
// which makes DateTimeParse/generic its direct counterpart.
template <const std::array<const char*, 4>& kTexts>
void DateTimeParse(benchmark::State& state) {
  for (auto _ : state)
    for (const char* text : kTexts) {
      DateTime d(text, nullptr, 1, 6, 0);
      benchmark::DoNotOptimize(d.fields());
    }
  state.SetItemsProcessed(state.iterations() * kTexts.size());
}
BENCHMARK(DateTimeParse<kOdbcTimes>)->Name("DateTimeParse/generic");
BENCHMARK(DateTimeParse<kLocalTimes>)->Name("DateTimeParse/local");

void Strptime(benchmark::State& state) {
  for (auto _ : state)
    for (const char* text : kOdbcTimes) {
      // Cleared for each text, since strptime need only fill the fields its format names and
      // timegm reads the structure afterwards.
      std::tm tm{};
      benchmark::DoNotOptimize(strptime(text, "%Y-%m-%d %H:%M:%S", &tm));
      benchmark::DoNotOptimize(timegm(&tm));
    }
  state.SetItemsProcessed(state.iterations() * kOdbcTimes.size());
}
BENCHMARK(Strptime);

void DateTimeFormat(benchmark::State& state) {
  // Argument 0 passes a null format and argument 1 passes odbc; the values are parsed alike for
  // both, so only the output format differs.
  const char* fmt = state.range(0) ? "odbc" : nullptr;
  std::vector<DateTime> values;
  values.reserve(kOdbcTimes.size());
  for (const char* text : kOdbcTimes) values.emplace_back(text, "odbc", 1, 6, 0);
  char buffer[72];
  for (auto _ : state)
    for (const DateTime& d : values) {
      d.asString(buffer, sizeof buffer, fmt);
      benchmark::DoNotOptimize(buffer);
    }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(DateTimeFormat)->Arg(0)->Arg(1)->ArgName("odbc");

void Strftime(benchmark::State& state) {
  std::array<std::tm, kOdbcTimes.size()> values{};
  for (size_t i = 0; i < kOdbcTimes.size(); ++i)
    strptime(kOdbcTimes[i], "%Y-%m-%d %H:%M:%S", &values[i]);
  char buffer[72];
  for (auto _ : state)
    for (const std::tm& tm : values) {
      std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
      benchmark::DoNotOptimize(buffer);
    }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(Strftime);

}  // namespace
