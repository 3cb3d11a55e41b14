// The real qdodbcsrv on loopback against a demo account, driven by the test client: start-up
// bytes in both modes, the framing of answers, keep-alive, the ends of the process and the
// start-up refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "childprocess.h"
#include "common/servererrors.h"
#include "server/shutdownevent.h"
#include "serverharness.h"
#include "stream/memorychannel.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using serverharness::Server;
using serverharness::kAnswerWaitMs;
using serverharness::WorkDir;
using testing::HasSubstr;
using testing::Not;

const std::string kListenStart("\0START OK\n", 10);
const std::string kCapsuleLines = "CAPSULE OK\nProtocol: 006\n";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string remoteLine(const std::string& options) { return "exec qdodbcsrv DEMO -R6 " + options; }

// Logs in to a listening server, the initial field split across two segments.
std::unique_ptr<Server> loggedIn(const WorkDir& dir, const std::string& options = "-P1") {
  auto server = Server::listen(dir, {});
  if (!server) return nullptr;
  auto& client = server->client();
  client.sendBytes(std::string(1, '\0'));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::string rest(1, '\0');
  rest += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
          remoteLine(options) + '\0';
  client.sendBytes(rest);
  return server;
}

testclient::Response ask(Server& server, int32_t code, const std::vector<Datum*>& cells = {}) {
  EXPECT_TRUE(server.client().sendRequest(*testclient::makeRequest(code, cells)));
  return server.client().readResponse();
}

class ServerEndToEnd : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ready()); }
  WorkDir dir_;
};

TEST_F(ServerEndToEnd, ListeningModeStartsAndFramesAnswers) {
  auto server = loggedIn(dir_);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->client().readBytes(10, kAnswerWaitMs), kListenStart);
  EXPECT_EQ(server->client().readBytes(kCapsuleLines.size(), kAnswerWaitMs), kCapsuleLines);

  // No operation: success and the NilDatum.
  testclient::Response none = ask(*server, -1);
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.status->severity(), 0);
  EXPECT_FALSE(none.status->isKindOf(ErrorStatus::desc()));
  ASSERT_TRUE(none.result->isKindOf(NilDatum::desc()));
  EXPECT_EQ(static_cast<Datum*>(none.result.get())->getStatus()->code(), 0u);

  // Codes that name no request: the status, and a NilDatum carrying it.
  struct Case {
    int32_t code;
    uint32_t status;
  };
  for (const Case& c : {Case{99, 0x40240032u}, Case{-5, 0x40240032u}, Case{127, 0x40250001u}}) {
    testclient::Response answer = ask(*server, c.code);
    ASSERT_TRUE(answer.ok) << c.code << ": " << answer.error;
    EXPECT_EQ(answer.status->code(), c.status) << c.code;
    ASSERT_TRUE(answer.result->isKindOf(NilDatum::desc())) << c.code;
    EXPECT_EQ(static_cast<Datum*>(answer.result.get())->getStatus()->code(), c.status);
  }
  EXPECT_THAT(ask(*server, 99).status->message(), HasSubstr("Old request to a Qd/ODBC server."));

  // GetOptions: the capsule's connection-option table.
  testclient::Response options = ask(*server, 102);
  ASSERT_TRUE(options.ok) << options.error;
  EXPECT_EQ(options.status->severity(), 0);
  ASSERT_TRUE(options.result->isKindOf(Table::desc()));
  EXPECT_EQ(static_cast<Table*>(options.result.get())->getNumRows(), 10);

  // GetInfo: the dictionary's answer, which keeps the connection usable.
  Number infoType(int32_t{17});
  testclient::Response info = ask(*server, 101, {&infoType});
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.status->severity(), 0);
  ASSERT_TRUE(info.result->isKindOf(Text::desc()));
  EXPECT_STREQ(static_cast<Text*>(info.result.get())->chars(), "Quendrix");
  EXPECT_TRUE(ask(*server, -1).ok);

  server->client().close();
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 0);
  EXPECT_TRUE(dir_.logFiles().empty()) << "the log is deleted without -d";
}

