// The account's grants as the administration tool and GRANT and REVOKE change them: the checks of
// a request's words and names, and the rows of zv_grants. A file of its own because a grant names
// a table, its columns and its storage tables, checked against what the account holds, which no
// other change of the account needs.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

struct Privilege {
  const char* name;
  bool takesColumn;  // the engine honours a grant of it on one column
};

constexpr Privilege kPrivileges[] = {
    {"SELECT", true}, {"INSERT", false}, {"UPDATE", true}, {"DELETE", false}, {"REFERENCES", true}};

const Privilege* findPrivilege(std::string_view name) {
  for (const Privilege& privilege : kPrivileges) {
    if (sameNameIgnoringCase(name, privilege.name)) return &privilege;
  }
  return nullptr;
}


// A request's words that are wrong whatever the account holds: privileges, a column with one
// that takes none, a table named by a name of the engine's own.
AdminResult checkGrantWords(const GrantRequest& request) {
  if (request.privileges.empty()) return AdminResult::failure("no privilege named");
  for (const std::string& name : request.privileges) {
    const Privilege* privilege = findPrivilege(name);
    if (privilege == nullptr) return AdminResult::failure("unknown privilege: " + shownName(name));
    if (!request.column.empty() && !privilege->takesColumn) {
      return AdminResult::failure(std::string(privilege->name) +
                                  " is granted on the whole table only: a column takes SELECT, "
                                  "UPDATE or REFERENCES");
    }
  }
  if (request.table.find('@') != std::string::npos) {
    return AdminResult::failure(shownName(request.table) +
                                " is a storage table: it is named by its table and subtable");
  }
  if (isReservedName(request.table)) {
    return AdminResult::failure(shownName(request.table) + " is one of the engine's own tables");
  }
  if (isReservedName(request.subtable)) {
    return AdminResult::failure("not a valid subtable name: " + shownName(request.subtable));
  }
  return AdminResult::success();
}

// The grantee as zv_grants holds it: PUBLIC in capitals, since the engine matches that spelling.
std::string granteeOf(const GrantRequest& request) {
  return sameNameIgnoringCase(request.grantee, "PUBLIC") ? "PUBLIC" : request.grantee;
}

std::string storageNameOf(const GrantRequest& request) {
  return request.subtable.empty() ? request.table : request.table + "@" + request.subtable;
}

}  // namespace

bool takesColumn(std::string_view privilege) {
  const Privilege* found = findPrivilege(privilege);
  return found != nullptr && found->takesColumn;
}

// The names of a grant as zv_grants keeps them, each checked to exist.
struct Account::GrantTarget {
  std::string db, table, grantee, column;
};

AdminResult Account::findGrantTarget(const GrantRequest& request, GrantTarget* target) const {
  AdminResult result;
  target->db = databaseOf(request.schema, &result);
  if (!result) return result;
  if (!tableExists(db_, target->db, request.table)) {
    return AdminResult::failure("no such table: " + shownName(request.table));
  }
  target->table = storageNameOf(request);
  if (!request.subtable.empty() && !tableExists(db_, target->db, target->table)) {
    return AdminResult::failure("no such subtable: " + shownName(request.subtable) + " of " +
                                shownName(request.table));
  }
  target->grantee = granteeOf(request);
  if (target->grantee != "PUBLIC" &&
      queryText(db_, "SELECT 1 FROM main.zv_users WHERE user_name = ?1", {target->grantee}) !=
          "1") {
    return AdminResult::failure("no such user: " + shownName(request.grantee) +
                                " (PUBLIC grants every user)");
  }
  if (request.column.empty()) return AdminResult::success();
  target->column = queryText(db_, schemareads::kStoredColumnName,
                             {target->table, target->db, request.column});
  if (target->column.empty()) {
    return AdminResult::failure("no such column: " + shownName(request.column) + " of " +
                                shownName(target->table));
  }
  return AdminResult::success();
}

namespace {

// The storage table "T@SUB" as the table and the subtable a request names.
void splitStorageName(const std::string& stored, GrantInfo* grant) {
  const size_t at = stored.find('@');
  grant->table = stored.substr(0, at);
  if (at != std::string::npos) grant->subtable = stored.substr(at + 1);
}

}  // namespace

