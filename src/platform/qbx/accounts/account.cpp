// Account management: the on-disk layout of an account, its meta-tables and every change the
// administration tool makes to them but the grants (accountgrants.cpp). Kept apart from the
// engine, which only ever opens accounts.

#include "platform/qbx/accounts/account.h"

#include <crypt.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/accounts/zvtext.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

// Creates, opens and administers an account: a directory with account.db, a schemas folder holding
// one SQLite file per further schema, and a generated file list. An Account owns one SQLite
// connection; create() builds the files and meta-tables, open() connects and attaches the further
// schemas, and the other methods work on that connection. Methods for tables in a chosen schema
// first turn its name into a database name through databaseOf(), which is also the db key of the
// meta-tables. Outcomes travel back as AdminResult, with a text for a failure.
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

// Kept apart from the other meta-tables because it is optional: its presence is the switch that
// setSavedList() and removeSavedList() test. The key (list_name, seq) keeps the items of a list in
// order and lets one item occur twice.
constexpr const char* kSavedListsTable =
    "CREATE TABLE main.zv_saved_lists(list_name TEXT COLLATE NOCASE, seq INTEGER, "
    "item_key TEXT, PRIMARY KEY (list_name, seq)) WITHOUT ROWID";

// Equals SQLite's default limit on attached databases. Each further schema takes one attachment on
// the account's connection, while the own schema is main and takes none.
constexpr int kMaxSchemas = 10;

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Creates an empty file of mode 0600; SQLite then gives its journals the same mode.
bool createPrivateFile(const std::string& path) {
  // O_EXCL makes an existing path, even a dangling symbolic link, a failure, so a file that was
  // already there is neither reused nor emptied.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string nowText(sqlite3* db) {
  // SQLite's 'now' is UTC, which is why the literal Z is right, and the fixed-width fields make
  // the texts sort in time order.
  return queryText(db, "SELECT strftime('%Y-%m-%dT%H:%M:%SZ','now')", {});
}

}  // namespace

// The name becomes a directory name, so it is held to 1 to 64 ASCII letters, digits, '_' and '-',
// starting with a letter. Neither '/' nor '.' passes, which keeps it a single path component:
// "shop-1" is accepted, "1shop" and "../shop" are not.
bool isAccountName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isAsciiAlpha(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '_' || c == '-';
  });
}

// Stricter than an account name in its characters, as '-' is refused, but up to 128 long. The name
// is used both for the attached database and, in upper case, for its file.
bool isSchemaName(std::string_view name) {
  if (name.empty() || name.size() > 128 || !isAsciiAlpha(name[0])) return false;
  if (!std::all_of(name.begin(), name.end(),
                   [](char c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == '_'; })) {
    return false;
  }
  // SQLite itself calls its first database main and its temporary one temp, in any case, so a
  // schema of either name could not be told from them.
  return !sameNameIgnoringCase(name, "main") && !sameNameIgnoringCase(name, "temp") &&
         !isReservedName(name);
}

// Maps an account name to the characters a schema name may have, so "my-shop" gives "my_shop". The
// result can still be refused, for example for an account called "main", so create() checks it
// with isSchemaName().
std::string defaultSchemaName(std::string_view account) {
  std::string result(account);
  std::replace(result.begin(), result.end(), '-', '_');
  return result;
}

// Two kinds of name are reserved: those containing '@', which joins a table and its sub name in a
// storage table, and those starting with zv_ in any case, the meta-tables. "ZV_users" and
// "ORDERS@LINES" are reserved, "zv" alone is not.
bool isReservedName(std::string_view name) {
  if (name.find('@') != std::string_view::npos) return true;
  return name.size() >= 3 && sameNameIgnoringCase(name.substr(0, 3), "zv_");
}

// Makes a name fit for a message: control bytes become '?', and the text is cut after 64
// characters, counted as UTF-8 characters and not as bytes, so a cut does not fall inside a
// character.
std::string shownName(std::string_view name) {
  constexpr size_t kShownCharacters = 64;
  std::string shown;
  size_t characters = 0;
  // The count is compared before it is raised, so the start of the 65th character finds 64 and
  // returns with the dots. A name of exactly 64 characters leaves the loop and is shown whole.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A character begins at any byte but a UTF-8 continuation byte.
    if ((byte & 0xC0) != 0x80 && characters++ == kShownCharacters) return shown + "...";
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown;
}

