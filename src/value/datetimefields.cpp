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

namespace {

constexpr int32_t kReformYear = 1752;
constexpr int32_t kReformMonth = 8;
constexpr int32_t kFirstDroppedDay = 3;
constexpr int32_t kLastDroppedDay = 13;

// True for the civil dates that the calendar gives back unchanged from their day number: every
// date of the years -4712 to 9999 that exists, so not the days the 1752 reform dropped.
bool dateRoundTrips(int32_t year, int32_t month, int32_t day) {
  if (year < -4712 || year > 9999 || month < 0 || month > 11 || day < 1) return false;
  if (day > calendar::maxDaysInMonth(month)) return false;
  if (month == 1 && day == 29 && !calendar::isLeapYear(year, DateTimeFields::kCalendar))
    return false;
  return !(year == kReformYear && month == kReformMonth && day >= kFirstDroppedDay &&
           day <= kLastDroppedDay);
}

bool timeInRange(int32_t hour, int32_t minute, int32_t second, int32_t microsecond) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         microsecond >= 0 && microsecond < TimeSpan::kMicrosPerSecond;
}

}  // namespace

void DateTimeFields::computeSpan() {
  local = {};
  const int32_t dayNumber = calendar::dayNumber(year, month, day, kCalendar);
  local.days = dayNumber;
  local.seconds = second + ((hour + 12) * 60 + minute) * 60;
  if (local.seconds >= TimeSpan::kSecondsPerDay) {
    local.seconds -= TimeSpan::kSecondsPerDay;
    ++local.days;
  }
  local.microseconds = microsecond;
  // A date before Julian day 0 becomes a negative span.
  local.normalize();
  toUtc();
  // Fields that the instant gives back unchanged need only the day of the week and of the year;
  // the rest take the way back through the instant.
  if (local.negative || utc.negative || !dateRoundTrips(year, month, day) ||
      !timeInRange(hour, minute, second, microsecond)) {
    computeFields();
    return;
  }
  // The noon after the local midnight lies on the next Julian day.
  dayOfYear = calendar::dayOfYear({.year = year, .month = month, .day = day}, kCalendar);
  dayOfWeek = calendar::dayOfWeek(dayNumber + 1);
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
