// The rewriter's last step: dropping the parentheses that change nothing, so that the
// translator's parenthesised operands do not nest a long condition past SQLite's parser stack.
// A file of its own because it reads the tokens by SQLite's precedence, which no other rewrite
// needs.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/qbx/rewrite/rewriter.h"

namespace qbx {

namespace {

using Kind = Token::Kind;
constexpr size_t kNone = static_cast<size_t>(-1);

enum class Role : uint8_t { Other, And, Or };

// Most tokens of a translated text are no words: they are let go before the list is walked.
template <size_t N>
bool isAnyKeyword(const Token& token, const std::array<std::string_view, N>& words) {
  return token.kind == Kind::Word &&
         std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return isKeyword(token, word); });
}

// Words that end an expression inside a group: a group holding one is a query, a list or a
// clause, never a plain operand (not the clause words the literal pass follows).
constexpr std::array<std::string_view, 16> kNoOperandWords = {
    "SELECT", "VALUES", "WITH",  "FROM",   "WHERE",     "GROUP",  "HAVING", "ORDER",
    "LIMIT",  "OFFSET", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "AS",     "RETURNING"};

// Words after which an operand starts, so that a single token there needs no parentheses.
// Function names, IN, VALUES, USING, CHECK, DEFAULT, AS and type names are not among them:
// their parentheses are part of the syntax.
constexpr std::array<std::string_view, 21> kOperandWords = {
    "WHERE",   "ON",   "HAVING", "WHEN",   "THEN",     "ELSE",  "CASE",
    "AND",     "OR",   "NOT",    "SELECT", "DISTINCT", "ALL",   "BY",
    "BETWEEN", "LIKE", "GLOB",   "IS",     "ESCAPE",   "LIMIT", "OFFSET"};

