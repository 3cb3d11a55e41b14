#pragma once

// Listings for people: rows of text under a heading, each column as wide as its widest cell.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qbxadmin {

// NULL cells (nullopt) show as "NULL"; a control byte of a heading or cell as \xNN, as the
// server's log shows it.
void printColumns(std::ostream& out, const std::vector<std::string>& heading,
                  const std::vector<std::vector<std::optional<std::string>>>& rows);

}  // namespace qbxadmin
