// The comms library over BSD sockets: the process-wide handle table, the TCP connection and
// the send-all and receive-with-time-out loops.
#include "transport/comms.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <utility>

#include "transport/sockets.h"

namespace {

// Error number of a call on a connection whose socket is already closed: the socket number may
// belong to another file by now, so it is never used again.
constexpr int kNotASocket = ENOTSOCK;
// How long one wait between polls of a non-blocking socket may last.
constexpr int kPollSliceMilliseconds = 100;

// Waits are measured on the steady clock: a wall clock set back (or forward) by hand or by time
// synchronisation would stretch them without limit (or cut them short).
using WaitClock = std::chrono::steady_clock;

struct HandleSlot {
  int id = -1;
  CommsConnection* connection = nullptr;
  int type = 0;
  uint32_t owner = 0;
};

// Process-wide and touched by the main thread only.
std::array<HandleSlot, kCommsHandleSlots>& handleTable() {
  static std::array<HandleSlot, kCommsHandleSlots> table;
  return table;
}

CommsConnection* connectionAt(int handle) {
  if (handle < 0 || handle >= kCommsHandleSlots) return nullptr;
  return handleTable()[static_cast<size_t>(handle)].connection;
}

void report(int* kind, int* systemError, int kindValue, int errorValue) {
  if (kind) *kind = kindValue;
  if (systemError) *systemError = errorValue;
}

void reportFrom(const CommsConnection& connection, int* kind, int* systemError) {
  report(kind, systemError, connection.errorKind(), connection.systemError());
}

int freeTcpSlot() {
  for (int handle = kFirstTcpHandle; handle < kCommsHandleSlots; ++handle)
    if (!handleTable()[static_cast<size_t>(handle)].connection) return handle;
  return -1;
}

// Registers an open connection and answers its handle; a connection that is missing, not open
// or finds no free slot is deleted and -1 answered, the out-parameters saying why.
int registerConnection(CommsConnection* connection, int* kind, int* systemError) {
  if (!connection) {
    report(kind, systemError, commserror::kNoConnection, 0);
    return -1;
  }
  if (!connection->isOpen()) {
    reportFrom(*connection, kind, systemError);
    delete connection;
    return -1;
  }
  int handle = -1;
  if (connection->hasOwnHandle()) {
    const int own = connection->getSocket();
    if (own >= 0 && own < kFirstTcpHandle && !connectionAt(own)) handle = own;
  } else {
    handle = freeTcpSlot();
  }
  if (handle < 0) {
    // Nothing can reach a connection without a handle, so it is closed rather than leaked.
    report(kind, systemError, commserror::kNoSuchHandle, 0);
    delete connection;
    return -1;
  }
  handleTable()[static_cast<size_t>(handle)] = {connection->getSocket(), connection,
                                                connection->type(),
                                                static_cast<uint32_t>(::getpid())};
  reportFrom(*connection, kind, systemError);
  return handle;
}

// The connection a receive of `count` bytes goes to, or null with the out-parameters saying why.
CommsConnection* receiverAt(int handle, int count, int* kind, int* systemError) {
  CommsConnection* connection = connectionAt(handle);
  if (!connection) {
    report(kind, systemError, commserror::kNoSuchHandle, 0);
    return nullptr;
  }
  if (count <= 0) {
    report(kind, systemError, commserror::kFailedLocally, EINVAL);
    return nullptr;
  }
  return connection;
}

}  // namespace

// ---- TcpConnection

TcpConnection::TcpConnection(int socket) : CommsConnection(0), socket_(socket) { setOpen(true); }

TcpConnection::~TcpConnection() { close(); }

TcpConnection* TcpConnection::listenAndAccept(const char* port,
                                              const std::function<void()>& listening) {
  auto* connection = new (std::nothrow) TcpConnection;
  if (!connection) return nullptr;
  const int portNumber = std::atoi(port ? port : "");
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) {
    connection->setError(commserror::kFailedLocally, sockets::lastError());
    return connection;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(portNumber));
  int accepted = -1;
  if (sockets::setReuseAddress(listener) == 0 &&
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listener, 5) == 0) {
    if (listening) listening();
    do {
      accepted = ::accept(listener, nullptr, nullptr);
    } while (accepted < 0 && errno == EINTR);
  }
  if (accepted < 0) connection->setError(commserror::kFailedLocally, sockets::lastError());
  sockets::close(listener);
  if (accepted >= 0) {
    connection->socket_ = accepted;
    connection->setOpen(true);
  }
  return connection;
}

void TcpConnection::close() {
  if (!isOpen()) return;
  sockets::close(socket_);
  setOpen(false);
}

int TcpConnection::failLocally(int systemError) {
  setError(commserror::kFailedLocally, systemError);
  close();
  return -1;
}

int TcpConnection::send(const void* bytes, int count, int flags) {
  clearError();
  if (!isOpen()) return failLocally(kNotASocket);
  const int sent = sockets::send(socket_, bytes, count, flags);
  if (sent >= 0) return sent;
  const int error = sockets::lastError();
  return sockets::isWouldBlock(error) ? 0 : failLocally(error);
}

