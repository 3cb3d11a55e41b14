// The bus-error handler of the mapped database files. A file of its own because everything in it
// runs inside a signal handler.
//
// The handler makes these calls and no others, each async-signal-safe (POSIX, signal-safety(7)):
// open, read, fstat, close, write, send, poll, clock_gettime, pause, sigaction, sigemptyset,
// raise and _exit (its writes through boundedwrite, which keeps to the same); memchr, memmove and
// memcpy; and it reads and restores errno. The rest is code of ours on the handler's own stack,
// on the destinations settled before the handler was installed and on the file layer's table of
// open database files (lock-free atomics): no allocation, no stdio, no locks, and nothing static
// that the handler writes but one atomic flag, so threads that fault at once share no buffer.
#include "server/busfault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/qbx/interface/qbx.h"
#include "server/boundedwrite.h"
#include "server/commandline.h"
#include "server/serverprocess.h"

namespace busfault {

namespace {

// Where the handler's lines go and the account its text names, settled when the watch begins:
// the handler asks nothing.
struct Destinations {
  int terminal = -1;  // the terminal the server was started from, when the log took its place
  int client = -1;
  char account[80] = "the server's account";
};
Destinations destinations;

// A line built in a fixed buffer, cut at its size; the room holds a path and the texts below.
class Line {
 public:
  Line& operator<<(std::string_view text) {
    for (char c : text)
      if (used_ < sizeof text_) text_[used_++] = c;
    return *this;
  }
  std::string_view text() const { return {text_, used_}; }