// Takes over the connection, including the handle of a failed open, which must be closed as well;
// a null handle is accepted by the close in the destructor.
Account::Account(std::string root, std::string name, sqlite3* db)
    : root_(std::move(root)), name_(std::move(name)), db_(db) {
  // Built from the members because the parameters have been moved from by now.
  directory_ = accountDirectory(root_, name_);
}

// The v2 close lets a statement that is still unfinalised live on and frees the connection when
// the last one goes, where the plain close would refuse.
Account::~Account() { sqlite3_close_v2(db_); }

// Builds the account on disk in a fixed order: directory, empty private files, meta-tables and
// settings in one transaction, then the journal mode. The settings rows are written here once, and
// the setters later update them in place, so each key they name has to be among these rows.
AdminResult Account::create(const std::string& root, const std::string& name,
                            const AccountSettings& settings) {
  if (!isAccountName(name)) return AdminResult::failure("not a valid account name: " + name);
  std::string schema = settings.schemaName.empty() ? defaultSchemaName(name) : settings.schemaName;
  if (!isSchemaName(schema)) return AdminResult::failure("not a valid schema name: " + schema);
  std::string directory = accountDirectory(root, name);
  // mkdir fails when the directory exists, so this call also claims the name: an existing account
  // is reported and not touched.
  if (::mkdir(directory.c_str(), 0700) != 0) {
    return AdminResult::failure("cannot create " + directory + ": " + std::strerror(errno));
  }
  if (::mkdir((directory + "/schemas").c_str(), 0700) != 0 ||
      !createPrivateFile(directory + "/account.db")) {
    return AdminResult::failure("cannot create the files of " + directory);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2((directory + "/account.db").c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // The handle gets its owner before rc is looked at, because SQLite usually returns a handle even
  // when opening fails. It carries the error text that sqlFailure() is given and still has to be
  // closed.
  std::unique_ptr<Account> account(new Account(root, name, db));
  if (rc != SQLITE_OK) return sqlFailure(db, "open");
  std::string error;
  std::string setup = std::string("PRAGMA application_id = ") + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kUserVersion) + ";" +
                      kMetaTables;
  if (execSql(db, "BEGIN") != SQLITE_OK || execSql(db, setup, &error) != SQLITE_OK) {
    return AdminResult::failure("cannot create the meta-tables: " + error);
  }
  SqlStatement put(db, "INSERT INTO zv_account(key, value) VALUES (?1, ?2)");
  const std::pair<const char*, std::string> rows[] = {
      {"format", "1"},
      {"account_name", name},
      {"schema_name", schema},
      {"login", settings.login == LoginMode::Required ? "required" : "none"},
      {"journal_mode", settings.journal == JournalMode::Wal ? "wal" : "delete"},
      {"enforce_grants", settings.enforceGrants ? "1" : "0"},
  };
  for (const auto& [key, value] : rows) {
    // A statement that has been stepped has to be reset before SQLite accepts new bindings.
    put.reset();
    put.bind({key, value});
    if (put.run() != SQLITE_DONE) return sqlFailure(db, "zv_account");
  }
  if (installChangeCounter(db) != SQLITE_OK) return sqlFailure(db, "change counter");
  // On any return before this line the Account closes its connection, and SQLite rolls the open
  // transaction back.
  if (execSql(db, "COMMIT") != SQLITE_OK) return sqlFailure(db, "commit");
  const char* journal = settings.journal == JournalMode::Wal ? "PRAGMA journal_mode = WAL"
                                                             : "PRAGMA journal_mode = DELETE";
  // This has to follow the commit, since SQLite cannot switch into or out of WAL mode inside a
  // transaction. WAL is recorded in the file, so later connections find it set.
  if (execSql(db, journal) != SQLITE_OK) return sqlFailure(db, "journal mode");
  return AdminResult::success();
}

// Leaves *account null on every failure: it is emptied first and filled as the last step, once all
// further schemas are attached.
AdminResult Account::open(const std::string& root, const std::string& name,
                          std::unique_ptr<Account>* account) {
  account->reset();
  sqlite3* db = nullptr;
  OpenFailure failure = openAccountDatabase(root, name, &db);
  std::unique_ptr<Account> opened(new Account(root, name, db));
  if (failure != OpenFailure::None) {
    return AdminResult::failure(describeOpenFailure(failure, name));
  }
  // SQLite keeps this setting per connection and normally starts with it off. Without it, deleting
  // a row would not cascade to the storage tables that addSubtable() makes.
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // Milliseconds: a statement that meets another connection's lock retries for up to ten seconds
  // before it fails as busy.
  sqlite3_busy_timeout(db, 10000);
  // An account that cannot take it (a read-only copy) still opens; the engine then counts any
  // commit as a change.
  installChangeCounter(db);
  AdminResult attached = opened->attachSchemas();
  if (!attached) return attached;
  *account = std::move(opened);
  return AdminResult::success();
}

// Attaches each further schema under its own name, in attach order, so that statements can write
// schema.table. The first failure stops the loop, and open() then drops the whole connection.
AdminResult Account::attachSchemas() {
  for (const SchemaInfo& schema : schemas()) {
    std::string path = directory_ + "/schemas/" + schema.fileName;
    SqlStatement attach(db_, "ATTACH DATABASE ?1 AS ?2");
    attach.bind({fileUri(path, ""), schema.name});
    if (attach.run() != SQLITE_DONE) return sqlFailure(db_, "attach " + schema.name);
  }
  return AdminResult::success();
}

// Read from the table on each call and not cached. The main. prefix matters here and in the other
// statements, because an unqualified name might be looked up in another database of the
// connection.
std::string Account::schemaName() const {
  return queryText(db_, "SELECT value FROM main.zv_account WHERE key = 'schema_name'", {});
}

// Turns a schema name given by a caller into the name SQLite knows: "main" for an empty name or
// the own schema, else the spelling stored in zv_schemas, so "sales" finds "Sales" and returns
// "Sales". *result is written on failure alone, so callers pass in a fresh success and test it
// afterwards, not the returned text.
std::string Account::databaseOf(const std::string& schema, AdminResult* result) const {
  if (schema.empty() || sameNameIgnoringCase(schema, schemaName())) return "main";
  for (const SchemaInfo& info : schemas()) {
    if (sameNameIgnoringCase(info.name, schema)) return info.name;
  }
  *result = AdminResult::failure("no such schema: " + schema);
  return {};
}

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

// Makes the file first, then its row in zv_schemas, then the attachment. Up to the insert of the
// row, a failure removes the new file again, so that the same name can be tried once more.
AdminResult Account::createSchema(const std::string& schema, bool readOnly) {
  if (!isSchemaName(schema)) return AdminResult::failure("not a valid schema name: " + schema);
  if (sameNameIgnoringCase(schema, schemaName())) {
    return AdminResult::failure("the own schema is already " + schema);
  }
  auto existing = schemas();
  if (static_cast<int>(existing.size()) >= kMaxSchemas) {
    return AdminResult::failure("an account has at most 10 further schemas");
  }
  for (const auto& info : existing) {
    if (sameNameIgnoringCase(info.name, schema)) return AdminResult::failure("schema exists: " + schema);
  }
  // Schema names ignore case but file names may not, so the file name has one fixed case: "sales"
  // and "Sales" both lead to SALES.db.
  std::string fileName = upper(schema) + ".db";
  std::string path = directory_ + "/schemas/" + fileName;
  if (!createPrivateFile(path)) return AdminResult::failure("cannot create " + path);
  sqlite3* file = nullptr;
  sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // A read-only schema gets the rollback journal whatever the account uses, because a WAL database
  // needs side files next to it even for reading. Other schemas follow the account's journal_mode
  // row.
  std::string journal = readOnly || queryText(db_, "SELECT value FROM main.zv_account WHERE key = "
                                                   "'journal_mode'", {}) == "delete"
                            ? "PRAGMA journal_mode = DELETE"
                            : "PRAGMA journal_mode = WAL";
  // Setting user_version writes the header page, which turns the empty file into a real database.
  int rc = execSql(file, "PRAGMA user_version = 1; " + journal);
  sqlite3_close_v2(file);
  if (rc != SQLITE_OK) {
    ::unlink(path.c_str());
    return AdminResult::failure("cannot initialise " + path);
  }
  int64_t order = 1;
  // Takes the highest order in use plus one, not the number of schemas. With orders 1 and 3 left
  // after a drop, order goes from 1 to 2 to 4, whereas counting would give 3 a second time.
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
  // Attached at once so that this Account can use the schema without being opened again; later
  // opens do it from the row.
  return runOrFail(attach, db_, "attach");
}

// Removes a further schema with everything the meta-tables hold under its name. The file name is
// looked up first, since the row that knows it is about to go.
AdminResult Account::dropSchema(const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (db == "main") return AdminResult::failure("the own schema cannot be dropped");
  std::string fileName =
      queryText(db_, "SELECT file_name FROM main.zv_schemas WHERE schema_name = ?1", {db});
  SqlStatement detach(db_, "DETACH DATABASE ?1");
  detach.bind({db});
  // The detach comes before the transaction because SQLite refuses to detach a database that is in
  // use by one.
  detach.run();
  Transaction txn(db_);
  // All four tables are keyed by the schema's name. Rows left behind would be picked up by a later
  // schema of the same name, grants included.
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
  // Files go after the commit, so an interruption in between leaves a stray file and not a row
  // naming a lost one. Which side files exist depends on the journal mode, and unlinking an absent
  // one does nothing.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
  return AdminResult::success();
}

// Lists the further schemas; the own one lives in zv_account and is not among them. The name
// breaks ties, so the order is the same on every call even if two rows share an attach_order.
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

// The size limit is in bytes, 1 to 128, and there is no rule on characters. The key column ignores
// case, so "Ann" and "ann" are the same user and the second insert fails.
AdminResult Account::addUser(const std::string& user, std::string_view password, bool admin) {
  if (user.empty() || user.size() > 128) return AdminResult::failure("not a valid user name");
  std::string hash = hashPassword(password);
  if (hash.empty()) return AdminResult::failure("the password cannot be hashed");
  SqlStatement insert(db_,
                      "INSERT INTO main.zv_users(user_name, password_hash, is_admin, disabled, "
                      "created_at) VALUES (?1, ?2, ?3, 0, ?4)");
  insert.bind({user, hash, int64_t{admin ? 1 : 0}, nowText(db_)});
  std::fill(hash.begin(), hash.end(), '\0');
  if (insert.run() != SQLITE_DONE) return AdminResult::failure("user exists: " + user);
  return AdminResult::success();
}

AdminResult Account::setPassword(const std::string& user, std::string_view password) {
  std::string hash = hashPassword(password);
  if (hash.empty()) return AdminResult::failure("the password cannot be hashed");
  SqlStatement update(db_, "UPDATE main.zv_users SET password_hash = ?2 WHERE user_name = ?1");
  update.bind({user, hash});
  std::fill(hash.begin(), hash.end(), '\0');
  AdminResult result = runOrFail(update, db_, "passwd");
  // An UPDATE that matches no row still succeeds in SQL, so the count of changed rows is what
  // reveals an unknown user. The other setters and removers that report a missing name work the
  // same way.
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such user: " + user);
  return result;
}

// Flips the flag and nothing else: the password hash and the grants stay, so enabling the user
// again restores what it had. removeUser() is the way to lose them.
AdminResult Account::setDisabled(const std::string& user, bool disabled) {
  SqlStatement update(db_, "UPDATE main.zv_users SET disabled = ?2 WHERE user_name = ?1");
  update.bind({user, int64_t{disabled ? 1 : 0}});
  AdminResult result = runOrFail(update, db_, "user");
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such user: " + user);
  return result;
}

// The user's grants go with it, so that a user made again under the name inherits nothing. The
// grants of PUBLIC stay, whatever a user may have been called.
AdminResult Account::removeUser(const std::string& user) {
  Transaction txn(db_);
  if (!txn.ok()) return sqlFailure(db_, "user");
  SqlStatement remove(db_, "DELETE FROM main.zv_users WHERE user_name = ?1");
  remove.bind({user});
  AdminResult result = runOrFail(remove, db_, "user");
  if (!result) return result;
  // The count belongs to the most recent change on the connection, so it has to be read before the
  // grants are deleted.
  if (sqlite3_changes(db_) == 0) return AdminResult::failure("no such user: " + shownName(user));
  // The grantee column ignores case, so both comparisons do too: a user called "public" is removed
  // without taking the grants of PUBLIC along.
  SqlStatement grants(db_, "DELETE FROM main.zv_grants WHERE grantee = ?1 AND grantee <> 'PUBLIC'");
  grants.bind({user});
  result = runOrFail(grants, db_, "zv_grants");
  if (!result) return result;
  return txn.commit();
}

// The password hash is deliberately outside the selected columns, so it does not reach callers
// through UserInfo.
std::vector<UserInfo> Account::users() const {
  std::vector<UserInfo> result;
  SqlStatement stmt(db_,
                    "SELECT user_name, is_admin, disabled, created_at FROM main.zv_users "
                    "ORDER BY user_name");
  while (stmt.step() == SQLITE_ROW) {
    result.push_back(
        UserInfo{stmt.text(0), stmt.integer(1) != 0, stmt.integer(2) != 0, stmt.text(3)});
  }
  return result;
}

// Lists a table of the own schema as a file. The range check repeats the table's CHECK constraint
// to give a clearer message.
AdminResult Account::addFile(const std::string& table, int32_t typeCode,
                             std::string_view remarks) {
  if (typeCode < 0 || typeCode > 2) return AdminResult::failure("type code must be 0, 1 or 2");
  if (!tableExists(db_, "main", table)) return AdminResult::failure("no such table: " + table);
  if (isReservedName(table)) return AdminResult::failure("reserved name: " + table);
  // REPLACE makes a second call for the same table overwrite its type code and remarks instead of
  // failing on the key.
  SqlStatement insert(db_,
                      "INSERT OR REPLACE INTO main.zv_files(file_name, type_code, remarks) "
                      "VALUES (?1, ?2, ?3)");
  insert.bind({table, int64_t{typeCode}, remarks});
  return runOrFail(insert, db_, "zv_files");
}

// Removes the entry in zv_files alone; the table itself and its rows stay.
AdminResult Account::removeFile(const std::string& table) {
  SqlStatement remove(db_, "DELETE FROM main.zv_files WHERE file_name = ?1");
  remove.bind({table});
  AdminResult result = runOrFail(remove, db_, "zv_files");
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such file: " + table);
  return result;
}

std::vector<FileInfo> Account::files() const {
  std::vector<FileInfo> result;
  // The remarks column may hold NULL, which is turned into an empty text here.
  SqlStatement stmt(db_,
                    "SELECT file_name, type_code, ifnull(remarks, '') FROM main.zv_files "
                    "ORDER BY file_name");
  while (stmt.step() == SQLITE_ROW) {
    result.push_back(FileInfo{stmt.text(0), static_cast<int32_t>(stmt.integer(1)), stmt.text(2)});
  }
  return result;
}

// Creates the storage table "table@sub" in the parent's database and registers it in zv_subtables.
// Its key is the parent's key plus a row number from 1 up, so each parent row can own many
// numbered rows, and they go when the parent row goes.
AdminResult Account::addSubtable(const std::string& schema, const std::string& table,
                                 const std::string& sub, SubtableKind kind,
                                 std::string_view columns) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (sub.empty() || isReservedName(sub)) return AdminResult::failure("not a valid sub name");
  if (!tableExists(db_, db, table)) return AdminResult::failure("no such table: " + table);
  std::vector<KeyColumn> key;
  if (keyColumns(db_, db, table, &key) != SQLITE_OK) return sqlFailure(db_, "cannot read the key");
  if (key.empty()) return AdminResult::failure("a table without a key gets no storage table");
  std::string keyList;
  std::string definition;
  // Builds two lists in step. For a key column ID of type INTEGER, keyList becomes "ID" and
  // definition becomes "ID" INTEGER NOT NULL followed by a comma; the row number is appended last,
  // which is why the trailing comma is right.
  for (const KeyColumn& column : key) {
    if (!keyList.empty()) keyList += ", ";
    keyList += quoteIdentifier(column.name);
    definition += quoteIdentifier(column.name) + " " + column.declaredType + " NOT NULL, ";
  }
  definition += "\"@ASSOC_ROW\" INTEGER NOT NULL CHECK (\"@ASSOC_ROW\" >= 1)";
  if (!columns.empty()) definition += ", " + std::string(columns);
  // The referenced table carries no database name: SQLite resolves a foreign key within the
  // child's own database and has no syntax for another one.
  std::string sql = "CREATE TABLE " + quoteIdentifier(db) + "." +
                    quoteIdentifier(table + "@" + sub) + " (" + definition + ", PRIMARY KEY (" +
                    keyList + ", \"@ASSOC_ROW\"), FOREIGN KEY (" + keyList + ") REFERENCES " +
                    quoteIdentifier(table) + " (" + keyList + ") ON DELETE CASCADE)";
  Transaction txn(db_);
  // One statement only: the column list is the administrator's, but it may not smuggle another.
  sqlite3_stmt* create = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &create, &tail);
  // Prepare compiles the first statement and points tail at what follows it. If the caller's
  // columns close the CREATE early and add more text, tail is not at the end, and the statement is
  // finalised without having been stepped.
  bool single = rc == SQLITE_OK && tail != nullptr && *tail == '\0';
  if (single) rc = sqlite3_step(create);
  sqlite3_finalize(create);
  if (!single || rc != SQLITE_DONE) return sqlFailure(db_, "create storage table");
  // The registration shares the transaction with the CREATE TABLE, which SQLite can also roll
  // back, so table and row appear together.
  SqlStatement insert(db_,
                      "INSERT INTO main.zv_subtables(db, table_name, sub_name, kind) "
                      "VALUES (?1, ?2, ?3, ?4)");
  insert.bind({db, table, sub, kind == SubtableKind::Association ? "A" : "M"});
  result = runOrFail(insert, db_, "zv_subtables");
  if (!result) return result;
  return txn.commit();
}

