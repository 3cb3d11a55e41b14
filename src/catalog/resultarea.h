// The text a stored procedure wrote to one of its output areas. A header of its own because the
// dictionary's procedure calls all read their areas so, and reading one must not allocate: a
// request path answers "Out of memory." rather than throwing.
#pragma once

#include <algorithm>
#include <cstdint>

namespace resultarea {

// The area's characters as a C string, terminated in place: cut at the indicator's length (at
// most the area less one) and so at the first NUL before it; empty for a NULL indicator.
inline const char* text(char* area, int32_t indicator, int32_t areaSize) {
  if (indicator < 0) return "";
  area[std::min(indicator, areaSize - 1)] = '\0';
  return area;
}

}  // namespace resultarea
