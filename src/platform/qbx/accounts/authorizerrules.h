#pragma once

// What the two authorizers of an account decide alike: the loader's, which guards an
// administrator's script in SQLite's dialect, and the engine's, which judges a client's statement.
// A header of its own because the loader lives in this folder and the engine's authorizer above
// it, and the two must not come to read a meta table or an attach differently.

#include <sqlite3.h>

#include <string_view>

#include "platform/qbx/accounts/accountdb.h"

namespace qbx {

// Attaching reaches a file outside the account (VACUUM INTO arrives as an ATTACH as well), and
// detaching takes a schema from under the connection: no statement SQLite is handed may do either,
// whoever sent it.
constexpr bool attachesOrDetaches(int action) {
  return action == SQLITE_ATTACH || action == SQLITE_DETACH;
}

// One of the engine's meta tables by its name: "zv_" in any case begins it. The engine's own
// statements and the administration write their rows; a client's statement never does, nor a
// loaded script unless the meta tables are opened to it.
inline bool isMetaTableName(std::string_view name) {
  constexpr std::string_view kPrefix = "zv_";
  return name.size() >= kPrefix.size() &&
         sameNameIgnoringCase(name.substr(0, kPrefix.size()), kPrefix);
}

}  // namespace qbx
