#pragma once

// The records the engine posts on a handle, SQLite's failures among them with the SQLSTATE they
// map to. A header of its own because every call of the session posts through it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/qbx/interface/qbx.h"

namespace qbx::engine {

RETCODE post(int32_t handle, std::string_view state, int32_t native, std::string_view message,
             RETCODE rc = kError);

// Posts SQLite's failure of `rc` on `db` with its SQLSTATE; answers -1.
RETCODE postSqlite(int32_t handle, sqlite3* db, int rc);

// The SQLSTATE and native code of a SQLite failure with its message.
void mapSqliteFailure(int extendedCode, std::string_view message, std::string* state,
                      int32_t* native, std::string* text);

}  // namespace qbx::engine
