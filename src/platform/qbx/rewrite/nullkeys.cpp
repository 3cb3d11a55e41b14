// NULL into a NOT NULL rowid alias: SQLite stores the next rowid instead of refusing it, so the
// rewriter passes each value an INSERT or UPDATE gives such a key through zv_not_null. A file of
// its own because it takes INSERT and UPDATE apart (column list, VALUES rows, query source,
// SET list, upsert), which no other rewrite needs.

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

namespace {

using Kind = Token::Kind;
using Tokens = std::vector<Token>;

constexpr size_t kAbsent = static_cast<size_t>(-1);  // the key is not among the columns

bool isPunct(const Token& token, std::string_view text) {
  return token.kind == Kind::Punct && token.text == text;
}

Token word(std::string text) { return Token{Kind::Word, std::move(text)}; }
Token punct(std::string text) { return Token{Kind::Punct, std::move(text)}; }

template <size_t N>
bool isAnyKeyword(const Token& token, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return isKeyword(token, w); });
}

// Where a SET list ends: the clauses that may follow it in UPDATE and in an upsert.
constexpr std::array<std::string_view, 6> kSetListEnds = {"FROM",  "WHERE", "RETURNING",
                                                          "ORDER", "LIMIT", "ON"};

class KeyGuard {
 public:
  KeyGuard(Tokens& tokens, const RewriteCatalog& catalog,
           const std::function<std::string(std::string)>& parameter, RewriteError* failure)
      : t_(tokens), catalog_(catalog), parameter_(parameter), failure_(*failure) {}

  // False when the target's key could not be read; the tokens are then left as they were.
  bool run() {
    size_t start = statementStart();
    if (start >= t_.size()) return true;
    // Only a statement that may have been edited needs its depths again: every other text
    // leaves as it came.
    if (isKeyword(t_[start], "UPDATE")) {
      update(start);
      redepth();
    } else if (isKeyword(t_[start], "INSERT") || isKeyword(t_[start], "REPLACE")) {
      insert(start);
      redepth();
    }
    return !unread_;
  }

 private:
  // The INSERT, REPLACE or UPDATE word: the first one, or the first at level 0 after WITH.
  size_t statementStart() const {
    if (t_.empty() || !isKeyword(t_[0], "WITH")) return 0;
    int depth = 0;
    for (size_t i = 1; i < t_.size(); ++i) {
      if (isPunct(t_[i], "(")) ++depth;
      if (isPunct(t_[i], ")")) --depth;
      if (depth == 0 && (isKeyword(t_[i], "INSERT") || isKeyword(t_[i], "REPLACE") ||
                         isKeyword(t_[i], "UPDATE"))) {
        return i;
      }
    }
    return t_.size();
  }

