#pragma once

// Rows held in memory, one cell a value: what a statement buffers (procedure results, rows read
// ahead of a positioned change) and what the listing cache keeps. A header of its own because
// the caches keep them below the statements that read them.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qbx::engine {

// One value of a buffered row.
struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

using BufferedRows = std::vector<std::vector<Cell>>;

}  // namespace qbx::engine
