// qdshutdown: creates the servers' named shutdown event, signals it to stop every server of this
// user that watches it, or removes it. Every refusal is said and ends with a non-zero code, since
// a signal that no server honours would otherwise pass for a stopped service.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "server/shutdownevent.h"

namespace {

// Turns at most one command-line word into an action, takes the event's name from the environment
// and carries the action out through the shutdownevent functions. main goes in a fixed order: the
// action, the help text, the name, the call, the report; a failure at one step ends the run before
// the next. A wrong command line and a refusal return different codes, so a script can tell a
// typing mistake from an event that could not be used. Success is reported on stdout, refusals on
// stderr.
constexpr int kUsageError = 2;
constexpr int kRefused = 1;

enum class Action : uint8_t { kSignal, kCreate, kRemove, kHelp };

struct ActionWord {
  const char* word;
  Action action;
};

constexpr ActionWord kActionWords[] = {
    {"--create", Action::kCreate},
    {"--clear", Action::kRemove},
    {"--help", Action::kHelp},
    {"-h", Action::kHelp},
};

// What each action did, as the words before and after the event's name.
struct Outcome {
  Action action;
  const char* before;
  const char* after;
};

// kHelp has no row, because main prints the usage and returns before it looks here. An action
// without a row would succeed in silence.
constexpr Outcome kOutcomes[] = {
    {Action::kSignal, "signalled the shutdown event ",
     ": every server of this user that watches it stops"},
    {Action::kCreate, "the shutdown event ",
     " is ready, open to its owner only: servers started from now on watch it"},
    {Action::kRemove, "removed the shutdown event ",
     ": servers that watched it can no longer be stopped this way"},
};

constexpr const char* kUsage =
    "usage: qdshutdown [--create | --clear]\n"
    "  without a word: stops every server of this user that watches the shutdown event\n"
    "  --create: makes the event, unsignalled (run once before the first server)\n"
    "  --clear:  removes the event\n"
    "  The event's name is /Zeltovane_SHUTDOWN_EVENT, or QD_SHUTDOWN_EVENT when that is set.\n"
    "  Exit code: 0 done, 1 refused (no event, an event of another user or open to others, a\n"
    "  bad name, a failed system call), 2 a wrong command line.\n";

std::optional<Action> actionOf(int argc, char** argv) {
  // argc counts the program's own name too, so 1 means that no word was typed.
  if (argc == 1) return Action::kSignal;
  if (argc > 2) return std::nullopt;
  for (const ActionWord& entry : kActionWords)
    if (std::strcmp(argv[1], entry.word) == 0) return entry.action;
  return std::nullopt;
}

// What was wrong with a command line that names no action, before the usage.
void sayWhatIsWrong(int argc, char** argv) {
  if (argc > 2)
    std::fprintf(stderr, "qdshutdown: %s is a word too many: qdshutdown takes one at most\n",
                 argv[2]);
  else
    std::fprintf(stderr, "qdshutdown: %s is no option of qdshutdown\n", argv[1]);
}

// Only kSignal reaches the last line in practice: main has answered kHelp before it calls this.
shutdownevent::Problem run(Action action, const std::string& name) {
  switch (action) {
    case Action::kCreate:
      return shutdownevent::create(name);
    case Action::kRemove:
      return shutdownevent::remove(name);
    case Action::kSignal:
    case Action::kHelp:
      break;
  }
  return shutdownevent::signal(name);
}

int refuse(const std::string& name, shutdownevent::Problem problem) {
  // Saved first, because the fprintf calls below may change errno before strerror reads it. It is
  // printed for kSystem alone.
  const int error = errno;
  std::fprintf(stderr, "qdshutdown: %s: %s", name.c_str(), shutdownevent::problemText(problem));
  if (problem == shutdownevent::Problem::kSystem) std::fprintf(stderr, " (%s)", std::strerror(error));
  if (problem == shutdownevent::Problem::kMissing)
    std::fprintf(stderr, "; create it with qdshutdown --create before starting the servers");
  if (problem == shutdownevent::Problem::kForeign || problem == shutdownevent::Problem::kOpenToOthers)
    std::fprintf(stderr, "; the servers ignore it");
  std::fprintf(stderr, ".\n");
  return kRefused;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Action> action = actionOf(argc, argv);
  if (!action) {
    sayWhatIsWrong(argc, argv);
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  if (*action == Action::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::optional<std::string> name = shutdownevent::nameFromEnvironment();
  // Without a usable name there is none to show, so the message names the environment variable
  // instead.
  if (!name) return refuse(shutdownevent::kNameVariable, shutdownevent::Problem::kBadName);
  const shutdownevent::Problem problem = run(*action, *name);
  if (problem != shutdownevent::Problem::kNone) return refuse(*name, problem);
  // Reached after success only, since a problem has already returned through refuse.
  for (const Outcome& outcome : kOutcomes)
    if (outcome.action == *action)
      std::printf("qdshutdown: %s%s%s.\n", outcome.before, name->c_str(), outcome.after);
  return 0;
}
