// The names a client's statement spells and those it defines for itself, read from its tokens
// where the authorizer asks them. A file of its own because it reads the text as SQLite reads a
// name (strings where a table may stand, common table expressions), which nothing else needs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/literalparams.h"

namespace qbx::engine {

namespace {

// A string's text as SQLite reads it where a name stands ('a''b' is a'b).
std::string unquotedString(const std::string& literal) {
  // Most strings double no quote inside: their inside as it stands.
  if (literal.size() >= 2 && literal.find('\'', 1) == literal.size() - 1) {
    return literal.substr(1, literal.size() - 2);
  }
  std::string text;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    text += literal[i];
    if (literal[i] == '\'' && literal[i + 1] == '\'') ++i;
  }
  return text;
}

// Whether the name at `i` begins a common table expression, `name [( columns )] AS [NOT]
// [MATERIALIZED] (`: also a window's name (`w AS (`), which costs only that name its view.
bool definesTable(const std::vector<Token>& tokens, size_t i) {
  size_t j = i + 1;
  if (j < tokens.size() && isPunct(tokens[j], '(')) {
    for (int open = 0; j < tokens.size(); ++j) {
      if (isPunct(tokens[j], '(')) ++open;
      if (isPunct(tokens[j], ')') && --open == 0) break;
    }
    ++j;
  }
  if (j + 1 >= tokens.size() || !isKeyword(tokens[j], "AS")) return false;
  const Token& next = tokens[j + 1];
  return isPunct(next, '(') || isKeyword(next, "NOT") || isKeyword(next, "MATERIALIZED");
}

bool isNamed(const Token& token) {
  return token.kind == Token::Kind::Word || token.kind == Token::Kind::Quoted ||
         token.kind == Token::Kind::String;
}

// The name a named token stands for where SQLite reads it as one.
std::string nameOf(const Token& token) {
  return token.kind == Token::Kind::String ? unquotedString(token.text) : tokenName(token);
}

// Whether the inside of the quoted `text` is `name` ignoring ASCII case, each closer at which
// `doubled` answers true standing with the next character for one: read where it lies.
template <class Doubled>
bool insideIs(const std::string& text, char close, std::string_view name, Doubled doubled) {
  if (text.size() < 2) return name.empty();
  // The name inside is never longer than what stands between the quotes.
  if (name.size() > text.size() - 2) return false;
  if (close == ']' || text.find(close, 1) == text.size() - 1) {
    return sameNameIgnoringCase(std::string_view(text).substr(1, text.size() - 2), name);
  }
  size_t k = 0;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (k == name.size() || asciiUpper(text[i]) != asciiUpper(name[k])) return false;
    ++k;
    if (doubled(i)) ++i;
  }
  return k == name.size();
}

// nameOf(token) == name ignoring ASCII case, without building the name: the authorizer asks it
// from inside SQLite.
bool nameIs(const Token& token, std::string_view name) {
  const std::string& text = token.text;
  if (token.kind == Token::Kind::Word) return sameNameIgnoringCase(text, name);
  if (token.kind == Token::Kind::String) {
    return insideIs(text, '\'', name,
                    [&](size_t i) { return text[i] == '\'' && text[i + 1] == '\''; });
  }
  const char close = text.front() == '[' ? ']' : text.front();
  return insideIs(text, close, name, [&](size_t i) { return close != ']' && text[i] == close; });
}

// The words after which, at their depth, the statement lists tables (where SQLite reads a string
// as a table's name or alias), and those that end such a list (not the clause words the literal
// pass follows).
constexpr std::string_view kTableListWords[] = {"FROM", "JOIN", "INTO", "UPDATE"};
constexpr std::string_view kTableListEnds[] = {
    "WHERE", "ON",     "USING",  "GROUP",     "HAVING", "ORDER",     "LIMIT",   "WINDOW",
    "UNION", "EXCEPT", "SELECT", "INTERSECT", "VALUES", "SET",       "DEFAULT", "RETURNING"};

bool anyKeyword(const Token& token, std::span<const std::string_view> words) {
  return token.kind == Token::Kind::Word &&
         std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return isKeyword(token, word); });
}

// Calls `visit` with each token that SQLite may read as a name, until it answers true: every
// word and quoted name, and a string only where it stands in a list of tables or beside a name
// (stringBesideName). Elsewhere a string is a value: a literal equal to a view's or a trigger's
// name names neither, and a statement answers alike whatever its values are. Allocates nothing:
// the list state of the first 64 depths is a mask, and a deeper string counts as a name.
template <class Visit>
bool anyWrittenName(const std::vector<Token>& tokens, Visit visit) {
  uint64_t lists = 0;  // bit d: depth d lists tables
  size_t depth = 0;
  auto listing = [&] { return depth >= 64 || ((lists >> depth) & 1) != 0; };
  auto setListing = [&](bool on) {
    if (depth >= 64) return;
    const uint64_t bit = uint64_t{1} << depth;
    lists = on ? lists | bit : lists & ~bit;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (isPunct(token, '(')) {
      const bool outer = listing();
      ++depth;
      setListing(outer);
      continue;
    }
    if (isPunct(token, ')')) {
      if (depth > 0) --depth;
      continue;
    }
    if (anyKeyword(token, kTableListWords)) {
      // IS [NOT] DISTINCT FROM compares.
      setListing(!(i > 0 && isKeyword(tokens[i - 1], "DISTINCT")));
    } else if (anyKeyword(token, kTableListEnds)) {
      setListing(false);
    }
    if (token.kind == Token::Kind::String && !listing() && !stringBesideName(tokens, i)) continue;
    if (isNamed(token) && visit(token)) return true;
  }
  return false;
}

}  // namespace

bool StatementNames::spells(std::string_view name) const {
  if (tokens_ == nullptr) return false;
  return anyWrittenName(*tokens_, [&](const Token& token) { return nameIs(token, name); });
}

bool StatementNames::defines(std::string_view name) const {
  if (tokens_ == nullptr) return false;
  for (size_t i = 0; i < tokens_->size(); ++i) {
    const Token& token = (*tokens_)[i];
    if (isNamed(token) && nameIs(token, name) && definesTable(*tokens_, i)) return true;
  }
  return false;
}

std::vector<std::string> StatementNames::spelled() const {
  std::vector<std::string> names;
  if (tokens_ == nullptr) return names;
  anyWrittenName(*tokens_, [&](const Token& token) {
    names.push_back(nameOf(token));
    return false;
  });
  return names;
}

std::vector<std::string> StatementNames::defined() const {
  std::vector<std::string> names;
  if (tokens_ == nullptr) return names;
  for (size_t i = 0; i < tokens_->size(); ++i) {
    const Token& token = (*tokens_)[i];
    if (isNamed(token) && definesTable(*tokens_, i)) names.push_back(nameOf(token));
  }
  return names;
}

StatementNames namesOf(const std::vector<Token>& tokens) { return StatementNames(&tokens); }

}  // namespace qbx::engine
