#pragma once

// What the engine answers of one result column (SQLDescribeCol, SQLColAttributes). A header of
// its own since both the statements and the connection's kept programs hold descriptions.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/qbx/interface/qbx.h"

namespace qbx::engine {

struct ColumnDesc {
  std::string name;
  int16_t sqlType = kSqlVarchar;
  uint32_t precision = 254;
  int16_t scale = 0;
  int32_t length = 254;
  int32_t display = 254;
  int16_t nullable = 1;
  bool updatable = false;
  bool autoIncrement = false;
  bool scaled = false;  // NUMERIC or DECIMAL with a scale: numbers get that many decimals
  std::string_view typeName;  // one of the describe's constant names
  std::string table;
  bool operator==(const ColumnDesc&) const = default;
};

}  // namespace qbx::engine
