// The matcher's compiler: reads a pattern into a small tree, checks it, and writes the program
// that execute runs. Kept apart from the executor, which needs none of the parsing.
#include <new>
#include <optional>
#include <vector>

#include "platform/regexp/matcher.h"
#include "platform/regexp/program.h"

namespace rx {

namespace {

// A tree larger than this cannot fit the program bound; reading stops there.
constexpr size_t kMaxNodes = 2 * static_cast<size_t>(kMaxInstructions);
constexpr int32_t kNone = -1;

struct Node {
  enum class Kind : uint8_t {
    kEmpty,
    kChar,
    kAny,
    kSet,
    kBol,
    kEol,
    kGroup,
    kConcat,
    kAlternation,
    kRepeat
  };
  Kind kind = Kind::kEmpty;
  uint8_t c = 0;
  // kSet: the set's index; kGroup: the group's number.
  int32_t value = 0;
  // kRepeat: the bounds (max < 0: no limit).
  int32_t min = 0;
  int32_t max = 0;
  std::vector<int32_t> children;
  // Every way through the node consumes at least one character.
  bool width = false;

  static Node of(Kind kind, bool width = false, uint8_t c = 0, int32_t value = 0) {
    Node node;
    node.kind = kind;
    node.width = width;
    node.c = c;
    node.value = value;
    return node;
  }
  bool oneCharacter() const {
    return kind == Kind::kChar || kind == Kind::kAny || kind == Kind::kSet;
  }
};

bool isRepetition(char c) { return c == '*' || c == '+' || c == '?'; }

// Recursive descent over the pattern: alternation of branches, a branch a sequence of pieces, a
// piece an atom with an optional repetition. Nesting is bounded by the group limit.
class Parser {
 public:
  Parser(const char* pattern, std::vector<CharSet>& sets) : p_(pattern), sets_(sets) {}

  // The root of the tree, or kNone with failure() set.
  int32_t parse() {
    const int32_t root = alternation();
    if (root == kNone) return kNone;
    if (*p_ != '\0') return fail(*p_ == ')' ? Failure::kUnmatchedParenthesis : Failure::kJunkOnEnd);
    return root;
  }
  Failure failure() const { return *failure_; }
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  int32_t fail(Failure failure) {
    failure_ = failure;
    return kNone;
  }

  int32_t add(Node node) {
    if (nodes_.size() >= kMaxNodes) return fail(Failure::kTooBig);
    nodes_.push_back(std::move(node));
    return static_cast<int32_t>(nodes_.size() - 1);
  }

  int32_t alternation() {
    Node node = Node::of(Node::Kind::kAlternation, true);
    for (;;) {
      const int32_t b = branch();
      if (b == kNone) return kNone;
      node.width = node.width && nodes_[b].width;
      node.children.push_back(b);
      if (*p_ != '|') break;
      ++p_;
    }
    if (node.children.size() == 1) return node.children.front();
    return add(std::move(node));
  }

  int32_t branch() {
    Node node = Node::of(Node::Kind::kConcat);
    while (*p_ != '\0' && *p_ != '|' && *p_ != ')') {
      const int32_t item = piece();
      if (item == kNone) return kNone;
      node.width = node.width || nodes_[item].width;
      node.children.push_back(item);
    }
    if (node.children.empty()) return add(Node::of(Node::Kind::kEmpty));
    if (node.children.size() == 1) return node.children.front();
    return add(std::move(node));
  }

  int32_t piece() {
    const int32_t operand = atom();
    if (operand == kNone || !isRepetition(*p_)) return operand;
    const char op = *p_++;
    if (!nodes_[operand].width && op != '?') return fail(Failure::kEmptyOperand);
    if (isRepetition(*p_)) return fail(Failure::kNestedRepetition);
    Node node = Node::of(Node::Kind::kRepeat);
    node.min = op == '+' ? 1 : 0;
    node.max = op == '?' ? 1 : -1;
    node.width = node.min > 0;
    node.children.push_back(operand);
    return add(std::move(node));
  }

