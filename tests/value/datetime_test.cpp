/*
 * Tests date-time values from construction through text, conversion and comparison to the XIO
 * form, and the constraint that makes them. A value holds broken-down fields, an instant in Julian
 * days that begin at noon, and a range of precisions from precFrom to precTo. Constructors report
 * trouble through getStatus(), while set() and setFields() return null on success. Most tests
 * build values with parse() or fields() and compare their "odbc" text, which shows the time after
 * the zone has been applied. The test with another locale runs in a child process so that the rest
 * keep the usual one.
 */
#include "value/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "value/datetimeconstraint.h"
#include "value/datetimetext.h"
#include "value/interval.h"
#include "value/locale.h"
#include "value/nildatum.h"
#include "value/textconstraint.h"
#include "valuebytes.h"
#include "valuetest.h"

namespace {

using valuebytes::bytesOf;
using valuebytes::message;
using valuetest::code;
using valuetest::text;

constexpr uint32_t kOk = 0;
constexpr uint32_t kMalformed = 0x4002000D;
constexpr uint32_t kUnixSeconds = 0x4003000E;
constexpr uint32_t kNotAD = 0x4002000F;
// These three are warnings, not failures: the text was read and the missing parts of the time were
// taken as 0. "12/31/99 10" gives 10:00:00 together with kMinutes.
constexpr uint32_t kMidnight = 0x30020011;
constexpr uint32_t kMinutes = 0x30020012;
constexpr uint32_t kSeconds = 0x30020013;
constexpr uint32_t kBadType = 0x7020000A;

using namespace precision;

// Bad text still gives an object, so callers check getStatus() before they use the fields.
DateTime parse(const char* s, const char* fmt, int32_t from, int32_t to, int16_t flags = 0) {
  return DateTime(s, fmt, from, to, flags);
}

// Field constructor with the default zone.
DateTime fields(int16_t y, int16_t mo, int16_t d, int16_t h, int16_t mi, int16_t s, int32_t us,
                int32_t from, int32_t to, int16_t flags = 0) {
  // -24 hours is a marker for the default zone, not an offset; other values outside the zone range
  // are refused for a date. The expected texts show that the default moves nothing.
  return DateTime(y, mo, d, h, mi, s, us, -24, 0, from, to, flags);
}

// ---- Representation and calendar

TEST(DateTimeCalendar, LeapDaysAndTheReform) {
  // Months count from 1 here, while the calendar functions and the stored month count from 0.
  EXPECT_EQ(code(fields(2000, 2, 29, 0, 0, 0, 0, kYear, kDay).getStatus()), kOk);
  EXPECT_EQ(code(fields(1900, 2, 29, 0, 0, 0, 0, kYear, kDay).getStatus()), kMalformed);
  EXPECT_EQ(code(fields(1700, 2, 29, 0, 0, 0, 0, kYear, kDay).getStatus()), kOk);

  const DateTime before = fields(1752, 9, 2, 0, 0, 0, 0, kYear, kSecond);
  const DateTime after = fields(1752, 9, 14, 0, 0, 0, 0, kYear, kSecond);
  EXPECT_EQ(after.fields().utc.days, before.fields().utc.days + 1);
  // Julian days begin at noon, so midnight lies 12 hours, or 43200 seconds, into the day that
  // began on the date before.
  EXPECT_EQ(before.fields().utc.seconds, 43200);
  EXPECT_EQ(after.fields().utc.seconds, 43200);
  EXPECT_EQ(text(before, "odbc"), "1752-09-02 00:00:00");
  EXPECT_EQ(text(after, "odbc"), "1752-09-14 00:00:00");

  // The same date on both sides of the reform and in the first year AD catches an offset that is
  // right in one calendar only.
  for (int16_t year : {1751, 1752, 1753, 1600, 1900, 2000, 1}) {
    const DateTime d = fields(year, 1, 15, 0, 0, 0, 0, kYear, kDay);
    EXPECT_EQ(d.getYear(), year);
    EXPECT_EQ(d.getMonth(), 1);
    EXPECT_EQ(d.getDay(), 15);
  }
  // The Julian year 1752 had 366 days, less the 11 that the reform dropped.
  EXPECT_EQ(fields(1753, 1, 15, 0, 0, 0, 0, kYear, kDay).fields().utc.days -
                fields(1752, 1, 15, 0, 0, 0, 0, kYear, kDay).fields().utc.days,
            366 - 11);
}

TEST(DateTimeCalendar, YearsBeforeChrist) {
  const DateTime ides = fields(-44, 3, 15, 0, 0, 0, 0, kYear, kDay);
  // The caller writes 44 BC as -44, but the value counts through a year 0 and stores -43. Text
  // output turns it back into -44.
  EXPECT_EQ(ides.getYear(), -43);
  EXPECT_EQ(text(ides, "odbc"), "-044-03-15");
  EXPECT_EQ(text(ides), "03/15/-44");
  // 1 January 4713 BC at midnight lies before Julian day 0.
  EXPECT_EQ(code(fields(-4713, 1, 1, 0, 0, 0, 0, kYear, kDay).getStatus()), kMalformed);
  // The midnight that begins 2 January falls within day 0, which started at noon on the 1st. This
  // is the earliest date without a time that is accepted.
  EXPECT_EQ(code(fields(-4713, 1, 2, 0, 0, 0, 0, kYear, kDay).getStatus()), kOk);
  EXPECT_EQ(code(fields(10000, 1, 1, 0, 0, 0, 0, kYear, kDay).getStatus()), kMalformed);
}

TEST(DateTimeCalendar, TimesLieOnJulianDayZero) {
  // A time alone is counted from the midnight before day 0 reaches its half: 12:00:00 is 43200 +
  // 43200 = 86400 seconds, a full day, and becomes day 1 with 0 seconds. One second earlier stays
  // on day 0 with 86399.
  const DateTime noon(0, 0, 0, 12, 0, 0, 0, 0, 0, kHour, kSecond, 0);
  EXPECT_EQ(noon.fields().utc.days, 1);
  EXPECT_EQ(noon.fields().utc.seconds, 0);
  const DateTime beforeNoon(0, 0, 0, 11, 59, 59, 0, 0, 0, kHour, kSecond, 0);
  EXPECT_EQ(beforeNoon.fields().utc.days, 0);
  EXPECT_EQ(beforeNoon.fields().utc.seconds, 86399);
  EXPECT_EQ(text(beforeNoon), "11:59:59");
}

TEST(DateTimeFieldConstructor, ValidatesTheRangeItIsGiven) {
  struct Case {
    DateTime value;
    uint32_t status;
  };
  // Several rows sit on a limit: 1000000 microseconds is one too many, a zone of +12:30 is refused
  // though its hours alone would pass, and -11:59 is the lowest one accepted. A range that starts
  // at 0 or ends at 13 is refused even when the date is good.
  const Case cases[] = {
      {fields(2000, 13, 1, 0, 0, 0, 0, kYear, kDay), kMalformed},
      {fields(2000, 13, 1, 0, 0, 0, 0, kHour, kSecond), kOk},  // the month is not in the range
      {fields(2000, 4, 31, 0, 0, 0, 0, kYear, kDay), kMalformed},
      {fields(0, 0, 0, 24, 0, 0, 0, kHour, kSecond), kMalformed},
      {fields(0, 0, 0, 1, 60, 0, 0, kHour, kSecond), kMalformed},
      {fields(0, 0, 0, 1, 0, 0, 1000000, kHour, kLastFraction), kMalformed},
      {fields(2000, 1, 1, 0, 0, 0, 0, 0, kDay), kMalformed},
      {fields(2000, 1, 1, 0, 0, 0, 0, kYear, 13), kMalformed},
      {DateTime(2000, 1, 1, 0, 0, 0, 0, 13, 0, kYear, kSecond, 0), kMalformed},
      {DateTime(2000, 1, 1, 0, 0, 0, 0, 12, 30, kYear, kSecond, 0), kMalformed},
      {DateTime(2000, 1, 1, 0, 0, 0, 0, -11, 59, kYear, kSecond, 0), kOk},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(code(cases[i].value.getStatus()), cases[i].status) << "case " << i;
}

TEST(DateTimeFieldConstructor, TrimsFractionsAndNarrowsMidnight) {
  // Flag 4 drops trailing zeros of the fraction by lowering precTo: 500000 needs one digit and
  // ends at kFraction, 120000 needs two and ends at 8, and 0 needs none and ends at kSecond.
  const DateTime half = fields(0, 0, 0, 12, 0, 0, 500000, kHour, kLastFraction, 4);
  EXPECT_EQ(half.fields().precTo, kFraction);
  EXPECT_EQ(half.fields().microsecond, 500000);
  EXPECT_EQ(fields(0, 0, 0, 12, 0, 0, 0, kHour, kLastFraction, 4).fields().precTo, kSecond);
  EXPECT_EQ(fields(0, 0, 0, 12, 0, 0, 120000, kHour, kLastFraction, 4).fields().precTo, 8);
  // Flag 2 narrows a time of exactly midnight to the date. One second past midnight keeps the full
  // range.
  EXPECT_EQ(fields(2000, 1, 1, 0, 0, 0, 0, kYear, kSecond, 2).fields().precTo, kDay);
  EXPECT_EQ(fields(2000, 1, 1, 0, 0, 1, 0, kYear, kSecond, 2).fields().precTo, kSecond);
}

TEST(DateTimeConversions, JulianDatesAndUnixSeconds) {
  DateTime d;
  // A double is a Julian date. Whole numbers are noons, so 2440587.5 is a midnight, and adding
  // 0.25 to a noon gives 18:00.
  EXPECT_EQ(d.set(2440587.5), nullptr);
  EXPECT_EQ(text(d, "odbc"), "1970-01-01 00:00:00");
  EXPECT_EQ(code(d.set(-1.0)), kMalformed);
  EXPECT_EQ(code(d.set(5373485.5)), kMalformed);
  EXPECT_EQ(d.set(2451545.0 + 0.25), nullptr);  // 1 January 2000, 18:00
  EXPECT_EQ(text(d, "odbc"), "2000-01-01 18:00:00");
  // float and int16_t are refused whatever their value; only double and int32_t carry an instant.
  EXPECT_EQ(code(d.set(1.5f)), kMalformed);
  EXPECT_EQ(code(d.set(int16_t{1})), kMalformed);

  // An int32_t is read as seconds since 1970: one day and 3661 seconds give 2 January, 01:01:01.
  EXPECT_EQ(d.set(int32_t{86400 + 3661}), nullptr);
  EXPECT_EQ(text(d, "odbc"), "1970-01-02 01:01:01");
  EXPECT_DOUBLE_EQ(d.asDouble(), 2440588.5 + 3661 / 86400.0);

  // A value whose construction failed before Julian day 0 takes the instant it is set to.
  for (const bool fromDouble : {false, true}) {
    DateTime failed = fields(-4713, 1, 1, 0, 0, 0, 0, kYear, kSecond);
    ASSERT_EQ(code(failed.getStatus()), kMalformed);
    // Both branches name the same instant, 1 January 1970, once as a Julian date and once as Unix
    // seconds.
    EXPECT_EQ(fromDouble ? failed.set(2440587.5) : failed.set(int32_t{0}), nullptr);
    EXPECT_EQ(text(failed, "odbc"), "1970-01-01 00:00:00") << fromDouble;
  }

  Status* st = nullptr;
  // The accepted range ends with the year 2033: 23376 days of 86400 seconds make 2019686400, the
  // first count that is flagged. The number is still returned along with the failure, so the
  // status decides. A time without a date is flagged as well.
  const DateTime lastSecond = fields(2033, 12, 31, 23, 59, 59, 0, kYear, kSecond);
  EXPECT_EQ(lastSecond.asInt32(&st), 2019686399);
  EXPECT_EQ(code(st), kOk);
  const DateTime past = fields(2034, 1, 1, 0, 0, 0, 0, kYear, kSecond);
  EXPECT_EQ(past.asInt32(&st), 2019686400);
  EXPECT_EQ(code(st), kUnixSeconds);
  fields(0, 0, 0, 1, 0, 0, 0, kHour, kSecond).asInt32(&st);
  EXPECT_EQ(code(st), kUnixSeconds);
}

TEST(DateTimeValue, NowAndDefaults) {
  const Ref<DateTime> now = Ref<DateTime>::adopt(DateTime::now());
  ASSERT_TRUE(now);
  EXPECT_GE(now->getYear(), 2001);
  EXPECT_EQ(now->fields().precTo, kSecond);
  // The stored month already counts from 0, as the calendar functions expect; getMonth() would be
  // one too high.
  const calendar::CivilDate date{now->fields().year, now->fields().month, now->fields().day};
  EXPECT_EQ(now->fields().dayOfYear, calendar::dayOfYear(date, calendar::kMode));
  EXPECT_EQ(now->fields().dayOfWeek,
            calendar::dayOfWeek(
                calendar::dayNumber(date.year, date.month, date.day, calendar::kMode) + 1));

  const DateTime standard;
  EXPECT_EQ(text(standard, "odbc"), "0001-01-01 00:00:00");
  std::ostringstream printed;
  printed << fields(1970, 1, 1, 0, 0, 0, 0, kYear, kSecond);
  // The stream form adds the weekday, the day of the year and the Julian date to the time and
  // zone.
  EXPECT_EQ(printed.str(), "1970-01-01 0:00:00 +0:0 Thu.1 [Jul 2440587.50]");
  // newValue() passes on the range of its source, not the default range of year to second.
  auto fresh = Ref<Datum>::adopt(parse("10:00", nullptr, kHour, kMinute).newValue());
  EXPECT_EQ(static_cast<DateTime&>(*fresh).fields().precFrom, kHour);
  EXPECT_EQ(static_cast<DateTime&>(*fresh).fields().precTo, kMinute);
}

TEST(DateTimeValue, OrdersByInstantThenByRange) {
  const DateTime a = fields(2000, 1, 1, 0, 0, 0, 0, kYear, kSecond);
  const DateTime b = fields(2000, 1, 2, 0, 0, 0, 0, kYear, kSecond);
  EXPECT_TRUE(a.lessThan(b));
  EXPECT_TRUE(b.greaterThan(a));
  EXPECT_EQ(a.compare(b), -1);
  EXPECT_EQ(b.compare(a), 1);
  EXPECT_EQ(a.compare(fields(2000, 1, 1, 0, 0, 0, 0, kYear, kSecond)), 0);
  // One instant at two precisions: ordered one way only.
  const DateTime date = fields(2000, 1, 1, 0, 0, 0, 0, kYear, kDay);
  const DateTime stamp = fields(2000, 1, 1, 0, 0, 0, 0, kYear, kSecond);
  // When the instants are equal the range decides, and the sign has to flip when the sides are
  // swapped. Sorting would otherwise depend on the order of the input. Nil sorts below a
  // date-time.
  EXPECT_EQ(date.compare(stamp), -stamp.compare(date));
  EXPECT_NE(date.compare(stamp), 0);
  EXPECT_NE(date.greaterThan(stamp), date.lessThan(stamp));
  EXPECT_NE(stamp.greaterThan(date), stamp.lessThan(date));
  EXPECT_EQ(date.compare(nilDatum()), 1);
}

// ---- Text forms

struct ParseCase {
  const char* text;
  const char* fmt;
  int32_t from;
  int32_t to;
  int16_t flags;
  const char* odbc;  // the value read, or "" when only the status matters
  uint32_t status;
};

void expectParses(const ParseCase& c) {
  const DateTime d = parse(c.text, c.fmt, c.from, c.to, c.flags);
  // A null format is spelled out because a std::string must not be built from a null pointer.
  const std::string label = std::string(c.text) + " / " + (c.fmt ? c.fmt : "null");
  EXPECT_EQ(code(d.getStatus()), c.status) << label;
  if (*c.odbc) {
    EXPECT_EQ(text(d, "odbc"), c.odbc) << label;
  }
}

// Without a format both the slash form and the dash form are read, while "local" refuses dashes
// and "odbc" refuses slashes. Two-digit years below 50 go to 20xx and the others to 19xx; "0099"
// has four digits and stays the year 99.
TEST(DateTimeParse, Dates) {
  // 75535 would wrap to 9999 in 16 bits, a valid year, so the range has to be checked before the
  // number is narrowed. 99999999999 does not fit 32 bits either, and the digits must not overflow
  // while they are read.
  const ParseCase cases[] = {
      {"12/31/99", nullptr, kYear, kDay, 0, "1999-12-31", kOk},
      {"1/2/03", nullptr, kYear, kDay, 0, "2003-01-02", kOk},
      {"12/31/49", nullptr, kYear, kDay, 0, "2049-12-31", kOk},
      {"12/31/50", nullptr, kYear, kDay, 0, "1950-12-31", kOk},
      {"12/31/1999", nullptr, kYear, kDay, 0, "1999-12-31", kOk},
      {"12/31/0099", nullptr, kYear, kDay, 0, "0099-12-31", kOk},
      {"12/31/-44", nullptr, kYear, kDay, 0, "-044-12-31", kOk},
      {" 12 / 31 / 99 ", nullptr, kYear, kDay, 0, "1999-12-31", kOk},
      {"1999-12-31", nullptr, kYear, kDay, 0, "1999-12-31", kOk},
      {"1999-12-31", "local", kYear, kDay, 0, "", kMalformed},
      {"1999-12-31", "iso", kYear, kDay, 0, "1999-12-31", kOk},
      {"1999-12-31", "odbc", kYear, kDay, 0, "1999-12-31", kOk},
      {"12/31/99", "odbc", kYear, kDay, 0, "", kMalformed},
      {"2/29/2000", nullptr, kYear, kDay, 0, "2000-02-29", kOk},
      {"2/29/1900", nullptr, kYear, kDay, 0, "", kMalformed},
      {"2/29/1700", nullptr, kYear, kDay, 0, "1700-02-29", kOk},
      {"2/30/2000", nullptr, kYear, kDay, 0, "", kMalformed},
      {"13/1/2000", nullptr, kYear, kDay, 0, "", kMalformed},
      {"12/99", nullptr, kYear, kMonth, 0, "1999-12", kOk},
      {"1999", nullptr, kYear, kYear, 0, "1999", kOk},
      {"12/31", nullptr, kMonth, kDay, 0, "12-31", kOk},
      {"31", nullptr, kDay, kDay, 0, "31", kOk},
      {"12/31/99 junk", nullptr, kYear, kDay, 0, "", kMalformed},
      {"99999/1/1", nullptr, kYear, kDay, 0, "", kMalformed},
      {"1/1/75535", nullptr, kYear, kDay, 0, "", kMalformed},
      {"1/1/99999999999", nullptr, kYear, kDay, 0, "", kMalformed},
      {"12/31/99", nullptr, 0, kDay, 0, "", kMalformed},
      {"12/31/99", nullptr, kDay, kYear, 0, "", kMalformed},
      {"12/31/99", nullptr, kYear, 13, 0, "", kMalformed},
  };
  for (const ParseCase& c : cases) expectParses(c);
}

// A time that is cut short is filled with zeros and reported as a warning. With flag 2 a missing
// time simply narrows the value to the date, and no warning is given. The dash form is stricter:
// "10:30:" passes with a warning, but "10:30" is malformed.
TEST(DateTimeParse, TimesAndTheirWarnings) {
  // The zone is added to the clock time, and its sign covers the minutes too. 23:59:59 with +5:30
  // becomes 05:29:59 on the next day, and with -11:59 it becomes 12:00:59 on the same day.
  const ParseCase cases[] = {
      {"12/31/99", nullptr, kYear, kSecond, 0, "1999-12-31 00:00:00", kMidnight},
      {"12/31/99", nullptr, kYear, kSecond, 2, "1999-12-31", kOk},
      {"12/31/99 00:00:00", nullptr, kYear, kSecond, 2, "1999-12-31", kOk},
      {"12/31/99 10", nullptr, kYear, kSecond, 0, "1999-12-31 10:00:00", kMinutes},
      {"12/31/99 10:30", nullptr, kYear, kSecond, 0, "1999-12-31 10:30:00", kSeconds},
      {"12/31/99 10:30 GMT", nullptr, kYear, kSecond, 0, "1999-12-31 10:30:00", kSeconds},
      {"12/31/99 10 gmt", nullptr, kYear, kSecond, 0, "1999-12-31 10:00:00", kMinutes},
      {"12/31/99 10 30 15", nullptr, kYear, kSecond, 0, "1999-12-31 10:30:15", kOk},
      {"12/31/99 10:30:15 GMT", nullptr, kYear, kSecond, 0, "1999-12-31 10:30:15", kOk},
      {"12/31/99 10:30:15 pm", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"12/31/99 24:00:00", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"10:30:15", nullptr, kHour, kSecond, 0, "10:30:15", kOk},
      {"10:30", nullptr, kHour, kMinute, 0, "10:30", kOk},
      {"30:15", nullptr, kMinute, kSecond, 0, "30:15", kOk},
      {"1999-12-31 23:59:59 +5:30", nullptr, kYear, kSecond, 0, "2000-01-01 05:29:59", kOk},
      {"1999-12-31 23:59:59 -5:30", nullptr, kYear, kSecond, 0, "1999-12-31 18:29:59", kOk},
      {"1999-12-31", nullptr, kYear, kSecond, 0, "1999-12-31 00:00:00", kMidnight},
      {"1999-12-31 10:", nullptr, kYear, kSecond, 0, "1999-12-31 10:00:00", kMinutes},
      {"1999-12-31 10:30:", nullptr, kYear, kSecond, 0, "1999-12-31 10:30:00", kSeconds},
      {"1999-12-31 10:30", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"1999-12-31 23:59:59 +13:0", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"1999-12-31 23:59:59 +12:30", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"1999-12-31 23:59:59 -12:0", nullptr, kYear, kSecond, 0, "", kMalformed},
      {"1999-12-31 23:59:59 -11:59", nullptr, kYear, kSecond, 0, "1999-12-31 12:00:59", kOk},
      {"1999-12-31 23:59:59 +12:0", nullptr, kYear, kSecond, 0, "2000-01-01 11:59:59", kOk},
      {"1999-12-31 0:0:0 +2147483647:59", nullptr, kYear, kSecond, 0, "", kMalformed},
      // A time alone takes any zone (the zone is checked with a date), without overflow.
      {"10:00:00 +2147483647:59", nullptr, kHour, kSecond, 0, "", kOk},
      {"1999-12-31-23.59.59", "iso", kYear, kSecond, 0, "1999-12-31 23:59:59", kOk},
      {"1999-12-31 23:59:59", "iso", kYear, kSecond, 0, "", kMalformed},
      {"1999-12-31-23.59", "iso", kYear, kSecond, 0, "1999-12-31 23:59:00", kSeconds},
      {"1999-12-31-23.59 GMT", "iso", kYear, kSecond, 0, "", kMalformed},
  };
  for (const ParseCase& c : cases) expectParses(c);
}

// Extra digits are rounded to the precision asked for: .125 becomes .13 with two digits. Rounding
// .96 to one digit would give ten tenths, which a single digit cannot hold, and the text is
// refused instead of carrying into the seconds.
TEST(DateTimeParse, Fractions) {
  const ParseCase cases[] = {
      {"1999-12-31-23.59.59.5", "iso", kYear, kFraction, 0, "1999-12-31 23:59:59.5", kOk},
      {"1999-12-31 23:59:59", nullptr, kYear, kLastFraction, 0, "1999-12-31 23:59:59", kOk},
      {"12/31/99 23:59:59", nullptr, kYear, kLastFraction, 0, "1999-12-31 23:59:59.000000", kOk},
      {"12:00:00.96", nullptr, kHour, kFraction, 0, "", kMalformed},
      {"12:00:00.94", nullptr, kHour, kFraction, 0, "12:00:00.9", kOk},
      {"12:00:00.125", nullptr, kHour, 8, 0, "12:00:00.13", kOk},
      {"12:00:00.1234567", nullptr, kHour, kLastFraction, 0, "12:00:00.123457", kOk},
      {"12:00:00.5", nullptr, kHour, kLastFraction, 4, "12:00:00.5", kOk},
      {"12:00:00.000000", nullptr, kHour, kLastFraction, 4, "12:00:00", kOk},
      {"1999-12-31 23:59:59.25", nullptr, kYear, 8, 0, "1999-12-31 23:59:59.25", kOk},
      {"1999-12-31 23:59:59.", nullptr, kYear, 8, 0, "", kMalformed},
      {".5", nullptr, kFraction, kFraction, 0, "5", kOk},
  };
  for (const ParseCase& c : cases) expectParses(c);
  // Without a fraction in the text, the dash form lowers precTo to the second, while the slash
  // form keeps the full range with a fraction of 0.
  EXPECT_EQ(parse("1999-12-31 23:59:59", nullptr, kYear, kLastFraction).fields().precTo, kSecond);
  const DateTime keeps = parse("12/31/99 23:59:59", nullptr, kYear, kLastFraction);
  EXPECT_EQ(keeps.fields().precTo, kLastFraction);
  EXPECT_EQ(keeps.fields().microsecond, 0);
  EXPECT_EQ(parse("12:00:00.5", nullptr, kHour, kLastFraction, 4).fields().precTo, kFraction);
}

TEST(DateTimeParse, FieldsOutsideTheRangeDoNotMoveTheInstant) {
  // A time read from text is the time made from fields; a month and year stay that month.
  EXPECT_EQ(parse("12:00:00", nullptr, kHour, kSecond)
                .compare(DateTime(0, 0, 0, 12, 0, 0, 0, 0, 0, kHour, kSecond, 0)),
            0);
  // If a missing day counted as day 0, December 1999 would slip back to 30 November and print as
  // 11/99.
  EXPECT_EQ(text(parse("12/99", nullptr, kYear, kMonth)), "12/99");
  EXPECT_EQ(text(parse("1999", "odbc", kYear, kYear)), "1999");
  EXPECT_EQ(text(parse("3/1", nullptr, kMonth, kDay)), "03/01");
}

TEST(DateTimeParse, EmptyTextGivesZeroFields) {
  // Empty text is a success with zero fields. It is neither a failure nor the default value of 1
  // January of the year 1, so a caller that wants no value at all has to test for it first. The
  // range is still checked.
  const DateTime empty = parse("", nullptr, kYear, kSecond);
  EXPECT_EQ(empty.getStatus(), &successStatus());
  EXPECT_EQ(empty.getYear(), 0);
  EXPECT_EQ(empty.getDay(), 0);
  EXPECT_EQ(empty.fields().utc.days, 0);
  EXPECT_EQ(code(parse("", nullptr, kYear, 13).getStatus()), kMalformed);
  // fromText() takes no range; the result still shows date and time down to the second.
  Ref<Datum> made = Ref<Datum>::adopt(DateTime::fromText("12/31/99 10:30:15"));
  EXPECT_EQ(text(*made, "odbc"), "1999-12-31 10:30:15");
}

TEST(DateTimeFormat, EveryForm) {
  struct Case {
    DateTime value;
    const char* fmt;
    uint32_t flags;
    const char* text;
  };
  const DateTime full = fields(1999, 12, 31, 23, 59, 59, 123456, kYear, kLastFraction);
  const DateTime early = fields(2001, 1, 5, 9, 5, 3, 0, kYear, kSecond);
  // A pair with and without a fraction, to show what the flags do with trailing zeros and with the
  // point.
  const DateTime half = fields(0, 0, 0, 12, 0, 3, 500000, kHour, kLastFraction);
  const DateTime whole = fields(0, 0, 0, 12, 0, 3, 0, kHour, kLastFraction);
  const DateTime midnight = fields(1999, 12, 31, 0, 0, 0, 0, kYear, kSecond);
  // The only value with a zone: 23:59:59 and +5:30 print as 05:29:59 on 1 January 2000 in all
  // forms. "absolute" shows +0:0 because the zone is already worked in.
  const DateTime zoned(1999, 12, 31, 23, 59, 59, 0, 5, 30, kYear, kSecond, 0);
  // In the "odbc" form flag 8 drops trailing zeros and leaves "12:00:03.", and flag 16 removes the
  // bare point, but only together with 8. The local form ignores both. A format with an unknown
  // name gives the dash form with the hour unpadded. Year 0 prints as -001, since it stands for 1
  // BC.
  const Case cases[] = {
      {full, nullptr, 0, "12/31/99 23:59:59.123456"},
      {full, "local", 0, "12/31/99 23:59:59.123456"},
      {full, "odbc", 0, "1999-12-31 23:59:59.123456"},
      {full, "iso", 0, "1999-12-31-23.59.59.123456"},
      {full, "absolute", 0, "1999-12-31 23:59:59.123456 +0:0"},
      {full, "anything", 0, "1999-12-31 23:59:59.123456"},
      {early, nullptr, 0, "01/05/01 09:05:03"},
      {early, "odbc", 0, "2001-01-05 09:05:03"},
      {early, "iso", 0, "2001-01-05-09.05.03"},
      {early, "absolute", 0, "2001-01-05 9:05:03 +0:0"},
      {early, "plain", 0, "2001-01-05 9:05:03"},
      {half, "odbc", 8 + 16, "12:00:03.5"},
      {whole, "odbc", 8 + 16, "12:00:03"},
      {whole, "odbc", 8, "12:00:03."},
      {whole, "odbc", 16, "12:00:03.000000"},
      {half, nullptr, 8 + 16, "12:00:03.500000"},
      {midnight, "odbc", 0, "1999-12-31 00:00:00"},
      {midnight, "odbc", 2, "1999-12-31"},
      {midnight, nullptr, 2, "12/31/99"},
      {midnight, "absolute", 2, "1999-12-31"},
      {zoned, "odbc", 0, "2000-01-01 05:29:59"},
      {zoned, nullptr, 0, "01/01/00 05:29:59"},
      {zoned, "absolute", 0, "2000-01-01 5:29:59 +0:0"},
      {fields(1999, 0, 0, 0, 0, 0, 0, kYear, kYear), nullptr, 0, "1999"},
      {fields(1999, 12, 0, 0, 0, 0, 0, kYear, kMonth), nullptr, 0, "12/99"},
      {fields(0, 12, 31, 0, 0, 0, 0, kMonth, kDay), nullptr, 0, "12/31"},
      {fields(0, 0, 0, 7, 5, 0, 0, kHour, kMinute), nullptr, 0, "07:05"},
      {fields(0, 0, 0, 7, 5, 0, 0, kHour, kMinute), "absolute", 0, "7:05 +0:0"},
      {fields(-44, 3, 15, 0, 0, 0, 0, kYear, kDay), "absolute", 0, "-44-03-15"},
      {fields(0, 1, 1, 0, 0, 0, 0, kYear, kDay), "odbc", 0, "-001-01-01"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The longest length that printLength() reports below is 65, so none of the rows is cut.
    char buf[80];
    cases[i].value.asString(buf, sizeof buf, cases[i].fmt, cases[i].flags);
    EXPECT_STREQ(buf, cases[i].text) << "case " << i;
  }
  // Output that is too long is cut to fit with its terminator: five bytes hold "1999" and the
  // closing zero.
  char cut[5];
  full.asString(cut, sizeof cut, "odbc");
  EXPECT_STREQ(cut, "1999");
  EXPECT_EQ(full.printLength(nullptr), 65u);
  EXPECT_EQ(full.printLength("iso"), 35u);
  EXPECT_EQ(full.printLength("odbc"), 42u);
}

TEST(DateTimeFormat, TextFormsReadBack) {
  const DateTime values[] = {
      fields(1999, 12, 31, 23, 59, 59, 123456, kYear, kLastFraction),
      fields(-44, 3, 15, 0, 0, 0, 0, kYear, kDay),
      fields(1752, 9, 14, 8, 0, 0, 0, kYear, kSecond),
      fields(0, 0, 0, 7, 5, 9, 0, kHour, kSecond),
  };
  for (const DateTime& v : values) {
    // Only forms with full years can be read back. The local form would write 1752 as 52, which
    // reads as 1952.
    for (const char* fmt : {"odbc", "iso"}) {
      const std::string written = text(v, fmt);
      // Text does not carry its range, so reading needs the precisions of the value that was
      // written.
      const DateTime back = parse(written.c_str(), fmt, v.fields().precFrom, v.fields().precTo);
      EXPECT_EQ(back.getStatus(), &successStatus()) << written;
      EXPECT_TRUE(back.sameInstant(v)) << written;
    }
  }
}

// Runs in a child process: the current locale is process-wide.
void convertUnderAGermanStyleLocale() {
  auto* locale = new Locale;
  // Start from the C settings, so that whatever is not replaced below has a known value.
  locale->setC();
  locale->date.dateSeparator.assign(".");
  locale->date.dateOrder = kDayMonthYear;
  locale->date.fourDigitYear = 1;
  locale->time.use24Hour = 0;
  locale->currency.number.decimalMark.assign(",");
  setCurrentLocale(locale);

  // One text uses each changed setting: day before month, a point between date parts, a comma
  // before the fraction and a 12-hour clock. 11:30 pm has to come out as 23:30.
  const DateTime evening = parse("31.12.1999 11:30:15,5 pm", nullptr, kYear, kFraction);
  EXPECT_EQ(evening.getStatus(), &successStatus());
  EXPECT_EQ(text(evening, "odbc"), "1999-12-31 23:30:15.5");
  EXPECT_EQ(text(evening), "31.12.1999 11:30:15,5 PM");
  // 12 AM is the hour 0 and not 12, when reading as well as when writing.
  const DateTime midnight = parse("1.1.2000 12:00 AM", nullptr, kYear, kMinute);
  EXPECT_EQ(text(midnight, "odbc"), "2000-01-01 00:00");
  EXPECT_EQ(text(midnight), "01.01.2000 12:00 AM");
  // Interval texts map the local separators onto the canonical ones and back.
  const Interval yearMonth("1.06", "local", 13, kYear, kMonth);
  // The point between year and month is the local date separator here, not a decimal mark: "1.06"
  // is one year and six months, and the plain form writes it as 1-06.
  EXPECT_EQ(yearMonth.fields().months, 6);
  EXPECT_EQ(text(yearMonth), "1.06");
  EXPECT_EQ(text(yearMonth, "plain"), "1-06");
  EXPECT_EQ(text(Interval("12:30:15,5", nullptr, 13, kHour, kFraction)), "12:30:15,5");
  // Failed expectations in a child process are not seen by the parent, so they have to travel in
  // the exit code.
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(DateTimeText, FollowsACurrentLocale) {
  EXPECT_EXIT(convertUnderAGermanStyleLocale(), testing::ExitedWithCode(0), "");
}

// ---- XIO

TEST(DateTimeXIO, BodiesWithDefaultFieldsLeftOut) {
  // A default value writes none of its fields. The next one shares its range, zone and midnight
  // with the default and differs in the day alone, so one field appears. Changing a default
  // therefore changes what is written and how older messages read.
  EXPECT_EQ(bytesOf(*Ref<DateTime>::adopt(new DateTime)), message({0x76, 0}));
  EXPECT_EQ(bytesOf(*Ref<DateTime>::adopt(
                new DateTime(1970, 1, 1, 0, 0, 0, 0, -24, 0, kYear, kSecond, 0))),
            message({0x76, 6, 0x02, 0x00, 0x25, 0x3D, 0x8B, 0}));
  EXPECT_EQ(bytesOf(*Ref<DateTime>::adopt(
                new DateTime(0, 0, 0, 12, 0, 0, 250000, -2, 30, kHour, kFraction, 0))),
            message({0x76, 2,    0x01, 0xFF, 0xFE, 3,    0x01, 0x00, 0x1E, 4, 0x00, 4,
                     5,    0x00, 7,    6,    0x02, 0,    0,    0,    0,    7, 0x02, 0x00,
                     0x01, 0x2E, 0x58, 8,    0x02, 0x00, 0x03, 0xD0, 0x90, 0}));
}

TEST(DateTimeXIO, RoundTrips) {
  // The third value carries a warning, which lets the status check below test more than success.
  const DateTime* values[] = {
      new DateTime(1999, 12, 31, 23, 59, 59, 123456, 5, 30, kYear, kLastFraction, 0),
      new DateTime(-44, 3, 15, 0, 0, 0, 0, -24, 0, kYear, kDay, 0),
      new DateTime("12/31/99 10", nullptr, kYear, kSecond, 0),
      // A time alone is not held to the zones of a date.
      new DateTime("10:00:00 +13:30", nullptr, kHour, kSecond, 0),
  };
  for (const DateTime* v : values) {
    // Each pointer from the list is adopted here and released at the end of its round. The
    // const_cast is needed because Ref takes a pointer to a non-const object.
    auto value = Ref<DateTime>::adopt(const_cast<DateTime*>(v));
    Ref<Object> read = valuetest::roundTrip(*value);
    ASSERT_TRUE(read && read->isA() == &DateTime::desc());
    const auto& back = static_cast<const DateTime&>(*read);
    EXPECT_TRUE(back.sameInstant(*value));
    EXPECT_EQ(text(back, "odbc"), text(*value, "odbc"));
    // The text shows the shifted time, so the original zone needs a check of its own.
    EXPECT_EQ(back.fields().tzHours, value->fields().tzHours);
    EXPECT_EQ(code(back.getStatus()), code(value->getStatus()));
  }
}

TEST(DateTimeXIO, RefusesFieldsOutsideTheCalendar) {
  // Fields from a message are checked like those from a caller, because later calendar steps rely
  // on their ranges. 86400 seconds and a million microseconds are each one above the highest value
  // allowed.
  const std::vector<uint8_t> refused[] = {
      message({0x76, 6, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0}),  // before Julian day 0
      message({0x76, 6, 0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0}),  // past the year 9999
      message({0x76, 7, 0x02, 0x00, 0x01, 0x51, 0x80, 0}),  // 86400 seconds
      message({0x76, 8, 0x02, 0x00, 0x0F, 0x42, 0x40, 0}),  // a million microseconds
      message({0x76, 4, 0x00, 9, 0}),                       // precision code 9 as the first
      message({0x76, 5, 0x00, 0, 0}),
      message({0x76, 2, 0x01, 0x00, 40, 0}),  // 40 zone hours
      message({0x76, 3, 0x01, 0x00, 60, 0}),
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    const XIOReadResult read = readXIOMessage(refused[i]);
    EXPECT_FALSE(read.ok) << "case " << i;
    EXPECT_EQ(read.statusCode, kBadType) << "case " << i;
  }
  // A field number above the 2 to 8 used in the other messages is refused with a code different
  // from that for a bad value.
  EXPECT_EQ(readXIOMessage(message({0x76, 9, 0x02, 0, 0, 0, 1, 0})).statusCode, 0x70200009u);
}

// ---- DateTimeConstraint

TEST(DateTimeConstraint, MakesValuesOfItsRange) {
  // Flag 1 in the third argument refuses years before 1 AD.
  const DateTimeConstraint dates(kYear, kDay, 1);
  EXPECT_EQ(dates.makeDatum(""), &nilDatum());
  auto bc = Ref<Datum>::adopt(dates.makeDatum("12/31/-44"));
  EXPECT_EQ(code(bc->getStatus()), kNotAD);
  auto one = Ref<Datum>::adopt(dates.makeDatum("12/31/0001"));
  EXPECT_EQ(code(one->getStatus()), kOk);
  EXPECT_EQ(static_cast<DateTime&>(*one).getYear(), 1);
  auto unchecked = Ref<Datum>::adopt(DateTimeConstraint(kYear, kDay, 0).makeDatum("12/31/-44"));
  EXPECT_EQ(code(unchecked->getStatus()), kOk);
  auto bad = Ref<Datum>::adopt(dates.makeDatum("12/32/-44"));
  // The text is checked before the year: day 32 in 44 BC is reported as malformed and not as a
  // date before Christ.
  EXPECT_EQ(code(bad->getStatus()), kMalformed);
  auto trimmed = Ref<Datum>::adopt(
      DateTimeConstraint(kYear, kLastFraction, 4).makeDatum("12/31/99 10:00:00.5"));
  EXPECT_EQ(static_cast<DateTime&>(*trimmed).fields().precTo, kFraction);
}

TEST(DateTimeConstraint, FormatsScoresAndPrints) {
  char buf[64];
  // Flags 3 combine the check for AD with the narrowing of midnight, so midnight is formatted as
  // the bare date below.
  const DateTimeConstraint stamps(kYear, kSecond, 3);
  EXPECT_STREQ(stamps.formatDatum(nilDatum(), buf, sizeof buf), "");
  EXPECT_STREQ(
      stamps.formatDatum(fields(1999, 12, 31, 0, 0, 0, 0, kYear, kSecond), buf, sizeof buf, "odbc"),
      "1999-12-31");
  // Flags do not count for the score. Two equal ends of the range give 100, one gives 33 and none
  // gives 1. A range that runs backwards scores 1 even against itself.
  EXPECT_EQ(stamps.matchScore(DateTimeConstraint(kYear, kSecond, 0)), 100);
  EXPECT_EQ(stamps.matchScore(DateTimeConstraint(kHour, kSecond, 0)), 33);
  EXPECT_EQ(DateTimeConstraint(kYear, kDay, 0).matchScore(DateTimeConstraint(kHour, kSecond, 0)),
            1);
  EXPECT_EQ(stamps.matchScore(TextConstraint()), 0);
  EXPECT_EQ(DateTimeConstraint(5, 3, 0).matchScore(DateTimeConstraint(5, 3, 0)), 1);
  EXPECT_EQ(stamps.valueDataType(), 5);
  // Precision and scale are the first and the last precision code of the range.
  EXPECT_EQ(stamps.valuePrecision(), kYear);
  EXPECT_EQ(stamps.valueScale(), kSecond);
  std::ostringstream printed;
  printed << DateTimeConstraint();
  EXPECT_EQ(printed.str(), "DateTime Constraints: precFrom=-1,precTo=-1,miscFlags=1,format=NULL");
}

TEST(DateTimeConstraint, XIO) {
  // A default constraint has no fields to write; the next one differs in both precisions and in
  // the flags and writes all three.
  EXPECT_EQ(bytesOf(*Ref<DateTimeConstraint>::adopt(new DateTimeConstraint)),
            message({0xD6, 24, 0}));
  auto stamps = Ref<DateTimeConstraint>::adopt(new DateTimeConstraint(kYear, kLastFraction, 6));
  EXPECT_EQ(bytesOf(*stamps), message({0xD6, 24, 2, 0x00, 1, 3, 0x00, 12, 4, 0x01, 0, 6, 0}));
  Ref<Object> read = valuetest::roundTrip(*stamps);
  ASSERT_TRUE(read && read->isA() == &DateTimeConstraint::desc());
  const auto& back = static_cast<const DateTimeConstraint&>(*read);
  EXPECT_EQ(back.valuePrecision(), kYear);
  EXPECT_EQ(back.valueScale(), kLastFraction);
  EXPECT_EQ(back.miscFlags(), 6);
}

TEST(DateTimeValue, AssignmentTakesTheSourcesStatus) {
  const DateTime failed = parse("13/45/99", nullptr, kYear, kDay);
  ASSERT_EQ(code(failed.getStatus()), kMalformed);
  const DateTime source = fields(1999, 12, 31, 10, 30, 0, 0, kYear, kSecond);
  DateTime target = failed;  // the copy constructor starts with success
  EXPECT_EQ(code(target.getStatus()), kOk);
  // Assignment differs from copying: it takes over the failure as well. Replacing one by the other
  // in a caller changes whether an error is kept or lost.
  target = failed;
  EXPECT_EQ(code(target.getStatus()), kMalformed);
  target = source;
  EXPECT_EQ(code(target.getStatus()), kOk);
  EXPECT_TRUE(target.sameInstant(source));
  EXPECT_EQ(text(target, "odbc"), "1999-12-31 10:30:00");
}

TEST(DateTimeValue, SetFieldsOnAnExistingValue) {
  DateTime v = parse("13/45/99", nullptr, kYear, kDay);
  // Success returns null and also clears the failure left by the constructor, so a value can be
  // used again after bad input.
  EXPECT_EQ(v.setFields(2000, 2, 29, 0, 0, 0, 0, -24, 0, kYear, kDay, 0), nullptr);
  EXPECT_EQ(code(v.getStatus()), kOk);
  EXPECT_TRUE(v.sameInstant(fields(2000, 2, 29, 0, 0, 0, 0, kYear, kDay)));
  EXPECT_EQ(code(v.setFields(1900, 2, 29, 0, 0, 0, 0, -24, 0, kYear, kDay, 0)), kMalformed);
  EXPECT_EQ(code(v.setFields(2000, 1, 1, 0, 0, 0, 0, -24, 0, 0, kDay, 0)), kMalformed);
  // A time alone lies on Julian day 0, before noon too.
  EXPECT_EQ(v.setFields(0, 0, 0, 10, 30, 0, 0, 0, 0, kHour, kSecond, 0), nullptr);
  EXPECT_EQ(v.fields().utc.days, 0);
  // 10:30 is 37800 seconds after midnight; with the 43200 from noon to midnight that makes 81000,
  // less than a day, so the day stays 0.
  EXPECT_EQ(v.fields().utc.seconds, 10 * 3600 + 30 * 60 + 43200);
  EXPECT_TRUE(v.sameInstant(DateTime(0, 0, 0, 10, 30, 0, 0, 0, 0, kHour, kSecond, 0)));
}

TEST(DateTimeValue, DaysOrSecondsSinceAnEpoch) {
  constexpr int32_t kEpoch = DateTimeFields::kUnixEpochDay;
  const DateTime later = fields(1970, 1, 2, 0, 0, 1, 0, kYear, kSecond);
  EXPECT_EQ(later.daysOrSecondsSince(kEpoch, true), 86401);
  EXPECT_EQ(later.daysOrSecondsSince(kEpoch, false), 1);
  const DateTime earlier = fields(1969, 12, 31, 23, 0, 0, 0, kYear, kSecond);
  EXPECT_EQ(earlier.daysOrSecondsSince(kEpoch, true), -3600);
  // Days are rounded down and not toward zero: one hour before the epoch is -3600 seconds and
  // already day -1.
  EXPECT_EQ(earlier.daysOrSecondsSince(kEpoch, false), -1);
  // The inverse of the constructor from a count.
  EXPECT_EQ(DateTime(1234567890u, true, kEpoch).daysOrSecondsSince(kEpoch, true), 1234567890);
  EXPECT_EQ(DateTime(20000u, false, kEpoch).daysOrSecondsSince(kEpoch, false), 20000);
}

TEST(DateTimeValue, PrecisionNames) {
  // Code 7 stands for one fraction digit. With the flag set the name gives that number of digits,
  // and without it the count starts one later, at code 8. Codes outside 1..12 give an empty string
  // and not a null pointer.
  const struct {
    int32_t code;
    const char* plain;
    const char* digitsNamed;
  } cases[] = {
      {1, "year", "year"},
      {2, "month", "month"},
      {3, "day", "day"},
      {4, "hour", "hour"},
      {5, "minute", "minute"},
      {6, "second", "second"},
      {7, "fraction", "fraction(1)"},
      {8, "fraction(1)", "fraction(2)"},
      {9, "fraction(2)", "fraction(3)"},
      {10, "fraction(3)", "fraction(4)"},
      {11, "fraction(4)", "fraction(5)"},
      {12, "fraction(5)", "fraction(6)"},
      {0, "", ""},
      {13, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(DateTime::precisionName(c.code, false), c.plain) << c.code;
    EXPECT_STREQ(DateTime::precisionName(c.code, true), c.digitsNamed) << c.code;
  }
}

TEST(DateTimeValue, FromAJulianDate) {
  const DateTime epoch(2440587.5);
  EXPECT_EQ(code(epoch.getStatus()), kOk);
  EXPECT_EQ(epoch.fields().precFrom, kYear);
  // This constructor ends the range at code 9, three fraction digits. set() with a double, by
  // contrast, leaves the range of the value at seconds.
  EXPECT_EQ(epoch.fields().precTo, 9);
  EXPECT_EQ(text(epoch, "odbc"), "1970-01-01 00:00:00.000");
  // Near 2.4 million days a double moves in steps of about 40 microseconds. Milliseconds survive
  // that, six digits would not.
  EXPECT_EQ(text(DateTime(2440588.0 + 1.5 / 86400), "odbc"), "1970-01-01 12:00:01.500");
  EXPECT_EQ(code(DateTime(-1.0).getStatus()), kMalformed);
  EXPECT_EQ(code(DateTime(5373486.0).getStatus()), kMalformed);
}

}  // namespace

// Failed values travel with their rows whatever their fields; they arrive with their status.
TEST(DateTimeXIO, FailedValuesWithUnusableFieldsArriveWithTheirStatus) {
  // Precision codes of -1 would be refused in the message of a good value. A failed one has to
  // pass all the same, or one bad date would break the reading of its whole row.
  auto value = Ref<DateTime>::adopt(new DateTime("12/25/99", nullptr, -1, -1, 0));
  // A value whose construction failed counts as null, and it must still be null after the trip.
  ASSERT_TRUE(value->isNull());
  Ref<Object> read = valuetest::roundTrip(*value);
  ASSERT_TRUE(read && read->isA() == &DateTime::desc());
  EXPECT_TRUE(static_cast<const DateTime&>(*read).isNull());
  EXPECT_EQ(code(static_cast<const DateTime&>(*read).getStatus()), code(value->getStatus()));
}
