#pragma once

// A connection to one account: its SQLite database with the attached schemas, what the account
// gives its user (read by the authority), the caches kept at its catalog version, and the scopes
// a client call runs in. A header of its own because every part of the engine works on a
// connection, and only the session makes one.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/lockwait.h"
#include "platform/qbx/session/transactionstate.h"
#include "platform/qbx/session/rowidmoves.h"
#include "platform/qbx/databases/accountdatabases.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/listingcache.h"
#include "platform/qbx/versions/procedurecache.h"
#include "platform/qbx/versions/statementcache.h"
#include "platform/qbx/versions/tablekeys.h"

namespace qbx::engine {

class Engine;

class Connection : public RewriteCatalog, public AccountDatabases {
 public:
  Connection(Engine& engine, HENV env, HDBC handle) : env(env), handle(handle), engine_(engine) {}
  ~Connection() override;

  // RewriteCatalog
  std::string ownSchema() const override { return schemaName; }
  bool hasTable(std::string_view db, std::string_view table) const override;
  std::optional<std::string> attachedDatabase(std::string_view qualifier) const override;
  bool slistKey(std::string_view db, std::string_view table, std::string* key,
                RewriteError* failure) const override;
  bool notNullRowidKey(std::string_view db, std::string_view table, std::optional<RowidKey>* key,
                       RewriteError* failure) const override;
  bool rowidName(std::string_view db, std::string_view table, std::string* name,
                 RewriteError* failure) const override;

  RETCODE connect(std::string_view account, const std::string* user, std::string_view password);
  void close();
  bool connected() const { return db != nullptr; }
  // Whether SQLite holds a transaction open on the connection, whoever owns it (`transaction`).
  bool inTransaction() const { return db != nullptr && sqlite3_get_autocommit(db) == 0; }

  // Client statements run under the authorizer and the time bound; `names` are those of the
  // statement judged (null: none known, and every view or trigger is judged as the user's).
  void beginClientCall(const StatementNames* names = nullptr);
  void endClientCall();
  const StatementNames* judgedNames() const { return judged_; }
  // A view the user may read was met in this call: what SQLite folded of it into the statement
  // is the view's (the authorizer then names its tables with no view).
  bool viewReached = false;
  bool pastDeadline();
  // Reads the grant mode, the user's administrator flag and the grants again when the catalog
  // version moved since they were last read whole; before a client statement is prepared or
  // executed, so that a change made by any connection holds from the session's next statement.
  // Where what was read differs, every prepared statement of the connection is judged again at
  // its next step (one already running goes on). SQLITE_OK, or why they could not be read: then
  // everything that needs a grant or an administrator is refused until a later call reads them.
  int refreshAuthority();
  // The same at `now`, a version of all the connection's databases read by the caller.
  int refreshAuthority(const CatalogVersion::Version& now);
  // A table-level grant, or one on `column` when the privilege reaches a column. Allocates
  // nothing, since the authorizer calls it from inside SQLite.
  bool granted(const char* db, const char* table, const char* privilege,
               const char* column = nullptr) const;
  // The privilege on the table or on any of its columns.
  bool grantedAnyColumn(const char* db, const char* table, const char* privilege) const;
  // A table of main named as one of SQLite's pragma functions, which hides that function.
  bool hidesPragmaFunction(const char* table) const;
  // The authorizer's note of a read: whether the statement prepared reads a table with an index
  // SQLite matches against a literal as written (on an expression, or partial), since the call
  // began or the flag was cleared; what the choice of a kept program's form reads
  // (keptprogram.cpp). Allocates nothing.
  void noteRead(const char* db, const char* table);
  bool readsLiteralIndexed = false;
  // Whether a word or quoted name of the text names such a table (of any schema).
  bool namesLiteralIndexed(const std::vector<Token>& tokens) const;
  // DDL, triggers and the maintenance statements: administrators only where grants are enforced.
  bool mayChangeSchemas() const { return !authority_.enforceGrants || authority_.admin; }
  // The version the authority was last read whole at; empty while none stands.
  const std::vector<int64_t>& authorityVersion() const { return authorityVersion_; }
  // Whether that version has a part for main and for each attached schema.
  bool versionCoversEverySchema() const {
    return authorityVersion_.size() == CatalogVersion::kWholeVersionParts + schemas.size();
  }