// The second request arrives with the first, so the server holds it before it answers the first.
TEST_F(ServerEndToEnd, RequestsSentBeforeTheirAnswersAreReadAreAnsweredInOrder) {
  auto server = loggedIn(dir_);
  ASSERT_TRUE(server);
  auto& client = server->client();
  ASSERT_EQ(client.readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
            kListenStart + kCapsuleLines);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client.sendRequest(*testclient::makeRequest(-1, {})));
    ASSERT_TRUE(client.sendRequest(*testclient::makeRequest(102, {})));
    ASSERT_TRUE(client.sendRequest(*testclient::makeRequest(-1, {})));
    testclient::Response none = client.readResponse();
    ASSERT_TRUE(none.ok) << none.error;
    EXPECT_TRUE(none.result->isKindOf(NilDatum::desc()));
    testclient::Response options = client.readResponse();
    ASSERT_TRUE(options.ok) << options.error;
    ASSERT_TRUE(options.result->isKindOf(Table::desc()));
    EXPECT_EQ(static_cast<Table*>(options.result.get())->getNumRows(), 10);
    EXPECT_TRUE(client.readResponse().ok);
  }
  client.close();
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 0);
}

TEST_F(ServerEndToEnd, SpawnedModeKeepsTheLogWhenDebuggingAndHidesThePassword) {
  auto server = Server::spawn(dir_, {serverharness::kUser, serverharness::kPassword, "x", "DEMO",
                                     "-R6", "-D", "-P1"});
  ASSERT_TRUE(server);
  EXPECT_EQ(server->client().readBytes(9 + kCapsuleLines.size(), kAnswerWaitMs),
            "START OK\n" + kCapsuleLines);
  const std::string commandLine =
      readFile("/proc/" + std::to_string(server->pid()) + "/cmdline");
  EXPECT_THAT(commandLine, Not(HasSubstr(serverharness::kPassword)));
  EXPECT_THAT(commandLine, HasSubstr("DEMO"));
  EXPECT_TRUE(ask(*server, -1).ok);
  // A catalog request: its name and dump, then the description and the data table.
  Number cursor(int32_t{0});
  EXPECT_EQ(ask(*server, 104).status->severity(), 0);
  EXPECT_TRUE(server->client().sendRequest(*testclient::makeRequest(117, {&cursor})));
  testclient::Response types = server->client().readCatalogResponse();
  ASSERT_TRUE(types.ok) << types.error;
  EXPECT_TRUE(types.data && types.data->isKindOf(Table::desc()));

  server->client().close();
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 0);
  const auto logs = dir_.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  struct stat info;
  ASSERT_EQ(stat(logs[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string log = readFile(logs[0]);
  EXPECT_THAT(log, HasSubstr("Qd/ODBC Server Version 3.7"));
  EXPECT_THAT(log, HasSubstr("Clean disconnect from client.\nServer shutting down: Normal exit\n"));
  EXPECT_THAT(log, HasSubstr("User password: ********\n"));
  EXPECT_THAT(log, Not(HasSubstr(serverharness::kPassword)));
  EXPECT_THAT(log, HasSubstr("Request name: GetTypeInfo.  Full request: \n"));
  EXPECT_THAT(log, HasSubstr("Sending result table:\n"));
  EXPECT_THAT(log, HasSubstr("Sending table:\n"));
}

TEST_F(ServerEndToEnd, DebugFlagKeepsTheLogWithoutDumps) {
  auto server = loggedIn(dir_, "-P1 -d");
  ASSERT_TRUE(server);
  ASSERT_EQ(server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
            kListenStart + kCapsuleLines);
  Number infoType(int32_t{17});
  EXPECT_EQ(ask(*server, 101, {&infoType}).status->severity(), 0);
  server->client().close();
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 0);
  const auto logs = dir_.logFiles();
  ASSERT_EQ(logs.size(), 1u) << "kept with -d";
  const std::string log = readFile(logs[0]);
  EXPECT_THAT(log, HasSubstr("Responding to the request...\n\n"));
  EXPECT_THAT(log, HasSubstr("Done responding to the request.\n\n"));
  EXPECT_THAT(log, Not(HasSubstr("Request name:")));
  EXPECT_THAT(log, HasSubstr("Clean disconnect from client.\nServer shutting down: Normal exit\n"));
}

// Waits until the one log file ends with `tail`; what it holds then.
std::string logOnceItEndsWith(const WorkDir& dir, const std::string& tail) {
  std::string log;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    const auto logs = dir.logFiles();
    if (logs.size() == 1 && (log = readFile(logs[0])).ends_with(tail)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return log;
}

// A request's lines reach the log once its answer has left, and before the server waits for
// anything: for the next request, or for the rest of a request that came in two pieces.
TEST_F(ServerEndToEnd, RequestLinesAreInTheLogBeforeTheServerWaits) {
  auto server = loggedIn(dir_, "-P60 -d");
  ASSERT_TRUE(server);
  auto& client = server->client();
  ASSERT_EQ(client.readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
            kListenStart + kCapsuleLines);
  const std::string separator(70, '-');
  const std::string waiting = separator + "\nReading synchronization token...";
  const std::string served = waiting + "read.\nReading request...read.\n";

  ASSERT_TRUE(ask(*server, -1).ok);
  EXPECT_THAT(logOnceItEndsWith(dir_, served + waiting), HasSubstr(served + waiting));

  const std::vector<uint8_t> message = writeXIOMessage(testclient::makeRequest(-1).get()).bytes;
  const std::string request = "\xA5" + std::string(message.begin(), message.end());
  const size_t half = request.size() / 2;
  ASSERT_TRUE(client.sendBytes(request.substr(0, half)));
  EXPECT_THAT(logOnceItEndsWith(dir_, "read.\nReading request..."),
              HasSubstr(served + waiting + "read.\nReading request..."));
  ASSERT_TRUE(client.sendBytes(request.substr(half)));
  testclient::Response split = client.readResponse();
  ASSERT_TRUE(split.ok) << split.error;
  EXPECT_TRUE(split.result->isKindOf(NilDatum::desc()));

  client.close();
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 0);
  const auto logs = dir_.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = readFile(logs[0]);
  const std::string loop = log.substr(std::min(log.find(waiting), log.size()));
  EXPECT_EQ(loop, served + served + waiting +
                      "Clean disconnect from client.\nServer shutting down: Normal exit\n");
}

TEST_F(ServerEndToEnd, IdleClientIsPingedAndDroppedAfterTheBudget) {
  auto server = loggedIn(dir_, "-P20 -p1");
  ASSERT_TRUE(server);
  ASSERT_EQ(server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
            kListenStart + kCapsuleLines);
  int pings = 0;
  for (int slice = 0; slice < 3; ++slice) pings += server->client().waitForPing(25000);
  EXPECT_EQ(pings, 3);
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 1);
  EXPECT_EQ(server->client().readUntilClosed(1000), "") << "no text after the budget";
}

