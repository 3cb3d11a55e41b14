// The temporary directories that benchmarks make their accounts in, removed with everything in
// them when the program ends, so that running a benchmark leaves nothing in the temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace benchtemp {

namespace detail {

// Destroyed after every static that was made later (the benchmarks' accounts among them), so
// the directories go last.
struct Made {
  std::vector<std::string> paths;
  ~Made() {
    std::error_code ignored;
    for (const std::string& path : paths) std::filesystem::remove_all(path, ignored);
  }
};

inline Made& made() {
  static Made all;
  return all;
}

}  // namespace detail

// A fresh directory "<prefix>.XXXXXX" in the temporary folder, removed at exit; empty when
// none can be made.
inline std::string makeDirectory(const char* prefix) {
  detail::Made& all = detail::made();
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  all.paths.push_back(pattern);
  return pattern;
}

}  // namespace benchtemp
