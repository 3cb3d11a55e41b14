// The literals of a statement as bound parameters (literalparams.h says why it is a file of its
// own). It follows the clause each
// token stands in, depth by depth, and replaces only the literals whose meaning does not depend on
// their text: never in a select list (whose texts name the result's columns), ORDER BY, GROUP BY,
// LIMIT or OFFSET (where an integer is a column's number or a count), nor anywhere nested inside
// those; nor a LIKE or GLOB pattern, which SQLite's plan reads as written.
#include "platform/qbx/rewrite/literalparams.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbx {
namespace {

using Kind = Token::Kind;

enum class Clause : uint8_t { SelectList, From, Where, On, Having, Values, Set, Ordering, Other };

struct ClauseWord {
  std::string_view word;
  Clause clause;
};

// The words that begin a clause at their depth, and the clause each begins: what decides where a
// literal may be bound. Not the lists of the same words elsewhere, which ask other questions of a
// text (parentheses.cpp: which groups hold no plain operand; statementnames.cpp: where a list of
// tables ends).
constexpr std::array<ClauseWord, 26> kClauseBeginnings{{
    {"SELECT", Clause::SelectList}, {"FROM", Clause::From},      {"JOIN", Clause::From},
    {"NATURAL", Clause::From},      {"LEFT", Clause::From},      {"RIGHT", Clause::From},
    {"FULL", Clause::From},         {"INNER", Clause::From},     {"CROSS", Clause::From},
    {"OUTER", Clause::From},        {"WHERE", Clause::Where},    {"ON", Clause::On},
    {"HAVING", Clause::Having},     {"VALUES", Clause::Values},  {"SET", Clause::Set},
    {"GROUP", Clause::Ordering},    {"ORDER", Clause::Ordering}, {"LIMIT", Clause::Ordering},
    {"OFFSET", Clause::Ordering},   {"USING", Clause::Other},    {"UNION", Clause::Other},
    {"INTERSECT", Clause::Other},   {"EXCEPT", Clause::Other},   {"INTO", Clause::Other},
    {"DEFAULT", Clause::Other},     {"INDEXED", Clause::Other},
}};

// Words after which SQLite may read a string as a name (a collation, a type, a table).
constexpr std::array<std::string_view, 3> kNameAfter{"COLLATE", "AS", "IN"};

// Words whose pattern SQLite reads for its LIKE optimisation, as operators and as functions
// (`like('ab%', X)`), and the escape beside it: a pattern bound in place of the literal is read
// again at every step, which prepares the program again each time.
constexpr std::array<std::string_view, 3> kPatternAfter{"LIKE", "GLOB", "ESCAPE"};

// Words whose clauses this pass does not follow: a text holding one is left as it is.
constexpr std::array<std::string_view, 5> kUnfollowedWords{"CONFLICT", "RETURNING", "OVER",
                                                           "WINDOW", "PRAGMA"};

constexpr std::array<std::string_view, 4> kStatementWords{"SELECT", "INSERT", "UPDATE", "DELETE"};

bool replaces(Clause clause) {
  return clause == Clause::Where || clause == Clause::On || clause == Clause::Having ||
         clause == Clause::Values || clause == Clause::Set;
}

// A subquery inside such a clause is part of a column's name or of an ordering: left alone.
bool closesNested(Clause clause) {
  return clause == Clause::SelectList || clause == Clause::Ordering || clause == Clause::Other;
}

std::optional<Clause> clauseOf(const std::vector<Token>& tokens, size_t i) {
  const Token& token = tokens[i];
  if (token.kind != Kind::Word) return std::nullopt;
  for (const ClauseWord& entry : kClauseBeginnings) {
    if (!isKeyword(token, entry.word)) continue;
    // IS [NOT] DISTINCT FROM compares; it begins no clause.
    if (entry.clause == Clause::From && i > 0 && isKeyword(tokens[i - 1], "DISTINCT")) {
      return std::nullopt;
    }
    return entry.clause;
  }
  return std::nullopt;
}

std::optional<LiteralArg> integerLiteral(const std::string& text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  LiteralArg arg;
  arg.integer = true;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), arg.value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return arg;
}

std::optional<LiteralArg> stringLiteral(const std::string& text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  LiteralArg arg;
  arg.text.reserve(text.size() - 2);
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    arg.text += text[i];
    if (text[i] == '\'') ++i;  // the second of a doubled quote
  }
  return arg;
}

std::optional<LiteralArg> literalOf(const Token& token) {
  if (token.kind == Kind::Number) return integerLiteral(token.text);
  if (token.kind == Kind::String) return stringLiteral(token.text);
  return std::nullopt;
}

