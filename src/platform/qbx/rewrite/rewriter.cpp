// The dialect rewriter: the rewrites of the translator's constructs into SQLite, run over the
// tokens the tokenizer (tokenizer.cpp) made of the text. A file of its own for the rewrites that
// need no file of their own (parentheses, NOT NULL keys and literals have theirs).

#include "platform/qbx/rewrite/rewriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

namespace {

using Kind = Token::Kind;

bool isName(const Token& token) { return isNameToken(token); }

Token word(std::string text, int depth) { return Token{Kind::Word, std::move(text), depth}; }
Token punct(std::string text, int depth) { return Token{Kind::Punct, std::move(text), depth}; }
Token quoted(std::string_view name, int depth) {
  return Token{Kind::Quoted, quoteIdentifier(name), depth};
}

// Index of the ")" that closes the "(" at `open`; tokens.size() when none.
size_t closingParen(const std::vector<Token>& tokens, size_t open) {
  for (size_t i = open + 1; i < tokens.size(); ++i) {
    if (isPunct(tokens[i], ')') && tokens[i].depth == tokens[open].depth) return i;
  }
  return tokens.size();
}

size_t openingParen(const std::vector<Token>& tokens, size_t close) {
  for (size_t i = close; i-- > 0;) {
    if (isPunct(tokens[i], '(') && tokens[i].depth == tokens[close].depth) return i;
  }
  return tokens.size();
}

// Recomputes every token's depth after an edit.
void redepth(std::vector<Token>& tokens) {
  int depth = 0;
  for (Token& token : tokens) {
    if (isPunct(token, ')')) --depth;
    token.depth = depth;
    if (isPunct(token, '(')) ++depth;
  }
}

std::vector<Token> slice(const std::vector<Token>& tokens, size_t from, size_t to) {
  return std::vector<Token>(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                            tokens.begin() + static_cast<std::ptrdiff_t>(to));
}

void append(std::vector<Token>& out, const std::vector<Token>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

std::string join(const std::vector<Token>& tokens) { return joinTokens(tokens); }

// What one look at the tokens finds: a rewrite whose words or marks a text lacks is skipped
// instead of passing over every token for nothing. No rewrite makes another's mark, so the
// look is taken once, before them all.
enum Mark : uint16_t {
  kQualified = 1 << 0,     // a "." (the own schema's qualifier)
  kAssocJoin = 1 << 1,     // the word "_"
  kSimpleWord = 1 << 2,    // MINUS, USER
  kTrailingWord = 1 << 3,  // EXPLAIN, NOWAIT, FOR
  kString = 1 << 4,        // a string literal (a column suffix)
  kFunctionForm = 1 << 5,  // TRIM, SUBSTRING, CAST, zv_table_slists
  kDivision = 1 << 6,      // a "/"
  kQuantifier = 1 << 7,    // ANY, SOME, ALL
  kSavedList = 1 << 8,     // SLIST
  kReference = 1 << 9,     // REFERENCES
};

struct MarkWord {
  std::string_view word;
  Mark mark;
};

constexpr MarkWord kMarkWords[] = {{"_", kAssocJoin},         {"MINUS", kSimpleWord},
                                   {"USER", kSimpleWord},     {"EXPLAIN", kTrailingWord},
                                   {"NOWAIT", kTrailingWord}, {"FOR", kTrailingWord},
                                   {"TRIM", kFunctionForm},   {"SUBSTRING", kFunctionForm},
                                   {"CAST", kFunctionForm},   {"zv_table_slists", kFunctionForm},
                                   {"ANY", kQuantifier},      {"SOME", kQuantifier},
                                   {"ALL", kQuantifier},      {"SLIST", kSavedList},
                                   {"REFERENCES", kReference}};

uint16_t marksOf(const std::vector<Token>& tokens) {
  uint16_t marks = 0;
  for (const Token& token : tokens) {
    if (token.kind == Kind::String) marks |= kString;
    if (isPunct(token, '.')) marks |= kQualified;
    if (isPunct(token, '/')) marks |= kDivision;
    if (token.kind != Kind::Word) continue;
    for (const MarkWord& word : kMarkWords) {
      if (isKeyword(token, word.word)) marks |= word.mark;
    }
  }
  return marks;
}

class Rewriter {
 public:
  Rewriter(const RewriteCatalog& catalog, Rewrite* out, RewriteError* error)
      : catalog_(catalog), out_(*out), error_(*error) {}

  bool run(std::string_view text);

 private:
  bool fail(RewriteError error) {
    error_ = std::move(error);
    return false;
  }
  // Compared as a view: its length first, with no count of the literal's characters.
  bool firstWordIs(std::string_view word) const { return std::string_view(out_.firstWord) == word; }
  int engineParam(std::string value) {
    out_.engineArgs.push_back(std::move(value));
    return out_.markerCount + static_cast<int>(out_.engineArgs.size());
  }
  Token engineMarker(std::string value, int depth) {
    return Token{Kind::Marker, "?" + std::to_string(engineParam(std::move(value))), depth};
  }

  bool oneStatement();
  void numberMarkers();
  void ownSchemaQualifier();
  void assocNames();
  void simpleWords();
  void trailingWords();
  bool columnSuffix();
  bool functionForms();
  bool division();
  bool quantified();
  bool savedLists();
  bool references();
  bool positioned(std::string_view text, size_t rest);
  bool tracking();
  // The database a qualifier names: main, an attach name, or the qualifier as written.
  std::string databaseOf(const std::string& qualifier) const {
    if (sameNameIgnoringCase(qualifier, "main")) return "main";
    auto attached = catalog_.attachedDatabase(qualifier);
    return attached ? *attached : qualifier;
  }
  void indexTable();
  void dropColumnBehaviour();

  // Each rewrite costs a pass over the tokens and the quantified ones copy their subquery, so
  // both the number of rewrites and the size they grow to are bounded.
  bool budget() {
    if (++rewrites_ <= kMaxRewrites && t_.size() <= kMaxTokens) return true;
    return fail(syntaxError("the statement is too complex"));
  }
  static constexpr int kMaxRewrites = 256;
  static constexpr size_t kMaxTokens = 100000;
  int rewrites_ = 0;

  const RewriteCatalog& catalog_;
  Rewrite& out_;
  RewriteError& error_;
  std::vector<Token> t_;
  bool ddl_ = false;
  int quantifierNames_ = 0;
};

bool Rewriter::oneStatement() {
  for (size_t i = 0; i < t_.size(); ++i) {
    if (!isPunct(t_[i], ';')) continue;
    if (i + 1 != t_.size()) return fail(syntaxError("only one statement may be sent"));
    t_.pop_back();
  }
  return true;
}

void Rewriter::numberMarkers() {
  for (Token& token : t_) {
    if (token.kind == Kind::Marker) token.text = "?" + std::to_string(++out_.markerCount);
  }
}

// The own schema's name qualifying a table of main (or the object being created) is `main`.
void Rewriter::ownSchemaQualifier() {
  std::optional<std::string> own;  // asked of the catalog at the first qualified name
  for (size_t i = 0; i + 2 < t_.size(); ++i) {
    if (!isPunct(t_[i + 1], '.') || !isName(t_[i]) || !isName(t_[i + 2])) continue;
    if (i > 0 && isPunct(t_[i - 1], '.')) continue;
    if (!own) own = catalog_.ownSchema();
    auto plain = plainName(t_[i]);
    if (!sameNameIgnoringCase(plain ? *plain : tokenName(t_[i]), *own)) continue;
    bool created = i >= 1 && (isKeyword(t_[i - 1], "TABLE") || isKeyword(t_[i - 1], "VIEW") ||
                              isKeyword(t_[i - 1], "INDEX") || isKeyword(t_[i - 1], "EXISTS"));
    if (created || catalog_.hasTable("main", tokenName(t_[i + 2])) ||
        (i + 4 < t_.size() && isPunct(t_[i + 3], '.'))) {
      t_[i] = word("main", t_[i].depth);
    }
  }
}

// "T"_"A" names the storage table "T@A".
void Rewriter::assocNames() {
  for (size_t i = 0; i + 2 < t_.size(); ++i) {
    if (t_[i].kind == Kind::Quoted && t_[i + 1].kind == Kind::Word && t_[i + 1].text == "_" &&
        !t_[i + 1].spaced && t_[i + 2].kind == Kind::Quoted && !t_[i + 2].spaced) {
      Token joined = quoted(tokenName(t_[i]) + "@" + tokenName(t_[i + 2]), t_[i].depth);
      t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
               t_.begin() + static_cast<std::ptrdiff_t>(i) + 3);
      t_[i] = joined;
    }
  }
}

// MINUS becomes EXCEPT where it stands; USER grows into a call, which rebuilds the tokens.
void Rewriter::simpleWords() {
  auto afterDot = [this](size_t i) { return i > 0 && isPunct(t_[i - 1], '.'); };
  auto isUser = [&](size_t i) {
    return isKeyword(t_[i], "USER") && !afterDot(i) &&
           !(i + 1 < t_.size() && isPunct(t_[i + 1], '('));
  };
  size_t firstUser = 0;
  for (; firstUser < t_.size() && !isUser(firstUser); ++firstUser) {
    Token& token = t_[firstUser];
    if (isKeyword(token, "MINUS") && !afterDot(firstUser)) token = word("EXCEPT", token.depth);
  }
  if (firstUser == t_.size()) return;
  std::vector<Token> result = slice(t_, 0, firstUser);
  for (size_t i = firstUser; i < t_.size(); ++i) {
    const Token& token = t_[i];
    if (isKeyword(token, "MINUS") && !afterDot(i)) {
      result.push_back(word("EXCEPT", token.depth));
    } else if (isUser(i)) {
      bool afterDefault = i > 0 && isKeyword(t_[i - 1], "DEFAULT");
      if (afterDefault) result.push_back(punct("(", token.depth));
      result.push_back(word("zv_user", token.depth));
      result.push_back(punct("(", token.depth));
      result.push_back(punct(")", token.depth));
      if (afterDefault) result.push_back(punct(")", token.depth));
    } else {
      result.push_back(token);
    }
  }
  t_ = std::move(result);
  redepth(t_);
}

// EXPLAIN, NOWAIT and FOR UPDATE [OF ...] at the end of a statement mean nothing to SQLite.
void Rewriter::trailingWords() {
  bool changed = true;
  while (changed && !t_.empty()) {
    changed = false;
    if (t_.back().depth == 0 && (isKeyword(t_.back(), "EXPLAIN") || isKeyword(t_.back(), "NOWAIT"))) {
      t_.pop_back();
      changed = true;
    }
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
      if (t_[i].depth == 0 && isKeyword(t_[i], "FOR") && isKeyword(t_[i + 1], "UPDATE") &&
          firstWordIs("SELECT")) {
        t_.resize(i);
        out_.forUpdate = true;
        changed = true;
        break;
      }
    }
  }
}

