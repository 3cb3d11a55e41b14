// A connection to one account: the connect sequence with the login check, the configuration that
// makes client text safe to run, the schemas attached, and the answers the rewriter asks of the
// account (tables, select-list keys, NOT NULL rowid keys). What the account gives the user is
// read in authority.cpp, and the trusted read of the schemas after a move with the databases
// themselves (databases/accountdatabases.cpp).

#include <utility>

#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/session/authority/authorizer.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/functions/sqlfunctions.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx::engine {

namespace {

// The most of a database file that is read through a mapping; the rest is read page by page.
constexpr int64_t kMappedBytes = int64_t{1} << 30;

int progress(void* data) {
  auto* connection = static_cast<Connection*>(data);
  return connection->clientCall() && (connection->pastDeadline() || interruptRequested()) ? 1 : 0;
}

}  // namespace

Connection::~Connection() { close(); }

void Connection::close() {
  statementCache.clear();
  listings.clear();
  tableKeys.clear();
  procedures.clear();
  catalog.clear();
  transaction.close();
  rowidMoves.clear(db);
  refuseUntilRead();
  if (db != nullptr) sqlite3_close_v2(db);
  db = nullptr;
  schemas.clear();
}

RETCODE Connection::fail(std::string_view state, int32_t native, std::string_view message) {
  close();
  return post(handle, state, native, message);
}

RETCODE Connection::connect(std::string_view accountName, const std::string* login,
                            std::string_view password) {
  if (sqlite3_libversion_number() < 3037000) {
    return fail("08001", 81016, "the database engine is too old");
  }
  account = std::string(accountName);
  std::string openReason;
  // The login waits for another connection's lock as a request does: one time-out in all, the
  // open's wait included, and a stop ends it.
  const int32_t timeoutMs = engine_.settings().busyTimeoutMs;
  OpenFailure failure = openAccountDatabase(
      engine_.settings().root, account, &db, timeoutMs, &openReason,
      [this, timeoutMs](sqlite3* opened) { lockWait.install(opened, timeoutMs); });
  switch (failure) {
    case OpenFailure::None: break;
    case OpenFailure::BadName: return fail("08001", 930127, "no such account");
    case OpenFailure::NotAccount:
      return fail("08001", 930133,
                  openReason.empty() ? "not an account" : "not an account: " + openReason);
    case OpenFailure::Locked: return failLocked();
    case OpenFailure::Unusable: return fail("08001", 81016, "the database engine failed");
  }
  bool loginRequired = true;
  {
    SqlStatement loginMode(db, "SELECT value FROM main.zv_account WHERE key = 'login'");
    const int modeRead = loginMode.step();
    if (loginMode.metLock(modeRead)) return failLocked();
    loginRequired = modeRead != SQLITE_ROW || loginMode.isNull(0) || loginMode.text(0) != "none";
  }
  valueObjectsReadable = unprotectedValuesReadable(db);
  schemaName = queryText(db, "SELECT value FROM main.zv_account WHERE key = 'schema_name'", {},
                         defaultSchemaName(account));
  if (loginRequired && !trustedLoader) {
    if (login == nullptr) return fail("08004", 81001, "this account requires a login");
    SqlStatement find(db,
                      "SELECT password_hash, is_admin, disabled FROM main.zv_users "
                      "WHERE user_name = ?1");
    find.bind({*login});
    const int found = find.step();
    if (find.metLock(found)) return failLocked();
    bool known = found == SQLITE_ROW;
    bool accepted = false;
    if (known) {
      std::string hash = find.text(0);
      accepted = verifyPassword(password, hash) && find.integer(2) == 0;
      std::fill(hash.begin(), hash.end(), '\0');
    } else {
      verifyDummyPassword(password);
    }
    if (!accepted) return fail("08004", 81001, "login refused");
    user = *login;
  }
  const RETCODE configured = configure();
  lockWait.loggedIn();
  return configured;
}

RETCODE Connection::failLocked() {
  close();
  return postSqlite(handle, nullptr, SQLITE_BUSY);
}

