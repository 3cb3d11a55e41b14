// A server started by hand says on its terminal what its words were read as, why it failed at
// start-up and where it listens, as well as in its log; with standard error on anything but a
// terminal it stays silent, as a spawned server must.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "server/commandline.h"
#include "server/shutdownevent.h"
#include "serverharness.h"

namespace {

using serverharness::WorkDir;
using testing::HasSubstr;

using childprocess::Captured;

// With ZELTODIR (naming the work directory) only when asked for, whatever the environment of
// the tests holds; standard input and descriptor 3 are never the client's socket.
[[noreturn]] void execByHand(const WorkDir& dir, const std::vector<std::string>& words,
                             bool withZeltoDir = false) {
  unsetenv("ZELTODIR");
  const int nothing = open("/dev/null", O_RDONLY);
  if (nothing > 0) dup2(nothing, 0);
  if (nothing > 0) dup2(nothing, 3);
  serverharness::execServer(dir, words, withZeltoDir);
}

// Without the CR that the terminal puts before each line end.
std::string asWritten(const std::string& shown) {
  std::string text;
  for (char ch : shown)
    if (ch != '\r') text += ch;
  return text;
}

// Standard error (and all else) on a pseudo-terminal.
Captured atTerminal(const WorkDir& dir, const std::vector<std::string>& words,
                    bool withZeltoDir = false) {
  Captured run;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) execByHand(dir, words, withZeltoDir);
  if (child < 0) return run;
  run.output = asWritten(childprocess::drain(master));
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
    bool withZeltoDir;
    std::string lines;  // all that the terminal shows
    int exitCode;
    std::string piped;  // all that standard output and error show on a pipe
  };
  // One line on the terminal, though the log's text goes on from a debug line.
  const std::string noZeltoDir = "Server shutting down: ZELTODIR environment variable not found.\n";
  const std::string usage = commandLineUsage();
  const std::string port = std::to_string(taken.port());
  const Case cases[] = {
      {{}, false, usage + noZeltoDir, 255, ""},
      // Help is answered before anything else is read, piped as well.
      {{"--help"}, false, usage, 0, usage},
      {{"-h"}, true, usage, 0, usage},
      // A word ignored is said in one line with what the server does instead, and it does so.
      {{"0", "-sabc", "-R6"}, false,
       "-sabc is not read as -s, for no number follows it, and is ignored; serving in spawned "
       "mode\n" +
           noZeltoDir,
       255, ""},
      {{"0", "-S5555", "-R6"}, false,
       "-S5555 is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n" +
           noZeltoDir,
       255, ""},
      // A value the setting does not take as written.
      {{"0", "-P0", "-R6"}, false,
       "-P0: 0 is taken as 1, the shortest check interval\n" + noZeltoDir, 255, ""},
      // "-s5555" stands where the socket number goes: a spawned start.
      {{"-s5555", "-R6"}, false,
       "-s5555: the first word is always the socket number; no number, read as 0, so standard "
       "input\n" +
           usage + noZeltoDir,
       255, ""},
      // What to do about a failed call first, then the log's lines of it.
      {{}, true,
       usage +
           "Descriptor 0 (standard input) is not the client's socket: spawned mode serves the "
           "client connected on the descriptor that the first word names.\n"
           "server: opening fd: Socket operation on non-socket\n"
           "Server shutting down: I/O error\n",
       255, ""},
      {{"3", "-R6"}, true,
       "Descriptor 3 is not the client's socket: spawned mode serves the client connected on "
       "the descriptor that the first word names.\n"
       "server: opening fd: Socket operation on non-socket\n"
       "Server shutting down: I/O error\n",
       255, ""},
      // A port it cannot listen on: it never says that it listens.
      {{"0", "-s" + port, "-R6"}, false,
       "Port " + port + " is in use by another program: -sPORT names another.\nserver: " +
           "listening on port " + port + ": Address already in use\nServer shutting down: I/O " +
           "error\n",
       255, ""},
  };
  for (const Case& c : cases) {
    const std::string words = testing::PrintToString(c.words) + (c.withZeltoDir ? " ZELTODIR" : "");
    const Captured terminal = atTerminal(dir, c.words, c.withZeltoDir);
    EXPECT_EQ(terminal.exitCode, c.exitCode) << words;
    EXPECT_EQ(terminal.output, c.lines) << words;

    const Captured piped =
        childprocess::capture([&] { execByHand(dir, c.words, c.withZeltoDir); }, true);
    EXPECT_EQ(piped.exitCode, c.exitCode) << words;
    EXPECT_EQ(piped.output, c.piped) << words;
  }
  EXPECT_TRUE(dir.logFiles().empty()) << "no -d: the log is gone, and help made none";
}

