// Parsing date-time texts (local, iso and generic paths) and writing their text forms
// (local, iso, odbc, absolute and plain).
#include "value/datetimetext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "value/ascii.h"
#include "value/locale.h"

// Reads date-time texts into DateTimeFields and writes the fields back as text. Parsing moves a
// TextCursor over null-terminated text: parse builds a Parser, whose run clears the fields, picks
// the local, iso or generic path from the format name and falls back from local to generic for a
// null format. A path succeeds once the text is used up and finish has validated the fields and
// computed the span. Writing works on a copy of the fields, moves it to the zone of the form and
// then walks the precision codes from first to last. Local reading and writing share dateLayout,
// and the two year functions undo each other, so a change to one direction needs the other
// checked.
void TextCursor::skipSpace() {
  while (isAsciiSpace(*p_)) ++p_;
}

// An empty string counts as not found. An empty date separator therefore makes readDatePart fail,
// while an empty time separator is simply passed over because its result is ignored. strncmp stops
// at the terminator, so a short text is not read past its end.
bool TextCursor::take(std::string_view s) {
  if (s.empty() || std::strncmp(p_, s.data(), s.size()) != 0) return false;
  p_ += s.size();
  return true;
}

bool TextCursor::take(char c) {
  // Refusing '\0' keeps the cursor from stepping over the terminator when it already stands there.
  if (*p_ != c || c == '\0') return false;
  ++p_;
  return true;
}

bool TextCursor::takeNoCase(std::string_view s) {
  if (s.empty()) return false;
  // The terminator test comes first in the condition, so the loop stops at the end of a short text
  // before reading beyond it.
  for (size_t i = 0; i < s.size(); ++i)
    if (p_[i] == '\0' || upperAscii(p_[i]) != upperAscii(s[i])) return false;
  p_ += s.size();
  return true;
}

bool TextCursor::scanNumber(int32_t* value, int32_t* digits, bool* minus) {
  // Scans on a copy of the position and stores it back on success. Callers rely on this: after a
  // failed scan readTimePart still finds an AM/PM designator or GMT at the cursor.
  const char* p = p_;
  while (isAsciiSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!isAsciiDigit(*p)) return false;
  int64_t magnitude = 0;
  int32_t count = 0;
  for (; isAsciiDigit(*p); ++p, ++count) {
    magnitude = magnitude * 10 + (*p - '0');
    // Testing after each digit keeps the magnitude below 2^31 before the next multiplication, so
    // the 64-bit value cannot overflow however long the digit run is. The limit applies before the
    // sign, so -2147483648 is refused too.
    if (magnitude > INT32_MAX) return false;
  }
  while (isAsciiSpace(*p)) ++p;
  p_ = p;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  if (digits) *digits = count;
  if (minus) *minus = negative;
  return true;
}

bool TextCursor::scanFraction(double* value, bool pointOptional) {
  const char* p = p_;
  if (*p == '.')
    ++p;
  else if (!pointOptional)
    return false;
  if (!isAsciiDigit(*p)) return false;
  // Digits past the seventeenth cannot move the rounded microseconds; they are read and dropped.
  char number[20] = "0.";
  // Writing starts behind the "0." already in the buffer, so the digits of ".125" make "0.125".
  // The bound leaves room for 17 digits after those two characters.
  size_t n = 2;
  for (; isAsciiDigit(*p); ++p)
    if (n < sizeof number - 1) number[n++] = *p;
  // from_chars takes the end of the range, so the buffer needs no terminator, and it reads '.' as
  // the point whatever the C locale is.
  std::from_chars(number, number + n, *value, std::chars_format::fixed);
  p_ = p;
  return true;
}

