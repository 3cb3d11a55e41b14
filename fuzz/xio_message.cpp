// Reads arbitrary bytes as one XIO message through the type registry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/nihcl/nihcl.h"
#include "stream/memorychannel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readXIOMessage(std::span<const uint8_t>(data, size));
  return 0;
}
