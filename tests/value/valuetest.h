#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "stream/memorychannel.h"
#include "value/datum.h"

// Shared helpers of the value tests.
namespace valuetest {

// The text form of a value through asString with its own printLength.
inline std::string text(const Datum& value, const char* fmt = nullptr) {
  std::vector<char> buffer(value.printLength(fmt, 0) + 1);
  value.asString(buffer.data(), static_cast<uint32_t>(buffer.size()), fmt, 0);
  return buffer.data();
}

// The code word of a status pointer (0 for the plain success status).
inline uint32_t code(const Status* status) { return status ? status->code() : 0; }

// Writes the object into a message and reads it back; the write must succeed.
inline Ref<Object> roundTrip(const Object& object) {
  XIOWriteResult written = writeXIOMessage(&object);
  EXPECT_TRUE(written.ok) << written.statusMessage;
  XIOReadResult read = readXIOMessage(written.bytes);
  EXPECT_TRUE(read.ok) << read.statusMessage;
  return std::move(read.object);
}

// Version byte, then the object token and body.
inline std::vector<uint8_t> message(std::initializer_list<uint8_t> body) {
  std::vector<uint8_t> bytes;
  bytes.reserve(body.size() + 1);
  bytes.push_back(3);
  bytes.insert(bytes.end(), body);
  return bytes;
}

}  // namespace valuetest
