// The numeric conversions and setters of Text: the characters parsed with the C library's
// conversions at their 32-bit widths, the numbers formatted as the 32-bit C library does.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "value/ascii.h"
#include "value/number.h"
#include "value/numerictext.h"
#include "value/text.h"
#include "value/textinteger.h"

namespace {

// The text-conversion unit's copy of the number conventions.
UnitConventions& textConventions() {
  static UnitConventions conventions(kNumberGroup);
  return conventions;
}

// The characters a conversion parses, or null when the "local" format refuses them.
const char* sourceText(const Text& text, const char* fmt, std::string& work) {
  if (!isLocalFormat(fmt)) return text.chars();
  if (const char* form = numericTextInCForm(text.chars(), work, textConventions())) return form;
  return fmt ? nullptr : text.chars();
}

// What the C library's strtol and strtoul answer for a 32-bit long: the value, where the
// digits end, and whether the magnitude left the 32-bit range.
struct LongParse {
  int64_t value = 0;
  const char* end = nullptr;  // the start of the text when no digit was read
  bool rangeError = false;
};

LongParse parseLong32(const char* text, bool isUnsigned) {
  LongParse result;
  result.end = text;
  const char* p = text;
  while (isAsciiSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!isAsciiDigit(*p)) return result;
  const uint64_t limit = isUnsigned ? UINT32_MAX : negative ? uint64_t{INT32_MAX} + 1 : INT32_MAX;
  uint64_t magnitude = 0;
  for (; isAsciiDigit(*p); ++p) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    if (magnitude > limit) {
      result.rangeError = true;
      magnitude = limit + 1;  // stays out of range, never wraps
    }
  }
  result.end = p;
  if (result.rangeError) {
    result.value = isUnsigned ? int64_t{UINT32_MAX} : negative ? INT32_MIN : INT32_MAX;
  } else if (isUnsigned) {
    // A minus sign negates modulo 2^32.
    result.value = negative ? static_cast<uint32_t>(0 - static_cast<uint32_t>(magnitude))
                            : static_cast<int64_t>(magnitude);
  } else {
    result.value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }
  return result;
}

// A fraction after the number is dropped with the truncation warning; anything but white space
// after that fails the conversion.
bool finishInteger(const char* end, Status** st) {
  if (*end == '.') {
    ++end;
    while (isAsciiDigit(*end)) ++end;
    reportStatus(st, truncatedToIntegerStatus());
  }
  while (isAsciiSpace(*end)) ++end;
  return *end == '\0';
}

// The characters an integer conversion parses, or null when the "local" format refuses them.
const char* integerSourceText(const Text& text, const char* fmt, std::string& work,
                              PrePass prePass) {
  // Without a current locale a refresh would change nothing: the unit's copies are asked only
  // whether they came from one.
  if (prePass == PrePass::kWhereItMatters && !currentLocale() && !textConventions().holdsLocale())
    return text.chars();
  return sourceText(text, fmt, work);
}

}  // namespace

int64_t parseTextInteger(const Text& text, const char* fmt, Status** st, IntegerParse kind,
                         PrePass prePass) {
  // Not reportStatus: the shared success status is not asked for when nobody reads it.
  if (st) *st = &successStatus();
  std::string work;
  const char* source = integerSourceText(text, fmt, work, prePass);
  if (!source) {
    reportStatus(st, conversionFailedStatus());
    return 0;
  }
  const LongParse parsed = parseLong32(source, kind == IntegerParse::kUnsigned32);
  if (parsed.end == source) {
    reportStatus(st, conversionFailedStatus());
    return 0;
  }
  int64_t value = parsed.value;
  if (kind == IntegerParse::k16) {
    if (value < INT16_MIN) {
      value = INT16_MIN;
      reportStatus(st, underflowStatus());
    } else if (value > INT16_MAX) {
      value = INT16_MAX;
      reportStatus(st, overflowStatus());
    }
  } else if (parsed.rangeError) {
    reportStatus(st, value < 0 ? underflowStatus() : overflowStatus());
  }
  if (!finishInteger(parsed.end, st)) {
    reportStatus(st, conversionFailedStatus());
    return 0;
  }
  return value;
}