  Engine& engine() { return engine_; }

  HENV env;
  HDBC handle;
  std::string account;
  std::string schemaName;
  std::string user;  // empty without a login
  bool trustedLoader = false;  // the administration tool's own load: no login
  int32_t isolation = 1;
  int32_t dm = 0;
  bool emptyNull = false;
  std::string nls;
  std::string loc;
  // The row call may read a result's values through SQLite's value objects (see
  // unprotectedValuesReadable); set once the database is open.
  bool valueObjectsReadable = false;
  std::set<HSTMT> statements;
  // Cursor names bound to the statement they positioned on, until it closes.
  std::map<std::string, HSTMT> cursorNames;
  LockWait lockWait;
  TransactionState transaction{*this};
  // The session's own writes that can give a rowid to another row, for the positioned change.
  RowidMoves rowidMoves;
  ListingCache listings;
  TableKeys tableKeys;
  ProcedureCache procedures;

 private:
  RETCODE fail(std::string_view state, int32_t native, std::string_view message);
  // The login met another connection's lock past its wait: refused as a request is.
  RETCODE failLocked();
  RETCODE configure();
  RETCODE attachSchemas();
  Engine& engine_;
  const StatementNames* judged_ = nullptr;
  std::chrono::steady_clock::time_point deadline_{};
  bool deadlineSet_ = false;
  // One grant as a lookup sees it: names compared ignoring case; column "" for the table.
  struct GrantKey {
    std::string_view db, table, privilege, column;
  };
  struct Grant {
    std::string db, table, privilege, column;
    GrantKey key() const { return {db, table, privilege, column}; }
    bool operator==(const Grant&) const = default;
  };
  struct GrantOrder {
    using is_transparent = void;
    static bool less(const GrantKey& a, const GrantKey& b);
    bool operator()(const Grant& a, const Grant& b) const { return less(a.key(), b.key()); }
    bool operator()(const Grant& a, const GrantKey& b) const { return less(a.key(), b); }
    bool operator()(const GrantKey& a, const Grant& b) const { return less(a, b.key()); }
  };
  // What the account gives this session, read whole at one catalog version.
  struct Authority {
    bool enforceGrants = true;
    bool admin = false;
    std::set<Grant, GrantOrder> grants;
    std::vector<std::string> pragmaNamedTables;  // tables of main that hide a pragma function
    // "db\0table" of each table with an index on an expression, which SQLite matches only
    // against the same literal, or with a partial index, whose condition SQLite matches against
    // a term's value and prepares again at every step where that value is bound: a statement
    // reading one keeps its literals.
    std::vector<std::string> literalIndexed;
    bool operator==(const Authority&) const = default;
  };
  int readAuthority(Authority* into);
  void refuseUntilRead();
  // The authority as read at this catalog version (the engine's cache rules); empty while
  // nothing read whole stands.
  CatalogVersion::Version authorityVersion_;
  Authority authority_;
};

// Runs a client call on the connection under its authorizer and time bound, judging the
// statement's own names where it has them, until the scope ends however it ends: a diagnostic
// that finds no memory must not leave the dictionary's next statements judged as the client's.
class ClientCall {
 public:
  explicit ClientCall(Connection& connection, const StatementNames* names = nullptr)
      : connection_(connection) {
    connection_.beginClientCall(names);
  }
  ~ClientCall() { connection_.endClientCall(); }
  ClientCall(const ClientCall&) = delete;
  ClientCall& operator=(const ClientCall&) = delete;

 private:
  Connection& connection_;
};

}  // namespace qbx::engine