// A string right after a column reference is a column suffix SQLite cannot do.
bool Rewriter::columnSuffix() {
  if (ddl_) return true;
  for (size_t i = 1; i < t_.size(); ++i) {
    if (t_[i].kind == Kind::String && isName(t_[i - 1])) {
      return fail(notCapable("column suffixes are not supported"));
    }
  }
  return true;
}

// The calls rewritten below, looked for before their closing parenthesis is.
bool namesFunctionForm(const Token& token) {
  static constexpr std::string_view kForms[] = {"TRIM", "SUBSTRING", "CAST", "zv_table_slists"};
  return std::any_of(std::begin(kForms), std::end(kForms),
                     [&](std::string_view form) { return isKeyword(token, form); });
}

bool Rewriter::functionForms() {
  for (size_t i = 0; i + 1 < t_.size(); ++i) {
    if (!isPunct(t_[i + 1], '(') || (i > 0 && isPunct(t_[i - 1], '.'))) continue;
    if (!namesFunctionForm(t_[i])) continue;
    size_t close = closingParen(t_, i + 1);
    if (close == t_.size()) continue;
    int depth = t_[i].depth;
    if (isKeyword(t_[i], "TRIM") && close > i + 3 &&
        (isKeyword(t_[i + 2], "LEADING") || isKeyword(t_[i + 2], "TRAILING") ||
         isKeyword(t_[i + 2], "BOTH")) &&
        isKeyword(t_[i + 3], "FROM")) {
      const char* function = isKeyword(t_[i + 2], "LEADING")    ? "ltrim"
                             : isKeyword(t_[i + 2], "TRAILING") ? "rtrim"
                                                                : "trim";
      std::vector<Token> replacement = {word(function, depth), punct("(", depth)};
      append(replacement, slice(t_, i + 4, close));
      replacement.push_back(punct(",", depth));
      replacement.push_back(Token{Kind::String, "' '", depth});
      replacement.push_back(punct(")", depth));
      t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i),
               t_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
      t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(),
                replacement.end());
      redepth(t_);
      if (!budget()) return false;
    } else if (isKeyword(t_[i], "SUBSTRING")) {
      size_t from = t_.size(), forWord = t_.size();
      for (size_t j = i + 2; j < close; ++j) {
        if (t_[j].depth != depth + 1) continue;
        if (isKeyword(t_[j], "FROM") && from == t_.size()) from = j;
        if (isKeyword(t_[j], "FOR") && from != t_.size()) forWord = j;
      }
      if (from == t_.size()) continue;
      std::vector<Token> replacement = {word("zv_substring", depth), punct("(", depth)};
      append(replacement, slice(t_, i + 2, from));
      replacement.push_back(punct(",", depth));
      append(replacement, slice(t_, from + 1, std::min(forWord, close)));
      if (forWord != t_.size()) {
        replacement.push_back(punct(",", depth));
        append(replacement, slice(t_, forWord + 1, close));
      }
      replacement.push_back(punct(")", depth));
      t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i),
               t_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
      t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(),
                replacement.end());
      redepth(t_);
      if (!budget()) return false;
    } else if (isKeyword(t_[i], "CAST") && close >= i + 4 && isKeyword(t_[close - 2], "AS") &&
               (isKeyword(t_[close - 1], "DATE") || isKeyword(t_[close - 1], "TIME"))) {
      std::string function = isKeyword(t_[close - 1], "DATE") ? "zv_date" : "zv_time";
      std::vector<Token> replacement = {word(function, depth), punct("(", depth)};
      append(replacement, slice(t_, i + 2, close - 2));
      replacement.push_back(punct(")", depth));
      t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i),
               t_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
      t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(),
                replacement.end());
      redepth(t_);
      if (!budget()) return false;
    } else if (isKeyword(t_[i], "zv_table_slists") && close == i + 3 &&
               t_[i + 2].kind == Kind::Quoted) {
      std::string name = tokenName(t_[i + 2]);
      std::string literal = "'";
      for (char c : name) {
        if (c == '\'') literal += '\'';
        literal += c;
      }
      t_[i + 2] = Token{Kind::String, literal + "'", depth + 1};
    }
  }
  return true;
}

