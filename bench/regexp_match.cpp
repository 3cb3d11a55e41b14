// The regexp matcher on the server's own patterns (statement starts, the correlation cookie, a
// converted catalog search pattern) beside the C library's regcomp/regexec on the same inputs.
#include <benchmark/benchmark.h>
#include <regex.h>

#include <cstdlib>
#include <string_view>

#include "common/regexp.h"
#include "platform/regexp/matcher.h"
#include "table/table.h"
#include "value/text.h"

namespace {

struct Input {
  const char* pattern;
  const char* subject;
};

// Each pattern means the same to both matchers.
constexpr Input kSelect = {"^[ \t\n\r]*[Ss][Ee][Ll][Ee][Cc][Tt][ \t]+",
                           "  SELECT c.name, o.total FROM customers c, orders o WHERE c.id = o.id"};
constexpr Input kNotSelect = {kSelect.pattern, "UPDATE orders SET total = 0 WHERE id = 7"};
constexpr Input kCookie = {".*-ZVCORL[0-9]+$", "SALES-ORDER_LINES-ZVCORL12"};
constexpr Input kNoCookie = {kCookie.pattern, "CUSTOMER_ORDER_LINES_2024"};
// The search pattern %ORD%LINE_ID, converted for the catalog.
constexpr Input kSearch = {".*ORD.*LINE.ID", "CUSTOMER_ORDER_LINE_ID"};

rx::ProgramPtr compileOurs(const char* pattern) {
  rx::MessageBuffer messages;
  rx::ProgramPtr program = rx::compile(pattern, messages);
  if (!program) std::abort();
  return program;
}

void compileTheirs(regex_t& compiled, const char* pattern) {
  if (regcomp(&compiled, pattern, REG_EXTENDED) != 0) std::abort();
}

void OurExecute(benchmark::State& state, Input input) {
  rx::ProgramPtr program = compileOurs(input.pattern);
  rx::MessageBuffer messages;
  rx::Positions positions;
  const std::string_view subject(input.subject);
  for (auto _ : state)
    benchmark::DoNotOptimize(rx::execute(program.get(), subject, positions, messages));
}

void CRegexec(benchmark::State& state, Input input) {
  regex_t compiled;
  compileTheirs(compiled, input.pattern);
  regmatch_t positions[rx::kPositions];
  for (auto _ : state)
    benchmark::DoNotOptimize(regexec(&compiled, input.subject, rx::kPositions, positions, 0));
  regfree(&compiled);
}

// The catalog compiles every search pattern anew for each name it tests.
void OurCompileAndExecute(benchmark::State& state, Input input) {
  rx::MessageBuffer messages;
  rx::Positions positions;
  const std::string_view subject(input.subject);
  for (auto _ : state) {
    rx::ProgramPtr program = rx::compile(input.pattern, messages);
    benchmark::DoNotOptimize(rx::execute(program.get(), subject, positions, messages));
  }
}

void CRegcompAndRegexec(benchmark::State& state, Input input) {
  regmatch_t positions[rx::kPositions];
  for (auto _ : state) {
    regex_t compiled;
    compileTheirs(compiled, input.pattern);
    benchmark::DoNotOptimize(regexec(&compiled, input.subject, rx::kPositions, positions, 0));
    regfree(&compiled);
  }
}

// The whole module as the server calls it: the sub-match table and its texts included.
void RegexpModuleMatch(benchmark::State& state, Input input) {
  Regexp module(input.pattern);
  Text subject(input.subject);
  for (auto _ : state) {
    Datum* out = nullptr;
    Status* status = Regexp::match(module, &subject, &out);
    benchmark::DoNotOptimize(status);
    if (out) out->release();
    status->release();
  }
}

BENCHMARK_CAPTURE(OurExecute, select, kSelect);
BENCHMARK_CAPTURE(CRegexec, select, kSelect);
BENCHMARK_CAPTURE(OurExecute, not_select, kNotSelect);
BENCHMARK_CAPTURE(CRegexec, not_select, kNotSelect);
BENCHMARK_CAPTURE(OurExecute, cookie, kCookie);
BENCHMARK_CAPTURE(CRegexec, cookie, kCookie);
BENCHMARK_CAPTURE(OurExecute, no_cookie, kNoCookie);
BENCHMARK_CAPTURE(CRegexec, no_cookie, kNoCookie);
BENCHMARK_CAPTURE(OurExecute, search, kSearch);
BENCHMARK_CAPTURE(CRegexec, search, kSearch);
BENCHMARK_CAPTURE(OurCompileAndExecute, search, kSearch);
BENCHMARK_CAPTURE(CRegcompAndRegexec, search, kSearch);
BENCHMARK_CAPTURE(RegexpModuleMatch, select, kSelect);

}  // namespace
