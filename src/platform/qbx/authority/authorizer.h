#pragma once

// The authorizer SQLite asks of every client statement, and the pragmas a client may run. A
// header of its own because the authority installs it and the rewrite asks the pragmas.

#include <string_view>

namespace qbx::engine {

int authorize(void* connection, int action, const char* a, const char* b, const char* db,
              const char* trigger);

// The pragmas a client may run, as statements or as the functions "pragma_<name>".
bool allowedPragma(std::string_view name);

}  // namespace qbx::engine
