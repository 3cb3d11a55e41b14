#pragma once

// The statements the engine carries out itself instead of handing SQLite one text. A header of
// its own for the one entry the prepare tries first.

#include "platform/qbx/api/qbx.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

// Carries out GRANT, REVOKE, DROP TABLE, VIEW and INDEX, ALTER TABLE and CREATE VIEW; false
// when the statement is none of them.
bool runStatementHandler(Statement& s, RETCODE* rc);

}  // namespace qbx::engine
