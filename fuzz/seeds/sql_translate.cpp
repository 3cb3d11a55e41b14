// Writes the seed corpus of fuzz_sql_translate: every statement of the translator's golden
// tables, after the option byte the target reads first.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "seedfolder.h"

namespace {

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A case is "SQL: text", optionally followed by "OPTIONS: bits".
void writeTable(SeedFolder& folder, const std::filesystem::path& file) {
  std::ifstream table(file);
  if (!table) folder.fail(file.string(), "cannot be read");
  const std::string name = file.stem().string();
  int n = 0;
  std::string sql;
  uint32_t options = 0;
  auto flush = [&] {
    if (!sql.empty())
      folder.write(name + "_" + std::to_string(n++),
                   std::string(1, static_cast<char>(options & 0xFF)) + sql);
    sql.clear();
    options = 0;
  };
  for (std::string line; std::getline(table, line);) {
    if (line.starts_with("SQL: ")) {
      flush();
      sql = unescape(line.substr(5));
    } else if (line.starts_with("OPTIONS: ")) {
      options = static_cast<uint32_t>(std::strtoul(line.c_str() + 9, nullptr, 0));
    }
  }
  flush();
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(QD_FIXTURES "/translate"))
      if (entry.path().extension() == ".txt") writeTable(folder, entry.path());
  });
}
