// BSD socket calls behind the comms library. Interrupted calls are retried here, so that no
// caller mistakes a signal for a socket that would block or failed.
#include "transport/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>

static_assert(sockets::kConnectionReset == ECONNRESET);

namespace sockets {

namespace {

// The wake-up's eventfd, -1 until it is opened; never read, so that it stays readable once
// raised.
std::atomic<int> wakeUpDescriptor{-1};

int wakeUp() { return wakeUpDescriptor.load(std::memory_order_acquire); }

int clampedMilliseconds(int64_t milliseconds) {
  return static_cast<int>(std::min<int64_t>(milliseconds, INT32_MAX));
}

// One wait for the socket's `events`, and with `wakeable` for the wake-up as well: 1 the socket
// is ready, kWoken, 0 time-out, -1 failure. A negative time waits without limit. The socket
// wins over the wake-up, so that what has arrived is still read.
int pollSocket(int socket, short events, int milliseconds, bool wakeable) {
  // poll passes over a negative descriptor: without a wake-up only the socket is watched.
  pollfd descriptors[2] = {{socket, events, 0}, {wakeable ? wakeUp() : -1, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(descriptors, 2, milliseconds);
    if (ready > 0) return descriptors[0].revents != 0 ? 1 : kWoken;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// What the layer knows of a socket's blocking mode and receive time-out, by descriptor: set
// where this layer sets them, asked of the kernel the first time a receive needs them, and
// forgotten at close. A receive that waits then makes its poll and its receive alone, rather
// than ask both settings again each time. Descriptors past the table are asked every time.
constexpr int8_t kModeUnknown = 0;
constexpr int8_t kModeBlocking = 1;
constexpr int8_t kModeNonBlocking = 2;
constexpr int32_t kTimeoutUnknown = INT32_MIN;
constexpr int kRememberedSockets = 1024;

struct Settings {
  std::atomic<int8_t> mode{kModeUnknown};
  std::atomic<int32_t> timeoutMilliseconds{kTimeoutUnknown};
  // Whether the last receive filled its buffer, so that more is likely waiting already.
  std::atomic<bool> filled{false};
};
std::array<Settings, kRememberedSockets> remembered;

Settings* settingsOf(int socket) {
  return socket >= 0 && socket < kRememberedSockets ? &remembered[static_cast<size_t>(socket)]
                                                    : nullptr;
}

void forget(int socket) {
  Settings* settings = settingsOf(socket);
  if (settings == nullptr) return;
  settings->mode.store(kModeUnknown, std::memory_order_relaxed);
  settings->timeoutMilliseconds.store(kTimeoutUnknown, std::memory_order_relaxed);
  settings->filled.store(false, std::memory_order_relaxed);
}

int8_t askMode(int socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return kModeUnknown;
  return (flags & O_NONBLOCK) == 0 ? kModeBlocking : kModeNonBlocking;
}

bool isBlocking(int socket) {
  Settings* settings = settingsOf(socket);
  int8_t mode = settings ? settings->mode.load(std::memory_order_relaxed) : kModeUnknown;
  if (mode == kModeUnknown) {
    mode = askMode(socket);
    if (settings) settings->mode.store(mode, std::memory_order_relaxed);
  }
  return mode == kModeBlocking;
}

// The socket's receive time-out in milliseconds (rounded up), or -1 for none; as the kernel
// keeps it, which may have rounded what was set.
int askReceiveTimeout(int socket) {
  timeval limit{};
  socklen_t size = sizeof limit;
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, &size) != 0) return -1;
  if (limit.tv_sec == 0 && limit.tv_usec == 0) return -1;
  return clampedMilliseconds(int64_t{limit.tv_sec} * 1000 + (limit.tv_usec + 999) / 1000);
}

int receiveTimeoutMilliseconds(int socket) {
  Settings* settings = settingsOf(socket);
  if (settings == nullptr) return askReceiveTimeout(socket);
  int32_t timeout = settings->timeoutMilliseconds.load(std::memory_order_relaxed);
  if (timeout == kTimeoutUnknown) {
    timeout = askReceiveTimeout(socket);
    settings->timeoutMilliseconds.store(timeout, std::memory_order_relaxed);
  }
  return timeout;
}

bool lastReceiveFilled(int socket) {
  const Settings* settings = settingsOf(socket);
  return settings == nullptr || settings->filled.load(std::memory_order_relaxed);
}

ssize_t noteFilled(int socket, ssize_t received, int count) {
  if (Settings* settings = settingsOf(socket))
    settings->filled.store(received == count, std::memory_order_relaxed);
  return received;
}

ssize_t receiveOnce(int socket, void* buffer, int count, int flags) {
  ssize_t received;
  do {
    received = ::recv(socket, buffer, static_cast<size_t>(count), flags);
  } while (received < 0 && errno == EINTR);
  return received;
}

}  // namespace

bool openWakeUp() {
  if (wakeUp() >= 0) return true;
  const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0) return false;
  wakeUpDescriptor.store(descriptor, std::memory_order_release);
  return true;
}

void raiseWakeUp() {
  const int descriptor = wakeUp();
  if (descriptor < 0) return;
  const uint64_t one = 1;
  const ssize_t written = ::write(descriptor, &one, sizeof one);
  (void)written;  // a counter at its limit is raised already
}

void sleepUnlessWoken(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  pollfd descriptor{wakeUp(), POLLIN, 0};
  for (;;) {
    const int64_t left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || ::poll(&descriptor, 1, clampedMilliseconds(left)) != -1 || errno != EINTR)
      return;
  }
}

