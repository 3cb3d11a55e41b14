// The tokenizer: a statement's text split by SQLite's lexical rules into the tokens every
// rewrite, the literal pass and the authority's reading of names work on, and the small questions
// asked of single tokens. A file of its own because it is the one reader of raw text; everything
// after it reads tokens.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "platform/qbx/rewrite/tokens.h"

namespace qbx {

RewriteError syntaxError(std::string message) {
  return RewriteError{"37000", 950011, std::move(message)};
}

RewriteError notCapable(std::string message) {
  return RewriteError{"S1C00", 950010, std::move(message)};
}

namespace {

using Kind = Token::Kind;

// SQLite's classes of a byte, looked up once a character.
enum CharClass : uint8_t { kBlank = 1, kIdStart = 2, kIdChar = 4, kDigit = 8 };

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if (isSqlBlank(static_cast<char>(c))) bits |= kBlank;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80) {
      bits |= kIdStart | kIdChar;
    }
    if (c >= '0' && c <= '9') bits |= kDigit | kIdChar;
    if (c == '$') bits |= kIdChar;
    classes[static_cast<size_t>(c)] = bits;
  }
  return classes;
}();

bool inClass(char c, uint8_t bits) {
  return (kCharClasses[static_cast<unsigned char>(c)] & bits) != 0;
}
bool isSpace(char c) { return inClass(c, kBlank); }
bool isIdStart(unsigned char c) { return inClass(static_cast<char>(c), kIdStart); }
bool isIdChar(unsigned char c) { return inClass(static_cast<char>(c), kIdChar); }
bool isDigit(char c) { return inClass(c, kDigit); }

// Length of a quoted run starting at text[i] with the closing character `close`, doubled
// closers standing for themselves; 0 when it is not closed.
size_t quotedLength(std::string_view text, size_t i, char close) {
  for (size_t j = text.find(close, i + 1); j != std::string_view::npos;
       j = text.find(close, j + 2)) {
    if (close == ']' || j + 1 == text.size() || text[j + 1] != close) return j - i + 1;
  }
  return 0;
}

size_t numberLength(std::string_view text, size_t i) {
  size_t j = i;
  if (text[j] == '0' && j + 1 < text.size() && (text[j + 1] == 'x' || text[j + 1] == 'X')) {
    j += 2;
    while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
  } else {
    while (j < text.size() && isDigit(text[j])) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && isDigit(text[j])) ++j;
    }
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      size_t k = j + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (k < text.size() && isDigit(text[k])) {
        j = k;
        while (j < text.size() && isDigit(text[j])) ++j;
      }
    }
  }
  // Letters glued to a number make SQLite refuse the token; keep them in it.
  while (j < text.size() && isIdChar(static_cast<unsigned char>(text[j]))) ++j;
  return j - i;
}

size_t punctLength(std::string_view text, size_t i) {
  static constexpr char kTwo[][2] = {{'|', '|'}, {'<', '='}, {'>', '='}, {'<', '>'}, {'!', '='},
                                     {'=', '='}, {'<', '<'}, {'>', '>'}, {'-', '>'}};
  if (i + 1 >= text.size()) return 1;
  // Most punctuation ("." and "," above all) begins no two-character operator.
  const char c = text[i];
  if (c != '|' && c != '<' && c != '>' && c != '!' && c != '=' && c != '-') return 1;
  for (const char* two : kTwo) {
    if (text[i] != two[0] || text[i + 1] != two[1]) continue;
    return two[0] == '-' && i + 2 < text.size() && text[i + 2] == '>' ? 3 : 2;
  }
  return 1;
}

// The last token first: it is the one that is seldom the word looked for.
bool lastThreeAre(const std::vector<Token>& tokens, std::string_view a, std::string_view b,
                  std::string_view c) {
  size_t n = tokens.size();
  return n >= 3 && isKeyword(tokens[n - 1], c) && tokens[n - 1].depth == 0 &&
         isKeyword(tokens[n - 2], b) && isKeyword(tokens[n - 3], a);
}

}  // namespace

// The name a word, or a quoted name that doubles no closer inside, stands for, as it lies in the
// token; none where unquoting must build it.
std::optional<std::string_view> plainName(const Token& token) {
  const std::string& text = token.text;
  if (token.kind != Kind::Quoted) return std::string_view(text);
  char close = text.front() == '[' ? ']' : text.front();
  if (text.size() >= 2 && (close == ']' || text.find(close, 1) == text.size() - 1)) {
    return std::string_view(text).substr(1, text.size() - 2);
  }
  return std::nullopt;
}


std::string tokenName(const Token& token) {
  if (auto plain = plainName(token)) return std::string(*plain);
  const std::string& text = token.text;
  char close = text.front() == '[' ? ']' : text.front();
  std::string name;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    name += text[i];
    if (close != ']' && text[i] == close) ++i;
  }
  return name;
}

