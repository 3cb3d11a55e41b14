// qbxadmin: the entry of the administration tool; the commands live in commands.cpp.

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/nihcl/nihcl.h"

int main(int argc, char** argv) {
  // The table reader that "check" uses makes values, which need the class registry.
  NIHCL::initialize();
  const std::vector<std::string> words(argv + 1, argv + argc);
  return qbxadmin::runCommandLine(words, std::cout, std::cerr);
}
