// Control bytes of an outside text shown as \xNN in the log and on qbxadmin's terminal.
#include "common/logtext.h"

#include <cstddef>

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes that begins the text (the
// Unicode standard's table 3-7: no overlong form, no surrogate, nothing past U+10FFFF), else 0.
size_t utf8SequenceAt(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string readableInLog(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F)
        escape(byte);
      else
        shown += text[i];
      ++i;
      continue;
    }
    const size_t length = utf8SequenceAt(text.substr(i));
    if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control in UTF-8 (C2 9B is the CSI that terminals act on).
      escape(byte);
      escape(static_cast<unsigned char>(text[i + 1]));
    } else if (length > 0) {
      shown.append(text.substr(i, length));
    } else if (byte <= 0x9F) {
      escape(byte);  // a C1 control as one byte, as an 8-bit terminal reads it
    } else {
      shown += text[i];  // a byte of another character set, or of a broken sequence
    }
    i += length > 0 ? length : 1;
  }
  return shown;
}
