// Reads arbitrary bytes as the incoming stream of a request channel: sync bytes and messages
// interleaved, taken as the request loop takes them, in receives of a size the first byte sets
// and with an input translation table when its top bit is set.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>

#include "platform/nihcl/nihcl.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

constexpr uint8_t kSyncToken = 0xA5;
constexpr int kMostMessages = 64;

const uint8_t* reversingTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t;
    std::iota(t.begin(), t.end(), uint8_t{0});
    for (size_t i = 1; i < 256; ++i) t[i] = static_cast<uint8_t>(256 - i);
    return t;
  }();
  return table.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  auto owned = std::make_unique<MemoryTransport>(std::span<const uint8_t>(data + 1, size - 1));
  owned->setReceiveLimit(control & 0x3F);
  MemoryTransport& transport = *owned;
  XIO xio(std::move(owned), XIO::kServerMode, control & 0x80 ? reversingTable() : nullptr, nullptr);
  for (int messages = 0; messages < kMostMessages && transport.unreceived() > 0;) {
    uint8_t byte;
    if (!xio.readTag(&byte)) break;
    if (byte != kSyncToken) continue;
    Object* object = nullptr;
    xio.readMessage(&object, XIO::kMaxBufferSize);
    if (object) object->release();
    ++messages;
  }
  return 0;
}
