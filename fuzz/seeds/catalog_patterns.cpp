// Writes the seed corpus of fuzz_catalog_patterns: search patterns of the catalog requests, each
// with a name, behind the NUL byte that the target splits at.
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
    {"all", "%", "CUSTOMERS"},
    {"prefix", "CUST%", "CUSTOMERS"},
    {"one", "A_C", "ABC"},
    {"escaped_one", "A\\_C", "A_C"},
    {"escaped_all", "A\\%", "A%"},
    {"backslash", "A\\\\%", "A\\B"},
    {"operators", "A.B[1]<>|{1}", "A.B[1]<>|{1}"},
    {"invalid", "A\\B", "AB"},
    {"trailing", "A\\", "A"},
    {"many", "%_%_%_%_%_%_%_%", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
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
