// Writes the seed corpus of fuzz_server_preamble: the preambles a client sends, one with words
// the server refuses, and one whose user name runs past the kept length.
#include <string>

#include "seedfolder.h"

namespace {

std::string preamble(const std::string& user, const std::string& password,
                     const std::string& commandLine) {
  return std::string(2, '\0') + user + '\0' + password + '\0' + commandLine + '\0';
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    folder.write("login", preamble("demo", "secret", "exec qdodbcsrv DEMO -R6 -P1"));
    folder.write("options", preamble("u", "", "srv -d -c -p5 -P2 -XIO -nativeSQL db extra"));
    folder.write("refused-words",
                 preamble("u", "", "srv db -p0 -P99 -c../x -c/etc/passwd -pORBX -p5 -P3 -cmap"));
    folder.write("long-user", preamble(std::string(2000, 'u'), "pw", "exec srv DEMO"));
  });
}
