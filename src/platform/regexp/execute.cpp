// The matcher's executor: a backtracking run of a compiled program over a subject, leftmost
// first, under a bound on its steps and on its pending alternatives. Apart from the compiler,
// which it needs nothing of.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/regexp/matcher.h"
#include "platform/regexp/program.h"

namespace rx {

namespace {

// Runs a compiled program over a subject and reports where the whole match and its groups lie.
// execute checks its input, then search tries one start after another, and attempt steps through
// the instructions from there, pushing a pending alternative at each choice and taking the latest
// one back through backtrack when an instruction fails. The stack and the group slots live in the
// Program itself, so one program serves one run at a time.
enum class Outcome : uint8_t { kMatch, kNoMatch, kFailure };

class Executor {
 public:
  Executor(Program& program, std::string_view subject)
      : program_(program),
        code_(program.code.data()),
        s_(reinterpret_cast<const unsigned char*>(subject.data())),
        n_(static_cast<int32_t>(subject.size())),
        steps_(kBaseSteps + kStepsPerCharacter * static_cast<int64_t>(subject.size())) {}

  Outcome search() {
    // The start n_ is tried too, since a pattern such as "a*" or "$" matches the empty end of the
    // subject.
    for (int32_t start = 0; start <= n_; ++start) {
      if (program_.firstChar >= 0) {
        start = nextOccurrence(start);
        if (start < 0) return Outcome::kNoMatch;
      }
      const Outcome outcome = attempt(start);
      // A failure ends the search as a match does; an anchored program gets the one attempt at 0.
      if (outcome != Outcome::kNoMatch || program_.anchored) return outcome;
    }
    return Outcome::kNoMatch;
  }

  Failure failure() const { return failure_; }

 private:
  int32_t nextOccurrence(int32_t from) const {
    if (from >= n_) return -1;
    const void* found = std::memchr(s_ + from, program_.firstChar, static_cast<size_t>(n_ - from));
    return found ? static_cast<int32_t>(static_cast<const unsigned char*>(found) - s_) : -1;
  }

  Outcome fail(Failure failure) {
    failure_ = failure;
    return Outcome::kFailure;
  }

  // False means the stack is full, which callers turn into kTooComplex: dropping the alternative
  // instead could miss a match.
  bool push(Backtrack entry) {
    if (program_.stack.size() >= kMaxBacktrack) return false;
    program_.stack.push_back(entry);
    return true;
  }

  bool matchesOne(const Instruction& in, int32_t pos) const {
    if (pos >= n_) return false;
    switch (in.op) {
      case Op::kChar:
        return s_[pos] == in.c;
      case Op::kAny:
        return true;
      // Only kSet is left here, because callers pass one-character instructions, and checkProgram
      // has verified that the set's index exists.
      default:
        return program_.sets[in.x][s_[pos]];
    }
  }

  // How many characters from pos, at most `limit`, the one-character instruction takes in a row.
  int32_t run(const Instruction& in, int32_t pos, int32_t limit) const {
    // Needs no look at the subject: the caller has already cut the limit to the characters left.
    if (in.op == Op::kAny) return limit;
    int32_t count = 0;
    while (count < limit && matchesOne(in, pos + count)) ++count;
    return count;
  }

  // When a literal character follows the repeat, giving back characters only helps where that
  // character stands; the positions skipped count as work all the same.
  void skipHopelessBackOffs(Backtrack& backOff) {
    // For ".*c" over "abcabd" the run takes 6 characters and the back-off starts at 5; it drops to
    // 2, where the "c" stands, and 3 steps are charged.
    const Instruction& next = code_[backOff.pc];
    if (next.op != Op::kChar) return;
    const int32_t from = backOff.pos;
    while (backOff.pos > backOff.limit && s_[backOff.pos] != next.c) --backOff.pos;
    steps_ -= from - backOff.pos;
  }

  // The way back to the latest pending alternative, restoring the group positions recorded
  // since; false when none is left.
  bool backtrack(int32_t& pc, int32_t& pos) {
    auto& stack = program_.stack;
    while (!stack.empty()) {
      Backtrack& top = stack.back();
      switch (top.kind) {
        case Backtrack::Kind::kRestore:
          // In this kind of entry pc holds a slot number and pos its former value. Undoing the
          // latest first brings a slot written twice back to its oldest value.
          program_.slots[top.pc] = top.pos;
          stack.pop_back();
          break;
        case Backtrack::Kind::kResume:
          pc = top.pc;
          pos = top.pos;
          stack.pop_back();
          return true;
        case Backtrack::Kind::kBackOff:
          skipHopelessBackOffs(top);
          pc = top.pc;
          pos = top.pos;
          // The entry stays on the stack until its shortest run has been handed out, so longer
          // runs are tried before shorter ones.
          if (top.pos == top.limit)
            stack.pop_back();
          else
            --top.pos;
          return true;
      }
    }
    return false;
  }