int TcpConnection::receive(void* buffer, int count) {
  clearError();
  if (!isOpen()) return failLocally(kNotASocket);
  const int received = sockets::receive(socket_, buffer, count);
  if (received > 0) return received;
  if (received == 0) {
    setError(commserror::kClosedByPeer, 0);
    close();
    return -1;
  }
  const int error = sockets::lastError();
  return sockets::isWouldBlock(error) ? 0 : failLocally(error);
}

// ---- The library

void comms_init() {}

void comms_idle() {}

int comms_open_socket(int type, int socket, int* kind, int* systemError) {
  CommsConnection* connection = type == 0 ? new (std::nothrow) TcpConnection(socket) : nullptr;
  return registerConnection(connection, kind, systemError);
}

int comms_listen(int type, const char* port, int* kind, int* systemError,
                 const std::function<void()>& listening) {
  CommsConnection* connection =
      type == 0 ? TcpConnection::listenAndAccept(port, listening) : nullptr;
  return registerConnection(connection, kind, systemError);
}

int comms_send(int handle, const void* bytes, int count, int* kind, int* systemError,
               int flags) {
  return comms_send_within(handle, bytes, count, kind, systemError, flags, 0);
}

int comms_send_within(int handle, const void* bytes, int count, int* kind, int* systemError,
                      int flags, int timeoutSeconds, const std::function<void()>& beforeWait,
                      const std::function<bool()>& endWait) {
  CommsConnection* connection = connectionAt(handle);
  if (!connection) {
    report(kind, systemError, commserror::kNoSuchHandle, 0);
    return -1;
  }
  const bool limited = timeoutSeconds > 0;
  // A caller that must act before or inside any wait needs to see the socket refuse first.
  if (limited || beforeWait || endWait) flags |= MSG_DONTWAIT;
  bool waited = false;
  const auto* from = static_cast<const uint8_t*>(bytes);
  const auto limit = std::chrono::seconds(limited ? timeoutSeconds : 0);
  WaitClock::time_point lastProgress = WaitClock::now();
  int sent = 0;
  while (sent < count) {
    const int result = connection->send(from + sent, count - sent, flags);
    comms_idle();
    if (result < 0) break;
    if (result > 0) {
      sent += result;
      lastProgress = WaitClock::now();
      continue;
    }
    if (limited && WaitClock::now() - lastProgress > limit) {
      connection->close();
      report(kind, systemError, commserror::kFailedLocally, ETIMEDOUT);
      return -1;
    }
    if (beforeWait && !std::exchange(waited, true)) beforeWait();
    if (endWait && endWait()) {
      report(kind, systemError, commserror::kFailedLocally, ECANCELED);
      return -1;
    }
    // A socket that would block is waited on until it can take bytes, instead of spinning. The
    // wake-up ends the wait only where endWait is there to tell whether the send ends with it.
    sockets::waitReady(connection->getSocket(), true, kPollSliceMilliseconds,
                       static_cast<bool>(endWait));
  }
  reportFrom(*connection, kind, systemError);
  return sent < count ? -1 : (count < 0 ? 0 : count);
}

int comms_receive(int handle, void* buffer, int count, int* kind, int* systemError,
                  int timeoutSeconds) {
  CommsConnection* connection = receiverAt(handle, count, kind, systemError);
  if (!connection) return -1;
  comms_idle();
  const bool limited = timeoutSeconds > 0;
  const WaitClock::time_point deadline =
      WaitClock::now() + std::chrono::seconds(limited ? timeoutSeconds : 0);
  int result;
  for (;;) {
    result = connection->receive(buffer, count);
    if (result != 0 || (limited && WaitClock::now() > deadline)) break;
    // Only a non-blocking socket gets here: wait for data rather than spin. The wake-up ends the
    // receive as its time-out would.
    if (sockets::waitReady(connection->getSocket(), false, kPollSliceMilliseconds, true) ==
        sockets::kWoken)
      break;
    comms_idle();
  }
  comms_idle();
  if (result == 0) {
    report(kind, systemError, commserror::kReceiveTimeout, 0);
    return 0;
  }
  reportFrom(*connection, kind, systemError);
  return result;
}

int comms_receive_once(int handle, void* buffer, int count, int* kind, int* systemError) {
  CommsConnection* connection = receiverAt(handle, count, kind, systemError);
  if (!connection) return -1;
  const int result = connection->receive(buffer, count);
  if (result == 0) {
    report(kind, systemError, commserror::kReceiveTimeout, 0);
    return 0;
  }
  reportFrom(*connection, kind, systemError);
  return result;
}

int comms_socket_from_handle(int handle, int* kind, int* systemError) {
  const CommsConnection* connection = connectionAt(handle);
  if (!connection) {
    report(kind, systemError, commserror::kNoSuchHandle, 0);
    return -1;
  }
  return connection->getSocket();
}

CommsConnection* comms_connection_from_handle(int handle) { return connectionAt(handle); }

void comms_close(int handle) {
  CommsConnection* connection = connectionAt(handle);
  if (!connection) return;
  handleTable()[static_cast<size_t>(handle)] = {};
  delete connection;
}
