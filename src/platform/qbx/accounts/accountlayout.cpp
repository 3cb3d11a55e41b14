// An account's layout on disk and the meta tables a new account gets; opening an account for
// administration, and the settings zv_account keeps. A file of its own because it alone knows
// what a new account holds: every other change of the account starts from what this made.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

// Names are NOCASE throughout, so two that differ only in the case of ASCII letters are one key.
// WITHOUT ROWID also makes SQLite refuse NULL in key columns; a grant on a whole table therefore
// has '' as its column_name, which lets it be part of the key. The change counter is not listed
// here, as installChangeCounter adds it.
constexpr const char* kMetaTables = R"sql(
CREATE TABLE zv_account(key TEXT COLLATE NOCASE PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE zv_schemas(schema_name TEXT COLLATE NOCASE PRIMARY KEY,
  file_name TEXT COLLATE NOCASE NOT NULL UNIQUE, read_only INTEGER NOT NULL DEFAULT 0,
  attach_order INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE zv_users(user_name TEXT COLLATE NOCASE PRIMARY KEY, password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0, disabled INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE zv_files(file_name TEXT COLLATE NOCASE PRIMARY KEY,
  type_code INTEGER NOT NULL DEFAULT 2 CHECK (type_code IN (0, 1, 2)), remarks TEXT)
  WITHOUT ROWID;
CREATE TABLE zv_subtables(db TEXT COLLATE NOCASE, table_name TEXT COLLATE NOCASE,
  sub_name TEXT COLLATE NOCASE, kind TEXT NOT NULL CHECK (kind IN ('A', 'M')),
  PRIMARY KEY (db, table_name, sub_name)) WITHOUT ROWID;
CREATE TABLE zv_select_lists(db TEXT COLLATE NOCASE, table_name TEXT COLLATE NOCASE,
  list_name TEXT COLLATE NOCASE, PRIMARY KEY (db, table_name, list_name)) WITHOUT ROWID;
CREATE TABLE zv_grants(db TEXT COLLATE NOCASE, table_name TEXT COLLATE NOCASE,
  grantee TEXT COLLATE NOCASE, privilege TEXT COLLATE NOCASE
  CHECK (privilege IN ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'REFERENCES')),
  column_name TEXT COLLATE NOCASE NOT NULL DEFAULT '', grantor TEXT,
  PRIMARY KEY (db, table_name, grantee, privilege, column_name)) WITHOUT ROWID;
CREATE TABLE zv_procedures(proc_name TEXT COLLATE NOCASE PRIMARY KEY,
  param_count INTEGER NOT NULL, body TEXT NOT NULL) WITHOUT ROWID;
)sql";

}  // namespace

// Makes an empty file that only its owner can read or write, and closes it for the caller to open
// again. The mode is given at creation, so the file is at no moment open to others. O_EXCL fails
// on an existing name, which is why writeFileInfo unlinks its temporary file first.
bool accountsteps::createPrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Takes over the handle, even one from a failed open, and the destructor closes it. The directory
// is built from the members because the parameters have been moved from by then.
Account::Account(std::string root, std::string name, sqlite3* db)
    : root_(std::move(root)), name_(std::move(name)), db_(db) {
  directory_ = accountDirectory(root_, name_);
}

// Closing null does nothing. With statements still unfinalized, close_v2 puts off the real close
// until the last of them is gone.
Account::~Account() { sqlite3_close_v2(db_); }

