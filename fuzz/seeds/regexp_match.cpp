// Writes the seed corpus of fuzz_regexp_match: the server's own patterns (statement starts, the
// correlation cookie, converted search patterns, the pair and path splitters), each with a
// subject it matches, behind the NUL byte that the target splits at.
#include <string>
#include <string_view>

#include "seedfolder.h"

namespace {

struct Seed {
  const char* name;
  const char* pattern;
  const char* subject;
};

constexpr Seed kSeeds[] = {
    {"select", "^[ \t\n\r]*[Ss][Ee][Ll][Ee][Cc][Tt][ \t]+", "\n select * from t"},
    {"begin", "^[ \t\n\r]*[Bb][Ee][Gg][Ii][Nn][ \t]+", "BEGIN p(1); END"},
    {"cookie", ".*-ZVCORL[0-9]+$", "S-T-ZVCORL12"},
    {"search_any", ".*", ""},
    {"search_prefix", "CUST.*", "CUSTOMERS"},
    {"search_one", "A.C", "ABC"},
    {"search_escaped", "A\\.B\\[1\\]_\\<\\>\\$", "A.B[1]_<>$"},
    {"search_backslash", "A\\\\.*", "A\\B"},
    {"pair", "([^:]+)(:(.+))?", "host:1521"},
    {"path", "^(([a-zA-Z]):)?(([^/\\]*[/\\])*)([^./\\]+(\\.([^/\\]*))?)?$", "c:\\dir\\file.txt"},
    {"alternatives", "(a|ab)(c|bcd)(d*)", "abcd"},
    {"backtracking", "(a|a)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
};

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    for (const Seed& seed : kSeeds) {
      std::string bytes(seed.pattern);
      bytes += '\0';
      bytes += seed.subject;
      folder.write(seed.name, std::string_view(bytes));
    }
  });
}
