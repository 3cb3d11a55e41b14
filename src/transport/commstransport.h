// The XIO channel's byte stream over a comms handle, and the one place that makes channels over
// a handle or a file descriptor: the core's channel knows no sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "stream/xio.h"
#include "stream/xiotransport.h"

// How long the transport waits for its peer. Without them, receives and sends wait as long as
// it takes.
struct CommsWaits {
  // Called before each receive; a status ends the receive as its failure.
  std::function<Ref<Status>()> beforeReceive{};
  // With it, a receive waits in slices of the socket's receive time-out, and this is called
  // after every slice that brought nothing: a status ends the receive as its failure, else the
  // next slice begins. Without it, a receive waits as long as it takes.
  std::function<Ref<Status>()> afterEmptySlice{};
  // Called once before a send waits for the peer to take its bytes.
  std::function<void()> beforeSendWaits{};
  // Asked before every slice that a send waits for the peer: true ends the send as its failure.
  std::function<bool()> endSendWait{};
  // A send that moves no byte for this long fails (comms_send_within); 0 waits without limit.
  int32_t sendTimeoutSeconds = 0;
};

// A borrowed comms handle: the transport never closes it.
class CommsTransport : public XIOTransport {
 public:
  explicit CommsTransport(int handle, CommsWaits waits = {})
      : handle_(handle), waits_(std::move(waits)) {}

  Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) override;
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override;

 private:
  int handle_;
  CommsWaits waits_;
};

// The channel's status for a comms failure of the kind, with the system error as its extern
// error.
Ref<Status> commsFailureStatus(int kind, int systemError);

// A channel over the comms handle `handle` when isConnection is true, else over the file
// descriptor `handle`; null when it cannot be allocated. The tables are borrowed; the waits
// apply to a comms handle only.
std::unique_ptr<XIO> makeXIO(int handle, bool isConnection, int32_t mode,
                             const uint8_t* inputTable, const uint8_t* outputTable,
                             CommsWaits waits = {});
