#pragma once

// The conversions between SQLite's values and the caller's C buffers: a column's data, an input
// parameter's binding and an output parameter's value. A header of its own because the execute,
// the fetch and the procedures all convert through it.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

RETCODE getColumnData(Statement& s, int column, int16_t cType, void* buffer,
                      int32_t bufferLength, int32_t* indicator);

// Binds one input parameter from its buffer; answers 0 or posts and answers -1.
RETCODE bindValue(Statement& s, sqlite3_stmt* stmt, int index, const ParamBinding& binding);

// The characters of a non-null binding of C type char as bindValue takes them: NUL-terminated
// within the buffer or the indicator's count; none for a length it refuses.
std::optional<std::string_view> boundCharacters(const ParamBinding& binding);

// Writes a value into an output parameter.
void writeOutput(const ParamBinding& binding, const Cell& value);

std::string formatNumber(double value);

}  // namespace qbx::engine