bool tokenize(std::string_view text, std::vector<Token>* tokens, RewriteError* error,
              size_t* rest) {
  tokens->clear();
  // A token and the blank after it take four characters or more in most texts.
  tokens->reserve(text.size() / 4 + 4);
  int depth = 0;
  bool spaced = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isSpace(c)) {
      spaced = true;
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      spaced = true;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      spaced = true;
      continue;
    }
    Kind kind = Kind::Punct;
    size_t length = 0;
    if ((c == 'x' || c == 'X') && i + 1 < text.size() && text[i + 1] == '\'') {
      length = quotedLength(text, i + 1, '\'');
      if (length == 0) {
        *error = syntaxError("unrecognized token");
        return false;
      }
      ++length;
      kind = Kind::Blob;
    } else if (isIdStart(static_cast<unsigned char>(c))) {
      length = 1;
      while (i + length < text.size() && isIdChar(static_cast<unsigned char>(text[i + length]))) {
        ++length;
      }
      kind = Kind::Word;
    } else if (c == '"' || c == '`' || c == '[') {
      length = quotedLength(text, i, c == '[' ? ']' : c);
      kind = Kind::Quoted;
    } else if (c == '\'') {
      length = quotedLength(text, i, '\'');
      kind = Kind::String;
    } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
      length = numberLength(text, i);
      kind = Kind::Number;
    } else if (c == '?') {
      if (i + 1 < text.size() && isDigit(text[i + 1])) {
        *error = syntaxError("numbered parameters are not accepted");
        return false;
      }
      length = 1;
      kind = Kind::Marker;
    } else if (c == '@') {
      static constexpr std::string_view kAssocRow = "@ASSOC_ROW";
      if (sameNameIgnoringCase(text.substr(i, kAssocRow.size()), kAssocRow) &&
          (i + kAssocRow.size() == text.size() ||
           !isIdChar(static_cast<unsigned char>(text[i + kAssocRow.size()])))) {
        tokens->push_back(Token{Kind::Quoted, "\"@ASSOC_ROW\"", depth, spaced, i});
        i += kAssocRow.size();
        spaced = false;
        continue;
      }
      *error = syntaxError("named parameters are not accepted");
      return false;
    } else if (c == ':' || c == '$' || c == '#') {
      *error = syntaxError("named parameters are not accepted");
      return false;
    } else {
      length = punctLength(text, i);
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '{' || c == '}' ||
          c == '\x7f') {
        *error = syntaxError("unrecognized token");
        return false;
      }
    }
    if (length == 0) {
      *error = syntaxError("unrecognized token");
      return false;
    }
    // A ")" stands at the depth it closes to.
    if (kind == Kind::Punct && c == ')' && --depth < 0) {
      *error = syntaxError("unbalanced parentheses");
      return false;
    }
    // Made where it stays, its text appended to the empty one: no token is built to be moved
    // in, and no assignment's care for overlapping text is taken.
    Token& token = tokens->emplace_back();
    token.kind = kind;
    token.text.append(text.data() + i, length);
    token.depth = depth;
    token.spaced = spaced;
    token.offset = i;
    if (kind == Kind::Punct && c == '(') ++depth;
    i += length;
    spaced = false;
    if (rest != nullptr && lastThreeAre(*tokens, "WHERE", "CURRENT", "OF")) {
      *rest = i;
      return true;
    }
  }
  if (rest != nullptr) *rest = std::string_view::npos;
  return true;
}

namespace {

constexpr std::string_view kRowChangingVerbs[] = {"INSERT", "UPDATE", "DELETE", "REPLACE"};
// What a WITH's common table expressions may lead to, at the depth the WITH stands at.
constexpr std::string_view kVerbsAfterWith[] = {"SELECT", "VALUES", "INSERT",
                                                "UPDATE", "DELETE", "REPLACE"};

template <size_t N>
bool isOneOf(const Token& token, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view word) { return isKeyword(token, word); });
}

}  // namespace

bool changesRowsOnly(const std::vector<Token>& tokens) {
  if (tokens.empty()) return false;
  if (!isKeyword(tokens[0], "WITH")) return isOneOf(tokens[0], kRowChangingVerbs);
  const int depth = tokens[0].depth;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].depth == depth && isOneOf(tokens[i], kVerbsAfterWith)) {
      return isOneOf(tokens[i], kRowChangingVerbs);
    }
  }
  return false;
}

bool isNameToken(const Token& token) {
  return token.kind == Kind::Quoted ||
         (token.kind == Kind::Word &&
          sqlite3_keyword_check(token.text.data(), static_cast<int>(token.text.size())) == 0);
}

void appendJoined(std::string& out, const Token* first, const Token* last) {
  size_t size = out.size();
  for (const Token* token = first; token != last; ++token) size += token->text.size() + 1;
  size_t end = out.size();
  out.resize(size);
  for (const Token* token = first; token != last; ++token) {
    if (end != 0) out[end++] = ' ';
    std::memcpy(out.data() + end, token->text.data(), token->text.size());
    end += token->text.size();
  }
  out.resize(end);
}

void appendJoined(std::string& out, std::string_view text) {
  if (!out.empty()) out += ' ';
  out += text;
}

std::string joinTokens(const std::vector<Token>& tokens) {
  std::string result;
  appendJoined(result, tokens.data(), tokens.data() + tokens.size());
  return result;
}

}  // namespace qbx
