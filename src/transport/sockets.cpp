// BSD socket calls behind the comms library. Interrupted calls are retried here, so that no
// caller mistakes a signal for a socket that would block or failed.
#include "transport/sockets.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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

// Raised with the wake-up, for the receive to see without a system call.
std::atomic<bool> wakeUpRaised{false};
// The socket a blocking receive waits on, -1 when none does. The wake-up shuts that socket's
// reading side, which ends the wait as a poll of the socket and the wake-up would, at the cost
// of the one receive.
std::atomic<int> receivingSocket{-1};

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
  // The flag before the look at the receiving socket, and the receive sets its socket before it
  // looks at the flag: of any receive, either it sees the flag or the wake-up sees its socket.
  wakeUpRaised.store(true);
  const uint64_t one = 1;
  const ssize_t written = ::write(descriptor, &one, sizeof one);
  (void)written;  // a counter at its limit is raised already
  // A receive that has ended since may have left a closed number or another socket's here: the
  // process is ending, and no receive of it waits any more.
  if (const int socket = receivingSocket.load(); socket >= 0) ::shutdown(socket, SHUT_RD);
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

// With a wake-up, one receive still waits (on a blocking socket) for its data or its time-out,
// and the wake-up ends that wait by shutting the socket's reading side: no poll before each
// receive. Once the wake-up is raised a receive takes only what has arrived, and the end of the
// reading side reads as the wake-up, not as the peer's close.
int receive(int socket, void* buffer, int count) {
  if (wakeUp() < 0) return static_cast<int>(receiveOnce(socket, buffer, count, 0));
  receivingSocket.store(socket);
  const bool raised = wakeUpRaised.load();
  const ssize_t received = receiveOnce(socket, buffer, count, raised ? MSG_DONTWAIT : 0);
  receivingSocket.store(-1);
  if (received > 0 || !(raised || wakeUpRaised.load())) return static_cast<int>(received);
  if (received == 0 || isWouldBlock(errno)) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<int>(received);
}

int close(int socket) { return ::close(socket); }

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
  return ::ioctl(socket, FIONBIO, &on) == 0 ? 0 : -1;
}

int setReceiveTimeout(int socket, int32_t seconds, int32_t microseconds) {
  const timeval limit{seconds, microseconds};
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : -1;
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
