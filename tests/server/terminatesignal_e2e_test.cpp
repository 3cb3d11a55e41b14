// A terminate signal (SIGTERM, SIGINT) to the real qdodbcsrv while it works: the statement that
// runs is interrupted, an answer that waits for a client that takes nothing gives up, a wait for
// the client or for another connection's lock ends at once whatever the check interval, and the
// server ends with 15 and the shutdown line, its account's rows all or none of the transaction
// it was in; a second signal ends it at once; a signal ignored at start stays ignored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sqlite3.h>
#include <termios.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "handlersession.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"

namespace {

using handlertest::Cells;
using serverharness::kAnswerWaitMs;
using serverharness::Server;
using testing::EndsWith;

constexpr int kExitTerminated = 15;
constexpr const char* kShutdownLine = "Server shutting down: Caught terminate signal\n";
constexpr int32_t kExecDirect = 122;
constexpr int32_t kAllRows = -1;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the signal waits in the process's shared pending set: until its thread takes it.
bool isPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  return false;
}

// Sends the signal and waits until the server has taken it, so that a later one is a second
// signal and not merged with this one.
void signalAndWaitTaken(pid_t pid, int signal) {
  ASSERT_EQ(kill(pid, signal), 0);
  for (int wait = 0; wait < kAnswerWaitMs && isPending(pid, signal); ++wait) usleep(1000);
  ASSERT_FALSE(isPending(pid, signal));
}