// Drops the storage table and its registration together. IF EXISTS lets a registration be cleared
// even when its table is already gone, and an unknown sub name counts as success.
AdminResult Account::removeSubtable(const std::string& schema, const std::string& table,
                                    const std::string& sub) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  Transaction txn(db_);
  execSql(db_, "DROP TABLE IF EXISTS " + quoteIdentifier(db) + "." +
                   quoteIdentifier(table + "@" + sub));
  SqlStatement remove(db_,
                      "DELETE FROM main.zv_subtables WHERE db = ?1 AND table_name = ?2 AND "
                      "sub_name = ?3");
  remove.bind({db, table, sub});
  result = runOrFail(remove, db_, "zv_subtables");
  if (!result) return result;
  return txn.commit();
}

AdminResult Account::addProcedure(const std::string& name, int32_t paramCount,
                                  std::string_view body) {
  if (name.empty() || paramCount < 0 || paramCount > 32767) {
    return AdminResult::failure("not a valid procedure");
  }
  sqlite3_stmt* probe = nullptr;
  const char* tail = nullptr;
  // The body is compiled but not stepped, so nothing runs. Compiling resolves names, so the tables
  // the body uses have to exist when the procedure is added.
  int rc = sqlite3_prepare_v2(db_, body.data(), static_cast<int>(body.size()), &probe, &tail);
  // A body that is blank or just a comment compiles to a null statement and is refused. After the
  // statement, blanks and semicolons may follow: "SELECT 1; ;" passes, "SELECT 1; SELECT 2" does
  // not.
  bool single = rc == SQLITE_OK && probe != nullptr &&
                std::string_view(tail).find_first_not_of(" \t\r\n;") == std::string_view::npos;
  sqlite3_finalize(probe);
  if (!single) return AdminResult::failure("the body must be one SQLite statement");
  SqlStatement insert(db_,
                      "INSERT OR REPLACE INTO main.zv_procedures(proc_name, param_count, body) "
                      "VALUES (?1, ?2, ?3)");
  insert.bind({name, int64_t{paramCount}, body});
  return runOrFail(insert, db_, "zv_procedures");
}

