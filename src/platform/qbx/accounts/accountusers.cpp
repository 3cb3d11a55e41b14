// The account's users in zv_users: adding one with a hashed password, changing its password,
// disabling and removing it (its grants go with it). A file of its own because it is the only
// change of the account that handles a secret.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

namespace {

std::string nowText(sqlite3* db) {
  return queryText(db, "SELECT strftime('%Y-%m-%dT%H:%M:%SZ','now')", {});
}

}  // namespace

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
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such user: " + user);
  return result;
}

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
  if (sqlite3_changes(db_) == 0) return AdminResult::failure("no such user: " + shownName(user));
  SqlStatement grants(db_, "DELETE FROM main.zv_grants WHERE grantee = ?1 AND grantee <> 'PUBLIC'");
  grants.bind({user});
  result = runOrFail(grants, db_, "zv_grants");
  if (!result) return result;
  return txn.commit();
}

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

}  // namespace qbx
