// Writes that wait a bounded time for room and then give up; see boundedwrite.h. Nothing here
// allocates or touches stdio: the bus-error handler runs it.
#include "server/boundedwrite.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace boundedwrite {

namespace {

// A poll that finds no room ends after a slice even so, since a descriptor may take a short
// text before it reports room (a socket's last segment, a terminal with fewer free characters
// than its wake-up mark).
constexpr int64_t kPollSliceMs = 20;

// A terminal that reports room has room for at least one character: a piece this small waits on
// a blocking description only where the terminal stops taking characters at that very moment.
constexpr size_t kPieceThatMayWait = 64;

enum class Room { kReported, kNotYet, kNever };

// Waits one slice at the most, never past the deadline.
Room roomWithin(int descriptor, int64_t deadlineMs) {
  const int64_t left = deadlineMs - monotonicMs();
  if (left <= 0) return Room::kNever;
  pollfd room{descriptor, POLLOUT, 0};
  const int ready = ::poll(&room, 1, static_cast<int>(std::min(left, kPollSliceMs)));
  if (ready != 1) return Room::kNotYet;
  if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Room::kNever;
  return (room.revents & POLLOUT) != 0 ? Room::kReported : Room::kNotYet;
}

// Until the descriptor reports room: false once the deadline passed or it never will.
bool awaitRoom(int descriptor, int64_t deadlineMs) {
  for (;;) {
    switch (roomWithin(descriptor, deadlineMs)) {
      case Room::kReported: return true;
      case Room::kNever: return false;
      case Room::kNotYet: break;
    }
  }
}

ssize_t putPiece(int descriptor, Put how, const char* bytes, size_t count) {
  switch (how) {
    case Put::kWriteNeverWaits: return ::write(descriptor, bytes, count);
    case Put::kWriteMayWait:
      return ::write(descriptor, bytes, std::min(count, kPieceThatMayWait));
    case Put::kSendNeverWaits:
      return ::send(descriptor, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  return -1;
}

// "/proc/self/fd/N", NUL-terminated, in `path`.
void pathOfDescriptor(int descriptor, char (&path)[32]) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  size_t used = 0;
  for (const char* at = kPrefix; *at; ++at) path[used++] = *at;
  char digits[12];
  size_t count = 0;
  for (unsigned value = static_cast<unsigned>(descriptor); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) path[used++] = digits[--count];
  path[used] = '\0';
}

// The terminal opened anew, as a description of the server's own that never waits; -1 where it
// cannot be opened again as the same terminal.
int reopenedNeverWaiting(int terminal) {
  struct stat shown {}, opened {};
  if (::fstat(terminal, &shown) != 0) return -1;
  char path[32];
  pathOfDescriptor(terminal, path);
  const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0 || (::fstat(own, &opened) == 0 && opened.st_rdev == shown.st_rdev)) return own;
  ::close(own);
  return -1;
}

}  // namespace

int64_t monotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void putUntil(int descriptor, Put how, std::string_view text, int64_t deadlineMs) {
  for (size_t done = 0; done < text.size();) {
    if (how == Put::kWriteMayWait && !awaitRoom(descriptor, deadlineMs)) return;
    const ssize_t n = putPiece(descriptor, how, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
    if (roomWithin(descriptor, deadlineMs) == Room::kNever) return;
  }
}

void writeToTerminal(int terminal, std::string_view text, int64_t waitMs) {
  const int64_t deadline = monotonicMs() + waitMs;
  const int own = reopenedNeverWaiting(terminal);
  if (own >= 0) {
    putUntil(own, Put::kWriteNeverWaits, text, deadline);
    ::close(own);
  } else {
    putUntil(terminal, Put::kWriteMayWait, text, deadline);
  }
}

}  // namespace boundedwrite
