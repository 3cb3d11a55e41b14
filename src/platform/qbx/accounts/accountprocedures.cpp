// The account's procedures in zv_procedures: a name, a count of arguments and a body of one
// SQLite statement. A file of its own because a body is SQL the administrator hands in, checked
// here to be one statement before it is kept.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

AdminResult Account::addProcedure(const std::string& name, int32_t paramCount,
                                  std::string_view body) {
  if (name.empty() || paramCount < 0 || paramCount > 32767) {
    return AdminResult::failure("not a valid procedure");
  }
  sqlite3_stmt* probe = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, body.data(), static_cast<int>(body.size()), &probe, &tail);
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

}  // namespace qbx
