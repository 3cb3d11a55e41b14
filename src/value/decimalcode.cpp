// DecimalCode: byte comparison, and number text to the encoding and back.
#include "value/decimalcode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "value/ascii.h"

// Converts number text into the ordered bytes of DecimalCode and back. parse splits the text into
// digit runs, strips zeros, rounds and checks the limits before encode builds the bytes, so `out`
// stays zero until a result is settled. format unpacks the pairs again and lays the digits out in
// fixed or exponent form. Both work with a nonzero value as 0.ddd x 10^e whose first digit is not
// 0, while the bytes hold e raised to an even number.
int32_t DecimalCode::decimalExponent() const {
  if (length <= 1) return 1;
  const uint8_t e = isNegative() ? static_cast<uint8_t>(~bytes[0]) : bytes[0];
  return 2 * (e & 0x7F) - 128;
}

int32_t DecimalCode::compareBytes(const DecimalCode& other) const {
  const int16_t n = std::max(length, other.length);
  for (int16_t i = 0; i < n; ++i) {
    const uint8_t a = i < length ? bytes[i] : 0;
    const uint8_t b = i < other.length ? other.bytes[i] : 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

namespace decimaltext {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
const char* skipSpace(const char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

bool spellsInfinity(const char* p) {
  static constexpr char kWord[] = "infinity";
  for (int i = 0; i < 8; ++i) {
    const char c = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] - 'A' + 'a') : p[i];
    if (c != kWord[i]) return false;
  }
  return *skipSpace(p + 8) == '\0';
}

// The significant digits of a mantissa: the integer digits after the leading zeros, then the
// fraction digits, as two runs of the text with the point between them.
class Mantissa {
 public:
  Mantissa(const char* intBegin, const char* intEnd, const char* fracBegin, const char* fracEnd)
      : intBegin_(intBegin),
        intCount_(static_cast<int32_t>(intEnd - intBegin)),
        fracBegin_(fracBegin),
        total_(intCount_ + static_cast<int32_t>(fracEnd - fracBegin)) {}

  int32_t integerDigits() const { return intCount_; }
  int32_t size() const { return total_; }
  int32_t at(int32_t i) const {
    return (i < intCount_ ? intBegin_[i] : fracBegin_[i - intCount_]) - '0';
  }

 private:
  const char* intBegin_;
  int32_t intCount_;
  const char* fracBegin_;
  int32_t total_;
};

// Digits kept for rounding: rounding looks at one digit past the kept ones, and no encoding holds
// more than 38.
constexpr int32_t kDigitBuffer = DecimalCode::kMaxDigits + 2;

// Rounding reads the digit at index `keep`, at most 39 there, and a carry out of the first digit
// moves the kept digits up one place; both stay inside the array.
struct Digits {
  int8_t d[kDigitBuffer + 1];
  int32_t count = 0;
};

// The exponent, once made even, must lie within -128 to 126. 1.5 arrives as digits 1 5 with
// exponent 1: the padding makes it 2, the first byte C1 and the pairs 01 and 50, stored as 02 33.
// At most, 38 negative digits with an odd exponent take 1 + 20 + 1 = 22 bytes, exactly kMaxLength.
DecimalCode encode(const Digits& digits, int64_t exponent, bool negative) {
  // The pairs start at an even exponent: an odd one gets a leading zero digit.
  const bool pad = (exponent & 1) != 0;
  if (pad) ++exponent;
  DecimalCode code;
  const uint8_t e = static_cast<uint8_t>((exponent + 128) / 2 | 0x80);
  code.bytes[0] = negative ? static_cast<uint8_t>(~e) : e;
  int16_t n = 1;
  for (int32_t i = pad ? -1 : 0; i < digits.count; i += 2) {
    const int32_t high = i >= 0 ? digits.d[i] : 0;
    const int32_t low = i + 1 < digits.count ? digits.d[i + 1] : 0;
    const int32_t pair = high * 10 + low;
    code.bytes[n++] = static_cast<uint8_t>(negative ? 101 - pair : pair + 1);
  }
  if (negative) code.bytes[n++] = DecimalCode::kNegativeEnd;
  code.length = n;
  return code;
}

DecimalOutcome tooLarge(const DecimalParams& params, bool negative, DecimalCode& out) {
  if (params.miscFlags & decimalflag::kInfinity) {
    out = negative ? DecimalCode::minusInfinity() : DecimalCode::plusInfinity();
    return DecimalOutcome::kRoundedToInfinity;
  }
  return DecimalOutcome::kOverflow;
}

}  // namespace

DecimalOutcome parse(const char* text, const DecimalParams& params, DecimalCode& out) {
  out = DecimalCode{};
  const char* p = skipSpace(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!isAsciiDigit(*p) && *p != '.' && *p != '\0') {
    if ((params.miscFlags & decimalflag::kInfinity) && spellsInfinity(p)) {
      out = negative ? DecimalCode::minusInfinity() : DecimalCode::plusInfinity();
      return DecimalOutcome::kOk;
    }
    return DecimalOutcome::kBadFormat;
  }

  const char* const mantissaStart = p;
  while (*p == '0') ++p;
  const char* intBegin = p;
  while (isAsciiDigit(*p)) ++p;
  const char* intEnd = p;
  const char* fracBegin = p;
  const char* fracEnd = p;
  const bool point = *p == '.';
  if (point) {
    fracBegin = ++p;
    while (isAsciiDigit(*p)) ++p;
    fracEnd = p;
  }
  const bool sawDigit = intBegin > mantissaStart || intEnd > intBegin || fracEnd > fracBegin;

  int64_t exponent = 0;
  bool exponentTooLong = false;
  bool exponentNegative = false;
  if (*p == 'e' || *p == 'E') {
    if (!sawDigit) return DecimalOutcome::kBadFormat;
    ++p;
    exponentNegative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!isAsciiDigit(*p)) return DecimalOutcome::kBadFormat;
    while (*p == '0') ++p;
    // At most three digits enter the value, which keeps it within 999 however long the exponent
    // text is; further ones only count towards exponentTooLong.
    int32_t significant = 0;
    for (; isAsciiDigit(*p); ++p, ++significant)
      if (significant < 3) exponent = exponent * 10 + (*p - '0');
    exponentTooLong = significant > 3;
    if (exponentNegative) exponent = -exponent;
  }
  if (*skipSpace(p) != '\0') return DecimalOutcome::kBadFormat;
  // Blank text or a lone sign is zero with kOk; a point without digits is a format error.
  if (!sawDigit) return point ? DecimalOutcome::kBadFormat : DecimalOutcome::kOk;

  const Mantissa m(intBegin, intEnd, fracBegin, fracEnd);
  int32_t first = 0;
  while (first < m.size() && m.at(first) == 0) ++first;
  if (first == m.size()) return DecimalOutcome::kOk;  // zero, whatever the exponent
  // Tested after the zero check, so that 0e9999 is zero and not an overflow.
  if (exponentTooLong)
    return exponentNegative ? DecimalOutcome::kUnderflow : tooLarge(params, negative, out);
  int32_t end = m.size();
  while (m.at(end - 1) == 0) --end;
  // Zeros between the point and the first significant digit lower the exponent: 0.0015 has no
  // integer digits and first = 2, giving 0.15 x 10^-2.
  int64_t e = m.integerDigits() + exponent - first;
  const int32_t significant = end - first;

  if (params.fixStyle == 0 && e > params.precision - params.scale) return DecimalOutcome::kOverflow;
  // `keep` counts from the first significant digit. At scale 2 in a fixed style, 1234.567 has e =
  // 4 and keeps 6 digits, giving 1234.57; 0.006 has e = -2 and keeps none, yet rounds up to 0.01.
  // 0.0004 gets -1, its first digit lying beyond even the one that decides the rounding.
  const int64_t keep = params.fixStyle == 2 ? params.precision : e + params.scale;
  if (keep < 0) return DecimalOutcome::kUnderflow;

  Digits digits;
  digits.count = std::min(significant, kDigitBuffer);
  for (int32_t i = 0; i < digits.count; ++i) digits.d[i] = static_cast<int8_t>(m.at(first + i));
  DecimalOutcome outcome = DecimalOutcome::kOk;
  if (significant > keep) {
    // More digits would have to be kept than any encoding holds.
    if (keep >= kDigitBuffer) return DecimalOutcome::kOverflow;
    outcome = DecimalOutcome::kRoundedOff;
    const int32_t k = static_cast<int32_t>(keep);
    const bool up = digits.d[k] >= 5;
    digits.count = k;
    // A carry through nines only needs a new leading 1 and a larger exponent: 9.99 at floating
    // precision 2 becomes 1 0 0 with e = 2, which the stripping below cuts to a single 1, the
    // value 10.
    if (up) {
      int32_t i = k - 1;
      while (i >= 0 && digits.d[i] == 9) digits.d[i--] = 0;
      if (i >= 0) {
        ++digits.d[i];
      } else {
        std::memmove(digits.d + 1, digits.d, k);
        digits.d[0] = 1;
        digits.count = k + 1;
        ++e;
      }
    }
    while (digits.count > 0 && digits.d[digits.count - 1] == 0) --digits.count;
    // All digits were rounded away, as for 0.004 at scale 2: `out` stays zero, but the rounding is
    // still reported.
    if (digits.count == 0) return outcome;
  }
  if (digits.count > DecimalCode::kMaxDigits) return DecimalOutcome::kOverflow;

  // The exponent byte holds exponents from -128 to 126, so no limit may reach beyond them.
  const int32_t maxexp = std::min<int32_t>(params.maxexp, 128);
  // Checked after rounding, since a carry may have raised e, and on the even exponent that encode
  // stores. With maxexp 128, 1e125 (e = 126) fits, while 1e126 has e = 127, made 128, and is too
  // large.
  const int64_t evenE = e + (e & 1);
  if (evenE < -maxexp) return DecimalOutcome::kUnderflow;
  if (evenE > maxexp - 2) return tooLarge(params, negative, out);
  out = encode(digits, e, negative);
  return outcome;
}