RETCODE Connection::configure() {
  int ignored = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &ignored);
  if (execSql(db, "PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON") != SQLITE_OK) {
    return fail("08001", 81016, sqlite3_errmsg(db));
  }
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
  // A second bound behind the server's own on a statement's length: the longest text the
  // server accepts, with room for what the translation and the rewriter add to it.
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 10);
  // Pages are read from a mapping of each file instead of a read call and a copy per page, which
  // was a third of a long scan; set before the schemas are attached, so that it covers them too.
  execSql(db, "PRAGMA mmap_size = " + std::to_string(kMappedBytes));
  sqlite3_progress_handler(db, 1000, progress, this);
  if (registerFunctions(*this) != SQLITE_OK) return fail("08001", 81016, sqlite3_errmsg(db));
  RETCODE rc = kSuccess;
  {
    // Each schema attached is read as main was at the open.
    const SchemaReadTrust trust(db);
    rc = attachSchemas();
  }
  if (rc != kSuccess) return rc;
  // An account made before the meta tables counted their changes gets the counter now; where it
  // cannot be made, every commit of another connection counts as a change.
  countsMetaChanges = installChangeCounter(db) == SQLITE_OK;
  // Read again before each statement wherever the catalog moved on; what cannot be read now
  // (another connection's lock) refuses until a statement reads it.
  refreshAuthority();
  sqlite3_set_authorizer(db, authorize, this);
  // After the authorizer, whose setting expires every statement prepared before it.
  if (const int kept = transaction.open(); kept != SQLITE_OK) {
    close();
    return postSqlite(handle, nullptr, kept);
  }
  return kSuccess;
}

RETCODE Connection::attachSchemas() {
  std::string directory = accountDirectory(engine_.settings().root, account);
  std::string journal =
      queryText(db, "SELECT value FROM main.zv_account WHERE key = 'journal_mode'", {}, "wal");
  SqlStatement list(db,
                    "SELECT schema_name, file_name, read_only FROM main.zv_schemas "
                    "ORDER BY attach_order, schema_name");
  while (list.step() == SQLITE_ROW) {
    SchemaEntry entry{list.text(0), list.integer(2) != 0};
    std::string fileName = list.text(1);
    if (fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos ||
        fileName.find("..") != std::string::npos) {
      return fail("08001", 930137, "a schema file lies outside the account");
    }
    std::string uri = fileUri(directory + "/schemas/" + fileName, entry.readOnly ? "mode=ro" : "");
    SqlStatement attach(db, "ATTACH DATABASE ?1 AS ?2");
    attach.bind({uri, entry.name});
    if (attach.run() != SQLITE_DONE) return fail("08001", 930137, sqlite3_errmsg(db));
    schemas.push_back(entry);
  }
  std::string mode = journal == "delete" ? "DELETE" : "WAL";
  execSql(db, "PRAGMA main.journal_mode = " + mode);
  for (const SchemaEntry& entry : schemas) {
    if (!entry.readOnly) execSql(db, "PRAGMA " + quoteIdentifier(entry.name) + ".journal_mode = " + mode);
  }
  return kSuccess;
}

void Connection::beginClientCall(const StatementNames* names) {
  clientCall_ = true;
  judged_ = names;
  viewReached = false;
  // The clock is read at the first progress callback, a few hundred instructions into the call,
  // so that a fetch loop does not pay for it on every row.
  deadlineSet_ = false;
}

void Connection::endClientCall() {
  clientCall_ = false;
  judged_ = nullptr;
}

bool Connection::pastDeadline() {
  auto now = std::chrono::steady_clock::now();
  if (!deadlineSet_) {
    deadline_ = now + std::chrono::milliseconds(engine_.settings().timeBoundMs);
    deadlineSet_ = true;
  }
  return now > deadline_;
}

bool Connection::hasTable(std::string_view database, std::string_view table) const {
  return tableExists(db, std::string(database), std::string(table));
}

std::optional<std::string> Connection::attachedDatabase(std::string_view qualifier) const {
  for (const SchemaEntry& entry : schemas) {
    if (sameNameIgnoringCase(entry.name, qualifier)) return entry.name;
  }
  return std::nullopt;
}

namespace {

// A key the rewriter asked for that SQLite could not read: the statement answers SQLite's
// failure.
bool keyUnread(int rc, RewriteError* failure) {
  failure->sqliteCode = rc;
  return false;
}

}  // namespace

bool Connection::slistKey(std::string_view database, std::string_view table, std::string* found,
                          RewriteError* failure) const {
  std::string db_(database);
  std::string base(table);
  size_t at = base.find('@');
  bool storage = at != std::string::npos;
  if (storage) base = base.substr(0, at);
  std::vector<KeyColumn> key;
  if (int rc = keyColumns(db, db_, base, &key); rc != SQLITE_OK) return keyUnread(rc, failure);
  *found = key.size() == 1 ? key[0].name : storage ? std::string() : std::string("rowid");
  return true;
}

bool Connection::notNullRowidKey(std::string_view database, std::string_view table,
                                 std::optional<RowidKey>* found, RewriteError* failure) const {
  // The rewriter asks through its const view of the account; what the question changes is the
  // connection's kept answers.
  auto& self = const_cast<Connection&>(*this);
  return self.tableKeys.notNullRowidKey(self, database, table, found, failure);
}

bool Connection::rowidName(std::string_view database, std::string_view table, std::string* name,
                           RewriteError* failure) const {
  auto& self = const_cast<Connection&>(*this);
  return self.tableKeys.rowidName(self, database, table, name, failure);
}

}  // namespace qbx::engine
