// The regular-expression matcher of the regexp(3) kind under the Regexp module: compile a pattern
// into a program, execute it on a subject with twenty sub-match positions, and report failures
// as class-lettered messages. It stands on the standard library alone, below every layer of ours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace rx {

// Position 0 is the whole match, 1 to 19 the parenthesised groups by their opening parenthesis.
inline constexpr int32_t kPositions = 20;

// The matched part [start, end) of the subject; -1 when the group took no part.
struct Span {
  int32_t start = -1;
  int32_t end = -1;
  bool known() const { return start >= 0 && end >= 0; }
};
using Positions = std::array<Span, kPositions>;

// Every failure the matcher reports. The message of each starts with its class letter: 'E' for
// an error in the pattern or its use, 'F' for a fatal fault.
enum class Failure : uint8_t {
  kNullArgument,
  kTooBig,
  kOutOfMemory,
  kTooManyGroups,
  kUnmatchedParenthesis,
  kJunkOnEnd,
  kEmptyOperand,
  kNestedRepetition,
  kInvalidRange,
  kUnmatchedBracket,
  kInternalUrp,
  kRepetitionFollowsNothing,
  kTrailingBackslash,
  kNullParameter,
  kCorruptedProgram,
  kMemoryCorruption,
  kCorruptedPointers,
  kInternalFoulup,
  // The work bound was reached before the match was decided.
  kTooComplex,
};

// The class letter and text of a failure, e.g. "Eunmatched ()".
const char* messageOf(Failure failure);

// The matcher's message buffer: empty while all goes well, else the message of the last failure.
// It holds static texts only, so reporting can never fail for want of memory.
class MessageBuffer {
 public:
  void clear() { text_ = ""; }
  void report(Failure failure) { text_ = messageOf(failure); }
  bool empty() const { return *text_ == '\0'; }
  const char* text() const { return text_; }

 private:
  const char* text_ = "";
};

// A compiled pattern. Opaque: only compile makes one and only execute reads it.
struct Program;
struct ProgramDeleter {
  void operator()(Program* program) const noexcept;
};
using ProgramPtr = std::unique_ptr<Program, ProgramDeleter>;

// The program of `pattern` (a NUL-terminated text), or null with the failure in `messages`.
ProgramPtr compile(const char* pattern, MessageBuffer& messages);

// Searches `subject` for the leftmost match, each repetition taking as many characters as it can
// and each alternation its first alternative that leads to a match. True when it matches; the
// positions are then filled. False with nothing in `messages` when there is no match, false with
// a failure when the program or subject is missing or the match needs more work than the bound
// allows (a long backtracking search, or too many pending alternatives).
bool execute(Program* program, std::string_view subject, Positions& positions,
             MessageBuffer& messages);

}  // namespace rx