// ( A ) / ( B ) divides with a check for zero.
bool Rewriter::division() {
  for (size_t i = 1; i + 1 < t_.size(); ++i) {
    if (!isPunct(t_[i], '/') || !isPunct(t_[i - 1], ')') || !isPunct(t_[i + 1], '(')) continue;
    size_t open = openingParen(t_, i - 1);
    size_t close = closingParen(t_, i + 1);
    if (open == t_.size() || close == t_.size()) continue;
    int depth = t_[open].depth;
    std::vector<Token> replacement = {word("zv_div", depth), punct("(", depth)};
    append(replacement, slice(t_, open, i));
    replacement.push_back(punct(",", depth));
    append(replacement, slice(t_, i + 1, close + 1));
    replacement.push_back(punct(")", depth));
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(open),
             t_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(open), replacement.begin(),
              replacement.end());
    redepth(t_);
    if (!budget()) return false;
    i = open;
  }
  return true;
}

bool isComparison(const Token& token) {
  static constexpr const char* kOps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "=="};
  if (token.kind != Kind::Punct) return false;
  return std::any_of(std::begin(kOps), std::end(kOps),
                     [&](const char* op) { return token.text == op; });
}

bool stopsOperandScan(const Token& token) {
  for (const char* stop : {"WHERE", "HAVING", "ON", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE",
                           "SELECT"}) {
    if (isKeyword(token, stop)) return true;
  }
  return isPunct(token, ',') || isPunct(token, '(');
}

