// What start-up takes from outside the administrator's command line, through the real server: a
// listening client's own words, which may tighten the local bounds but not widen them nor name a
// file outside the qd folder, and the password file, which must be a regular file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "serverharness.h"

namespace {

using serverharness::kAnswerWaitMs;
using serverharness::Server;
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

// The administrator's words; the debug log keeps the bounds the session ran with.
const std::vector<std::string> kLocalWords = {"-d", "-p30", "-P20"};

struct RemoteCase {
  std::string words;            // after "exec qdodbcsrv DEMO -R6"
  std::vector<std::string> in;  // lines the log holds
  std::vector<std::string> notIn;
};

// A session logged in with the client's words and ended by the client: the start-up lines it
// received, the exit code, and the log.
struct Session {
  std::string received;
  int exitCode = -2;
  std::string log;
};

Session runSession(const WorkDir& dir, const std::vector<std::string>& local,
                   const std::string& user, const std::string& commandLine) {
  Session session;
  auto server = Server::listen(dir, local);
  if (!server) return session;
  server->client().sendPreamble(user, serverharness::kPassword, commandLine);
  session.received = server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs);
  if (session.received.find("CAPSULE OK") == std::string::npos)
    session.received += server->client().readUntilClosed(kAnswerWaitMs);
  server->client().close();
  session.exitCode = server->waitExit(kAnswerWaitMs);
  const std::vector<std::string> logs = dir.logFiles();
  if (logs.size() == 1) session.log = readFile(logs[0]);
  return session;
}

// The administrator's words kLocalWords, the client's after its account and protocol level.
Session runSession(const WorkDir& dir, const std::string& remoteWords) {
  return runSession(dir, kLocalWords, serverharness::kUser,
                    "exec qdodbcsrv DEMO -R6 " + remoteWords);
}

