// The rewriter's last step: dropping the parentheses that change nothing, so that the
// translator's parenthesised operands do not nest a long condition past SQLite's parser stack.
// A file of its own because it reads the tokens by SQLite's precedence, which no other rewrite
// needs.

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/qbx/rewriter.h"

namespace qbx {

namespace {

using Kind = Token::Kind;
constexpr size_t kNone = static_cast<size_t>(-1);

enum class Role : uint8_t { Other, And, Or };

bool isPunct(const Token& token, std::string_view text) {
  return token.kind == Kind::Punct && token.text == text;
}

template <size_t N>
bool isAnyKeyword(const Token& token, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return isKeyword(token, word); });
}

// Words that end an expression inside a group: a group holding one is a query, a list or a
// clause, never a plain operand.
constexpr std::array<std::string_view, 16> kClauseWords = {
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

class ParenthesesReader {
 public:
  explicit ParenthesesReader(const std::vector<Token>& tokens)
      : t_(tokens), roles_(tokens.size(), Role::Other), groups_(tokens.size()) {}

  std::vector<Token> withoutIdleParentheses() {
    scan();
    markValuesRows();
    std::vector<bool> drop(t_.size(), false);
    for (size_t open = 0; open < t_.size(); ++open) {
      const Group& group = groups_[open];
      if (group.close == kNone) continue;
      if (isIdleAroundToken(open, group) || isIdleAroundOperand(open, group)) {
        drop[open] = drop[group.close] = true;
      }
    }
    std::vector<Token> kept;
    kept.reserve(t_.size());
    int depth = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      if (drop[i]) continue;
      Token token = t_[i];
      if (isPunct(token, ")")) --depth;
      token.depth = depth;
      if (isPunct(token, "(")) ++depth;
      kept.push_back(std::move(token));
    }
    return kept;
  }

 private:
  // Finds each group's end and what its own level holds, and tells the boolean ANDs from the
  // ANDs of BETWEEN.
  void scan() {
    std::vector<Frame> frames(1);
    for (size_t i = 0; i < t_.size(); ++i) {
      const Token& token = t_[i];
      Frame& top = frames.back();
      if (isPunct(token, "(")) {
        frames.push_back(Frame::groupAt(i));
      } else if (isPunct(token, ")")) {
        while (frames.size() > 1 && frames.back().isCase) frames.pop_back();
        if (frames.size() == 1) continue;
        groups_[frames.back().open] = frames.back().group;
        groups_[frames.back().open].close = i;
        frames.pop_back();
      } else if (isKeyword(token, "CASE")) {
        frames.push_back(Frame::caseExpression());
      } else if (isKeyword(token, "END") && top.isCase) {
        frames.pop_back();
      } else if (isKeyword(token, "BETWEEN")) {
        ++top.pendingBetween;
      } else if (isKeyword(token, "AND")) {
        if (top.pendingBetween > 0) {
          --top.pendingBetween;
        } else {
          roles_[i] = Role::And;
          top.group.hasAnd = true;
        }
      } else if (isKeyword(token, "OR")) {
        roles_[i] = Role::Or;
        top.group.hasOr = true;
      } else if (isPunct(token, ",") || isPunct(token, ";") || isAnyKeyword(token, kClauseWords)) {
        top.group.clause = true;
      }
    }
  }

  // The rows of VALUES keep their parentheses: ( 1 ) is a row there, not a value.
  void markValuesRows() {
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
      if (!isKeyword(t_[i], "VALUES")) continue;
      size_t open = i + 1;
      while (open < t_.size() && isPunct(t_[open], "(") && groups_[open].close != kNone) {
        groups_[open].valuesRow = true;
        size_t next = groups_[open].close + 1;
        if (next + 1 >= t_.size() || !isPunct(t_[next], ",")) break;
        open = next + 1;
      }
    }
  }

  const Token* before(size_t open) const { return open == 0 ? nullptr : &t_[open - 1]; }
  const Token* after(size_t close) const {
    return close + 1 < t_.size() ? &t_[close + 1] : nullptr;
  }
  Role roleBefore(size_t open) const { return open == 0 ? Role::Other : roles_[open - 1]; }
  Role roleAfter(size_t close) const {
    return close + 1 < t_.size() ? roles_[close + 1] : Role::Other;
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
      if (dot ? !isPunct(t_[i], ".") : !isNameToken(t_[i])) return false;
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
                               ? !isPunct(*previous, ")") && !isPunct(*previous, ".")
                               : isAnyKeyword(*previous, kOperandWords);
      if (!operandStarts) return false;
    }
    const Token* next = after(group.close);
    return next == nullptr ||
           !(isPunct(*next, "(") || isPunct(*next, ".") || next->kind == Kind::String);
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
    if (previous == nullptr || isPunct(*previous, "(") || isPunct(*previous, ",")) return true;
    if (role == Role::And && roleBefore(open) == Role::Or) return true;
    static constexpr std::array<std::string_view, 6> kStarts = {"WHERE", "ON",   "HAVING",
                                                                "WHEN",  "THEN", "ELSE"};
    return isAnyKeyword(*previous, kStarts);
  }

  bool endsCondition(size_t close, Role role) const {
    const Token* next = after(close);
    if (next == nullptr || isPunct(*next, ")") || isPunct(*next, ",") || isPunct(*next, ";")) {
      return true;
    }
    if (role == Role::And && roleAfter(close) == Role::Or) return true;
    return isAnyKeyword(*next, kConditionEnds);
  }

  const std::vector<Token>& t_;
  std::vector<Role> roles_;
  std::vector<Group> groups_;  // by the index of each group's "("
};

}  // namespace

std::vector<Token> withoutIdleParentheses(const std::vector<Token>& tokens) {
  return ParenthesesReader(tokens).withoutIdleParentheses();
}

}  // namespace qbx