  int32_t atom() {
    switch (const char c = *p_) {
      case '\0':
      case '|':
      case ')':
        // A branch stops before these, so no atom can begin with one.
        return fail(Failure::kInternalUrp);
      case '*':
      case '+':
      case '?':
        return fail(Failure::kRepetitionFollowsNothing);
      case '^':
        ++p_;
        return add(Node::of(Node::Kind::kBol));
      case '$':
        ++p_;
        return add(Node::of(Node::Kind::kEol));
      case '.':
        ++p_;
        return add(Node::of(Node::Kind::kAny, true));
      case '[':
        ++p_;
        return bracket();
      case '(':
        ++p_;
        return group();
      case '\\':
        ++p_;
        if (*p_ == '\0') return fail(Failure::kTrailingBackslash);
        return literal(*p_++);
      default:
        ++p_;
        return literal(c);
    }
  }

  int32_t literal(char c) {
    return add(Node::of(Node::Kind::kChar, true, static_cast<uint8_t>(c)));
  }

  int32_t group() {
    if (groups_ == kPositions - 1) return fail(Failure::kTooManyGroups);
    const int32_t number = ++groups_;
    const int32_t inner = alternation();
    if (inner == kNone) return kNone;
    if (*p_ != ')') return fail(Failure::kUnmatchedParenthesis);
    ++p_;
    Node node = Node::of(Node::Kind::kGroup);
    node.value = number;
    node.width = nodes_[inner].width;
    node.children.push_back(inner);
    return add(std::move(node));
  }

  // After the "[": an optional "^", then characters and ranges up to the closing "]". A "]"
  // first and a "-" first or last stand for themselves; a backslash is an ordinary character.
  int32_t bracket() {
    const bool negated = *p_ == '^';
    if (negated) ++p_;
    CharSet set;
    for (bool first = true; *p_ != '\0' && (*p_ != ']' || first); first = false) {
      const auto low = static_cast<unsigned char>(*p_++);
      if (p_[0] == '-' && p_[1] != '\0' && p_[1] != ']') {
        const auto high = static_cast<unsigned char>(p_[1]);
        p_ += 2;
        if (low > high) return fail(Failure::kInvalidRange);
        for (unsigned c = low; c <= high; ++c) set.set(c);
      } else {
        set.set(low);
      }
    }
    if (*p_ != ']') return fail(Failure::kUnmatchedBracket);
    ++p_;
    if (negated) set.flip();
    sets_.push_back(set);
    return add(Node::of(Node::Kind::kSet, true, 0, static_cast<int32_t>(sets_.size() - 1)));
  }

  const char* p_;
  std::vector<CharSet>& sets_;
  int32_t groups_ = 0;
  std::vector<Node> nodes_;
  std::optional<Failure> failure_;
};

// Writes the program of a checked tree. Alternatives and repetitions of groups become splits
// that prefer the first way; a repeated single character becomes one repeat instruction, so that
// a long run costs no pending alternative per character.
class Emitter {
 public:
  Emitter(const std::vector<Node>& nodes, std::vector<Instruction>& code)
      : nodes_(nodes), code_(code) {}

  bool emitProgram(int32_t root) { return emit(root) && add({Op::kMatch}) != kNone; }

 private:
  int32_t here() const { return static_cast<int32_t>(code_.size()); }

  int32_t add(Instruction instruction) {
    if (here() >= kMaxInstructions) return kNone;
    code_.push_back(instruction);
    return here() - 1;
  }

  bool emit(int32_t index) {
    const Node& node = nodes_[index];
    switch (node.kind) {
      case Node::Kind::kEmpty:
        return true;
      case Node::Kind::kChar:
        return add({Op::kChar, node.c}) != kNone;
      case Node::Kind::kAny:
        return add({Op::kAny}) != kNone;
      case Node::Kind::kSet:
        return add({Op::kSet, 0, node.value}) != kNone;
      case Node::Kind::kBol:
        return add({Op::kBol}) != kNone;
      case Node::Kind::kEol:
        return add({Op::kEol}) != kNone;
      case Node::Kind::kGroup:
        return add({Op::kSave, 0, 2 * node.value}) != kNone && emit(node.children.front()) &&
               add({Op::kSave, 0, 2 * node.value + 1}) != kNone;
      case Node::Kind::kConcat:
        for (const int32_t child : node.children)
          if (!emit(child)) return false;
        return true;
      case Node::Kind::kAlternation:
        return emitAlternation(node);
      case Node::Kind::kRepeat:
        return emitRepeat(node);
    }
    return false;
  }

