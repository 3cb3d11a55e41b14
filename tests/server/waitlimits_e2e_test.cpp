// Clients that make the real qdodbcsrv wait: each wait has a limit that no honest client reaches,
// and the server ends the session there instead of waiting for ever. The inactivity budget is
// one minute (-p1) and the check interval five seconds (-P5); the cases run side by side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "handlersession.h"
#include "stream/memorychannel.h"

namespace {

using serverharness::kAnswerWaitMs;
using serverharness::Server;
using serverharness::WorkDir;
using testing::HasSubstr;

// Past the limit a session may take: the budget, the five seconds the server gives a failure's
// text, and room for a loaded machine.
constexpr int kSessionEndMs = 60000 + 5000 + kAnswerWaitMs;
const std::string kLimits = "-p1 -P5";

std::unique_ptr<Server> loggedIn(const WorkDir& dir, const std::string& options) {
  auto server = Server::listen(dir, {});
  if (!server) return nullptr;
  std::string preamble(2, '\0');
  preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
              "exec qdodbcsrv DEMO -R6 " + options + '\0';
  if (!server->client().sendBytes(preamble) ||
      server->client().readBytes(35, kAnswerWaitMs).size() != 35u)
    return nullptr;
  return server;
}

testclient::Response ask(Server& server, int32_t code, const handlertest::Cells& cells) {
  EXPECT_TRUE(server.client().sendRequest(*testclient::makeRequest(code, cells.list())));
  return server.client().readResponse(kAnswerWaitMs);
}

// Sends an ExecDirect on a new cursor without reading its answer.
bool sendExecDirect(Server& server, const char* sql, int32_t fetchCount) {
  const testclient::Response cursor = ask(server, 104, {});
  if (!cursor.ok) return false;
  const int32_t number = static_cast<Datum*>(cursor.result.get())->asInt32();
  handlertest::Cells cells;
  cells.number(number).text(sql).null().number(fetchCount);
  return server.client().sendRequest(*testclient::makeRequest(122, cells.list()));
}

// The table T of 40 numbered rows of 200 characters.
bool makeTable(Server& server) {
  auto run = [&](const std::string& sql) {
    if (!sendExecDirect(server, sql.c_str(), 10)) return false;
    const testclient::Response answer = server.client().readResponse(kAnswerWaitMs);
    const bool done = answer.ok && answer.status->severity() < 4;
    EXPECT_TRUE(done) << sql.substr(0, 40) << ": "
                      << (answer.ok ? answer.status->message() : answer.error);
    return done;
  };
  if (!run("CREATE TABLE T (N INTEGER, S VARCHAR(200))")) return false;
  for (int row = 0; row < 40; ++row)
    if (!run("INSERT INTO T VALUES (" + std::to_string(row) + ", '" + std::string(200, 'a' + row % 26) +
             "')"))
      return false;
  return true;
}

struct Outcome {
  int exitCode = -1;  // -1: still running at the limit
  std::string received;
};

// Each case starts its server, provokes the wait and answers how the session ended.
struct Case {
  const char* what;
  std::function<Outcome(const WorkDir&)> run;
  int exitCode;      // kAnyEnd: any exit code, so long as the session ended
  const char* text;  // what the client receives, or null for anything
};

// The server's last answer to a client that has gone may meet the client's reset or not.
constexpr int kAnyEnd = -2;

// Sends one byte every three seconds, never a whole check interval apart, until the server ends
// or the session's limit is reached.
Outcome dribbled(Server& server, const std::string& bytes) {
  Outcome outcome;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionEndMs);
  for (size_t at = 0; std::chrono::steady_clock::now() < until &&
                      (outcome.exitCode = server.waitExit(3000)) == -1;
       ++at)
    server.client().sendBytes(bytes.substr(at % bytes.size(), 1));
  outcome.received = server.client().readUntilClosed(1000);
  return outcome;
}

