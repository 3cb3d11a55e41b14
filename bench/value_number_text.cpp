// Number and Text parsing and formatting beside the bare C library calls on the same inputs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "value/number.h"
#include "value/text.h"

namespace {

// The blanks are part of the input: strtol skips the leading two and stops at the trailing one,
// leaving end on it. TextAsInt32 converts this same text.
constexpr const char* kInteger = "  1234567 ";
constexpr const char* kDouble = "3.14159265358979";

void NumberParseInteger(benchmark::State& state) {
  // One Number takes every parse, so its construction stays outside the timing.
  Number n;
  for (auto _ : state) benchmark::DoNotOptimize(n.parse(kInteger, numbertarget::kLong));
}
BENCHMARK(NumberParseInteger);

void CStrtolInteger(benchmark::State& state) {
  for (auto _ : state) {
    char* end;
    benchmark::DoNotOptimize(std::strtol(kInteger, &end, 10));
  }
}
BENCHMARK(CStrtolInteger);

void NumberParseDouble(benchmark::State& state) {
  Number n;
  for (auto _ : state) benchmark::DoNotOptimize(n.parse(kDouble, numbertarget::kAny));
}
BENCHMARK(NumberParseDouble);

void CStrtodDouble(benchmark::State& state) {
  for (auto _ : state) {
    char* end;
    benchmark::DoNotOptimize(std::strtod(kDouble, &end));
  }
}
BENCHMARK(CStrtodDouble);

void NumberFormatInteger(benchmark::State& state) {
  // The braces give a 32-bit integer argument, matching the %d of CSnprintfInteger on the same
  // value.
  const Number n(int32_t{-1234567});
  char buf[60];
  for (auto _ : state) benchmark::DoNotOptimize(n.asString(buf, sizeof buf));
}
BENCHMARK(NumberFormatInteger);

void CSnprintfInteger(benchmark::State& state) {
  char buf[60];
  for (auto _ : state) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%d", -1234567));
}
BENCHMARK(CSnprintfInteger);

void NumberFormatDouble(benchmark::State& state) {
  const Number n(3.14159265358979);
  char buf[130];
  for (auto _ : state) benchmark::DoNotOptimize(n.asString(buf, sizeof buf));
}
BENCHMARK(NumberFormatDouble);

void CSnprintfDouble(benchmark::State& state) {
  char buf[130];
  // The constant has 15 significant digits, so %.15g prints it back as 3.14159265358979.
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.15g", 3.14159265358979));
}
BENCHMARK(CSnprintfDouble);

void TextAsInt32(benchmark::State& state) {
  // Built before the loop, so the figure covers the conversion and not the making of the Text.
  const Text t(kInteger);
  for (auto _ : state) benchmark::DoNotOptimize(t.asInt32());
}
BENCHMARK(TextAsInt32);

void TextAsDouble(benchmark::State& state) {
  const Text t(kDouble);
  for (auto _ : state) benchmark::DoNotOptimize(t.asDouble());
}
BENCHMARK(TextAsDouble);

void TextSetDouble(benchmark::State& state) {
  // The same Text is set again and again, so from the second iteration on each call replaces an
  // earlier value.
  Text t;
  for (auto _ : state) benchmark::DoNotOptimize(t.set(3.14159265358979));
}
BENCHMARK(TextSetDouble);

void TextSetInteger(benchmark::State& state) {
  Text t;
  for (auto _ : state) benchmark::DoNotOptimize(t.set(int32_t{-1234567}));
}
BENCHMARK(TextSetInteger);

void TextAppendGrowth(benchmark::State& state) {
  for (auto _ : state) {
    // Made inside the loop so that every iteration grows from empty: 1,000 appends of 5 characters
    // end at 5,000. Moved outside, the text would lengthen from one iteration to the next and the
    // timing would drift.
    Text t;
    for (int i = 0; i < 1000; ++i) t.append("word ");
    benchmark::DoNotOptimize(t.getLength());
  }
}
BENCHMARK(TextAppendGrowth);

}  // namespace
