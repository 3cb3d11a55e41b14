// The account's further schemas: one file each under schemas/, registered in zv_schemas and
// attached under their names, and the resolution of a schema's name to the database that holds
// it. A file of its own because a schema is the one part of an account in a database of its own.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

// The count is of further schemas only; the account's own schema lives in "main" and is not
// counted. SQLite's default limit on attached databases is also ten. The message in createSchema
// spells the number out, so the two change together.
constexpr int kMaxSchemas = 10;

}  // namespace

// Follows the order schemas() returns and stops at the first failure, leaving the schemas before
// it attached.
AdminResult Account::attachSchemas() {
  for (const SchemaInfo& schema : schemas()) {
    std::string path = directory_ + "/schemas/" + schema.fileName;
    SqlStatement attach(db_, "ATTACH DATABASE ?1 AS ?2");
    // ATTACH takes expressions for both the file and the name, so binding them spares any quoting.
    attach.bind({fileUri(path, ""), schema.name});
    if (attach.run() != SQLITE_DONE) return sqlFailure(db_, "attach " + schema.name);
  }
  return AdminResult::success();
}

// Writes `result` only on failure, so a caller passes in one that holds success and tests it
// afterwards. The name comes back as registered, not as asked for: with "Sales" registered,
// "SALES" yields "Sales", which dropSchema then binds in its statements.
std::string Account::databaseOf(const std::string& schema, AdminResult* result) const {
  if (schema.empty() || sameNameIgnoringCase(schema, schemaName())) return "main";
  for (const SchemaInfo& info : schemas()) {
    if (sameNameIgnoringCase(info.name, schema)) return info.name;
  }
  *result = AdminResult::failure("no such schema: " + schema);
  return {};
}

AdminResult Account::createSchema(const std::string& schema, bool readOnly) {
  if (!isSchemaName(schema)) return AdminResult::failure("not a valid schema name: " + schema);
  if (sameNameIgnoringCase(schema, schemaName())) {
    return AdminResult::failure("the own schema is already " + schema);
  }
  // Read once, before the insert, for the limit, the duplicate check and the attach order.
  auto existing = schemas();
  if (static_cast<int>(existing.size()) >= kMaxSchemas) {
    return AdminResult::failure("an account has at most 10 further schemas");
  }
  for (const auto& info : existing) {
    if (sameNameIgnoringCase(info.name, schema)) return AdminResult::failure("schema exists: " + schema);
  }
  // "Sales" is kept in SALES.db. Names that differ only in case would share a file, which the
  // caseless comparison above rules out.
  std::string fileName = upper(schema) + ".db";
  std::string path = directory_ + "/schemas/" + fileName;
  // The file has to exist before the open below, which does not pass SQLITE_OPEN_CREATE.
  if (!createPrivateFile(path)) return AdminResult::failure("cannot create " + path);
  sqlite3* file = nullptr;
  sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // DELETE is chosen for a read-only schema or an account that itself uses it, WAL otherwise. WAL
  // mode is recorded in the database file, so later connections find it there.
  std::string journal = readOnly || queryText(db_, "SELECT value FROM main.zv_account WHERE key = "
                                                   "'journal_mode'", {}) == "delete"
                            ? "PRAGMA journal_mode = DELETE"
                            : "PRAGMA journal_mode = WAL";
  int rc = execSql(file, "PRAGMA user_version = 1; " + journal);
  sqlite3_close_v2(file);
  if (rc != SQLITE_OK) {
    ::unlink(path.c_str());
    return AdminResult::failure("cannot initialise " + path);
  }
  // One past the highest order in use, so gaps are not filled: orders 1 and 3 give 4, and no
  // schemas give 1.
  int64_t order = 1;
  for (const auto& info : existing) order = std::max<int64_t>(order, info.attachOrder + 1);
  SqlStatement insert(db_,
                      "INSERT INTO main.zv_schemas(schema_name, file_name, read_only, "
                      "attach_order) VALUES (?1, ?2, ?3, ?4)");
  insert.bind({schema, fileName, int64_t{readOnly ? 1 : 0}, order});
  AdminResult result = runOrFail(insert, db_, "zv_schemas");
  if (!result) {
    ::unlink(path.c_str());
    return result;
  }
  SqlStatement attach(db_, "ATTACH DATABASE ?1 AS ?2");
  attach.bind({fileUri(path, ""), schema});
  return runOrFail(attach, db_, "attach");
}

AdminResult Account::dropSchema(const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (db == "main") return AdminResult::failure("the own schema cannot be dropped");
  std::string fileName =
      queryText(db_, "SELECT file_name FROM main.zv_schemas WHERE schema_name = ?1", {db});
  // Detaching comes before the transaction because BEGIN IMMEDIATE opens one on every attached
  // database, and SQLite refuses to detach a database that is in use.
  SqlStatement detach(db_, "DETACH DATABASE ?1");
  detach.bind({db});
  detach.run();
  Transaction txn(db_);
  // The rows keyed by the schema's name go in one transaction, so a later schema of that name does
  // not inherit its grants. An early return rolls them all back.
  for (const char* sql : {"DELETE FROM main.zv_schemas WHERE schema_name = ?1",
                          "DELETE FROM main.zv_subtables WHERE db = ?1",
                          "DELETE FROM main.zv_select_lists WHERE db = ?1",
                          "DELETE FROM main.zv_grants WHERE db = ?1"}) {
    SqlStatement stmt(db_, sql);
    stmt.bind({db});
    if (stmt.run() != SQLITE_DONE) return sqlFailure(db_, "drop schema");
  }
  result = txn.commit();
  if (!result) return result;
  std::string path = directory_ + "/schemas/" + fileName;
  // Files go only after the commit, so a failed one does not leave a registered schema without its
  // file. The suffixes cover both journal modes; a file that is absent is no error.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
  return AdminResult::success();
}

std::vector<SchemaInfo> Account::schemas() const {
  std::vector<SchemaInfo> result;
  SqlStatement stmt(db_,
                    "SELECT schema_name, file_name, read_only, attach_order FROM main.zv_schemas "
                    "ORDER BY attach_order, schema_name");
  while (stmt.step() == SQLITE_ROW) {
    result.push_back(SchemaInfo{stmt.text(0), stmt.text(1), stmt.integer(2) != 0,
                                static_cast<int32_t>(stmt.integer(3))});
  }
  return result;
}

}  // namespace qbx
