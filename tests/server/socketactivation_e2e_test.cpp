// The socket-activation units of tools/systemd tried for real: systemd-socket-activate plays
// systemd, accepting on a loopback port and starting the unit's ExecStart line once per
// connection with the connection as descriptor 3, after the unit's ExecStartPre has made the
// shutdown event, and with the password as a credential file; and the units as systemd's own
// check reads them, with the limits that bound the servers. Skipped where the tools are missing.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/shutdownevent.h"
#include "serverharness.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using serverharness::WorkDir;

const std::string kUnitDir = std::string(QD_DATA) + "/../tools/systemd/";

std::string toolOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string tool = dir + "/" + name;
    if (access(tool.c_str(), X_OK) == 0) return tool;
  }
  return {};
}

std::string activationTool() { return toolOnPath("systemd-socket-activate"); }

// The values of `key=` lines of a unit file, in file order.
std::vector<std::string> unitValues(const std::string& file, const std::string& key) {
  std::ifstream in(kUnitDir + file);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

// The words of the service's one `key=` line as systemd splits them: "" is an empty word and
// ${NAME} the value of NAME in `environment`. The program comes first.
std::vector<std::string> commandWords(const std::string& key,
                                      const std::map<std::string, std::string>& environment) {
  const std::vector<std::string> lines = unitValues("qdodbcsrv@.service", key);
  if (lines.size() != 1) return {};
  std::istringstream in(lines[0]);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    if (word == "\"\"") {
      word.clear();
    } else if (word.size() > 3 && word.rfind("${", 0) == 0 && word.back() == '}') {
      auto found = environment.find(word.substr(2, word.size() - 3));
      if (found == environment.end()) return {};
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

  // The unit's environment, with its directories moved into the test's own: %d is the
  // credentials directory that systemd makes for each instance.
  const std::string credentials = dir.path() + "/credentials";
  ASSERT_EQ(mkdir(credentials.c_str(), 0700), 0);
  std::map<std::string, std::string> settings;
  for (const std::string& setting : unitValues("qdodbcsrv@.service", "Environment")) {
    const size_t equals = setting.find('=');
    std::string value = setting.substr(equals + 1);
    if (value.rfind("%d/", 0) == 0) value = credentials + value.substr(2);
    settings[setting.substr(0, equals)] = value;
  }
  ASSERT_EQ(settings.count("ZELTODIR") + settings.count("TEMP"), 2u);
  settings["ZELTODIR"] = dir.path();
  settings["TEMP"] = dir.logDir();
  EXPECT_EQ(settings["QD_USER"], serverharness::kUser);
  // The servers of this test answer the test's own shutdown event only.
  const std::string& event = serverharness::shutdownEventName();
  shm_unlink(event.c_str());
  settings[shutdownevent::kNameVariable] = event;

  // The password reaches the server as a credential file only.
  const std::vector<std::string> loaded = unitValues("qdodbcsrv@.service", "LoadCredential");
  ASSERT_EQ(loaded.size(), 1u);
  const std::string passwordFile = credentials + "/" + loaded[0].substr(0, loaded[0].find(':'));
  EXPECT_EQ(settings["QD_PASSWORD_FILE"], passwordFile);
  std::ofstream(passwordFile) << serverharness::kPassword << '\n';
  ASSERT_EQ(chmod(passwordFile.c_str(), 0400), 0);

  // The socket unit accepts each connection itself; the service takes it as descriptor 3, with
  // an empty password word.
  EXPECT_EQ(unitValues("qdodbcsrv.socket", "Accept"), std::vector<std::string>{"yes"});
  std::vector<std::string> command = commandWords("ExecStart", settings);
  ASSERT_GE(command.size(), 4u) << "one ExecStart line";
  EXPECT_EQ(command[1], "3");
  EXPECT_EQ(command[3], "") << "the password word";
  command[0] = QD_SERVER;
  // An idle server sees the shutdown event once per check interval: a short one for the test.
  command.push_back("-P1");

  // Before the servers, the unit makes the shutdown event.
  std::vector<std::string> before = commandWords("ExecStartPre", settings);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_THAT(before[0], testing::EndsWith("/qdshutdown"));
  const std::string eventTool = "QD_SHUTDOWN_EVENT=" + event + " " + QD_SHUTDOWN_TOOL;
  ASSERT_EQ(std::system((eventTool + " " + before[1]).c_str()), 0);

  std::vector<std::string> environment;
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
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
  // The signal ends both servers, and without -d they leave no log behind.
  EXPECT_EQ(std::system(eventTool.c_str()), 0);
  EXPECT_EQ(first->readUntilClosed(serverharness::kAnswerWaitMs), "");
  EXPECT_EQ(second->readUntilClosed(serverharness::kAnswerWaitMs), "");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(serverharness::kAnswerWaitMs);
  while (!dir.logFiles().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(dir.logFiles().empty());
  shm_unlink(event.c_str());
}

// A size of systemd's form (a number of bytes with an optional K, M, G or T, powers of 1024);
// 0 for anything else, "infinity" included.
uint64_t unitBytes(const std::string& value) {
  size_t digits = 0;
  while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits])))
    ++digits;
  if (digits == 0 || value.size() > digits + 1) return 0;
  const uint64_t number = std::stoull(value.substr(0, digits));
  if (value.size() == digits) return number;
  const std::string suffixes = "KMGT";
  const size_t power = suffixes.find(value.back());
  return power == std::string::npos ? 0 : number << (10 * (power + 1));
}

