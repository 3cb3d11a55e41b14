#pragma once

// The description of a statement's result columns. A header of its own because the session
// describes at prepare and again where the catalog moved, and the procedures describe their rows.

#include <sqlite3.h>

#include <string_view>
#include <vector>

#include "platform/qbx/session/statement.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

class Connection;

// `at`: the catalog version the statement is described at, where the caller read it.
std::vector<ColumnDesc> describeColumns(Connection& connection, sqlite3_stmt* stmt, int count,
                                        std::string_view sql,
                                        const CatalogVersion::Version* at = nullptr);

ColumnDesc describeDeclared(std::string_view declared);

}  // namespace qbx::engine