// Checks both names before touching the disk, then makes the directories, the database file and
// its contents in that order. The account is not handed back; the caller opens it separately.
AdminResult Account::create(const std::string& root, const std::string& name,
                            const AccountSettings& settings) {
  if (!isAccountName(name)) return AdminResult::failure("not a valid account name: " + name);
  std::string schema = settings.schemaName.empty() ? defaultSchemaName(name) : settings.schemaName;
  if (!isSchemaName(schema)) return AdminResult::failure("not a valid schema name: " + schema);
  std::string directory = accountDirectory(root, name);
  // mkdir fails when the directory exists, so an account already there is never overwritten.
  if (::mkdir(directory.c_str(), 0700) != 0) {
    return AdminResult::failure("cannot create " + directory + ": " + std::strerror(errno));
  }
  if (::mkdir((directory + "/schemas").c_str(), 0700) != 0 ||
      !createPrivateFile(directory + "/account.db")) {
    return AdminResult::failure("cannot create the files of " + directory);
  }
  sqlite3* db = nullptr;
  // Opened without SQLITE_OPEN_CREATE, since createPrivateFile has already made the file with its
  // mode. SQLite takes an empty file for a new database.
  int rc = sqlite3_open_v2((directory + "/account.db").c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // Owns the handle before the result is looked at, so every return below closes it. It is
  // declared ahead of the statement `put`, which is thus finalized first.
  std::unique_ptr<Account> account(new Account(root, name, db));
  if (rc != SQLITE_OK) return sqlFailure(db, "open");
  std::string error;
  std::string setup = std::string("PRAGMA application_id = ") + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kUserVersion) + ";" +
                      kMetaTables;
  // One transaction runs from here to the COMMIT. A return in between closes the connection, and
  // SQLite then rolls back what was written.
  if (execSql(db, "BEGIN") != SQLITE_OK || execSql(db, setup, &error) != SQLITE_OK) {
    return AdminResult::failure("cannot create the meta-tables: " + error);
  }
  SqlStatement put(db, "INSERT INTO zv_account(key, value) VALUES (?1, ?2)");
  // setLogin and setEnforceGrants only update their rows, so each row must be made here, with the
  // same words they write later.
  const std::pair<const char*, std::string> rows[] = {
      {"format", "1"},
      {"account_name", name},
      {"schema_name", schema},
      {"login", settings.login == LoginMode::Required ? "required" : "none"},
      {"journal_mode", settings.journal == JournalMode::Wal ? "wal" : "delete"},
      {"enforce_grants", settings.enforceGrants ? "1" : "0"},
  };
  for (const auto& [key, value] : rows) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    put.reset();
    put.bind({key, value});
    if (put.run() != SQLITE_DONE) return sqlFailure(db, "zv_account");
  }
  // Comes after the meta tables, since it makes triggers for those it finds, and joins the
  // transaction already open.
  if (installChangeCounter(db) != SQLITE_OK) return sqlFailure(db, "change counter");
  if (execSql(db, "COMMIT") != SQLITE_OK) return sqlFailure(db, "commit");
  // Set after the commit because SQLite cannot switch to or from WAL inside a transaction. WAL is
  // recorded in the file, so later connections find it on.
  const char* journal = settings.journal == JournalMode::Wal ? "PRAGMA journal_mode = WAL"
                                                             : "PRAGMA journal_mode = DELETE";
  if (execSql(db, journal) != SQLITE_OK) return sqlFailure(db, "journal mode");
  return AdminResult::success();
}

// On any failure `account` is left null; it is filled only once the schemas are attached.
AdminResult Account::open(const std::string& root, const std::string& name,
                          std::unique_ptr<Account>* account) {
  account->reset();
  sqlite3* db = nullptr;
  OpenFailure failure = openAccountDatabase(root, name, &db);
  // The handle comes back on failure too, and owning it here closes it on every path.
  std::unique_ptr<Account> opened(new Account(root, name, db));
  if (failure != OpenFailure::None) {
    return AdminResult::failure(describeOpenFailure(failure, name));
  }
  // SQLite keeps this setting per connection, so it is set at each open. Without it, deleting a
  // row would leave its rows in the storage tables behind.
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, 10000);
  // An account that cannot take it (a read-only copy) still opens; the engine then counts any
  // commit as a change. What was missing is made here, so the check hears of it from the open.
  for (const CountingFault& fault : countingFaults(db)) {
    // The faults are gathered before installChangeCounter runs, as a missing trigger could no
    // longer be seen after it.
    opened->countingFaultsAtOpen_.push_back(
        fault.name + (fault.missing ? " was missing (the open makes it anew)"
                                    : " is not the engine's counting trigger"));
  }
  installChangeCounter(db);
  AdminResult attached = opened->attachSchemas();
  if (!attached) return attached;
  *account = std::move(opened);
  return AdminResult::success();
}

// Read from the table at each call and not kept in the object.
std::string Account::schemaName() const {
  return queryText(db_, "SELECT value FROM main.zv_account WHERE key = 'schema_name'", {});
}

// Changes the row that create made, using the same two words; it inserts none if the row is
// absent.
AdminResult Account::setLogin(LoginMode mode) {
  SqlStatement stmt(db_, "UPDATE main.zv_account SET value = ?1 WHERE key = 'login'");
  stmt.bind({mode == LoginMode::Required ? "required" : "none"});
  return runOrFail(stmt, db_, "login");
}

AdminResult Account::setEnforceGrants(bool enforce) {
  SqlStatement stmt(db_, "UPDATE main.zv_account SET value = ?1 WHERE key = 'enforce_grants'");
  stmt.bind({enforce ? "1" : "0"});
  return runOrFail(stmt, db_, "enforce_grants");
}

}  // namespace qbx
