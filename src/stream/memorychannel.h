// MemoryTransport and the one-message write and read helpers: XIO over memory, so that tests
// can check the exact bytes of a message without a file or connection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/ref.h"
#include "stream/xiotransport.h"

// A transport over memory: receives from the bytes supplied, records every send as one block.
class MemoryTransport : public XIOTransport {
 public:
  explicit MemoryTransport(std::span<const uint8_t> input = {});

  // Appends bytes to be received.
  void supply(std::span<const uint8_t> bytes);
  // At most this many bytes per receive (0: no limit), to split the input like a slow peer.
  void setReceiveLimit(uint32_t limit) { receiveLimit_ = limit; }
  size_t unreceived() const { return input_.size() - received_; }

  const std::vector<std::vector<uint8_t>>& sends() const { return sends_; }
  // Every send joined.
  std::vector<uint8_t> sentBytes() const;

  // When the input is used up a receive fails as at the end of a file.
  Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) override;
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override;

 private:
  std::vector<uint8_t> input_;
  size_t received_ = 0;
  uint32_t receiveLimit_ = 0;
  std::vector<std::vector<uint8_t>> sends_;
};

struct XIOWriteResult {
  bool ok;                     // XIO::writeMessage succeeded
  std::vector<uint8_t> bytes;  // the message as sent: version byte 3, then the object
  uint32_t statusCode;         // code word of the channel's status (0 on success)
  std::string statusMessage;   // its message text
};
// Writes one message (mode 3, no translation tables) and flushes it.
XIOWriteResult writeXIOMessage(const Object* object);

struct XIOReadResult {
  bool ok;             // XIO::readMessage succeeded
  Ref<Object> object;  // the object read (one reference, owned by the result)
  uint32_t statusCode;
  std::string statusMessage;
};
// Reads one message from the bytes.
XIOReadResult readXIOMessage(std::span<const uint8_t> bytes);