AdminResult Account::removeProcedure(const std::string& name) {
  SqlStatement remove(db_, "DELETE FROM main.zv_procedures WHERE proc_name = ?1");
  remove.bind({name});
  AdminResult result = runOrFail(remove, db_, "zv_procedures");
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such procedure");
  return result;
}

std::vector<ProcedureInfo> Account::procedures() const {
  std::vector<ProcedureInfo> result;
  SqlStatement stmt(db_,
                    "SELECT proc_name, param_count, body FROM main.zv_procedures ORDER BY 1");
  while (stmt.step() == SQLITE_ROW) {
    result.push_back(
        ProcedureInfo{stmt.text(0), static_cast<int32_t>(stmt.integer(1)), stmt.text(2)});
  }
  return result;
}

// Creates the optional table and its change counting as one unit. A savepoint is used, which works
// alone or inside a transaction, and calling this again changes nothing.
AdminResult Account::enableSavedLists() {
  if (tableExists(db_, "main", "zv_saved_lists")) return AdminResult::success();
  // The new meta table counts its changes from its first row on.
  if (execSql(db_, std::string("SAVEPOINT zv_lists;") + kSavedListsTable) != SQLITE_OK ||
      installChangeCounter(db_) != SQLITE_OK) {
    // The error text is taken before the rollback, because the next call on the connection would
    // replace it.
    AdminResult failed = sqlFailure(db_, "savedlists");
    // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE is what ends it.
    execSql(db_, "ROLLBACK TO zv_lists; RELEASE zv_lists");
    return failed;
  }
  if (execSql(db_, "RELEASE zv_lists") != SQLITE_OK) return sqlFailure(db_, "savedlists");
  return AdminResult::success();
}