 private:
  char text_[PATH_MAX + 512];
  size_t used_ = 0;
};

// The most the client's text waits for room in a send buffer that the rows before it filled.
constexpr int64_t kClientTextWaitMs = 2000;

// The value of a digit in `base` (10, or 16 in lower case as the kernel writes it); `base` for
// a character that is none.
unsigned digitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return base;
}

bool number(const char*& at, const char* end, unsigned base, uint64_t* value) {
  *value = 0;
  const char* const start = at;
  for (unsigned digit; at < end && (digit = digitValue(*at, base)) < base; ++at)
    *value = *value * base + digit;
  return at > start;
}

bool takes(const char*& at, const char* end, char expected) {
  if (at >= end || *at != expected) return false;
  ++at;
  return true;
}

void skipBlanks(const char*& at, const char* end) {
  while (at < end && *at == ' ') ++at;
}

// Skips one field and the blanks after it.
void skipField(const char*& at, const char* end) {
  while (at < end && *at != ' ') ++at;
  skipBlanks(at, end);
}

enum class LineShows { AnotherMapping, TheMapping, TheMappingCut };

// One line of the maps text, without its line end: "start-end perms offset major:minor inode
// path", the numbers but the inode in hexadecimal, the path absent for memory of no file.
LineShows readLine(const char* line, size_t length, uintptr_t address, Mapping* found) {
  const char* at = line;
  const char* const end = line + length;
  uint64_t first = 0, last = 0;
  if (!number(at, end, 16, &first) || !takes(at, end, '-') || !number(at, end, 16, &last) ||
      address < first || address >= last)
    return LineShows::AnotherMapping;
  skipBlanks(at, end);
  skipField(at, end);  // perms
  skipField(at, end);  // offset
  uint64_t major = 0, minor = 0, inode = 0;
  if (!number(at, end, 16, &major) || !takes(at, end, ':') || !number(at, end, 16, &minor) ||
      !takes(at, end, ' ') || !number(at, end, 10, &inode))
    return LineShows::TheMappingCut;
  skipBlanks(at, end);
  const size_t pathLength = static_cast<size_t>(end - at);
  if (pathLength >= sizeof found->path) return LineShows::TheMappingCut;
  found->device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
  found->inode = inode;
  const bool isFile = pathLength > 0 && *at == '/';
  const size_t kept = isFile ? pathLength : 0;
  std::memcpy(found->path, at, kept);
  found->path[kept] = '\0';
  return LineShows::TheMapping;
}

// The mapping of a database file the engine has open, or of the shared index (-shm) of one, that
// holds `address`, if one does.
bool databaseFileAt(uintptr_t address, Mapping* found) {
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return false;
  const bool mapped = findMapping(maps, address, found);
  ::close(maps);
  return mapped && found->path[0] != '\0' && qbx::isOpenDatabaseFile(found->device, found->inode);
}

[[noreturn]] void endForTheFile(const char* path) {
  Line message;
  message << "A database file of the account " << destinations.account
          << " is shorter than the server's mapping of it: it was truncated or copied over "
             "while in use.";
  Line log;
  log << "server: bus error reading the mapped database file " << path
      << "\nServer shutting down: " << message.text() << "\n";
  // The log is a file: it takes the lines whole at once.
  boundedwrite::putUntil(2, boundedwrite::Put::kWriteNeverWaits, log.text(),
                         boundedwrite::monotonicMs());
  if (destinations.terminal >= 0) boundedwrite::writeToTerminal(destinations.terminal, log.text());
  if (destinations.client >= 0)
    boundedwrite::putUntil(destinations.client, boundedwrite::Put::kSendNeverWaits,
                           message.text(), boundedwrite::monotonicMs() + kClientTextWaitMs);
  // The engine stopped in the middle of a page: nothing of it may run again, not even its
  // clean-up, so the process ends here and the log stays as the record of why.
  ::_exit(kExitDatabaseFileTruncated);
}

// The signal is blocked while its handler runs: raised again under the default action, it ends
// the process as soon as the handler returns, whether a process sent it or a fault raised it.
void endAsWithoutTheWatch(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

std::atomic<bool> reporting{false};

void onBusError(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  // Only the kernel's fault for an address past a file's end (a process that sends the signal
  // gives a code of 0 or less; a memory error gives BUS_MCEERR_*).
  if (info->si_code == BUS_ADRERR) {
    // The first thread to fault reports and ends the process; another one waits for that end.
    if (reporting.exchange(true)) {
      for (;;) ::pause();
    }
    Mapping mapping;
    if (databaseFileAt(reinterpret_cast<uintptr_t>(info->si_addr), &mapping))
      endForTheFile(mapping.path);
  }
  endAsWithoutTheWatch(signal);
  errno = savedErrno;
}

bool isTerminalApartFromTheLog(int descriptor) {
  struct stat terminal, current;
  return descriptor >= 0 && isatty(descriptor) == 1 && fstat(descriptor, &terminal) == 0 &&
         fstat(2, &current) == 0 &&
         (terminal.st_dev != current.st_dev || terminal.st_ino != current.st_ino);
}

void noteAccount(const Text* name) {
  const std::string_view account = name ? std::string_view(name->chars()) : std::string_view();
  if (!qbx::isAccountName(account) || account.size() >= sizeof destinations.account) return;
  std::memcpy(destinations.account, account.data(), account.size());
  destinations.account[account.size()] = '\0';
}

}  // namespace

bool findMapping(int descriptor, uintptr_t address, Mapping* found) {
  // Holds the longest line of a path that fits a Mapping; a longer line holds no answer.
  char text[PATH_MAX + 256];
  size_t held = 0;
  bool skipping = false;  // in the rest of a line longer than the room
  for (;;) {
    const ssize_t n = ::read(descriptor, text + held, sizeof text - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0)  // the last line may have no line end
      return !skipping && held > 0 &&
             readLine(text, held, address, found) == LineShows::TheMapping;
    held += static_cast<size_t>(n);
    size_t start = 0;
    for (const char* lineEnd;
         (lineEnd = static_cast<const char*>(std::memchr(text + start, '\n', held - start)));
         start = static_cast<size_t>(lineEnd - text) + 1) {
      if (skipping) {
        skipping = false;
        continue;
      }
      switch (readLine(text + start, static_cast<size_t>(lineEnd - (text + start)), address,
                       found)) {
        case LineShows::AnotherMapping: break;
        case LineShows::TheMapping: return true;
        case LineShows::TheMappingCut: return false;
      }
    }
    if (start == 0 && held == sizeof text) {
      if (!skipping && readLine(text, held, address, found) != LineShows::AnotherMapping)
        return false;
      skipping = true;
      held = 0;
      continue;
    }
    std::memmove(text, text + start, held - start);
    held -= start;
  }
}

void watchMappedFiles(const ServerProcess& process) {
  destinations.terminal = isTerminalApartFromTheLog(process.savedStderr) ? process.savedStderr : -1;
  destinations.client = process.socketNumber;
  noteAccount(serverSettings().databaseName.get());
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace busfault
