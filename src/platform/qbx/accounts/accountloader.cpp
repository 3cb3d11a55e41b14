// Loading a script into an account in SQLite's dialect: every statement in one transaction of the
// loader's, all of it or nothing, under a guard that keeps the script off the meta tables, other
// files and that transaction. A file of its own because it is the one road by which an
// administrator's SQL reaches the account as written; a script in the engine's dialect is the
// session's loader's (session/loader.cpp), which runs it through the engine as a client's
// statements.

#include <sqlite3.h>

#include <algorithm>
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
  // Why the guard last refused, where the refusal needs more words than SQLite's "not authorized".
  const char* refusal = nullptr;
};

// A meta table's name, or one like it for an object the script would make. A storage table
// ("T@SUB") holds rows like its table's, which a script loads, so a name with an "@" is judged by
// the part before it: the engine takes "zv_users@x" for a meta table (its counting triggers, the
// check), as it does every name that begins with "zv_".
bool namesMetaObject(const char* name) {
  if (name == nullptr) return false;
  const std::string_view whole(name);
  return isMetaTableName(whole.substr(0, whole.find('@')));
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

// The pragmas that write what SQLite's defensive mode closes (beside writable_schema): a
// schema_version put back keeps every open session on the schema it read, under which a name it
// was granted reaches the pages of a table the script made since; without a journal a failed load
// cannot be rolled back. The loader's connection is defensive too (LoadSettings), and these are
// refused by name so that the script fails, rather than SQLite passing over them in silence.
bool writesWhatDefensiveCloses(int action, const char* a, const char* b) {
  if (action != SQLITE_PRAGMA || a == nullptr || b == nullptr) return false;
  return sameNameIgnoringCase(a, "schema_version") ||
         (sameNameIgnoringCase(a, "journal_mode") && sameNameIgnoringCase(b, "off"));
}

constexpr const char* kOwnTransaction =
    "the script runs in the load's own transaction: BEGIN, COMMIT, END and ROLLBACK are refused "
    "(SAVEPOINT, RELEASE and ROLLBACK TO stay within it)";
constexpr const char* kDefensiveWrite =
    "PRAGMA schema_version and journal_mode = OFF are refused (--allow-meta opens them to a "
    "script)";

// The loader's authorizer. The engine's judges a client by the grants of its user; this one
// judges the administrator's own script, which may do all that SQLite does but what the two refuse
// to everyone (attaching), what would end the load's one transaction (BEGIN, COMMIT and ROLLBACK:
// a failed load would keep what ran before them, past the comparison of the meta objects) and,
// unless the meta tables are opened to it, change a meta table or an index or trigger on one,
// make an object named like one, open the schema table to writes, or write what SQLite's
// defensive mode closes.
int guardLoad(void* data, int action, const char* a, const char* b, const char*, const char*) {
  auto* guard = static_cast<LoadGuard*>(data);
  if (attachesOrDetaches(action)) return SQLITE_DENY;
  if (action == SQLITE_TRANSACTION) {
    guard->refusal = kOwnTransaction;
    return SQLITE_DENY;
  }
  if (guard->allowMeta) return SQLITE_OK;
  if (writesWhatDefensiveCloses(action, a, b)) {
    guard->refusal = kDefensiveWrite;
    return SQLITE_DENY;
  }
  return reachesMetaObject(action, a, b) || opensSchemaToWrites(action, a) ? SQLITE_DENY
                                                                           : SQLITE_OK;
}

// The loader's connection as the engine's has it for the script (Connection::configure), put
// back as it was after: defensive, unless the meta tables are opened to the script, which may
// then need the schema table writable; the two-argument fts3_tokenizer, which takes a pointer,
// off on every load.
class LoadSettings {
 public:
  LoadSettings(sqlite3* db, bool allowMeta) : db_(db) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &tokenizer_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, allowMeta ? defensive_ : 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  }
  ~LoadSettings() {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, defensive_, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, tokenizer_, nullptr);
  }
  LoadSettings(const LoadSettings&) = delete;
  LoadSettings& operator=(const LoadSettings&) = delete;

 private:
  sqlite3* db_;
  int defensive_ = 0;
  int tokenizer_ = 0;
};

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

// A statement's failure, with the guard's reason where it refused the statement.
AdminResult scriptFailure(sqlite3* db, const LoadGuard& guard) {
  AdminResult failed = sqlFailure(db, "load");
  if (sqlite3_errcode(db) == SQLITE_AUTH && guard.refusal != nullptr)
    failed.message += std::string(": ") + guard.refusal;
  return failed;
}

// Runs every statement of a script, stopping at the first failure. The load's transaction stays
// open throughout: the guard refuses the statements that end it, and where SQLite ends it itself
// (ON CONFLICT ROLLBACK, RAISE(ROLLBACK), some I/O errors) the statement fails.
AdminResult runScript(sqlite3* db, std::string_view sql, LoadGuard& guard) {
  std::string copy(sql);
  const char* next = copy.c_str();
  while (*next != '\0') {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    guard.refusal = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &stmt, &tail) != SQLITE_OK) {
      return scriptFailure(db, guard);
    }
    next = tail;
    if (stmt == nullptr) continue;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return scriptFailure(db, guard);
    if (sqlite3_get_autocommit(db) != 0)
      return AdminResult::failure("load: the script ended the load's transaction");
  }
  return AdminResult::success();
}

// The script under the guard, inside the caller's transaction; without the meta tables opened to
// it, a script that leaves their objects otherwise than it found them fails.
AdminResult runGuarded(sqlite3* db, std::string_view sql, bool allowMeta) {
  std::vector<MetaObject> before, after;
  if (!allowMeta && !readMetaObjects(db, &before)) return sqlFailure(db, "load");
  LoadGuard guard{allowMeta};
  AdminResult result;
  {
    const LoadSettings settings(db, allowMeta);
    sqlite3_set_authorizer(db, guardLoad, &guard);
    result = runScript(db, sql, guard);
    sqlite3_set_authorizer(db, nullptr, nullptr);
  }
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