AdminResult Account::grants(std::vector<GrantInfo>* grants) const {
  grants->clear();
  // The own schema is "main" to SQLite and sorts under its name as the others do.
  SqlStatement query(db_,
                     "SELECT grantee, CASE db WHEN 'main' THEN ?1 ELSE db END AS schema_name, "
                     "table_name, column_name, privilege FROM main.zv_grants "
                     "ORDER BY grantee COLLATE NOCASE, grantee, schema_name COLLATE NOCASE, "
                     "table_name, column_name, CASE privilege WHEN 'SELECT' THEN 1 "
                     "WHEN 'INSERT' THEN 2 WHEN 'UPDATE' THEN 3 WHEN 'DELETE' THEN 4 ELSE 5 END");
  const std::string own = schemaName();
  query.bind({own});
  int rc = SQLITE_ROW;
  while ((rc = query.step()) == SQLITE_ROW) {
    GrantInfo grant{query.text(0), query.text(1), {}, {}, query.text(3), query.text(4)};
    splitStorageName(query.text(2), &grant);
    grants->push_back(std::move(grant));
  }
  if (rc != SQLITE_DONE) return sqlFailure(db_, "zv_grants");
  return AdminResult::success();
}

AdminResult Account::grant(const GrantRequest& request, const std::string& grantor) {
  AdminResult result = checkGrantWords(request);
  if (!result) return result;
  Transaction txn(db_);
  if (!txn.ok()) return sqlFailure(db_, "grant");
  GrantTarget target;
  result = findGrantTarget(request, &target);
  if (!result) return result;
  SqlStatement insert(db_,
                      "INSERT OR REPLACE INTO main.zv_grants(db, table_name, grantee, privilege, "
                      "column_name, grantor) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const std::string& privilege : request.privileges) {
    insert.reset();
    insert.bind(
        {target.db, target.table, target.grantee, upper(privilege), target.column, grantor});
    result = runOrFail(insert, db_, "zv_grants");
    if (!result) return result;
  }
  return txn.commit();
}

AdminResult Account::revoke(const GrantRequest& request, int64_t* taken) {
  if (taken != nullptr) *taken = 0;
  AdminResult result = checkGrantWords(request);
  if (!result) return result;
  Transaction txn(db_);
  if (!txn.ok()) return sqlFailure(db_, "revoke");
  const std::string db = databaseOf(request.schema, &result);
  if (!result) return result;
  // Without a column, the column grants of the privilege go with the table's.
  SqlStatement remove(db_,
                      "DELETE FROM main.zv_grants WHERE db = ?1 AND table_name = ?2 AND "
                      "grantee = ?3 AND privilege = ?4 AND (?5 = '' OR column_name = ?5)");
  int64_t removed = 0;
  for (const std::string& privilege : request.privileges) {
    remove.reset();
    remove.bind({db, storageNameOf(request), granteeOf(request), upper(privilege), request.column});
    result = runOrFail(remove, db_, "zv_grants");
    if (!result) return result;
    removed += sqlite3_changes(db_);
  }
  // What a table or column since dropped left behind is taken too; where nothing was, a name
  // that does not exist is the mistake to report.
  if (removed == 0) {
    GrantTarget target;
    result = findGrantTarget(request, &target);
    if (!result) return result;
  }
  result = txn.commit();
  if (result && taken != nullptr) *taken = removed;
  return result;
}

namespace {

// The form of a single privilege's grant, whose table may name a storage table "T@SUB".
GrantRequest singleGrant(const std::string& schema, const std::string& table,
                         const std::string& grantee, const std::string& privilege,
                         const std::string& column) {
  const size_t at = table.find('@');
  return GrantRequest{
      schema,  table.substr(0, at), at == std::string::npos ? std::string() : table.substr(at + 1),
      grantee, {privilege},         column};
}

}  // namespace

AdminResult Account::grant(const std::string& schema, const std::string& table,
                           const std::string& grantee, const std::string& privilege,
                           const std::string& column, const std::string& grantor) {
  return grant(singleGrant(schema, table, grantee, privilege, column), grantor);
}

AdminResult Account::revoke(const std::string& schema, const std::string& table,
                            const std::string& grantee, const std::string& privilege,
                            const std::string& column) {
  return revoke(singleGrant(schema, table, grantee, privilege, column));
}

}  // namespace qbx
