#pragma once

// The built programs as child processes, for the tests that watch a whole program where a person
// would: its exit code and everything it wrote to a terminal or a pipe. Shared by the tests of
// the server's terminal note and of the test client program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace childprocess {

// Everything readable from `fd` until it closes or `timeoutMs` passes.
inline std::string drain(int fd, int timeoutMs = 20000) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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

// Writes to the terminal at `path` until it takes no more, also once what it holds has moved
// on to its reader's side: how many bytes went.
inline size_t fillTerminal(const char* path) {
  const int terminal = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  const std::string block(4096, 'f');
  size_t filled = 0;
  for (int idle = 0; terminal >= 0 && idle < 10;) {
    const ssize_t n = write(terminal, block.data(), block.size());
    if (n > 0) {
      filled += static_cast<size_t>(n);
      idle = 0;
    } else {
      ++idle;
      usleep(5000);
    }
  }
  if (terminal >= 0) close(terminal);
  return filled;
}

// The exit code as the shell sees it; a child still running after `timeoutMs` is killed (-1).
inline int exitCodeOf(pid_t child, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A loopback socket bound to a free port; listening unless told otherwise.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening = true) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        (!listening || listen(socket_, 1) == 0) &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~LoopbackPort() { release(); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  int port() const { return port_; }
  int socket() const { return socket_; }
  // Frees the port for another process to take.
  void release() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  int socket_ = -1;
  int port_ = -1;
};

struct Captured {
  int exitCode = -1;
  std::string output;
};

// Runs `exec` (which replaces the process) in a child whose standard error, and standard output
// too when `withOutput`, go to a pipe; what came through it and the exit code.
inline Captured capture(const std::function<void()>& exec, bool withOutput, int timeoutMs = 20000) {
  Captured run;
  int ends[2];
  if (pipe(ends) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    if (withOutput) dup2(ends[1], 1);
    dup2(ends[1], 2);
    close(ends[0]);
    close(ends[1]);
    exec();
    _exit(122);
  }
  close(ends[1]);
  run.output = drain(ends[0], timeoutMs);
  close(ends[0]);
  run.exitCode = exitCodeOf(child);
  return run;
}

}  // namespace childprocess
