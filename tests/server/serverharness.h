#pragma once

// Running the built qdodbcsrv in the tests: a working directory with the data files and a demo
// account, the server started in listening or spawned mode, and its exit code.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "testclient.h"

namespace serverharness {

inline constexpr const char* kUser = "demo";
inline constexpr const char* kPassword = "demo-Secret-77";
// How long a test waits for what must come (start-up lines, an answer, an exit): generous for a
// loaded machine, and every such wait ends as soon as it is there.
inline constexpr int kAnswerWaitMs = 60000;

// kPassword hashed at the least cost its method takes: the suite logs in thousands of times, and
// its tests are of what a login may do, not of how dear its password is to check. The user of
// every WorkDir has it.
std::string cheapPasswordHash();

// The shutdown event that the servers of this test process watch (unless QD_SHUTDOWN_EVENT was
// set before): one of its own, so that signalling it stops no server the suite did not start
// and no other signal stops the suite's servers.
const std::string& shutdownEventName();

// A fresh directory with the data files and the account DEMO (login required, user demo),
// removed with everything in it at the end. `withSyntaxFile` false leaves out "raduzod.zvs".
class WorkDir {
 public:
  explicit WorkDir(bool withSyntaxFile = true);
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::string& path() const { return path_; }
  // The server's TEMP: where its log goes.
  std::string logDir() const { return path_ + "/logs"; }
  std::vector<std::string> logFiles() const;
  bool ready() const { return ready_; }

 private:
  std::string path_;
  bool ready_ = false;
};

// Replaces the calling process with the program, `words` its argv from argv[0] on.
[[noreturn]] void execProgram(std::vector<std::string> words);
// Replaces the calling (forked) process with the server as Server starts it: in `dir`, its log
// there, watching this test process's shutdown event, ZELTODIR set for a spawned server.
[[noreturn]] void execServer(const WorkDir& dir, const std::vector<std::string>& words,
                             bool spawned);
// True once something listens on the loopback port: binding it, open to reuse, then fails.
bool portTaken(int port);

// A free loopback port held for a server about to start. Many servers start at once in a test
// run, and a port merely found free and let go may meanwhile be found by another test or become
// the local end of an outgoing connection, so that two clients reach one server. The reservation
// stays bound, not listening, and allows reuse only after its bind: no other search for a free
// port or outgoing connection takes it, and the server (which binds its listener for reuse) can.
class PortReservation {
 public:
  PortReservation();
  ~PortReservation() { release(); }
  PortReservation(const PortReservation&) = delete;
  PortReservation& operator=(const PortReservation&) = delete;
  int port() const { return port_; }
  // Lets the port go, once the server listens on it.
  void release();

 private:
  int socket_ = -1;
  int port_ = 0;
};

class Server {
 public:
  ~Server();
  // Listening mode on a free loopback port; the client is connected, nothing sent yet.
  static std::unique_ptr<Server> listen(const WorkDir& dir, const std::vector<std::string>& words);
  // Spawned mode: the server inherits the accepted end of a loopback connection as its first
  // word; `words` follow it.
  static std::unique_ptr<Server> spawn(const WorkDir& dir, const std::vector<std::string>& words);
  // Listening mode with no client yet: returns once the server listens on its port.
  static std::unique_ptr<Server> listenUnconnected(const WorkDir& dir,
                                                  const std::vector<std::string>& words);

  testclient::Client& client() { return *client_; }
  pid_t pid() const { return pid_; }
  // The exit code (as the shell sees it), or -1 when the process did not end in time.
  int waitExit(int timeoutMs);

 private:
  // The server on `port` in listening mode, nothing waited for yet.
  static std::unique_ptr<Server> startListening(const WorkDir& dir,
                                                const std::vector<std::string>& words, int port);

  pid_t pid_ = -1;
  std::unique_ptr<testclient::Client> client_;
  bool reaped_ = false;
};

}  // namespace serverharness
