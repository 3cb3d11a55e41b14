#pragma once

// Account management for the database engine: creating accounts on disk and keeping their
// schemas, users, files, subtables, select lists, saved lists, grants and procedures. The
// administration tool and the tests use it; the engine itself never creates an account.
//
// An account is the directory <root>/<ACCOUNT> (mode 0700) holding account.db (0600) and one
// file per further schema under schemas/. Every operation answers an AdminResult; a failure's
// message says what went wrong and never contains a password or a hash.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/qbx.h"

struct sqlite3;

namespace qbx {

struct AdminResult {
  bool ok = true;
  std::string message;

  static AdminResult success() { return {}; }
  static AdminResult failure(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

enum class LoginMode { Required, None };
enum class JournalMode { Wal, Delete };

struct AccountSettings {
  std::string schemaName;  // empty: the account name's identifier form ("-" becomes "_")
  LoginMode login = LoginMode::Required;
  JournalMode journal = JournalMode::Wal;
  // With grants enforced only administrators and the grantees of zv_grants reach the tables.
  // The administration tool enforces them unless told otherwise.
  bool enforceGrants = false;
};

// The identifier test of the translator's names, and neither `main` nor `temp`.
bool isSchemaName(std::string_view name);

// The default own-schema name of an account: its name with "-" as "_".
std::string defaultSchemaName(std::string_view account);

// Names that begin with "zv_" (ignoring case) or contain "@" belong to the engine.
bool isReservedName(std::string_view name);

// A name as a message shows it: control characters as "?", and a long one cut after 64
// characters with "..." added, so that a line stays one readable line whatever it was given.
std::string shownName(std::string_view name);

struct SchemaInfo {
  std::string name;
  std::string fileName;  // under <account>/schemas/
  bool readOnly = false;
  int32_t attachOrder = 0;
};

struct UserInfo {
  std::string name;
  bool admin = false;
  bool disabled = false;
  std::string createdAt;  // ISO text, UTC
};

struct FileInfo {
  std::string name;
  int32_t typeCode = 2;  // 0, 1 or 2
  std::string remarks;
};

struct ProcedureInfo {
  std::string name;
  int32_t paramCount = 0;
  std::string body;  // SQLite SQL; ?k stands for argument k
};

enum class SubtableKind { Association, Multivalued };

// What a grant or revoke names: a table or view of a schema (never a meta table nor a storage
// table), or with `subtable` the storage table of that subtable of it; a user or PUBLIC; and
// SELECT, INSERT, UPDATE, DELETE or REFERENCES, each once.
struct GrantRequest {
  std::string schema;  // empty: the own schema
  std::string table;
  std::string subtable;  // empty: the table itself
  std::string grantee;
  std::vector<std::string> privileges;
  std::string column;  // empty: the whole table
};

// Whether the privilege is granted on single columns as well as on the whole table.
bool takesColumn(std::string_view privilege);

// One grant as zv_grants holds it, its names as a grant request spells them.
struct GrantInfo {
  std::string grantee;  // a user, or PUBLIC
  std::string schema;   // the own schema's name for the account's own tables
  std::string table;
  std::string subtable;  // empty: the table itself
  std::string column;    // empty: the whole table
  std::string privilege;
};

enum class Dialect {
  Sqlite,    // the text runs on SQLite as written; writes to zv_* tables need allowMeta
  Quendrix,  // each statement runs through the engine, its rewriter and its authorizer
};

struct LoadOptions {
  std::string schema;  // empty: the own schema (main)
  Dialect dialect = Dialect::Sqlite;
  bool allowMeta = false;
};

class Account {
 public:
  // Makes <root>/<name> with an empty own schema and no users. Fails when it exists.
  static AdminResult create(const std::string& root, const std::string& name,
                            const AccountSettings& settings);

  // Opens an existing account for administration.
  static AdminResult open(const std::string& root, const std::string& name,
                          std::unique_ptr<Account>* account);

  ~Account();
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  const std::string& name() const { return name_; }
  const std::string& directory() const { return directory_; }
  std::string schemaName() const;

  // zv_account settings.
  AdminResult setLogin(LoginMode mode);
  AdminResult setEnforceGrants(bool enforce);

  // Schemas: at most 10 besides the own one; a read-only schema keeps the rollback journal.
  AdminResult createSchema(const std::string& schema, bool readOnly);
  AdminResult dropSchema(const std::string& schema);
  std::vector<SchemaInfo> schemas() const;

  // Users. Passwords are hashed with a fresh salt ($y$) and the caller's copy is not kept.
  AdminResult addUser(const std::string& user, std::string_view password, bool admin);
  AdminResult setPassword(const std::string& user, std::string_view password);
  AdminResult setDisabled(const std::string& user, bool disabled);
  AdminResult removeUser(const std::string& user);
  std::vector<UserInfo> users() const;

  // Files: existing tables of the own schema registered with a type code (0, 1 or 2). Removing a
  // file removes its registration; the table stays.
  AdminResult addFile(const std::string& table, int32_t typeCode, std::string_view remarks = {});
  AdminResult removeFile(const std::string& table);
  std::vector<FileInfo> files() const;

  // Storage table "T@SUB" of an association or multivalued column of T (in `schema`, empty for
  // the own one): T's key columns, "@ASSOC_ROW" and `columns`, a column-definition list such as
  // "PRODUCT VARCHAR(20), QTY INTEGER". T must have a key.
  AdminResult addSubtable(const std::string& schema, const std::string& table,
                          const std::string& sub, SubtableKind kind, std::string_view columns);
  AdminResult removeSubtable(const std::string& schema, const std::string& table,
                             const std::string& sub);

  AdminResult addProcedure(const std::string& name, int32_t paramCount, std::string_view body);
  AdminResult removeProcedure(const std::string& name);
  std::vector<ProcedureInfo> procedures() const;

  // Saved lists live in main.zv_saved_lists, which exists only while enabled.
  AdminResult enableSavedLists();
  AdminResult disableSavedLists();
  AdminResult setSavedList(const std::string& list, const std::vector<std::string>& keys);
  AdminResult removeSavedList(const std::string& list);

  // Select lists of a table of the own schema (or of `schema`).
  AdminResult addSelectList(const std::string& table, const std::string& list,
                            const std::string& schema = {});
  AdminResult removeSelectList(const std::string& table, const std::string& list,
                               const std::string& schema = {});

  // Grants of every privilege of the request in one transaction: each name must exist, and a
  // column goes only with SELECT, UPDATE or REFERENCES. A failure changes nothing.
  AdminResult grant(const GrantRequest& request, const std::string& grantor);
  // Takes back every privilege of the request in one transaction, without a column the grants
  // of the table's columns too; `taken` receives how many grants went. Where none went, a name
  // that does not exist is a failure; where some did, they are taken whatever became of the
  // table, column or user they name (what a dropped table left behind).
  AdminResult revoke(const GrantRequest& request, int64_t* taken = nullptr);
  // Every grant, by grantee, schema, table, subtable and column, the privileges of one object
  // in the order SELECT, INSERT, UPDATE, DELETE, REFERENCES.
  AdminResult grants(std::vector<GrantInfo>* grants) const;
  // One privilege; `table` may name a storage table "T@SUB".
  AdminResult grant(const std::string& schema, const std::string& table,
                    const std::string& grantee, const std::string& privilege,
                    const std::string& column, const std::string& grantor);
  AdminResult revoke(const std::string& schema, const std::string& table,
                     const std::string& grantee, const std::string& privilege,
                     const std::string& column);

  // Runs a script in one transaction: all of it or nothing. In SQLite's dialect the script may
  // not end that transaction (its BEGIN, COMMIT, END and ROLLBACK are refused).
  AdminResult load(std::string_view sql, const LoadOptions& options);

  // The ZV.FILEINFO entries, one per line, and the same written to <account>/.zv_fileinfo.
  std::string fileInfoText() const;
  AdminResult writeFileInfo();

  // SQLite's integrity check of every database of the account, and whether the meta tables
  // counted their changes as made when the account was opened (the open makes what was
  // missing); problems are appended.
  AdminResult check(std::vector<std::string>* problems);

  // The open database with the schemas attached, for the tool's own queries.
  sqlite3* database() const { return db_; }

 private:
  Account(std::string root, std::string name, sqlite3* db);
  AdminResult attachSchemas();
  std::string databaseOf(const std::string& schema, AdminResult* result) const;
  struct GrantTarget;
  AdminResult findGrantTarget(const GrantRequest& request, GrantTarget* target) const;

  std::string root_;
  std::string name_;
  std::string directory_;
  sqlite3* db_ = nullptr;
  // What the open found missing or changed of the meta tables' counting, said as the check says it.
  std::vector<std::string> countingFaultsAtOpen_;
};

// Password hashing shared with the engine's login check.
std::string hashPassword(std::string_view password);  // empty on failure
bool verifyPassword(std::string_view password, const std::string& hash);
// Costs as much as a verification, for unknown users.
void verifyDummyPassword(std::string_view password);

}  // namespace qbx
