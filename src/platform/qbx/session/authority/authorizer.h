#pragma once

// The authorizer SQLite asks of every client statement, and the pragmas a client may run. A
// header of its own because the connection installs it and the statements the engine carries out
// itself ask the pragmas. This folder is the session's authority: the judge and the account's
// grants, above the connection they read; the names a statement is judged by are read below the
// session, in platform/qbx/authority/ (statementnames.h), since the statement holds them.

#include <optional>
#include <string_view>

namespace qbx::engine {

int authorize(void* connection, int action, const char* a, const char* b, const char* db,
              const char* trigger);

// The pragmas a client may run, as statements or as the functions "pragma_<name>".
bool allowedPragma(std::string_view name);

// The pragma that a name of SQLite's pragma functions reads ("table_info" of
// "pragma_table_info", the prefix in any case); none for a name without the prefix. SQLite finds
// a table before the pragma function of its name, so that an object named so would hide the
// function from every unqualified name; like "sqlite_", the prefix is SQLite's.
std::optional<std::string_view> pragmaOfFunctionName(std::string_view name);
// The name of an allowed pragma's function: what a table of main named so hides.
bool namesAllowedPragmaFunction(std::string_view name);

}  // namespace qbx::engine