  // The ")" that closes the "(" at `open`, or the end.
  size_t closeOf(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < t_.size(); ++i) {
      if (isPunct(t_[i], "(")) ++depth;
      if (isPunct(t_[i], ")") && --depth == 0) return i;
    }
    return t_.size();
  }

  // The first token from `from` on, at the level of `from` and before `to`, that `stops`;
  // `to` when none does.
  template <typename Stops>
  size_t findAtLevel(size_t from, size_t to, Stops stops) const {
    int depth = 0;
    for (size_t i = from; i < to; ++i) {
      if (depth == 0 && stops(i)) return i;
      if (isPunct(t_[i], "(")) ++depth;
      if (isPunct(t_[i], ")") && --depth < 0) return i;
    }
    return to;
  }

  // [qualifier .] table at `i`; finds the key and moves `i` past the name.
  bool readTarget(size_t* i) {
    if (*i >= t_.size() || !isNameToken(t_[*i])) return false;
    std::string db = "main";
    if (*i + 2 < t_.size() && isPunct(t_[*i + 1], ".") && isNameToken(t_[*i + 2])) {
      std::string qualifier = tokenName(t_[*i]);
      auto attached = catalog_.attachedDatabase(qualifier);
      db = sameNameIgnoringCase(qualifier, "main") ? "main" : attached ? *attached : qualifier;
      *i += 2;
    }
    std::string table = tokenName(t_[*i]);
    ++*i;
    if (!catalog_.notNullRowidKey(db, table, &key_, &failure_)) {
      unread_ = true;
      return false;
    }
    if (key_) label_ = table + "." + key_->column;
    return key_.has_value();
  }

  bool isKeyName(const Token& token) const {
    return isNameToken(token) && sameNameIgnoringCase(tokenName(token), key_->column);
  }

  const std::string& marker() {
    if (marker_.empty()) marker_ = parameter_(label_);
    return marker_;
  }

  // zv_not_null ( value , ?n )
  Tokens guarded(Tokens value) {
    Tokens out = {word("zv_not_null"), punct("(")};
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(punct(","));
    out.push_back(Token{Kind::Marker, marker()});
    out.push_back(punct(")"));
    return out;
  }
  Tokens guardedNull() { return guarded({word("NULL")}); }

  Tokens slice(size_t from, size_t to) const {
    return Tokens(t_.begin() + static_cast<std::ptrdiff_t>(from),
                  t_.begin() + static_cast<std::ptrdiff_t>(to));
  }

  void splice(size_t from, size_t to, const Tokens& replacement) {
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(from),
             t_.begin() + static_cast<std::ptrdiff_t>(to));
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(from), replacement.begin(),
              replacement.end());
  }

  void redepth() {
    int depth = 0;
    for (Token& token : t_) {
      const bool paren = token.kind == Kind::Punct && token.text.size() == 1;
      if (paren && token.text[0] == ')') --depth;
      token.depth = depth;
      if (paren && token.text[0] == '(') ++depth;
    }
  }

  // The items of the group at `open`, guarding the one at `position`; with `addNull`, a guarded
  // NULL is added as the last item.
  Tokens guardItem(size_t open, size_t position, bool addNull) {
    size_t close = closeOf(open);
    Tokens out = {t_[open]};
    size_t item = 0;
    for (size_t from = open + 1; from < close; ++item) {
      size_t end = findAtLevel(from, close, [&](size_t i) { return isPunct(t_[i], ","); });
      Tokens value = slice(from, end);
      if (item == position) value = guarded(std::move(value));
      out.insert(out.end(), value.begin(), value.end());
      if (end < close) out.push_back(t_[end]);
      from = end + 1;
    }
    if (addNull) {
      if (close > open + 1) out.push_back(punct(","));
      Tokens null = guardedNull();
      out.insert(out.end(), null.begin(), null.end());
    }
    out.push_back(t_[close]);
    return out;
  }

  // VALUES ( … ) , ( … ) up to `end`: each row with the key's value guarded. False when the
  // rows go on into a compound query.
  bool guardRows(size_t values, size_t end, size_t position, bool addNull) {
    Tokens out = {t_[values]};
    size_t i = values + 1;
    while (i < end && isPunct(t_[i], "(")) {
      size_t close = closeOf(i);
      if (close >= end) return false;
      Tokens row = guardItem(i, position, addNull);
      out.insert(out.end(), row.begin(), row.end());
      i = close + 1;
      if (i < end && isPunct(t_[i], ",")) out.push_back(t_[i++]);
    }
    if (i != end) return false;
    splice(values, end, out);
    return true;
  }

  // A query source becomes WITH zv_rows ( c1 , … ) AS ( query ) SELECT c1 , … FROM zv_rows,
  // with the key's column guarded. WHERE 1 keeps an upsert's ON from reading as a join.
  void guardQuery(size_t from, size_t end, size_t width, size_t position, bool addNull) {
    Tokens names;
    for (size_t k = 0; k < width; ++k) {
      names.push_back(Token{Kind::Quoted, quoteIdentifier("zv_" + std::to_string(k + 1))});
    }
    Tokens out = {word("WITH"), word("zv_rows"), punct("(")};
    Tokens list;
    for (size_t k = 0; k < width; ++k) {
      if (k > 0) {
        out.push_back(punct(","));
        list.push_back(punct(","));
      }
      out.push_back(names[k]);
      Tokens column = {names[k]};
      if (k == position) column = guarded(std::move(column));
      list.insert(list.end(), column.begin(), column.end());
    }
    if (addNull) {
      list.push_back(punct(","));
      Tokens null = guardedNull();
      list.insert(list.end(), null.begin(), null.end());
    }
    out.push_back(punct(")"));
    out.push_back(word("AS"));
    out.push_back(punct("("));
    Tokens query = slice(from, end);
    out.insert(out.end(), query.begin(), query.end());
    out.push_back(punct(")"));
    out.push_back(word("SELECT"));
    out.insert(out.end(), list.begin(), list.end());
    for (const char* w : {"FROM", "zv_rows", "WHERE", "1"}) out.push_back(word(w));
    splice(from, end, out);
  }

  // name = value , ( names ) = ( values ) from `from` up to a clause word: the key's value
  // guarded.
  void guardSetList(size_t from) {
    size_t end = findAtLevel(from, t_.size(), [&](size_t i) {
      return isAnyKeyword(t_[i], kSetListEnds) || isPunct(t_[i], ";");
    });
    std::vector<std::pair<size_t, size_t>> assignments;
    for (size_t i = from; i < end;) {
      size_t stop = findAtLevel(i, end, [&](size_t j) { return isPunct(t_[j], ","); });
      assignments.push_back({i, stop});
      i = stop + 1;
    }
    // From the last, so that earlier positions stay where they are.
    for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
      auto [first, stop] = *it;
      size_t equals = findAtLevel(first, stop, [&](size_t j) { return isPunct(t_[j], "="); });
      if (equals >= stop) continue;
      if (equals == first + 1 && isKeyName(t_[first])) {
        splice(equals + 1, stop, guarded(slice(equals + 1, stop)));
      } else if (isPunct(t_[first], "(") && closeOf(first) + 1 == equals && equals + 1 < stop &&
                 isPunct(t_[equals + 1], "(") && closeOf(equals + 1) + 1 == stop &&
                 !isKeyword(t_[equals + 2], "SELECT")) {
        size_t position = kAbsent;
        size_t item = 0;
        for (size_t j = first + 1; j + 1 < equals; ++j) {
          if (isPunct(t_[j], ","))
            ++item;
          else if (isKeyName(t_[j]))
            position = item;
        }
        if (position != kAbsent) splice(equals + 1, stop, guardItem(equals + 1, position, false));
      }
    }
  }

  void update(size_t start) {
    size_t i = start + 1;
    if (i < t_.size() && isKeyword(t_[i], "OR")) i += 2;
    if (!readTarget(&i)) return;
    size_t set = findAtLevel(i, t_.size(), [&](size_t j) { return isKeyword(t_[j], "SET"); });
    if (set < t_.size()) guardSetList(set + 1);
  }

  // ON CONFLICT … DO UPDATE SET … after the source: its SET lists, from the last.
  void guardUpserts(size_t from) {
    std::vector<size_t> sets;
    int depth = 0;
    for (size_t i = from; i < t_.size(); ++i) {
      if (isPunct(t_[i], "(")) ++depth;
      if (isPunct(t_[i], ")")) --depth;
      if (depth == 0 && i >= from + 2 && isKeyword(t_[i], "SET") &&
          isKeyword(t_[i - 1], "UPDATE") && isKeyword(t_[i - 2], "DO")) {
        sets.push_back(i);
      }
    }
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) guardSetList(*set + 1);
  }

  void insert(size_t start) {
    size_t i = start + 1;
    if (isKeyword(t_[start], "INSERT") && i < t_.size() && isKeyword(t_[i], "OR")) i += 2;
    if (i >= t_.size() || !isKeyword(t_[i], "INTO")) return;
    ++i;
    if (!readTarget(&i)) return;
    if (i + 1 < t_.size() && isKeyword(t_[i], "AS")) i += 2;
    size_t position = key_->position;
    size_t width = key_->columnCount;
    size_t listClose = t_.size();
    if (i < t_.size() && isPunct(t_[i], "(")) {
      listClose = closeOf(i);
      if (listClose == t_.size()) return;
      position = kAbsent;
      width = 0;
      for (size_t j = i + 1; j < listClose; ++j) {
        if (isPunct(t_[j], ",")) continue;
        if (isKeyName(t_[j])) position = width;
        ++width;
      }
      i = listClose + 1;
    }
    // Left out, the key takes its default, or else NULL, which must fail as well.
    bool addNull = position == kAbsent;
    if (addNull && key_->hasDefault) return;
    if (i + 1 < t_.size() && isKeyword(t_[i], "DEFAULT") && isKeyword(t_[i + 1], "VALUES")) {
      Tokens out = {punct("("), Token{Kind::Quoted, quoteIdentifier(key_->column)}, punct(")"),
                    word("VALUES"), punct("(")};
      Tokens null = guardedNull();
      out.insert(out.end(), null.begin(), null.end());
      out.push_back(punct(")"));
      splice(i, i + 2, out);
      return;
    }
    size_t end = findAtLevel(i, t_.size(), [&](size_t j) {
      return isKeyword(t_[j], "RETURNING") || isPunct(t_[j], ";") ||
             (isKeyword(t_[j], "ON") && j + 1 < t_.size() && isKeyword(t_[j + 1], "CONFLICT"));
    });
    guardUpserts(end);
    if (i >= end) return;
    if (!isKeyword(t_[i], "VALUES") || !guardRows(i, end, position, addNull)) {
      guardQuery(i, end, width, position, addNull);
    }
    if (addNull && listClose < t_.size()) {
      splice(listClose, listClose,
             {punct(","), Token{Kind::Quoted, quoteIdentifier(key_->column)}});
    }
  }

  Tokens& t_;
  const RewriteCatalog& catalog_;
  const std::function<std::string(std::string)>& parameter_;
  RewriteError& failure_;
  bool unread_ = false;
  std::optional<RowidKey> key_;
  std::string label_;
  std::string marker_;
};

}  // namespace

bool guardNotNullKey(std::vector<Token>* tokens, const RewriteCatalog& catalog,
                     const std::function<std::string(std::string)>& parameter,
                     RewriteError* failure) {
  return KeyGuard(*tokens, catalog, parameter, failure).run();
}

}  // namespace qbx
