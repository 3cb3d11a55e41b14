#pragma once

// SQLite's own allocations failing on demand, in the engine's memory tests: SQLite allocates
// through its default methods, counted and failed per thread while an allowance lives, as
// failingnew.h fails operator new, so that the engine's answers to SQLITE_NOMEM are reached.

#include <cstddef>

namespace failingsqlite {

// How long a shortage lasts once the allowance is spent.
enum class Shortage {
  Moment,   // one allocation fails, the later ones succeed again
  Lasting,  // every later allocation fails too, until the allowance ends
};

// While it lives, the calling thread's first `allowance` allocations by SQLite succeed and the
// next one fails. After a moment's shortage the later ones succeed again: a failure where SQLite
// goes on shows what the engine made of that one. A lasting shortage fails every later one: what
// the engine does to get out of a failure must then need no memory.
class Allowance {
 public:
  explicit Allowance(size_t allowance, Shortage shortage = Shortage::Moment);
  ~Allowance();
  Allowance(const Allowance&) = delete;
  Allowance& operator=(const Allowance&) = delete;

  // Allocations asked for until the (first) failure, that one included.
  size_t asked() const;
  // Those that failed.
  size_t failed() const;
};

}  // namespace failingsqlite