// Spawned mode with an empty password word reads the password from the file that
// QD_PASSWORD_FILE names. The name is relative, so each case's server finds the file of its own
// directory, and the cases run at once.
TEST(PasswordFile, TakenWhenThePasswordWordIsEmptyAndRefusedWhenOpenToOthers) {
  struct Case {
    const char* name;
    const char* fileContent;  // none: no file
    mode_t mode;
    std::string passwordWord;
    std::string expected;  // after "START OK\n"
  };
  const std::string password = serverharness::kPassword;
  const std::vector<Case> cases = {
      {"from the file", "demo-Secret-77\n", 0600, "", kCapsuleLines},
      {"open to its group", "demo-Secret-77\n", 0640, "",
       "The password file named by QD_PASSWORD_FILE is open to other users."},
      {"missing", nullptr, 0600, "", "Unable to read the password file named by QD_PASSWORD_FILE."},
      {"the word first", "not-the-password", 0600, password, kCapsuleLines},
  };
  setenv("QD_PASSWORD_FILE", "credentials/password", 1);
  std::vector<std::unique_ptr<WorkDir>> dirs;
  for (const Case& c : cases) {
    dirs.push_back(std::make_unique<WorkDir>());
    ASSERT_TRUE(dirs.back()->ready());
    const std::string folder = dirs.back()->path() + "/credentials";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    if (!c.fileContent) continue;
    std::ofstream(folder + "/password") << c.fileContent;
    ASSERT_EQ(chmod((folder + "/password").c_str(), c.mode), 0);
  }
  std::vector<std::future<std::pair<std::string, int>>> runs;
  for (size_t i = 0; i < cases.size(); ++i)
    runs.push_back(std::async(std::launch::async, [&, i]() -> std::pair<std::string, int> {
      const Case& c = cases[i];
      auto server = Server::spawn(*dirs[i], {serverharness::kUser, c.passwordWord, "x", "DEMO",
                                             "-R6", "-P1"});
      if (!server) return {"no server", -2};
      std::string received = server->client().readBytes(9 + c.expected.size(), 60000);
      if (c.expected == kCapsuleLines) {
        if (!ask(*server, -1).ok) received += " (no answer)";
        server->client().close();
      } else {
        received += server->client().readUntilClosed(60000);
      }
      return {received, server->waitExit(60000)};
    }));
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto [received, exitCode] = runs[i].get();
    EXPECT_EQ(received, "START OK\n" + cases[i].expected) << cases[i].name;
    EXPECT_EQ(exitCode, cases[i].expected == kCapsuleLines ? 0 : 255) << cases[i].name;
  }
  unsetenv("QD_PASSWORD_FILE");
}