void format(const DecimalCode& value, DecimalText& out, int32_t fixStyle, int32_t scale,
            int32_t miscFlags) {
  out.clear();
  if (value.isPlusInfinity() || value.isMinusInfinity()) {
    out.append(value.isPlusInfinity() ? "+Infinity" : "-Infinity");
    return;
  }
  const bool negative = value.isNegative();
  int32_t e = value.decimalExponent();
  char digits[2 * DecimalCode::kMaxLength];
  int32_t n = 0;
  for (int16_t i = 1; i < value.length && value.bytes[i] != DecimalCode::kNegativeEnd; ++i) {
    const int32_t pair = negative ? 101 - value.bytes[i] : value.bytes[i] - 1;
    digits[n++] = static_cast<char>('0' + pair / 10);
    digits[n++] = static_cast<char>('0' + pair % 10);
  }
  while (n > 0 && digits[n - 1] == '0') --n;
  int32_t firstDigit = 0;
  // Undoes the padding digit of encode: 1 is stored as pair 01 with exponent 2 and becomes the
  // digit 1 with e = 1.
  if (n > 0 && digits[0] == '0') {
    firstDigit = 1;
    --e;
  }
  std::string_view d(digits + firstDigit, n - firstDigit);
  if (d.empty()) d = "0";

  const auto count = static_cast<int32_t>(d.size());
  // `count - e` is the number of decimal places. 1e12 (e = 13) takes an exponent and 999999999999
  // does not; 1e-12 is still written out with 12 places, 1e-13 is not.
  const bool exponentForm = fixStyle != 0 && (e >= 13 || (e < 0 && e - count < -12));
  int64_t fill = 0;
  if (fixStyle == 0 || (fixStyle == 1 && !exponentForm))
    fill = std::max<int64_t>(0, int64_t{scale} - (count - e));

  // The digits to write are d followed by `fill` zeros; integer places beyond them are zeros.
  if (negative) out.append('-');
  const int32_t integerDigits = exponentForm ? 1 : std::max(e, 0);
  const int32_t fromDigits = std::min(integerDigits, count);
  out.append(d.substr(0, fromDigits));
  out.appendRepeated('0', integerDigits - fromDigits);
  const int64_t total = count + fill;
  if (total > integerDigits) {
    if (integerDigits == 0) out.append('0');
    const uint32_t point = out.length();
    out.append('.');
    if (!exponentForm) out.appendRepeated('0', -int64_t{e});
    out.append(d.substr(fromDigits));
    out.appendRepeated('0', total - std::max(integerDigits, count));
    if (miscFlags & decimalflag::kDropFractionZeros)
      while (out.length() > point + 1 && out.back() == '0') out.cut(out.length() - 1);
    if ((miscFlags & decimalflag::kDropBarePoint) && out.length() == point + 1) out.cut(point);
  }
  if (exponentForm) {
    out.append('e');
    // One digit stands before the point, so the written exponent is one less than e.
    out.appendNumber(e - 1);
  }
}

uint32_t printLength(const DecimalCode& value) {
  return static_cast<uint32_t>(std::abs(value.decimalExponent()) + 2 * value.length + 11);
}

}  // namespace decimaltext
