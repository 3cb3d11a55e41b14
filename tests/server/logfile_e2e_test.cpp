// The server's log file is always a fresh file of its own: a link planted where the log will go
// must make the start-up fail, never write through to the file it points at. A file of its own
// because the test execs the server from a forked child to know its process number in advance.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "server/startup.h"
#include "serverharness.h"
#include "serverharness.h"

namespace {

off_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Waits for the child; a server that got past the log would sit waiting for its client.
int exitCodeWithin(pid_t child, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

TEST(ServerLogFile, ALinkWhereTheLogGoesStopsTheStartUp) {
  serverharness::WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const std::string victim = dir.path() + "/victim";
  std::ofstream(victim).close();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The log name holds the time to the second: cover this second and the next few.
    const std::time_t now = std::time(nullptr);
    for (int offset = 0; offset < 4; ++offset) {
      const std::time_t at = now + offset;
      struct tm local;
      localtime_r(&at, &local);
      const std::string link = dir.logDir() + "/" + logFileName(local, ::getpid());
      if (::symlink(victim.c_str(), link.c_str()) != 0) ::_exit(100);
    }
    ::setenv("TEMP", dir.logDir().c_str(), 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(101);
    ::execl(QD_SERVER, "qdodbcsrv", "0", "-s0", "-R6", static_cast<char*>(nullptr));
    ::_exit(102);
  }

  const int code = exitCodeWithin(child, serverharness::kAnswerWaitMs);
  EXPECT_EQ(code, 255) << "the server must refuse the linked log and exit with -1";
  EXPECT_EQ(fileSize(victim), 0) << "nothing may be written through the link";
}

}  // namespace
