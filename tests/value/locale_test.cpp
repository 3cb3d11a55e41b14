/*
 * Checks how locale conventions reach the conversion of numeric text. It starts with the values a
 * fresh Locale hands out, then normalises and parses number texts while no current locale is set,
 * and finally repeats conversions under a locale whose decimal mark is a comma. That last stage
 * changes process-wide state, so it runs in a child process, and the parent confirms that
 * currentLocale() is null before and after it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "valuetest.h"
#include "value/locale.h"
#include "value/number.h"
#include "value/numerictext.h"
#include "value/text.h"

using valuetest::text;

namespace {

TEST(Locale, BuiltInConventionsAreTheCValues) {
  Locale locale;
  DateConventions date;
  ASSERT_EQ(locale.getDateConventions(&date), Locale::kOk);
  EXPECT_EQ(locale.loaded, 1);
  EXPECT_EQ(locale.name, "C");
  EXPECT_EQ(date.shortDatePicture.view(), "MM/dd/yy");
  EXPECT_EQ(date.dateSeparator.view(), "/");
  EXPECT_EQ(date.dateOrder, kMonthDayYear);
  TimeConventions time;
  locale.getTimeConventions(&time);
  EXPECT_EQ(time.timeSeparator.view(), ":");
  EXPECT_EQ(time.use24Hour, 1);
  EXPECT_EQ(time.amDesignator.view(), "AM");
  NumberConventions number;
  locale.getNumberConventions(&number);
  EXPECT_EQ(number.decimalMark.view(), ".");
  EXPECT_TRUE(number.thousandsSeparator.empty());
  EXPECT_EQ(locale.getCurrencyConventions(nullptr), Locale::kNullDestination);
  EXPECT_EQ(TimeZoneConventions{}.timeZoneMode, -1);
  // The template argument is the capacity in characters: of the seven given, the first five are
  // kept and the rest is dropped without an error.
  EXPECT_EQ(LocaleText<5>("toolong").view(), "toolo");
}

TEST(NumericText, Normalisation) {
  UnitConventions unit(kNumberGroup);
  std::string out;
  const struct {
    const char* text;
    bool ok;
    const char* normalised;
  } cases[] = {{"  +inf and more", true, "+INF"}, {"-nAn", true, "-NAN"}, {"+", true, "+"},
               {"", true, ""},                    {" 1.5e-3 ", true, "1.5e-3 "}, {"1.2.3", false, ""},
               {"1,5", false, ""},                {"12abc", false, ""},   {"inf", false, ""}};
  for (const auto& c : cases) {
    // One string serves all the cases, so a refused text also has to clear what the case before it
    // left: "1.2.3" follows " 1.5e-3 " and must end as "". Leading blanks go but trailing ones
    // stay, and "inf" is taken only after a sign.
    EXPECT_EQ(normaliseNumericText(c.text, out, unit), c.ok) << c.text;
    EXPECT_EQ(out, c.normalised) << c.text;
  }
  localiseDecimalPoint("1.5", out, unit);
  EXPECT_EQ(out, "1.5");
}

// The fast path answers exactly what strtod answers, including where it hands the text over.
TEST(NumericText, DoublesAsStrtodReadsThem) {
  const char* const texts[] = {
      "3.14159265358979", "+1.5", "+-1", "-0", ".5", "+.5 ", "1e", "1e+", "0.1 x",
      "123456789012345678901234567890", "1.7976931348623157e308", "1e309", "-1e-400",
      "4.9e-324", "2.2250738585072014e-308", "0x1p3", "nan", "-inf", " 7", "1,5", "", "+"};
  for (const char* text : texts) {
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier text would count as an error for this one.
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(text, &end);
    const bool rangeError = errno == ERANGE;
    const CDoubleParse parsed = parseCDouble(text);
    // Comparing bytes tells -0 from 0, which == treats as equal, and lets a NaN match itself.
    EXPECT_EQ(std::memcmp(&parsed.value, &expected, sizeof expected), 0) << text;
    EXPECT_EQ(parsed.end, end) << text;
    EXPECT_EQ(parsed.rangeError, rangeError) << text;
  }
}

// Nothing in the server sets a current locale; these checks show that the converting units
// follow one when it is set. They run in a child process, since a unit keeps its copies once it
// has taken them.
void convertUnderACommaLocale() {
  auto* comma = new Locale;
  comma->setC();
  comma->currency.number.decimalMark.assign(",");
  comma->currency.number.thousandsSeparator.assign(".");
  setCurrentLocale(comma);

  // With the marks swapped, '.' only groups digits and ',' opens the fraction, so "1.234,5" reads
  // as 1234.5 and "1.234" below reads as the integer 1234.
  Number parsed("1.234,5", 0);
  EXPECT_EQ(parsed.getStatus(), &successStatus());
  EXPECT_EQ(parsed.asDouble(), 1234.5);
  EXPECT_EQ(Number("1.234", 2).asInt32(), 1234);
  EXPECT_EQ(text(Number(0.5)), "0,5");
  // The "raw" form keeps the '.' whatever the current locale says.
  EXPECT_EQ(text(Number(0.5), "raw"), "0.5");
  EXPECT_EQ(Number("1,5,5", 0).getStatus(), &numberFormatStatus());
  EXPECT_EQ(Text("2,5").asDouble(), 2.5);
  Text formatted;
  formatted.set(0.25);
  EXPECT_STREQ(formatted.chars(), "0,25");
  UnitConventions unit(kNumberGroup);
  std::string out;
  EXPECT_FALSE(normaliseNumericText("1,5.0", out, unit));  // a separator after the mark
  EXPECT_TRUE(unit.holdsLocale());

  setCurrentLocale(new Locale);  // deletes the comma locale; a "C" locale follows
  EXPECT_EQ(Number("1.5", 0).asDouble(), 1.5);
  EXPECT_EQ(text(Number(0.5)), "0.5");
  EXPECT_EQ(Number("1,5", 0).getStatus(), &numberFormatStatus());
  // The parent sees only the exit code of this process, so failed expectations have to be turned
  // into a 1 here.
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(Locale, UnitsFollowACurrentLocale) {
  EXPECT_EQ(currentLocale(), nullptr);
  // The comma is refused while no locale is set, so what the child accepts is due to the locale it
  // installs.
  EXPECT_EQ(Number("1,5", 0).getStatus(), &numberFormatStatus());
  EXPECT_EXIT(convertUnderACommaLocale(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(currentLocale(), nullptr);
}

}  // namespace
