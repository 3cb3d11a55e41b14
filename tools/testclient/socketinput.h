// The test client's input side of its socket: a transport under the client's input channel that
// also serves the row reader, which takes the socket's bytes in large blocks past the channel.
// A file of its own because the connection and the row reader both use it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/xiotransport.h"

namespace testclient {

// Bytes read from the socket but not used yet are held here and given out before the socket
// is read again, to the channel and to the row reader alike, so that neither loses what the
// other read ahead.
class SocketInput : public XIOTransport {
 public:
  explicit SocketInput(int socket) : socket_(socket), file_(socket) {}

  Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) override;
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override;

  // Exactly `count` bytes, the held ones first; false when the socket ends before.
  bool read(uint8_t* into, size_t count);
  // Up to `count` of the held bytes, without reading the socket.
  size_t takeHeld(uint8_t* into, size_t count);
  // Puts bytes in front of the held ones.
  void putBack(const uint8_t* bytes, size_t count);
  // True once bytes are held: those held now, else one read of the socket that waits up to
  // `timeoutMs` (none at 0 or below); false when nothing came in time or the peer closed. The
  // one read also takes in whatever follows the first byte, such as the rest of an answer.
  bool awaitInput(int timeoutMs);

 private:
  static constexpr size_t kBlock = 64 * 1024;
  size_t held() const { return end_ - begin_; }
  bool refill();
  // One read of the socket into `into`; a wait that the receive time-out cut short is taken
  // up again, so that only awaitInput's read ends at a time-out.
  ssize_t readSocket(uint8_t* into, size_t capacity);
  bool setReceiveTimeout(int timeoutMs);

  int socket_;
  FileTransport file_;
  int receiveTimeoutMs_ = 0;  // the socket's receive time-out now; 0 for none
  std::vector<uint8_t> storage_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace testclient
