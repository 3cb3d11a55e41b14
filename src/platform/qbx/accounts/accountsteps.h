#pragma once

// The steps the account administration's changes share: a failure named with SQLite's message, a
// statement run to its end, a transaction that rolls back unless committed, a name in capitals, a
// private file. A header of its own because those changes live in a file for each part of the
// account (its layout, schemas, users, files, grants and the rest).

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx::accountsteps {

inline AdminResult sqlFailure(sqlite3* db, std::string_view what) {
  return AdminResult::failure(std::string(what) + ": " + sqlite3_errmsg(db));
}

inline AdminResult runOrFail(SqlStatement& stmt, sqlite3* db, std::string_view what) {
  int rc = stmt.run();
  if (rc != SQLITE_DONE) return sqlFailure(db, what);
  return AdminResult::success();
}

inline std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = asciiUpper(c);
  return result;
}

// Creates an empty file of mode 0600; SQLite then gives its journals the same mode.
bool createPrivateFile(const std::string& path);

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { ok_ = execSql(db_, "BEGIN IMMEDIATE") == SQLITE_OK; }
  ~Transaction() {
    if (ok_ && !done_) execSql(db_, "ROLLBACK");
  }
  bool ok() const { return ok_; }
  AdminResult commit() {
    done_ = true;
    if (execSql(db_, "COMMIT") != SQLITE_OK) {
      AdminResult failed = sqlFailure(db_, "commit");
      execSql(db_, "ROLLBACK");
      return failed;
    }
    return AdminResult::success();
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool done_ = false;
};

}  // namespace qbx::accountsteps