// Words before which a condition has ended, whatever operator it had.
constexpr std::array<std::string_view, 16> kConditionEnds = {
    "THEN",  "ELSE",  "END",   "WHEN",   "FROM",      "WHERE",  "GROUP", "HAVING",
    "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "DO",    "RETURNING"};

constexpr std::array<std::string_view, 4> kValueWords = {"NULL", "CURRENT_DATE", "CURRENT_TIME",
                                                         "CURRENT_TIMESTAMP"};

struct Group {
  size_t close = kNone;
  bool hasAnd = false;
  bool hasOr = false;
  bool clause = false;  // a clause word or a comma at the group's own level
  bool valuesRow = false;
};

// One level of the scan: a parenthesised group, a CASE ... END (whose WHEN conditions are not
// the group's), or the statement itself.
struct Frame {
  size_t open = kNone;  // the "(" of a group
  bool isCase = false;
  int pendingBetween = 0;  // the next AND of this level belongs to a BETWEEN
  Group group;

  static Frame groupAt(size_t open) {
    Frame frame;
    frame.open = open;
    return frame;
  }
  static Frame caseExpression() {
    Frame frame;
    frame.isCase = true;
    return frame;
  }
};

// What the scan learns of one token: its role, for a "(" its group, and whether it is dropped.
struct Slot {
  Group group;
  Role role = Role::Other;
  bool idle = false;
};

class ParenthesesReader {
 public:
  explicit ParenthesesReader(const std::vector<Token>& tokens)
      : t_(tokens), slots_(tokens.size()) {}

  // Marks each parenthesis that changes nothing.
  void findIdle() {
    scan();
    if (hasValues_) markValuesRows();
    for (size_t open = 0; open < t_.size(); ++open) {
      const Group& group = slots_[open].group;
      if (group.close == kNone) continue;
      if (isIdleAroundToken(open, group) || isIdleAroundOperand(open, group)) {
        slots_[open].idle = slots_[group.close].idle = true;
      }
    }
  }
  bool idle(size_t i) const { return slots_[i].idle; }

 private:
  // Finds each group's end and what its own level holds, and tells the boolean ANDs from the
  // ANDs of BETWEEN.
  void scan() {
    std::vector<Frame> frames;
    frames.reserve(8);  // the statement's level and a few groups, in one allocation
    frames.emplace_back();
    for (size_t i = 0; i < t_.size(); ++i) {
      const Token& token = t_[i];
      Frame& top = frames.back();
      if (token.kind == Kind::Punct) {
        scanPunct(frames, i);
        continue;
      }
      if (token.kind != Kind::Word) continue;
      if (isKeyword(token, "CASE")) {
        frames.push_back(Frame::caseExpression());
      } else if (isKeyword(token, "END") && top.isCase) {
        frames.pop_back();
      } else if (isKeyword(token, "BETWEEN")) {
        ++top.pendingBetween;
      } else if (isKeyword(token, "AND")) {
        if (top.pendingBetween > 0) {
          --top.pendingBetween;
        } else {
          slots_[i].role = Role::And;
          top.group.hasAnd = true;
        }
      } else if (isKeyword(token, "OR")) {
        slots_[i].role = Role::Or;
        top.group.hasOr = true;
      } else if (isAnyKeyword(token, kNoOperandWords)) {
        top.group.clause = true;
        hasValues_ = hasValues_ || isKeyword(token, "VALUES");
      }
    }
  }

  // A punctuation token of the scan: a group opens or closes, or a comma or ";" makes the
  // group's level a list or a clause.
  void scanPunct(std::vector<Frame>& frames, size_t i) {
    const Token& token = t_[i];
    if (isPunct(token, '(')) {
      frames.push_back(Frame::groupAt(i));
    } else if (isPunct(token, ')')) {
      while (frames.size() > 1 && frames.back().isCase) frames.pop_back();
      if (frames.size() == 1) return;
      Group& group = slots_[frames.back().open].group;
      group = frames.back().group;
      group.close = i;
      frames.pop_back();
    } else if (isPunct(token, ',') || isPunct(token, ';')) {
      frames.back().group.clause = true;
    }
  }

  // The rows of VALUES keep their parentheses: ( 1 ) is a row there, not a value.
  void markValuesRows() {
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
      if (!isKeyword(t_[i], "VALUES")) continue;
      size_t open = i + 1;
      while (open < t_.size() && isPunct(t_[open], '(') && slots_[open].group.close != kNone) {
        slots_[open].group.valuesRow = true;
        size_t next = slots_[open].group.close + 1;
        if (next + 1 >= t_.size() || !isPunct(t_[next], ',')) break;
        open = next + 1;
      }
    }
  }

  const Token* before(size_t open) const { return open == 0 ? nullptr : &t_[open - 1]; }
  const Token* after(size_t close) const {
    return close + 1 < t_.size() ? &t_[close + 1] : nullptr;
  }
  Role roleBefore(size_t open) const { return open == 0 ? Role::Other : slots_[open - 1].role; }
  Role roleAfter(size_t close) const {
    return close + 1 < t_.size() ? slots_[close + 1].role : Role::Other;
  }

  static bool isValueToken(const Token& token) {
    switch (token.kind) {
      case Kind::Quoted:
      case Kind::String:
      case Kind::Number:
      case Kind::Blob:
      case Kind::Marker:
        return true;
      case Kind::Word:
        return isNameToken(token) || isAnyKeyword(token, kValueWords);
      case Kind::Punct:
        return false;
    }
    return false;
  }

  // One value token, or a name qualified once or twice ("t"."c", "s"."t"."c").
  bool holdsOneValue(size_t open, size_t close) const {
    if (close == open + 2) return isValueToken(t_[open + 1]);
    if (close != open + 4 && close != open + 6) return false;
    for (size_t i = open + 1; i < close; ++i) {
      bool dot = (i - open) % 2 == 0;
      if (dot ? !isPunct(t_[i], '.') : !isNameToken(t_[i])) return false;
    }
    return true;
  }

  // ( x ) of one value where an operand stands: after an operator, "(", "," or a word that
  // starts an operand, and not before "(", "." or a string, which would join x to them.
  bool isIdleAroundToken(size_t open, const Group& group) const {
    if (group.valuesRow || !holdsOneValue(open, group.close)) return false;
    const Token* previous = before(open);
    // x NOT ( NULL ) would become the test x NOT NULL.
    if (previous != nullptr && isKeyword(*previous, "NOT") && isKeyword(t_[open + 1], "NULL")) {
      return false;
    }
    if (previous != nullptr) {
      bool operandStarts = previous->kind == Kind::Punct
                               ? !isPunct(*previous, ')') && !isPunct(*previous, '.')
                               : isAnyKeyword(*previous, kOperandWords);
      if (!operandStarts) return false;
    }
    const Token* next = after(group.close);
    return next == nullptr ||
           !(isPunct(*next, '(') || isPunct(*next, '.') || next->kind == Kind::String);
  }

  // ( a AND b ) as an operand of AND, or ( a OR b ) of OR: the same operator on one side, and
  // on the other nothing that binds tighter than it.
  bool isIdleAroundOperand(size_t open, const Group& group) const {
    if (group.clause || group.valuesRow) return false;
    Role role = group.hasOr ? Role::Or : group.hasAnd ? Role::And : Role::Other;
    if (role == Role::Other) return false;
    bool sameBefore = roleBefore(open) == role;
    bool sameAfter = roleAfter(group.close) == role;
    return (sameBefore || sameAfter) && (sameBefore || startsCondition(open, role)) &&
           (sameAfter || endsCondition(group.close, role));
  }

  bool startsCondition(size_t open, Role role) const {
    const Token* previous = before(open);
    if (previous == nullptr || isPunct(*previous, '(') || isPunct(*previous, ',')) return true;
    if (role == Role::And && roleBefore(open) == Role::Or) return true;
    static constexpr std::array<std::string_view, 6> kStarts = {"WHERE", "ON",   "HAVING",
                                                                "WHEN",  "THEN", "ELSE"};
    return isAnyKeyword(*previous, kStarts);
  }

  bool endsCondition(size_t close, Role role) const {
    const Token* next = after(close);
    if (next == nullptr || isPunct(*next, ')') || isPunct(*next, ',') || isPunct(*next, ';')) {
      return true;
    }
    if (role == Role::And && roleAfter(close) == Role::Or) return true;
    return isAnyKeyword(*next, kConditionEnds);
  }

  const std::vector<Token>& t_;
  std::vector<Slot> slots_;  // by token; a group by the index of its "("
  bool hasValues_ = false;   // a VALUES word, whose rows markValuesRows looks for
};

}  // namespace

void dropIdleParentheses(std::vector<Token>* tokens) {
  std::vector<Token>& t = *tokens;
  // Without a group there is nothing to drop.
  bool grouped =
      std::any_of(t.begin(), t.end(), [](const Token& token) { return isPunct(token, '('); });
  std::optional<ParenthesesReader> reader;
  if (grouped) reader.emplace(t).findIdle();
  size_t kept = 0;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (reader && reader->idle(i)) continue;
    if (isPunct(t[i], ')')) --depth;
    t[i].depth = depth;
    if (isPunct(t[i], '(')) ++depth;
    if (kept != i) t[kept] = std::move(t[i]);
    ++kept;
  }
  t.resize(kept);
}

std::vector<Token> withoutIdleParentheses(const std::vector<Token>& tokens) {
  std::vector<Token> kept = tokens;
  dropIdleParentheses(&kept);
  return kept;
}

}  // namespace qbx
