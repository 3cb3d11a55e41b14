// The order of a Tables answer: TABLE_TYPE, then TABLE_QUALIFIER, then TABLE_NAME. A header of
// its own because two sorts keep it, the listing's sort of the rows it gathered and the table
// sort's row comparison, and the tests hold the one against the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalog/qdodict.h"
#include "table/abstable.h"
#include "value/text.h"

namespace tablesorder {

// One column of the order: a cell and, when it is a plain text, its characters, which order as
// the C string comparison does.
struct Key {
  Datum* cell;
  const char* chars;
};

inline Key keyOf(Datum* value) {
  return {value, value && value->isA() == &Text::desc() ? static_cast<Text*>(value)->chars()
                                                        : nullptr};
}

// A row's cells in the order's columns, borrowed.
struct Row {
  Key keys[3];  // TABLE_TYPE, TABLE_QUALIFIER, TABLE_NAME
};

inline Row rowOf(Datum* type, Datum* qualifier, Datum* name) {
  return {{keyOf(type), keyOf(qualifier), keyOf(name)}};
}

// Each column as QdODBCDict::compareCatalogValues orders its cells (by their characters at
// once when both are plain texts); -1, 0 or 1.
inline int compare(const Row& a, const Row& b) {
  for (int32_t i = 0; i < 3; ++i) {
    const Key& x = a.keys[i];
    const Key& y = b.keys[i];
    const int order = x.chars && y.chars ? std::strcmp(x.chars, y.chars)
                                         : QdODBCDict::compareCatalogValues(x.cell, y.cell);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

// Stable, as the table sort is: rows with equal keys keep the order they came in. It needs no
// memory it cannot do without (a merge buffer it cannot have makes it slower, not fail).
inline void sort(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return compare(a, b) < 0; });
}

}  // namespace tablesorder
