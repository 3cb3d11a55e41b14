// Statements the engine carries out itself instead of handing SQLite one text: GRANT and REVOKE
// on the dictionary's grant rows, DROP TABLE and DROP VIEW taking storage tables, dependent views
// and dictionary rows along, qualified DROP INDEX, ALTER TABLE with several ADDs or a RENAME, and
// the probe of a new view. Each runs in a savepoint, so that it happens whole or not at all. A
// file of its own because these statements change the dictionary's rows with the schema, which
// no text SQLite runs alone would.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/authorizerrules.h"
#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/session/authority/authorizer.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/handlers/handlers.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx::engine {

namespace {

using Kind = Token::Kind;
using Tokens = std::vector<Token>;

// Chooses a handler from a statement's first two tokens and carries the statement out. The
// handlers read the remaining tokens through one index, which each reading helper moves past what
// it took. storedName turns a written name into the schema's spelling, under which the
// dictionary's rows are kept. The client's own text goes through runClient, under the authorizer,
// while the engine's follow-up changes go through execSql and SqlStatement. A handler that makes
// several changes opens an EngineSavepoint before the first and releases it after the last; a
// failure returns without the release.
constexpr int32_t kNativeSyntax = 950011;
constexpr int32_t kNativeDependants = 950033;
constexpr int32_t kNativeUnknownTable = 950050;
constexpr int32_t kNativeNotAdministrator = 950051;

bool isPunctToken(const Token& t, std::string_view text) {
  return t.kind == Kind::Punct && t.text == text;
}

// A table named in a statement: its database ("main" or an attach name) and its name.
struct TableRef {
  std::string db = "main";
  std::string name;
  Tokens tokens;  // as written, qualifier included
};

// Reads [qualifier .] name at `i`; the qualifier is main or an attached schema.
std::optional<TableRef> readTableRef(const Connection& c, const Tokens& t, size_t* i) {
  // On failure `i` stays where it was.
  if (*i >= t.size() || !isNameToken(t[*i])) return std::nullopt;
  TableRef ref;
  // Takes a qualifier only when name, dot and name all follow; otherwise the first name is the
  // table.
  if (*i + 2 < t.size() && isPunctToken(t[*i + 1], ".") && isNameToken(t[*i + 2])) {
    std::string qualifier = tokenName(t[*i]);
    if (sameNameIgnoringCase(qualifier, "main")) {
      ref.db = "main";
    } else if (auto attached = c.attachedDatabase(qualifier)) {
      ref.db = *attached;
    } else {
      // An unknown qualifier is kept as written, so that a later lookup or SQLite itself reports
      // it.
      ref.db = qualifier;
    }
    // A qualified name ends up with three tokens and a bare one with a single token; runDrop tells
    // them apart by that count.
    ref.tokens = {t[*i], t[*i + 1]};
    *i += 2;
  }
  ref.name = tokenName(t[*i]);
  ref.tokens.push_back(t[*i]);
  ++*i;
  return ref;
}

// The account's meta tables and SQLite's own.
bool isDictionaryName(const std::string& name) {
  // "sqlite_" has seven characters; substr simply gives less for a shorter name.
  return isMetaTableName(name) || sameNameIgnoringCase(name.substr(0, 7), "sqlite_");
}

// The stored spelling of a table or view of `db` other than the dictionary's; storage tables
// ("T@A") only when `storage`.
std::optional<std::string> storedName(const Connection& c, const std::string& db,
                                      const std::string& name, const char* types,
                                      bool storage = false) {
  // A refused name looks to the caller like one that does not exist: runGrant reports no such
  // table, while runDrop and runAlter leave the dictionary alone and let SQLite judge the
  // statement.
  if (isDictionaryName(name) || (!storage && isReservedName(name))) return std::nullopt;
  // `types` becomes part of the SQL text, unlike the two bound names. It has to be a literal such
  // as "'table', 'view'", never something a client wrote.
  SqlStatement find(c.db, schemareads::storedNameOfTypes(types));
  find.bind({db, name});
  if (find.step() != SQLITE_ROW) return std::nullopt;
  return find.text(0);
}

// Runs one client text under the authorizer; posts SQLite's failure.
RETCODE runClient(Statement& s, const std::string& sql) {
  Connection& c = *s.conn;
  // Lives to the end of the function, so that preparing and stepping both happen within it.
  ClientCall call(c, &s.names);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &stmt, nullptr);
  // A text that holds no statement prepares to a null `stmt` and counts as success.
  if (rc == SQLITE_OK && stmt != nullptr) {
    // Rows are thrown away; stepping on to SQLITE_DONE is what completes the statement.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  // Posted before the finalize, while the connection still holds this failure's message.
  RETCODE result = rc == SQLITE_OK ? kSuccess : postSqlite(s.handle, c.db, rc);
  sqlite3_finalize(stmt);
  return result;
}

RETCODE postInternal(Statement& s, int rc) { return postSqlite(s.handle, s.conn->db, rc); }

// ---- GRANT and REVOKE ----

constexpr std::array<const char*, 5> kPrivileges = {"SELECT", "INSERT", "UPDATE", "DELETE",
                                                    "REFERENCES"};

struct Privilege {
  std::string name;
  std::vector<std::string> columns;  // empty: the whole table
};

bool readPrivileges(const Tokens& t, size_t* i, std::vector<Privilege>* out) {
  if (*i < t.size() && isKeyword(t[*i], "ALL")) {
    ++*i;
    if (*i < t.size() && isKeyword(t[*i], "PRIVILEGES")) ++*i;
    // ALL is written out as separate privileges, so that a later REVOKE of one of them finds a row
    // of its own to delete.
    for (const char* name : kPrivileges) out->push_back(Privilege{name, {}});
    return true;
  }
  while (*i < t.size()) {
    // The name is taken from kPrivileges and not from the client's token, so the dictionary holds
    // one spelling of it.
    auto known = std::find_if(kPrivileges.begin(), kPrivileges.end(),
                              [&](const char* name) { return isKeyword(t[*i], name); });
    if (known == kPrivileges.end()) return false;
    Privilege privilege{*known, {}};
    ++*i;
    // Other privileges take no column list: for "SELECT (a)" the index stays on the parenthesis,
    // and parseGrant fails there for want of ON.
    bool takesColumns = privilege.name == "UPDATE" || privilege.name == "REFERENCES";
    if (takesColumns && *i < t.size() && isPunctToken(t[*i], "(")) {
      ++*i;
      while (*i < t.size() && isNameToken(t[*i])) {
        privilege.columns.push_back(tokenName(t[(*i)++]));
        if (*i < t.size() && isPunctToken(t[*i], ",")) ++*i;
      }
      if (*i >= t.size() || !isPunctToken(t[*i], ")") || privilege.columns.empty()) return false;
      ++*i;
    }
    out->push_back(std::move(privilege));
    if (*i < t.size() && isPunctToken(t[*i], ",")) {
      ++*i;
      continue;
    }
    return true;
  }
  // Reached when no privilege stands at `i`, also after a trailing comma, as in "SELECT,".
  return false;
}

bool readGrantees(const Tokens& t, size_t* i, std::vector<std::string>* out) {
  while (*i < t.size()) {
    if (isKeyword(t[*i], "PUBLIC")) {
      out->push_back("PUBLIC");
    } else if (t[*i].kind == Kind::Word || t[*i].kind == Kind::Quoted) {
      out->push_back(tokenName(t[*i]));
    } else {
      // At least one grantee is needed, and another after each comma; a list that ends in a comma
      // leaves the loop and fails too.
      return false;
    }
    ++*i;
    if (*i < t.size() && isPunctToken(t[*i], ",")) {
      ++*i;
      continue;
    }
    return true;
  }
  return false;
}

struct GrantStatement {
  bool grant = true;
  std::vector<Privilege> privileges;
  TableRef table;
  std::vector<std::string> grantees;
};

bool parseGrant(const Connection& c, const Tokens& t, GrantStatement* out) {
  // Token 0 is the verb, which the next line reads.
  size_t i = 1;
  out->grant = isKeyword(t[0], "GRANT");
  if (!readPrivileges(t, &i, &out->privileges)) return false;
  // The increment inside the test moves past the word as it is checked; the TO or FROM test below
  // does the same.
  if (i >= t.size() || !isKeyword(t[i++], "ON")) return false;
  if (i < t.size() && isKeyword(t[i], "TABLE")) ++i;
  auto table = readTableRef(c, t, &i);
  if (!table) return false;
  out->table = std::move(*table);
  if (i >= t.size() || !isKeyword(t[i++], out->grant ? "TO" : "FROM")) return false;
  if (!readGrantees(t, &i, &out->grantees)) return false;
  // Accepted after a REVOKE and without effect on what is deleted.
  if (!out->grant && i < t.size() && (isKeyword(t[i], "CASCADE") || isKeyword(t[i], "RESTRICT"))) {
    ++i;
  }
  // Whatever is left over makes the statement invalid, WITH GRANT OPTION among it.
  return i == t.size();
}

RETCODE runGrant(Statement& s, const Tokens& t) {
  Connection& c = *s.conn;
  GrantStatement g;
  if (!parseGrant(c, t, &g)) {
    return post(s.handle, "37000", kNativeSyntax, "not a valid GRANT or REVOKE statement");
  }
  // Comes after the parse, so a malformed statement is reported as such to everyone. GRANT and
  // REVOKE are refused with different SQLSTATEs.
  if (!c.mayChangeSchemas()) {
    return g.grant ? post(s.handle, "42000", kNativeNotAdministrator,
                          "only an administrator may grant privileges")
                   : post(s.handle, "01006", kNativeNotAdministrator,
                          "only an administrator may revoke privileges");
  }
  // Associations are read through their storage tables, so they take grants of their own.
  std::optional<std::string> table =
      storedName(c, g.table.db, g.table.name, "'table', 'view'", true);
  if (!table) return post(s.handle, "S0002", kNativeUnknownTable, "no such table: " + g.table.name);
  std::string grantor = c.user.empty() ? c.account : c.user;
  EngineSavepoint savepoint(c.transaction);
  if (savepoint.code() != SQLITE_OK) return postInternal(s, savepoint.code());
  // One prepared statement serves all rows. The DELETE does not look at column_name, so revoking a
  // privilege removes its whole-table row and its column rows together.
  SqlStatement write(c.db, g.grant ? "INSERT OR REPLACE INTO main.zv_grants (db, table_name, "
                                     "grantee, privilege, column_name, grantor) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                                   : "DELETE FROM main.zv_grants WHERE db = ?1 AND "
                                     "table_name = ?2 AND grantee = ?3 AND privilege = ?4");
  for (const std::string& grantee : g.grantees) {
    for (const Privilege& privilege : g.privileges) {
      std::vector<std::string> columns = privilege.columns;
      // A grant on the whole table is one row with an empty column name. REVOKE also makes a
      // single pass, since its DELETE covers all columns. GRANT SELECT, UPDATE (a, b) to two
      // grantees writes 3 rows for each, 6 in all.
      if (columns.empty() || !g.grant) columns = {std::string()};
      for (const std::string& column : columns) {
        write.reset();
        write.bind({g.table.db, *table, grantee, privilege.name});
        // The DELETE has just four parameters, so the column and the grantor are bound for a GRANT
        // alone.
        if (g.grant) write.bindAt(5, column).bindAt(6, grantor);
        int rc = write.run();
        if (rc != SQLITE_DONE) return postInternal(s, rc);
      }
    }
  }
  if (savepoint.release() != SQLITE_OK) return postInternal(s, savepoint.code());
  return kSuccess;
}

// ---- DROP TABLE and DROP VIEW ----

std::vector<std::string> namesOf(sqlite3* db, const std::string& sql,
                                 std::initializer_list<SqlArg> args) {
  std::vector<std::string> result;
  SqlStatement list(db, sql);
  list.bind(args);
  while (list.step() == SQLITE_ROW) result.push_back(list.text(0));
  return result;
}

std::vector<std::string> storageTablesOf(const Connection& c, const std::string& db,
                                         const std::string& table) {
  return namesOf(c.db, schemareads::kStorageTableNames, {db, table});
}

// The views of `db` that no longer prepare.
std::vector<std::string> brokenViews(const Connection& c, const std::string& db) {
  std::vector<std::string> broken;
  for (const std::string& view :
       namesOf(c.db, schemareads::kViewNames, {db})) {
    // Preparing is enough to make SQLite resolve each table and column the view names, so the
    // probe is never stepped.
    std::string probe =
        "SELECT * FROM " + quoteIdentifier(db) + "." + quoteIdentifier(view) + " LIMIT 0";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db, probe.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      broken.push_back(view);
    }
    // Also right after a failed prepare, where `stmt` is null and the call does nothing.
    sqlite3_finalize(stmt);
  }
  return broken;
}

