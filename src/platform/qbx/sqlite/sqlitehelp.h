#pragma once

// Small RAII helpers over SQLite's C API for the engine's own (internal) statements, which
// always take their values as bound parameters, and what a handle promises of its values. A
// header of its own because the accounts, the session, the authority and the rewrite's handlers
// all run such statements.

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace qbx {

// A value bound to an internal statement.
using SqlArg = std::variant<std::nullptr_t, int64_t, double, std::string_view>;

// Whether SQLite's answer says that another connection holds a lock (SQLITE_BUSY or
// SQLITE_LOCKED, their extended codes included).
inline bool isBusyCode(int rc) {
  return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, std::string_view sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  int prepareCode() const { return prepareCode_; }
  // Whether its prepare, or the step that answered `rc`, met another connection's lock.
  bool metLock(int rc) const { return isBusyCode(rc) || isBusyCode(prepareCode_); }
  SqlStatement& bind(std::initializer_list<SqlArg> args);
  SqlStatement& bindAt(int index, const SqlArg& arg);
  // SQLITE_ROW, SQLITE_DONE or an error code: the prepare's or a bind's failure without
  // stepping.
  int step();
  // Runs to the end; answers SQLITE_DONE or the error code.
  int run();
  void reset();

  std::string text(int column) const;
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepareCode_ = SQLITE_OK;
  int bindCode_ = SQLITE_OK;  // the first failure of a bind, which step answers
};

// Runs SQL without parameters (several statements allowed); answers SQLITE_OK or the error code.
int execSql(sqlite3* db, std::string_view sql, std::string* error = nullptr);

// A name as a quoted identifier, its inner quotes doubled.
std::string quoteIdentifier(std::string_view name);

// A path as the path part of a file: URI, with every byte outside the unreserved set escaped.
std::string fileUri(std::string_view path, std::string_view query);

// Answers the first row's first column as text, or `fallback`.
std::string queryText(sqlite3* db, std::string_view sql, std::initializer_list<SqlArg> args,
                      std::string fallback = {});

// Whether the unprotected values of a result row on `db` may be read, not only handed on, asked
// once at the connection's open. The value that sqlite3_column_value answers is unprotected:
// SQLite's own calls may be handed it, but reading it is promised only where no mutex guards the
// connection. SQLite's documentation of sqlite3_value: "If SQLite is compiled to be single-threaded
// (with SQLITE_THREADSAFE=0 and with sqlite3_threadsafe() returning 0) or if SQLite is run in one
// of reduced mutex modes SQLITE_CONFIG_SINGLETHREAD or SQLITE_CONFIG_MULTITHREAD then there is no
// distinction between protected and unprotected sqlite3_value objects and they can be used
// interchangeably." A connection opened with SQLITE_OPEN_NOMUTEX, as the engine opens its accounts,
// runs in the multi-thread mode, and sqlite3_db_mutex answers null in that mode and in the
// single-thread one.
bool unprotectedValuesReadable(sqlite3* db);

}  // namespace qbx
