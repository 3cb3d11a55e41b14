// Loading a script into an account in SQLite's dialect: every statement in one transaction, all
// of it or nothing, under a guard that keeps the script off the meta tables and other files. A
// file of its own because it is the one road by which an administrator's SQL reaches the account
// as written; a script in the engine's dialect is the session's loader's (session/loader.cpp),
// which runs it through the engine as a client's statements.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/accounts/authorizerrules.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

struct LoadGuard {
  bool allowMeta;
};

// A meta table's name, or one like it for an object the script would make. A storage table
// ("T@SUB") holds rows like its table's, which a script loads.
bool namesMetaObject(const char* name) {
  return name != nullptr && isMetaTableName(name) && std::strchr(name, '@') == nullptr;
}

// Which of SQLite's two names an action on the schema or the rows is judged by: the object it
// writes, makes, drops or alters, and, for an index or a trigger, also the table it is on, since
// a trigger on a meta table runs its work at the administration's next write there (an index
// named like a meta table would take the name from one the engine makes later).
struct GuardedAction {
  int action;
  bool byObject;  // the first name: the table written, the object made or dropped
  bool byTable;   // the second: the table of an index or trigger, the table altered
};

constexpr GuardedAction kGuardedActions[] = {
    {SQLITE_INSERT, true, false},
    {SQLITE_UPDATE, true, false},
    {SQLITE_DELETE, true, false},
    {SQLITE_CREATE_TABLE, true, false},
    {SQLITE_CREATE_TEMP_TABLE, true, false},
    {SQLITE_DROP_TABLE, true, false},
    {SQLITE_DROP_TEMP_TABLE, true, false},
    {SQLITE_CREATE_VIEW, true, false},
    {SQLITE_CREATE_TEMP_VIEW, true, false},
    {SQLITE_DROP_VIEW, true, false},
    {SQLITE_DROP_TEMP_VIEW, true, false},
    {SQLITE_CREATE_VTABLE, true, false},
    {SQLITE_DROP_VTABLE, true, false},
    {SQLITE_CREATE_INDEX, true, true},
    {SQLITE_CREATE_TEMP_INDEX, true, true},
    {SQLITE_DROP_INDEX, true, true},
    {SQLITE_DROP_TEMP_INDEX, true, true},
    {SQLITE_CREATE_TRIGGER, true, true},
    {SQLITE_CREATE_TEMP_TRIGGER, true, true},
    {SQLITE_DROP_TRIGGER, true, true},
    {SQLITE_DROP_TEMP_TRIGGER, true, true},
    // SQLite names the database first here, and the table altered second.
    {SQLITE_ALTER_TABLE, false, true},
};

bool reachesMetaObject(int action, const char* a, const char* b) {
  for (const GuardedAction& guarded : kGuardedActions) {
    if (guarded.action == action)
      return (guarded.byObject && namesMetaObject(a)) || (guarded.byTable && namesMetaObject(b));
  }
  return false;
}

// With the schema table writable a script rewrites any object's text, the counting triggers' and
// the meta tables' among them, past every other rule here.
bool opensSchemaToWrites(int action, const char* a) {
  return action == SQLITE_PRAGMA && a != nullptr && sameNameIgnoringCase(a, "writable_schema");
}

// The loader's authorizer. The engine's judges a client by the grants of its user; this one
// judges the administrator's own script, which may do all that SQLite does but what the two refuse
// to everyone (attaching) and, unless the meta tables are opened to it, change a meta table or an
// index or trigger on one, make an object named like one, or open the schema table to writes.
int guardLoad(void* data, int action, const char* a, const char* b, const char*, const char*) {
  const auto* guard = static_cast<const LoadGuard*>(data);
  if (attachesOrDetaches(action)) return SQLITE_DENY;
  if (guard->allowMeta) return SQLITE_OK;
  return reachesMetaObject(action, a, b) || opensSchemaToWrites(action, a) ? SQLITE_DENY
                                                                            : SQLITE_OK;
}

// An object of the schema that is a meta table or stands on one: the meta name, and its row of
// the schema table (type, name and text).
struct MetaObject {
  std::string metaName;
  std::string row;
  bool operator==(const MetaObject&) const = default;
};

