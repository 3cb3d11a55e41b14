#pragma once

// What the seed writers share: each is a program that fills the corpus folder named on its
// command line with inputs made by the system's own writers.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "platform/nihcl/nihcl.h"

class SeedFolder {
 public:
  explicit SeedFolder(std::string path) : path_(std::move(path)) {}

  // Writes one seed file; any failure makes the program fail.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(name, "cannot be written");
  }
  void write(const std::string& name, std::span<const uint8_t> bytes) {
    write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void fail(const std::string& name, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = true;
};

// Runs `writeSeeds(folder)` on the folder named by the only argument; answers the exit code.
template <class WriteSeeds>
int runSeedWriter(int argc, char** argv, WriteSeeds&& writeSeeds) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  NIHCL::initialize();
  SeedFolder folder(argv[1]);
  writeSeeds(folder);
  return folder.ok() ? 0 : 1;
}
