// The fetch: a statement's result moved on to its next row, from the rows it buffered, the row
// its execute stepped to, or SQLite's next step, and what the positioned change notes of where
// that row was read. A file of its own beside get data, which reads the row the fetch stands on.

#include <sqlite3.h>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

RETCODE Engine::fetch(HSTMT stmt) {
  Statement& s = *statement(stmt);
  if (!s.hasResult) return post(stmt, "24000", 950042, "no result set");
  // The row's read offsets have their room before the row is stepped to: a fetch that fails
  // for memory has moved nothing, and its retry delivers the same row.
  s.readOffset.reserve(s.columns.size());
  s.onRow = false;
  bool row = false;
  if (s.useBuffer) {
    row = s.bufferNext < s.rows().size();
    ++s.bufferNext;
  } else if (s.rowPending) {
    s.rowPending = false;
    row = true;
  } else if (!s.done) {
    ClientCall call(*s.conn, &s.names);
    int rc = sqlite3_step(s.stmt);
    s.afterStep(rc);
    if (rc == SQLITE_ROW) {
      row = true;
    } else if (rc != SQLITE_DONE) {
      s.done = true;
      return answerWhereTransactionEnded(*s.conn, stmt, postSqlite(stmt, s.conn->db, rc));
    }
  }
  if (!row) {
    s.done = true;
    return kNoData;
  }
  s.onRow = true;
  s.readOffset.assign(s.columns.size(), -1);
  s.fetchNumber = nextFetchNumber();
  s.fetchEpoch = s.conn->catalog.epoch();
  s.fetchChanges = s.useBuffer ? sqlite3_total_changes64(s.conn->db) : s.changesAtRow;
  s.fetchMoves = s.useBuffer ? s.conn->rowidMoves.now() : s.movesAtRow;
  return kSuccess;
}

}  // namespace qbx::engine