// Drops the table with all lists in it, so enabling the feature again starts empty.
AdminResult Account::disableSavedLists() {
  if (execSql(db_, "DROP TABLE IF EXISTS main.zv_saved_lists") != SQLITE_OK) {
    return sqlFailure(db_, "savedlists");
  }
  return AdminResult::success();
}

// Replaces the whole list: old items are deleted and the given keys inserted in one transaction.
// With no keys the list has no rows left, which is the same as not existing.
AdminResult Account::setSavedList(const std::string& list, const std::vector<std::string>& keys) {
  if (!tableExists(db_, "main", "zv_saved_lists")) {
    return AdminResult::failure("saved lists are not enabled");
  }
  if (list.empty()) return AdminResult::failure("not a valid list name");
  Transaction txn(db_);
  SqlStatement clear(db_, "DELETE FROM main.zv_saved_lists WHERE list_name = ?1");
  clear.bind({list});
  AdminResult result = runOrFail(clear, db_, "savedlist");
  if (!result) return result;
  SqlStatement insert(db_,
                      "INSERT INTO main.zv_saved_lists(list_name, seq, item_key) "
                      "VALUES (?1, ?2, ?3)");
  // Positions restart at 1 for each call, so the keys {"B", "A"} are stored as (1, B) and (2, A),
  // keeping the caller's order.
  int64_t seq = 1;
  for (const std::string& key : keys) {
    insert.reset();
    insert.bind({list, seq++, key});
    result = runOrFail(insert, db_, "savedlist");
    if (!result) return result;
  }
  return txn.commit();
}

