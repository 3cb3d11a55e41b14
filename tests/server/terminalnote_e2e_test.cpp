// A server started by hand that fails at start-up says why on its terminal as well as in its
// log; with standard error on anything but a terminal it stays silent, as a spawned server must.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "childprocess.h"
#include "serverharness.h"

namespace {

using serverharness::WorkDir;
using testing::HasSubstr;

using childprocess::Captured;

// Without ZELTODIR, whatever the environment of the tests holds.
[[noreturn]] void execServer(const WorkDir& dir, const std::vector<std::string>& words) {
  unsetenv("ZELTODIR");
  serverharness::execServer(dir, words, false);
}

// Standard error (and all else) on a pseudo-terminal.
Captured atTerminal(const WorkDir& dir, const std::vector<std::string>& words) {
  Captured run;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) execServer(dir, words);
  if (child < 0) return run;
  run.output = childprocess::drain(master);
  run.exitCode = childprocess::exitCodeOf(child);
  close(master);
  return run;
}

TEST(StartupFailureOnTerminal, TheFailureLinesReachATerminalAndNothingElse) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  childprocess::LoopbackPort taken;
  ASSERT_GT(taken.port(), 0);
  struct Case {
    std::vector<std::string> words;
    std::string lines;
  };
  const std::string noZeltoDir =
      "Server shutting down: ...\n ZELTODIR environment variable not found.";
  const Case cases[] = {
      {{}, noZeltoDir},
      // "-v" stands where the socket number goes: a spawned start without ZELTODIR.
      {{"-v"}, noZeltoDir},
      {{"0", "-s" + std::to_string(taken.port()), "-R6"},
       "server: listening on port: Address already in use\nServer shutting down: I/O error"},
  };
  for (const Case& c : cases) {
    const std::string words = testing::PrintToString(c.words);
    const Captured terminal = atTerminal(dir, c.words);
    EXPECT_EQ(terminal.exitCode, 255) << words;
    // The terminal turns each line end into CR LF.
    std::string shown;
    for (char ch : terminal.output)
      if (ch != '\r') shown += ch;
    EXPECT_THAT(shown, HasSubstr(c.lines)) << words;

    // Standard error on a pipe, standard output elsewhere.
    const Captured piped = childprocess::capture([&] { execServer(dir, c.words); }, false);
    EXPECT_EQ(piped.exitCode, 255) << words;
    EXPECT_EQ(piped.output, "") << words;
  }
  EXPECT_TRUE(dir.logFiles().empty()) << "no -d: the log is gone";
}

}  // namespace
