// Writes the seed corpus of fuzz_sql_scanner: every statement of the golden token table, after
// the option byte the target reads first (0x01 where the table scans with it).
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "seedfolder.h"

namespace {

// The table's escapes: \t, \n, \r, \xNN, a backslash before any other character, and ${N*text}.
std::string unescape(std::string_view written) {
  std::string out;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written.substr(i, 2) == "${") {
      const size_t star = written.find('*', i);
      const size_t close = written.find('}', star + 2);
      const int count = std::atoi(std::string(written.substr(i + 2, star - i - 2)).c_str());
      const std::string piece = unescape(written.substr(star + 1, close - star - 1));
      for (int k = 0; k < count; ++k) out += piece;
      i = close;
    } else if (written[i] == '\\' && i + 1 < written.size()) {
      const char e = written[++i];
      if (e == 'x') {
        out += static_cast<char>(std::strtol(std::string(written.substr(i + 1, 2)).c_str(),
                                             nullptr, 16));
        i += 2;
      } else {
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
    } else {
      out += written[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    std::ifstream table(QD_FIXTURES "/sqlparse/tokens.txt");
    if (!table) folder.fail("tokens.txt", "cannot be read");
    int n = 0;
    for (std::string line; std::getline(table, line);) {
      if (!line.starts_with(">")) continue;
      const size_t blank = line.find(' ');
      const bool strict = line.substr(0, blank).find('1') != std::string::npos;
      const std::string option(1, strict ? '\x01' : '\x00');
      folder.write("statement_" + std::to_string(n++), option + unescape(line.substr(blank + 1)));
    }
    // The same text once more in the data-type state.
    folder.write("datatype", std::string("\x80") + "NUMBER(10,-2) DEFAULT NULL NOT NULL CHECK");
  });
}