namespace datetimetext {

int32_t fullYear(int32_t year, bool expand) {
  // Expansion changes 24 to 2024 and 75 to 1975. The last line then closes the gap at year 0: -1
  // becomes 0 and -5 becomes -4, while an unexpanded 0 stays 0.
  if (expand && year >= 0 && year <= 99) year += year < 50 ? 2000 : 1900;
  return year < 0 ? year + 1 : year;
}

// The inverse of fullYear for negative years: -4 is written -5, which fullYear reads back as -4.
int32_t externalYear(int32_t year) { return year <= 0 ? year - 1 : year; }

namespace {
constexpr std::array<int32_t, 8> kPowersOfTen = {1,     10,     100,     1000,
                                                 10000, 100000, 1000000, 10000000};
}  // namespace

// Scales the digits to one place more than wanted, adds 5 and drops that place. For ".1235" at
// three places, 1235 stays as it is, (1235 + 5) / 10 gives 124, and 124 * 1000 gives 124000
// microseconds. A shorter ".5" is first scaled to 5000 and ends as 500000. A count above places +
// 1 would make the table index negative.
int32_t fractionFromDigits(int32_t digits, int32_t count, int32_t places) {
  const int64_t scaled = int64_t{digits} * kPowersOfTen[places + 1 - count];
  return static_cast<int32_t>((scaled + 5) / 10 * kPowersOfTen[6 - places]);
}

int32_t fractionFromDouble(double fraction, int32_t places) {
  // The range test also guards the table index 6 - places below. With two places, 0.125 becomes
  // 12.5 + 0.5 = 13 and then 130000 microseconds.
  if (places < 1 || places > 6) return 0;
  const double rounded = fraction * kPowersOfTen[places] + 0.5;
  // A fraction is below 1, so the rounded value is at most 10^places.
  return static_cast<int32_t>(rounded) * kPowersOfTen[6 - places];
}

namespace {

using namespace precision;
using datetimeflag::kMidnightAsDate;

enum class Path { kLocal, kIso, kGeneric };

// A null format matches no name, and the comparison is exact, so "ISO" is not "iso".
bool isFormat(const char* fmt, const char* name) { return fmt && std::strcmp(fmt, name) == 0; }

// Each precision code past kSecond stands for one more fraction digit. The cap is six because the
// fields hold microseconds.
int32_t fractionPlaces(int32_t precTo) { return std::min(precTo - kSecond, 6); }

// The order of a full date's numbers for each date order code.
enum DateField : uint8_t { kD, kM, kY };
// The row index is the date order code itself, so the rows must stay in the order of the codes.
constexpr std::array<std::array<DateField, 3>, 6> kFullDateOrder = {{
    {kD, kM, kY},
    {kD, kY, kM},
    {kM, kD, kY},
    {kM, kY, kD},
    {kY, kD, kM},
    {kY, kM, kD},
}};

uint16_t dateOrder(const UnitConventions& conventions) {
  const uint16_t order = conventions.date().dateOrder;
  // An unknown order code falls back to month-day-year, which also keeps the index into
  // kFullDateOrder in bounds.
  return order < kFullDateOrder.size() ? order : uint16_t{kMonthDayYear};
}

// With the next function, gives the order of a two-number date as that of the full date with the
// third number left out. Month-year-day thus puts the month first both in a year-month and in a
// month-day range.
bool monthBeforeYear(uint16_t order) {
  return order == kDayMonthYear || order == kMonthDayYear || order == kMonthYearDay;
}
bool monthBeforeDay(uint16_t order) {
  return order == kMonthDayYear || order == kMonthYearDay || order == kYearMonthDay;
}

// The numbers of the date part of a precision range, in the order they are written.
struct DateLayout {
  std::array<DateField, 3> fields{};
  int32_t count = 0;
};

// Reading and writing of the local form both take their order from here. iso ignores the order
// code and goes from year to day.
DateLayout dateLayout(int32_t precFrom, int32_t precTo, bool iso, uint16_t order) {
  if (precFrom == kYear && precTo == kYear) return {{kY}, 1};
  if (precFrom == kYear && precTo == kMonth)
    return iso || !monthBeforeYear(order) ? DateLayout{{kY, kM}, 2} : DateLayout{{kM, kY}, 2};
  // Reached when the range runs from the year to the day or finer, so it takes all three numbers.
  if (precFrom == kYear) return {iso ? std::array{kY, kM, kD} : kFullDateOrder[order], 3};
  if (precFrom == kMonth && precTo == kMonth) return {{kM}, 1};
  if (precFrom == kMonth)
    return iso || monthBeforeDay(order) ? DateLayout{{kM, kD}, 2} : DateLayout{{kD, kM}, 2};
  if (precFrom == kDay) return {{kD}, 1};
  // A range that starts at the hour or later has no date numbers; the zero count makes the
  // callers' loops do nothing.
  return {};
}

// Serves one parse. The paths write straight into the caller's fields, so a failed parse can leave
// them partly filled.
class Parser {
 public:
  Parser(DateTimeFields& v, const char* text, int32_t precFrom, int32_t precTo, uint32_t flags,
         const UnitConventions& conventions)
      : v_(v), text_(text), from_(precFrom), to_(precTo), flags_(flags), conv_(conventions) {}

