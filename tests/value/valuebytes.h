#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "object/object.h"
#include "stream/memorychannel.h"

// Exact XIO bytes of the value tests.
namespace valuebytes {

// The message the object makes; the write must succeed.
inline std::vector<uint8_t> bytesOf(const Object& object) {
  XIOWriteResult written = writeXIOMessage(&object);
  EXPECT_TRUE(written.ok) << written.statusMessage;
  return written.bytes;
}

// The version byte, then the object token and body.
inline std::vector<uint8_t> message(std::initializer_list<uint8_t> body) {
  std::vector<uint8_t> bytes(body.size() + 1);
  bytes[0] = 3;
  std::copy(body.begin(), body.end(), bytes.begin() + 1);
  return bytes;
}

}  // namespace valuebytes