  bool emitAlternation(const Node& node) {
    std::vector<int32_t> exits;
    for (size_t i = 0; i + 1 < node.children.size(); ++i) {
      const int32_t split = add({Op::kSplit, 0, here() + 1});
      if (split == kNone || !emit(node.children[i])) return false;
      const int32_t exit = add({Op::kJump});
      if (exit == kNone) return false;
      exits.push_back(exit);
      code_[split].y = here();
    }
    if (!emit(node.children.back())) return false;
    for (const int32_t exit : exits) code_[exit].x = here();
    return true;
  }

  bool emitRepeat(const Node& node) {
    const int32_t operand = node.children.front();
    if (nodes_[operand].oneCharacter())
      return add({Op::kRepeat, 0, node.min, node.max}) != kNone && emit(operand);
    if (node.max < 0 && node.min == 0) {  // loop: split into the operand or past the loop
      const int32_t split = add({Op::kSplit, 0, here() + 1});
      if (split == kNone || !emit(operand) || add({Op::kJump, 0, split}) == kNone) return false;
      code_[split].y = here();
      return true;
    }
    if (node.max < 0) {  // at least once, then as above
      const int32_t start = here();
      if (!emit(operand)) return false;
      return add({Op::kSplit, 0, start, here() + 1}) != kNone;
    }
    const int32_t split = add({Op::kSplit, 0, here() + 1});  // at most once
    if (split == kNone || !emit(operand)) return false;
    code_[split].y = here();
    return true;
  }

  const std::vector<Node>& nodes_;
  std::vector<Instruction>& code_;
};

bool isOneCharacter(Op op) { return op == Op::kChar || op == Op::kAny || op == Op::kSet; }

// The executor trusts the program it is given: every jump lands inside it, every set exists and
// every repeat is followed by the one-character instruction it repeats.
std::optional<Failure> checkProgram(const Program& program) {
  const auto size = static_cast<int32_t>(program.code.size());
  const auto inside = [size](int32_t pc) { return pc >= 0 && pc < size; };
  if (size == 0 || program.code.back().op != Op::kMatch) return Failure::kCorruptedProgram;
  for (int32_t pc = 0; pc < size; ++pc) {
    const Instruction& in = program.code[pc];
    switch (in.op) {
      case Op::kSplit:
        if (!inside(in.x) || !inside(in.y)) return Failure::kCorruptedPointers;
        break;
      case Op::kJump:
        if (!inside(in.x)) return Failure::kCorruptedPointers;
        break;
      case Op::kSet:
        if (in.x < 0 || static_cast<size_t>(in.x) >= program.sets.size())
          return Failure::kCorruptedPointers;
        break;
      case Op::kSave:
        if (in.x < 2 || in.x >= 2 * kPositions) return Failure::kCorruptedPointers;
        break;
      case Op::kRepeat:
        if (!inside(pc + 1) || !isOneCharacter(program.code[pc + 1].op))
          return Failure::kInternalFoulup;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

// Where every match must start: at 0 after a leading "^" or ".*" (a match found later would
// also be found from 0, the ".*" taking the characters before it), or at one known character.
void findShortcuts(Program& program) {
  const Instruction& first = program.code.front();
  const bool anyRun =
      first.op == Op::kRepeat && first.x == 0 && first.y < 0 && program.code[1].op == Op::kAny;
  program.anchored = first.op == Op::kBol || anyRun;
  if (first.op == Op::kChar) program.firstChar = first.c;
  if (first.op == Op::kRepeat && first.x > 0 && program.code[1].op == Op::kChar)
    program.firstChar = program.code[1].c;
}

ProgramPtr compileChecked(const char* pattern, MessageBuffer& messages) {
  ProgramPtr program(new Program);
  Parser parser(pattern, program->sets);
  const int32_t root = parser.parse();
  if (root == kNone) {
    messages.report(parser.failure());
    return nullptr;
  }
  Emitter emitter(parser.nodes(), program->code);
  if (!emitter.emitProgram(root)) {
    messages.report(Failure::kTooBig);
    return nullptr;
  }
  if (const auto fault = checkProgram(*program)) {
    messages.report(*fault);
    return nullptr;
  }
  findShortcuts(*program);
  return program;
}

}  // namespace

ProgramPtr compile(const char* pattern, MessageBuffer& messages) {
  if (!pattern) {
    messages.report(Failure::kNullArgument);
    return nullptr;
  }
  try {
    return compileChecked(pattern, messages);
  } catch (const std::bad_alloc&) {
    messages.report(Failure::kOutOfMemory);
    return nullptr;
  }
}

}  // namespace rx
