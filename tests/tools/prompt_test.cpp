// qbxadmin's prompts on a terminal: a new password asked twice, never echoed, the terminal's echo
// back on afterwards; and the sql prompt, which says first how a statement ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qbxadmintest.h"

namespace {

using qbxadmintest::TempRoot;
using testing::HasSubstr;

// Reads what the terminal shows until `expected` appears or a second passes.
std::string readUntil(int master, const std::string& expected, std::string* seen) {
  char buffer[256];
  while (seen->find(expected) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen->append(buffer, static_cast<size_t>(n));
  }
  return *seen;
}

struct TerminalRun {
  int exitCode = -1;
  std::string shown;  // everything the terminal displayed
  bool echoAfter = false;
};

// What the terminal shows before the program asks for the next line, and the line typed then.
struct Exchange {
  std::string awaited;
  std::string typed;
};

// qbxadmin --root ROOT with `words` on a pseudo-terminal, each line typed once its exchange's
// text has shown.
TerminalRun atTerminal(const TempRoot& root, const std::vector<std::string>& words,
                       const std::vector<Exchange>& exchanges) {
  TerminalRun run;
  std::vector<std::string> all = {QD_QBXADMIN, "--root", root.path()};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : all) argv.push_back(word.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    execv(argv[0], argv.data());
    _exit(122);
  }
  if (child < 0) return run;
  for (const Exchange& exchange : exchanges) {
    readUntil(master, exchange.awaited, &run.shown);
    const std::string line = exchange.typed + "\n";
    write(master, line.data(), line.size());
  }
  readUntil(master, "\n", &run.shown);
  // A child that still waits for input would hang the test: it gets ten seconds.
  int status = 0;
  for (int tries = 0; waitpid(child, &status, WNOHANG) == 0; ++tries) {
    if (tries == 100) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(100 * 1000);
  }
  std::string rest;
  readUntil(master, "\x04", &rest);  // whatever is left; the child has ended
  run.shown += rest;
  struct termios settings {};
  run.echoAfter = tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  close(master);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TerminalRun addUserAtTerminal(const TempRoot& root, const std::string& first,
                              const std::string& second) {
  return atTerminal(root, {"user", "add", "ACME", "eve"},
                    {{"New password for eve: ", first}, {"Retype the password: ", second}});
}

class PasswordPrompt : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(root_.qbxadmin({"create-account", "ACME"}).exitCode, 0); }
  TempRoot root_;
};

TEST_F(PasswordPrompt, AsksTwiceWithoutEchoAndRestoresTheTerminal) {
  const auto run = addUserAtTerminal(root_, "typed-Secret-7", "typed-Secret-7");
  EXPECT_EQ(run.exitCode, 0) << run.shown;
  EXPECT_THAT(run.shown, HasSubstr("Retype the password: "));
  EXPECT_EQ(run.shown.find("typed-Secret-7"), std::string::npos) << run.shown;
  EXPECT_TRUE(run.echoAfter);
  EXPECT_THAT(root_.qbxadmin({"user", "list", "ACME"}).out, HasSubstr("eve"));
}

TEST_F(PasswordPrompt, RefusesTwoDifferentPasswords) {
  const auto run = addUserAtTerminal(root_, "typed-Secret-7", "typed-Secret-8");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.shown, HasSubstr("the two passwords differ"));
  EXPECT_THAT(root_.qbxadmin({"user", "list", "ACME"}).out, testing::Not(HasSubstr("eve")));
}

// A user name may hold any byte: the prompt and the answer show its control bytes as \xNN.
TEST_F(PasswordPrompt, ShowsTheControlBytesOfTheUserItAsksFor) {
  const auto run = atTerminal(root_, {"user", "add", "ACME", "e\x1b[2Jv\xc2\x9b" "e"},
                              {{"New password for ", "typed-Secret-7"},
                               {"Retype the password: ", "typed-Secret-7"}});
  EXPECT_EQ(run.exitCode, 0) << run.shown;
  EXPECT_THAT(run.shown, HasSubstr("New password for e\\x1b[2Jv\\xc2\\x9be: "));
  EXPECT_THAT(run.shown, HasSubstr("added the user e\\x1b[2Jv\\xc2\\x9be"));
  EXPECT_EQ(run.shown.find('\x1b'), std::string::npos) << run.shown;
  EXPECT_EQ(run.shown.find('\x9b'), std::string::npos) << run.shown;
}

TEST(SqlPrompt, SaysHowAStatementEndsBeforeTheFirstPrompt) {
  TempRoot root;
  ASSERT_EQ(root.qbxadmin({"create-account", "OPEN", "--login", "none"}).exitCode, 0);
  const auto run = atTerminal(root, {"sql", "OPEN"},
                              {{"OPEN> ", "SELECT 6 * 7 AS X"}, {"   -> ", ";"}, {"OPEN> ", "quit"}});
  EXPECT_EQ(run.exitCode, 0) << run.shown;
  const size_t intro = run.shown.find("Each statement ends with a ; at the end of a line");
  EXPECT_LT(intro, run.shown.find("OPEN> ")) << run.shown;
  EXPECT_THAT(run.shown, HasSubstr("42")) << "a ; on a line of its own ends the statement";
}

}  // namespace
