/*
 * Checks the span arithmetic and the Julian day arithmetic that date-times rest on. The span tests
 * compare results field by field, since days, seconds, microseconds and sign are kept apart. The
 * calendar tests count months from 0 and take the reform of the calendar as a mode, going from a
 * date to a day number and back. The last test joins both halves: computeSpan() turns fields into
 * an instant, computeFields() turns a copy back, and the two must agree.
 */
#include "value/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>

#include "value/datetimefields.h"
#include "value/timespan.h"

namespace {

using calendar::CivilDate;

// Seconds end up in 0..86399 and microseconds in 0..999999, with the sign in a flag of its own.
// {1, -1, -1} is 86400 seconds less one second and one microsecond, hence 86398 and 999999. A zero
// span keeps the flag it came with.
TEST(TimeSpan, NormalizeBorrowsAndFlipsTheSign) {
  struct Case {
    TimeSpan in;
    TimeSpan out;
  };
  const Case cases[] = {
      {{0, 86399, 1999999, false}, {1, 0, 999999, false}},
      {{0, -10, 0, false}, {0, 10, 0, true}},
      {{-1, 100, 0, false}, {0, 86300, 0, true}},
      {{1, -1, -1, false}, {0, 86398, 999999, false}},
      {{0, 0, -5, true}, {0, 0, 5, false}},
      {{0, 0, 0, true}, {0, 0, 0, true}},
  };
  for (const Case& c : cases) {
    TimeSpan t = c.in;
    t.normalize();
    EXPECT_EQ(t.days, c.out.days);
    EXPECT_EQ(t.seconds, c.out.seconds);
    EXPECT_EQ(t.microseconds, c.out.microseconds);
    EXPECT_EQ(t.negative, c.out.negative);
  }
}

TEST(TimeSpan, AddAndSubtractSeconds) {
  TimeSpan t{0, 10, 0, false};
  t.subtractSeconds(20);
  EXPECT_TRUE(t.negative);
  EXPECT_EQ(t.seconds, 10);

  TimeSpan last{0, 86399, 999999, false};
  last.addSeconds(1);
  EXPECT_EQ(last.days, 1);
  EXPECT_EQ(last.seconds, 0);
  EXPECT_EQ(last.microseconds, 999999);

  // The result is 432,000,259,200 seconds long, so a total held in seconds needs 64 bits.
  TimeSpan big{5000000, 0, 0, false};
  big.addSeconds(int64_t{86400} * 3);
  EXPECT_EQ(big.days, 5000003);
}

// Moves by less than a day carry or borrow one day at most; a whole day or more, a span that is
// not in normal form and a result before day 0 take the general way to the same answers.
TEST(TimeSpan, SecondsAddedAroundTheEndsOfADay) {
  struct Case {
    TimeSpan in;
    int64_t seconds;
    TimeSpan out;
  };
  // In the row with 90000 seconds the span is over a full day before the move: 90001 seconds carry
  // one day and leave 3601. In the last row 20 is added to -172810 seconds, so the size shrinks to
  // one day and 86390 seconds.
  const Case cases[] = {
      {{5, 86399, 0, false}, 1, {6, 0, 0, false}},
      {{5, 0, 7, false}, -1, {4, 86399, 7, false}},
      {{5, 100, 0, false}, 86399, {6, 99, 0, false}},
      {{5, 100, 0, false}, -86399, {4, 101, 0, false}},
      {{1, 0, 0, false}, -86399, {0, 1, 0, false}},
      {{2440587, 43200, 0, false}, 0, {2440587, 43200, 0, false}},
      {{1, 10, 0, false}, -86400, {0, 10, 0, false}},
      {{1, 10, 0, false}, 86400, {2, 10, 0, false}},
      {{3, 90000, 0, false}, 1, {4, 3601, 0, false}},
      {{3, 10, 1000000, false}, 0, {3, 11, 0, false}},
      {{0, 10, 0, false}, -20, {0, 10, 0, true}},
      {{2, 10, 0, true}, 20, {1, 86390, 0, true}},
  };
  for (const Case& c : cases) {
    TimeSpan t = c.in;
    t.addSeconds(c.seconds);
    EXPECT_EQ(t.days, c.out.days) << c.in.days << " " << c.in.seconds << " " << c.seconds;
    EXPECT_EQ(t.seconds, c.out.seconds) << c.in.days << " " << c.in.seconds << " " << c.seconds;
    EXPECT_EQ(t.microseconds, c.out.microseconds) << c.in.days << " " << c.seconds;
    EXPECT_EQ(t.negative, c.out.negative) << c.in.days << " " << c.seconds;
  }
}

TEST(TimeSpan, ComparesSignedValues) {
  const TimeSpan minusTwo{2, 0, 0, true};
  const TimeSpan minusOne{1, 0, 0, true};
  const TimeSpan one{1, 0, 0, false};
  EXPECT_TRUE(minusTwo < minusOne);
  EXPECT_TRUE(minusOne < one);
  EXPECT_TRUE(one > minusTwo);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces. Zero with the negative flag must equal plain zero.
  EXPECT_TRUE((TimeSpan{0, 0, 0, true} == TimeSpan{}));
  EXPECT_FALSE(one == minusOne);
}

TEST(Calendar, LeapYearsOfEachMode) {
  using calendar::isLeapYear;
  EXPECT_TRUE(isLeapYear(2000, calendar::kReform1752));
  EXPECT_FALSE(isLeapYear(1900, calendar::kReform1752));
  EXPECT_TRUE(isLeapYear(1700, calendar::kReform1752));   // Julian rule before 1752
  EXPECT_FALSE(isLeapYear(1700, calendar::kReform1582));  // Gregorian since 1582
  EXPECT_TRUE(isLeapYear(1900, calendar::kJulianOnly));
  // Years are counted through 0, which is 1 BC, so -44 is 45 BC and divides by 4.
  EXPECT_TRUE(isLeapYear(-44, calendar::kReform1752));   // 45 BC
  EXPECT_FALSE(isLeapYear(-43, calendar::kReform1752));  // 44 BC
}

TEST(Calendar, DayNumbersOfKnownDates) {
  // The day whose noon-to-noon span holds the midnight that begins the date.
  EXPECT_EQ(calendar::dayNumber(1970, 0, 1, calendar::kMode), 2440587);
  EXPECT_EQ(calendar::dayNumber(1, 0, 1, calendar::kMode), 1721423);
  // The reform gap: 2 September 1752 is followed by 14 September 1752.
  EXPECT_EQ(calendar::dayNumber(1752, 8, 14, calendar::kMode),
            calendar::dayNumber(1752, 8, 2, calendar::kMode) + 1);
  EXPECT_EQ(calendar::dayNumber(1582, 9, 15, calendar::kReform1582),
            calendar::dayNumber(1582, 9, 4, calendar::kReform1582) + 1);
}

TEST(Calendar, CivilDatesRoundTripAcrossTheReform) {
  const CivilDate dates[] = {{1752, 0, 15},  {1751, 0, 15}, {1753, 0, 15}, {1752, 8, 2},
                             {1752, 8, 14},  {2000, 1, 29}, {-43, 2, 15},  {-4712, 0, 2},
                             {9999, 11, 31}, {1, 0, 1},     {0, 11, 31}};
  for (const CivilDate& d : dates) {
    // dayNumber() names the day that began at noon before the date; the date's own noon begins the
    // next one, and civilDate() wants that number. For 1 January 1970 these are 2440587 and
    // 2440588.
    const int32_t civilDay = calendar::dayNumber(d.year, d.month, d.day, calendar::kMode) + 1;
    const CivilDate back = calendar::civilDate(civilDay, calendar::kMode);
    EXPECT_EQ(back.year, d.year) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_EQ(back.month, d.month) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_EQ(back.day, d.day) << d.year << "-" << d.month << "-" << d.day;
  }
}

TEST(Calendar, DayOfYearDropsTheReformDays) {
  EXPECT_EQ(calendar::dayOfYear({2001, 0, 1}, calendar::kMode), 1);
  EXPECT_EQ(calendar::dayOfYear({2000, 11, 31}, calendar::kMode), 366);
  EXPECT_EQ(calendar::dayOfYear({2001, 11, 31}, calendar::kMode), 365);
  // 1752 is a leap year here: 244 days up to the end of August, plus 2. The 14th follows as day
  // 247, and the year ends on 366 - 11 = 355.
  EXPECT_EQ(calendar::dayOfYear({1752, 8, 2}, calendar::kMode), 246);
  EXPECT_EQ(calendar::dayOfYear({1752, 8, 14}, calendar::kMode), 247);
  EXPECT_EQ(calendar::dayOfYear({1752, 11, 31}, calendar::kMode), 355);
}

TEST(Calendar, DayOfWeek) {
  // 1 January 1970 was a Thursday; 14 September 1752 a Thursday too.
  EXPECT_EQ(calendar::dayOfWeek(2440588), 4);
  EXPECT_EQ(calendar::dayOfWeek(calendar::dayNumber(1752, 8, 14, calendar::kMode) + 1), 4);
}

// Every date that exists, at times and zones that carry into the next or the day before, keeps
// the fields that the way back through its instant gives.
TEST(Calendar, FieldsOfEveryDateAgreeWithTheirInstant) {
  struct Clock {
    int32_t hour, minute, second, microsecond, tzHours, tzMinutes;
  };
  constexpr Clock kClocks[] = {
      {23, 59, 59, 999999, 12, 0}, {0, 0, 0, 0, -11, 59}, {12, 30, 0, 5, 0, 0}};
  int64_t checked = 0;
  for (int32_t year = -4712; year <= 9999; ++year)
    for (int32_t month = 0; month < 12; ++month)
      for (int32_t day = 1; day <= calendar::maxDaysInMonth(month); ++day) {
        // The clocks take turns, one for each date, instead of trying all three on each. The start
        // of the range depends on this order: 1 January -4712 gets the clock that moves forward,
        // and 2 January at 0:00 less 11:59 is still a minute past the noon that begins day 0.
        const Clock& c = kClocks[checked++ % std::size(kClocks)];
        DateTimeFields f;
        f.year = year;
        f.month = month;
        f.day = day;
        f.hour = c.hour;
        f.minute = c.minute;
        f.second = c.second;
        f.microsecond = c.microsecond;
        f.tzHours = c.tzHours;
        f.tzMinutes = c.tzMinutes;
        f.computeSpan();
        // The copy takes over the computed span; computeFields() then derives its fields from that
        // alone.
        DateTimeFields back = f;
        back.computeFields();
        const auto fields = [](const DateTimeFields& v) {
          return std::array{v.year,   v.month,       v.day,       v.hour,     v.minute,
                            v.second, v.microsecond, v.dayOfWeek, v.dayOfYear};
        };
        // ASSERT ends the test at the first mismatch, where EXPECT could print millions of them.
        ASSERT_EQ(fields(f), fields(back)) << year << "-" << month + 1 << "-" << day;
      }
  EXPECT_GT(checked, 5'000'000);
}

}  // namespace