// Forgets the dictionary rows of a dropped table or view of `db`.
int forgetObject(const Connection& c, const std::string& db, const std::string& name) {
  // Each text takes the same two parameters. The last one splits a storage name at its first "@":
  // for "T@A" it deletes the row with table_name "T" and sub_name "A". The zv_files row goes only
  // when the object was in main.
  static constexpr const char* kForget[] = {
      "DELETE FROM main.zv_subtables WHERE db = ?1 AND table_name = ?2",
      "DELETE FROM main.zv_select_lists WHERE db = ?1 AND table_name = ?2",
      "DELETE FROM main.zv_grants WHERE db = ?1 AND table_name = ?2",
      "DELETE FROM main.zv_files WHERE ?1 = 'main' AND file_name = ?2",
      // A storage table "T@A" itself: its subtable row.
      ("DELETE FROM main.zv_subtables WHERE db = ?1 AND instr(?2, '@') > 0 AND "
       "table_name = substr(?2, 1, instr(?2, '@') - 1) AND "
       "sub_name = substr(?2, instr(?2, '@') + 1)"),
  };
  for (const char* sql : kForget) {
    SqlStatement forget(c.db, sql);
    forget.bind({db, name});
    int rc = forget.run();
    // A DELETE that matches no row still ends in SQLITE_DONE, so an object without dictionary rows
    // is no failure.
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

int dropInternal(const Connection& c, const char* kind, const std::string& db,
                 const std::string& name) {
  int rc = execSql(c.db, std::string("DROP ") + kind + " " + quoteIdentifier(db) + "." +
                             quoteIdentifier(name));
  // For objects the client did not name itself: the DROP runs outside runClient, and the rows go
  // only once it has succeeded.
  return rc == SQLITE_OK ? forgetObject(c, db, name) : rc;
}

RETCODE runDrop(Statement& s, const Tokens& t) {
  Connection& c = *s.conn;
  bool view = isKeyword(t[1], "VIEW");
  size_t i = 2;
  bool ifExists = false;
  if (i + 1 < t.size() && isKeyword(t[i], "IF") && isKeyword(t[i + 1], "EXISTS")) {
    ifExists = true;
    i += 2;
  }
  auto ref = readTableRef(c, t, &i);
  if (!ref) return post(s.handle, "37000", kNativeSyntax, "not a valid DROP statement");
  bool restrict = false;
  if (i < t.size() && (isKeyword(t[i], "CASCADE") || isKeyword(t[i], "RESTRICT"))) {
    // With neither word the drop behaves as CASCADE does.
    restrict = isKeyword(t[i++], "RESTRICT");
  }
  if (i != t.size()) return post(s.handle, "37000", kNativeSyntax, "not a valid DROP statement");
  // Without the qualifier SQLite would search temp and every schema; DDL names the own one.
  Tokens statement = {t[0], t[1]};
  if (ifExists) statement.insert(statement.end(), {t[2], t[3]});
  if (ref->tokens.size() == 1) {
    statement.push_back(Token{Kind::Word, "main", 0});
    statement.push_back(Token{Kind::Punct, ".", 0});
  }
  statement.insert(statement.end(), ref->tokens.begin(), ref->tokens.end());
  std::optional<std::string> stored =
      storedName(c, ref->db, ref->name, view ? "'view'" : "'table'");
  std::vector<std::string> subtables;
  // Listed before anything is dropped. A name that storedName did not find has no subtables here
  // and no rows to forget later, which leaves DROP ... IF EXISTS of a missing table to SQLite.
  if (stored && !view) subtables = storageTablesOf(c, ref->db, *stored);
  // Nothing has changed yet, so this refusal needs no savepoint.
  if (restrict && !subtables.empty()) {
    return post(s.handle, "S1000", kNativeDependants, "the table has subtables");
  }
  EngineSavepoint savepoint(c.transaction);
  if (savepoint.code() != SQLITE_OK) return postInternal(s, savepoint.code());
  // Views that were already broken are noted first; otherwise this drop would be blamed for them
  // and delete them.
  std::vector<std::string> brokenBefore = brokenViews(c, ref->db);
  // Storage tables go first: their foreign keys name the table.
  for (const std::string& subtable : subtables) {
    int rc = dropInternal(c, "TABLE", ref->db, subtable);
    if (rc != SQLITE_OK) return postInternal(s, rc);
  }
  // The first statement here that the authorizer judges. A refusal comes after the storage tables
  // are gone and relies on the savepoint to bring them back.
  RETCODE dropped = runClient(s, joinTokens(statement));
  if (dropped != kSuccess) return dropped;
  if (stored) {
    int rc = forgetObject(c, ref->db, *stored);
    if (rc != SQLITE_OK) return postInternal(s, rc);
  }
  // Views that this drop broke: RESTRICT refuses, CASCADE drops them until none is left.
  for (;;) {
    // Looked up afresh in each round, because dropping a view can break others that read it. The
    // loop ends when no broken view is left beyond those noted before the drop.
    std::vector<std::string> broken = brokenViews(c, ref->db);
    std::erase_if(broken, [&](const std::string& name) {
      return std::find(brokenBefore.begin(), brokenBefore.end(), name) != brokenBefore.end();
    });
    if (broken.empty()) break;
    // The table is already dropped at this point; returning without the release is what turns this
    // into a refusal.
    if (restrict) return post(s.handle, "S1000", kNativeDependants, "views depend on it");
    for (const std::string& name : broken) {
      int rc = dropInternal(c, "VIEW", ref->db, name);
      if (rc != SQLITE_OK) return postInternal(s, rc);
    }
  }
  if (savepoint.release() != SQLITE_OK) return postInternal(s, savepoint.code());
  return kSuccess;
}

// ---- DROP INDEX ----

RETCODE runDropIndex(Statement& s, const Tokens& t) {
  Connection& c = *s.conn;
  size_t i = 2;
  size_t start = i;
  if (i + 1 < t.size() && isKeyword(t[i], "IF") && isKeyword(t[i + 1], "EXISTS")) i += 2;
  // Marks where the index's name begins, so that "DROP INDEX" and a possible IF EXISTS can be
  // copied unchanged below.
  start = i;
  std::vector<std::string> parts;
  while (i < t.size() && isNameToken(t[i])) {
    parts.push_back(tokenName(t[i++]));
    if (i < t.size() && isPunctToken(t[i], ".")) {
      ++i;
      continue;
    }
    break;
  }
  if (parts.empty() || i != t.size()) {
    return post(s.handle, "37000", kNativeSyntax, "not a valid DROP INDEX statement");
  }
  std::string db;
  std::optional<std::string> table;
  if (parts.size() == 3) {
    // Three parts are database, table and index.
    db = sameNameIgnoringCase(parts[0], "main") ? "main"
                                                 : c.attachedDatabase(parts[0]).value_or(parts[0]);
    table = storedName(c, db, parts[1], "'table'");
  } else if (parts.size() == 2) {
    // "T"."I": T's own database, the own schema first.
    std::vector<std::string> databases = {"main"};
    for (const SchemaEntry& entry : c.schemas) databases.push_back(entry.name);
    for (const std::string& candidate : databases) {
      table = storedName(c, candidate, parts[0], "'table'");
      if (table) {
        db = candidate;
        break;
      }
    }
    if (!table) return runClient(s, joinTokens(t));  // a database qualifier, as SQLite reads it
  } else {
    // A bare index name, or more than three parts, goes to SQLite as written.
    return runClient(s, joinTokens(t));
  }
  const std::string& index = parts.back();
  bool belongs = table && !queryText(c.db, schemareads::kIndexOfTable, {db, *table, index}).empty();
  if (!belongs) return post(s.handle, "S0012", SQLITE_ERROR, "no such index: " + index);
  // Puts the database where the table stood: DROP INDEX "T"."I" with T in main becomes DROP INDEX
  // "main"."I".
  Tokens statement(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(start));
  statement.push_back(Token{Kind::Quoted, quoteIdentifier(db), 0});
  statement.push_back(Token{Kind::Punct, ".", 0});
  statement.push_back(t.back());
  return runClient(s, joinTokens(statement));
}

// ---- ALTER TABLE ----

// ADD ( a t, b t ) at `add`: the column definitions, split at the commas of their own depth.
std::vector<Tokens> addedColumns(const Tokens& t, size_t add) {
  std::vector<Tokens> columns;
  // An empty result tells runAlter that this is not the parenthesized form. The last token must
  // close the very parenthesis that follows ADD, hence the comparison of depths.
  if (add + 1 >= t.size() || !isPunctToken(t[add + 1], "(") || !isPunctToken(t.back(), ")") ||
      t.back().depth != t[add + 1].depth) {
    return columns;
  }
  // Only commas directly inside the outer parentheses separate columns: "(a INT, b NUMERIC(5,2))"
  // gives two definitions, since the comma in "5,2" lies one level deeper.
  int depth = t[add + 1].depth + 1;
  Tokens current;
  for (size_t i = add + 2; i + 1 < t.size(); ++i) {
    if (t[i].depth == depth && isPunctToken(t[i], ",")) {
      columns.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(t[i]);
    }
  }
  // The last definition has no comma after it and is added here.
  columns.push_back(std::move(current));
  return columns;
}

int renameDictionaryRows(const Connection& c, const std::string& db, const std::string& from,
                         const std::string& to) {
  for (const std::string& subtable : storageTablesOf(c, db, from)) {
    // Keeps everything after the old table name: renaming T to U turns "T@A" into "U@A". This
    // holds because a storage table's name begins with its table's name.
    std::string renamed = to + subtable.substr(from.size());
    int rc = execSql(c.db, "ALTER TABLE " + quoteIdentifier(db) + "." + quoteIdentifier(subtable) +
                               " RENAME TO " + quoteIdentifier(renamed));
    if (rc != SQLITE_OK) return rc;
  }
  // All four texts share one numbering, ?1 the database, ?2 the old name and ?3 the new one, so a
  // single bind fits each.
  static constexpr const char* kRename[] = {
      "UPDATE main.zv_subtables SET table_name = ?3 WHERE db = ?1 AND table_name = ?2",
      "UPDATE main.zv_select_lists SET table_name = ?3 WHERE db = ?1 AND table_name = ?2",
      "UPDATE main.zv_grants SET table_name = ?3 WHERE db = ?1 AND table_name = ?2",
      "UPDATE main.zv_files SET file_name = ?3 WHERE ?1 = 'main' AND file_name = ?2",
  };
  for (const char* sql : kRename) {
    SqlStatement rename(c.db, sql);
    rename.bind({db, from, to});
    int rc = rename.run();
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

RETCODE runAlter(Statement& s, const Tokens& t) {
  Connection& c = *s.conn;
  size_t i = 2;
  auto ref = readTableRef(c, t, &i);
  // What cannot be read here goes to SQLite unchanged, which then words the error.
  if (!ref || i >= t.size()) return runClient(s, joinTokens(t));
  // ALTER TABLE and the name with its qualifier, repeated before each column below.
  Tokens head(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(i));
  if (isKeyword(t[i], "ADD")) {
    std::vector<Tokens> columns = addedColumns(t, i);
    // The plain form, ADD a INT, is a single statement and needs no splitting.
    if (columns.empty()) return runClient(s, joinTokens(t));
    EngineSavepoint savepoint(c.transaction);
    if (savepoint.code() != SQLITE_OK) return postInternal(s, savepoint.code());
    for (const Tokens& column : columns) {
      // ALTER TABLE T ADD (a INT, b INT) runs as ALTER TABLE T ADD a INT and then ALTER TABLE T
      // ADD b INT.
      Tokens one = head;
      one.push_back(t[i]);
      one.insert(one.end(), column.begin(), column.end());
      RETCODE rc = runClient(s, joinTokens(one));
      // If the second column fails, the first must not remain; the unreleased savepoint sees to
      // that.
      if (rc != kSuccess) return rc;
    }
    if (savepoint.release() != SQLITE_OK) return postInternal(s, savepoint.code());
    return kSuccess;
  }
  if (isKeyword(t[i], "RENAME") && i + 2 < t.size() && isKeyword(t[i + 1], "TO") &&
      isNameToken(t[i + 2])) {
    std::string to = tokenName(t[i + 2]);
    // The authorizer sees only the old name.
    if (isReservedName(to) || sameNameIgnoringCase(to.substr(0, 7), "sqlite_") ||
        pragmaOfFunctionName(to)) {
      return post(s.handle, "42000", SQLITE_AUTH, "a reserved name cannot be given");
    }
    // Looked up before the rename, after which the old name is no longer in the schema.
    std::optional<std::string> stored = storedName(c, ref->db, ref->name, "'table'");
    EngineSavepoint savepoint(c.transaction);
    if (savepoint.code() != SQLITE_OK) return postInternal(s, savepoint.code());
    // The client's rename comes first, so the authorizer and SQLite have accepted it before
    // storage tables and dictionary rows follow.
    RETCODE rc = runClient(s, joinTokens(t));
    if (rc != kSuccess) return rc;
    if (stored) {
      int renamed = renameDictionaryRows(c, ref->db, *stored, to);
      if (renamed != SQLITE_OK) return postInternal(s, renamed);
    }
    if (savepoint.release() != SQLITE_OK) return postInternal(s, savepoint.code());
    return kSuccess;
  }
  // Other forms, such as RENAME COLUMN, do not change the table's name and need no work on the
  // dictionary.
  return runClient(s, joinTokens(t));
}

// ---- CREATE VIEW ----

RETCODE runCreateView(Statement& s, const Tokens& t, size_t viewWord) {
  Connection& c = *s.conn;
  size_t i = viewWord + 1;
  // Skipped just to reach the view's name; the statement itself runs with these words in place.
  if (i + 2 < t.size() && isKeyword(t[i], "IF") && isKeyword(t[i + 1], "NOT") &&
      isKeyword(t[i + 2], "EXISTS")) {
    i += 3;
  }
  auto ref = readTableRef(c, t, &i);
  if (!ref) return runClient(s, joinTokens(t));
  EngineSavepoint savepoint(c.transaction);
  if (savepoint.code() != SQLITE_OK) return postInternal(s, savepoint.code());
  // The view has to exist before it can be probed, so a view that fails the probe is taken back
  // with the savepoint.
  RETCODE rc = runClient(s, joinTokens(t));
  if (rc != kSuccess) return rc;
  // SQLite accepts a broken view until it is used.
  std::string probe =
      "SELECT * FROM " + quoteIdentifier(ref->db) + "." + quoteIdentifier(ref->name) + " LIMIT 0";
  {
    // The probe counts as a client call too, and this block ends it before the savepoint is
    // released.
    ClientCall call(c);
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(c.db, probe.c_str(), -1, &stmt, nullptr);
    // The failure is read from the connection, so it is posted before the finalize.
    const RETCODE result = prepared == SQLITE_OK ? kSuccess : postInternal(s, prepared);
    sqlite3_finalize(stmt);
    if (result != kSuccess) return result;
  }
  if (savepoint.release() != SQLITE_OK) return postInternal(s, savepoint.code());
  return kSuccess;
}

}  // namespace

namespace {

// Some handlers run their DDL outside the authorizer, which refuses it to the others.
RETCODE refuseSchemaChange(Statement& s, const Tokens&) {
  return post(s.handle, "42000", SQLITE_AUTH, "not authorized");
}

}  // namespace

// Only chooses and runs nothing. An empty Handling means that no handler here takes the statement.
Handling handlingOf(const Statement& s) {
  const Tokens& t = s.rewrite.tokens;
  // The tests below read t[1], so a statement of one token leaves here.
  if (t.size() < 2 || t[0].kind != Kind::Word) return {};
  // A view: each comparison below looks at the length first.
  const std::string_view first = s.rewrite.firstWord;
  // Wider than the handlers below: CREATE TABLE and CREATE INDEX are also refused to those who may
  // not change schemas, though for the others they end in the empty result.
  const bool handledDdl = (first == "DROP" || first == "ALTER" || first == "CREATE") &&
                          (isKeyword(t[1], "TABLE") || isKeyword(t[1], "VIEW") ||
                           isKeyword(t[1], "INDEX"));
  // Has to come before the handlers are chosen, since dropInternal and renameDictionaryRows change
  // the schema without asking again.
  if (handledDdl && !s.conn->mayChangeSchemas()) return {refuseSchemaChange, false};
  // Not part of the test above, because runGrant checks the right itself and answers with its own
  // messages.
  if (first == "GRANT" || first == "REVOKE") return {runGrant, true};
  if (first == "DROP" && (isKeyword(t[1], "TABLE") || isKeyword(t[1], "VIEW"))) {
    return {runDrop, true};
  }
  if (first == "DROP" && isKeyword(t[1], "INDEX")) return {runDropIndex, true};
  if (first == "ALTER" && isKeyword(t[1], "TABLE")) return {runAlter, true};
  if (first == "CREATE" && isKeyword(t[1], "VIEW")) {
    // The lambda fits runCreateView to the common signature; 1 is the place of the word VIEW among
    // the tokens.
    return {[](Statement& view, const Tokens& tokens) { return runCreateView(view, tokens, 1); },
            true};
  }
  return {};
}

}  // namespace qbx::engine