AdminResult Account::removeSavedList(const std::string& list) {
  if (!tableExists(db_, "main", "zv_saved_lists")) {
    return AdminResult::failure("saved lists are not enabled");
  }
  SqlStatement remove(db_, "DELETE FROM main.zv_saved_lists WHERE list_name = ?1");
  remove.bind({list});
  return runOrFail(remove, db_, "savedlist");
}

// IGNORE makes adding a list twice a success without a second row. The stored db value is the name
// from databaseOf(), so an empty schema and the own schema's name give the same key.
AdminResult Account::addSelectList(const std::string& table, const std::string& list,
                                   const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (!tableExists(db_, db, table)) return AdminResult::failure("no such table: " + table);
  if (list.empty()) return AdminResult::failure("not a valid list name");
  SqlStatement insert(db_,
                      "INSERT OR IGNORE INTO main.zv_select_lists(db, table_name, list_name) "
                      "VALUES (?1, ?2, ?3)");
  insert.bind({db, table, list});
  return runOrFail(insert, db_, "zv_select_lists");
}

AdminResult Account::removeSelectList(const std::string& table, const std::string& list,
                                      const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  SqlStatement remove(db_,
                      "DELETE FROM main.zv_select_lists WHERE db = ?1 AND table_name = ?2 AND "
                      "list_name = ?3");
  remove.bind({db, table, list});
  return runOrFail(remove, db_, "zv_select_lists");
}

