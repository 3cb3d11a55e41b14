// BSD socket calls behind the comms library. Interrupted calls are retried here, so that no
// caller mistakes a signal for a socket that would block or failed.
#include "transport/sockets.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

static_assert(sockets::kConnectionReset == ECONNRESET);

namespace sockets {

bool isWouldBlock(int errorNumber) { return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK; }

int lastError() { return errno; }

int send(int socket, const void* bytes, int count, int flags) {
  ssize_t sent;
  do {
    sent = ::send(socket, bytes, static_cast<size_t>(count), flags | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return static_cast<int>(sent);
}

int receive(int socket, void* buffer, int count) {
  ssize_t received;
  do {
    received = ::recv(socket, buffer, static_cast<size_t>(count), 0);
  } while (received < 0 && errno == EINTR);
  return static_cast<int>(received);
}

int close(int socket) { return ::close(socket); }

int waitReadable(int socket, int32_t seconds, int32_t microseconds) {
  int milliseconds = -1;
  if (seconds >= 0) {
    const int64_t total = int64_t{seconds} * 1000 + microseconds / 1000;
    milliseconds = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  }
  pollfd descriptor{socket, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&descriptor, 1, milliseconds);
    if (ready >= 0) return ready > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
}

void waitReady(int socket, bool output, int milliseconds) {
  pollfd descriptor{socket, static_cast<short>(output ? POLLOUT : POLLIN), 0};
  ::poll(&descriptor, 1, milliseconds);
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
