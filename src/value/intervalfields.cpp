// IntervalFields: field checks, the exact length, comparison, and the parsing and writing of
// the canonical and words text forms.
#include "value/intervalfields.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "value/ascii.h"
#include "value/datetimetext.h"
#include "value/locale.h"

using namespace precision;

// Holds the arithmetic and text forms behind interval values. Fields are stored as magnitudes with
// a separate sign, and the precision range tells which of them count. Parsing, field assignment
// and conversion from days each reset the object, set the range, derive the leading precision,
// fill the fields, check them and then compute the span for day-time intervals. That order
// matters, as the checks use the leading precision and the span needs checked fields. Day-time
// values are compared by span, year-month values by sign, years and months.
bool IntervalFields::validRange(int32_t precFrom, int32_t precTo) {
  if (precFrom < kYear || precFrom > kFraction || precTo < kYear || precTo > kLastFraction)
    return false;
  // A range that starts at year or month must end there as well: year to month passes, month to
  // day is refused.
  return precFrom > kMonth || precTo <= kMonth;
}

void IntervalFields::computeLeadPrecision() {
  int32_t lead = precTot;
  // Each field after the leading one takes 2 digits of the total, and each fraction digit takes 1.
  // Total 13 for day to second leaves 13 - 6 = 7 digits for the days; day to fraction(3) leaves 13
  // - 3 - 6 = 4.
  for (int32_t code = precTo; code > precFrom; --code) lead -= code >= kFraction ? 1 : 2;
  leadPrecision = static_cast<int16_t>(lead);
}

void IntervalFields::computeSpan() {
  // The hours are widened first, since a leading hour field may be large enough to overflow 32
  // bits when turned into seconds.
  const int64_t secondsOfDay = seconds + (minutes + int64_t{hours} * 60) * 60;
  // Whole days are carried out of the time fields: 30 hours become 1 day and 21600 seconds. The
  // narrowing relies on the caller having checked the fields.
  span.days = static_cast<int32_t>(days + secondsOfDay / TimeSpan::kSecondsPerDay);
  span.seconds = static_cast<int32_t>(secondsOfDay % TimeSpan::kSecondsPerDay);
  span.microseconds = microseconds;
  span.negative = negative;
  span.normalize();
}