namespace {

// Handed to the authorizer callback as its data pointer, so it must outlive the time the callback
// is installed.
struct LoadGuard {
  bool allowMeta;
};

// Refuses writes to the meta-tables and attaching while a script in SQLite's dialect runs.
int guardLoad(void* data, int action, const char* a, const char*, const char*, const char*) {
  const auto* guard = static_cast<const LoadGuard*>(data);
  // Tested before allowMeta, so attaching and detaching stay refused even for a script that may
  // write the meta-tables.
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (guard->allowMeta) return SQLITE_OK;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
      // Names with '@' are let through although they are reserved, so a script can fill storage
      // tables: an insert into "zv_users" is denied, one into "ORDERS@LINES" is allowed.
      return a != nullptr && isReservedName(a) && std::strchr(a, '@') == nullptr ? SQLITE_DENY
                                                                                  : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Runs every statement of a script, stopping at the first failure.
AdminResult runScript(sqlite3* db, std::string_view sql) {
  // The copy supplies the terminating zero that a string_view may lack and that prepare relies on
  // when given the length -1.
  std::string copy(sql);
  const char* next = copy.c_str();
  while (*next != '\0') {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &stmt, &tail) != SQLITE_OK) {
      return sqlFailure(db, "load");
    }
    next = tail;
    // Blank text or a comment compiles to a null statement; next has already moved on, so the loop
    // goes on with the rest or ends.
    if (stmt == nullptr) continue;
    int rc;
    // Rows of a query are discarded, but stepping has to go on until the end for the statement to
    // complete.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return sqlFailure(db, "load");
  }
  return AdminResult::success();
}

}  // namespace