namespace {

// Clamps to [lo, hi]; a clamp is reported only over a status of severity 2 or less.
int64_t narrow(int64_t value, int64_t lo, int64_t hi, Status** st) {
  const bool quiet = st && (*st)->severity() <= 2;
  if (value < lo) {
    if (quiet) *st = &underflowStatus();
    return lo;
  }
  if (value > hi) {
    if (quiet) *st = &overflowStatus();
    return hi;
  }
  return value;
}

}  // namespace

double Text::asDouble(Status** st, const char* fmt) const {
  reportStatus(st, successStatus());
  std::string work;
  const char* source = sourceText(*this, fmt, work);
  if (!source) {
    reportStatus(st, conversionFailedStatus());
    return 0.0;
  }
  const CDoubleParse parsed = parseCDouble(source);
  const double value = parsed.value;
  const char* end = parsed.end;
  while (isAsciiSpace(*end)) ++end;
  if (*end) {
    reportStatus(st, conversionFailedStatus());
    return 0.0;
  }
  return value;
}

float Text::asFloat(Status** st, const char* fmt) const {
  const double value = asDouble(st, fmt);
  const bool quiet = st && (*st)->severity() == 0;
  if (value < -kFloatLimit) {
    if (quiet) *st = &underflowStatus();
    return static_cast<float>(-kFloatLimit);
  }
  if (value > kFloatLimit) {
    if (quiet) *st = &overflowStatus();
    return static_cast<float>(kFloatLimit);
  }
  return static_cast<float>(value);
}

int16_t Text::asInt16(Status** st, const char* fmt) const {
  return static_cast<int16_t>(parseTextInteger(*this, fmt, st, IntegerParse::k16));
}

int8_t Text::asInt8(Status** st, const char* fmt) const {
  return static_cast<int8_t>(
      narrow(parseTextInteger(*this, fmt, st, IntegerParse::k16), INT8_MIN, INT8_MAX, st));
}

uint8_t Text::asUInt8(Status** st, const char* fmt) const {
  return static_cast<uint8_t>(
      narrow(parseTextInteger(*this, fmt, st, IntegerParse::k16), 0, UINT8_MAX, st));
}

int32_t Text::asInt32(Status** st, const char* fmt) const {
  return static_cast<int32_t>(parseTextInteger(*this, fmt, st, IntegerParse::kSigned32));
}

uint16_t Text::asUInt16(Status** st, const char* fmt) const {
  return static_cast<uint16_t>(
      narrow(parseTextInteger(*this, fmt, st, IntegerParse::kSigned32), 0, UINT16_MAX, st));
}

uint32_t Text::asUInt32(Status** st, const char* fmt) const {
  return static_cast<uint32_t>(parseTextInteger(*this, fmt, st, IntegerParse::kUnsigned32));
}

// ---- Setters

namespace {

// The number's text, with the locale's decimal mark for the local formats.
template <class... Args>
std::string formatNumber(const char* fmt, const char* pattern, Args... args) {
  char formatted[64];
  std::snprintf(formatted, sizeof formatted, pattern, args...);
  std::string text;
  if (isLocalFormat(fmt))
    localiseDecimalPoint(formatted, text, textConventions());
  else
    text = formatted;
  return text;
}

}  // namespace

Status* Text::set(double value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%.15g", value);
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(float value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%.7g", static_cast<double>(value));
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(uint32_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%" PRIu32, value);
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(int32_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%" PRId32, value);
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(uint16_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%u", unsigned{value});
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(int16_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%d", int{value});
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(uint8_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%u", unsigned{value});
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
Status* Text::set(int8_t value, const char* fmt) {
  const std::string text = formatNumber(fmt, "%d", int{value});
  return set(text.data(), static_cast<uint32_t>(text.size()));
}
