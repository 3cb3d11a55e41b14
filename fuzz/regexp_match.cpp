// Compiles arbitrary bytes as a pattern and matches it on arbitrary bytes, checking that every
// failure is one of the matcher's messages, that sub-matches lie inside the subject, and that a
// pattern of plain letters finds what a plain search finds. Input: the pattern, a NUL byte, the
// subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/regexp/matcher.h"

namespace {

// Longer inputs add nothing the matcher's limits do not already cover, and keep runs quick.
constexpr size_t kMaxInput = 4096;

void check(bool condition) {
  if (!condition) std::abort();
}

bool isMessage(const char* text) {
  for (auto f = static_cast<uint8_t>(rx::Failure::kNullArgument);
       f <= static_cast<uint8_t>(rx::Failure::kTooComplex); ++f) {
    if (std::strcmp(text, rx::messageOf(static_cast<rx::Failure>(f))) == 0) return true;
  }
  return false;
}

bool plainLetters(const std::string& pattern) {
  for (const char c : pattern)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

void checkPositions(const rx::Positions& positions, std::string_view subject) {
  check(positions[0].known());
  for (const rx::Span& span : positions) {
    if (!span.known()) continue;
    check(span.start <= span.end && static_cast<size_t>(span.end) <= subject.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string pattern(input.substr(0, split));
  const std::string subject(split == std::string_view::npos ? "" : input.substr(split + 1));

  rx::MessageBuffer messages;
  rx::ProgramPtr program = rx::compile(pattern.c_str(), messages);
  check(!program == !messages.empty());
  if (!program) {
    check(isMessage(messages.text()));
    return 0;
  }
  rx::Positions positions;
  const bool matched = rx::execute(program.get(), subject, positions, messages);
  if (!messages.empty()) {
    check(!matched && isMessage(messages.text()));
    return 0;
  }
  if (matched) checkPositions(positions, subject);
  if (plainLetters(pattern)) {
    const size_t at = subject.find(pattern);
    check(matched == (at != std::string::npos));
    if (matched) check(static_cast<size_t>(positions[0].start) == at);
  }
  return 0;
}
