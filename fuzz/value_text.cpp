// Reads arbitrary text as the values of the value model that parse text (Decimal, Money,
// DateTime, Interval) under parameters taken from the first bytes, writes each back in every
// text form, and checks that the forms fit their printLength and that the canonical forms read
// back as the same value.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/nihcl/nihcl.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"
#include "value/numerictext.h"

namespace {

constexpr const char* kFormats[] = {nullptr, "local", "iso", "odbc", "absolute", "WORDS", "plain"};

void check(bool condition) {
  if (!condition) std::abort();
}

// Every text form fits the buffer size that printLength asks for.
void writeAllForms(const Datum& value, uint32_t flags) {
  for (const char* fmt : kFormats) {
    const uint32_t size = value.printLength(fmt, flags);
    std::vector<char> buffer(size + 1, '\x7F');
    value.asString(buffer.data(), size, fmt, flags);
    check(std::strlen(buffer.data()) < size);
  }
}

// A packed form holds decimal digits in every nibble but the last, which holds the sign.
void packed(const Decimal& d) {
  uint8_t bytes[16];
  int32_t digits = 0;
  int32_t fraction = 0;
  if (d.asPackedDecimal(bytes, sizeof bytes, &digits, &fraction) != &successStatus()) return;
  check(digits >= 1 && digits <= 31 && fraction >= 0 && fraction <= digits);
  for (size_t nibble = 0; nibble + 1 < 2 * sizeof bytes; ++nibble)
    check(((nibble % 2 ? bytes[nibble / 2] : bytes[nibble / 2] >> 4) & 0x0F) <= 9);
  const int sign = bytes[sizeof bytes - 1] & 0x0F;
  check(sign == (d.code().isNegative() ? 0xD : 0xC));
}

void decimals(const std::string& text, const char* fmt, const uint8_t* p) {
  const auto precision = static_cast<int16_t>(p[0] % 42);
  const auto scale = static_cast<int16_t>(static_cast<int8_t>(p[1]));
  const int32_t fixStyle = p[2] % 4;
  const auto maxexp = static_cast<int16_t>(p[3] % 2 ? 128 : p[3] * 2);
  const auto flags = static_cast<int16_t>(p[4] & 0x19);
  const Decimal d(text.c_str(), fmt, precision, scale, fixStyle, maxexp, flags);
  writeAllForms(d, flags & 0x18);
  char buffer[600];
  d.formatText(buffer, sizeof buffer, nullptr, fixStyle, scale, flags);
  check(std::strlen(buffer) < sizeof buffer);
  d.asDouble();
  d.asInt32();
  if (d.severity() < 4 && !d.code().isPlusInfinity() && !d.code().isMinusInfinity()) {
    char written[200];
    d.asString(written, sizeof written, "plain");
    check(Decimal(written, "plain").sameBytes(d));
  }
  packed(d);
  const Money m(text.c_str(), fmt, precision, scale, fixStyle, maxexp, flags);
  writeAllForms(m, 0);
}

void dateTimes(const std::string& text, const char* fmt, const uint8_t* p) {
  const int32_t from = p[0] % 9;
  const int32_t to = p[1] % 14;
  const auto flags = static_cast<int16_t>(p[2] & 0x1F);
  const DateTime d(text.c_str(), fmt, from, to, flags);
  writeAllForms(d, flags);
  d.asDouble();
  d.asInt32();
  const DateTimeFields& f = d.fields();
  // The text shows the instant in the default zone: a time alone cannot show the day the zone
  // moves it to, and a value to the hour cannot show a zone's minutes.
  const bool zoneShown =
      f.hasDefaultZone() || (f.hasDate() && (f.tzMinutes == 0 || f.precTo >= precision::kMinute));
  if (d.severity() < 4 && *text.c_str() && f.precFrom <= f.precTo && f.precFrom < 7 && zoneShown) {
    char written[64];
    d.asString(written, sizeof written, "odbc");
    const DateTime back(written, "odbc", f.precFrom, f.precTo, 0);
    check(back.severity() < 4 && back.sameInstant(d));
  }
}

// The field constructor makes the same value from a parsed interval's fields, the leading one
// carrying the sign (which a leading zero cannot carry).
void fromFields(const Interval& v) {
  IntervalFields f = v.fields();
  int32_t* fields[] = {&f.years,   &f.months,  &f.days,        &f.hours,
                       &f.minutes, &f.seconds, &f.microseconds};
  int32_t* lead = fields[std::min(f.precFrom, 7) - 1];
  if (f.negative && *lead == 0) return;
  if (f.negative) *lead = -*lead;
  const Interval made(f.years, f.months, f.days, f.hours, f.minutes, f.seconds, f.microseconds,
                      f.precTot, f.precFrom, f.precTo);
  check(made.severity() == 0 && made.compare(v) == 0);
}

void intervals(const std::string& text, const char* fmt, const uint8_t* p) {
  const int32_t from = p[0] % 9;
  const int32_t to = p[1] % 14;
  const auto precTot = static_cast<int16_t>(static_cast<int8_t>(p[2]));
  const Interval v(text.c_str(), fmt, precTot, from, to);
  writeAllForms(v, 0);
  v.asDouble();
  if (v.severity() == 0 && *text.c_str()) {
    char written[64];
    v.asString(written, sizeof written, "plain");
    const Interval back(written, "plain", precTot, from, to);
    check(back.severity() == 0 && back.compare(v) == 0);
    fromFields(v);
  }
  const Interval fromDays(v.asDouble());
  writeAllForms(fromDays, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

// The fast reading of a double answers as strtod does, to the bit and to the character.
void doubles(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(text.c_str(), &end);
  const bool rangeError = errno == ERANGE;
  const CDoubleParse parsed = parseCDouble(text.c_str());
  check(std::memcmp(&parsed.value, &expected, sizeof expected) == 0 || (expected != expected));
  check(parsed.end == end && parsed.rangeError == rangeError);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kParams = 6;
  if (size < kParams) return 0;
  const std::string text(reinterpret_cast<const char*>(data + kParams), size - kParams);
  const char* fmt = kFormats[data[0] % std::size(kFormats)];
  decimals(text, fmt, data + 1);
  dateTimes(text, fmt, data + 1);
  intervals(text, fmt, data + 1);
  doubles(text);
  return 0;
}
