// Saved lists: main.zv_saved_lists, which exists only while they are enabled, and the keys of one
// list in their order. A file of its own because it is the one meta table that comes and goes
// after the account is made.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

constexpr const char* kSavedListsTable =
    "CREATE TABLE main.zv_saved_lists(list_name TEXT COLLATE NOCASE, seq INTEGER, "
    "item_key TEXT, PRIMARY KEY (list_name, seq)) WITHOUT ROWID";

}  // namespace

AdminResult Account::enableSavedLists() {
  if (tableExists(db_, "main", "zv_saved_lists")) return AdminResult::success();
  // The new meta table counts its changes from its first row on.
  if (execSql(db_, std::string("SAVEPOINT zv_lists;") + kSavedListsTable) != SQLITE_OK ||
      installChangeCounter(db_) != SQLITE_OK) {
    AdminResult failed = sqlFailure(db_, "savedlists");
    execSql(db_, "ROLLBACK TO zv_lists; RELEASE zv_lists");
    return failed;
  }
  if (execSql(db_, "RELEASE zv_lists") != SQLITE_OK) return sqlFailure(db_, "savedlists");
  return AdminResult::success();
}

AdminResult Account::disableSavedLists() {
  if (execSql(db_, "DROP TABLE IF EXISTS main.zv_saved_lists") != SQLITE_OK) {
    return sqlFailure(db_, "savedlists");
  }
  return AdminResult::success();
}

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

}  // namespace qbx
