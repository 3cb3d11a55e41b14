// The allocation methods behind failingsqlite.h: SQLite's defaults, installed again with their
// allocations counted and failed while an allowance lives. A file of its own because SQLite takes
// its methods only before it starts, which this file's static set-up sees to.
#include "failingsqlite.h"

#include <sqlite3.h>

#include <cstdlib>

namespace {

thread_local bool limited = false;
thread_local bool lasting = false;
thread_local bool spent = false;
thread_local size_t remaining = 0;
thread_local size_t askedCount = 0;
thread_local size_t failedCount = 0;

sqlite3_mem_methods defaults{};

// Counts an allocation against the allowance; false for the one after it is spent.
bool spendAllowance() {
  if (!limited) return true;
  if (spent) {
    ++failedCount;
    return false;
  }
  ++askedCount;
  if (remaining == 0) {
    ++failedCount;
    limited = lasting;
    spent = lasting;
    return false;
  }
  --remaining;
  return true;
}

void* allocate(int size) { return spendAllowance() ? defaults.xMalloc(size) : nullptr; }

void* reallocate(void* block, int size) {
  return spendAllowance() ? defaults.xRealloc(block, size) : nullptr;
}

// SQLite may have started before main (nothing in these tests starts it, but a library could),
// so it is shut down first: its methods can be changed only while it is not running.
bool install() {
  sqlite3_shutdown();
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaults) != SQLITE_OK) std::abort();
  sqlite3_mem_methods failing = defaults;
  failing.xMalloc = allocate;
  failing.xRealloc = reallocate;
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &failing) != SQLITE_OK) std::abort();
  return sqlite3_initialize() == SQLITE_OK;
}

const bool installed = install();

}  // namespace

namespace failingsqlite {

Allowance::Allowance(size_t allowance, Shortage shortage) {
  (void)installed;
  remaining = allowance;
  askedCount = failedCount = 0;
  lasting = shortage == Shortage::Lasting;
  spent = false;
  limited = true;
}

Allowance::~Allowance() { limited = spent = false; }

size_t Allowance::asked() const { return askedCount; }

size_t Allowance::failed() const { return failedCount; }

}  // namespace failingsqlite