// The sync token and a no-operation request with a text of 100 characters: over five minutes of
// bytes at one every three seconds.
std::string requestBytes() {
  handlertest::Cells cells;
  cells.text(std::string(100, 'q').c_str());
  const XIOWriteResult written = writeXIOMessage(testclient::makeRequest(-1, cells.list()).get());
  return std::string(1, static_cast<char>(testclient::kSyncToken)) +
         std::string(written.bytes.begin(), written.bytes.end());
}

Outcome endOf(Server& server) {
  Outcome outcome;
  outcome.exitCode = server.waitExit(kSessionEndMs);
  outcome.received = server.client().readUntilClosed(1000);
  return outcome;
}

const Case kCases[] = {
    {"a client that sends no login preamble",
     [](const WorkDir& dir) {
       auto server = Server::listen(dir, {"-p1", "-P5"});
       return server ? endOf(*server) : Outcome{};
     },
     255, "I/O error"},
    {"a client that sends its preamble one byte every three seconds",
     [](const WorkDir& dir) {
       auto server = Server::listen(dir, {"-p1", "-P5"});
       return server ? dribbled(*server, "u") : Outcome{};
     },
     255, "I/O error"},
    {"a client that sends a request one byte every three seconds",
     [](const WorkDir& dir) {
       auto server = loggedIn(dir, kLimits);
       return server ? dribbled(*server, requestBytes()) : Outcome{};
     },
     255, "New streaming input error"},
    {"a client that stops in the middle of a request",
     [](const WorkDir& dir) {
       auto server = loggedIn(dir, kLimits);
       if (!server || !server->client().sendBytes("\xA5\x03\x16")) return Outcome{};
       return endOf(*server);
     },
     255, "New streaming input error"},
    {"a client that sends a stray byte and nothing after it",
     [](const WorkDir& dir) {
       auto server = loggedIn(dir, kLimits);
       if (!server || !server->client().sendBytes("A")) return Outcome{};
       return endOf(*server);
     },
     255, "unexpected receive data:\nA"},
    {"a client that stops reading a large result",
     [](const WorkDir& dir) {
       auto server = loggedIn(dir, kLimits);
       // 64,000 rows of 600 characters: far more than the sockets hold.
       if (!server || !makeTable(*server) ||
           !sendExecDirect(*server, "SELECT A.S, B.S, C.S FROM T A, T B, T C", -1))
         return Outcome{};
       Outcome outcome;
       outcome.exitCode = server->waitExit(kSessionEndMs);
       return outcome;
     },
     255, nullptr},
    {"a client that leaves while its statement runs",
     [](const WorkDir& dir) {
       auto server = loggedIn(dir, kLimits);
       // 40^7 rows to count: hours of work.
       if (!server || !makeTable(*server) ||
           !sendExecDirect(*server,
                           "SELECT COUNT(*) FROM T A, T B, T C, T D, T E, T F, T G", 10))
         return Outcome{};
       std::this_thread::sleep_for(std::chrono::milliseconds(500));
       server->client().close();
       Outcome outcome;
       outcome.exitCode = server->waitExit(kAnswerWaitMs);
       return outcome;
     },
     kAnyEnd, nullptr},
};

TEST(WaitLimits, EachWaitEndsTheSessionOfAClientThatProvokesIt) {
  std::vector<std::unique_ptr<WorkDir>> dirs;
  std::vector<std::future<Outcome>> outcomes;
  for (const Case& c : kCases) {
    dirs.push_back(std::make_unique<WorkDir>());
    ASSERT_TRUE(dirs.back()->ready());
    outcomes.push_back(std::async(std::launch::async, c.run, std::cref(*dirs.back())));
  }
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const Outcome outcome = outcomes[i].get();
    if (c.exitCode == kAnyEnd) {
      EXPECT_NE(outcome.exitCode, -1) << c.what << ": still running";
    } else {
      EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
    }
    if (c.text) {
      EXPECT_THAT(outcome.received, HasSubstr(c.text)) << c.what;
    }
  }
}

}  // namespace
