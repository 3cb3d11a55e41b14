// BoundedText: the fixed-size append buffer that the text forms of date-times, intervals and
// decimals are built in; a header of its own because all three text units use it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

// A text of at most N characters built by appending, in the object itself; characters beyond
// N are dropped. The text forms of values are built in one and then copied to the caller.
template <uint32_t N>
class BoundedText {
 public:
  void append(char c) {
    if (length_ < N) buffer_[length_++] = c;
  }
  void append(std::string_view s) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(s.size()), N - length_);
    std::memcpy(buffer_ + length_, s.data(), n);
    length_ += n;
  }
  void appendRepeated(char c, int64_t count) {
    for (; count > 0 && length_ < N; --count) buffer_[length_++] = c;
  }
  // Plain decimal.
  void appendNumber(int64_t value) { appendPadded(value, 0); }
  // The decimal digits of value, zero-filled on the left so that sign and digits take at least
  // `width` characters; a minus sign goes before the zeros.
  void appendPadded(int64_t value, int32_t width) {
    char digits[24];
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const int32_t count = static_cast<int32_t>(end - digits);
    if (value < 0) append('-');
    appendRepeated('0', width - count - (value < 0 ? 1 : 0));
    append(std::string_view(digits, count));
  }
  void cut(uint32_t length) { length_ = std::min(length_, length); }
  void clear() { length_ = 0; }

  uint32_t length() const { return length_; }
  std::string_view view() const { return {buffer_, length_}; }
  char back() const { return length_ > 0 ? buffer_[length_ - 1] : '\0'; }
  // At most size - 1 characters and a NUL into buf; nothing when size is 0.
  void copyTo(char* buf, uint32_t size) const {
    if (size == 0) return;
    const uint32_t n = std::min(length_, size - 1);
    std::memcpy(buf, buffer_, n);
    buf[n] = '\0';
  }

 private:
  char buffer_[N];
  uint32_t length_ = 0;
};

// Enough for every date-time and interval text form.
using SmallText = BoundedText<128>;

// The zero-padded number text of the date-time and interval forms.
inline void intToText(SmallText& out, int64_t value, int32_t width) {
  out.appendPadded(value, width);
}
