// The packed binary-coded decimal form of a Decimal: a layout of its own (digit nibbles and a
// sign nibble) that no other text or byte form shares.
#include <cstring>
#include <string>

#include "value/decimal.h"

namespace {

constexpr uint32_t kLongestText = 31;
constexpr uint8_t kPlusNibble = 0xC;
constexpr uint8_t kMinusNibble = 0xD;

// The digits of a fixed text form without the leading zeros of its integer part, and how many
// of them follow the point; false when the text holds anything but a sign, digits and a point.
bool packedDigits(std::string_view text, std::string& digits, int32_t* fractionDigits) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  digits.assign(integer);
  digits.append(fraction);
  if (digits.empty()) digits = "0";
  *fractionDigits = static_cast<int32_t>(fraction.size());
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Status* Decimal::asPackedDecimal(uint8_t* buffer, uint32_t size, int32_t* digits,
                                 int32_t* fractionDigits) const {
  if (digits) *digits = 0;
  if (fractionDigits) *fractionDigits = 0;
  if (code_.isPlusInfinity() || code_.isMinusInfinity()) return &numberFormatStatus();
  DecimalText text;
  decimaltext::format(code_, text, 0, 0, 0);
  std::string packed;
  int32_t fraction = 0;
  if (text.length() > kLongestText || !packedDigits(text.view(), packed, &fraction))
    return &numberFormatStatus();
  // Two digits a byte, the last byte holding one digit and the sign.
  if (!buffer || size == 0 || packed.size() > 2 * uint64_t{size} - 1) return &numberFormatStatus();
  std::memset(buffer, 0, size);
  uint64_t nibble = 2 * uint64_t{size} - 1;
  buffer[nibble / 2] = code_.isNegative() ? kMinusNibble : kPlusNibble;
  for (auto d = packed.rbegin(); d != packed.rend(); ++d) {
    --nibble;
    const auto value = static_cast<uint8_t>(*d - '0');
    buffer[nibble / 2] |= nibble % 2 ? value : static_cast<uint8_t>(value << 4);
  }
  if (digits) *digits = static_cast<int32_t>(packed.size());
  if (fractionDigits) *fractionDigits = fraction;
  return &successStatus();
}
