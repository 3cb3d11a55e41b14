// A positioned change made on the row its cursor fetched: by the rowid the cursor read where
// nothing can have given that rowid to another row since, else only after the row at the rowid
// proves to be the fetched one. A file of its own beside the execute, because the row's identity
// is a question of its own: the rowid of a table without an INTEGER PRIMARY KEY names a row only
// until another connection's VACUUM or copy of the table numbers its rows again.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/api/qbx.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

namespace {

// What stands at the cursor's rowid now.
enum class RowAtRowid {
  Fetched,  // the row the cursor fetched, as far as any column can tell
  Gone,     // no row
  Other,    // another row, or one whose values changed since the fetch
  Unread,   // the row could not be read
};

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY; }

bool sameValue(const CellView& fetched, sqlite3_value* now) {
  const int type = sqlite3_value_type(now);
  if (type != fetched.type) return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(now) == fetched.integer;
    case SQLITE_FLOAT:
      return sqlite3_value_double(now) == fetched.real;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(now))
                                              : sqlite3_value_blob(now);
      const int length = sqlite3_value_bytes(now);
      return length == fetched.length &&
             (length == 0 || std::memcmp(bytes, fetched.text, static_cast<size_t>(length)) == 0);
    }
    default:
      return true;
  }
}

// The name of the target's column that the cursor's column `column` reads as it is, or null
// where that column is an expression or another table's.
const char* targetColumnOf(const Statement& cursor, int column, const Rewrite& rw) {
  const char* table = sqlite3_column_table_name(cursor.stmt, column);
  const char* db = sqlite3_column_database_name(cursor.stmt, column);
  if (table == nullptr || db == nullptr || !sameNameIgnoringCase(table, rw.targetTable) ||
      !sameNameIgnoringCase(db, rw.targetDb))
    return nullptr;
  return sqlite3_column_origin_name(cursor.stmt, column);
}

// Compares the row at the rowid, read by `now` (every column of the target, then its rowid), with
// the cursor's row. It is the fetched one where every column the cursor read of the target holds
// what was fetched and either the cursor read every column, or the table's INTEGER PRIMARY KEY
// (which no VACUUM and no copy gives another row) is the key the cursor's rowid was read from.
RowAtRowid compareRow(const Statement& cursor, const Rewrite& rw, sqlite3_stmt* now) {
  const int width = sqlite3_column_count(now) - 1;
  std::vector<bool> compared(static_cast<size_t>(width), false);
  const int fetched = static_cast<int>(cursor.columns.size());
  for (int i = 0; i < fetched; ++i) {
    const char* name = targetColumnOf(cursor, i, rw);
    if (name == nullptr) continue;
    int at = 0;
    while (at < width && !sameNameIgnoringCase(sqlite3_column_origin_name(now, at), name)) ++at;
    // A column the cursor read is gone: the table is not the one the row was fetched from.
    if (at == width) return RowAtRowid::Other;
    if (!sameValue(cursor.cell(i), sqlite3_column_value(now, at))) return RowAtRowid::Other;
    compared[static_cast<size_t>(at)] = true;
  }
  if (std::find(compared.begin(), compared.end(), false) == compared.end()) {
    return RowAtRowid::Fetched;
  }
  const char* key = sqlite3_column_origin_name(now, width);
  const char* fetchedKey = sqlite3_column_origin_name(cursor.stmt, fetched);
  const bool sameKey = key != nullptr && fetchedKey != nullptr &&
                       !sameNameIgnoringCase(key, "rowid") && sameNameIgnoringCase(key, fetchedKey);
  return sameKey ? RowAtRowid::Fetched : RowAtRowid::Other;
}

// `*failure`: SQLite's code where the row could not be read.
RowAtRowid rowAtRowid(Connection& c, const Statement& cursor, const Rewrite& rw, int64_t rowid,
                      int* failure) {
  const std::string sql = "SELECT *, rowid FROM " + quoteIdentifier(rw.targetDb) + "." +
                          quoteIdentifier(rw.targetTable) + " WHERE rowid = ?1";
  Connection::OwnStatements own(c);
  sqlite3_stmt* now = nullptr;
  if (*failure = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &now, nullptr); *failure != SQLITE_OK) {
    sqlite3_finalize(now);
    return RowAtRowid::Unread;
  }
  sqlite3_bind_int64(now, 1, rowid);
  const int rc = sqlite3_step(now);
  const RowAtRowid found = rc == SQLITE_ROW    ? compareRow(cursor, rw, now)
                           : rc == SQLITE_DONE ? RowAtRowid::Gone
                                               : RowAtRowid::Unread;
  *failure = rc;
  sqlite3_finalize(now);
  return found;
}

