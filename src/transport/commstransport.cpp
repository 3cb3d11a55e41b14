// CommsTransport: comms error kinds become the channel's transport statuses.
#include "transport/commstransport.h"

#include <algorithm>
#include <climits>
#include <new>

#include "transport/comms.h"

namespace {

// Carries a channel's bytes over a comms handle and turns the comms library's error kinds into
// statuses, where an empty Ref means success. Receives and sends call the comms functions with the
// hooks and limits held in the waits, and pass any failure's kind and system error through one
// lookup table. makeXIO puts this transport, or one over a file descriptor, under a new channel.
struct CommsFailure {
  int kind;
  uint32_t code;
  const char* message;
};

// Any other kind (no such handle, no connection) is a local system error.
constexpr CommsFailure kCommsFailures[] = {
    {commserror::kFailedLocally, xiostatus::kConnectionFailedLocally,
     "Communications connection failed locally."},
    {commserror::kClosedByPeer, xiostatus::kConnectionClosedRemotely,
     "Communications connection closed remotely."},
    {commserror::kReceiveTimeout, xiostatus::kReceiveTimeout,
     "Receive timeout, closing connection."},
};
constexpr CommsFailure kOtherFailure = {-1, xiostatus::kLocalSystemError, "Local system error."};

// comms counts in ints; a larger block goes in int-sized pieces.
constexpr uint32_t kLargestCall = INT_MAX;

}  // namespace

Ref<Status> commsFailureStatus(int kind, int systemError) {
  const auto* found = std::find_if(std::begin(kCommsFailures), std::end(kCommsFailures),
                                   [kind](const CommsFailure& f) { return f.kind == kind; });
  // Kind 19, for example, has no row and becomes the local system error, still carrying the system
  // error passed in.
  const CommsFailure& failure = found != std::end(kCommsFailures) ? *found : kOtherFailure;
  return Ref<Status>::adopt(
      ErrorStatus::create(failure.code, false, "XIOERR", failure.message, systemError));
}

Ref<Status> CommsTransport::receive(uint8_t* into, uint32_t capacity, uint32_t* received) {
  *received = 0;
  if (waits_.beforeReceive)
    if (Ref<Status> failure = waits_.beforeReceive()) return failure;
  // A capacity of 0 is not an empty success: comms refuses the count with EINVAL, which becomes a
  // local connection failure.
  const int room = static_cast<int>(std::min(capacity, kLargestCall));
  int kind = 0;
  int systemError = 0;
  int count;
  if (waits_.afterEmptySlice) {
    // A count of 0 means the slice timed out or the wake-up ended it, so the hook alone decides
    // whether to go on. Data or a failure leaves the loop.
    while ((count = comms_receive_once(handle_, into, room, &kind, &systemError)) == 0)
      if (Ref<Status> failure = waits_.afterEmptySlice()) return failure;
  } else {
    // Even without a time limit this can answer 0, when the wake-up is raised, and that becomes
    // the receive time-out status.
    count = comms_receive(handle_, into, room, &kind, &systemError, 0);
  }
  if (count <= 0) return commsFailureStatus(kind, systemError);
  *received = static_cast<uint32_t>(count);
  return {};
}

Ref<Status> CommsTransport::send(const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    // A count of 3000000000 goes as 2147483647 bytes and then 852516353. The time limit and the
    // single beforeSendWaits call apply to each piece anew, and a failure may follow pieces
    // already sent.
    const auto piece = static_cast<int>(std::min(count, kLargestCall));
    int kind = 0;
    int systemError = 0;
    if (comms_send_within(handle_, bytes, piece, &kind, &systemError, 0,
                          waits_.sendTimeoutSeconds, waits_.beforeSendWaits,
                          waits_.endSendWait) != piece)
      return commsFailureStatus(kind, systemError);
    bytes += piece;
    count -= static_cast<uint32_t>(piece);
  }
  return {};
}

std::unique_ptr<XIO> makeXIO(int handle, bool isConnection, int32_t mode,
                             const uint8_t* inputTable, const uint8_t* outputTable,
                             CommsWaits waits) {
  std::unique_ptr<XIOTransport> transport;
  if (isConnection)
    transport.reset(new (std::nothrow) CommsTransport(handle, std::move(waits)));
  else
    transport.reset(new (std::nothrow) FileTransport(handle));
  // Allocation failure gives null rather than an exception, here and for the channel below, whose
  // failure also frees the transport.
  if (!transport) return nullptr;
  return std::unique_ptr<XIO>(
      new (std::nothrow) XIO(std::move(transport), mode, inputTable, outputTable));
}
