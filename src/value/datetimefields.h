// DateTimeFields and the precision codes: the representation of a DateTime, apart from the
// class so that the text and interval code can work on it alone.
#pragma once

#include <cstdint>

#include "value/calendar.h"
#include "value/timespan.h"

// Precision codes shared by date-times, intervals and their constraints.
namespace precision {
inline constexpr int32_t kYear = 1;
inline constexpr int32_t kMonth = 2;
inline constexpr int32_t kDay = 3;
inline constexpr int32_t kHour = 4;
inline constexpr int32_t kMinute = 5;
inline constexpr int32_t kSecond = 6;
// 7 to 12: a fraction of a second with code - 6 digits.
inline constexpr int32_t kFraction = 7;
inline constexpr int32_t kLastFraction = 12;
}  // namespace precision

// The representation of a DateTime: the civil fields of the local time, the zone, the precision
// range and the instant both in UTC and in local time.
//
// An instant is a TimeSpan whose days are the Julian day number and whose seconds count from the
// noon that begins that day. Midnight at the start of 1 January 1970 is (2440587, 43200).
struct DateTimeFields {
  // The default zone; nothing changes it.
  static constexpr int32_t kDefaultZoneHours = 0;
  static constexpr int32_t kDefaultZoneMinutes = 0;
  // The Julian day of 1 January of year 1 and of 1 January 1970 (midnight is their day plus
  // 43200 seconds).
  static constexpr int32_t kYearOneDay = 1721423;
  static constexpr int32_t kUnixEpochDay = 2440587;
  static constexpr int32_t kNoonSeconds = 43200;
  // The last Julian day within the year 9999, with room for a zone shift.
  static constexpr int32_t kLastDay = 5373485;
  static constexpr calendar::Mode kCalendar = calendar::kMode;

  int32_t microsecond = 0;
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;
  // 0 = January.
  int32_t month = 0;
  // Astronomical: 0 is 1 BC.
  int32_t year = 0;
  // 0 = Sunday.
  int32_t dayOfWeek = 0;
  // 1 to 366, 0 when not computed.
  int32_t dayOfYear = 0;
  int32_t tzHours = kDefaultZoneHours;
  int32_t tzMinutes = kDefaultZoneMinutes;
  int32_t precFrom = precision::kYear;
  int32_t precTo = precision::kSecond;
  TimeSpan utc;
  TimeSpan local;

  bool hasDate() const { return precFrom <= precision::kDay; }
  bool hasTime() const { return precTo > precision::kDay; }
  bool isMidnight() const { return hour == 0 && minute == 0 && second == 0 && microsecond == 0; }
  bool hasDefaultZone() const {
    return tzHours == kDefaultZoneHours && tzMinutes == kDefaultZoneMinutes;
  }
  // UTC = local time + offset; the minutes take the sign of the hours. In 64 bits: a time alone
  // may carry any zone its text gives.
  int64_t zoneOffsetSeconds() const;

  // local from utc, and back; the zone applies only to values with a time part.
  void toLocal();
  void toUtc();
  // local from the civil fields, then utc, then the fields again from the instant (a date that
  // exists keeps its fields, so only its day of the week and of the year are computed).
  void computeSpan();
  // local from utc, then the civil fields, the day of the week and the day of the year.
  void computeFields();
  // Checks the fields of the precision range [from, to]; the zone is checked when the day is in
  // the range.
  bool fieldsValid(int32_t from, int32_t to) const;
  // Narrows the fraction precision while its trailing digits are zero.
  void trimFraction();
  // The fields of a value that has none: midnight of 2 January 4713 BC (Julian day 0, so that
  // times alone lie on it) in the default zone. The fields a text or the arguments give then
  // replace them.
  void setNeutralFields();
  // Moves the value to another zone, keeping the instant.
  void shiftToZone(int32_t hours, int32_t minutes);
};
