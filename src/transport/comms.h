// The comms library: the server's one TCP connection as a small integer handle, and the moving
// of bytes over it. Every operation reports an error kind and the socket layer's error number
// through out-parameters instead of failing loudly.
#pragma once

#include <cstdint>
#include <functional>

// Kinds of failure reported by the comms library.
namespace commserror {
inline constexpr int kNone = 0;
inline constexpr int kClosedByPeer = 1;
inline constexpr int kFailedLocally = 2;
inline constexpr int kReceiveTimeout = 9;
inline constexpr int kNoConnection = 17;
inline constexpr int kNoSuchHandle = 19;
}  // namespace commserror

// One connection of the library. A failure is kept as the kind and error number of the last
// operation; a connection that failed has closed its own socket.
class CommsConnection {
 public:
  explicit CommsConnection(int type) : type_(type) {}
  CommsConnection(const CommsConnection&) = delete;
  CommsConnection& operator=(const CommsConnection&) = delete;
  virtual ~CommsConnection() = default;

  virtual int getSocket() const = 0;
  // True for a connection type that registers under a number of its own.
  virtual bool hasOwnHandle() const = 0;
  virtual void close() = 0;
  // One attempt: the count sent, 0 when the socket would block, -1 on failure.
  virtual int send(const void* bytes, int count, int flags) = 0;
  // One attempt: the count received, 0 when the socket would block, -1 on failure (the peer's
  // close included).
  virtual int receive(void* buffer, int count) = 0;

  int errorKind() const { return errorKind_; }
  int systemError() const { return systemError_; }
  bool isOpen() const { return open_; }
  int type() const { return type_; }

 protected:
  void clearError() { errorKind_ = systemError_ = 0; }
  void setError(int kind, int systemError) {
    errorKind_ = kind;
    systemError_ = systemError;
  }
  void setOpen(bool open) { open_ = open; }

 private:
  int errorKind_ = 0;
  int systemError_ = 0;
  bool open_ = false;
  int type_;
};

// A TCP connection over one socket that it owns.
class TcpConnection : public CommsConnection {
 public:
  // Adopts a connected socket: open at once, the socket layer is not asked anything.
  explicit TcpConnection(int socket);
  // Listens on the port, accepts exactly one client and closes the listening socket; not open
  // (with the failure kept) when any step fails. `listening`, when given, is called once the
  // socket listens, before the accept waits.
  static TcpConnection* listenAndAccept(const char* port,
                                        const std::function<void()>& listening = {});
  ~TcpConnection() override;

  int getSocket() const override { return socket_; }
  bool hasOwnHandle() const override { return false; }
  void close() override;
  int send(const void* bytes, int count, int flags) override;
  int receive(void* buffer, int count) override;

 private:
  TcpConnection() : CommsConnection(0) {}
  // Records the failure of a socket call and closes the connection; answers -1.
  int failLocally(int systemError);

  int socket_ = -1;
};

// The handle table holds 128 slots; TCP connections take the first free one from 118 up.
inline constexpr int kCommsHandleSlots = 128;
inline constexpr int kFirstTcpHandle = 118;

void comms_init();
// Adopts a connected socket (type 0 only); the handle, or -1.
int comms_open_socket(int type, int socket, int* kind, int* systemError);
// Listens on the decimal TCP port and accepts one client (type 0 only); the handle, or -1.
// `listening`, when given, is called once the port listens: never when the port is refused.
int comms_listen(int type, const char* port, int* kind, int* systemError,
                 const std::function<void()>& listening = {});
// Sends all `count` bytes: `count`, or -1 when the connection failed.
int comms_send(int handle, const void* bytes, int count, int* kind, int* systemError, int flags);
// comms_send for a peer that may stop reading: each send attempt waits for nothing, and when no
// byte moves for `timeoutSeconds` the connection fails locally with ETIMEDOUT and is closed. A
// time-out of 0 or less waits without limit. `beforeWait`, when given, is called once before
// the first wait for the peer to take bytes; a send that the socket takes at once never calls it.
// `endWait`, when given, is asked before every slice of that wait, which the wake-up (sockets.h)
// also ends: true ends the send as a local failure with ECANCELED, the connection left open.
int comms_send_within(int handle, const void* bytes, int count, int* kind, int* systemError,
                      int flags, int timeoutSeconds, const std::function<void()>& beforeWait = {},
                      const std::function<bool()>& endWait = {});
// Receives up to `count` bytes: the count (at least 1), 0 when `timeoutSeconds` passed without
// data or the wake-up (sockets.h) was raised (kind 9), -1 on failure. A time-out of 0 or less
// waits without limit; it only takes effect on a socket in non-blocking mode.
int comms_receive(int handle, void* buffer, int count, int* kind, int* systemError,
                  int timeoutSeconds);
// One receive that waits as long as the blocking socket's receive time-out lets it (without
// limit when it has none) and the wake-up (sockets.h) is not raised: the count (at least 1), 0
// with kind 9 when the time-out passed without data or the wake-up ended the wait, -1 on
// failure.
int comms_receive_once(int handle, void* buffer, int count, int* kind, int* systemError);
// The connection's socket, or -1 with kind 19 and error 0.
int comms_socket_from_handle(int handle, int* kind, int* systemError);
// The connection registered under the handle, or null: for the one-attempt urgent send of the
// keep-alive ping.
CommsConnection* comms_connection_from_handle(int handle);
// Deletes the handle's connection, closing its socket; an unused handle is ignored.
void comms_close(int handle);
// Called between polls.
void comms_idle();
