// A statement's own members: its current row's cells wherever they come from, its hidden rowid,
// and the closing of its result and of the statement itself. A file of its own beside
// statement.h, since every step of the session stands on them.

#include "platform/qbx/session/statement.h"

#include <sqlite3.h>

#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/keptprogram.h"

namespace qbx::engine {

int32_t changesOf(sqlite3* db, int64_t changedBefore) {
  return sqlite3_total_changes64(db) == changedBefore ? 0 : sqlite3_changes(db);
}

CellView Statement::cell(int column) const {
  CellView view;
  if (useBuffer) {
    const BufferedRows& all = rows();
    if (bufferNext == 0 || bufferNext > all.size()) return view;
    const std::vector<Cell>& row = all[bufferNext - 1];
    if (column < 0 || static_cast<size_t>(column) >= row.size()) return view;
    const Cell& c = row[static_cast<size_t>(column)];
    view.type = c.type;
    view.integer = c.integer;
    view.real = c.real;
    view.text = c.text.data();
    view.length = static_cast<int32_t>(c.text.size());
    return view;
  }
  // One call into the statement; the value functions below take no lock of their own.
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  view.type = sqlite3_value_type(value);
  switch (view.type) {
    case SQLITE_INTEGER: view.integer = sqlite3_value_int64(value); break;
    case SQLITE_FLOAT: view.real = sqlite3_value_double(value); break;
    case SQLITE_TEXT:
      view.text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      view.length = sqlite3_value_bytes(value);
      break;
    case SQLITE_BLOB:
      view.text = static_cast<const char*>(sqlite3_value_blob(value));
      view.length = sqlite3_value_bytes(value);
      break;
    default: break;
  }
  return view;
}

int Statement::programWidth() const {
  if (!useBuffer) return sqlite3_column_count(stmt);
  const BufferedRows& all = rows();
  return bufferNext == 0 || bufferNext > all.size()
             ? 0
             : static_cast<int>(all[bufferNext - 1].size());
}

std::optional<int64_t> Statement::currentRowid() const {
  if (!onRow || !tracksRowid) return std::nullopt;
  // The hidden column is the program's last; a row of another width than the description's
  // was read by a program the cursor was not described for.
  const int width = programWidth();
  if (width != static_cast<int>(columns.size()) + 1) return std::nullopt;
  CellView hidden = cell(width - 1);
  if (hidden.type != SQLITE_INTEGER) return std::nullopt;
  return hidden.integer;
}

void Statement::closeResult() {
  if (stmt != nullptr) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  hasResult = rowPending = onRow = done = false;
  useBuffer = false;
  buffer.clear();
  sharedRows.reset();
  bufferNext = 0;
  readAheadAt.reset();
  if (movesWatch && conn != nullptr) conn->rowidMoves.unwatch(conn->db, *movesWatch);
  movesWatch.reset();
  if (conn != nullptr) {
    std::erase_if(conn->cursorNames, [this](const auto& entry) { return entry.second == handle; });
  }
}

void Statement::finalize() {
  closeResult();
  releaseProgram(*this);
  stmt = nullptr;
  authorityAtPrepare.clear();
  prepared = immediate = isCall = tracksRowid = returnsToCache = false;
  kind = StatementKind{};
  bindsLiterals = lastStepFailed = false;
  columns.clear();
  describedAt.clear();
  describedInRequest = 0;
  rewrite = Rewrite{};
  names = StatementNames{};
  listing = false;
  call.reset();
  rowCount = -1;
}

void Statement::afterStep(int rc) {
  // A step the authorizer refused ran nothing of the client's, and a listing is the catalog's own
  // read, which its cache answers at its version in or out of any transaction.
  if (!listing && (rc & 0xFF) != SQLITE_AUTH) conn->transaction.noteClientRan();
  conn->transaction.noticeEnd();
  if (rc == SQLITE_ROW) {
    changesAtRow = sqlite3_total_changes64(conn->db);
    if (tracksRowid) noteRowRead();
  }
  lastStepFailed = rc != SQLITE_ROW && rc != SQLITE_DONE;
  conn->catalog.afterStatement(rc, sqlite3_stmt_readonly(stmt) == 0 && !kind.changesRowsOnly);
  if (rc != SQLITE_ROW) sqlite3_clear_bindings(stmt);
}

void Statement::noteRowRead() {
  if (!movesWatch) {
    const int hidden = sqlite3_column_count(stmt) - 1;
    movesWatch = conn->rowidMoves.watch(conn->db, sqlite3_column_database_name(stmt, hidden),
                                        sqlite3_column_table_name(stmt, hidden));
  }
  movesAtRow = conn->rowidMoves.now();
}

RETCODE Statement::failStep(int rc) {
  RETCODE posted = postSqlite(handle, conn->db, rc);
  sqlite3_reset(stmt);
  return posted;
}

}  // namespace qbx::engine
