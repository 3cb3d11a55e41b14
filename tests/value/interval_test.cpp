/*
 * Exercises interval values from construction to streaming, using GoogleTest. Values are built
 * from text, from separate fields or from a number of days, under a from/to range and a total
 * digit count; input that does not fit leaves a failure status inside the value. A typical case
 * builds a value, checks that status, then compares the written text, parses it again or sends it
 * through a message and inspects what comes back. Later tests cover the constraint that makes such
 * values, and failed values that must survive the stream. The tests share constants and a parse
 * helper but no changing state, so they can run in any order.
 */
#include "value/interval.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include "value/datetimeconstraint.h"
#include "value/intervalconstraint.h"
#include "value/nildatum.h"
#include "valuebytes.h"
#include "valuetest.h"

namespace {

using valuebytes::bytesOf;
using valuebytes::message;
using valuetest::code;
using valuetest::text;

constexpr uint32_t kOk = 0;
// Expected when text, fields or a day count do not form an interval. The constructors leave it in
// the value, so a test has to look at getStatus() before the text means anything.
constexpr uint32_t kMalformed = 0x40020014;
// Expected when a message's members cannot form an interval. The reader reports it in its result's
// statusCode, not through an Interval.
constexpr uint32_t kBadType = 0x7020000A;

using namespace precision;

// Reorders the constructor's arguments so that cases name just what differs from day to second
// with 13 digits. Returning the constructor expression directly matters: C++17 builds it in the
// caller's object without a copy, and a copied Interval starts with a success status, so going
// through a copy would hide the failures tested here.
Interval parse(const char* s, int32_t from = kDay, int32_t to = kSecond, const char* fmt = nullptr,
               int16_t precTot = 13) {
  return Interval(s, fmt, precTot, from, to);
}

TEST(IntervalParse, DayTime) {
  struct Case {
    const char* text;
    int32_t from;
    int32_t to;
    const char* canonical;  // "" when refused
  };
  // The leading field gets the digits the others leave over: for day to second 13 - 2 - 2 - 2 = 7,
  // so 9999999 days pass and 10000000 fail. An end of 9 means three fraction digits, so .5 is
  // written .500 and .1235 rounds to .124. The text must supply the whole range and nothing more:
  // "3 12:30" lacks seconds, and "1 2:03:04" lacks the fraction when the range ends at 9.
  const Case cases[] = {
      {"3 12:30:15", kDay, kSecond, "3 12:30:15"},
      {"-3 12:30:15", kDay, kSecond, "-3 12:30:15"},
      {"  3   12 : 30 : 15  ", kDay, kSecond, "3 12:30:15"},
      {"0 12:30:15", kDay, kSecond, "0 12:30:15"},
      {"3 0:30:00", kDay, kSecond, "3 0:30:00"},
      {"9999999 1:01:01", kDay, kSecond, "9999999 1:01:01"},
      {"10000000 1:01:01", kDay, kSecond, ""},
      {"1 24:00:00", kDay, kSecond, ""},
      {"1 23:60:00", kDay, kSecond, ""},
      {"1 -2:03:04", kDay, kSecond, ""},
      {"1 2:03:04", kDay, 9, ""},
      {"1 2:03:04.5", kDay, kSecond, ""},
      {"1 2:03:04.5", kDay, 9, "1 2:03:04.500"},
      {"1 2:03:04.1235", kDay, 9, "1 2:03:04.124"},
      {"99999999:59:59.9", kHour, kFraction, "99999999:59:59.9"},
      {"100000000:59:59.9", kHour, kFraction, ""},
      {"90:30", kMinute, kSecond, "90:30"},
      {"12:30", kHour, kMinute, "12:30"},
      {"3", kDay, kDay, "3"},
      {"3 12", kDay, kHour, "3 12"},
      {"3 12:30:15 x", kDay, kSecond, ""},
      {"3 12:30", kDay, kSecond, ""},
      {"+3 12:30:15", kDay, kSecond, "3 12:30:15"},
      {"99999999999 1:01:01", kDay, kSecond, ""},
  };
  for (const Case& c : cases) {
    const Interval v = parse(c.text, c.from, c.to);
    if (*c.canonical) {
      EXPECT_EQ(code(v.getStatus()), kOk) << c.text;
      EXPECT_EQ(text(v), c.canonical) << c.text;
    } else {
      EXPECT_EQ(code(v.getStatus()), kMalformed) << c.text;
    }
  }
  // The sign covers the whole value, not just the days: 12:30:15 is 45015 of 86400 seconds, about
  // 0.521, so the result is -3.521 and not -2.479.
  EXPECT_NEAR(parse("-3 12:30:15").asDouble(), -3.5210069444, 1e-9);
  EXPECT_DOUBLE_EQ(parse("1 12:00:00").asDouble(), 1.5);
}

TEST(IntervalParse, YearMonth) {
  EXPECT_EQ(text(parse("1-06", kYear, kMonth)), "1-06");
  EXPECT_EQ(text(parse("-1-06", kYear, kMonth)), "-1-06");
  // Months after a year run from 0 to 11, and 12 is refused instead of being carried into the
  // year. Where months lead the range, as with 17 below, that limit does not apply.
  EXPECT_EQ(code(parse("1-12", kYear, kMonth).getStatus()), kMalformed);
  EXPECT_EQ(code(parse("1--5", kYear, kMonth).getStatus()), kMalformed);
  EXPECT_EQ(text(parse("17", kMonth, kMonth)), "17");
  EXPECT_EQ(text(parse("12345", kYear, kYear)), "12345");
  // A year-month interval has no fixed length in days, so asDouble() gives 0.0 even for a nonzero
  // value. Do not use it to test such an interval for zero.
  EXPECT_EQ(parse("1-06", kYear, kMonth).asDouble(), 0.0);
}

TEST(IntervalParse, RangesAndFormats) {
  // A range that mixes the kinds, or codes outside the scale.
  for (auto [from, to] : {std::pair{kYear, kDay}, {kMonth, kSecond}, {0, 3}, {8, 9}, {3, 13}})
    EXPECT_EQ(code(parse("1", from, to).getStatus()), kMalformed) << from << ".." << to;
  EXPECT_EQ(code(parse("1", kSecond, kHour).getStatus()), kMalformed);
  // Empty text succeeds even with the reversed range that refuses "1" just above. Comparing
  // addresses also requires getStatus() to return the shared success object, not an equal one.
  EXPECT_EQ(parse("", kSecond, kHour).getStatus(), &successStatus());
  EXPECT_EQ(parse("").getStatus(), &successStatus());
  // "local" maps the local separators first and refuses any other character, a blank included.
  EXPECT_EQ(code(parse("3 12:30:15", kDay, kSecond, "local").getStatus()), kMalformed);
  EXPECT_EQ(text(parse("12:30:15", kHour, kSecond, "local")), "12:30:15");
  EXPECT_EQ(text(parse("3 12:30:15", kDay, kSecond, "odbc")), "3 12:30:15");
  auto made = Ref<Datum>::adopt(Interval::fromText("2 1:00:00"));
  EXPECT_EQ(text(*made), "2 1:00:00");
}

TEST(IntervalParse, LeadingPrecision) {
  struct Case {
    int32_t from;
    int32_t to;
    int16_t precTot;
    int16_t lead;
  };
  // Expected lead is precTot less two digits for each later hour, minute, second or month field,
  // less the fraction digits. Day to kLastFraction gives 13 - 6 - 6 = 1, hour to kFraction 13 - 4
  // - 1 = 8. The result is not clamped at zero: a total of 3 for day to second gives 3 - 6 = -3.
  const Case cases[] = {
      {kDay, kSecond, 13, 7},    {kDay, kLastFraction, 13, 1}, {kHour, kMinute, 13, 11},
      {kHour, kFraction, 13, 8}, {kYear, kMonth, 13, 11},      {kDay, kSecond, 3, -3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse("", c.from, c.to, nullptr, c.precTot).fields().leadPrecision, c.lead)
        << c.from << ".." << c.to;
  // With no digits left for the leading field only 0 fits.
  EXPECT_EQ(code(parse("0 1:00:00", kDay, kSecond, nullptr, 3).getStatus()), kOk);
  EXPECT_EQ(code(parse("1 1:00:00", kDay, kSecond, nullptr, 3).getStatus()), kMalformed);
  // Ten digits or more: no limit but the field's own.
  EXPECT_EQ(code(parse("2147483647:00", kHour, kMinute).getStatus()), kOk);
}

TEST(IntervalText, NegativeIntervalsReadBack) {
  // The sign is the text's minus sign, also when the leading field is 0.
  const Interval minusZero = parse("-0 12:30:15");
  EXPECT_TRUE(minusZero.fields().negative);
  EXPECT_EQ(text(minusZero), "-0 12:30:15");
  EXPECT_LT(minusZero.asDouble(), 0);
  // A zero interval drops its minus sign, so no second form of zero exists to be written or
  // compared.
  EXPECT_FALSE(parse("-0 0:00:00").fields().negative);

  const Interval values[] = {
      parse("-0 12:30:15"),          parse("-3 0:00:01"),
      parse("-0-11", kYear, kMonth), parse("-5-00", kYear, kMonth),
      parse("-0:00:00.5", kHour, 9), parse("-0.250", kSecond, 9),
      parse("-7", kMonth, kMonth),   parse("-0:45", kMinute, kSecond),
      parse("-.125", kFraction, 9),  parse("125", kFraction, 9),
  };
  for (const Interval& v : values) {
    ASSERT_EQ(code(v.getStatus()), kOk);
    const std::string written = text(v);
    // The range has to be passed along because the text does not carry it: "-0:45" could be hours
    // and minutes as well as minutes and seconds.
    const Interval back = parse(written.c_str(), v.fields().precFrom, v.fields().precTo);
    EXPECT_EQ(code(back.getStatus()), kOk) << written;
    EXPECT_EQ(back.compare(v), 0) << written;
    // Checked besides compare(), which goes by value and would accept a different spelling of the
    // same span.
    EXPECT_EQ(text(back), written);
  }
}

TEST(IntervalText, WordsForm) {
  // The words form skips fields that are zero, so a zero interval gives empty text. It also drops
  // the minus sign and the fraction and uses the plural for 1, so it cannot be parsed back to the
  // same value.
  EXPECT_EQ(text(parse("1-06", kYear, kMonth), "WORDS"), "1 yrs 6 mos");
  EXPECT_EQ(text(parse("3 0:05:00"), "WORDS"), "3 days 5 mins");
  EXPECT_EQ(text(parse("0 0:00:00"), "WORDS"), "");
  EXPECT_EQ(text(parse("-3 0:00:00"), "WORDS"), "3 days");
  EXPECT_EQ(text(parse("1 2:03:04.5", kDay, 9), "WORDS"), "1 days 2 hrs 3 mins 4 secs");
  // Room for five characters and the terminator: "1 days 2 hrs ..." is cut to "1 day" and must
  // still end in a null.
  char cut[6];
  parse("1 2:03:04").asString(cut, sizeof cut, "WORDS");
  EXPECT_STREQ(cut, "1 day");
  EXPECT_EQ(parse("").printLength(), 43u);
}

TEST(IntervalOrder, WithinAndAcrossTheKinds) {
  const Interval minusOneYear = parse("-1-00", kYear, kMonth);
  const Interval minusTwoYears = parse("-2-00", kYear, kMonth);
  // With negative values the larger magnitude is the smaller interval, so comparing the year
  // counts without the sign would reverse this result.
  EXPECT_TRUE(minusOneYear.greaterThan(minusTwoYears));
  EXPECT_TRUE(minusTwoYears.lessThan(minusOneYear));
  const Interval again = parse("-1-00", kYear, kMonth);
  EXPECT_FALSE(minusOneYear.greaterThan(again));
  EXPECT_FALSE(minusOneYear.lessThan(again));
  EXPECT_EQ(minusOneYear.compare(again), 0);
  EXPECT_TRUE(parse("0-01", kYear, kMonth).greaterThan(minusOneYear));

  EXPECT_TRUE(parse("1 0:00:00").greaterThan(parse("0 23:59:59")));
  EXPECT_TRUE(parse("-1 0:00:00").lessThan(parse("-0 23:59:59")));
  // Order follows the length of the span, not its fields or range: one day equals 24 hours.
  EXPECT_EQ(parse("1 0:00:00").compare(parse("24:00:00", kHour, kSecond)), 0);

  // Every year-month interval orders above every day-time one, both ways round.
  const Interval dayTime = parse("5 0:00:00");
  const Interval zeroYears = parse("0-00", kYear, kMonth);
  EXPECT_TRUE(zeroYears.greaterThan(dayTime));
  EXPECT_TRUE(dayTime.lessThan(zeroYears));
  EXPECT_EQ(zeroYears.compare(dayTime), 1);
  EXPECT_EQ(dayTime.compare(zeroYears), -1);
  // The null datum sorts below an interval, hence 1 with the interval on the left.
  EXPECT_EQ(dayTime.compare(nilDatum()), 1);
}

TEST(IntervalValue, Printing) {
  std::ostringstream printed;
  printed << parse("-1 12:00:00");
  // The bracketed number is the value in days with two decimals: a day and a half, negated.
  EXPECT_EQ(printed.str(), "-1 12:00:00 [Jul -1.50]");
}

// ---- XIO

TEST(IntervalXIO, BodiesWithDefaultFieldsLeftOut) {
  // Type code 10.
  EXPECT_EQ(bytesOf(*Ref<Interval>::adopt(new Interval)), message({0xA6, 0}));
  // Zero fields are left out, and so are the range and precision when they are day to second with
  // 13 digits. Of this value just the day count 2 is sent.
  EXPECT_EQ(bytesOf(*Ref<Interval>::adopt(new Interval("2 0:00:00", nullptr, 13, kDay, kSecond))),
            message({0xA6, 7, 0x02, 0, 0, 0, 2, 0}));
  // Outside the default range the start, end and total digits are all sent, even though 13 is the
  // same total the previous value left out. The years and months travel as magnitudes 1 and 6,
  // with the sign as a separate last member.
  EXPECT_EQ(bytesOf(*Ref<Interval>::adopt(new Interval("-1-06", nullptr, 13, kYear, kMonth))),
            message({0xA6, 2, 0x00, 1, 3,    0x00, 2, 4, 0x01, 0,  13,   5, 0x02, 0,
                     0,    0, 1,    6, 0x02, 0,    0, 0, 6,    12, 0x00, 1, 0}));
}

TEST(IntervalXIO, RoundTrips) {
  const Interval* values[] = {
      new Interval("-3 12:30:15.25", nullptr, 13, kDay, 8),
      new Interval("-0 0:00:01", nullptr, 13, kDay, kSecond),
      new Interval("1-06", nullptr, 6, kYear, kMonth),
      new Interval("1-12", nullptr, 13, kYear, kMonth),  // carries its failure
  };
  for (const Interval* v : values) {
    auto value = Ref<Interval>::adopt(const_cast<Interval*>(v));
    Ref<Object> read = valuetest::roundTrip(*value);
    // Stops the test before the cast below, which would be invalid on a null or on another type.
    ASSERT_TRUE(read && read->isA() == &Interval::desc());
    const auto& back = static_cast<const Interval&>(*read);
    EXPECT_EQ(text(back), text(*value));
    EXPECT_EQ(back.compare(*value), 0);
    // The leading digit count must come back too, since it depends on a total that may not be the
    // default: the third value has 6 - 2 = 4 digits for years.
    EXPECT_EQ(back.fields().leadPrecision, value->fields().leadPrecision);
    EXPECT_EQ(code(back.getStatus()), code(value->getStatus()));
  }
}

TEST(IntervalXIO, RefusesFieldsASpanCannotHold) {
  // Each message is well formed but holds an impossible value: a day count at the 32-bit maximum
  // with huge hours, a negative field, a fraction of 1000000 microseconds (a full second), a range
  // mixing years with seconds, and a start of 9 that lies after the default end, seconds.
  const std::vector<uint8_t> refused[] = {
      message({0xA6, 7, 0x02, 0x7F, 0xFF, 0xFF, 0xFF, 8, 0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0}),
      message({0xA6, 8, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0}),  // a negative magnitude
      message({0xA6, 11, 0x02, 0x00, 0x0F, 0x42, 0x40, 0}),
      message({0xA6, 2, 0x00, 1, 3, 0x00, 6, 4, 0x01, 0, 13, 0}),  // year to second
      message({0xA6, 2, 0x00, 9, 0}),
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    const XIOReadResult read = readXIOMessage(refused[i]);
    EXPECT_FALSE(read.ok) << "case " << i;
    EXPECT_EQ(read.statusCode, kBadType) << "case " << i;
  }
  // Member 13 fails with a status of its own, distinct from the one for unusable values.
  EXPECT_EQ(readXIOMessage(message({0xA6, 13, 0x00, 1, 0})).statusCode, 0x70200009u);
  // The largest day count with a whole day of hours still fits.
  const XIOReadResult edge =
      readXIOMessage(message({0xA6, 7, 0x02, 0x7F, 0xFF, 0xFF, 0xFE, 8, 0x02, 0, 0, 0, 23, 0}));
  ASSERT_TRUE(edge.ok) << edge.statusMessage;
}

// ---- Intervals from fields and from days

TEST(IntervalFromFields, ValidatedAsParsedText) {
  // The field that leads the range carries the sign for the whole interval, so -12 hours is
  // accepted for hour to minute but refused when days lead. The limits match parsed text: seven
  // day digits, months to 11, hours to 23, microseconds below 1000000. INT32_MIN is a case of its
  // own because its magnitude does not fit in 32 bits.
  const struct {
    int32_t y, mo, d, h, mi, s, us;
    int32_t from, to;
    const char* written;  // null: "Incorrectly formatted interval."
  } cases[] = {
      {1, 6, 0, 0, 0, 0, 0, kYear, kMonth, "1-06"},
      {0, 0, 3, 12, 30, 15, 0, kDay, kSecond, "3 12:30:15"},
      {0, 0, -3, 12, 30, 15, 0, kDay, kSecond, "-3 12:30:15"},
      {5, 7, 3, 12, 30, 15, 9, kDay, kSecond, "3 12:30:15"},  // fields outside the range unused
      {0, 0, 1, 2, 3, 4, 500000, kDay, 9, "1 2:03:04.500"},
      {0, 0, 0, -12, 30, 0, 0, kHour, kMinute, "-12:30"},
      {0, 0, 0, 0, 0, 0, 0, kDay, kSecond, "0 0:00:00"},
      {0, 0, 9999999, 1, 1, 1, 0, kDay, kSecond, "9999999 1:01:01"},
      {0, 0, 10000000, 1, 1, 1, 0, kDay, kSecond, nullptr},
      {0, 0, 3, -12, 30, 15, 0, kDay, kSecond, nullptr},  // a sign on a field that does not lead
      {1, 12, 0, 0, 0, 0, 0, kYear, kMonth, nullptr},
      {0, 0, 3, 24, 0, 0, 0, kDay, kSecond, nullptr},
      {0, 0, 1, 0, 0, 0, 1000000, kDay, 9, nullptr},
      {0, 0, INT32_MIN, 0, 0, 0, 0, kDay, kSecond, nullptr},
      {1, 0, 3, 0, 0, 0, 0, kYear, kDay, nullptr},  // a mixed range
      {0, 0, 3, 0, 0, 0, 0, 0, kSecond, nullptr},
  };
  for (const auto& c : cases) {
    const Interval v(c.y, c.mo, c.d, c.h, c.mi, c.s, c.us, 13, c.from, c.to);
    // Refused rows must leave the loop here, because the checks below use written as a string and
    // it is null for them.
    if (!c.written) {
      EXPECT_EQ(code(v.getStatus()), kMalformed) << c.d << " " << c.h;
      continue;
    }
    EXPECT_EQ(code(v.getStatus()), kOk) << c.written;
    EXPECT_EQ(text(v), c.written);
    EXPECT_EQ(v.compare(parse(c.written, c.from, c.to)), 0) << c.written;
  }
}

TEST(IntervalFromDays, DayToMillisecondsWithTheSign) {
  // The range is day to three fraction digits, which leaves 13 - 6 - 3 = 4 digits for days, so
  // 9999 is the largest count. Rounding to the millisecond comes before that limit is applied:
  // 9999.99999999999 becomes 10000 and is refused. The row of 1.6 milliseconds rounds to .002.
  const struct {
    double days;
    const char* written;  // null: "Incorrectly formatted interval."
  } cases[] = {
      {1.5, "1 12:00:00.000"},
      {-0.25, "-0 6:00:00.000"},
      {0.0, "0 0:00:00.000"},
      {-0.0, "0 0:00:00.000"},
      {1.0 / 86400 / 1000 * 1.6, "0 0:00:00.002"},  // rounded to the millisecond
      {9999.5, "9999 12:00:00.000"},
      {9999.99999999999, nullptr},  // rounds up to 10000 days
      {10000.0, nullptr},
      {-10000.0, nullptr},
      {std::nan(""), nullptr},
      {HUGE_VAL, nullptr},
  };
  for (const auto& c : cases) {
    const Interval v(c.days);
    if (!c.written) {
      EXPECT_EQ(code(v.getStatus()), kMalformed) << c.days;
      continue;
    }
    EXPECT_EQ(code(v.getStatus()), kOk) << c.days;
    EXPECT_EQ(text(v), c.written);
    EXPECT_EQ(v.fields().precFrom, kDay);
    EXPECT_EQ(v.fields().precTo, 9);
  }
  EXPECT_DOUBLE_EQ(Interval(-0.25).asDouble(), -0.25);
}

TEST(IntervalValue, AssignmentTakesTheSourcesStatus) {
  const Interval failed = parse("1-12", kYear, kMonth);
  ASSERT_EQ(code(failed.getStatus()), kMalformed);
  // Despite the equals sign this is copy construction, which starts with a success status. The
  // assignment two lines down takes over the source's failure, and a later assignment from a good
  // value clears it again.
  Interval target = failed;
  EXPECT_EQ(code(target.getStatus()), kOk);
  target = failed;
  EXPECT_EQ(code(target.getStatus()), kMalformed);
  target = parse("-3 12:30:15");
  EXPECT_EQ(code(target.getStatus()), kOk);
  EXPECT_EQ(text(target), "-3 12:30:15");
  EXPECT_EQ(target.compare(parse("-3 12:30:15")), 0);
}

// ---- IntervalConstraint

TEST(IntervalConstraint, MakesScoresPrintsAndStreams) {
  const IntervalConstraint yearMonth(13, kYear, kMonth, 0);
  // Empty text yields the shared null datum itself, so the result is not adopted into a Ref as the
  // made values are.
  EXPECT_EQ(yearMonth.makeDatum(""), &nilDatum());
  auto made = Ref<Datum>::adopt(yearMonth.makeDatum("1-06"));
  EXPECT_EQ(text(*made), "1-06");
  EXPECT_EQ(static_cast<Interval&>(*made).fields().months, 6);
  auto fresh = Ref<Datum>::adopt(yearMonth.newValue());
  // newValue() does not apply the constraint's range: the fresh interval starts at days although
  // the constraint is year to month.
  EXPECT_EQ(static_cast<Interval&>(*fresh).fields().precFrom, kDay);

  const IntervalConstraint days(13, kDay, kSecond, 0);
  // An identical range scores 100, a different start lowers the score to 93, and another kind of
  // constraint scores 0. Two default constraints are equal too, yet score just 1.
  EXPECT_EQ(days.matchScore(IntervalConstraint(13, kDay, kSecond, 0)), 100);
  EXPECT_EQ(days.matchScore(IntervalConstraint(13, kHour, kSecond, 0)), 93);
  EXPECT_EQ(days.matchScore(DateTimeConstraint()), 0);
  EXPECT_EQ(IntervalConstraint().matchScore(IntervalConstraint()), 1);
  EXPECT_EQ(days.valueDataType(), 6);
  // For intervals, precision and scale report the two ends of the range, not digit counts.
  EXPECT_EQ(days.valuePrecision(), kDay);
  EXPECT_EQ(days.valueScale(), kSecond);

  std::ostringstream printed;
  printed << IntervalConstraint();
  EXPECT_EQ(printed.str(),
            "Interval Constraints: precTot=-1,precFrom=-1,precTo=-1,miscFlags=0,format=NULL");

  EXPECT_EQ(bytesOf(*Ref<IntervalConstraint>::adopt(new IntervalConstraint)),
            message({0xD6, 25, 0}));
  // All four settings differ from the defaults, so each must appear in the message and return in
  // the printed text. With defaults, as above, no member is written.
  auto sent = Ref<IntervalConstraint>::adopt(new IntervalConstraint(9, kHour, 8, 3));
  EXPECT_EQ(bytesOf(*sent),
            message({0xD6, 25, 2, 0x00, 4, 3, 0x00, 8, 4, 0x01, 0, 9, 5, 0x01, 0, 3, 0}));
  Ref<Object> read = valuetest::roundTrip(*sent);
  ASSERT_TRUE(read && read->isA() == &IntervalConstraint::desc());
  std::ostringstream back;
  back << *read;
  EXPECT_EQ(back.str(),
            "Interval Constraints: precTot=9,precFrom=4,precTo=8,miscFlags=3,format=NULL");
}

}  // namespace

// Failed values travel with their rows whatever their fields; they arrive with their status.
TEST(IntervalXIO, FailedValuesWithUnusableFieldsArriveWithTheirStatus) {
  // The first value has too few digits (2 - 6 = -4 for days) and a sign inside the text; the
  // second has a range from years to seconds. The reader refuses that same range in a message
  // without a failure status, so the checks on fields must not apply to values that carry one.
  const Interval* values[] = {
      new Interval("1 -2:03:04", nullptr, 2, kDay, kSecond),
      new Interval("3 12:30:15", nullptr, 13, kYear, kSecond),
  };
  for (const Interval* v : values) {
    auto value = Ref<Interval>::adopt(const_cast<Interval*>(v));
    // A failed value counts as null, and it must still do so after the trip, with the same status
    // code.
    ASSERT_TRUE(value->isNull());
    Ref<Object> read = valuetest::roundTrip(*value);
    ASSERT_TRUE(read && read->isA() == &Interval::desc());
    const auto& back = static_cast<const Interval&>(*read);
    EXPECT_TRUE(back.isNull());
    EXPECT_EQ(code(back.getStatus()), code(value->getStatus()));
  }
}
