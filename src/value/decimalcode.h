// DecimalCode: the order-preserving byte encoding of exact decimals and its text conversions,
// apart from Decimal so that they work without a value object.
#pragma once

#include <array>
#include <cstdint>

#include "value/boundedtext.h"

// The byte encoding of an exact decimal number of up to 38 significant digits, whose plain
// byte-by-byte comparison (the shorter padded with zero bytes) orders the values numerically.
//
// Zero is 80; plus infinity FF 65; minus infinity 00. A finite value 0.p1p2... x 100^k (digit
// pairs p, the first and last not 0) is an exponent byte C0 + k followed by a byte p + 1 per pair;
// a negative value complements the exponent byte (3F - k), writes 101 - p per pair and ends with
// 66. Examples: 1 is C1 02, 1.5 is C1 02 33, -1 is 3E 64 66.
struct DecimalCode {
  static constexpr int16_t kMaxLength = 22;
  static constexpr int32_t kMaxDigits = 38;
  static constexpr uint8_t kZero = 0x80;
  static constexpr uint8_t kNegativeEnd = 0x66;

  int16_t length = 1;
  std::array<uint8_t, kMaxLength> bytes{kZero};

  static DecimalCode plusInfinity() { return {2, {0xFF, 0x65}}; }
  static DecimalCode minusInfinity() { return {1, {0x00}}; }

  bool isPlusInfinity() const { return length == 2 && bytes[0] == 0xFF && bytes[1] == 0x65; }
  bool isMinusInfinity() const { return length == 1 && bytes[0] == 0x00; }
  bool isNegative() const { return bytes[0] < kZero; }
  // E of the value written as 0.ddd x 10^E: 1 for a one-byte encoding.
  int32_t decimalExponent() const;
  // -1, 0 or 1 by the bytes, those beyond a length counting as 0.
  int32_t compareBytes(const DecimalCode& other) const;
  bool sameBytes(const DecimalCode& other) const { return compareBytes(other) == 0; }
};

// The parameters of a text conversion (from a DecimalConstraint, or these defaults).
struct DecimalParams {
  int16_t precision = 38;
  int16_t scale = 0;
  // 0 fixed with at most precision - scale integer digits, 1 fixed, 2 floating; any other value
  // converts like 1 and formats like 2.
  int32_t fixStyle = 2;
  int16_t maxexp = 128;
  int16_t miscFlags = 0;
};

namespace decimalflag {
// "infinity" is accepted, and an overflow rounds to infinity.
inline constexpr int32_t kInfinity = 0x01;
// On output: trailing zeros of the fraction are dropped, then a point left at the end.
inline constexpr int32_t kDropFractionZeros = 0x08;
inline constexpr int32_t kDropBarePoint = 0x10;
}  // namespace decimalflag

// Outcome of a conversion; the Decimal maps it onto its statuses.
enum class DecimalOutcome : uint8_t {
  kOk,
  kBadFormat,
  kOverflow,
  kRoundedToInfinity,  // a warning: the value is the infinity
  kUnderflow,
  kRoundedOff,  // a warning: the value is the rounded number
};

// Long enough for every text form a value of the encoding can take (a fixed form of 126 integer
// digits, or a fraction 128 places deep); zero filling for a larger scale is cut.
using DecimalText = BoundedText<400>;

namespace decimaltext {

// Converts C-convention number text into `out`, rounding half away from zero. After an error
// `out` is zero.
DecimalOutcome parse(const char* text, const DecimalParams& params, DecimalCode& out);

// The text of a value in a style: "+Infinity", "-Infinity", fixed ("1234.5", padded to `scale`
// digits after the point in the fixed styles) or exponent form ("1.5e20") for values far from 1
// in the floating styles. The digits are never rounded or cut.
void format(const DecimalCode& value, DecimalText& out, int32_t fixStyle, int32_t scale,
            int32_t miscFlags);

// The buffer size format needs for a value (without zero filling).
uint32_t printLength(const DecimalCode& value);

}  // namespace decimaltext
