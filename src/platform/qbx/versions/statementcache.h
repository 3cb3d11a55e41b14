#pragma once

// The prepared SQLite statements of a connection kept by the text they were prepared from, so
// that a client text prepared again (a Prepare of the same statement before each Execute) skips
// SQLite's parse and code generation. What is kept is a prepared program, never an answer: its
// rows are read again at every step, and SQLite prepares it again by itself after any schema
// change. It follows the engine's cache rules (its design, the section on caches): each kept
// statement carries the version of main at which the authority that judged its prepare was
// read, and is taken again only at that same version, so that a change of grants, of the grant
// mode, of the user or of any schema judges the text afresh; a statement whose last step
// failed is not kept (its user says so when it gives the statement back, since the reset that
// closed its result took SQLite's answer); each text is kept once, at the newest version it was
// given back at; the tests' switch that turns every cache off keeps nothing. The engine keeps
// statements only where the version covers every schema of the connection. A kept program keeps
// its description too, so that a statement taken again is not described again.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qbx/versions/columndesc.h"

namespace qbx::engine {

// What a program was described as, and when: it holds while SQLite has not prepared the program
// again since (its count of re-prepares is still `programs`). `number` is the engine's name of
// the description, which the server's cursor keys its own description on; 0 is none.
struct ProgramDescription {
  std::vector<ColumnDesc> columns;
  uint64_t number = 0;
  int programs = 0;
  bool tracksRowid = false;  // the program's last column is a hidden rowid, not described
};

class StatementCache {
 public:
  using Version = std::vector<int64_t>;

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  // A statement for `sql`: one kept at `authority`, taken out of the cache with the description
  // it was given back with (else *description is none), or else one prepared now. *tail as
  // sqlite3_prepare_v2 gives it.
  int prepare(sqlite3* db, const std::string& sql, const Version& authority, sqlite3_stmt** stmt,
              const char** tail, ProgramDescription* description);
  // Takes a statement back from its user: kept, reset and unbound, under the version it was
  // prepared at with `description` (made at that version, or none), or finalized where it may
  // not be kept (`lastStepFailed`, or a failure its reset still answers).
  void giveBack(sqlite3_stmt* stmt, Version authorityAtPrepare, bool lastStepFailed,
                ProgramDescription description = {});
  void clear();

  // One of the engine's own probes (a text it makes, whose values are bound), prepared once per
  // connection and kept; null, keeping nothing, where it cannot be prepared or kept, with why
  // in *failure (SQLITE_NOMEM where the room to keep it was not had).
  sqlite3_stmt* probe(sqlite3* db, const char* sql, int* failure);

  // How many statements are kept now, and of `sql`: for the tests.
  size_t keptCount() const { return kept_.size(); }
  size_t keptCount(std::string_view sql) const;

  // How many prepares the cache answered: for the tests that compare it with its slow path.
  uint64_t hits() const { return hits_; }
  uint64_t descriptionHits() const { return descriptionHits_; }

 private:
  struct Kept {
    std::string_view sql;  // the statement's own text (sqlite3_sql), which lives with it
    Version at;
    sqlite3_stmt* stmt;
    ProgramDescription description;
  };
  // A connection's client sends few distinct texts again; beyond these the oldest goes.
  static constexpr size_t kMaxKept = 16;
  std::vector<Kept> kept_;  // oldest first
  std::vector<std::pair<const char*, sqlite3_stmt*>> probes_;
  uint64_t hits_ = 0;
  uint64_t descriptionHits_ = 0;
};

// A use of a kept probe: reset and unbound again when the use ends, whatever its steps answered.
class ProbeUse {
 public:
  ProbeUse(StatementCache& cache, sqlite3* db, const char* sql)
      : stmt_(cache.probe(db, sql, &failure_)) {}
  ~ProbeUse() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ProbeUse(const ProbeUse&) = delete;
  ProbeUse& operator=(const ProbeUse&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // Why get() is null: never SQLITE_OK.
  int failure() const { return failure_; }

 private:
  int failure_ = SQLITE_OK;
  sqlite3_stmt* stmt_;
};

}  // namespace qbx::engine
