// The login preamble's fields, taken byte by byte.
#include "server/preamble.h"

namespace {

// Indexed by field_, so the order follows Field. The done state has no entry: label() may be
// called only before complete().
constexpr const char* kLabels[] = {"read(Initial 0):", "read(username):", "read(password):",
                                   "read(cmdbuf):", "read(cmdbuf):"};

}  // namespace

LoginPreamble::~LoginPreamble() {
  volatile char* at = fields_[kPassword];
  for (size_t i = 0; i < kFieldSize; ++i) at[i] = 0;
}

int32_t LoginPreamble::wanted() const {
  // Both initial bytes may be asked for at once; after them a field's end shows only at its NUL,
  // so one byte at a time.
  if (field_ == kInitial) return kInitialBytes - initialTaken_;
  return complete() ? 0 : 1;
}

const char* LoginPreamble::label() const { return kLabels[field_]; }

void LoginPreamble::take(const uint8_t* bytes, int32_t count) {
  for (int32_t i = 0; i < count && !complete(); ++i) takeByte(bytes[i]);
}

void LoginPreamble::takeByte(uint8_t byte) {
  if (field_ == kInitial) {
    if (++initialTaken_ == kInitialBytes) field_ = kUser;
    return;
  }
  // With stored_ at 1022 this keeps rewriting place 1022.
  fields_[field_][stored_] = static_cast<char>(byte);
  if (byte == 0) {
    ++field_;
    stored_ = 0;
  } else if (stored_ < kKept) {
    ++stored_;
  }
}
