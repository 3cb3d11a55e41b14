// The check of an account: SQLite's integrity check of its own schema and of every further one,
// and the counting of the meta tables' changes as the open found it, each problem named with its
// database. A file of its own because it only reads, and reads every database of the account.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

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
  if (problems != nullptr) {
    for (const std::string& fault : countingFaultsAtOpen_) problems->push_back("main: " + fault);
  }
  if (!clean) return AdminResult::failure("integrity check failed");
  return countingFaultsAtOpen_.empty()
             ? AdminResult::success()
             : AdminResult::failure("the meta tables did not count every change of theirs");
}

}  // namespace qbx