// The event of this test process only (serverharness::shutdownEventName), created, signalled
// and removed with the tool as whoever deploys the servers would.
class ShutdownEvent : public ServerEndToEnd {
 protected:
  void SetUp() override {
    ServerEndToEnd::SetUp();
    setenv(shutdownevent::kNameVariable, name().c_str(), 1);
    shm_unlink(name().c_str());
  }
  void TearDown() override {
    shm_unlink(name().c_str());
    shm_unlink(neighbour().c_str());
  }
  static const std::string& name() { return serverharness::shutdownEventName(); }
  // The event of someone else's servers of the same user.
  static std::string neighbour() { return name() + "-neighbour"; }

  struct Outcome {
    int code;
    std::string output;
  };
  // The tool on the event named by `event`, with its exit code and what it printed.
  static Outcome tool(const std::string& words, const std::string& event = name()) {
    const std::string command = std::string(shutdownevent::kNameVariable) + "=" + event + " " +
                                QD_SHUTDOWN_TOOL + " " + words + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char chunk[256];
    while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  // A logged-in server that has sent its start-up lines.
  std::unique_ptr<Server> serving() {
    auto server = loggedIn(dir_);
    if (server && server->client().readBytes(10 + kCapsuleLines.size(), 60000) !=
                      kListenStart + kCapsuleLines)
      return nullptr;
    return server;
  }
};

TEST_F(ShutdownEvent, StopsEveryWatchingServerOnceAndLetsLaterServersRun) {
  ASSERT_EQ(tool("--create").code, 0);
  ASSERT_EQ(tool("--create").code, 0) << "an existing event is kept";
  ASSERT_EQ(tool("--create", neighbour()).code, 0);

  auto waiting = Server::listenUnconnected(dir_, {"-P1"});
  ASSERT_TRUE(waiting);
  auto busy = serving();
  ASSERT_TRUE(busy);
  EXPECT_TRUE(ask(*busy, -1).ok);
  setenv(shutdownevent::kNameVariable, neighbour().c_str(), 1);
  auto other = serving();
  setenv(shutdownevent::kNameVariable, name().c_str(), 1);
  ASSERT_TRUE(other);

  const Outcome signalled = tool("");
  ASSERT_EQ(signalled.code, 0) << signalled.output;
  EXPECT_EQ(waiting->waitExit(60000), 15) << "waiting for its client";
  EXPECT_EQ(busy->waitExit(60000), 15) << "serving a client";
  EXPECT_EQ(busy->client().readUntilClosed(1000), "") << "no text after the signal";

  // The signal is spent: a server started now runs past several check intervals.
  auto later = serving();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->waitExit(2500), -1);
  EXPECT_TRUE(ask(*later, -1).ok);
  // Another event's server saw nothing, and its own signal stops it alone.
  EXPECT_TRUE(ask(*other, -1).ok);
  ASSERT_EQ(tool("", neighbour()).code, 0);
  EXPECT_EQ(other->waitExit(60000), 15);
  EXPECT_TRUE(ask(*later, -1).ok);
  later->client().close();
  EXPECT_EQ(later->waitExit(60000), 0);
}

