// Loading a script into an account in SQLite's dialect: every statement in one transaction, all
// of it or nothing, under a guard that keeps the script off the meta tables and other files (the
// engine's dialect runs through the engine instead). A file of its own because it is the one road
// by which an administrator's SQL reaches the account as written.

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>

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

// The loader's authorizer. The engine's judges a client by the grants of its user; this one
// judges the administrator's own script, which may do all that SQLite does but what the two refuse
// to everyone (attaching) and, unless the meta tables are opened to it, change a meta table or
// make an object named like one.
int guardLoad(void* data, int action, const char* a, const char* b, const char*, const char*) {
  const auto* guard = static_cast<const LoadGuard*>(data);
  if (attachesOrDetaches(action)) return SQLITE_DENY;
  if (guard->allowMeta) return SQLITE_OK;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
      return namesMetaObject(a) ? SQLITE_DENY : SQLITE_OK;
    // SQLite names the database first here, and the table altered second.
    case SQLITE_ALTER_TABLE:
      return namesMetaObject(b) ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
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
  LoadGuard guard{options.allowMeta};
  {
    Transaction txn(target);
    if (!txn.ok()) {
      result = sqlFailure(target, "begin");
    } else {
      sqlite3_set_authorizer(target, guardLoad, &guard);
      result = runScript(target, sql);
      sqlite3_set_authorizer(target, nullptr, nullptr);
      if (result) result = txn.commit();
    }
  }
  sqlite3_close_v2(schemaDb);
  return result;
}

}  // namespace qbx
