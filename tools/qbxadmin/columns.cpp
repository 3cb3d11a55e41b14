// Aligned listings, shared by the list commands and the SQL shell.

#include "columns.h"

#include <algorithm>

#include "common/logtext.h"

namespace qbxadmin {

namespace {

// A cell as the log shows an outside text: a name may hold any byte, and a control byte sent to
// the terminal as it is would work there (an escape sequence) instead of being read.
std::string shown(const std::optional<std::string>& cell) {
  return cell ? readableInLog(*cell) : std::string("NULL");
}

void printLine(std::ostream& out, const std::vector<std::string>& cells,
               const std::vector<size_t>& widths) {
  std::string line;
  for (size_t col = 0; col < cells.size(); ++col) {
    if (col) line += "  ";
    line += cells[col];
    if (col + 1 < cells.size()) line.append(widths[col] - cells[col].size(), ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << "\n";
}

}  // namespace

void printColumns(std::ostream& out, const std::vector<std::string>& heading,
                  const std::vector<std::vector<std::optional<std::string>>>& rows) {
  std::vector<std::string> headings(heading.size());
  for (size_t col = 0; col < heading.size(); ++col) headings[col] = readableInLog(heading[col]);
  std::vector<size_t> widths(heading.size());
  for (size_t col = 0; col < heading.size(); ++col) widths[col] = headings[col].size();
  for (const auto& row : rows)
    for (size_t col = 0; col < row.size() && col < widths.size(); ++col)
      widths[col] = std::max(widths[col], shown(row[col]).size());
  printLine(out, headings, widths);
  std::vector<std::string> rule(heading.size());
  for (size_t col = 0; col < heading.size(); ++col) rule[col].assign(widths[col], '-');
  printLine(out, rule, widths);
  for (const auto& row : rows) {
    std::vector<std::string> cells(heading.size());
    for (size_t col = 0; col < heading.size() && col < row.size(); ++col)
      cells[col] = shown(row[col]);
    printLine(out, cells, widths);
  }
}

}  // namespace qbxadmin