// Without an inactivity budget an idle server still waits in slices of its check interval, and
// so sees the event between two of them instead of at the client's next request; so does one
// that waits for the bytes after a stray one, which then ends as the stray byte would have, and
// one that waits for the rest of a message. Without a budget the slices send no ping.
TEST_F(ShutdownEvent, StopsAnIdleServerThatHasNoInactivityBudget) {
  ASSERT_EQ(tool("--create").code, 0);
  const struct {
    const char* what;
    std::string sent;
    int exitCode;
  } cases[] = {{"idle", "", 15}, {"after a stray byte", "A", 255},
               {"inside a message", "\xA5\x03\x16", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = Server::listen(dir_, {"-p0", "-P1"});
    ASSERT_TRUE(server);
    std::string preamble(2, '\0');
    preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
                remoteLine("") + '\0';
    ASSERT_TRUE(server->client().sendBytes(preamble));
    ASSERT_EQ(server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
              kListenStart + kCapsuleLines);
    ASSERT_TRUE(c.sent.empty() || server->client().sendBytes(c.sent));
    EXPECT_EQ(server->client().waitForPing(3000), 0) << "a ping without a budget";
    ASSERT_EQ(tool("").code, 0);
    EXPECT_EQ(server->waitExit(kAnswerWaitMs), c.exitCode);
  }
}

// The event and a client arrive together at a listening server, the signal a little before,
// at or after the accept from round to round: whichever thread goes on, the server ends once,
// with 15 (-1 on a still-running server), whether it had begun to serve the client or not.
TEST_F(ShutdownEvent, AClientArrivingAsTheEventIsSignalledStillEndsTheServerWith15) {
  ASSERT_EQ(tool("--create").code, 0);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    serverharness::PortReservation reserved;
    const int port = reserved.port();
    const pid_t child = fork();
    if (child == 0) serverharness::execServer(dir_, {"0", "-s" + std::to_string(port), "-P1"}, false);
    ASSERT_GT(child, 0);
    reserved.release();
    for (int wait = 0; wait < kAnswerWaitMs / 10 && !serverharness::portTaken(port); ++wait)
      usleep(10000);
    auto connecting = std::async(std::launch::async, [port, round] {
      usleep(static_cast<useconds_t>(round * 1500));
      auto client = testclient::Client::connectTcp("127.0.0.1", port, nullptr);
      std::string rest(2, '\0');
      rest += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
              remoteLine("-P1") + '\0';
      if (client) client->sendBytes(rest);
      return client;
    });
    usleep(5000);
    ASSERT_EQ(tool("").code, 0);
    const auto client = connecting.get();
    EXPECT_EQ(childprocess::exitCodeOf(child, kAnswerWaitMs), 15);
  }
}

TEST_F(ShutdownEvent, ToolRefusesWhatNoServerWouldHonour) {
  const Outcome missing = tool("");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.output, HasSubstr("no shutdown event of that name exists"));
  EXPECT_THAT(missing.output, HasSubstr("qdshutdown --create"));
  EXPECT_EQ(tool("--clear").code, 1);
  EXPECT_EQ(tool("--bogus").code, 2);
  EXPECT_EQ(tool("", "a/b").code, 1);

  struct Case {
    const char* what;
    uid_t owner;  // -1: this user
    mode_t mode;
    const char* said;
  };
  std::vector<Case> cases = {{"open to its group", uid_t(-1), 0640, "open to other users"},
                             {"open to everyone", uid_t(-1), 0666, "open to other users"}};
  if (geteuid() == 0) cases.push_back({"of another user", 65534, 0600, "belongs to another user"});
  for (const Case& c : cases) {
    ASSERT_EQ(tool("--create").code, 0) << c.what;
    const int fd = shm_open(name().c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(fchmod(fd, c.mode), 0);
    if (c.owner != uid_t(-1)) {
      EXPECT_EQ(fchown(fd, c.owner, gid_t(-1)), 0);
    }
    close(fd);
    for (const char* words : {"", "--create"}) {
      const Outcome refused = tool(words);
      EXPECT_EQ(refused.code, 1) << c.what << " " << words;
      EXPECT_THAT(refused.output, HasSubstr(c.said)) << c.what << " " << words;
    }
    ASSERT_EQ(tool("--clear").code, 0) << c.what;
  }
}

