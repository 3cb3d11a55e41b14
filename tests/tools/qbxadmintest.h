#pragma once

// Running the built qbxadmin in the tests: a temporary root for its accounts, and one run of
// the program with given words, standard input and environment, its outputs and exit code
// captured.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qbxadmintest {

struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh directory, removed with everything in it at the end of the test.
class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbxadmin-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempRoot() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Runs qbxadmin --root <this> with the words; `input` is its standard input and `environment`
  // holds NAME=VALUE entries added to the test's own.
  Run qbxadmin(const std::vector<std::string>& words, const std::string& input = "",
               const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
    std::vector<std::string> all = {QD_QBXADMIN, "--root", path_};
    all.insert(all.end(), words.begin(), words.end());
    return runProgram(all, input, environment);
  }

  // Runs qbxadmin with exactly these words (no --root), in this directory.
  Run qbxadminHere(const std::vector<std::string>& words, const std::string& input = "") const {
    std::vector<std::string> all = {QD_QBXADMIN};
    all.insert(all.end(), words.begin(), words.end());
    return runProgram(all, input, {}, path_);
  }

 private:
  Run runProgram(const std::vector<std::string>& words, const std::string& input,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 const std::string& directory = {}) const {
    const std::string in = path_ + "/.stdin", out = path_ + "/.stdout", err = path_ + "/.stderr";
    std::ofstream(in, std::ios::binary) << input;
    Run run;
    const pid_t child = fork();
    if (child == 0) {
      const int inFd = open(in.c_str(), O_RDONLY);
      const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (inFd < 0 || outFd < 0 || errFd < 0) _exit(120);
      dup2(inFd, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      // No terminal: a password the options do not name cannot be prompted for.
      setsid();
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(121);
      std::vector<char*> argv;
      for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(122);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
      run.exitCode = WEXITSTATUS(status);
    run.out = readFile(out);
    run.err = readFile(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
  }

  std::string path_;
};

}  // namespace qbxadmintest
