// The connection's note of its own writes that can give a rowid to another row, kept by SQLite's
// pre-update hook for the tables its cursors stand on. A file of its own, since the hook is the
// one place that sees every such write, a trigger's as well as a statement's.

#include "platform/qbx/session/rowidmoves.h"

#include <algorithm>
#include <new>

namespace qbx::engine {

namespace {

bool sameTable(const std::string& db, const std::string& name, const char* otherDb,
               const char* otherName) {
  return sqlite3_stricmp(name.c_str(), otherName) == 0 && sqlite3_stricmp(db.c_str(), otherDb) == 0;
}

}  // namespace

RowidMoves::Watch RowidMoves::watch(sqlite3* connection, const char* db,
                                    const char* table) noexcept {
  if (connection == nullptr || db == nullptr || table == nullptr) return kNone;
  for (Table& watched : tables_) {
    if (sameTable(watched.db, watched.name, db, table)) {
      ++watched.cursors;
      return watched.id;
    }
  }
  try {
    tables_.push_back(Table{lastWatch_ + 1, db, table, 1, 0});
  } catch (const std::bad_alloc&) {
    return kNone;
  }
  if (tables_.size() == 1) sqlite3_preupdate_hook(connection, &RowidMoves::noteChange, this);
  return ++lastWatch_;
}

void RowidMoves::unwatch(sqlite3* connection, Watch watch) noexcept {
  const auto at = std::find_if(tables_.begin(), tables_.end(),
                               [watch](const Table& watched) { return watched.id == watch; });
  if (at == tables_.end() || --at->cursors > 0) return;
  tables_.erase(at);
  if (tables_.empty() && connection != nullptr) sqlite3_preupdate_hook(connection, nullptr, nullptr);
}

bool RowidMoves::movedSince(Watch watch, uint64_t at) const {
  for (const Table& watched : tables_) {
    if (watched.id == watch) return watched.lastMove > at;
  }
  return true;
}

void RowidMoves::clear(sqlite3* connection) {
  if (!tables_.empty() && connection != nullptr) {
    sqlite3_preupdate_hook(connection, nullptr, nullptr);
  }
  tables_.clear();
}

void RowidMoves::noteChange(void* self, sqlite3*, int op, const char* db, const char* table,
                            sqlite3_int64 before, sqlite3_int64 after) {
  // A DELETE, and an UPDATE that keeps the row's rowid, give no row a rowid it did not hold.
  if (op != SQLITE_INSERT && (op != SQLITE_UPDATE || before == after)) return;
  auto* moves = static_cast<RowidMoves*>(self);
  for (Table& watched : moves->tables_) {
    if (sameTable(watched.db, watched.name, db, table)) {
      watched.lastMove = ++moves->moves_;
      return;
    }
  }
}

}  // namespace qbx::engine
