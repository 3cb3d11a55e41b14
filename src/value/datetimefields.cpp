// DateTimeFields: civil fields and instants, UTC and local time, field checks, zone shifts.
#include "value/datetimefields.h"

int64_t DateTimeFields::zoneOffsetSeconds() const {
  const int64_t m = tzHours >= 0 ? tzMinutes : -int64_t{tzMinutes};
  return (int64_t{tzHours} * 60 + m) * 60;
}

void DateTimeFields::toLocal() {
  local = utc;
  if (hasTime()) local.subtractSeconds(zoneOffsetSeconds());
}

void DateTimeFields::toUtc() {
  utc = local;
  if (hasTime()) utc.addSeconds(zoneOffsetSeconds());
}

void DateTimeFields::computeSpan() {
  local = {};
  local.days = calendar::dayNumber(year, month, day, kCalendar);
  local.seconds = second + ((hour + 12) * 60 + minute) * 60;
  if (local.seconds >= TimeSpan::kSecondsPerDay) {
    local.seconds -= TimeSpan::kSecondsPerDay;
    ++local.days;
  }
  local.microseconds = microsecond;
  // A date before Julian day 0 becomes a negative span.
  local.normalize();
  toUtc();
  computeFields();
}

void DateTimeFields::computeFields() {
  toLocal();
  TimeSpan civil = local;
  civil.addSeconds(kNoonSeconds);
  const int32_t s = civil.seconds;
  microsecond = civil.microseconds;
  const calendar::CivilDate date = calendar::civilDate(civil.days, kCalendar);
  year = date.year;
  month = date.month;
  day = date.day;
  second = s % 60;
  minute = s / 60 % 60;
  hour = s / 3600;
  dayOfYear = calendar::dayOfYear(date, kCalendar);
  dayOfWeek = calendar::dayOfWeek(civil.days);
}

namespace {
bool inRange(int32_t code, int32_t from, int32_t to) { return code >= from && code <= to; }
}  // namespace

bool DateTimeFields::fieldsValid(int32_t from, int32_t to) const {
  using namespace precision;
  if (inRange(kMonth, from, to) && (month < 0 || month > 11)) return false;
  if (inRange(kDay, from, to)) {
    const int32_t monthForDays = month >= 0 && month <= 11 ? month : 0;
    if (day < 1 || day > calendar::maxDaysInMonth(monthForDays)) return false;
  }
  if (inRange(kYear, from, to)) {
    if (year < -4712 || year > 9999) return false;
    if (month == 1 && day > 28 && !calendar::isLeapYear(year, kCalendar)) return false;
  }
  if (inRange(kHour, from, to) && (hour < 0 || hour > 23)) return false;
  if (inRange(kMinute, from, to) && (minute < 0 || minute > 59)) return false;
  if (inRange(kSecond, from, to) && (second < 0 || second > 59)) return false;
  if (to >= kFraction && (microsecond < 0 || microsecond > 999999)) return false;
  if (inRange(kDay, from, to)) {
    if (tzHours < -11 || tzHours > 12) return false;
    if (tzHours == 12 && tzMinutes != 0) return false;
    if (tzMinutes < 0 || tzMinutes > 59) return false;
  }
  return true;
}

void DateTimeFields::trimFraction() {
  using namespace precision;
  constexpr int32_t kDivisors[] = {100000, 10000, 1000, 100, 10};  // for precTo 8 to 12
  while (precTo > kFraction && precTo <= kLastFraction) {
    if (microsecond % kDivisors[precTo - kFraction - 1] != 0) return;
    --precTo;
  }
  if (precTo == kFraction && microsecond == 0) precTo = kSecond;
}

void DateTimeFields::setNeutralFields() {
  microsecond = second = minute = hour = month = dayOfWeek = dayOfYear = 0;
  day = 2;
  year = -4712;
  tzHours = kDefaultZoneHours;
  tzMinutes = kDefaultZoneMinutes;
}

void DateTimeFields::shiftToZone(int32_t hours, int32_t minutes) {
  tzHours = hours;
  tzMinutes = minutes;
  computeFields();
}
