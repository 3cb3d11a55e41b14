// A positioned change made on the row its cursor fetched: by the rowid the cursor read where
// nothing can have given that rowid to another row since, else only after the row at the rowid
// proves to be the fetched one, and never on more than one row. A file of its own beside the
// execute, because the row's identity is a question of its own: the rowid of a table without an
// INTEGER PRIMARY KEY names a row only until another connection's VACUUM or copy of the table,
// or the session's own INSERT or change of a rowid, gives it to another row, and a column of the
// table may take the name the rowid is read by.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/session/rowidmoves.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/statementcache.h"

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

struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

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
  // SQLite names the origin of a rowid without an alias "rowid", whichever name read it.
  const char* key = sqlite3_column_origin_name(now, width);
  const char* fetchedKey = sqlite3_column_origin_name(cursor.stmt, fetched);
  const bool sameKey = key != nullptr && fetchedKey != nullptr &&
                       !sameNameIgnoringCase(key, "rowid") && sameNameIgnoringCase(key, fetchedKey);
  return sameKey ? RowAtRowid::Fetched : RowAtRowid::Other;
}

// `*failure`: SQLite's code where the row could not be read.
RowAtRowid rowAtRowid(Connection& c, const Statement& cursor, const Rewrite& rw, int64_t rowid,
                      int* failure) {
  const std::string sql = "SELECT *, " + rw.rowidName + " FROM " + quoteIdentifier(rw.targetDb) +
                          "." + quoteIdentifier(rw.targetTable) + " WHERE " + rw.rowidName +
                          " = ?1";
  Connection::OwnStatements own(c);
  sqlite3_stmt* now = nullptr;
  *failure = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &now, nullptr);
  // Finalized on every way out, so that no read of it is left standing.
  const std::unique_ptr<sqlite3_stmt, Finalize> held(now);
  if (*failure != SQLITE_OK) return RowAtRowid::Unread;
  sqlite3_bind_int64(now, 1, rowid);
  const int rc = sqlite3_step(now);
  *failure = rc;
  return rc == SQLITE_ROW    ? compareRow(cursor, rw, now)
         : rc == SQLITE_DONE ? RowAtRowid::Gone
                             : RowAtRowid::Unread;
}