class TerminateSignal : public handlertest::Handlers {
 protected:
  // BIGT: 100,000 rows of 200 characters, far more than the sockets hold; T: empty.
  void SetUp() override {
    Handlers::SetUp();
    loadWithFile(
        "CREATE TABLE BIGT(X INTEGER PRIMARY KEY, S VARCHAR(200));"
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 100000) "
        "INSERT INTO BIGT SELECT I, printf('%0200d', I) FROM N;"
        "CREATE TABLE T(N INTEGER);",
        "BIGT");
  }

  void startDebugging() { start("-nativeSQL -d"); }

  // A debugging server with words of its own, which a client's words may narrow but not widen,
  // logged in without words that narrow them.
  void startWithOwnWords(const std::vector<std::string>& words) {
    server_ = Server::listen(dir_, words);
    ASSERT_TRUE(server_);
    std::string preamble(2, '\0');
    preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
                "exec qdodbcsrv DEMO -R6 -nativeSQL -d" + '\0';
    ASSERT_TRUE(client().sendBytes(preamble));
    ASSERT_EQ(client().readBytes(35, kAnswerWaitMs).size(), 35u);
  }

  bool sendExecDirect(int32_t cursor, const std::string& sql, int32_t fetchCount = 10) {
    return send(kExecDirect, Cells().number(cursor).text(sql.c_str()).null().number(fetchCount));
  }

  void manualCommit() {
    ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
  }

  // The rows of T, counted by a server of its own.
  std::string rowsOfT() {
    start("-nativeSQL");
    Ref<Table> counted = execDirect(allocate(), "SELECT COUNT(*) FROM T");
    const testclient::RowBatch batch = client().readRows();
    client().close();
    EXPECT_EQ(server_->waitExit(kAnswerWaitMs), 0);
    return batch.values.empty() ? std::string("?") : batch.values[0].text;
  }

  // Whether the one log of a debugging server shows `text` `times` times, waited for.
  bool logShows(const std::string& text, int times) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    do {
      const std::vector<std::string> logs = dir_.logFiles();
      const std::string log = logs.size() == 1 ? readFile(logs[0]) : std::string();
      int seen = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++seen;
      if (seen >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  // The one log a debugging server kept, read and removed.
  std::string takeLog() {
    const std::vector<std::string> logs = dir_.logFiles();
    if (logs.size() != 1) return "logs: " + std::to_string(logs.size());
    const std::string log = readFile(logs[0]);
    unlink(logs[0].c_str());
    return log;
  }
};

// Statements of many steps; each is sent, given a second, and then the signal.
constexpr const char* kEndless =
    "WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < 2000000000) "
    "SELECT COUNT(*) FROM N";
constexpr const char* kEndlessInsert =
    "INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < "
    "2000000000) SELECT X FROM N";

TEST_F(TerminateSignal, StopsTheWorkInHandAndEndsTheServerWith15) {
  const struct {
    const char* what;
    int signal;
    bool inTransaction;
    const char* sql;
    int32_t fetchCount;
  } cases[] = {
      {"a long statement", SIGTERM, false, kEndless, 10},
      {"an answer the client does not read", SIGINT, false, "SELECT X, S FROM BIGT", kAllRows},
      {"a statement that writes in a transaction", SIGTERM, true, kEndlessInsert, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startDebugging();
    const int32_t cursor = allocate();
    if (c.inTransaction) {
      manualCommit();
      ASSERT_TRUE(execDirect(cursor, "INSERT INTO T VALUES (1)"));
    }
    ASSERT_TRUE(sendExecDirect(cursor, c.sql, c.fetchCount));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(kill(server_->pid(), c.signal), 0);
    EXPECT_EQ(server_->waitExit(kAnswerWaitMs), kExitTerminated);
    EXPECT_THAT(takeLog(), EndsWith(kShutdownLine));
  }
  EXPECT_EQ(rowsOfT(), "0") << "the interrupted transaction is rolled back";
}

// Waiting for its client, a server sees a signal at once, however long its check interval: an
// hour here, so that only the signal can end it within the test's wait. An idle server commits
// the work its client left open, as the end of the service does.
TEST_F(TerminateSignal, EndsAServerWaitingForItsClientAtOnce) {
  const struct {
    const char* what;
    std::vector<std::string> words;
    bool insideARequest;
  } cases[] = {
      {"idle, pinging its client after each slice", {"-P3600"}, false},
      {"idle, with no inactivity budget", {"-P3600", "-p0"}, false},
      {"in the middle of a request's message", {"-P3600"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startWithOwnWords(c.words);
    const int32_t cursor = allocate();
    manualCommit();
    ASSERT_TRUE(execDirect(cursor, "INSERT INTO T VALUES (1)"));
    // The sync token and the first bytes of a message.
    if (c.insideARequest) {
      ASSERT_TRUE(client().sendBytes(std::string("\xA5\x03", 2)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(server_->pid(), SIGTERM), 0);
    EXPECT_EQ(server_->waitExit(kAnswerWaitMs), kExitTerminated);
    EXPECT_THAT(takeLog(), EndsWith(kShutdownLine));
  }
  EXPECT_EQ(rowsOfT(), "3") << "each idle server committed its client's row";
}

// So does a listening server that waits for its client's login preamble, which would otherwise
// end it with 255 after the preamble's ten seconds.
TEST_F(TerminateSignal, EndsAServerAwaitingItsPreambleAtOnce) {
  server_ = Server::listen(dir_, {"-P3600", "-d"});
  ASSERT_TRUE(server_);
  ASSERT_TRUE(client().sendBytes(std::string(2, '\0')));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(server_->pid(), SIGTERM), 0);
  EXPECT_EQ(server_->waitExit(kAnswerWaitMs), kExitTerminated);
  EXPECT_THAT(takeLog(), EndsWith(kShutdownLine));
}

// The signal comes once the server has read the Transact that commits many rows (its debug log
// names the request before the handler runs): as the commit begins, or as it is being written.
// A commit under way is finished, so the account keeps every row; a half-written commit, or one
// that the signal turned into a rollback, would leave fewer.
TEST_F(TerminateSignal, ACommitUnderWayKeepsAllItsRows) {
  constexpr int kRows = 400000;
  const std::string fill = "INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 "
                           "FROM N WHERE X < " + std::to_string(kRows) + ") SELECT X FROM N";
  for (const int delayMs : {0, 2, 10}) {
    SCOPED_TRACE(delayMs);
    start("-nativeSQL -D");
    const int32_t cursor = allocate();
    manualCommit();
    ASSERT_TRUE(execDirect(cursor, "DELETE FROM T"));
    ASSERT_EQ(ask(125, Cells().number(0).number(1)).status->severity(), 0);
    ASSERT_TRUE(execDirect(cursor, fill.c_str()));
    ASSERT_TRUE(send(125, Cells().number(0).number(1)));
    ASSERT_TRUE(logShows("Request name: Transact.", 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ASSERT_EQ(kill(server_->pid(), SIGTERM), 0);
    EXPECT_EQ(server_->waitExit(kAnswerWaitMs), kExitTerminated);
    EXPECT_THAT(takeLog(), EndsWith(kShutdownLine));
    EXPECT_EQ(rowsOfT(), std::to_string(kRows));
  }
}

// An account of its own whose database a plain SQLite handle holds locked, and a server whose
// lock waits would last ten minutes.
class UnderALock : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ready());
    qbx::AccountSettings settings;
    settings.journal = qbx::JournalMode::Delete;
    ASSERT_TRUE(qbx::Account::create(dir_.path(), "LOCKED", settings).ok);
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "LOCKED", &account).ok);
    ASSERT_TRUE(account->addUser(serverharness::kUser, serverharness::kPassword, true).ok);
    ASSERT_TRUE(account->load("CREATE TABLE K (ID INTEGER PRIMARY KEY);", {}).ok);
  }
  void TearDown() override { unlock(); }

  std::unique_ptr<Server> listen() {
    setenv("QBX_BUSY_TIMEOUT_MS", "600000", 1);
    auto server = Server::listen(dir_, {});
    unsetenv("QBX_BUSY_TIMEOUT_MS");
    return server;
  }
  void sendPreamble(Server& server) {
    std::string preamble(2, '\0');
    preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
                "exec qdodbcsrv LOCKED -R6 -P1" + '\0';
    ASSERT_TRUE(server.client().sendBytes(preamble));
  }
  void lock() {
    const std::string path = qbx::accountDirectory(dir_.path(), "LOCKED") + "/account.db";
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder_, "BEGIN EXCLUSIVE; CREATE TABLE LK (A)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  void unlock() {
    if (holder_) sqlite3_close_v2(holder_);
    holder_ = nullptr;
  }

  serverharness::WorkDir dir_;
  sqlite3* holder_ = nullptr;
};

// A request that waits for another connection's lock is work in hand like a statement: the signal
// ends its wait and the server.
TEST_F(UnderALock, ASignalEndsARequestThatWaitsForTheLock) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto server = listen();
    ASSERT_TRUE(server);
    sendPreamble(*server);
    ASSERT_EQ(server->client().readBytes(35, kAnswerWaitMs).size(), 35u);
    ASSERT_TRUE(server->client().sendRequest(*testclient::makeRequest(104, {})));
    const testclient::Response cursor = server->client().readResponse(kAnswerWaitMs);
    ASSERT_TRUE(cursor.ok) << cursor.error;
    lock();
    const Cells select = Cells()
                             .number(static_cast<Datum*>(cursor.result.get())->asInt32())
                             .text("SELECT ID FROM K")
                             .null()
                             .number(10);
    ASSERT_TRUE(server->client().sendRequest(*testclient::makeRequest(kExecDirect, select.list())));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(server->pid(), signal), 0);
    EXPECT_EQ(server->waitExit(kAnswerWaitMs), kExitTerminated);
    unlock();
  }
}

