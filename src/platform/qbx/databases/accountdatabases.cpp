// The databases a connection has open on its account: the trusted read of their schemas after a
// move, and the NOT NULL rowid key and the name of a table's rowid as SQLite reads them. A file
// of its own because the catalog's versions and caches ask these of a connection from below the
// session.

#include "platform/qbx/databases/accountdatabases.h"

#include <iterator>
#include <string>
#include <utility>

#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx::engine {

SchemaReadTrust::SchemaReadTrust(sqlite3* db) : db_(db) {
  if (db_ == nullptr) return;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &was_);
  if (was_ == 0) sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
}

SchemaReadTrust::~SchemaReadTrust() {
  if (db_ != nullptr && was_ == 0) sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

bool AccountDatabases::readSchemasTrustedAfter(int rc) {
  // SQLite answers a schema it cannot use as a corrupt file; a file that is corrupt indeed fails
  // the read below too, and its statement answers as it did.
  if (db == nullptr || (rc & 0xff) != SQLITE_CORRUPT) return false;
  return readSchemasTrusted();
}

bool AccountDatabases::readSchemasTrustedWhereForgotten() {
  // Every account has its meta tables: no memory for schemas means none is read.
  int used = 0;
  int highest = 0;
  if (db == nullptr || sqlite3_db_status(db, SQLITE_DBSTATUS_SCHEMA_USED, &used, &highest, 0) !=
                           SQLITE_OK || used != 0)
    return true;
  return readSchemasTrusted();
}

bool AccountDatabases::readSchemasTrusted() {
  OwnStatements own(*this);
  const SchemaReadTrust trust(db);
  return readEachDatabase(schemas, [&](const std::string& database) {
           SqlStatement read(db, "SELECT 1 FROM " + quoteIdentifier(database) +
                                     ".sqlite_schema LIMIT 1");
           const int step = read.step();
           return step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
         }) == SQLITE_OK;
}

namespace {

// A key the rewriter asked for that SQLite could not read: the statement answers SQLite's
// failure.
bool keyUnread(int rc, RewriteError* failure) {
  failure->sqliteCode = rc;
  return false;
}

// SQLITE_OK, or why the table's name could not be bound to the probe.
int bindTable(sqlite3_stmt* probe, std::string_view database, std::string_view table) {
  int rc = sqlite3_bind_text(probe, 1, database.data(), static_cast<int>(database.size()),
                             SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_text(probe, 2, table.data(), static_cast<int>(table.size()),
                           SQLITE_TRANSIENT);
  }
  return rc;
}

std::string columnText(sqlite3_stmt* probe, int column) {
  const auto* bytes = sqlite3_column_text(probe, column);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(sqlite3_column_bytes(probe, column)));
}

}  // namespace

// Asked for every INSERT and UPDATE the rewriter sees, so its two probes are kept prepared.
bool AccountDatabases::readNotNullRowidKey(std::string_view database, std::string_view table,
                                           std::optional<RowidKey>* found,
                                           RewriteError* failure) const {
  found->reset();
  const ProbeUse columns(statementCache, db, schemareads::kTableColumns);
  if (columns.get() == nullptr) return keyUnread(columns.failure(), failure);
  if (int rc = bindTable(columns.get(), database, table); rc != SQLITE_OK) {
    return keyUnread(rc, failure);
  }
  std::optional<RowidKey> key;
  size_t count = 0;
  int keyColumns = 0;
  int rc;
  for (; (rc = sqlite3_step(columns.get())) == SQLITE_ROW; ++count) {
    if (sqlite3_column_int64(columns.get(), 4) == 0) continue;
    ++keyColumns;
    if (sqlite3_column_int64(columns.get(), 2) != 0 &&
        sameNameIgnoringCase(columnText(columns.get(), 1), "INTEGER")) {
      key = RowidKey{columnText(columns.get(), 0), count, 0,
                     sqlite3_column_int64(columns.get(), 3) != 0};
    }
  }
  if (rc != SQLITE_DONE) return keyUnread(rc, failure);
  if (!key || keyColumns != 1) return true;
  // A key of its own index (WITHOUT ROWID, or INTEGER PRIMARY KEY DESC) is no rowid alias.
  const ProbeUse index(statementCache, db, schemareads::kKeyIndex);
  if (index.get() == nullptr) return keyUnread(index.failure(), failure);
  if (rc = bindTable(index.get(), database, table); rc != SQLITE_OK) return keyUnread(rc, failure);
  rc = sqlite3_step(index.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) return keyUnread(rc, failure);
  key->columnCount = count;
  *found = std::move(key);
  return true;
}

// Asked for every SELECT of one table and every positioned change, so its probe is kept.
bool AccountDatabases::readRowidName(std::string_view database, std::string_view table,
                                     std::string* name, RewriteError* failure) const {
  name->clear();
  const ProbeUse columns(statementCache, db, schemareads::kRowidNamesTaken);
  if (columns.get() == nullptr) return keyUnread(columns.failure(), failure);
  if (int rc = bindTable(columns.get(), database, table); rc != SQLITE_OK) {
    return keyUnread(rc, failure);
  }
  bool taken[std::size(kRowidNames)] = {};
  int rc;
  while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
    const std::string column = columnText(columns.get(), 0);
    for (size_t k = 0; k < std::size(kRowidNames); ++k) {
      if (column == kRowidNames[k]) taken[k] = true;
    }
  }
  if (rc != SQLITE_DONE) return keyUnread(rc, failure);
  for (size_t k = 0; k < std::size(kRowidNames); ++k) {
    if (!taken[k]) {
      *name = kRowidNames[k];
      return true;
    }
  }
  return true;
}

}  // namespace qbx::engine