bool followable(const Rewrite& rw) {
  if (rw.positioned || rw.tokens.empty()) return false;
  // Most prepared texts carry markers and no literal: nothing to follow.
  if (std::none_of(rw.tokens.begin(), rw.tokens.end(), [](const Token& token) {
        return token.kind == Kind::Number || token.kind == Kind::String;
      })) {
    return false;
  }
  if (std::none_of(kStatementWords.begin(), kStatementWords.end(),
                   [&](std::string_view word) { return rw.firstWord == word; })) {
    return false;
  }
  return std::none_of(rw.tokens.begin(), rw.tokens.end(), [](const Token& token) {
    // Markers the rewriter did not number would take numbers SQLite gives by position.
    if (token.kind == Kind::Marker) return token.text.size() < 2 || token.text[0] != '?';
    return token.kind == Kind::Word &&
           std::any_of(kUnfollowedWords.begin(), kUnfollowedWords.end(),
                       [&](std::string_view word) { return isKeyword(token, word); });
  });
}

// Whether the literal at `i` follows LIKE, GLOB or ESCAPE, over any opening parentheses between.
bool isPattern(const std::vector<Token>& tokens, size_t i) {
  while (i > 0 && isPunct(tokens[i - 1], '(')) --i;
  if (i == 0) return false;
  const Token& before = tokens[i - 1];
  return std::any_of(kPatternAfter.begin(), kPatternAfter.end(),
                     [&](std::string_view word) { return isKeyword(before, word); });
}

struct Level {
  Clause clause;
  bool closed;  // nested inside a clause that closesNested
};

// The indexes of the tokens to replace, with their values; false past kMaxLiteralParams.
bool findLiterals(const std::vector<Token>& tokens,
                  std::vector<std::pair<size_t, LiteralArg>>* out) {
  std::vector<Level> levels{{Clause::Other, false}};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (isPunct(token, '(')) {
      const Level& outer = levels.back();
      levels.push_back({outer.clause, outer.closed || closesNested(outer.clause)});
      continue;
    }
    if (isPunct(token, ')')) {
      if (levels.size() > 1) levels.pop_back();
      continue;
    }
    if (std::optional<Clause> clause = clauseOf(tokens, i)) {
      levels.back().clause = *clause;
      continue;
    }
    const Level& level = levels.back();
    if (level.closed || !replaces(level.clause)) continue;
    if (stringBesideName(tokens, i) || isPattern(tokens, i)) continue;
    std::optional<LiteralArg> literal = literalOf(token);
    if (!literal) continue;
    if (out->size() == kMaxLiteralParams) return false;
    out->emplace_back(i, std::move(*literal));
  }
  return true;
}

// `tracked` is `sql` with a column added to its select list: both end alike from the first
// replaced literal on, which stands at `first` in `sql`.
std::string trackedForm(const std::string& sql, const std::string& tracked, const std::string& kept,
                        size_t first) {
  if (tracked.size() < sql.size()) return {};
  const size_t shift = tracked.size() - sql.size();
  if (tracked.compare(first + shift, std::string::npos, sql, first) != 0) return {};
  std::string result;
  result.reserve(first + shift + kept.size() - first);
  result.append(tracked, 0, first + shift);
  result.append(kept, first);
  return result;
}

}  // namespace

bool stringBesideName(const std::vector<Token>& tokens, size_t i) {
  if (i + 1 < tokens.size() && isPunct(tokens[i + 1], '.')) return true;
  if (i == 0) return false;
  const Token& before = tokens[i - 1];
  return isPunct(before, '.') ||
         std::any_of(kNameAfter.begin(), kNameAfter.end(),
                     [&](std::string_view word) { return isKeyword(before, word); });
}

void parameterizeLiterals(Rewrite* rw) {
  rw->literalBoundSql.clear();
  rw->literalBoundTrackedSql.clear();
  rw->literalArgs.clear();
  if (!followable(*rw)) return;
  std::vector<std::pair<size_t, LiteralArg>> found;
  if (!findLiterals(rw->tokens, &found) || found.empty()) return;
  // The text that runs, which joins the tokens one blank apart, with each replaced literal cut
  // out for its parameter: copied in runs between the literals rather than token by token.
  int number = rw->markerCount + static_cast<int>(rw->engineArgs.size());
  size_t firstOffset = 0;
  const std::string& sql = rw->sql;
  std::string& kept = rw->literalBoundSql;
  kept.reserve(sql.size() + 4 * found.size());
  size_t at = 0;      // where token i stands in sql
  size_t copied = 0;  // sql before this is in kept
  for (size_t i = 0, next = 0; next < found.size(); ++i) {
    if (i != 0) ++at;
    const size_t length = rw->tokens[i].text.size();
    if (found[next].first == i) {
      kept.append(sql, copied, at - copied);
      if (next == 0) firstOffset = kept.size();
      kept += '?';
      kept += std::to_string(++number);
      copied = at + length;
      ++next;
    }
    at += length;
  }
  kept.append(sql, copied);
  rw->literalArgs.reserve(found.size());
  for (auto& [index, arg] : found) rw->literalArgs.push_back(std::move(arg));
  if (!rw->trackedSql.empty()) {
    rw->literalBoundTrackedSql = trackedForm(rw->sql, rw->trackedSql, kept, firstOffset);
  }
}

}  // namespace qbx
