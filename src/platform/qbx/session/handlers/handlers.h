#pragma once

// The statements the engine carries out itself instead of handing SQLite one text. A header of
// its own for the one entry the prepare tries first.

#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/tokens.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

// A handler of the engine's: it carries out the statement, each in a savepoint of its own.
using StatementHandler = RETCODE (*)(Statement& s, const std::vector<Token>& tokens);

// How a text is carried out, read from its tokens alone before anything runs.
struct Handling {
  StatementHandler handler = nullptr;  // none: SQLite runs the text as written
  bool writes = false;                 // false for a text refused before any work
};
// GRANT, REVOKE, DROP TABLE, VIEW and INDEX, ALTER TABLE and CREATE VIEW, and the schema changes
// refused to a user who may make none.
Handling handlingOf(const Statement& s);

}  // namespace qbx::engine