// Another row stands where the cursor's did: the answer manual commit gives where another
// connection committed since the transaction read the row.
RETCODE refuseAsSerializationFailure(const Statement& s) {
  return postSqlite(s.handle, nullptr, SQLITE_BUSY_SNAPSHOT);
}

}  // namespace

int Engine::stepPositioned(Statement& s, int64_t rowid, RETCODE* bound) {
  Connection& c = *s.conn;
  ClientCall call(c, &s.names);
  *bound = bindInputs(s);
  if (*bound != kSuccess) return SQLITE_OK;
  sqlite3_bind_int64(s.stmt, s.rewrite.rowidParam, rowid);
  const int rc = sqlite3_step(s.stmt);
  s.afterStep(rc);
  return rc;
}

RETCODE Engine::answerPositioned(Statement& s, int rc) {
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return s.failStep(rc);
  sqlite3_reset(s.stmt);
  s.rowCount = sqlite3_changes(s.conn->db);
  if (s.rowCount == 0) {
    return post(s.handle, "01S03", 950032, "the positioned statement changed no row",
                kSuccessWithInfo);
  }
  return kSuccess;
}

RETCODE Engine::changeFetchedRow(Statement& s, Statement& cursor,
                                 std::optional<int64_t> dataVersion) {
  Connection& c = *s.conn;
  const int64_t rowid = *cursor.currentRowid();
  const bool unmoved = dataVersion && cursor.readAheadAt &&
                       cursor.readAheadAt->dataVersion == dataVersion &&
                       cursor.readAheadAt->epoch == c.catalog.epoch();
  if (unmoved) {
    // The data version held since the rows were read: nothing numbered the rows again, and a
    // commit of another connection since makes SQLite refuse the write as busy.
    RETCODE bound = kSuccess;
    const int rc = stepPositioned(s, rowid, &bound);
    const bool retry = bound == kSuccess && isBusy(rc) && !c.inTransaction();
    if (!retry) {
      c.catalog.releaseDataVersion();
      return bound != kSuccess ? bound : answerPositioned(s, rc);
    }
    // Refused before it wrote anything: made again below on the data as it is now.
    sqlite3_reset(s.stmt);
  }
  c.catalog.releaseDataVersion();
  return changeProvenRow(s, cursor, rowid);
}

RETCODE Engine::changeProvenRow(Statement& s, Statement& cursor, int64_t rowid) {
  Connection& c = *s.conn;
  // In autocommit the check and the change are one transaction of the engine's own, which waits
  // for another connection's write as a statement does; in the client's transaction they read
  // what it reads.
  const bool own = !c.inTransaction();
  if (own) {
    Connection::OwnStatements internal(c);
    if (const int rc = execSql(c.db, "BEGIN IMMEDIATE"); rc != SQLITE_OK) {
      const RETCODE posted = postSqlite(s.handle, c.db, rc);
      if (c.inTransaction()) execSql(c.db, "ROLLBACK");
      c.catalog.invalidateKept();
      return posted;
    }
  }
  RETCODE answer = kSuccess;
  int failure = SQLITE_OK;
  switch (rowAtRowid(c, cursor, s.rewrite, rowid, &failure)) {
    case RowAtRowid::Other:
      answer = refuseAsSerializationFailure(s);
      break;
    case RowAtRowid::Unread:
      answer = postSqlite(s.handle, c.db, failure);
      break;
    case RowAtRowid::Fetched:
    case RowAtRowid::Gone: {
      RETCODE bound = kSuccess;
      const int rc = stepPositioned(s, rowid, &bound);
      answer = bound != kSuccess ? bound : answerPositioned(s, rc);
      break;
    }
  }
  if (!own) return answer;
  // A refused or failed change wrote nothing that its statement did not take back: the
  // transaction is committed either way, and rolled back only where that fails.
  Connection::OwnStatements internal(c);
  const int rc = execSql(c.db, "COMMIT");
  if (rc == SQLITE_OK) return answer;
  if (answer != kError) answer = postSqlite(s.handle, c.db, rc);
  if (c.inTransaction()) execSql(c.db, "ROLLBACK");
  c.catalog.invalidateKept();
  return answer;
}

}  // namespace qbx::engine
