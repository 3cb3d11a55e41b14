// MemoryTransport and the one-message helpers: an XIO channel over bytes held in memory.
#include "stream/memorychannel.h"

#include <algorithm>

#include "stream/xio.h"

// Runs an XIO channel over byte vectors in place of a file or socket. Receives copy bytes out of
// one input vector behind a cursor that only moves forward, and each send is kept as a block of
// its own until sentBytes joins them. The two helpers at the end build a transport and a channel
// for a single message and return the result together with the channel's status.
MemoryTransport::MemoryTransport(std::span<const uint8_t> input)
    : input_(input.begin(), input.end()) {}

void MemoryTransport::supply(std::span<const uint8_t> bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> MemoryTransport::sentBytes() const {
  std::vector<uint8_t> joined;
  for (const auto& block : sends_) joined.insert(joined.end(), block.begin(), block.end());
  return joined;
}

Ref<Status> MemoryTransport::receive(uint8_t* into, uint32_t capacity, uint32_t* received) {
  size_t count = std::min<size_t>(capacity, unreceived());
  // With 10 bytes left, a capacity of 8 and a limit of 3, the count is 3.
  if (receiveLimit_) count = std::min<size_t>(count, receiveLimit_);
  *received = static_cast<uint32_t>(count);
  if (count == 0)
    return Ref<Status>::adopt(ErrorStatus::create(xiostatus::kFileReadFailed, false, "XIOERR",
                                                  "Failure reading data from file."));
  std::copy_n(input_.begin() + static_cast<ptrdiff_t>(received_), count, into);
  received_ += count;
  return {};
}

Ref<Status> MemoryTransport::send(const uint8_t* bytes, uint32_t count) {
  sends_.emplace_back(bytes, bytes + count);
  return {};
}

XIOWriteResult writeXIOMessage(const Object* object) {
  auto transport = std::make_unique<MemoryTransport>();
  // The channel takes over the transport, so the reference is made before the move; it stays good
  // while `xio` lives.
  MemoryTransport& memory = *transport;
  XIO xio(std::move(transport), XIO::kServerMode, nullptr, nullptr);
  const bool ok = xio.writeMessage(object, true, XIO::kMaxBufferSize);
  return {ok, memory.sentBytes(), xio.statusCode(), xio.statusMessage()};
}

XIOReadResult readXIOMessage(std::span<const uint8_t> bytes) {
  XIO xio(std::make_unique<MemoryTransport>(bytes), XIO::kServerMode, nullptr, nullptr);
  Object* object = nullptr;
  const bool ok = xio.readMessage(&object, XIO::kMaxBufferSize);
  return {ok, Ref<Object>::adopt(object), xio.statusCode(), xio.statusMessage()};
}