// A login that waits for the lock is cut short too: the server ends with 15 at once, without the
// refusal's text and its wait for the client to read it.
TEST_F(UnderALock, ASignalEndsALoginThatWaitsForTheLock) {
  auto server = listen();
  ASSERT_TRUE(server);
  lock();
  sendPreamble(*server);
  ASSERT_THAT(server->client().readBytes(10, kAnswerWaitMs), EndsWith("START OK\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(server->pid(), SIGTERM), 0);
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), kExitTerminated);
  EXPECT_EQ(server->client().readUntilClosed(kAnswerWaitMs), "");
}

// The connect delay that QDBWDELAY asks for after the login is a wait like any other: a signal
// ends it, and the server, at once, where the delay would last ten minutes.
TEST(TerminateSignalInConnectDelay, ASignalEndsTheDelayAndTheServer) {
  serverharness::WorkDir dir;
  ASSERT_TRUE(dir.ready());
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    setenv("QDBWDELAY", "600", 1);
    auto server = Server::listen(dir, {});
    unsetenv("QDBWDELAY");
    ASSERT_TRUE(server);
    std::string preamble(2, '\0');
    preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
                "exec qdodbcsrv DEMO -R6 -P1" + '\0';
    ASSERT_TRUE(server->client().sendBytes(preamble));
    ASSERT_THAT(server->client().readBytes(10, kAnswerWaitMs), EndsWith("START OK\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(server->pid(), signal), 0);
    EXPECT_EQ(server->waitExit(kAnswerWaitMs), kExitTerminated);
  }
}

// A wait that no signal can end: the write of the note "Listening on port ..." to the terminal
// the server was started from, whose output is held (Ctrl-S, here tcflow). A first signal leaves
// the server there; the second ends it, by the signal's default action.
TEST(TerminateSignalTwice, TheSecondSignalEndsTheServerAtOnce) {
  serverharness::WorkDir dir;
  ASSERT_TRUE(dir.ready());
  for (const int second : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(second);
    serverharness::PortReservation reserved;
    const int port = reserved.port();
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      tcflow(STDERR_FILENO, TCOOFF);
      serverharness::execServer(dir, {"0", "-s" + std::to_string(port), "-P1"}, false);
    }
    ASSERT_GT(child, 0);
    reserved.release();
    // The note follows the listen.
    for (int wait = 0; wait < kAnswerWaitMs && !serverharness::portTaken(port); ++wait) usleep(1000);
    ASSERT_TRUE(serverharness::portTaken(port));
    signalAndWaitTaken(child, SIGTERM);
    // Longer than the second within which a first signal ends a server that can see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the first signal ended the server";
    ASSERT_EQ(kill(child, second), 0);
    EXPECT_EQ(childprocess::exitCodeOf(child, kAnswerWaitMs), 128 + second);
    close(terminal);
  }
}