std::string contentOf(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The log of a failed socket call ends as every failed system call's does, with the call's
// line and "I/O error"; what a person can do about it is for the terminal, where the log's
// reader is a person at the terminal too.
TEST(StartupFailureOnTerminal, AFailedSocketCallEndsTheLogWithIOError) {
  childprocess::LoopbackPort taken;
  ASSERT_GT(taken.port(), 0);
  const std::string port = std::to_string(taken.port());
  const struct {
    std::vector<std::string> words;
    bool withZeltoDir;
    std::string ending;  // the log's last lines
  } cases[] = {
      {{"0", "-s" + port, "-R6", "-d"}, false,
       "\nserver: listening on port " + port +
           ": Address already in use\nServer shutting down: I/O error\n"},
      {{"0", "-R6", "-d"}, true,
       "Descriptor 0 (standard input) is not the client's socket: spawned mode serves the "
       "client connected on the descriptor that the first word names.\n\nserver: opening fd: "
       "Socket operation on non-socket\nServer shutting down: I/O error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    WorkDir dir;
    ASSERT_TRUE(dir.ready());
    const Captured piped =
        childprocess::capture([&] { execByHand(dir, c.words, c.withZeltoDir); }, true);
    EXPECT_EQ(piped.exitCode, 255);
    const std::vector<std::string> logs = dir.logFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(contentOf(logs[0]), testing::EndsWith(c.ending));
  }
}

// A port outside 1-65535 is refused before anything listens, in one line on a terminal and in
// the log (kept by -d), with no word of listening: the socket layer would have taken its low
// 16 bits, another port than the one announced.
TEST(StartupFailureOnTerminal, APortOutOfRangeIsRefusedInOneLine) {
  const struct {
    const char* word;
    const char* port;  // as the refusal names it
    const char* note;  // the line before it
  } cases[] = {{"-s65536", "65536", ""},
               {"-s99999", "99999", ""},
               {"-s85541", "85541", ""},
               {"-s-1", "-1", ""},
               {"-s2147483648", "2147483647",
                "-s2147483648: read as 2147483647, the nearest 32-bit number\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    WorkDir dir;
    ASSERT_TRUE(dir.ready());
    const std::string refusal = std::string("Server shutting down: Port ") + c.port +
                                " is out of range: -sPORT listens on a port from 1 to 65535.\n";
    const std::vector<std::string> words = {"0", c.word, "-R6", "-d"};
    const Captured terminal = atTerminal(dir, words);
    EXPECT_EQ(terminal.exitCode, 255);
    EXPECT_EQ(terminal.output, c.note + refusal);
    const Captured piped = childprocess::capture([&] { execByHand(dir, words); }, true);
    EXPECT_EQ(piped.exitCode, 255);
    EXPECT_EQ(piped.output, "");
    const std::vector<std::string> logs = dir.logFiles();
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string& log : logs) {
      const std::string logged = contentOf(log);
      EXPECT_THAT(logged, HasSubstr("\n" + refusal)) << logged;
      EXPECT_THAT(logged, testing::Not(HasSubstr("Listening"))) << logged;
    }
  }
}

// The version is said on the terminal and in the log, which it keeps; never on a pipe, which a
// spawned server's standard output may be.
TEST(StartupFailureOnTerminal, TheVersionReachesATerminalAndTheLog) {
  const std::string version = "Qd/ODBC Server Version 3.7\n";
  {
    WorkDir dir;
    ASSERT_TRUE(dir.ready());
    const Captured terminal = atTerminal(dir, {"0", "-v"});
    EXPECT_EQ(terminal.exitCode, 0);
    EXPECT_EQ(terminal.output, version);
    const std::vector<std::string> logs = dir.logFiles();
    ASSERT_EQ(logs.size(), 1u);
    std::ifstream log(logs[0]);
    const std::string logged((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.rfind(version, 0), 0u) << logged;
  }
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const Captured piped = childprocess::capture([&] { execByHand(dir, {"0", "-v"}); }, true);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.output, "");
}

// What the terminal shows until it holds `wanted` or the wait ends.
std::string shownUntil(int master, const std::string& wanted) {
  std::string shown;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(serverharness::kAnswerWaitMs);
  while (asWritten(shown).find(wanted) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    char buffer[256];
    if (poll(&ready, 1, 200) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return asWritten(shown);
}

std::string noEventLine() {
  return "No shutdown event " + serverharness::shutdownEventName() +
         " exists: qdshutdown cannot stop this server.\n";
}

// A listening server says on its terminal that it waits, as its log does, and where no shutdown
// event exists, that qdshutdown cannot stop it.
TEST(StartupFailureOnTerminal, AListeningServerSaysSoOnItsTerminal) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  serverharness::PortReservation reserved;
  const std::string line = "Listening on port " + std::to_string(reserved.port()) + "...\n";
  // Named before the fork, which would otherwise name the event by the child's process id.
  const std::string noEvent = noEventLine();
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) execByHand(dir, {"0", "-s" + std::to_string(reserved.port()), "-R6", "-d"});
  ASSERT_GT(child, 0);
  const std::string shown = shownUntil(master, line + noEvent);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
  EXPECT_EQ(shown, line + noEvent);
  const std::vector<std::string> logs = dir.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  std::ifstream log(logs[0]);
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(logged, HasSubstr("\n" + line));
  EXPECT_THAT(logged, testing::Not(HasSubstr("qdshutdown cannot"))) << "a line for the terminal";
}

// A server stopped by qdshutdown or by a signal says its end on the terminal it was started at,
// in the log's words. One whose terminal holds its output (Ctrl-S) ends as soon: the line that
// cannot go at once is dropped, and the terminal shows nothing more once it flows again.
TEST(StartupFailureOnTerminal, AStoppedServerSaysItsEndOnItsTerminalUnlessItIsHeld) {
  const std::string end = "Server shutting down: Caught terminate signal\n";
  for (const bool byEvent : {false, true}) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(byEvent ? "qdshutdown" : "SIGTERM") + (held ? ", held" : ""));
      WorkDir dir;
      ASSERT_TRUE(dir.ready());
      const std::string event = serverharness::shutdownEventName();
      if (byEvent) {
        ASSERT_EQ(shutdownevent::create(event), shutdownevent::Problem::kNone);
      }
      serverharness::PortReservation reserved;
      const std::string listening = "Listening on port " + std::to_string(reserved.port()) +
                                    "...\n" + (byEvent ? "" : noEventLine());
      int master = -1;
      const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
      if (child == 0) execByHand(dir, {"0", "-s" + std::to_string(reserved.port()), "-R6"});
      ASSERT_GT(child, 0);
      std::string shown = shownUntil(master, listening);
      const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
      if (held) {
        EXPECT_EQ(tcflow(terminal, TCOOFF), 0);
      }
      if (byEvent) {
        const std::string tool = std::string(shutdownevent::kNameVariable) + "=" + event + " " +
                                 QD_SHUTDOWN_TOOL + " >/dev/null";
        EXPECT_EQ(std::system(tool.c_str()), 0);
      } else {
        kill(child, SIGTERM);
      }
      // Killed (-1) where it still runs long after: a held server waited for the terminal.
      EXPECT_EQ(childprocess::exitCodeOf(child), 15);
      if (held) tcflow(terminal, TCOON);
      close(terminal);
      shown += asWritten(childprocess::drain(master));
      close(master);
      if (byEvent) shutdownevent::remove(event);
      EXPECT_EQ(shown, listening + (held ? "" : end));
    }
  }
}

