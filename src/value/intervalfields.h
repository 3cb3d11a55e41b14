// IntervalFields: the representation of an Interval and its text parsing and formatting,
// apart from the class as DateTimeFields is.
#pragma once

#include <cstdint>

#include "value/boundedtext.h"
#include "value/datetimefields.h"
#include "value/timespan.h"

class UnitConventions;

// The representation of an Interval: a year-month interval (precision codes 1 and 2) or a
// day-time interval (codes 3 to 12) with magnitudes in its fields, a sign, a precision range, a
// total precision and, for day-time intervals, the exact length as a TimeSpan.
struct IntervalFields {
  static constexpr int16_t kDefaultPrecTot = 13;

  int32_t microseconds = 0;
  int32_t seconds = 0;
  int32_t minutes = 0;
  int32_t hours = 0;
  int32_t days = 0;
  int32_t months = 0;
  int32_t years = 0;
  bool negative = false;
  int32_t precFrom = precision::kDay;
  int32_t precTo = precision::kSecond;
  int16_t precTot = kDefaultPrecTot;
  // Digits allowed in the leading field.
  int16_t leadPrecision = 7;
  TimeSpan span;

  bool isDayTime() const { return precFrom > precision::kMonth; }
  // Codes 1 to 7 and 1 to 12, and of one kind: a range that starts at year or month ends there.
  static bool validRange(int32_t precFrom, int32_t precTo);

  void computeLeadPrecision();
  // The exact span of a day-time interval, normalised.
  void computeSpan();
  // The range checks of a parsed interval: the leading field within the leading precision, the
  // others within their units.
  bool fieldsValid() const;
  // True when the fields are magnitudes that a span can hold without overflow: what a value
  // received from a peer must satisfy before it is used.
  bool fieldsUsable() const;

  // The fields of the range from years to microseconds (the others stay 0) with the sign of the
  // leading one, then the range checks; false when the range, a field or the sign is refused.
  bool assignFields(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t us,
                    int16_t total, int32_t from, int32_t to);
  // A length in days, to the millisecond, as day to fraction(3) of the default total precision;
  // false when it is not a finite number of days within the leading precision.
  bool assignDays(double length);

  bool sameValue(const IntervalFields& other) const;
  bool greaterThan(const IntervalFields& other) const;
  bool lessThan(const IntervalFields& other) const;
  // Days as a real number for a day-time interval (negative when the interval is); 0.0 for a
  // year-month interval.
  double asDays() const;
};

namespace intervaltext {

// Parses `text` (null or "local" format: mapped from the local separators first) into `value`
// for the total precision and range; false when it is not an interval of that range.
bool parse(IntervalFields& value, const char* text, const char* fmt, int16_t precTot,
           int32_t precFrom, int32_t precTo, const UnitConventions& conventions);

// The canonical text form (any format but "WORDS"), e.g. "-3 12:30:15", or the words form
// ("WORDS"), e.g. "1 yrs 6 mos".
void format(const IntervalFields& value, SmallText& out, const char* fmt,
            const UnitConventions& conventions);

}  // namespace intervaltext
