// The socket-activation units of tools/systemd tried for real: systemd-socket-activate plays
// systemd, accepting on a loopback port and starting the unit's ExecStart line once per
// connection with the connection as descriptor 3. Skipped where the activation tool is missing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serverharness.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using serverharness::WorkDir;

const std::string kUnitDir = std::string(QD_DATA) + "/../tools/systemd/";

std::string activationTool() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string tool = dir + "/systemd-socket-activate";
    if (access(tool.c_str(), X_OK) == 0) return tool;
  }
  return {};
}

// The values of `key=` lines of a unit file, in file order.
std::vector<std::string> unitValues(const std::string& file, const std::string& key) {
  std::ifstream in(kUnitDir + file);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

// The words of ExecStart with ${NAME} taken from `credentials`: the program first.
std::vector<std::string> execStartWords(const std::map<std::string, std::string>& credentials) {
  const std::vector<std::string> lines = unitValues("qdodbcsrv@.service", "ExecStart");
  if (lines.size() != 1) return {};
  std::istringstream in(lines[0]);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    if (word.size() > 3 && word.rfind("${", 0) == 0 && word.back() == '}') {
      auto found = credentials.find(word.substr(2, word.size() - 3));
      if (found == credentials.end()) return {};
      word = found->second;
    }
    words.push_back(word);
  }
  return words;
}

// The activation tool running the unit on a loopback port; stopped by its own pid at the end.
class Activator {
 public:
  Activator(const std::string& tool, int port, const std::vector<std::string>& environment,
            std::vector<std::string> command) {
    std::vector<std::string> all = {tool, "-l", "127.0.0.1:" + std::to_string(port), "-a"};
    for (const std::string& setting : environment) {
      all.push_back("-E");
      all.push_back(setting);
    }
    all.insert(all.end(), command.begin(), command.end());
    pid_ = fork();
    if (pid_ != 0) return;
    std::vector<char*> argv;
    for (std::string& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  ~Activator() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Activator(const Activator&) = delete;
  Activator& operator=(const Activator&) = delete;

 private:
  pid_t pid_ = -1;
};

std::unique_ptr<testclient::Client> connectWithin(int port, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto client = testclient::Client::connectTcp("127.0.0.1", port, nullptr)) return client;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

int freeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(probe);
  return port;
}

TEST(SocketActivation, TheUnitServesEachConnectionWithItsOwnServer) {
  const std::string tool = activationTool();
  if (tool.empty()) GTEST_SKIP() << "systemd-socket-activate is not installed";
  WorkDir dir;
  ASSERT_TRUE(dir.ready());

  // The socket unit accepts each connection itself; the service takes it as descriptor 3.
  EXPECT_EQ(unitValues("qdodbcsrv.socket", "Accept"), std::vector<std::string>{"yes"});
  std::vector<std::string> command = execStartWords(
      {{"QD_USER", serverharness::kUser}, {"QD_PASSWORD", serverharness::kPassword}});
  ASSERT_GE(command.size(), 2u) << "one ExecStart line with its credentials";
  EXPECT_EQ(command[1], "3");
  command[0] = QD_SERVER;

  // The unit's environment, with its directories moved into the test's own.
  std::vector<std::string> environment;
  for (const std::string& setting : unitValues("qdodbcsrv@.service", "Environment")) {
    const std::string name = setting.substr(0, setting.find('='));
    if (name == "ZELTODIR")
      environment.push_back("ZELTODIR=" + dir.path());
    else if (name == "TEMP")
      environment.push_back("TEMP=" + dir.logDir());
    else
      environment.push_back(setting);
  }
  ASSERT_EQ(environment.size(), 2u) << "ZELTODIR and TEMP";

  const int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  Activator activator(tool, port, environment, command);

  // Two clients at once, each answered by a server of its own.
  auto first = connectWithin(port, serverharness::kAnswerWaitMs);
  ASSERT_TRUE(first);
  auto second = connectWithin(port, serverharness::kAnswerWaitMs);
  ASSERT_TRUE(second);
  const std::string lines = "START OK\nCAPSULE OK\nProtocol: 006\n";
  for (testclient::Client* client : {first.get(), second.get()}) {
    EXPECT_EQ(client->readBytes(lines.size(), serverharness::kAnswerWaitMs), lines);
    Number infoType(int32_t{17});
    ASSERT_TRUE(client->sendRequest(*testclient::makeRequest(101, {&infoType})));
    testclient::Response info = client->readResponse();
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.status->severity(), 0);
    ASSERT_TRUE(info.result->isKindOf(Text::desc()));
    EXPECT_STREQ(static_cast<Text*>(info.result.get())->chars(), "Quendrix");
  }
  first->close();
  second->close();
  // Each server ends with its client and, without -d, leaves no log behind.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(serverharness::kAnswerWaitMs);
  while (!dir.logFiles().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(dir.logFiles().empty());
}

}  // namespace
