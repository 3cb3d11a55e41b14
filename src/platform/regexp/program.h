// The inside of a compiled program: the instruction set that the compiler writes and the
// executor runs, and the limits both keep. Shared by the two halves of the matcher only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/regexp/matcher.h"

namespace rx {

// The largest program compile writes; a longer one is "regexp too big".
inline constexpr int32_t kMaxInstructions = 32767;
// Work allowed to one execute: a fixed allowance plus a share per subject character, so that a
// plain scan of a long subject completes while backtracking cannot run away.
inline constexpr int64_t kBaseSteps = int64_t{1} << 20;
inline constexpr int64_t kStepsPerCharacter = 32;
// Pending alternatives and saved positions of one execute: the depth of its backtracking.
inline constexpr size_t kMaxBacktrack = size_t{1} << 18;

enum class Op : uint8_t {
  kChar,    // c: the character c
  kAny,     // any one character
  kSet,     // x: a character of sets[x]
  kBol,     // the start of the subject
  kEol,     // the end of the subject
  kSplit,   // go on at x; when that fails, at y
  kJump,    // go on at x
  kSave,    // record the position in slot x (2 n the start, 2 n + 1 the end of group n)
  kRepeat,  // the one-character instruction that follows, x to y times (y < 0: no limit), greedy
  kMatch,
};

struct Instruction {
  Op op;
  uint8_t c = 0;
  int32_t x = 0;
  int32_t y = 0;
};

using CharSet = std::bitset<256>;

// What the executor keeps for one pending way back.
struct Backtrack {
  enum class Kind : uint8_t { kResume, kRestore, kBackOff };
  Kind kind;
  // kResume: go on at pc from pos. kRestore: slot pc held pos. kBackOff: a greedy repeat that
  // stopped at pos and may give characters back down to limit, then go on at pc.
  int32_t pc;
  int32_t pos;
  int32_t limit = 0;
};

// Marks a program made by compile; execute refuses anything else as a corrupted program.
inline constexpr uint32_t kProgramMagic = 0x72787031;

struct Program {
  uint32_t magic = kProgramMagic;
  std::vector<Instruction> code;
  std::vector<CharSet> sets;
  // Search shortcuts found at compile time: every match starts at 0 (a leading "^" or ".*"),
  // or every match starts with one known character.
  bool anchored = false;
  int32_t firstChar = -1;
  // Working memory of execute, kept to spare an allocation per call.
  std::vector<Backtrack> stack;
  std::array<int32_t, 2 * kPositions> slots{};
};

}  // namespace rx