// x op ANY|SOME|ALL ( S ): IN and NOT IN where they agree, else a CASE over EXISTS tests.
bool Rewriter::quantified() {
  for (size_t i = 1; i + 2 < t_.size(); ++i) {
    if (t_[i].kind != Kind::Word) continue;
    bool any = isKeyword(t_[i], "ANY") || isKeyword(t_[i], "SOME");
    bool all = isKeyword(t_[i], "ALL");
    if ((!any && !all) || !isComparison(t_[i - 1]) || !isPunct(t_[i + 1], '(')) continue;
    size_t op = i - 1;
    size_t close = closingParen(t_, i + 1);
    if (close == t_.size()) continue;
    int depth = t_[op].depth;
    size_t start = op;
    while (start > 0) {
      const Token& previous = t_[start - 1];
      if (previous.depth < depth || (previous.depth == depth && stopsOperandScan(previous))) {
        break;
      }
      if (isPunct(previous, ')')) {
        size_t open = openingParen(t_, start - 1);
        if (open == t_.size()) break;
        start = open;
        continue;
      }
      --start;
    }
    if (start == op) return fail(syntaxError("a quantified comparison needs an operand"));
    std::vector<Token> x = {punct("(", depth)};
    append(x, slice(t_, start, op));
    x.push_back(punct(")", depth));
    std::vector<Token> subquery = slice(t_, i + 1, close + 1);
    std::string opText = t_[op].text;
    std::vector<Token> replacement;
    if ((any && (opText == "=" || opText == "==")) ||
        (all && (opText == "<>" || opText == "!="))) {
      append(replacement, x);
      if (all) replacement.push_back(word("NOT", depth));
      replacement.push_back(word("IN", depth));
      append(replacement, subquery);
    } else {
      auto exists = [&](std::vector<Token> test) {
        std::string name = "zv_q" + std::to_string(++quantifierNames_);
        std::vector<Token> part = {word("EXISTS", depth), punct("(", depth),
                                   word("WITH", depth),   word(name, depth),
                                   punct("(", depth),     word("v", depth),
                                   punct(")", depth),     word("AS", depth)};
        append(part, subquery);
        for (const char* w : {"SELECT", "1", "FROM"}) part.push_back(word(w, depth));
        part.push_back(word(name, depth));
        part.push_back(word("WHERE", depth));
        append(part, test);
        part.push_back(punct(")", depth));
        return part;
      };
      std::vector<Token> comparison = {punct("(", depth)};
      append(comparison, x);
      comparison.push_back(t_[op]);
      comparison.push_back(word("v", depth));
      comparison.push_back(punct(")", depth));
      std::vector<Token> decisive = comparison;
      if (all) {
        decisive.insert(decisive.begin(), word("NOT", depth));
      }
      std::vector<Token> unknown = comparison;
      unknown.push_back(word("IS", depth));
      unknown.push_back(word("NULL", depth));
      replacement = {punct("(", depth), word("CASE", depth), word("WHEN", depth)};
      append(replacement, exists(decisive));
      replacement.push_back(word("THEN", depth));
      replacement.push_back(Token{Kind::Number, all ? "0" : "1", depth});
      replacement.push_back(word("WHEN", depth));
      append(replacement, exists(unknown));
      for (const char* w : {"THEN", "NULL", "ELSE"}) replacement.push_back(word(w, depth));
      replacement.push_back(Token{Kind::Number, all ? "1" : "0", depth});
      replacement.push_back(word("END", depth));
      replacement.push_back(punct(")", depth));
    }
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(start),
             t_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(start), replacement.begin(),
              replacement.end());
    redepth(t_);
    if (!budget()) return false;
    i = start;
  }
  return true;
}