namespace {

// The field of a precision code (the fraction for codes 7 and above).
template <class Fields>
auto fieldOf(Fields& v, int32_t code) -> decltype(&v.years) {
  // As a template, this gives a const pointer for a const object and a writable one otherwise,
  // from a single mapping.
  switch (code) {
    case kYear:
      return &v.years;
    case kMonth:
      return &v.months;
    case kDay:
      return &v.days;
    case kHour:
      return &v.hours;
    case kMinute:
      return &v.minutes;
    case kSecond:
      return &v.seconds;
    default:
      return &v.microseconds;
  }
}

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

bool IntervalFields::fieldsValid() const {
  // From 10 digits on, the limit would be above every int32_t value, so the test is skipped. With
  // 7 digits 9999999 passes and 10000000 fails; with 0 or fewer the limit stays 1 and just zero
  // passes. A leading fraction is bounded by the microseconds test at the end.
  if (precFrom <= kSecond && leadPrecision < 10) {
    int64_t limit = 1;
    for (int32_t i = 0; i < leadPrecision; ++i) limit *= 10;
    if (*fieldOf(*this, precFrom) >= limit) return false;
  }
  // Each test applies to a field that follows the leading one. The leading field may exceed its
  // usual bound: 30 hours are valid for hour to minute, but not after a day.
  if (precFrom <= kYear && !within(months, 0, 11)) return false;
  if (precFrom <= kDay && !within(hours, 0, 23)) return false;
  if (precFrom <= kHour && !within(minutes, 0, 59)) return false;
  if (precFrom <= kMinute && !within(seconds, 0, 59)) return false;
  return within(microseconds, 0, 999999);
}

bool IntervalFields::fieldsUsable() const {
  // This check is looser than fieldsValid(): it ignores the leading precision and lets hours
  // exceed 23. It makes sure that the fields are magnitudes and that computeSpan() can hold the
  // result.
  if (!validRange(precFrom, precTo)) return false;
  for (int32_t field : {years, months, days, hours, minutes, seconds})
    if (field < 0) return false;
  if (!within(microseconds, 0, 999999)) return false;
  const int64_t secondsOfDay = seconds + (minutes + int64_t{hours} * 60) * 60;
  // The sum is made in 64 bits, and the added 1 keeps the day count below INT32_MAX after the
  // carry from the time fields.
  return days + secondsOfDay / TimeSpan::kSecondsPerDay + 1 <= INT32_MAX;
}

bool IntervalFields::assignFields(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi,
                                  int32_t s, int32_t us, int16_t total, int32_t from, int32_t to) {
  *this = IntervalFields{};
  // The range is stored before it is checked, so a refused value still shows the requested range,
  // with zero fields and the default total precision.
  precFrom = from;
  precTo = to;
  if (!validRange(from, to)) return false;
  precTot = total;
  computeLeadPrecision();
  // The order must follow the precision codes, because code - 1 is the index. Fraction codes above
  // kFraction share the one microseconds field, hence the cap in the loop.
  const int32_t given[] = {y, mo, d, h, mi, s, us};
  for (int32_t code = from; code <= std::min(to, kFraction); ++code)
    *fieldOf(*this, code) = given[code - 1];
  int32_t* lead = fieldOf(*this, from);
  // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before std::abs().
  if (*lead == INT32_MIN) return false;
  // The sign is taken from the leading field. Year to month with -1 and 6 is a negative 1-06,
  // while 0 and -6 is refused, since later fields must not be negative.
  negative = *lead < 0;
  *lead = std::abs(*lead);
  if (!fieldsValid() || !fieldsUsable()) return false;
  if (years == 0 && months == 0 && days == 0 && hours == 0 && minutes == 0 && seconds == 0 &&
      microseconds == 0)
    negative = false;
  if (isDayTime()) computeSpan();
  return true;
}

bool IntervalFields::assignDays(double length) {
  constexpr int64_t kMillisPerDay = int64_t{TimeSpan::kSecondsPerDay} * 1000;
  *this = IntervalFields{};
  // Fraction(3), matching the rounding to milliseconds; with the default total precision of 13
  // this leaves 4 leading digits and a limit of 10000 days.
  precTo = kFraction + 2;
  computeLeadPrecision();
  double limit = 1;
  for (int32_t i = 0; i < leadPrecision; ++i) limit *= 10;
  const double magnitude = std::fabs(length);
  // Written as a negated comparison so that NaN, for which every ordering test is false, is
  // refused along with lengths that are too large.
  if (!(magnitude < limit)) return false;
  // The rounding is done once on the whole length, so that a carry reaches every field. 1.5 days
  // are 129600000 milliseconds: 1 day and 43200000 left over, which is 12 hours.
  const int64_t millis = std::llround(magnitude * static_cast<double>(kMillisPerDay));
  const int64_t ofDay = millis % kMillisPerDay;
  days = static_cast<int32_t>(millis / kMillisPerDay);
  hours = static_cast<int32_t>(ofDay / 3600000);
  minutes = static_cast<int32_t>(ofDay / 60000 % 60);
  seconds = static_cast<int32_t>(ofDay / 1000 % 60);
  microseconds = static_cast<int32_t>(ofDay % 1000 * 1000);
  // Rounding may carry the days past the leading precision.
  if (!fieldsValid()) return false;
  // A tiny negative length that rounds to 0 milliseconds gets no sign, so there is no negative
  // zero.
  negative = length < 0 && millis != 0;
  computeSpan();
  return true;
}

bool IntervalFields::sameValue(const IntervalFields& other) const {
  if (isDayTime() != other.isDayTime()) return false;
  // The span ignores how the length was split up, so 36 hours equal 1 day 12 hours even when the
  // precision ranges differ.
  if (isDayTime()) return span == other.span;
  return negative == other.negative && years == other.years && months == other.months;
}

namespace {

// -1, 0 or 1 by the year-month rule: the positive side is the greater; of two negatives the one
// of the smaller magnitude.
int32_t compareYearMonth(const IntervalFields& a, const IntervalFields& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const auto ma = std::tie(a.years, a.months);
  const auto mb = std::tie(b.years, b.months);
  // The pairs compare years first, then months. 1-06 is below 2-00, so with both negative the
  // result is turned round and -1-06 is the greater.
  const int32_t byMagnitude = ma < mb ? -1 : mb < ma ? 1 : 0;
  return a.negative ? -byMagnitude : byMagnitude;
}

}  // namespace

// Year-month and day-time intervals are not comparable in SQL; every year-month interval orders
// above every day-time one, so that the order stays total.
bool IntervalFields::greaterThan(const IntervalFields& other) const {
  if (isDayTime() != other.isDayTime()) return !isDayTime();
  return isDayTime() ? span > other.span : compareYearMonth(*this, other) > 0;
}

bool IntervalFields::lessThan(const IntervalFields& other) const {
  if (isDayTime() != other.isDayTime()) return isDayTime();
  return isDayTime() ? span < other.span : compareYearMonth(*this, other) < 0;
}

double IntervalFields::asDays() const {
  if (!isDayTime()) return 0.0;
  // 8.64e10 is the number of microseconds in a day (86400 times a million). The span's parts are
  // magnitudes, so the sign is applied to the finished sum.
  const double d = span.days + span.seconds / 86400.0 + span.microseconds / 8.64e10;
  return span.negative ? -d : d;
}

namespace intervaltext {

namespace {

// The text to read: with the local separators mapped onto "-", ":" and "." (without locale
// conventions the text itself); null when another character (a blank, a sign, a letter) is in it.
const char* mapLocalInput(const char* text, std::string& storage, const UnitConventions& conv) {
  if (!conv.holdsLocale()) {
    for (const char* p = text; *p; ++p)
      if (!isAsciiDigit(*p) && !std::strchr("-:.", *p)) return nullptr;
    return text;
  }
  TextCursor c(text);
  while (!c.atEnd()) {
    // The separators are tried in this order at each position, so a text that serves as two of
    // them is read as the earlier one.
    if (c.take(conv.date().dateSeparator.view()))
      storage += '-';
    else if (c.take(conv.time().timeSeparator.view()))
      storage += ':';
    else if (c.take(conv.number().decimalMark.view()))
      storage += '.';
    else if (isAsciiDigit(c.peek()) && c.take(c.peek()))
      storage += c.position()[-1];
    else
      return nullptr;
  }
  // The result points into the caller's string, which must stay alive and unchanged while the text
  // is read.
  return storage.c_str();
}

void mapLocalOutput(SmallText& text, const UnitConventions& conv) {
  if (!conv.holdsLocale()) return;
  // A second buffer is used because a local separator need not have the length of the single
  // character it replaces.
  SmallText mapped;
  for (char ch : text.view()) {
    if (ch == '-')
      mapped.append(conv.date().dateSeparator.view());
    else if (ch == ':')
      mapped.append(conv.time().timeSeparator.view());
    else if (ch == '.')
      mapped.append(conv.number().decimalMark.view());
    else
      mapped.append(ch);
  }
  text = mapped;
}

// A fraction that leads the interval may carry the sign, and is read with or without its point
// (the canonical form writes it without one).
bool readFraction(TextCursor& c, IntervalFields& v, bool leading, bool* minus) {
  c.skipSpace();
  if (leading) {
    *minus = c.take('-');
    if (!*minus) c.take('+');
  }
  double fraction = 0;
  if (!c.scanFraction(&fraction, leading)) return false;
  // precTo - kSecond is the number of fraction digits: code 9 minus 6 gives 3.
  v.microseconds = datetimetext::fractionFromDouble(fraction, v.precTo - kSecond);
  return true;
}

bool readFields(const char* text, IntervalFields& v) {
  TextCursor c(text);
  // All fraction codes read one field, so the loop ends at kFraction whatever the number of
  // digits.
  const int32_t last = std::min(v.precTo, kFraction);
  bool leadingMinus = false;
  for (int32_t code = v.precFrom; code <= last; ++code) {
    const bool more = code < last;
    const bool leading = code == v.precFrom;
    bool minus = false;
    if (code == kFraction) {
      if (!readFraction(c, v, leading, &minus)) return false;
    } else {
      if (!c.scanNumber(fieldOf(v, code), nullptr, &minus)) return false;
      if (more) {
        // A dash must follow a year and a colon an hour or minute when more fields are due.
        // Nothing is demanded here after a day.
        if ((code <= kMonth && !c.take('-')) ||
            ((code == kHour || code == kMinute) && !c.take(':')))
          return false;
        // The point is looked at but not taken, as readFraction() reads it together with the
        // digits.
        if (code == kSecond && c.peek() != '.') return false;
      }
    }
    if (leading) leadingMinus = minus;
  }
  // Trailing blanks are accepted; anything else left over refuses the whole text.
  c.skipSpace();
  if (!c.atEnd()) return false;
  // The sign comes from the text's minus sign, so that "-0 12:30:15" is negative too; a zero
  // interval has no sign.
  int32_t* lead = fieldOf(v, v.precFrom);
  *lead = std::abs(*lead);
  v.negative = leadingMinus;
  if (v.years == 0 && v.months == 0 && v.days == 0 && v.hours == 0 && v.minutes == 0 &&
      v.seconds == 0 && v.microseconds == 0)
    v.negative = false;
  return true;
}

void writeCanonical(const IntervalFields& v, SmallText& out) {
  if (v.negative) out.append('-');
  const int32_t last = std::min(v.precTo, kFraction);
  for (int32_t code = v.precFrom; code <= last; ++code) {
    // Later fields are padded to two digits and the leading one is not, so 1 year 6 months is
    // written "1-06".
    const int32_t width = code == v.precFrom ? 1 : 2;
    switch (code) {
      case kYear:
        out.appendNumber(v.years);
        break;
      case kHour:
        // Hours are not padded, even after a day: 1 day 5 hours 3 minutes gives "1 5:03" for day
        // to minute.
        out.appendNumber(v.hours);
        break;
      case kFraction: {
        SmallText six;
        // The microseconds are padded to six digits before the wanted ones are taken from the
        // left, so 50000 at fraction(3) gives "050". Further digits are dropped, not rounded.
        intToText(six, v.microseconds, 6);
        out.append(six.view().substr(0, v.precTo - kSecond));
        break;
      }
      default:
        intToText(out, *fieldOf(v, code), width);
        break;
    }
    if (code == last) break;
    out.append(code <= kMonth ? '-' : code == kDay ? ' ' : code == kSecond ? '.' : ':');
  }
  // One less than the 43 that Interval::printLength() returns; the two numbers should change
  // together.
  out.cut(42);
}

void writeWords(const IntervalFields& v, SmallText& out) {
  constexpr std::array<const char*, 6> kUnits = {"yrs", "mos", "days", "hrs", "mins", "secs"};
  // The words form stops at the seconds; there is no unit for a fraction.
  const int32_t last = std::min(v.precTo, kSecond);
  bool first = true;
  for (int32_t code = v.precFrom; code <= last; ++code) {
    const int32_t value = *fieldOf(v, code);
    // Zero fields are left out, so 1 day 0 hours 5 minutes gives "1 days 5 mins", and a zero
    // interval gives an empty text.
    if (value == 0) continue;
    if (!first) out.append(' ');
    out.appendNumber(value);
    out.append(' ');
    out.append(kUnits[code - 1]);
    first = false;
  }
}

}  // namespace

bool parse(IntervalFields& v, const char* text, const char* fmt, int16_t precTot, int32_t precFrom,
           int32_t precTo, const UnitConventions& conventions) {
  v = IntervalFields{};
  v.precFrom = precFrom;
  v.precTo = precTo;
  if (!IntervalFields::validRange(precFrom, precTo)) return false;
  v.precTot = precTot;
  v.computeLeadPrecision();
  // An empty text is a zero interval with the requested precisions. The test comes after the range
  // check, so a bad range fails even without text.
  if (*text == '\0') return true;
  std::string mapped;
  const char* source = text;
  if (isLocalFormat(fmt)) {
    // A null format reads text that does not map as it is; "local" refuses it.
    if (const char* local = mapLocalInput(text, mapped, conventions))
      source = local;
    else if (fmt)
      return false;
  }
  // readFields() goes first because fieldsValid() judges the values it stores; a failure may leave
  // some fields filled in.
  if (!readFields(source, v) || !v.fieldsValid()) return false;
  if (v.isDayTime()) v.computeSpan();
  return true;
}

void format(const IntervalFields& value, SmallText& out, const char* fmt,
            const UnitConventions& conventions) {
  // The format name is matched exactly, case included, and the words form is not mapped to local
  // separators.
  if (fmt && std::strcmp(fmt, "WORDS") == 0) {
    writeWords(value, out);
    return;
  }
  writeCanonical(value, out);
  if (isLocalFormat(fmt)) mapLocalOutput(out, conventions);
}

}  // namespace intervaltext
