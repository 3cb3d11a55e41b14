#pragma once

// The session's own writes that can give a rowid to another row of a table: an INSERT into it, or
// an UPDATE that changes a rowid in it, as SQLite's pre-update hook reports them (a trigger's
// writes included). A header of its own because the steps of a cursor note where they read and
// the positioned change asks what moved since; the connection holds one.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qbx::engine {

// The moves of the tables that cursors standing on rows read, noted only while one does: the hook
// is set with the first such cursor of the connection and taken off with the last, so that the
// writes of a connection with none pay nothing for it. A virtual table's writes pass no hook, so
// that no move of one is ever noted here.
class RowidMoves {
 public:
  // A cursor's note of its table; kNone where none is kept.
  using Watch = uint64_t;
  static constexpr Watch kNone = 0;

  RowidMoves() = default;
  RowidMoves(const RowidMoves&) = delete;
  RowidMoves& operator=(const RowidMoves&) = delete;

  // A cursor reads rows of `db`.`table` by their rowids: the table's moves are noted from here on,
  // until unwatch. kNone where no room could be had for the note: then every change counts.
  Watch watch(sqlite3* connection, const char* db, const char* table) noexcept;
  void unwatch(sqlite3* connection, Watch watch) noexcept;
  // The moves noted so far, which a row read now is read at.
  uint64_t now() const { return moves_; }
  // Whether the watched table moved after `at`; true for kNone.
  bool movedSince(Watch watch, uint64_t at) const;
  // Forgets every table and takes the hook off: the connection's handle closes.
  void clear(sqlite3* connection);

 private:
  static void noteChange(void* self, sqlite3* connection, int op, const char* db,
                         const char* table, sqlite3_int64 before, sqlite3_int64 after);
  struct Table {
    Watch id = kNone;
    std::string db;
    std::string name;
    int32_t cursors = 0;
    uint64_t lastMove = 0;
  };
  std::vector<Table> tables_;
  uint64_t moves_ = 0;
  Watch lastWatch_ = kNone;
};

}  // namespace qbx::engine