  Outcome attempt(int32_t start) {
    program_.stack.clear();
    program_.slots.fill(-1);
    int32_t pc = 0;
    int32_t pos = start;
    for (;;) {
      // The budget is set once per Executor and spent across its attempts, which bounds the whole
      // search and not just one start.
      if (--steps_ < 0) return fail(Failure::kTooComplex);
      const Instruction& in = code_[pc];
      bool advanced = true;
      switch (in.op) {
        case Op::kChar:
        case Op::kAny:
        case Op::kSet:
          advanced = matchesOne(in, pos);
          if (advanced) {
            ++pos;
            ++pc;
          }
          break;
        case Op::kBol:
          advanced = pos == 0;
          if (advanced) ++pc;
          break;
        case Op::kEol:
          advanced = pos == n_;
          if (advanced) ++pc;
          break;
        case Op::kSplit:
          // The second way waits with the present position while the first is followed, so the
          // order of alternatives in the pattern decides which match wins.
          if (!push({Backtrack::Kind::kResume, in.y, pos})) return fail(Failure::kTooComplex);
          pc = in.x;
          break;
        case Op::kJump:
          pc = in.x;
          break;
        case Op::kSave:
          // The old value is pushed before the slot is overwritten, so that backing out of a group
          // also forgets where it began or ended.
          if (!push({Backtrack::Kind::kRestore, in.x, program_.slots[in.x]}))
            return fail(Failure::kTooComplex);
          program_.slots[in.x] = pos;
          ++pc;
          break;
        case Op::kRepeat: {
          const int32_t room = in.y < 0 ? n_ - pos : std::min(in.y, n_ - pos);
          const int32_t count = run(code_[pc + 1], pos, room);
          steps_ -= count;
          advanced = count >= in.x;
          // For "a+" over "aaab" count is 3 and the least is 1: the match goes on from 3, and the
          // entry offers 2, then 1. A run already at its least length has nothing to give back.
          if (advanced && count > in.x &&
              !push({Backtrack::Kind::kBackOff, pc + 2, pos + count - 1, pos + in.x}))
            return fail(Failure::kTooComplex);
          pos += count;
          pc += 2;
          break;
        }
        case Op::kMatch:
          program_.slots[0] = start;
          program_.slots[1] = pos;
          return Outcome::kMatch;
        default:
          return fail(Failure::kMemoryCorruption);
      }
      // After a failed repeat pc and pos have moved on regardless; backtrack replaces both or the
      // attempt ends.
      if (!advanced && !backtrack(pc, pos)) return Outcome::kNoMatch;
    }
  }

  Program& program_;
  const Instruction* code_;
  const unsigned char* s_;
  int32_t n_;
  int64_t steps_;
  Failure failure_ = Failure::kInternalFoulup;
};

void fillPositions(const Program& program, Positions& positions) {
  for (int32_t i = 0; i < kPositions; ++i) {
    const int32_t start = program.slots[2 * i];
    const int32_t end = program.slots[2 * i + 1];
    // A group the match did not pass through still has -1 in its slots, as group 1 of "(a)|b" over
    // "b", and gets an empty Span.
    positions[i] = start >= 0 && end >= 0 ? Span{start, end} : Span{};
  }
}

}  // namespace

bool execute(Program* program, std::string_view subject, Positions& positions,
             MessageBuffer& messages) {
  positions.fill(Span{});
  // An empty subject is accepted as long as its data pointer is not null.
  if (!program || !subject.data()) {
    messages.report(Failure::kNullParameter);
    return false;
  }
  if (program->magic != kProgramMagic) {
    messages.report(Failure::kCorruptedProgram);
    return false;
  }
  // Positions are int32_t, and search counts one past the last start, so the size must stay below
  // the type's maximum.
  if (subject.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    messages.report(Failure::kTooComplex);
    return false;
  }
  try {
    Executor executor(*program, subject);
    switch (executor.search()) {
      case Outcome::kMatch:
        fillPositions(*program, positions);
        return true;
      case Outcome::kNoMatch:
        // No message here: a plain mismatch and a failure both return false, and only the failure
        // reports.
        return false;
      case Outcome::kFailure:
        messages.report(executor.failure());
        return false;
    }
  } catch (const std::bad_alloc&) {
    messages.report(Failure::kOutOfMemory);
  }
  return false;
}

}  // namespace rx