  DateTimeOutcome run(const char* fmt);

 private:
  bool localOrIsoPath(bool iso);
  bool readDatePart(TextCursor& c, bool iso);
  bool readTimePart(TextCursor& c, bool iso);
  bool readFractionDigits(TextCursor& c);
  // Takes the cursor by value, so looking ahead does not move the caller's position.
  bool onlyTrailerLeft(TextCursor c) const;
  void readLocalTrailer(TextCursor& c);
  bool genericPath();
  bool readGenericFields(TextCursor& c);
  bool readZone(TextCursor& c);
  bool finish();
  void warn(DateTimeOutcome w) { outcome_ = w; }
  void resetFields();
  bool use12Hour() const { return conv_.time().use24Hour == 0; }

  DateTimeFields& v_;
  const char* text_;
  // The range asked for. Parsing may lower v_.precTo, but finish still validates against these
  // two.
  int32_t from_;
  int32_t to_;
  uint32_t flags_;
  const UnitConventions& conv_;
  // Kept across the paths: a warning from a failed local try is still set when the generic path
  // starts and stops its field loop.
  DateTimeOutcome outcome_ = DateTimeOutcome::kOk;
};

void Parser::resetFields() {
  v_.microsecond = v_.second = v_.minute = v_.hour = v_.day = v_.month = v_.year = 0;
  v_.dayOfWeek = v_.dayOfYear = 0;
  v_.tzHours = DateTimeFields::kDefaultZoneHours;
  v_.tzMinutes = DateTimeFields::kDefaultZoneMinutes;
}

DateTimeOutcome Parser::run(const char* fmt) {
  v_.utc = {};
  v_.local = {};
  // Clearing comes before the early returns, so a bad range or an empty text still leaves defined
  // fields and not those of an earlier value.
  resetFields();
  v_.precFrom = from_;
  v_.precTo = to_;
  if (from_ < kYear || from_ > kFraction || to_ < kYear || to_ > kLastFraction || from_ > to_)
    return DateTimeOutcome::kMalformed;
  // An empty text is no error: it gives cleared fields with empty spans, and no span is computed.
  if (*text_ == '\0') return DateTimeOutcome::kOk;
  // The fields outside the range must not move the instant: a month and year alone are not
  // the last day of the month before, and a time alone lies on Julian day 0 as a time made
  // from fields does.
  v_.setNeutralFields();
  const Path path = isLocalFormat(fmt)     ? Path::kLocal
                    : isFormat(fmt, "iso") ? Path::kIso
                                           : Path::kGeneric;
  bool ok = false;
  if (path != Path::kGeneric) {
    ok = localOrIsoPath(path == Path::kIso);
    // A null format gives the generic path a second chance; the named formats do not.
    if (!ok && fmt) return DateTimeOutcome::kMalformed;
  }
  if (!ok && !genericPath()) return DateTimeOutcome::kMalformed;
  // Trimming waits until finish has validated the fields and computed the span.
  if (flags_ & datetimeflag::kTrimFraction) v_.trimFraction();
  return outcome_;
}

bool Parser::localOrIsoPath(bool iso) {
  TextCursor c(text_);
  c.skipSpace();
  if (!readDatePart(c, iso)) return false;
  // In the iso form the hour follows the day after another '-', as in 2024-05-06-07.08.09. A time
  // without a date has no such sign.
  if (iso && v_.hasDate() && v_.hasTime() && !c.take('-')) return false;
  if (v_.hasTime()) {
    if (!readTimePart(c, iso)) return false;
    // The designator changes the hour, so the trailer is read just when the range includes the
    // hour.
    if (!iso && v_.precFrom <= kHour) readLocalTrailer(c);
  }
  // Text left over fails the path before finish is reached.
  return c.atEnd() && finish();
}

bool Parser::readDatePart(TextCursor& c, bool iso) {
  const std::string_view separator = iso ? "-" : conv_.date().dateSeparator.view();
  const DateLayout layout = dateLayout(v_.precFrom, v_.precTo, iso, dateOrder(conv_));
  for (int32_t i = 0; i < layout.count; ++i) {
    // The separator is required, but blanks around it are allowed because scanNumber skips them on
    // both sides of a number.
    if (i > 0 && !c.take(separator)) return false;
    int32_t n = 0;
    int32_t digits = 0;
    if (!c.scanNumber(&n, &digits)) return false;
    switch (layout.fields[i]) {
      case kY:
        // The count of written digits decides, not the value: "24" can become 2024, while "0024"
        // stays year 24. iso years are taken as written.
        v_.year = fullYear(n, !iso && digits < 3 && conv_.date().fourDigitYear == 0);
        break;
      case kM:
        // Months are stored from 0, so a written 5 becomes 4; writing adds the 1 back.
        v_.month = n - 1;
        break;
      case kD:
        v_.day = n;
        break;
    }
  }
  return true;
}

bool Parser::readTimePart(TextCursor& c, bool iso) {
  const std::string_view timeSeparator = iso ? "." : conv_.time().timeSeparator.view();
  const std::string_view decimalPoint = iso ? "." : conv_.number().decimalMark.view();
  // The fraction codes differ just in their number of digits, so the loop handles them as one step
  // at kFraction.
  const int32_t last = std::min(v_.precTo, kFraction);
  for (int32_t code = std::max(kHour, v_.precFrom); code <= last; ++code) {
    switch (code) {
      case kHour:
        // A text that ends after the date is accepted: the value either shrinks to a date or keeps
        // its range with a warning.
        if (c.atEnd()) {
          if (flags_ & kMidnightAsDate)
            v_.precTo = kDay;
          else
            warn(DateTimeOutcome::kTimeSetToMidnight);
          return true;
        }
        if (!c.scanNumber(&v_.hour)) return false;
        // The result is ignored because the separator is optional: scanNumber has skipped the
        // blanks, so "10 30" reads as hour 10 and minute 30.
        c.take(timeSeparator);
        break;
      case kMinute:
      case kSecond: {
        const DateTimeOutcome missing = code == kMinute ? DateTimeOutcome::kMinutesAndSecondsZeroed
                                                        : DateTimeOutcome::kSecondsZeroed;
        int32_t& field = code == kMinute ? v_.minute : v_.second;
        if (c.atEnd()) {
          warn(missing);
          return true;
        }
        if (!c.scanNumber(&field)) {
          // Lets a local "10 PM" through under 12-hour conventions: no minute follows, but what is
          // left is a trailer. The cursor stays in front of it for readLocalTrailer. The iso form
          // has no trailer, so there the text fails.
          if (iso || !onlyTrailerLeft(c)) return false;
          warn(missing);
          return true;
        }
        if (code == kMinute) {
          // Seconds may end the time even when the range asks for a fraction; without a decimal
          // mark the loop is left with success.
          c.take(timeSeparator);
        } else if (last < kFraction || !c.take(decimalPoint)) {
          return true;
        }
        break;
      }
      default:
        // Matters when the range starts at the fraction; after seconds the mark has already been
        // taken.
        c.take(decimalPoint);
        if (!readFractionDigits(c)) return false;
        break;
    }
  }
  return true;
}

bool Parser::readFractionDigits(TextCursor& c) {
  const int32_t places = fractionPlaces(v_.precTo);
  const char* p = c.position();
  int32_t digits = 0;
  int32_t count = 0;
  // Reads one digit more than the places kept, for rounding, and the next loop skips the rest.
  // With three places "12349" gives 1234, which rounds to 123 and 123000 microseconds. At most
  // seven digits are gathered, which fits 32 bits.
  for (; isAsciiDigit(*p) && count <= places; ++p, ++count) digits = digits * 10 + (*p - '0');
  if (count == 0) return false;
  while (isAsciiDigit(*p)) ++p;
  c = TextCursor(p);
  v_.microsecond = fractionFromDigits(digits, count, places);
  c.skipSpace();
  return true;
}

bool Parser::onlyTrailerLeft(TextCursor c) const {
  if (use12Hour() && (c.takeNoCase(conv_.time().amDesignator.view()) ||
                      c.takeNoCase(conv_.time().pmDesignator.view())))
    c.skipSpace();
  if (c.takeNoCase("GMT")) c.skipSpace();
  return c.atEnd();
}

void Parser::readLocalTrailer(TextCursor& c) {
  if (use12Hour()) {
    if (c.takeNoCase(conv_.time().amDesignator.view())) {
      // The 12-hour clock starts at 12: 12 AM becomes 0. Below, 3 PM becomes 15, and 12 PM goes
      // over 24 back to 12.
      if (v_.hour == 12) v_.hour = 0;
      c.skipSpace();
    } else if (c.takeNoCase(conv_.time().pmDesignator.view())) {
      v_.hour += 12;
      if (v_.hour == 24) v_.hour = 12;
      c.skipSpace();
    }
  }
  if (c.takeNoCase("GMT")) {
    v_.tzHours = 0;
    v_.tzMinutes = 0;
  } else {
    v_.tzHours = DateTimeFields::kDefaultZoneHours;
    v_.tzMinutes = DateTimeFields::kDefaultZoneMinutes;
  }
  c.skipSpace();
}

bool Parser::genericPath() {
  // For a null format the local path may have filled fields before it failed, so this path starts
  // again with neutral fields and a cursor at the start of the text.
  v_.setNeutralFields();
  TextCursor c(text_);
  if (!readGenericFields(c)) return false;
  // A zone needs an hour in the range. Otherwise a sign here is left over and fails the end test.
  if ((c.peek() == '+' || c.peek() == '-') && v_.precFrom <= kHour && v_.precTo >= kHour &&
      !readZone(c))
    return false;
  c.skipSpace();
  return c.atEnd() && finish();
}

// Reads the fixed order year-month-day hour:minute:second.fraction, whatever the conventions say.
// It is stricter than the local path: '-' and ':' are required, so "07" fails where minutes are in
// the range, while "07:" gives a warning.
bool Parser::readGenericFields(TextCursor& c) {
  const int32_t last = std::min(v_.precTo, kFraction);
  // A warning left by the local path stops the fields here, so that its text then fails.
  for (int32_t code = v_.precFrom; code <= last && outcome_ == DateTimeOutcome::kOk; ++code) {
    const bool more = code < last;
    int32_t n = 0;
    switch (code) {
      case kYear:
      case kMonth:
        if (!c.scanNumber(&n)) return false;
        if (code == kYear)
          v_.year = fullYear(n, false);
        else
          v_.month = n - 1;
        if (more && !c.take('-')) return false;
        break;
      case kDay:
        if (!c.scanNumber(&v_.day)) return false;
        break;
      case kHour:
      case kMinute:
        // A missing number ends the fields with success. If other text stands there instead, the
        // end test in genericPath rejects it.
        if (!c.scanNumber(&n)) {
          if (code == kMinute)
            warn(DateTimeOutcome::kMinutesAndSecondsZeroed);
          else if (flags_ & kMidnightAsDate)
            v_.precTo = kDay;
          else
            warn(DateTimeOutcome::kTimeSetToMidnight);
          return true;
        }
        (code == kHour ? v_.hour : v_.minute) = n;
        // The last field must be followed by the end or by the sign of a zone.
        if (more ? !c.take(':') : !(c.atEnd() || c.peek() == '+' || c.peek() == '-')) return false;
        break;
      case kSecond:
        if (!c.scanNumber(&v_.second)) {
          warn(DateTimeOutcome::kSecondsZeroed);
          return true;
        }
        // The point is just looked at, since scanFraction takes it itself. Without one the value's
        // precision drops to seconds, unlike in the local path, which keeps the range.
        if (!more || c.peek() != '.') {
          v_.precTo = kSecond;
          return true;
        }
        break;
      default: {
        double fraction = 0;
        if (!c.scanFraction(&fraction)) return false;
        v_.microsecond = fractionFromDouble(fraction, v_.precTo - kSecond);
        c.skipSpace();
        break;
      }
    }
  }
  return true;
}

// Works on its own cursor and moves the caller's on success. Both parts are required: "+01:00" is
// taken, "+01" is not.
bool Parser::readZone(TextCursor& c) {
  const bool west = c.peek() == '-';
  TextCursor z(c.position() + 1);
  int32_t hours = 0;
  int32_t minutes = 0;
  // The sign is the zone's own: the hours and minutes are plain digits.
  if (!isAsciiDigit(z.peek()) || !z.scanNumber(&hours) || !z.take(':') || !isAsciiDigit(z.peek()) ||
      !z.scanNumber(&minutes))
    return false;
  v_.tzHours = west ? -hours : hours;
  v_.tzMinutes = minutes;
  c = z;
  return true;
}

bool Parser::finish() {
  // Must come before computeSpan, so that the span is computed with the final precision.
  if ((flags_ & kMidnightAsDate) && v_.hasTime() && v_.isMidnight()) v_.precTo = kDay;
  if (!v_.fieldsValid(from_, to_)) return false;
  v_.computeSpan();
  // A text whose instant comes out negative is rejected although its fields are valid.
  return !v_.utc.negative;
}

// ---- Formatting

void writeDatePart(const DateTimeFields& w, SmallText& out, const UnitConventions& conv) {
  const DateConventions& dc = conv.date();
  const int32_t year = w.precFrom == kYear ? externalYear(w.year) : w.year;
  const int32_t month = w.month + 1;
  const int32_t dayWidth = dc.dayLeadingZero ? 2 : 1;
  const int32_t monthWidth = dc.monthLeadingZero ? 2 : 1;
  const int32_t yearWidth = dc.fourDigitYear ? 4 : 2;
  // A year on its own is written with width 4 even when the conventions ask for two-digit years.
  if (w.precFrom == kYear && w.precTo == kYear) {
    intToText(out, year, 4);
    return;
  }
  const int32_t shownYear = yearWidth == 2 ? year % 100 : year;
  const DateLayout layout = dateLayout(w.precFrom, w.precTo, false, dateOrder(conv));
  for (int32_t i = 0; i < layout.count; ++i) {
    if (i > 0) out.append(dc.dateSeparator.view());
    switch (layout.fields[i]) {
      case kY:
        intToText(out, shownYear, yearWidth);
        break;
      case kM:
        intToText(out, month, monthWidth);
        break;
      case kD:
        intToText(out, w.day, dayWidth);
        break;
    }
  }
}

void writeFractionDigits(SmallText& out, int32_t microsecond, int32_t precTo) {
  SmallText six;
  intToText(six, microsecond, 6);
  // The digits are cut, not rounded: 125999 microseconds at three digits give 125.
  out.append(six.view().substr(0, precTo - kSecond));
}

void formatLocal(const DateTimeFields& value, SmallText& out, uint32_t flags,
                 const UnitConventions& conv) {
  DateTimeFields w = value;
  // The zone shift can change the hour and the day, so it comes before the midnight test and
  // before the AM/PM choice.
  if (w.hasTime() && !w.hasDefaultZone())
    w.shiftToZone(DateTimeFields::kDefaultZoneHours, DateTimeFields::kDefaultZoneMinutes);
  if ((flags & kMidnightAsDate) && w.hasTime() && w.isMidnight()) w.precTo = kDay;
  const TimeConventions& tc = conv.time();
  const bool twelveHour = tc.use24Hour == 0 && w.precFrom <= kHour && w.precTo >= kHour;
  const bool pm = w.hour >= 12;
  int32_t hour = w.hour;
  if (twelveHour) {
    // Hour 15 is shown as 3, and 0 as 12. pm was taken from the unchanged hour, so 12 counts as
    // PM.
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  if (w.hasDate()) writeDatePart(w, out, conv);
  if (w.hasDate() && w.hasTime()) out.append(' ');
  const int32_t timeWidth = tc.timeLeadingZero ? 2 : 1;
  const int32_t last = std::min(w.precTo, kFraction);
  for (int32_t code = std::max(kHour, w.precFrom); code <= last; ++code) {
    switch (code) {
      case kHour:
        intToText(out, hour, timeWidth);
        break;
      case kMinute:
        intToText(out, w.minute, timeWidth);
        break;
      case kSecond:
        intToText(out, w.second, timeWidth);
        break;
      default:
        writeFractionDigits(out, w.microsecond, w.precTo);
        break;
    }
    if (code < last)
      out.append(code == kSecond ? conv.number().decimalMark.view() : tc.timeSeparator.view());
  }
  if (twelveHour) {
    out.append(' ');
    out.append(pm ? tc.pmDesignator.view() : tc.amDesignator.view());
  }
}

enum class Form { kOdbc, kIso, kAbsolute, kPlain };

void formatOther(const DateTimeFields& value, SmallText& out, Form form, uint32_t flags) {
  DateTimeFields w = value;
  if (w.hasTime()) {
    // The absolute form is written in zone 0, which is why its suffix below can be fixed; the
    // others use the default zone.
    if (form == Form::kAbsolute) {
      if (w.tzHours != 0 || w.tzMinutes != 0) w.shiftToZone(0, 0);
    } else if (!w.hasDefaultZone()) {
      w.shiftToZone(DateTimeFields::kDefaultZoneHours, DateTimeFields::kDefaultZoneMinutes);
    }
  }
  if ((flags & kMidnightAsDate) && w.hasTime() && w.isMidnight()) w.precTo = kDay;
  const bool padded = form == Form::kOdbc || form == Form::kIso;
  const bool iso = form == Form::kIso;
  // With this flag the point is written together with the digits, not after the seconds. When
  // zeros are dropped too, 500000 microseconds give ".5", and 0 gives neither point nor digits.
  const bool pointWithDigits = (flags & datetimeflag::kPointOnlyWithDigits) != 0;
  const int32_t last = std::min(w.precTo, kFraction);
  for (int32_t code = w.precFrom; code <= last; ++code) {
    switch (code) {
      case kYear:
        intToText(out, externalYear(w.year), padded ? 4 : 0);
        break;
      case kMonth:
        intToText(out, w.month + 1, 2);
        break;
      case kDay:
        intToText(out, w.day, 2);
        break;
      case kHour:
        intToText(out, w.hour, padded ? 2 : 0);
        break;
      case kMinute:
        intToText(out, w.minute, 2);
        break;
      case kSecond:
        intToText(out, w.second, 2);
        break;
      default: {
        SmallText digits;
        writeFractionDigits(digits, w.microsecond, w.precTo);
        std::string_view d = digits.view();
        if (flags & datetimeflag::kDropFractionZeros)
          while (!d.empty() && d.back() == '0') d.remove_suffix(1);
        if (!d.empty()) {
          if (pointWithDigits) out.append('.');
          out.append(d);
        }
        break;
      }
    }
    if (code == last) break;
    // The separators give 2024-05-06-07.08.09 for iso and 2024-05-06 07:08:09 for odbc.
    if (code <= kMonth)
      out.append('-');
    else if (code == kDay)
      out.append(iso ? '-' : ' ');
    else if (code < kSecond)
      out.append(iso ? '.' : ':');
    else if (!pointWithDigits)
      out.append('.');
  }
  if (form == Form::kAbsolute && w.hasTime()) out.append(" +0:0");
  out.cut(64);
}

}  // namespace

// text must not be null, as run reads its first character. The new Parser for each call starts
// without a warning from an earlier one.
DateTimeOutcome parse(DateTimeFields& value, const char* text, const char* fmt, int32_t precFrom,
                      int32_t precTo, uint32_t flags, const UnitConventions& conventions) {
  return Parser(value, text, precFrom, precTo, flags, conventions).run(fmt);
}

void format(const DateTimeFields& value, SmallText& out, const char* fmt, uint32_t flags,
            const UnitConventions& conventions) {
  if (isLocalFormat(fmt)) {
    formatLocal(value, out, flags, conventions);
    return;
  }
  // An unknown name is no error and gives the plain form.
  const Form form = isFormat(fmt, "odbc")       ? Form::kOdbc
                    : isFormat(fmt, "iso")      ? Form::kIso
                    : isFormat(fmt, "absolute") ? Form::kAbsolute
                                                : Form::kPlain;
  formatOther(value, out, form, flags);
}

uint32_t printLength(const char* fmt) {
  if (isLocalFormat(fmt)) return 65;
  return isFormat(fmt, "iso") ? 35 : 42;
}

}  // namespace datetimetext
