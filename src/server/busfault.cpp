// The bus-error handler of the mapped database files. Only calls that are safe in a signal
// handler run here: no allocation, no stdio, no locks, fixed buffers.
#include "server/busfault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "server/serverprocess.h"

namespace busfault {

namespace {

// Where the handler's lines go, settled when the watch begins: the handler asks nothing.
struct Destinations {
  int terminal = -1;  // the terminal the server was started from, when the log took its place
  int client = -1;
};
Destinations destinations;

// A line built in a fixed buffer, cut at its size.
class Line {
 public:
  Line& operator<<(const char* text) {
    while (*text && used_ < sizeof text_) text_[used_++] = *text++;
    return *this;
  }
  const char* data() const { return text_; }
  size_t size() const { return used_; }

 private:
  char text_[PATH_MAX + 256];
  size_t used_ = 0;
};

void writeAll(int descriptor, const Line& line) {
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The text of /proc/self/maps into `buffer`; its length (0 when it cannot be read).
size_t readMaps(char* buffer, size_t room) {
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return 0;
  size_t length = 0;
  while (length < room) {
    const ssize_t n = ::read(maps, buffer + length, room - length);
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  ::close(maps);
  return length;
}

bool hexValue(const char*& at, const char* end, uintptr_t* value) {
  *value = 0;
  const char* start = at;
  for (; at < end; ++at) {
    const char c = *at;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) break;
    *value = *value * 16 + static_cast<uintptr_t>(digit);
  }
  return at > start;
}

// Skips one field and the blanks after it.
void skipField(const char*& at, const char* end) {
  while (at < end && *at != ' ') ++at;
  while (at < end && *at == ' ') ++at;
}

void onBusError(int signal, siginfo_t* info, void*) {
  static char maps[1 << 18];
  char path[PATH_MAX];
  const size_t length = readMaps(maps, sizeof maps);
  if (!fileMappedAt(maps, length, reinterpret_cast<uintptr_t>(info->si_addr), path,
                    sizeof path)) {
    // Not a mapped file's page: the fault repeats under the default action, as before.
    ::signal(signal, SIG_DFL);
    return;
  }
  Line message;
  message << "The database file " << path
          << " is shorter than the server's mapping of it: it was truncated or copied over "
             "while in use.";
  Line log;
  log << "\nserver: bus error reading a mapped database file\nServer shutting down: "
      << message.data() << "\n";
  writeAll(2, log);
  if (destinations.terminal >= 0) writeAll(destinations.terminal, log);
  if (destinations.client >= 0)
    (void)::send(destinations.client, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // The engine stopped in the middle of a page: nothing of it may run again, not even its
  // clean-up, so the process ends here and the log stays as the record of why.
  ::_exit(kExitDatabaseFileTruncated);
}

bool isTerminalApartFromTheLog(int descriptor) {
  struct stat terminal, current;
  return descriptor >= 0 && isatty(descriptor) == 1 && fstat(descriptor, &terminal) == 0 &&
         fstat(2, &current) == 0 &&
         (terminal.st_dev != current.st_dev || terminal.st_ino != current.st_ino);
}

}  // namespace

bool fileMappedAt(const char* maps, size_t length, uintptr_t address, char* path, size_t room) {
  const char* const end = maps + length;
  for (const char* line = maps; line < end;) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
    if (!lineEnd) lineEnd = end;
    const char* at = line;
    uintptr_t first = 0, last = 0;
    if (hexValue(at, lineEnd, &first) && at < lineEnd && *at++ == '-' &&
        hexValue(at, lineEnd, &last) && first <= address && address < last) {
      while (at < lineEnd && *at == ' ') ++at;
      for (int field = 0; field < 4; ++field) skipField(at, lineEnd);  // perms offset dev inode
      const size_t size = static_cast<size_t>(lineEnd - at);
      if (size == 0 || *at != '/' || size >= room) return false;
      std::memcpy(path, at, size);
      path[size] = '\0';
      return true;
    }
    line = lineEnd + 1;
  }
  return false;
}

void watchMappedFiles(const ServerProcess& process) {
  destinations.terminal = isTerminalApartFromTheLog(process.savedStderr) ? process.savedStderr : -1;
  destinations.client = process.socketNumber;
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace busfault
