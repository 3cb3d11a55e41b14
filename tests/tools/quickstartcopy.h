#pragma once

// A copy of the repository's quick start in a temporary folder, for the tests that run its
// script and the README's examples as a newcomer would: the scripts, the README, the data, and
// the built programs where the script looks for them; the package installer and cmake are stubs
// that only note that they ran, as on a machine where both were done before.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../server/childprocess.h"

namespace quickstart {

// Where the stubs note each run.
inline std::string stubRunsFile(const std::string& root) { return root + "/stub-runs"; }

inline void copyInto(const std::string& rootPath) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(QD_DATA).parent_path();
  const fs::path root = rootPath;
  for (const char* folder : {"tools/demo", "bin", "build/src/server", "build/tools/testclient",
                             "build/tools/qbxadmin", "build/tools/qdshutdown"})
    fs::create_directories(root / folder);
  for (const char* file : {"tools/setup.sh", "tools/demo/create-demo.sh", "README.md"})
    fs::copy_file(source / file, root / file);
  for (const char* stub : {"tools/install-packages.sh", "bin/cmake"}) {
    std::ofstream(root / stub) << "#!/bin/sh\necho \"$0\" >>'" << stubRunsFile(rootPath)
                               << "'\nexit 0\n";
    fs::permissions(root / stub, fs::perms::owner_all);
  }
  std::ofstream(root / "build/build.ninja");
  fs::create_directory_symlink(QD_DATA, root / "data");
  fs::create_symlink(QD_SERVER, root / "build/src/server/qdodbcsrv");
  fs::create_symlink(QD_TESTCLIENT, root / "build/tools/testclient/qdtestclient");
  fs::create_symlink(QD_QBXADMIN, root / "build/tools/qbxadmin/qbxadmin");
  fs::create_symlink(QD_SHUTDOWN_TOOL, root / "build/tools/qdshutdown/qdshutdown");
}

// Runs a bash script in the copy, with the stubs first on PATH and standard input on /dev/null
// in a session of its own, so that no terminal can ask anything: its exit code and everything
// it wrote to standard output and error.
inline childprocess::Captured runIn(const std::string& root, const std::string& script,
                                    int timeoutMs = 60000) {
  return childprocess::capture(
      [&] {
        setsid();
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || chdir(root.c_str()) != 0) _exit(121);
        const std::string path = root + "/bin:" + (getenv("PATH") ? getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
      },
      true, timeoutMs);
}

}  // namespace quickstart