TEST_F(ShutdownEvent, ServerIgnoresAnEventOthersCouldSignal) {
  ASSERT_EQ(tool("--create").code, 0);
  const int fd = shm_open(name().c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  auto server = serving();
  ASSERT_TRUE(server);
  // Closed again, the event is sound to the tool, but the server never took it up.
  ASSERT_EQ(fchmod(fd, 0600), 0);
  close(fd);
  ASSERT_EQ(tool("").code, 0);
  EXPECT_EQ(server->waitExit(2500), -1) << "still serving";
  EXPECT_TRUE(ask(*server, -1).ok);
  server->client().close();
  EXPECT_EQ(server->waitExit(60000), 0);
}

// A service manager's SIGTERM and a terminal's interrupt end the server through the shutdown
// the event gives, though no event exists: exit 15, the log deleted unless -d, and no text to
// the client; whether the server waits for its client or serves one.
TEST_F(ServerEndToEnd, TerminateSignalsEndTheServerAsTheShutdownEventDoes) {
  enum class Mode : uint8_t { kWaiting, kListening, kSpawned };
  const auto start = [&](Mode mode, bool debug) -> std::unique_ptr<Server> {
    std::vector<std::string> words = {"-P1"};
    if (debug) words.push_back("-d");
    if (mode == Mode::kWaiting) return Server::listenUnconnected(dir_, words);
    if (mode == Mode::kListening) return loggedIn(dir_, debug ? "-P1 -d" : "-P1");
    words.insert(words.begin(), {serverharness::kUser, serverharness::kPassword, "x", "DEMO", "-R6"});
    return Server::spawn(dir_, words);
  };
  const struct {
    const char* what;
    int signal;
    Mode mode;
    bool debug;
  } cases[] = {
      {"SIGTERM, waiting for its client", SIGTERM, Mode::kWaiting, false},
      {"SIGINT, waiting for its client, -d", SIGINT, Mode::kWaiting, true},
      {"SIGINT, serving a listening client", SIGINT, Mode::kListening, false},
      {"SIGTERM, serving a spawning client, -d", SIGTERM, Mode::kSpawned, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = start(c.mode, c.debug);
    ASSERT_TRUE(server);
    if (c.mode != Mode::kWaiting) {
      const std::string startLines =
          (c.mode == Mode::kListening ? kListenStart : std::string("START OK\n")) + kCapsuleLines;
      ASSERT_EQ(server->client().readBytes(startLines.size(), kAnswerWaitMs), startLines);
      EXPECT_TRUE(ask(*server, -1).ok);
    }
    ASSERT_EQ(kill(server->pid(), c.signal), 0);
    EXPECT_EQ(server->waitExit(kAnswerWaitMs), 15);
    if (c.mode != Mode::kWaiting) {
      EXPECT_EQ(server->client().readUntilClosed(1000), "") << "no text after the signal";
    }
    const std::vector<std::string> logs = dir_.logFiles();
    if (!c.debug) {
      EXPECT_TRUE(logs.empty()) << "no -d: the log is gone";
      continue;
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(readFile(logs[0]),
                testing::EndsWith("Server shutting down: Caught terminate signal\n"));
    unlink(logs[0].c_str());
  }
}

// Each failure keeps the connection open five seconds after its text, so the cases run at once.
TEST(ServerFailures, ClientReceivesTheTextAndTheServerExitsWithMinusOne) {
  WorkDir dir, noSyntax(false);
  ASSERT_TRUE(dir.ready() && noSyntax.ready());
  struct Case {
    const char* name;
    const WorkDir* dir;
    std::string password;
    std::string options;
    std::string sendAfterStart;
    std::string expected;  // the start of the text after the start-up lines that did arrive
    bool capsuleFirst;
  };
  const std::vector<Case> cases = {
      {"unexpected bytes", &dir, serverharness::kPassword, "-R6", "ABC",
       "unexpected receive data:\nABC", true},
      {"missing syntax file", &noSyntax, serverharness::kPassword, "-R6", "",
       "Unable to open file: raduzod.zvs (Facility: MODULERR, Severity: ERROR, Code: 6, "
       "External Code: 0)",
       false},
      {"wrong password", &dir, "not-the-password", "-R6", "", "Could not login", false},
      {"protocol level 4", &dir, serverharness::kPassword, "-R6 -r4", "",
       "Unsupported protocol level 4", false},
      {"no protocol level", &dir, serverharness::kPassword, "", "", "Unsupported protocol:",
       false},
  };
  std::vector<std::future<std::pair<std::string, int>>> runs;
  for (const Case& c : cases)
    runs.push_back(std::async(std::launch::async, [&c]() -> std::pair<std::string, int> {
      auto server = Server::listen(*c.dir, {});
      if (!server) return {"no server", -2};
      auto& client = server->client();
      client.sendPreamble(serverharness::kUser, c.password, "exec qdodbcsrv DEMO " + c.options);
      std::string received = client.readBytes(10, kAnswerWaitMs);
      if (c.capsuleFirst) received += client.readBytes(kCapsuleLines.size(), kAnswerWaitMs);
      if (!c.sendAfterStart.empty()) client.sendBytes(c.sendAfterStart);
      received += client.readUntilClosed(kAnswerWaitMs);
      return {received, server->waitExit(kAnswerWaitMs)};
    }));
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto [received, exitCode] = runs[i].get();
    const std::string prefix = kListenStart + (cases[i].capsuleFirst ? kCapsuleLines : "");
    ASSERT_EQ(received.substr(0, prefix.size()), prefix) << cases[i].name;
    EXPECT_THAT(received.substr(prefix.size()), testing::StartsWith(cases[i].expected))
        << cases[i].name;
    EXPECT_EQ(exitCode, 255) << cases[i].name;
  }
}

}  // namespace