// "T" SLIST "L": the rows of T whose key is an item of saved list L.
bool Rewriter::savedLists() {
  for (size_t i = 1; i + 1 < t_.size(); ++i) {
    if (!isKeyword(t_[i], "SLIST") || !isName(t_[i - 1]) || !isName(t_[i + 1])) continue;
    size_t nameStart = i - 1;
    std::string db = "main";
    if (nameStart >= 2 && isPunct(t_[nameStart - 1], '.') && isName(t_[nameStart - 2])) {
      nameStart -= 2;
      auto attached = catalog_.attachedDatabase(tokenName(t_[nameStart]));
      db = attached ? *attached : tokenName(t_[nameStart]);
    }
    std::string table = tokenName(t_[i - 1]);
    std::string key;
    RewriteError unread;
    if (!catalog_.slistKey(db, table, &key, &unread)) return fail(std::move(unread));
    if (key.empty()) return fail(notCapable("this table cannot take a saved list"));
    int depth = t_[i].depth;
    std::vector<Token> test = {word("CAST", depth), punct("(", depth), quoted(key, depth),
                               word("AS", depth),   word("TEXT", depth), punct(")", depth),
                               word("IN", depth),   punct("(", depth), word("SELECT", depth),
                               word("item_key", depth), word("FROM", depth),
                               word("main", depth), punct(".", depth),
                               word("zv_saved_lists", depth), word("WHERE", depth),
                               word("list_name", depth), punct("=", depth),
                               engineMarker(tokenName(t_[i + 1]), depth), punct(")", depth)};
    std::vector<Token> tableRef = slice(t_, nameStart, i);
    if (firstWordIs("INSERT")) return fail(notCapable("INSERT into a saved list"));
    if (firstWordIs("DELETE") || firstWordIs("UPDATE")) {
      // The target keeps its name; the list test joins the WHERE clause.
      t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i),
               t_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      size_t where = t_.size();
      for (size_t j = 0; j < t_.size(); ++j) {
        if (t_[j].depth == 0 && isKeyword(t_[j], "WHERE")) {
          where = j;
          break;
        }
      }
      std::vector<Token> condition = {punct("(", 0)};
      append(condition, test);
      condition.push_back(punct(")", 0));
      if (where == t_.size()) {
        t_.push_back(word("WHERE", 0));
        append(t_, condition);
      } else {
        condition.push_back(word("AND", 0));
        t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(where) + 1, condition.begin(),
                  condition.end());
      }
      redepth(t_);
      return true;
    }
    std::vector<Token> replacement = {punct("(", depth), word("SELECT", depth), punct("*", depth),
                                      word("FROM", depth)};
    append(replacement, tableRef);
    replacement.push_back(word("WHERE", depth));
    append(replacement, test);
    replacement.push_back(punct(")", depth));
    bool hasAlias = i + 2 < t_.size() && (isName(t_[i + 2]) || isKeyword(t_[i + 2], "AS"));
    if (!hasAlias) replacement.push_back(quoted(table, depth));
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(nameStart),
             t_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(nameStart), replacement.begin(),
              replacement.end());
    redepth(t_);
    if (!budget()) return false;
    i = nameStart;
  }
  return true;
}

