// The text side of DateTime: the text cursor, the parse outcomes and flags, and the parse and
// format functions that work on DateTimeFields.
#pragma once

#include <cstdint>
#include <string_view>

#include "value/boundedtext.h"
#include "value/datetimefields.h"

class UnitConventions;

// The reading position in a text. White space is the C library's of the ASCII range.
class TextCursor {
 public:
  explicit TextCursor(const char* text) : p_(text) {}

  const char* position() const { return p_; }
  bool atEnd() const { return *p_ == '\0'; }
  char peek() const { return *p_; }
  void skipSpace();
  // Takes `s` when the text continues with it.
  bool take(std::string_view s);
  bool take(char c);
  // The same, ignoring the case of a-z.
  bool takeNoCase(std::string_view s);

  // White space, an optionally signed decimal integer, white space. Fails without moving when
  // no digit follows the sign or the magnitude does not fit a signed 32-bit integer. `digits`
  // counts the digits without the sign; `minus` tells whether a minus sign was written (also for
  // zero).
  bool scanNumber(int32_t* value, int32_t* digits = nullptr, bool* minus = nullptr);
  // A point and at least one digit, as a floating-point number (0.125 for ".125"); the point
  // may be left out when `pointOptional`.
  bool scanFraction(double* value, bool pointOptional = false);

 private:
  const char* p_;
};

// Outcome of parsing a date-time text; the DateTime maps it onto its statuses.
enum class DateTimeOutcome : uint8_t {
  kOk,
  kMalformed,
  kTimeSetToMidnight,
  kMinutesAndSecondsZeroed,
  kSecondsZeroed,
};

// Parsing and formatting flags (a DateTimeConstraint's miscFlags).
namespace datetimeflag {
inline constexpr uint32_t kYearMustBeAD = 1;
inline constexpr uint32_t kMidnightAsDate = 2;
inline constexpr uint32_t kTrimFraction = 4;
inline constexpr uint32_t kDropFractionZeros = 8;
inline constexpr uint32_t kPointOnlyWithDigits = 16;
}  // namespace datetimeflag

namespace datetimetext {

// Year expansion of the local form: 0-49 to 2000-2049, 50-99 to 1950-1999 when allowed; a
// negative year n (n BC) becomes the astronomical n + 1.
int32_t fullYear(int32_t year, bool expand);
// The written form of an astronomical year: 0 is written -1 (1 BC).
int32_t externalYear(int32_t year);
// Microseconds of `count` fraction digits of value `digits`, rounded half up to `places` digits
// (count is at most places + 1).
int32_t fractionFromDigits(int32_t digits, int32_t count, int32_t places);
// Microseconds of a fraction such as 0.125 rounded half up to `places` digits; 0 when places is
// not 1 to 6.
int32_t fractionFromDouble(double fraction, int32_t places);

// Parses `text` into `value` for the precision range [precFrom, precTo]: the local path (null
// format or "local"), the iso path ("iso"), and the generic path for any other format and as
// the second chance of a null format. The value's fields and spans are set as far as the parse
// got.
DateTimeOutcome parse(DateTimeFields& value, const char* text, const char* fmt, int32_t precFrom,
                      int32_t precTo, uint32_t flags, const UnitConventions& conventions);

// The text form for a format: local (null or "local"), "iso", "odbc", "absolute" or plain.
void format(const DateTimeFields& value, SmallText& out, const char* fmt, uint32_t flags,
            const UnitConventions& conventions);

// The buffer size the formatter needs.
uint32_t printLength(const char* fmt);

}  // namespace datetimetext
