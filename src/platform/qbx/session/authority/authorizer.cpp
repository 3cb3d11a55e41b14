// The authorizer that guards client statements: SQLite asks it of every read, write and change
// of a schema that a statement makes, and it answers from the session's authority, from the kind
// of table reached and from whose text (the user's, a view's or a trigger's) reaches it. A file
// of its own because it is the one judge of what a client may do; it reads nothing itself.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qbx/accounts/authorizerrules.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/session/authority/authorizer.h"
#include "platform/qbx/session/connection.h"

namespace qbx::engine {

namespace {

bool beginsIgnoringCase(const char* name, std::string_view prefix) {
  return name != nullptr && std::strlen(name) >= prefix.size() &&
         sameNameIgnoringCase(std::string_view(name, prefix.size()), prefix);
}

bool isMetaTable(const char* name) { return name != nullptr && isMetaTableName(name); }

bool namedLikePragmaFunction(const char* name) {
  return name != nullptr && pragmaOfFunctionName(name).has_value();
}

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
  return namesAllowedPragmaFunction(table) &&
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
  if (!names->spells(inner)) return Origin::Account;
  if (!c.grantedAnyColumn(database, inner, "SELECT")) return Origin::Refused;
  c.viewReached = true;
  return Origin::Account;
}

int judgeOrigin(Origin origin) { return origin == Origin::Account ? SQLITE_OK : SQLITE_DENY; }

// SQLite's read of a table no column of which is used (`count(*)`), which names no view even
// where the table is one that SQLite folded out of a view into the statement: such a read of a
// table the statement never spells comes from a view, one the user may read if the call met one.
bool readOfFoldedView(const Connection& c, const char* table, const char* column) {
  const StatementNames* names = c.judgedNames();
  return column != nullptr && *column == '\0' && table != nullptr && names != nullptr &&
         c.viewReached && !names->spells(table);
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

std::optional<std::string_view> pragmaOfFunctionName(std::string_view name) {
  constexpr std::string_view kPrefix = "pragma_";
  const std::string_view head = name.substr(0, kPrefix.size());
  if (!sameNameIgnoringCase(head, kPrefix)) return std::nullopt;
  return name.substr(kPrefix.size());
}

bool namesAllowedPragmaFunction(std::string_view name) {
  const std::optional<std::string_view> pragma = pragmaOfFunctionName(name);
  return pragma && allowedPragma(*pragma);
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
  // Refused to the administrator too, as the loader's guard refuses it to a script.
  if (attachesOrDetaches(action)) return SQLITE_DENY;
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
    // VACUUM reaches here as ATTACH, refused above to everyone.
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

}  // namespace qbx::engine