// Started as `nohup` or `trap "" INT TERM` start it, the server keeps the signals ignored and
// serves on; a signal not ignored still ends it.
TEST(TerminateSignalIgnored, ASignalIgnoredAtStartStaysIgnored) {
  serverharness::WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const struct {
    const char* what;
    std::vector<int> ignored;
    int ending;  // a signal that ends the server after the ignored ones, or 0: none
  } cases[] = {
      {"both ignored", {SIGINT, SIGTERM}, 0},
      {"SIGINT ignored", {SIGINT}, SIGTERM},
      {"SIGTERM ignored", {SIGTERM}, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serverharness::PortReservation reserved;
    const int port = reserved.port();
    const pid_t child = fork();
    if (child == 0) {
      for (const int signal : c.ignored) std::signal(signal, SIG_IGN);
      serverharness::execServer(dir, {"0", "-s" + std::to_string(port), "-P1"}, false);
    }
    ASSERT_GT(child, 0);
    reserved.release();
    std::unique_ptr<testclient::Client> client;
    for (int attempt = 0; attempt < kAnswerWaitMs / 10 && !client; ++attempt) {
      client = testclient::Client::connectTcp("127.0.0.1", port, nullptr);
      if (!client) usleep(10000);
    }
    ASSERT_TRUE(client);
    std::string preamble(2, '\0');
    preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
                "exec qdodbcsrv DEMO -R6 -P1" + '\0';
    ASSERT_TRUE(client->sendBytes(preamble));
    ASSERT_EQ(client->readBytes(35, kAnswerWaitMs).size(), 35u);

    for (const int signal : c.ignored) ASSERT_EQ(kill(child, signal), 0);
    // Two check intervals, in which a signal that counted would have ended the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(client->sendRequest(*testclient::makeRequest(-1, {})));
    EXPECT_TRUE(client->readResponse(kAnswerWaitMs).ok) << "serving on";
    if (c.ending != 0) {
      ASSERT_EQ(kill(child, c.ending), 0);
      EXPECT_EQ(childprocess::exitCodeOf(child, kAnswerWaitMs), kExitTerminated);
    } else {
      client->close();
      EXPECT_EQ(childprocess::exitCodeOf(child, kAnswerWaitMs), 0);
    }
  }
}

}  // namespace