// SQLite's REFERENCES takes a bare name in the new table's own database.
bool Rewriter::references() {
  if (!ddl_) return true;
  std::string ownDb = "main";
  for (size_t i = 0; i + 3 < t_.size(); ++i) {
    if (isKeyword(t_[i], "TABLE") && isName(t_[i + 1]) && isPunct(t_[i + 2], '.')) {
      std::string q = tokenName(t_[i + 1]);
      auto attached = catalog_.attachedDatabase(q);
      ownDb = sameNameIgnoringCase(q, "main") ? "main" : attached ? *attached : q;
      break;
    }
  }
  for (size_t i = 0; i + 3 < t_.size(); ++i) {
    if (!isKeyword(t_[i], "REFERENCES") || !isName(t_[i + 1]) || !isPunct(t_[i + 2], '.')) {
      continue;
    }
    std::string q = tokenName(t_[i + 1]);
    auto attached = catalog_.attachedDatabase(q);
    std::string db = sameNameIgnoringCase(q, "main") ? "main" : attached ? *attached : q;
    if (!sameNameIgnoringCase(db, ownDb)) {
      return fail(notCapable("a reference to a table of another schema"));
    }
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
             t_.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  }
  return true;
}

bool Rewriter::positioned(std::string_view text, size_t rest) {
  if (rest == std::string_view::npos) return true;
  out_.positioned = true;
  std::string_view name = text.substr(rest);
  if (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  out_.cursorName = std::string(name);
  t_.resize(t_.size() - 2);  // keeps WHERE
  size_t target = 1;
  if (firstWordIs("DELETE") && t_.size() > 1 && isKeyword(t_[1], "FROM")) target = 2;
  if (target >= t_.size() || !isName(t_[target])) {
    return fail(syntaxError("a positioned statement names its table"));
  }
  out_.targetDb = "main";
  out_.targetTable = tokenName(t_[target]);
  if (target + 2 < t_.size() && isPunct(t_[target + 1], '.') && isName(t_[target + 2])) {
    out_.targetDb = databaseOf(out_.targetTable);
    out_.targetTable = tokenName(t_[target + 2]);
  }
  if (!catalog_.rowidName(out_.targetDb, out_.targetTable, &out_.rowidName, &error_)) return false;
  out_.rowidParam = out_.markerCount + static_cast<int>(out_.engineArgs.size()) + 1;
  // Where the table's columns take every name of its rowid, the form compares NULL and so names
  // no row; its execution is refused before it steps.
  const Token named = out_.rowidName.empty() ? word("NULL", 0) : word(out_.rowidName, 0);
  for (Token token :
       {named, punct("=", 0), Token{Kind::Marker, "?" + std::to_string(out_.rowidParam), 0}}) {
    t_.push_back(token);
  }
  return true;
}

template <size_t N>
bool isAnyOf(const Token& token, const std::string_view (&words)[N]) {
  return token.kind == Kind::Word &&
         std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view word) { return isKeyword(token, word); });
}

