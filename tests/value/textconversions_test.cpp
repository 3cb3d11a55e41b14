/*
 * Checks the conversions between Text and numbers in both directions, looking at the value and the
 * status together. Integer cases run through check(), which converts a fresh Text per table row
 * and compares the result with the expected code word. A value outside the target range is clamped
 * to the nearest limit, while text that is not a number gives 0 and a failure. One test runs the
 * integer parser twice, with and without its numeric pre-pass, to hold both routes to the same
 * answers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "valuetest.h"
#include "value/number.h"
#include "value/text.h"
#include "value/textinteger.h"

using valuetest::code;

namespace {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFailed = 0x4003000B;
constexpr uint32_t kOverflow = 0x40020018;
constexpr uint32_t kUnderflow = 0x4002001A;
constexpr uint32_t kTruncated = 0x3002002B;

using Conversion = std::function<int64_t(const Text&, Status**, const char*)>;

// One row of a table: the input, the format (null for none), and the number and status code
// expected from it. The result is 64 bits wide so that signed and unsigned targets share one type.
struct Case {
  const char* text;
  const char* fmt;
  int64_t result;
  uint32_t status;
};

void check(const char* name, const Conversion& convert, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name) + " of \"" + c.text + "\" fmt " + (c.fmt ? c.fmt : "null"));
    const Text value(c.text);
    Status* st = nullptr;
    EXPECT_EQ(convert(value, &st, c.fmt), c.result);
    EXPECT_EQ(code(st), c.status);
    // A conversion reports through the out-parameter alone; the status of the text itself must
    // stay as it was, even when the conversion fails.
    EXPECT_EQ(value.getStatus(), &successStatus());
  }
}

// Blanks around a number are accepted but not inside it. A fraction is cut toward zero with a
// truncation status, and that status also wins when the value is out of range: "40000.5" gives
// 32767 and kTruncated, where "40000" gives kOverflow.
TEST(TextConversion, Int16) {
  check("asInt16", [](const Text& t, Status** st, const char* f) { return t.asInt16(st, f); },
        {{"40000", nullptr, 32767, kOverflow},
         {"-40000", nullptr, -32768, kUnderflow},
         {"12.75", nullptr, 12, kTruncated},
         {"12.75x", nullptr, 0, kFailed},
         {" 42 ", nullptr, 42, kSuccess},
         {"4 2", nullptr, 0, kFailed},
         {"", nullptr, 0, kFailed},
         {"abc", nullptr, 0, kFailed},
         {"40000.5", nullptr, 32767, kTruncated},
         {"99999999999", nullptr, 32767, kOverflow},
         {"1.2.3", "local", 0, kFailed},
         {"12x", "raw", 0, kFailed},
         {"12 ", "raw", 12, kSuccess}});
}

// Underflow here means below the lowest value of the type, so "-300" stops at -128 and, for the
// unsigned type, "-1" stops at 0.
TEST(TextConversion, Int8AndUInt8Narrowing) {
  check("asInt8", [](const Text& t, Status** st, const char* f) { return t.asInt8(st, f); },
        {{"300", nullptr, 127, kOverflow},
         {"-300", nullptr, -128, kUnderflow},
         {"300.5", nullptr, 127, kTruncated},
         {"-5", nullptr, -5, kSuccess}});
  check("asUInt8", [](const Text& t, Status** st, const char* f) { return t.asUInt8(st, f); },
        {{"-1", nullptr, 0, kUnderflow}, {"255", nullptr, 255, kSuccess}, {"256", nullptr, 255, kOverflow}});
  EXPECT_EQ(Text("300").asInt8(), 127);  // clamped also without an out-parameter
}

TEST(TextConversion, Int32AndUInt16) {
  // The rows sit on both sides of the limits: 2147483647 converts cleanly and 2147483648 is
  // clamped to it with an overflow. A bare trailing point, as in "7.", already counts as a cut
  // fraction.
  check("asInt32", [](const Text& t, Status** st, const char* f) { return t.asInt32(st, f); },
        {{"12345678901", nullptr, 2147483647, kOverflow},
         {"-12345678901", nullptr, -2147483648, kUnderflow},
         {"2147483647", nullptr, 2147483647, kSuccess},
         {"-2147483648", nullptr, -2147483648, kSuccess},
         {"2147483648", nullptr, 2147483647, kOverflow},
         {"", nullptr, 0, kFailed},
         {"+17", nullptr, 17, kSuccess},
         {"7.", nullptr, 7, kTruncated}});
  // A range error elsewhere does not leak into the next conversion.
  Status* st = nullptr;
  EXPECT_EQ(Text("99").asInt32(&st), 99);
  EXPECT_EQ(st, &successStatus());
  check("asUInt16", [](const Text& t, Status** st, const char* f) { return t.asUInt16(st, f); },
        {{"70000", nullptr, 65535, kOverflow},
         {"-1", nullptr, 0, kUnderflow},
         {"12345678901", nullptr, 65535, kOverflow}});
}

// A minus sign is applied modulo 2^32 rather than refused, unlike in asUInt16 and asUInt8: "-1"
// becomes 4294967295 and "-4294967295" becomes 1. Only a magnitude that does not fit 32 bits
// overflows, which is why "-4294967296" gives the upper limit.
TEST(TextConversion, UInt32ReadsAsTheThirtyTwoBitLibrary) {
  check("asUInt32", [](const Text& t, Status** st, const char* f) { return t.asUInt32(st, f); },
        {{"-1", nullptr, 4294967295, kSuccess},
         {"4294967295", nullptr, 4294967295, kSuccess},
         {"4294967296", nullptr, 4294967295, kOverflow},
         {"-4294967295", nullptr, 1, kSuccess},
         {"-4294967296", nullptr, 4294967295, kOverflow},
         {"3000000000", nullptr, 3000000000, kSuccess}});
}

// Without a locale the integer conversions parse the characters as they stand; the numeric
// pre-pass they skip must never change a value or a status.
TEST(TextConversion, IntegersWithoutThePrePassAnswerAsWithIt) {
  // The inputs mix blanks, doubled signs, range limits, fractions, exponents, hex, NAN and INF
  // spellings and bytes above ASCII, the places where two parsing routes could disagree. The final
  // 5 is written as \x35 because a plain digit would be read as part of the hex escape before it.
  const char* const texts[] = {
      "", "   ", "0", "42", " 42 ", "\t\n42\v\f\r", "4 2", "+17", "-17", "--5", "+-5", "-", "+",
      "- 5", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
      "4294967296", "-4294967296", "99999999999999999999", "32767", "32768", "-32769", "7.",
      "7.5", " -7.5 ", ".5", "1.2.3", "7.x", "1e3", "12x", "0x10", "1,5", "+NAN", "-nan",
      " +Inf", "-INF5", "+INFINITY", "NAN", "inf", "+", "12\x80", "\xA0\x35"};
  const char* const formats[] = {nullptr, "local", "raw"};
  const IntegerParse kinds[] = {IntegerParse::k16, IntegerParse::kSigned32,
                                IntegerParse::kUnsigned32};
  for (const char* characters : texts) {
    const Text text(characters);
    for (const char* fmt : formats) {
      for (const IntegerParse kind : kinds) {
        SCOPED_TRACE(std::string("\"") + characters + "\" fmt " + (fmt ? fmt : "null") +
                     " width " + std::to_string(static_cast<int>(kind)));
        Status* fast = nullptr;
        Status* checked = nullptr;
        // The default call may skip the pre-pass and kAlways forces it. The statuses are then
        // compared as pointers, so both routes must return the very same status object.
        EXPECT_EQ(parseTextInteger(text, fmt, &fast, kind),
                  parseTextInteger(text, fmt, &checked, kind, PrePass::kAlways));
        EXPECT_EQ(fast, checked);
      }
    }
  }
}

// Empty and blank texts read as 0 with success here, whereas the integer conversions fail on an
// empty text.
TEST(TextConversion, DoubleAndFloat) {
  Status* st = nullptr;
  EXPECT_EQ(Text("").asDouble(&st), 0.0);
  EXPECT_EQ(st, &successStatus());
  EXPECT_EQ(Text("   ").asDouble(&st), 0.0);
  EXPECT_EQ(st, &successStatus());
  EXPECT_EQ(Text(" 2.5 ").asDouble(&st), 2.5);
  EXPECT_EQ(st, &successStatus());
  EXPECT_EQ(Text("2,5").asDouble(&st), 0.0);  // a comma is never a decimal mark here
  EXPECT_EQ(st, &conversionFailedStatus());
  EXPECT_EQ(Text("1.2.3").asDouble(&st, "local"), 0.0);
  EXPECT_EQ(st, &conversionFailedStatus());
  EXPECT_EQ(Text("0x10").asDouble(&st, "raw"), 16.0);
  EXPECT_EQ(Text(" 1e3").asDouble(&st), 1000.0);

  // 1e39 lies beyond the float range of about 3.4e38, so the result is clamped to kFloatLimit. A
  // large negative number is reported as underflow, and a trailing "x" outranks the range error
  // and gives 0.
  EXPECT_EQ(Text("1e39").asFloat(&st), static_cast<float>(kFloatLimit));
  EXPECT_EQ(st, &overflowStatus());
  EXPECT_EQ(Text("-1e39").asFloat(&st), static_cast<float>(-kFloatLimit));
  EXPECT_EQ(st, &underflowStatus());
  EXPECT_EQ(Text("1e39x").asFloat(&st), 0.0f);
  EXPECT_EQ(st, &conversionFailedStatus());
  // A numeric text far longer than any fixed work buffer.
  const std::string longText = "1." + std::string(3000, '0');
  EXPECT_EQ(Text(longText.c_str()).asDouble(&st), 1.0);
  EXPECT_EQ(st, &successStatus());
}

// A double is written with up to 15 significant digits and a float with 7, so 0.1 stays "0.1". The
// 8-bit types print as numbers, not as characters. Each setter starts from a NULL text, returns
// nullptr and leaves the success status.
TEST(TextConversion, NumericSettersFormatTheNumber) {
  const struct {
    std::function<Status*(Text&)> set;
    const char* expected;
  } cases[] = {
      {[](Text& t) { return t.set(0.1); }, "0.1"},
      {[](Text& t) { return t.set(1.0 / 3.0); }, "0.333333333333333"},
      {[](Text& t) { return t.set(1.0f / 3.0f); }, "0.3333333"},
      {[](Text& t) { return t.set(int8_t{-5}); }, "-5"},
      {[](Text& t) { return t.set(uint8_t{250}); }, "250"},
      {[](Text& t) { return t.set(int16_t{-32768}); }, "-32768"},
      {[](Text& t) { return t.set(uint16_t{65535}); }, "65535"},
      {[](Text& t) { return t.set(int32_t{-2147483647 - 1}); }, "-2147483648"},
      {[](Text& t) { return t.set(uint32_t{4294967295u}); }, "4294967295"},
      {[](Text& t) { return t.set(1e300, "raw"); }, "1e+300"},
  };
  for (const auto& c : cases) {
    Text t;
    EXPECT_EQ(c.set(t), nullptr);
    EXPECT_STREQ(t.chars(), c.expected);
    EXPECT_EQ(t.getStatus(), &successStatus());
  }
}

}  // namespace
