// Calendar arithmetic: Julian day numbers to civil dates and back under the reform mode,
// leap years, day of year and day of week.
#include "value/calendar.h"

#include <array>

namespace calendar {

namespace {

constexpr int32_t kFirstGregorianDay1752 = 2361222;
constexpr int32_t kFirstGregorianDay1582 = 2299161;

constexpr std::array<int32_t, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The conversion itself truncates toward zero; every value here lies well within 32 bits.
int32_t trunc32(double x) { return static_cast<int32_t>(x); }

bool onOrAfterReform(int32_t year, int32_t month, int32_t day, Mode mode) {
  struct Reform {
    int32_t year, month, day;
  };
  Reform r;
  switch (mode) {
    case kReform1752:
      r = {1752, 8, 14};
      break;
    case kReform1582:
      r = {1582, 9, 15};
      break;
    default:
      return false;
  }
  if (year != r.year) return year > r.year;
  if (month != r.month) return month > r.month;
  return day >= r.day;
}

bool gregorianDay(int32_t civilDay, Mode mode) {
  return (mode == kReform1752 && civilDay >= kFirstGregorianDay1752) ||
         (mode == kReform1582 && civilDay >= kFirstGregorianDay1582);
}

}  // namespace

bool isLeapYear(int32_t year, Mode mode) {
  if (year % 400 == 0) return true;
  if (year % 4 != 0) return false;
  // Julian rules make century years leap up to the reform: 1700 is a leap year under kReform1752
  // but not under kReform1582, while 1800 is one under neither.
  if (year % 100 != 0 || mode == kJulianOnly) return true;
  return mode == kReform1752 ? year < 1752 : year < 1582;
}

int32_t maxDaysInMonth(int32_t month) { return kMonthDays[month]; }

int32_t dayNumber(int32_t year, int32_t month, int32_t day, Mode mode) {
  int32_t y = year;
  int32_t m = month + 1;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m <= 2) {
    m += 12;
    y -= 1;
  }
  int32_t b = 0;
  if (onOrAfterReform(year, month, day, mode)) {
    const int32_t a = y / 100;
    b = 2 - a + a / 4;
  }
  // Conversion truncates toward zero, so negative years subtract 0.75 first to round down: year -1
  // gives -366 and year -4 gives -1461.
  const int32_t c = y < 0 ? trunc32(365.25 * y - 0.75) : trunc32(365.25 * y);
  const int32_t d = trunc32(30.6001 * (m + 1));
  // 14 September 1752 gives 639918 + 306 - 11 + 14 + 1720994 = 2361221, one less than the day
  // number civilDate takes for that date.
  return c + d + b + day + 1720994;
}

CivilDate civilDate(int32_t civilDay, Mode mode) {
  int32_t a = civilDay;
  if (gregorianDay(civilDay, mode)) {
    const int32_t alpha = trunc32((civilDay - 1867216.25) / 36524.25);
    a = civilDay + 1 + alpha - alpha / 4;
  }
  const int32_t b = a + 1524;
  const int32_t c = trunc32((b - 122.1) / 365.25);
  const int32_t d = trunc32(365.25 * c + 0.1);
  const int32_t e = trunc32((b - d) / 30.6001);
  // Here e runs from 4 for March to 15 for February, so 10 is September and 14 is January.
  const int32_t monthNumber = e < 14 ? e - 1 : e - 13;
  return {.year = c - 4715 - (monthNumber > 2 ? 1 : 0),
          .month = monthNumber - 1,
          .day = b - d - trunc32(30.6001 * e)};
}

int32_t dayOfYear(const CivilDate& date, Mode mode) {
  const int32_t m = date.month + 1;
  const int32_t p = 275 * m / 9;
  const int32_t q = (m + 9) / 12;
  const int32_t k = isLeapYear(date.year, mode) ? 1 : 2;
  // 1 March gives 91 - 2 + 1 - 30 = 60 in a common year and 61 in a leap year. Under kReform1752,
  // 2 September 1752 gives 246 and 14 September gives 258 - 11 = 247.
  int32_t result = p - k * q + date.day - 30;
  if (mode == kReform1752 && date.year == 1752 && (m > 9 || (m == 9 && date.day >= 14)))
    result -= 11;
  if (mode == kReform1582 && date.year == 1582 && (m > 10 || (m == 10 && date.day >= 15)))
    result -= 10;
  return result >= 1 && result <= 366 ? result : 0;
}

int32_t dayOfWeek(int32_t civilDay) {
  const int32_t w = (civilDay + 1) % 7;
  return w >= 0 && w <= 6 ? w : 0;
}

}  // namespace calendar
