// The RAII helpers over SQLite for the engine's internal statements, beside their header.

#include "platform/qbx/sqlite/sqlitehelp.h"

#include <cctype>

namespace qbx {

// A failed prepare is kept as a code, not thrown: stmt_ stays null, the binds do nothing and
// step() returns prepareCode_, so a caller may chain them and check once. Text without a statement
// prepares with SQLITE_OK and a null stmt_, so step() then returns SQLITE_OK, neither a row nor
// done.
SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) {
  prepareCode_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (prepareCode_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement& SqlStatement::bindAt(int index, const SqlArg& arg) {
  if (stmt_ == nullptr) return *this;
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(arg)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<int64_t>(&arg)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&arg)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    auto text = std::get<std::string_view>(arg);
    // SQLite takes its own copy, so the view need not outlive the call. A view with a null data
    // pointer binds NULL, not empty text.
    rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
  }
  // The first failure stays, whatever later binds return; reset() does not clear it.
  if (bindCode_ == SQLITE_OK) bindCode_ = rc;
  return *this;
}

SqlStatement& SqlStatement::bind(std::initializer_list<SqlArg> args) {
  int index = 1;
  for (const auto& arg : args) bindAt(index++, arg);
  return *this;
}

int SqlStatement::step() {
  if (stmt_ == nullptr) return prepareCode_;
  // A value that could not be bound (a text copy that found no memory) would run as NULL.
  if (bindCode_ != SQLITE_OK) return bindCode_;
  return sqlite3_step(stmt_);
}

int SqlStatement::run() {
  int rc;
  while ((rc = step()) == SQLITE_ROW) {
  }
  return rc;
}

void SqlStatement::reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

// NULL and empty text both come back empty; queryText asks isNull() first to tell them apart.
std::string SqlStatement::text(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_, column);
  if (bytes == nullptr) return {};
  // The length is asked after the text, since the conversion to UTF-8 may change it.
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int execSql(sqlite3* db, std::string_view sql, std::string* error) {
  std::string copy(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db, copy.c_str(), nullptr, nullptr, &message);
  if (error != nullptr) *error = message == nullptr ? "" : message;
  sqlite3_free(message);
  return rc;
}

std::string quoteIdentifier(std::string_view name) {
  std::string result = "\"";
  for (char c : name) {
    // A quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"') result += '"';
    result += c;
  }
  return result + '"';
}

std::string fileUri(std::string_view path, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result = "file:";
  // Unsigned, so that bytes above 127 are valid for isalnum and index kHex within 0 to 15; a space
  // (0x20) becomes %20.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  if (!query.empty()) {
    result += '?';
    // Appended as given: the caller escapes it.
    result += query;
  }
  return result;
}

std::string queryText(sqlite3* db, std::string_view sql, std::initializer_list<SqlArg> args,
                      std::string fallback) {
  SqlStatement stmt(db, sql);
  stmt.bind(args);
  // A failed prepare, bind or step gives the fallback too, just as no row does.
  if (stmt.step() != SQLITE_ROW || stmt.isNull(0)) return fallback;
  return stmt.text(0);
}

bool unprotectedValuesReadable(sqlite3* db) { return sqlite3_db_mutex(db) == nullptr; }

}  // namespace qbx
