// The civil calendar of DateTime: plain functions on years, months and Julian day numbers,
// kept apart from the date-time fields that use them.
#pragma once

#include <cstdint>

// The civil calendar of date-times: the Julian calendar up to a reform date and the Gregorian
// calendar after it. Years are astronomical (1 = AD 1, 0 = 1 BC, -4712 = 4713 BC), months are
// 0-based.
namespace calendar {

enum Mode : int32_t {
  // Gregorian from 14 September 1752, after 2 September 1752; the only mode the system uses.
  kReform1752 = 0,
  // Gregorian from 15 October 1582, after 4 October 1582.
  kReform1582 = 1,
  kJulianOnly = 2,
};

inline constexpr Mode kMode = kReform1752;

bool isLeapYear(int32_t year, Mode mode);
// The most days a 0-based month can have (29 for February).
int32_t maxDaysInMonth(int32_t month);

// The Julian day whose noon-to-noon span holds the midnight that begins the civil date.
int32_t dayNumber(int32_t year, int32_t month, int32_t day, Mode mode);

struct CivilDate {
  int32_t year;
  int32_t month;
  int32_t day;
};
// The civil date on which the noon of Julian day `civilDay` falls.
CivilDate civilDate(int32_t civilDay, Mode mode);

// 1 to 366 (0 when the date is outside its year), with the days dropped by the reform.
int32_t dayOfYear(const CivilDate& date, Mode mode);
// 0 = Sunday.
int32_t dayOfWeek(int32_t civilDay);

}  // namespace calendar
