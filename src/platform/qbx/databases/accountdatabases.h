#pragma once

// The databases a connection has open on its account (main and the attached schemas), as the
// catalog's versions and caches read them. A header of its own because the catalog sits below the
// session that makes connections: what it reads of one is this part, which the connection is.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/statementcache.h"

namespace qbx::engine {

struct SchemaEntry {
  std::string name;
  bool readOnly = false;
};

// Runs `read` on main, then on each attached schema, up to the first that fails; its status.
template <class Read>
int readEachDatabase(const std::vector<SchemaEntry>& schemas, Read&& read) {
  if (int rc = read(std::string("main")); rc != SQLITE_OK) return rc;
  for (const SchemaEntry& schema : schemas) {
    if (int rc = read(schema.name); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// While one lives, SQLite trusts the schemas it reads (SQLITE_DBCONFIG_TRUSTED_SCHEMA), as it
// does at the open, before the connection is configured not to. The engine's own reads that
// follow a schema's move (the walk of main's, the authority's) are where the connection reads a
// schema another connection changed (their steps check each schema): it reads it as the open
// does. Client statements are compiled untrusted all the same, so that a view, a trigger or an
// index whose function is not innocuous is refused where a statement uses it, at the open as
// after a change; a schema read untrusted would instead fail whole, for every statement of the
// session. Each change of the setting makes SQLite prepare every statement of the connection
// again at its next step, so it is made only where a schema moved.
class SchemaReadTrust {
 public:
  explicit SchemaReadTrust(sqlite3* db);
  ~SchemaReadTrust();
  SchemaReadTrust(const SchemaReadTrust&) = delete;
  SchemaReadTrust& operator=(const SchemaReadTrust&) = delete;

 private:
  sqlite3* db_;
  int was_ = 0;
};

// A connection's open databases: the SQLite handle with its attached schemas, the catalog
// version they stand at, the programs kept on them, and whether a client call is running on
// them (the authorizer and the time bound judge only its statements).
class AccountDatabases {
 public:
  AccountDatabases() = default;
  AccountDatabases(const AccountDatabases&) = delete;
  AccountDatabases& operator=(const AccountDatabases&) = delete;

  bool clientCall() const { return clientCall_; }
  // Lifts the authorizer and the time bound while the engine runs statements of its own in the
  // middle of a client call: its version probes are no client's reads.
  class OwnStatements {
   public:
    explicit OwnStatements(AccountDatabases& c) : c_(c), was_(c.clientCall_) {
      c.clientCall_ = false;
    }
    ~OwnStatements() { c_.clientCall_ = was_; }
    OwnStatements(const OwnStatements&) = delete;
    OwnStatements& operator=(const OwnStatements&) = delete;

   private:
    AccountDatabases& c_;
    bool was_;
  };

  // Where a statement met a schema SQLite read untrusted and could not use (answered as a corrupt
  // file, "malformed database schema", for a function that is not innocuous), reads every schema
  // again trusted, as the open reads it: true where that was read and the statement may be tried
  // once more.
  bool readSchemasTrustedAfter(int rc);
  // A failed schema change of the connection, or a rollback of one, makes SQLite forget every
  // schema it had read: they are read again trusted, as the open reads them, before anything
  // reads them untrusted (which would fail on what SQLite trusts only there, for every
  // statement of the session). Asked where the connection's version moved; false where a read
  // failed.
  bool readSchemasTrustedWhereForgotten();
  // The rowid alias declared NOT NULL of a table, as SQLite reads it now (RewriteCatalog's
  // question, whatever the connection keeps).
  bool readNotNullRowidKey(std::string_view db, std::string_view table,
                           std::optional<RowidKey>* key, RewriteError* failure) const;
  // The name a table's rowid is read by, as SQLite reads its columns now (RewriteCatalog's
  // question, whatever the connection keeps).
  bool readRowidName(std::string_view db, std::string_view table, std::string* name,
                     RewriteError* failure) const;

  sqlite3* db = nullptr;
  std::vector<SchemaEntry> schemas;
  // Whether triggers count the changes of the meta tables (else data_version stands in).
  bool countsMetaChanges = false;
  CatalogVersion catalog;
  // Also the engine's own probes that the rewriter's questions of the account run.
  mutable StatementCache statementCache;

 protected:
  ~AccountDatabases() = default;
  bool clientCall_ = false;

 private:
  // Reads every schema trusted; false where one could not be read.
  bool readSchemasTrusted();
};

}  // namespace qbx::engine
