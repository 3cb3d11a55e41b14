#pragma once

// The dialect rewriter: turns the statement text a client sends (the translator's dialect, or
// native SQL) into what runs on SQLite. It works on whole tokens and never pastes a value into
// SQL: a value it adds is a bound parameter numbered above the client's markers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/rewrite/tokens.h"

namespace qbx {

// A table's rowid alias that is declared NOT NULL: SQLite would give it a new rowid for a NULL.
struct RowidKey {
  std::string column;
  size_t position = 0;     // among the columns an INSERT without a column list fills
  size_t columnCount = 0;  // of those columns
  bool hasDefault = false;
};

// What the rewriter asks of the account.
class RewriteCatalog {
 public:
  virtual ~RewriteCatalog() = default;
  virtual std::string ownSchema() const = 0;
  // True for a table or view of `db` ("main" or an attach name).
  virtual bool hasTable(std::string_view db, std::string_view table) const = 0;
  // The attach name a qualifier names, if any.
  virtual std::optional<std::string> attachedDatabase(std::string_view qualifier) const = 0;
  // The key SLIST compares into `*key`: T's one-column key, else "rowid"; empty when T cannot
  // take one. False when T's key could not be read, with SQLite's failure in `*failure`.
  virtual bool slistKey(std::string_view db, std::string_view table, std::string* key,
                        RewriteError* failure) const = 0;
  // T's rowid alias declared NOT NULL into `*key`, none without one; false as slistKey.
  virtual bool notNullRowidKey(std::string_view db, std::string_view table,
                               std::optional<RowidKey>* key, RewriteError* failure) const = 0;
  // The name T's rowid is read by into `*name`: the first of rowid, _rowid_ and oid that no
  // column of T takes (SQLite reads a name a column takes as that column), empty where its
  // columns take all three; false as slistKey.
  virtual bool rowidName(std::string_view db, std::string_view table, std::string* name,
                         RewriteError* failure) const = 0;
};

// The names SQLite reads a table's rowid by, in the order the engine takes the first free one.
inline constexpr std::string_view kRowidNames[] = {"rowid", "_rowid_", "oid"};

// A literal that the literal-bound form of a statement binds in its place (literalparams.h).
struct LiteralArg {
  bool integer = false;
  int64_t value = 0;  // an integer's
  std::string text;   // a string's, its doubled quotes undone
};

struct Rewrite {
  std::string sql;                     // the statement that runs
  std::string firstWord;               // upper case
  int markerCount = 0;                 // the client's markers, ?1..?n
  std::vector<std::string> engineArgs;  // bound as ?(n+1).. in order
  bool forUpdate = false;
  // A positioned statement: its cursor name, its target, and the number of its rowid parameter.
  bool positioned = false;
  std::string cursorName;
  std::string targetDb;
  std::string targetTable;
  int rowidParam = 0;
  // A SELECT of one table: the same statement with the table's rowid as a last column.
  std::string trackedSql;
  // The name the tracked column or the positioned form reads the table's rowid by
  // (RewriteCatalog::rowidName); empty where the table's columns take every such name, and then
  // there is no tracked form, and the positioned form names no row.
  std::string rowidName;
  // The tokens of `sql`, kept for the statements the engine carries out itself.
  std::vector<Token> tokens;
  // `sql` and `trackedSql` with their literals as parameters after engineArgs, bound from
  // literalArgs: prepared in their place where the connection keeps statements, so that texts
  // differing only in literals share one; empty where no literal is replaced.
  std::string literalBoundSql;
  std::string literalBoundTrackedSql;
  std::vector<LiteralArg> literalArgs;
};

bool rewriteStatement(std::string_view text, const RewriteCatalog& catalog, Rewrite* out,
                      RewriteError* error);

// Passes every value an INSERT or UPDATE gives a NOT NULL rowid alias through
// zv_not_null ( value , ?n ), which refuses NULL as SQLite's NOT NULL constraint does; a key
// left out without a default gets NULL so. `parameter` binds the constraint's name and answers
// its marker. False when the target's key could not be read, with the catalog's failure in
// `*failure`.
bool guardNotNullKey(std::vector<Token>* tokens, const RewriteCatalog& catalog,
                     const std::function<std::string(std::string)>& parameter,
                     RewriteError* failure);

// The tokens without the parentheses that change nothing: those around a single value where an
// operand stands, and those around an AND (OR) chain that is itself an operand of AND (OR).
std::vector<Token> withoutIdleParentheses(const std::vector<Token>& tokens);
// The same in place, every token's depth recomputed.
void dropIdleParentheses(std::vector<Token>* tokens);

}  // namespace qbx
