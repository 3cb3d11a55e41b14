// The lines a person at the server's terminal reads when it cannot listen, when no shutdown event
// can stop it, and when it ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "server/commandline.h"
#include "server/serverprocess.h"

namespace {

using shutdownevent::Problem;

// A listen that fails for a reason a person can act on names it; any other failure stays the
// I/O error that its system call's line explains.
TEST(TerminalLines, AListenThatFailsNamesThePortAndWhy) {
  const struct {
    int systemError;
    const char* reason;
  } cases[] = {
      {EADDRINUSE, "Port 5572 is in use by another program: -sPORT names another."},
      {EACCES, "Port 5572 is kept for privileged users: -sPORT names another."},
      {EMFILE, ""},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(listenFailureReason(5572, c.systemError), c.reason);
}

TEST(TerminalLines, AServerThatWatchesNoEventSaysWhyQdshutdownCannotStopIt) {
  const struct {
    const char* name;
    Problem problem;
    const char* line;
  } cases[] = {
      {"/Zeltovane_SHUTDOWN_EVENT", Problem::kMissing,
       "No shutdown event /Zeltovane_SHUTDOWN_EVENT exists: qdshutdown cannot stop this "
       "server.\n"},
      {"/qd-x", Problem::kForeign,
       "Shutdown event /qd-x ignored: the shutdown event belongs to another user: qdshutdown "
       "cannot stop this server.\n"},
      {"/qd-x", Problem::kOpenToOthers,
       "Shutdown event /qd-x ignored: the shutdown event is open to other users: qdshutdown "
       "cannot stop this server.\n"},
      {"", Problem::kBadName,
       "Shutdown event ignored: the event name is empty, longer than 200 characters or holds "
       "characters other than letters, digits, '.', '_' and '-': qdshutdown cannot stop this "
       "server.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(unwatchedEventLine(c.name, c.problem), c.line) << c.line;
}

// Every end is one line at the terminal, the log's shutdown line with its message's lines
// joined.
TEST(TerminalLines, TheShutdownLineIsOneLine) {
  const struct {
    const char* message;
    const char* line;
  } cases[] = {
      {kTerminatedText, "Server shutting down: Caught terminate signal\n"},
      {"Normal exit", "Server shutting down: Normal exit\n"},
      {kUnresponsiveText,
       "Server shutting down: The client is not responding to keep-alive pings. "
       "Disconnecting!\n"},
      {"...\n ZELTODIR environment variable not found.",
       "Server shutting down: ZELTODIR environment variable not found.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalShutdownLine(c.message), c.line) << c.line;
}

}  // namespace
