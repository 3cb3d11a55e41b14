// XIOTransport, the byte stream under an XIO channel, and FileTransport over a file
// descriptor; apart from the channel so that other transports need not include it.
#pragma once

#include <cstdint>
#include <memory>

#include "object/ref.h"
#include "object/status.h"

// The byte stream under an XIO channel: a file descriptor, a comms connection or memory. The
// channel sends whole blocks and receives into its buffers; a transport reports a failure as
// the status the channel then holds (one reference handed over), success as an empty Ref.
class XIOTransport {
 public:
  virtual ~XIOTransport() = default;

  // One receive of 1 to `capacity` bytes into `into`; *received is the count.
  virtual Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) = 0;
  // Sends the whole block in one call.
  virtual Ref<Status> send(const uint8_t* bytes, uint32_t count) = 0;
};

// A C runtime file descriptor, borrowed: the transport never closes it.
class FileTransport : public XIOTransport {
 public:
  explicit FileTransport(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}

  Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) override;
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override;

 private:
  int fileDescriptor_;
};

// Channels over a comms handle get their CommsTransport from makeXIO in transport/commstransport.h.
