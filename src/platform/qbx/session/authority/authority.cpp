// What the account gives the session's user, as the authorizer reads it: the grant mode, the
// administrator flag, the grants and the tables that hide a pragma function or carry an index
// SQLite matches against a literal (on an expression, or partial), read again whenever the
// catalog version moved. A file of its own because it is the one place the engine reads and
// asks the account's grants; the connection only holds them.

#include <algorithm>
#include <new>
#include <utility>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/authority/authorizer.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

int Connection::refreshAuthority() {
  if (db == nullptr) return SQLITE_OK;
  try {
    // The grants, the mode and the users live in main, but the read of them is also what brings
    // SQLite's copy of every schema up to date (its table list checks each schema), where a
    // prepare uses the copy as it stands: read again wherever any schema moved, an attached
    // one too.
    return refreshAuthority(catalog.now(*this));
  } catch (const std::bad_alloc&) {
    refuseUntilRead();
    return SQLITE_NOMEM;
  }
}

int Connection::refreshAuthority(const CatalogVersion::Version& now) {
  if (db == nullptr) return SQLITE_OK;
  try {
    // Without caches nothing read before stands.
    if (cachesEnabled() && CatalogVersion::same(now, authorityVersion_)) {
      return SQLITE_OK;
    }
    Authority read;
    int rc = SQLITE_OK;
    {
      const bool moved = CatalogVersion::schemasDiffer(authorityVersion_, now);
      const SchemaReadTrust trust(moved ? db : nullptr);
      rc = readAuthority(&read);
    }
    if (rc != SQLITE_OK) {
      refuseUntilRead();
      return rc;
    }
    // Setting the authorizer again expires every prepared statement: each is prepared again
    // under the callback at its next step, as a fresh prepare would be judged; one running
    // runs to its end. Also after a refusal, whatever was prepared meanwhile.
    const bool changed = authorityVersion_.empty() || !(read == authority_);
    authority_ = std::move(read);
    if (changed) sqlite3_set_authorizer(db, authorize, this);
    // Recorded last: only what was read whole stands for this version.
    authorityVersion_ = now;
    return SQLITE_OK;
  } catch (const std::bad_alloc&) {
    refuseUntilRead();
    return SQLITE_NOMEM;
  }
}

void Connection::refuseUntilRead() {
  authorityVersion_.clear();
  authority_.grants.clear();
  authority_.pragmaNamedTables.clear();
  authority_.enforceGrants = true;
  authority_.admin = trustedLoader;
}

namespace {

// The tables of main and of each schema with an index on an expression (a column -2 in its
// index_xinfo) or a partial index, as "db\0table".
int readLiteralIndexed(sqlite3* db, const std::vector<SchemaEntry>& schemas,
                       std::vector<std::string>* into) {
  return readEachDatabase(schemas, [&](const std::string& database) {
    const std::string quoted = quoteIdentifier(database);
    SqlStatement list(db, schemareads::literalIndexedTables(quoted));
    list.bind({database});
    int rc;
    while ((rc = list.step()) == SQLITE_ROW) into->push_back(database + '\0' + list.text(0));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  });
}

}  // namespace

int Connection::readAuthority(Authority* into) {
  Connection::OwnStatements own(*this);
  SqlStatement mode(db, "SELECT value FROM main.zv_account WHERE key = 'enforce_grants'");
  int rc = mode.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
  into->enforceGrants = rc == SQLITE_ROW && mode.text(0) == "1";
  // A user removed while connected keeps what PUBLIC is given; without a login PUBLIC applies.
  std::string_view grantee = "PUBLIC";
  into->admin = trustedLoader;
  if (!trustedLoader && !user.empty()) {
    SqlStatement find(db, "SELECT is_admin FROM main.zv_users WHERE user_name = ?1");
    find.bind({user});
    rc = find.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
    if (rc == SQLITE_ROW) {
      into->admin = find.integer(0) != 0;
      grantee = user;
    }
  }
  SqlStatement rows(db,
                    "SELECT db, table_name, privilege, column_name FROM main.zv_grants "
                    "WHERE grantee = ?1 OR grantee = 'PUBLIC'");
  rows.bind({grantee});
  while ((rc = rows.step()) == SQLITE_ROW) {
    into->grants.insert(Grant{rows.text(0), rows.text(1), rows.text(2), rows.text(3)});
  }
  if (rc != SQLITE_DONE) return rc;
  if (rc = readLiteralIndexed(db, schemas, &into->literalIndexed); rc != SQLITE_OK) return rc;
  SqlStatement hiding(db, schemareads::kMainTableNames);
  while ((rc = hiding.step()) == SQLITE_ROW) {
    std::string name = hiding.text(0);
    if (namesAllowedPragmaFunction(name)) into->pragmaNamedTables.push_back(std::move(name));
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

namespace {

// Orders names as the meta tables compare them: ASCII letters without regard to case.
int compareIgnoringCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = asciiUpper(a[i]);
    const char y = asciiUpper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool Connection::GrantOrder::less(const GrantKey& a, const GrantKey& b) {
  for (auto [x, y] : {std::pair{a.db, b.db}, std::pair{a.table, b.table},
                      std::pair{a.privilege, b.privilege}, std::pair{a.column, b.column}}) {
    if (int order = compareIgnoringCase(x, y); order != 0) return order < 0;
  }
  return false;
}

bool Connection::granted(const char* database, const char* table, const char* privilege,
                         const char* column) const {
  if (mayChangeSchemas()) return true;
  if (table == nullptr) return false;
  GrantKey key{database == nullptr ? "main" : database, table, privilege, ""};
  if (authority_.grants.find(key) != authority_.grants.end()) return true;
  if (column == nullptr || *column == '\0') return false;
  key.column = column;
  return authority_.grants.find(key) != authority_.grants.end();
}

bool Connection::grantedAnyColumn(const char* database, const char* table,
                                  const char* privilege) const {
  if (mayChangeSchemas()) return true;
  if (table == nullptr) return false;
  const GrantKey key{database == nullptr ? "main" : database, table, privilege, ""};
  // The table's grant sorts first, before those of its columns.
  auto found = authority_.grants.lower_bound(key);
  if (found == authority_.grants.end()) return false;
  GrantKey next = found->key();
  next.column = "";
  return !GrantOrder::less(key, next) && !GrantOrder::less(next, key);
}

bool Connection::hidesPragmaFunction(const char* table) const {
  for (const std::string& name : authority_.pragmaNamedTables) {
    if (sameNameIgnoringCase(name, table)) return true;
  }
  return false;
}

}  // namespace qbx::engine