bool isWouldBlock(int errorNumber) { return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK; }

int lastError() { return errno; }

int send(int socket, const void* bytes, int count, int flags) {
  ssize_t sent;
  do {
    sent = ::send(socket, bytes, static_cast<size_t>(count), flags | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return static_cast<int>(sent);
}

// With a wake-up, a blocking socket's wait for data is a poll of its receive time-out, which the
// wake-up can end. The poll comes first unless the last receive filled its buffer: between a
// client's requests nothing has arrived yet, whereas the rest of a long message usually has, and
// is taken without one.
int receive(int socket, void* buffer, int count) {
  if (wakeUp() < 0) return static_cast<int>(receiveOnce(socket, buffer, count, 0));
  if (!isBlocking(socket))
    return static_cast<int>(receiveOnce(socket, buffer, count, MSG_DONTWAIT));
  if (lastReceiveFilled(socket)) {
    const ssize_t received = receiveOnce(socket, buffer, count, MSG_DONTWAIT);
    if (received >= 0 || !isWouldBlock(errno))
      return static_cast<int>(noteFilled(socket, received, count));
  }
  const int ready = pollSocket(socket, POLLIN, receiveTimeoutMilliseconds(socket), true);
  if (ready == 0 || ready == kWoken) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<int>(noteFilled(socket, receiveOnce(socket, buffer, count, 0), count));
}

int close(int socket) {
  // Before the close: a descriptor of the same number opened meanwhile by another thread must
  // not lose what it learns.
  forget(socket);
  return ::close(socket);
}

int waitReadable(int socket, int32_t seconds, int32_t microseconds) {
  const int milliseconds =
      seconds < 0 ? -1 : clampedMilliseconds(int64_t{seconds} * 1000 + microseconds / 1000);
  return pollSocket(socket, POLLIN, milliseconds, true);
}

int waitReady(int socket, bool output, int milliseconds, bool wakeable) {
  return pollSocket(socket, static_cast<short>(output ? POLLOUT : POLLIN), milliseconds, wakeable);
}

bool peerHasClosed(int socket) {
  pollfd descriptor{socket, POLLRDHUP, 0};
  return ::poll(&descriptor, 1, 0) > 0 &&
         (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int setNonBlocking(int socket, bool nonBlocking) {
  int on = nonBlocking ? 1 : 0;
  const bool set = ::ioctl(socket, FIONBIO, &on) == 0;
  if (Settings* settings = settingsOf(socket))
    settings->mode.store(!set ? kModeUnknown : nonBlocking ? kModeNonBlocking : kModeBlocking,
                         std::memory_order_relaxed);
  return set ? 0 : -1;
}

int setReceiveTimeout(int socket, int32_t seconds, int32_t microseconds) {
  const timeval limit{seconds, microseconds};
  const int set = ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : -1;
  // Asked again at the next wait, as the kernel keeps it.
  if (Settings* settings = settingsOf(socket))
    settings->timeoutMilliseconds.store(kTimeoutUnknown, std::memory_order_relaxed);
  return set;
}

int setKeepAlive(int socket) {
  const int on = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 ? 0 : -1;
}

int setReuseAddress(int socket) {
  const int on = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : -1;
}

int setNoDelay(int socket) {
  const int on = 1;
  return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 0 : -1;
}

}  // namespace sockets