TEST(RemoteWords, TightenTheLocalBoundsAndNameOnlyMapsOfTheQdFolder) {
  const std::string refusedMap =
      " refused: a character map must be a file of the qd folder (no \"/\", no \"..\").\n";
  const std::string keptBounds = "Inactivity timeout: 30 minutes.\nClient check interval: 20 seconds.\n";
  std::vector<std::unique_ptr<WorkDir>> dirs;
  std::vector<RemoteCase> cases = {
      {"-p10 -P5", {"Inactivity timeout: 10 minutes.\nClient check interval: 5 seconds.\n"}, {}},
      {"-p60",
       {"Remote argument -p60 refused: it would lengthen the inactivity budget of 30 minutes.\n",
        keptBounds},
       {}},
      {"-p0",
       {"Remote argument -p0 refused: it would remove the inactivity budget of 30 minutes.\n",
        keptBounds},
       {}},
      {"-P60",
       {"Remote argument -P60 refused: it would lengthen the check interval of 20 seconds.\n",
        keptBounds},
       {}},
      // The map outside the qd folder holds a row the loader refuses, so reading it shows.
      {"-c../outside.zvs", {"Remote argument -c../outside.zvs" + refusedMap}, {"haracter mapping file"}},
      {"-cABSOLUTE", {refusedMap}, {"haracter mapping file"}},
      {"-cnosuch.zvs",
       {"Character mapping file ./qd/nosuch.zvs not found or not accessible."},
       {"refused"}},
      {"-XIO -nativeSQL -r6", {keptBounds}, {"refused"}},
      {"-REVU", {keptBounds}, {"refused"}},
      // A word's line end does not begin a line of the log.
      {"-P60\nForged",
       {"    Remote Arg = -P60\\x0aForged\nRemote argument -P60\\x0aForged refused: it would "
        "lengthen the check interval of 20 seconds.\n"},
       {"\nForged"}},
  };
  for (RemoteCase& c : cases) {
    dirs.push_back(std::make_unique<WorkDir>());
    ASSERT_TRUE(dirs.back()->ready());
    const std::string outside = dirs.back()->path() + "/outside.zvs";
    std::ofstream(outside) << "A=B\n";
    if (c.words == "-cABSOLUTE") c.words = "-c" + outside;
  }
  std::vector<std::future<Session>> runs;
  for (size_t i = 0; i < cases.size(); ++i)
    runs.push_back(std::async(std::launch::async,
                              [&, i] { return runSession(*dirs[i], cases[i].words); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Session session = runs[i].get();
    const RemoteCase& c = cases[i];
    EXPECT_EQ(session.received, kListenStart + kCapsuleLines) << c.words;
    EXPECT_EQ(session.exitCode, 0) << c.words;
    for (const std::string& line : c.in) EXPECT_THAT(session.log, HasSubstr(line)) << c.words;
    for (const std::string& line : c.notIn)
      EXPECT_THAT(session.log, Not(HasSubstr(line))) << c.words;
  }
}

// A listener started for one account serves that one: no word of the client's changes the mode
// under which its later words would name user, password and account. The login preamble's user
// and account names stay on their lines of the log; the client's text keeps them as sent.
TEST(RemoteWords, NeitherChooseTheAccountOfAPinnedListenerNorForgeLogLines) {
  struct Case {
    std::vector<std::string> local;
    std::string user;
    std::string commandLine;
    std::string received;  // after the NUL and START OK
    std::vector<std::string> in;  // lines the log holds
  };
  const std::string sentAccount = "DEMO\x01\nForged";
  const std::vector<Case> cases = {
      {{"-d", "-R6", "-REVU", "DEMO"}, serverharness::kUser, "srv", kCapsuleLines, {}},
      {{"-d", "-R6", "DEMO"}, serverharness::kUser, "srv -s0 PASSWORD x LOADT", kCapsuleLines,
       {"Remote argument -s0 refused: the server's own command line sets its mode and port.\n"}},
      {{"-d", "-R6", "DEMO"}, serverharness::kUser, "exec srv -s s3cret x LOADT", kCapsuleLines,
       {"Remote argument -s refused: the server's own command line sets its mode and port.\n"}},
      {{"-D", "-R6", "DEMO"}, "demo\nForged", "srv", "Could not login to database DEMO",
       {"User name:     demo\\x0aForged\n"}},
      {{"-D", "-R6"}, serverharness::kUser, "srv " + sentAccount,
       sentAccount + " is not a valid Quendrix account or schema",
       {"Database name: DEMO\\x01\\x0aForged\n",
        "Server shutting down: DEMO\\x01\\x0aForged is not a valid Quendrix account"}},
  };
  std::vector<std::unique_ptr<WorkDir>> dirs;
  std::vector<std::future<Session>> runs;
  for (const Case& c : cases) {
    dirs.push_back(std::make_unique<WorkDir>());
    ASSERT_TRUE(dirs.back()->ready());
    runs.push_back(std::async(std::launch::async, [&c, &dir = *dirs.back()] {
      return runSession(dir, c.local, c.user, c.commandLine);
    }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.commandLine);
    const Session session = runs[i].get();
    const bool served = c.received == kCapsuleLines;
    if (served)
      EXPECT_EQ(session.received, kListenStart + kCapsuleLines);
    else
      EXPECT_THAT(session.received, HasSubstr(kListenStart + c.received));
    EXPECT_EQ(session.exitCode, served ? 0 : 255);
    for (const std::string& line : c.in) EXPECT_THAT(session.log, HasSubstr(line));
    EXPECT_THAT(session.log, Not(HasSubstr("\nForged")));
  }
}

// Bytes a client sends where a request should begin end the server with the bytes as sent to the
// client, and in the log with its control bytes shown, so that they begin no line of their own.
TEST(UnexpectedData, ReachesTheClientAsSentAndTheLogReadable) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  auto server = Server::listen(dir, {"-d", "-R6", "DEMO"});
  ASSERT_TRUE(server);
  server->client().sendPreamble(serverharness::kUser, serverharness::kPassword, "srv");
  ASSERT_EQ(server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs),
            kListenStart + kCapsuleLines);
  server->client().sendBytes("A\nServer shutting down: Forged");
  EXPECT_EQ(server->client().readUntilClosed(kAnswerWaitMs),
            "unexpected receive data:\nA\nServer shutting down: Forged");
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 255);
  const std::vector<std::string> logs = dir.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = readFile(logs[0]);
  EXPECT_THAT(log, HasSubstr("unexpected receive data:\nA\\x0aServer shutting down: Forged"));
  EXPECT_THAT(log, Not(HasSubstr("\nServer shutting down: Forged")));
}

// A FIFO would hold the open until someone writes to it, and the client with it.
TEST(PasswordFile, AFifoIsRefusedAtOnce) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const std::string fifo = dir.path() + "/password";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("QD_PASSWORD_FILE", fifo.c_str(), 1);
  auto server =
      Server::spawn(dir, {serverharness::kUser, "", "x", "DEMO", "-R6", "-P1"});
  unsetenv("QD_PASSWORD_FILE");
  ASSERT_TRUE(server);
  const std::string refusal = "Unable to read the password file named by QD_PASSWORD_FILE.";
  EXPECT_EQ(server->client().readBytes(9 + refusal.size(), kAnswerWaitMs), "START OK\n" + refusal);
  EXPECT_EQ(server->waitExit(kAnswerWaitMs), 255);
}

}  // namespace
