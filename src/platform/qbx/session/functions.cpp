// The SQL functions the engine registers on every connection for the dialect's constructs, and
// the authorizer that guards client statements. Functions report SQLSTATEs as "ZVsssss: text".

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/sqlitehelp.h"
#include "platform/qbx/catalog/caches.h"
#include "platform/qbx/catalog/catalogdescribe.h"
#include "platform/qbx/rewrite/literalparams.h"
#include "platform/qbx/session/datetime.h"
#include "platform/qbx/session/engineimpl.h"

namespace qbx::engine {

namespace {

bool anyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  }
  return false;
}

std::string_view textOf(sqlite3_value* value) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (bytes == nullptr) return {};
  return std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
}

size_t utf8Length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Byte offset of character `index` (from 0), or the text's end.
size_t utf8Offset(std::string_view text, int64_t index) {
  size_t i = 0;
  for (int64_t k = 0; k < index && i < text.size(); ++k) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

void zvUser(sqlite3_context* context, int, sqlite3_value**) {
  auto* connection = static_cast<Connection*>(sqlite3_user_data(context));
  const std::string& name = connection->user.empty() ? connection->account : connection->user;
  sqlite3_result_text(context, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

void zvDiv(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  sqlite3_value* a = sqlite3_value_numeric_type(argv[0]) == SQLITE_TEXT ? argv[0] : argv[0];
  int ta = sqlite3_value_numeric_type(a);
  int tb = sqlite3_value_numeric_type(argv[1]);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    int64_t x = sqlite3_value_int64(a);
    int64_t y = sqlite3_value_int64(argv[1]);
    if (y == 0) return sqlite3_result_error(context, "ZV22012: division by zero", -1);
    if (x == INT64_MIN && y == -1) {
      return sqlite3_result_error(context, "ZV22003: integer overflow", -1);
    }
    return sqlite3_result_int64(context, x / y);
  }
  double y = sqlite3_value_double(argv[1]);
  if (y == 0) return sqlite3_result_error(context, "ZV22012: division by zero", -1);
  sqlite3_result_double(context, sqlite3_value_double(a) / y);
}

// SQL-92 SUBSTRING: characters from position a (from 1), b of them.
void zvSubstring(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  std::string_view text = textOf(argv[0]);
  int64_t start = sqlite3_value_int64(argv[1]);
  int64_t end = INT64_MAX;
  if (argc == 3) {
    int64_t length = sqlite3_value_int64(argv[2]);
    if (length < 0) return sqlite3_result_error(context, "ZV22011: substring length < 0", -1);
    end = start > INT64_MAX - length ? INT64_MAX : start + length;
  }
  int64_t first = std::max<int64_t>(start, 1);
  if (end <= first) return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
  size_t from = utf8Offset(text, first - 1);
  size_t to = end == INT64_MAX ? text.size() : utf8Offset(text, end - 1);
  sqlite3_result_text(context, text.data() + from, static_cast<int>(to - from), SQLITE_TRANSIENT);
}

void charLength(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  sqlite3_result_int64(context, static_cast<int64_t>(utf8Length(textOf(argv[0]))));
}

void concat(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  std::string result(textOf(argv[0]));
  result += textOf(argv[1]);
  sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

void zvDate(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  DateStruct date{};
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !parseDate(textOf(argv[0]), &date, true)) {
    return sqlite3_result_error(context, "ZV22008: not a valid date", -1);
  }
  std::string text = formatDate(date);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void zvTime(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  TimeStruct time{};
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !parseTime(textOf(argv[0]), &time, true)) {
    return sqlite3_result_error(context, "ZV22008: not a valid time", -1);
  }
  std::string text = formatTime(time);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void tableSelectLists(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(context);
  SqlStatement lists(db,
                     "SELECT list_name FROM main.zv_select_lists WHERE db = 'main' AND "
                     "table_name = ?1 ORDER BY list_name");
  lists.bind({textOf(argv[0])});
  std::string result;
  bool any = false;
  while (lists.step() == SQLITE_ROW) {
    if (any) result += ' ';
    result += lists.text(0);
    any = true;
  }
  if (!any) return sqlite3_result_null(context);
  sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// zv_not_null(value, name): the value, or for NULL the failure of SQLite's NOT NULL constraint
// on the column `name`. Not deterministic, so that SQLite never hoists a constant NULL out of a
// query that inserts no row.
void notNull(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) return sqlite3_result_value(context, argv[0]);
  std::string message = "ZV23000: NOT NULL constraint failed: " + std::string(textOf(argv[1]));
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
  sqlite3_result_error_code(context, SQLITE_CONSTRAINT_NOTNULL);
}

struct FunctionEntry {
  const char* name;
  int argc;
  int flags;
  void (*function)(sqlite3_context*, int, sqlite3_value**);
};

constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

constexpr FunctionEntry kFunctions[] = {
    {"zv_user", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, zvUser},
    {"zv_div", 2, kPure, zvDiv},
    {"zv_substring", 2, kPure, zvSubstring},
    {"zv_substring", 3, kPure, zvSubstring},
    {"char_length", 1, kPure, charLength},
    {"concat", 2, kPure, concat},
    {"zv_date", 1, kPure, zvDate},
    {"zv_time", 1, kPure, zvTime},
    {"zv_table_slists", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, tableSelectLists},
    {"zv_not_null", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, notNull},
};

bool beginsIgnoringCase(const char* name, std::string_view prefix) {
  return name != nullptr && std::strlen(name) >= prefix.size() &&
         sameNameIgnoringCase(std::string_view(name, prefix.size()), prefix);
}

bool isMetaTable(const char* name) { return beginsIgnoringCase(name, "zv_"); }

// SQLite finds a table before the pragma function of its name, so that an object named so would
// hide the function from every unqualified name; like "sqlite_", the prefix is SQLite's.
bool namedLikePragmaFunction(const char* name) { return beginsIgnoringCase(name, "pragma_"); }

bool reserved(const char* name) { return name != nullptr && isReservedName(name); }

// What a client may not make: a reserved name, or one that would hide a pragma function (an
// administrator may still drop such an object made past the engine).
bool refusedForNew(const char* name) { return reserved(name) || namedLikePragmaFunction(name); }

constexpr std::string_view kReadOnlyPragmas[] = {"table_info",  "table_xinfo",      "index_list",
                                                 "index_info",  "index_xinfo",      "foreign_key_list",
                                                 "table_list",  "database_list"};

// SQLite's schema tables, each database's own. SQLite writes them for a statement's DDL
// (which the authorizer judges by itself) and refuses any client's write of its own.
constexpr std::string_view kSchemaTables[] = {"sqlite_master", "sqlite_schema",
                                              "sqlite_temp_master", "sqlite_temp_schema"};

bool isSchemaTable(const char* name) {
  if (name == nullptr) return false;
  for (std::string_view table : kSchemaTables) {
    if (sameNameIgnoringCase(name, table)) return true;
  }
  return false;
}

// A table SQLite makes for itself (sqlite_stat1, sqlite_stat4, sqlite_sequence, the schema
// tables): SQLite refuses the prefix to every table it does not make.
bool isSqliteTable(const char* name) { return beginsIgnoringCase(name, "sqlite_"); }

// A read of the function "pragma_<allowed>" that SQLite makes in main (counting an empty
// column's read with no database), never one of a table that has such a name. SQLite names the
// function and a table of main alike; the catalog's own listings name the function only, in the
// form no table hides (`temp.pragma_…`).
bool readsPragmaFunction(const Connection& c, const char* table, const char* database) {
  if (!namedLikePragmaFunction(table)) return false;
  if (database != nullptr && !sameNameIgnoringCase(database, "main")) return false;
  return allowedPragma(table + 7) &&
         (CatalogListingScope::open() || !c.hidesPragmaFunction(table));
}

// Whose an access is that SQLite reports from inside `inner` (the innermost view, trigger or
// common table expression it comes from, null for the statement's own text). What a view or a
// trigger does is the account's: one reached through another view or a trigger needs nothing,
// and one the statement names needs the user's grant on it (a view), which its tables then
// stand in for. A name the statement defines for itself is the user's own text.
enum class Origin { User, Account, Refused };

Origin originOf(Connection& c, const char* inner, const char* database) {
  if (inner == nullptr) return Origin::User;
  const StatementNames* names = c.judgedNames();
  if (names == nullptr || names->defines(inner)) return Origin::User;
  if (!names->writes(inner)) return Origin::Account;
  if (!c.grantedAnyColumn(database, inner, "SELECT")) return Origin::Refused;
  c.viewReached = true;
  return Origin::Account;
}

int judgeOrigin(Origin origin) { return origin == Origin::Account ? SQLITE_OK : SQLITE_DENY; }

// SQLite's read of a table no column of which is used (`count(*)`), which names no view even
// where the table is one that SQLite folded out of a view into the statement: such a read of a
// table the statement never writes comes from a view, one the user may read if the call met one.
bool readOfFoldedView(const Connection& c, const char* table, const char* column) {
  const StatementNames* names = c.judgedNames();
  return column != nullptr && *column == '\0' && table != nullptr && names != nullptr &&
         c.viewReached && !names->writes(table);
}

int judgeRead(Connection& c, const char* table, const char* column, const char* database,
              const char* inner) {
  if (table != nullptr && sameNameIgnoringCase(table, "zv_users")) return SQLITE_DENY;
  if (isMetaTable(table) || isSchemaTable(table) || readsPragmaFunction(c, table, database)) {
    return SQLITE_OK;
  }
  // The dictionary's own describe of a table, alike for every user; it reads no row.
  if (CatalogDescribeScope::open()) return SQLITE_OK;
  if (Origin origin = originOf(c, inner, database); origin != Origin::User) {
    return judgeOrigin(origin);
  }
  if (readOfFoldedView(c, table, column)) return SQLITE_OK;
  return c.granted(database, table, "SELECT", column) ? SQLITE_OK : SQLITE_DENY;
}

int judgeWrite(Connection& c, int action, const char* table, const char* column,
               const char* database, const char* inner) {
  if (isMetaTable(table)) return SQLITE_DENY;
  if (isSchemaTable(table)) return SQLITE_OK;
  // The planner's statistics and the AUTOINCREMENT counters. SQLite reports no write of its own
  // bookkeeping for an insert the user may make, only a statement's own.
  if (isSqliteTable(table)) return c.mayChangeSchemas() ? SQLITE_OK : SQLITE_DENY;
  if (Origin origin = originOf(c, inner, database); origin != Origin::User) {
    return judgeOrigin(origin);
  }
  // Only UPDATE names a column; INSERT and DELETE need the whole table.
  const char* privilege = action == SQLITE_INSERT   ? "INSERT"
                          : action == SQLITE_UPDATE ? "UPDATE"
                                                    : "DELETE";
  return c.granted(database, table, privilege, action == SQLITE_UPDATE ? column : nullptr)
             ? SQLITE_OK
             : SQLITE_DENY;
}

}  // namespace

int registerFunctions(Connection& connection) {
  for (const FunctionEntry& entry : kFunctions) {
    int rc = sqlite3_create_function_v2(connection.db, entry.name, entry.argc, entry.flags,
                                        &connection, entry.function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

bool allowedPragma(std::string_view name) {
  for (std::string_view allowed : kReadOnlyPragmas) {
    if (sameNameIgnoringCase(name, allowed)) return true;
  }
  return false;
}

int authorize(void* data, int action, const char* a, const char* b, const char* db,
              const char* inner) {
  auto* connection = static_cast<Connection*>(data);
  if (!connection->clientCall()) return SQLITE_OK;
  const bool administers = connection->mayChangeSchemas();
  switch (action) {
    case SQLITE_READ:
      connection->noteRead(db, a);
      return judgeRead(*connection, a, b, db, inner);
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      return judgeWrite(*connection, action, a, b, db, inner);
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
      return !administers || refusedForNew(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_INDEX:
      return !administers || refusedForNew(a) || isMetaTable(b) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_INDEX:
      return !administers || reserved(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
      return !administers || reserved(b) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_TRIGGER:
      return !administers || refusedForNew(a) || reserved(b) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_DROP_TRIGGER:
      return !administers || reserved(a) || reserved(b) ? SQLITE_DENY : SQLITE_OK;
    // VACUUM reaches here as ATTACH, refused below to everyone.
    case SQLITE_ANALYZE:
    case SQLITE_REINDEX:
      return administers ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      return a != nullptr && allowedPragma(a) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
      return b != nullptr && (sameNameIgnoringCase(b, "fts3_tokenizer") ||
                              sameNameIgnoringCase(b, "load_extension"))
                 ? SQLITE_DENY
                 : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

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
// as a table's name or alias), and those that end such a list.
constexpr std::string_view kTableListWords[] = {"FROM", "JOIN", "INTO", "UPDATE"};
constexpr std::string_view kClauseWords[] = {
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
    } else if (anyKeyword(token, kClauseWords)) {
      setListing(false);
    }
    if (token.kind == Token::Kind::String && !listing() && !stringBesideName(tokens, i)) continue;
    if (isNamed(token) && visit(token)) return true;
  }
  return false;
}

}  // namespace

bool StatementNames::writes(std::string_view name) const {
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

std::vector<std::string> StatementNames::written() const {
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