// An aggregate's name before its "(".
bool isAggregateCall(const std::vector<Token>& tokens, size_t i) {
  static constexpr std::string_view kAggregates[] = {"COUNT", "MIN",   "MAX",         "SUM",
                                                     "AVG",   "TOTAL", "GROUP_CONCAT"};
  return tokens[i].kind == Kind::Word && i + 1 < tokens.size() && isPunct(tokens[i + 1], '(') &&
         isAnyOf(tokens[i], kAggregates);
}

// SQLite refuses a qualified table in CREATE INDEX: the qualifier moves to the index name.
void Rewriter::indexTable() {
  if (!firstWordIs("CREATE")) return;
  size_t i = 1;
  if (i < t_.size() && isKeyword(t_[i], "UNIQUE")) ++i;
  if (i >= t_.size() || !isKeyword(t_[i], "INDEX")) return;
  ++i;
  if (i + 2 < t_.size() && isKeyword(t_[i], "IF") && isKeyword(t_[i + 1], "NOT") &&
      isKeyword(t_[i + 2], "EXISTS")) {
    i += 3;
  }
  size_t name = i;
  if (name + 4 >= t_.size() || !isName(t_[name]) || !isKeyword(t_[name + 1], "ON") ||
      !isName(t_[name + 2]) || !isPunct(t_[name + 3], '.') || !isName(t_[name + 4])) {
    return;
  }
  Token qualifier = t_[name + 2];
  Token dot = t_[name + 3];
  t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(name) + 2,
           t_.begin() + static_cast<std::ptrdiff_t>(name) + 4);
  t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(name), {qualifier, dot});
}

// ALTER TABLE ... DROP "c" CASCADE|RESTRICT: SQLite takes no behaviour word.
void Rewriter::dropColumnBehaviour() {
  if (!firstWordIs("ALTER") || t_.size() < 3) return;
  const Token& last = t_.back();
  if (last.depth != 0 || !(isKeyword(last, "CASCADE") || isKeyword(last, "RESTRICT"))) return;
  for (size_t i = 0; i + 1 < t_.size(); ++i) {
    if (isKeyword(t_[i], "DROP")) {
      t_.pop_back();
      return;
    }
  }
}