// Whether the connection's note of rowid moves sees the target's writes: a virtual table's pass
// SQLite's pre-update hook by. None where that could not be read.
std::optional<bool> movesNoted(Connection& c, const Rewrite& rw) {
  Connection::OwnStatements own(c);
  const ProbeUse virtualTable(c.statementCache, c.db, schemareads::kVirtualTable);
  sqlite3_stmt* probe = virtualTable.get();
  if (probe == nullptr ||
      sqlite3_bind_text(probe, 1, rw.targetDb.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_text(probe, 2, rw.targetTable.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_step(probe) != SQLITE_ROW) {
    return std::nullopt;
  }
  return sqlite3_column_int(probe, 0) == 0;
}

// Whether a change of the session's own since the cursor read its rows can have given the
// fetched rowid to another row of the target: none where the session changed no row at all;
// else an INSERT into the target or a change of a rowid in it, which the connection notes for the
// tables its cursors stand on. Its positioned changes, its writes to other tables (a trigger's,
// the engine's own) and its UPDATEs that keep the rowid give no rowid away. The note is asked
// whether it sees the target's writes once per rows read ahead.
bool ownChangesMayHaveMovedRow(Connection& c, Statement& cursor, const Rewrite& rw) {
  Statement::ReadAt& at = *cursor.readAheadAt;
  if (at.changes == sqlite3_total_changes64(c.db)) return false;
  if (!cursor.movesWatch || c.rowidMoves.movedSince(*cursor.movesWatch, at.moves)) return true;
  if (!at.movesNoted) at.movesNoted = movesNoted(c, rw);
  return at.movesNoted != true;
}

// Another row stands where the cursor's did: the answer manual commit gives where another
// connection committed since the transaction read the row.
RETCODE refuseAsSerializationFailure(const Statement& s) {
  return postSqlite(s.handle, nullptr, SQLITE_BUSY_SNAPSHOT);
}

// The rowid of the cursor's row cannot be named as the change would name it: a column of the
// table took the name between the rewrites, or the table's columns take every name.
RETCODE refuseUnnamedRow(const Statement& s) {
  return post(s.handle, "24000", 950031, "the cursor's columns moved since it fetched");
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

RETCODE Engine::changeOneRow(Statement& s, int64_t rowid, bool* busy) {
  Connection& c = *s.conn;
  // The change's step in a savepoint of its own, undone unless released, so that a change of more
  // than one row is taken back whole; outside a transaction the savepoint is the transaction,
  // which its release commits.
  EngineSavepoint change(c.transaction);
  if (change.code() != SQLITE_OK) return postSqlite(s.handle, c.db, change.code());
  RETCODE bound = kSuccess;
  const int rc = stepPositioned(s, rowid, &bound);
  if (bound != kSuccess) return bound;
  if (busy != nullptr && isBusy(rc) && change.isTransaction()) {
    sqlite3_reset(s.stmt);
    *busy = true;
    return kSuccess;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return s.failStep(rc);
  sqlite3_reset(s.stmt);
  const int changed = sqlite3_changes(c.db);
  // Only a name that reads a column of the table rather than its rowid can name more rows.
  if (changed > 1) {
    return post(s.handle, "24000", 950031, "the positioned statement names more than one row");
  }
  if (const int released = change.release(); released != SQLITE_OK) {
    return postSqlite(s.handle, c.db, released);
  }
  s.rowCount = changed;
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
  if (s.rewrite.rowidName.empty() || s.rewrite.rowidName != cursor.rewrite.rowidName) {
    c.catalog.releaseDataVersion();
    return refuseUnnamedRow(s);
  }
  const bool unmoved = dataVersion && cursor.readAheadAt &&
                       cursor.readAheadAt->dataVersion == dataVersion &&
                       cursor.readAheadAt->epoch == c.catalog.epoch() &&
                       !ownChangesMayHaveMovedRow(c, cursor, s.rewrite);
  if (unmoved) {
    // The data version held since the rows were read, and nothing the session changed since the
    // fetch can have given the rowid to another row; a commit of another connection since makes
    // SQLite refuse the write as busy.
    bool busy = false;
    const RETCODE answer = changeOneRow(s, rowid, &busy);
    if (!busy) {
      c.catalog.releaseDataVersion();
      return answer;
    }
    // Refused before it wrote anything: made again below on the data as it is now.
  }
  c.catalog.releaseDataVersion();
  return changeProvenRow(s, cursor, rowid);
}

RETCODE Engine::changeProvenRow(Statement& s, Statement& cursor, int64_t rowid) {
  Connection& c = *s.conn;
  // In autocommit the check and the change are one transaction of the engine's own, which waits
  // for another connection's write as a statement does and is rolled back on every way out that
  // does not commit it, an exception's included; in the client's transaction they read what it
  // reads.
  WriteScope write(c);
  if (write.opened() != SQLITE_OK) return postSqlite(s.handle, c.db, write.opened());
  RETCODE answer = proveAndChange(s, cursor, rowid);
  // A refused or failed change wrote nothing that its statement did not take back: the
  // transaction is committed either way, and rolled back only where that fails.
  if (const int rc = write.commit(); rc != SQLITE_OK && answer != kError) {
    answer = postSqlite(s.handle, c.db, rc);
  }
  return answer;
}

RETCODE Engine::proveAndChange(Statement& s, Statement& cursor, int64_t rowid) {
  Connection& c = *s.conn;
  // The name is read again where the check reads: a column added or renamed since the rewrites
  // may have taken it.
  std::string name;
  RewriteError unread;
  {
    Connection::OwnStatements internal(c);
    if (!c.readRowidName(s.rewrite.targetDb, s.rewrite.targetTable, &name, &unread)) {
      return postSqlite(s.handle, c.db, unread.sqliteCode);
    }
  }
  if (name != s.rewrite.rowidName) return refuseUnnamedRow(s);
  int failure = SQLITE_OK;
  switch (rowAtRowid(c, cursor, s.rewrite, rowid, &failure)) {
    case RowAtRowid::Other:
      return refuseAsSerializationFailure(s);
    case RowAtRowid::Unread:
      return postSqlite(s.handle, c.db, failure);
    case RowAtRowid::Fetched:
    case RowAtRowid::Gone:
      break;
  }
  return changeOneRow(s, rowid);
}

}  // namespace qbx::engine
