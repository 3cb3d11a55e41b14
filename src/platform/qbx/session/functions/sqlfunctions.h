#pragma once

// The SQL functions the rewritten texts call, registered on every connection. A header of its
// own for the one call the connection makes of them at its open.

namespace qbx::engine {

class Connection;

int registerFunctions(Connection& connection);

}  // namespace qbx::engine
