// Writes the seed corpus of fuzz_sql_parser: every statement of the parser's golden table and of
// the scanner's golden token table, after the option byte the target reads first.
#include <cstdlib>
#include <fstream>
#include <string>

#include "scannertest.h"
#include "seedfolder.h"

namespace {

// Statement lines are "> text" or ">0xNN text".
void writeTable(SeedFolder& folder, const std::string& name) {
  std::ifstream table(QD_FIXTURES "/sqlparse/" + name + ".txt");
  if (!table) folder.fail(name, "cannot be read");
  int n = 0;
  for (std::string line; std::getline(table, line);) {
    if (!line.starts_with(">")) continue;
    const size_t blank = line.find(' ');
    const auto options =
        static_cast<char>(blank > 1 ? std::strtoul(line.c_str() + 1, nullptr, 16) : 0);
    folder.write(name + "_" + std::to_string(n++),
                 std::string(1, options) + scannertest::unescape(line.substr(blank + 1)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    writeTable(folder, "parse_golden");
    writeTable(folder, "tokens");
    // The same join with the second-tree hooks building trees.
    folder.write("second_trees", std::string("\x80") +
                                     "SELECT t1.a FROM {oj t1 LEFT OUTER JOIN t2 ON t1.a = t2.a}");
  });
}