// The meta objects of every database of the connection, the temporary one and the schemas
// attached to it too. The authorizer is told a renamed table's old name only, so a rename to a
// meta name shows here as an object more.
bool readMetaObjects(sqlite3* db, std::vector<MetaObject>* objects) {
  objects->clear();
  std::vector<std::string> databases;
  // The pragma itself: a script may make a table that hides its function pragma_database_list.
  SqlStatement list(db, "PRAGMA database_list");
  int rc;
  while ((rc = list.step()) == SQLITE_ROW) databases.push_back(list.text(1));
  if (rc != SQLITE_DONE) return false;
  for (const std::string& database : databases) {
    SqlStatement rows(db, "SELECT type, name, tbl_name, sql FROM " + quoteIdentifier(database) +
                              ".sqlite_schema ORDER BY 1, 2");
    while ((rc = rows.step()) == SQLITE_ROW) {
      const std::string name = rows.text(1), table = rows.text(2);
      const bool metaName = namesMetaObject(name.c_str());
      if (!metaName && !namesMetaObject(table.c_str())) continue;
      objects->push_back({metaName ? name : table,
                          database + " " + rows.text(0) + " " + name + " " + rows.text(3)});
    }
    if (rc != SQLITE_DONE) return false;
  }
  return true;
}

// The meta name of the first of `objects` that `others` lacks; empty where none is.
std::string firstMissing(const std::vector<MetaObject>& objects,
                         const std::vector<MetaObject>& others) {
  for (const MetaObject& object : objects) {
    if (std::find(others.begin(), others.end(), object) == others.end()) return object.metaName;
  }
  return {};
}

// The failure of a script that left the meta objects otherwise than it found them.
AdminResult unchangedMetaObjects(const std::vector<MetaObject>& before,
                                 const std::vector<MetaObject>& after) {
  std::string changed = firstMissing(after, before);
  if (changed.empty()) changed = firstMissing(before, after);
  if (changed.empty()) return AdminResult::success();
  return AdminResult::failure("load: not authorized: " + changed +
                              " is a name of the engine's own tables (--allow-meta opens them to "
                              "a script)");
}

// Runs every statement of a script, stopping at the first failure.
AdminResult runScript(sqlite3* db, std::string_view sql) {
  std::string copy(sql);
  const char* next = copy.c_str();
  while (*next != '\0') {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &stmt, &tail) != SQLITE_OK) {
      return sqlFailure(db, "load");
    }
    next = tail;
    if (stmt == nullptr) continue;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return sqlFailure(db, "load");
  }
  return AdminResult::success();
}

// The script under the guard, inside the caller's transaction; without the meta tables opened to
// it, a script that leaves their objects otherwise than it found them fails.
AdminResult runGuarded(sqlite3* db, std::string_view sql, bool allowMeta) {
  std::vector<MetaObject> before, after;
  if (!allowMeta && !readMetaObjects(db, &before)) return sqlFailure(db, "load");
  LoadGuard guard{allowMeta};
  sqlite3_set_authorizer(db, guardLoad, &guard);
  AdminResult result = runScript(db, sql);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (!result || allowMeta) return result;
  if (!readMetaObjects(db, &after)) return sqlFailure(db, "load");
  return unchangedMetaObjects(before, after);
}

}  // namespace

AdminResult Account::load(std::string_view sql, const LoadOptions& options) {
  if (options.dialect == Dialect::Quendrix) {
    return loadThroughEngine(root_, name_, sql, options.schema);
  }
  AdminResult result;
  std::string db = databaseOf(options.schema, &result);
  if (!result) return result;
  sqlite3* target = db_;
  sqlite3* schemaDb = nullptr;
  if (db != "main") {
    // Unqualified names of the script then name the schema's own tables.
    std::string fileName =
        queryText(db_, "SELECT file_name FROM main.zv_schemas WHERE schema_name = ?1", {db});
    std::string path = directory_ + "/schemas/" + fileName;
    if (sqlite3_open_v2(path.c_str(), &schemaDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
      sqlite3_close_v2(schemaDb);
      return AdminResult::failure("cannot open schema " + db);
    }
    sqlite3_exec(schemaDb, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    target = schemaDb;
  }
  {
    Transaction txn(target);
    result = txn.ok() ? runGuarded(target, sql, options.allowMeta) : sqlFailure(target, "begin");
    if (result) result = txn.commit();
  }
  sqlite3_close_v2(schemaDb);
  return result;
}

}  // namespace qbx