// A SELECT of one table gets the table's rowid as a hidden last column, for positioned
// statements, by the name that no column of the table takes; none where its columns take every
// such name. False where the table's columns could not be read.
bool Rewriter::tracking() {
  if (!firstWordIs("SELECT")) return true;
  size_t from = t_.size();
  // Words at depth 0 that make a SELECT name more than one row of one table.
  static constexpr std::string_view kManyRows[] = {"DISTINCT", "GROUP",     "HAVING", "UNION",
                                                   "EXCEPT",   "INTERSECT", "JOIN"};
  for (size_t i = 1; i < t_.size(); ++i) {
    const Token& token = t_[i];
    // Only words and commas decide: a name, a string, a number or a marker never does.
    if (token.kind != Kind::Word && token.kind != Kind::Punct) continue;
    if (token.depth != 0) {
      if (from == t_.size() && isAggregateCall(t_, i)) return true;
      continue;
    }
    if (isAnyOf(token, kManyRows) || isAggregateCall(t_, i)) return true;
    if (isKeyword(token, "FROM")) {
      if (from != t_.size()) return true;
      from = i;
    } else if (isPunct(token, ',') && from != t_.size()) {
      return true;
    }
  }
  if (from == t_.size() || from + 1 >= t_.size()) return true;
  // The correlation: the alias after the table, else the (qualified) table name; a run of t_.
  size_t j = from + 1;
  if (!isName(t_[j]) && !isKeyword(t_[j], "main")) return true;
  size_t nameFirst = j;
  size_t nameEnd = j + 1;
  if (j + 2 < t_.size() && isPunct(t_[j + 1], '.') && isName(t_[j + 2])) {
    nameEnd = j + 3;
    j += 2;
  }
  std::string db = "main";
  std::string table = tokenName(t_[nameFirst]);
  if (nameEnd == nameFirst + 3) {
    db = databaseOf(table);
    table = tokenName(t_[nameFirst + 2]);
  }
  if (j + 1 < t_.size() && isKeyword(t_[j + 1], "AS")) ++j;
  if (j + 1 < t_.size() && isName(t_[j + 1])) {
    nameFirst = j + 1;
    nameEnd = j + 2;
  }
  if (!catalog_.rowidName(db, table, &out_.rowidName, &error_)) return false;
  if (out_.rowidName.empty()) return true;
  // Joined as joinTokens joins: the text that runs, cut before FROM's blank, around the added
  // column. The cut stands where appendJoined would stand after the tokens before FROM; the
  // SELECT word among them leaves text there, so that FROM's blank follows on either side.
  const std::string& sql = out_.sql;
  size_t cut = 0;
  for (size_t i = 0; i < from; ++i) cut += (cut != 0 ? 1 : 0) + t_[i].text.size();
  std::string& tracked = out_.trackedSql;
  size_t size = sql.size() + 16;
  for (size_t i = nameFirst; i < nameEnd; ++i) size += t_[i].text.size() + 1;
  tracked.reserve(size);
  tracked.assign(sql, 0, cut);
  appendJoined(tracked, ",");
  appendJoined(tracked, t_.data() + nameFirst, t_.data() + nameEnd);
  appendJoined(tracked, ".");
  appendJoined(tracked, out_.rowidName);
  tracked.append(sql, cut);
  return true;
}

bool Rewriter::run(std::string_view text) {
  size_t rest = std::string_view::npos;
  if (!tokenize(text, &t_, &error_, &rest)) return false;
  if (t_.size() > kMaxTokens) return fail(syntaxError("the statement is too long"));
  if (!oneStatement()) return false;
  if (!t_.empty() && t_[0].kind == Kind::Word) {
    for (char c : t_[0].text) out_.firstWord += asciiUpper(c);
  }
  ddl_ = firstWordIs("CREATE") || firstWordIs("ALTER");
  numberMarkers();
  const uint16_t marks = marksOf(t_);
  auto marked = [marks](Mark mark) { return (marks & mark) != 0; };
  if (marked(kQualified)) ownSchemaQualifier();
  if (marked(kAssocJoin)) assocNames();
  if (marked(kSimpleWord)) simpleWords();
  if (marked(kTrailingWord)) trailingWords();
  if ((marked(kString) && !columnSuffix()) || (marked(kFunctionForm) && !functionForms()) ||
      (marked(kDivision) && !division()) || (marked(kQuantifier) && !quantified()) ||
      (marked(kSavedList) && !savedLists()) || (marked(kReference) && !references())) {
    return false;
  }
  // Before the positioned form takes the next parameter number for its rowid.
  const bool guarded = guardNotNullKey(
      &t_, catalog_,
      [this](std::string name) { return "?" + std::to_string(engineParam(std::move(name))); },
      &error_);
  if (!guarded || !budget() || !positioned(text, rest)) return false;
  // Last, so that every rewrite above still finds the translator's parenthesised operands.
  dropIdleParentheses(&t_);
  indexTable();
  dropColumnBehaviour();
  out_.sql = join(t_);
  // From the text that runs, which it copies around its added column: it changes no token, and
  // the two rewrites before it touch no SELECT.
  if (!out_.positioned && !tracking()) return false;
  out_.tokens = std::move(t_);
  return true;
}

}  // namespace

bool rewriteStatement(std::string_view text, const RewriteCatalog& catalog, Rewrite* out,
                      RewriteError* error) {
  *out = Rewrite{};
  Rewriter rewriter(catalog, out, error);
  return rewriter.run(text);
}

}  // namespace qbx
