// A server started by hand that fails at start-up says why on its terminal as well as in its
// log; with standard error on anything but a terminal it stays silent, as a spawned server must.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "serverharness.h"

namespace {

using serverharness::WorkDir;
using testing::HasSubstr;

struct ServerRun {
  int exitCode = -1;
  std::string shown;  // what standard error received
};

[[noreturn]] void execServer(const WorkDir& dir, std::vector<std::string> words) {
  if (chdir(dir.path().c_str()) != 0) _exit(121);
  setenv("TEMP", dir.logDir().c_str(), 1);
  unsetenv("ZELTODIR");
  words.insert(words.begin(), QD_SERVER);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(122);
}

// Everything readable from `fd` until it closes or 20 seconds pass.
std::string drain(int fd) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[512];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // a terminal whose last holder has gone reads as an error
    seen.append(buffer, static_cast<size_t>(n));
  }
  return seen;
}

int exitCodeOf(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard error (and all else) on a pseudo-terminal.
ServerRun atTerminal(const WorkDir& dir, const std::vector<std::string>& words) {
  ServerRun run;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) execServer(dir, words);
  if (child < 0) return run;
  run.shown = drain(master);
  run.exitCode = exitCodeOf(child);
  close(master);
  return run;
}

// Standard error on a pipe, standard input and output elsewhere.
ServerRun onPipe(const WorkDir& dir, const std::vector<std::string>& words) {
  ServerRun run;
  int ends[2];
  if (pipe(ends) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], 2);
    close(ends[0]);
    close(ends[1]);
    execServer(dir, words);
  }
  close(ends[1]);
  run.shown = drain(ends[0]);
  close(ends[0]);
  run.exitCode = exitCodeOf(child);
  return run;
}

// A loopback port something already listens on, for as long as the object lives.
class TakenPort {
 public:
  TakenPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(socket_, 1) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { close(socket_); }
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = -1;
};

TEST(StartupFailureOnTerminal, TheFailureLinesReachATerminalAndNothingElse) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  TakenPort taken;
  ASSERT_GT(taken.port(), 0);
  struct Case {
    std::vector<std::string> words;
    std::string lines;
  };
  const std::string noZeltoDir =
      "Server shutting down: ...\n ZELTODIR environment variable not found.";
  const Case cases[] = {
      {{}, noZeltoDir},
      // "-v" stands where the socket number goes: a spawned start without ZELTODIR.
      {{"-v"}, noZeltoDir},
      {{"0", "-s" + std::to_string(taken.port()), "-R6"},
       "server: listening on port: Address already in use\nServer shutting down: I/O error"},
  };
  for (const Case& c : cases) {
    const std::string words = testing::PrintToString(c.words);
    const ServerRun terminal = atTerminal(dir, c.words);
    EXPECT_EQ(terminal.exitCode, 255) << words;
    // The terminal turns each line end into CR LF.
    std::string shown;
    for (char ch : terminal.shown)
      if (ch != '\r') shown += ch;
    EXPECT_THAT(shown, HasSubstr(c.lines)) << words;

    const ServerRun piped = onPipe(dir, c.words);
    EXPECT_EQ(piped.exitCode, 255) << words;
    EXPECT_EQ(piped.shown, "") << words;
  }
  EXPECT_TRUE(dir.logFiles().empty()) << "no -d: the log is gone";
}

}  // namespace