// Runs a script against the own schema or a further one. A Quendrix script goes to the engine by
// root and account name; one in SQLite's own dialect runs here in a single transaction, so a
// failing statement means that the commit is not reached.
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
    // A second connection is needed because on db_ an unqualified name would be looked up in the
    // own schema first. As foreign_keys is set per connection, it has to be turned on again below.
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
    // The block ends the transaction object's life before the schema's connection is closed.
    Transaction txn(target);
    if (!txn.ok()) {
      result = sqlFailure(target, "begin");
    } else {
      // SQLite consults the authorizer while it compiles statements. It is installed after the
      // transaction has begun and removed before the commit, so it judges the script alone; db_
      // outlives this call and must not keep a pointer to the local guard.
      sqlite3_set_authorizer(target, guardLoad, &guard);
      result = runScript(target, sql);
      sqlite3_set_authorizer(target, nullptr, nullptr);
      if (result) result = txn.commit();
    }
  }
  // For the own schema this handle is null, and closing null does nothing; db_ itself stays open.
  sqlite3_close_v2(schemaDb);
  return result;
}

std::string Account::fileInfoText() const {
  std::string entries;
  fileInfoEntries(db_, &entries);
  return entries;
}

AdminResult Account::writeFileInfo() {
  std::string path = directory_ + "/.zv_fileinfo";
  std::string entries;
  // A list read in part is never written.
  if (fileInfoEntries(db_, &entries) != SQLITE_OK) return sqlFailure(db_, "cannot read the files");
  // The new text is written beside the target, in the same directory, because a rename replaces a
  // file in one step within a file system. A reader sees the old list or the new one, not half of
  // either.
  std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  // createPrivateFile() insists on a new file, which is why a leftover from an interrupted run is
  // unlinked first. The stream below then reopens the file and keeps its 0600 mode.
  if (!createPrivateFile(temporary)) return AdminResult::failure("cannot write " + path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << entries;
    if (!out) return AdminResult::failure("cannot write " + path);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return AdminResult::failure("cannot write " + path);
  }
  return AdminResult::success();
}

// Collects findings from all databases instead of stopping at the first damaged one. SQLite
// answers a single row "ok" for a sound database and one row per problem otherwise; problems may
// be null when just the verdict is wanted.
AdminResult Account::check(std::vector<std::string>* problems) {
  std::vector<std::string> databases = {"main"};
  for (const auto& schema : schemas()) databases.push_back(schema.name);
  bool clean = true;
  for (const std::string& db : databases) {
    SqlStatement stmt(db_, "PRAGMA " + quoteIdentifier(db) + ".integrity_check");
    while (stmt.step() == SQLITE_ROW) {
      std::string line = stmt.text(0);
      if (line == "ok") continue;
      clean = false;
      if (problems != nullptr) problems->push_back(db + ": " + line);
    }
  }
  return clean ? AdminResult::success() : AdminResult::failure("integrity check failed");
}

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // The prefix selects yescrypt, the 0 asks for its default cost, and the null pointer lets the
  // library draw the random salt itself. Hashing the same password twice therefore gives two
  // different texts.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  std::string secret(password);
  crypt_data data{};
  const char* hash = crypt_r(secret.c_str(), salt, &data);
  // crypt_r can report failure by a text starting with '*' as well as by null. Both become an
  // empty string, which the callers treat as an error and do not store.
  std::string result = hash == nullptr || hash[0] == '*' ? std::string() : std::string(hash);
  std::fill(secret.begin(), secret.end(), '\0');
  // An ordinary fill of memory that is not read again may be optimised away; explicit_bzero is
  // not. The work area holds traces of the password.
  explicit_bzero(&data, sizeof data);
  return result;
}

bool verifyPassword(std::string_view password, const std::string& hash) {
  std::string secret(password);
  crypt_data data{};
  // The stored hash also serves as the setting: it begins with the method, cost and salt, so the
  // same password computes to the same text again.
  const char* computed = crypt_r(secret.c_str(), hash.c_str(), &data);
  bool match = false;
  if (computed != nullptr && computed[0] != '*') {
    size_t n = std::strlen(computed);
    // Gathers differences with OR and does not stop at the first, so the time taken does not tell
    // how many leading characters agree. "ab" against "ac" gives 0, then 'b' ^ 'c' = 1, hence no
    // match; unequal lengths start at 1 and cannot get back to 0.
    unsigned char difference = n == hash.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
      difference |= static_cast<unsigned char>(computed[i] ^ (i < hash.size() ? hash[i] : 0));
    }
    match = difference == 0;
  }
  std::fill(secret.begin(), secret.end(), '\0');
  explicit_bzero(&data, sizeof data);
  return match;
}

// Spends about the time of a real check when there is no such user, so that the delay does not
// reveal which names exist. The dummy hash is computed once, on the first call, and the outcome is
// dropped.
void verifyDummyPassword(std::string_view password) {
  static const std::string dummy = hashPassword("dummy password for unknown users");
  verifyPassword(password, dummy);
}

}  // namespace qbx
