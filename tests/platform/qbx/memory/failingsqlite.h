#pragma once

// SQLite's own allocations failing on demand, in the engine's memory tests: SQLite allocates
// through its default methods, counted and failed per thread while an allowance lives, as
// failingnew.h fails operator new, so that the engine's answers to SQLITE_NOMEM are reached.

#include <cstddef>

namespace failingsqlite {

// While it lives, the calling thread's first `allowance` allocations by SQLite succeed, the next
// one fails, and the later ones succeed again: a failure where SQLite goes on, as it does where
// a moment's shortage has passed, shows what the engine made of that one.
class Allowance {
 public:
  explicit Allowance(size_t allowance);
  ~Allowance();
  Allowance(const Allowance&) = delete;
  Allowance& operator=(const Allowance&) = delete;

  // Allocations asked for until the failure, that one included.
  size_t asked() const;
  // Those that failed.
  size_t failed() const;
};

}  // namespace failingsqlite
