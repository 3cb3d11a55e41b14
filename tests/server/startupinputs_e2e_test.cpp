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

Session runSession(const WorkDir& dir, const std::string& remoteWords) {
  Session session;
  auto server = Server::listen(dir, kLocalWords);
  if (!server) return session;
  server->client().sendPreamble(serverharness::kUser, serverharness::kPassword,
                                "exec qdodbcsrv DEMO -R6 " + remoteWords);
  session.received = server->client().readBytes(10 + kCapsuleLines.size(), kAnswerWaitMs);
  server->client().close();
  session.exitCode = server->waitExit(kAnswerWaitMs);
  const std::vector<std::string> logs = dir.logFiles();
  if (logs.size() == 1) session.log = readFile(logs[0]);
  return session;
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