// A terminal whose buffer is full as the server ends (a slow remote terminal, what the server
// wrote before still on its way) gets the end line whole once its reader takes what was there.
TEST(StartupFailureOnTerminal, AFullTerminalGetsTheEndLineWholeOnceItsReaderMakesRoom) {
  const std::string end = "Server shutting down: Caught terminate signal\n";
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  serverharness::PortReservation reserved;
  const std::string listening =
      "Listening on port " + std::to_string(reserved.port()) + "...\n" + noEventLine();
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  // -d keeps the log, whose shutdown line comes just before the terminal's.
  if (child == 0) execByHand(dir, {"0", "-s" + std::to_string(reserved.port()), "-R6", "-d"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(asWritten(shownUntil(master, listening)), listening);
  const size_t filled = childprocess::fillTerminal(ptsname(master));
  ASSERT_GT(filled, 0u);
  kill(child, SIGTERM);
  // A reader that comes a little after the server began to write its line, and takes little at
  // a time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::vector<std::string> logs = dir.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  while (contentOf(logs[0]).find(end) == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string shown;
  while (!shown.ends_with(end) && std::chrono::steady_clock::now() < until) {
    pollfd ready{master, POLLIN, 0};
    char piece[512];
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = read(master, piece, sizeof piece);
    if (n <= 0) break;
    shown += asWritten(std::string(piece, static_cast<size_t>(n)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(childprocess::exitCodeOf(child), 15);
  close(master);
  EXPECT_EQ(shown.find_first_not_of('f'), filled) << "what the terminal held before, whole";
  EXPECT_EQ(shown.substr(std::min(filled, shown.size())), end);
}

}  // namespace