std::string onlyValue(const std::string& file, const std::string& key) {
  const std::vector<std::string> values = unitValues(file, key);
  EXPECT_EQ(values.size(), 1u) << file << ": " << key;
  return values.empty() ? std::string() : values.back();
}

// Every server runs in one slice whose memory and tasks are bounded, and each server has a
// memory limit of its own above what one request message may cost.
TEST(SocketActivationUnits, EveryServerRunsInOneBoundedSliceAndBelowItsOwnLimit) {
  const std::string tool = toolOnPath("systemd-analyze");
  if (tool.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  // The units as installed, with the programs where this build made them: the check refuses a
  // command it cannot find.
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const std::pair<std::string, std::string> programs[] = {
      {"/usr/local/bin/qdodbcsrv", QD_SERVER}, {"/usr/local/bin/qdshutdown", QD_SHUTDOWN_TOOL}};
  for (const char* unit : {"qdodbcsrv.socket", "qdodbcsrv@.service", "qdodbcsrv.slice"}) {
    std::ifstream in(kUnitDir + unit);
    ASSERT_TRUE(in) << unit;
    std::ofstream out(dir.path() + "/" + unit);
    for (std::string line; std::getline(in, line);) {
      for (const auto& [installed, built] : programs)
        if (size_t at = line.find(installed); at != std::string::npos)
          line.replace(at, installed.size(), built);
      out << line << '\n';
    }
  }
  const std::string command = tool + " verify " + dir.path() + "/qdodbcsrv.socket " + dir.path() +
                              "/qdodbcsrv@1.service " + dir.path() + "/qdodbcsrv.slice 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string said;
  char chunk[256];
  while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) said.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0) << said;
  EXPECT_EQ(said, "") << "warnings too: systemd ignores a line it does not know";

  constexpr uint64_t kMessageLimit = uint64_t{256} << 20;
  EXPECT_EQ(onlyValue("qdodbcsrv@.service", "Slice"), "qdodbcsrv.slice");
  const uint64_t perServer = unitBytes(onlyValue("qdodbcsrv@.service", "MemoryMax"));
  // A message's parameter texts are copied twice on their way to the engine (the measured peak
  // against this limit: messagebudget_e2e_test.cpp).
  EXPECT_GE(perServer, 3 * kMessageLimit);
  EXPECT_LE(perServer, 4 * kMessageLimit) << "somewhat above the costliest message";
  EXPECT_GT(unitBytes(onlyValue("qdodbcsrv.slice", "MemoryMax")), 4 * perServer);
  EXPECT_GT(std::atoi(onlyValue("qdodbcsrv.slice", "TasksMax").c_str()), 0);
}

}  // namespace
