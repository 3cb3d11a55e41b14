/*
 * Checks Decimal, a number kept as a short byte string whose byte order is its numeric order, and
 * DecimalConstraint, which holds the settings for making and formatting such values. Most cases
 * parse a text with make, then look at the encoded bytes, the text formed from them and the status
 * code, since a conversion reports rounding, overflow and bad syntax through the status of the
 * value it yields. Later parts cover the stream form, construction from raw bytes or a Number, and
 * packed decimal output. Expected bytes are spelled out, so a change to the encoding shows up
 * directly.
 */
#include "value/decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "value/decimalconstraint.h"
#include "value/money.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "valuebytes.h"
#include "valuetest.h"

namespace {

using valuebytes::bytesOf;
using valuebytes::message;
using valuetest::code;
using valuetest::text;

// A leading 3 marks a warning, where a converted result is still delivered; a leading 4 marks an
// error that leaves zero. kBadType is met when a stream is read, not when a text is parsed.
constexpr uint32_t kOk = 0;
constexpr uint32_t kBadFormat = 0x40020017;
constexpr uint32_t kOverflow = 0x40020018;
constexpr uint32_t kToInfinity = 0x30020019;
constexpr uint32_t kUnderflow = 0x4002001A;
constexpr uint32_t kRounded = 0x3002001B;
constexpr uint32_t kBadType = 0x7020000A;

std::string hex(const Decimal& d) {
  std::string out;
  for (int16_t i = 0; i < d.code().length; ++i) {
    char b[4];
    // Four bytes hold a space, two hex digits and the terminator; the first byte goes without the
    // space.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", d.code().bytes[i]);
    out += b;
  }
  return out;
}

// The defaults convert with 38 significant digits and no infinities. Tests name just the fields
// they change, and designated initializers must keep the order of declaration.
struct Params {
  int16_t precision = 38;
  int16_t scale = 0;
  // 0 rounds to scale and limits the integer digits to precision minus scale, 1 rounds to scale
  // without that limit, and 2 rounds to precision significant digits.
  int32_t fixStyle = 2;
  int16_t maxexp = 128;
  // The value 1 admits infinity: its words are accepted as input, and an overflow becomes infinity
  // with a warning instead of zero with an error.
  int16_t miscFlags = 0;
};

Decimal make(const char* s, Params p = {}, const char* fmt = nullptr) {
  return Decimal(s, fmt, p.precision, p.scale, p.fixStyle, p.maxexp, p.miscFlags);
}

std::string formatted(const Decimal& d, int32_t fixStyle, int32_t scale, int32_t flags = 0,
                      uint32_t size = 200) {
  // The size passed on must not exceed these 200 bytes; tests pass a smaller one to see the text
  // cut.
  char buf[200];
  d.formatText(buf, size, nullptr, fixStyle, scale, flags);
  return buf;
}

// The first byte holds sign and power of 100, and each later byte a pair of digits plus 1: 12345
// is 1, 23, 45, giving C3 02 18 2E. A negative number inverts the first byte, stores 101 minus the
// pair and ends with 66, so -1.5 is 3E 64 33 66. Trailing zero pairs are dropped, which makes 100
// just C2 02.
TEST(DecimalEncoding, Examples) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"0", "80"},          {"1", "C1 02"},           {"5", "C1 06"},     {"100", "C2 02"},
      {"1.5", "C1 02 33"},  {"0.001", "BF 0B"},       {"-1", "3E 64 66"}, {"-1.5", "3E 64 33 66"},
      {"-0.5", "3F 33 66"}, {"12345", "C3 02 18 2E"}, {"-000.000", "80"},
  };
  for (const Case& c : cases) {
    const Decimal d = make(c.text);
    EXPECT_EQ(hex(d), c.bytes) << c.text;
    EXPECT_EQ(code(d.getStatus()), kOk) << c.text;
  }
  // The 65 after FF is one above the largest pair byte, 64 for 99, so plus infinity sorts above
  // the finite values. The single 00 sorts below them as the shortest string with that first byte.
  EXPECT_EQ(hex(make("infinity", {.miscFlags = 1}, "plain")), "FF 65");
  EXPECT_EQ(hex(make("-infinity", {.miscFlags = 1}, "plain")), "00");
}

TEST(DecimalEncoding, ExponentLimits) {
  struct Case {
    const char* text;
    int16_t miscFlags;
    const char* bytes;
    uint32_t status;
  };
  // The first byte sets the range. 1e125 is 10 times 100 to the 62nd, and C1 plus 62 is FF; 1e126
  // would need one more. At the other end 1e-130 uses 80 and 1e-131 would fall below it. A zero
  // mantissa ignores its exponent, so 0e1000 is plain zero.
  const Case cases[] = {
      {"1e125", 0, "FF 0B", kOk},         {"1e126", 0, "80", kOverflow},
      {"1e126", 1, "FF 65", kToInfinity}, {"-1e126", 1, "00", kToInfinity},
      {"1e-129", 0, "80 0B", kOk},        {"1e-130", 0, "80 02", kOk},
      {"1e-131", 0, "80", kUnderflow},    {"0e1000", 0, "80", kOk},
      {"1e1000", 0, "80", kOverflow},     {"1e1000", 1, "FF 65", kToInfinity},
      {"1e-1000", 0, "80", kUnderflow},   {"1E-0003", 0, "BF 0B", kOk},
      {"-9.9e125", 0, "00 02 66", kOk},
  };
  for (const Case& c : cases) {
    const Decimal d = make(c.text, {.miscFlags = c.miscFlags});
    EXPECT_EQ(hex(d), c.bytes) << c.text;
    EXPECT_EQ(code(d.getStatus()), c.status) << c.text;
  }
  // 1e-129 lies above zero; minus infinity below the most negative finite value.
  EXPECT_TRUE(make("1e-129").greaterThan(make("0")));
  // Both strings start with 00, so the order rests on the length: "00" is a prefix of "00 02 66".
  EXPECT_TRUE(make("-infinity", {.miscFlags = 1}, "plain").lessThan(make("-9.9e125")));
}

TEST(DecimalEncoding, ALimitBeyondTheExponentByteIsBounded) {
  // A maxexp above 128 (only a received constraint can carry one) cannot reach exponents the
  // exponent byte does not hold.
  EXPECT_EQ(code(make("1e126", {.maxexp = 300}).getStatus()), kOverflow);
  EXPECT_EQ(code(make("1e-131", {.maxexp = 300}).getStatus()), kUnderflow);
  EXPECT_EQ(hex(make("1e125", {.maxexp = 300})), "FF 0B");
}

TEST(DecimalParse, Syntax) {
  struct Case {
    const char* text;
    const char* value;  // formatted, floating style
    uint32_t status;
  };
  // An empty text or a lone sign reads as zero without complaint, but a lone point does not.
  // Spaces may surround the number, not split it, and an exponent needs digits on both sides of
  // the e. The word infinity fails here because miscFlags is 0.
  const Case cases[] = {
      {"", "0", kOk},           {"-", "0", kOk},
      {"+", "0", kOk},          {".", "0", kBadFormat},
      {"-.", "0", kBadFormat},  {"5.", "5", kOk},
      {".5", "0.5", kOk},       {" 42 ", "42", kOk},
      {"4 2", "0", kBadFormat}, {"1e5", "100000", kOk},
      {"e5", "0", kBadFormat},  {"1e", "0", kBadFormat},
      {"1e+", "0", kBadFormat}, {"abc", "0", kBadFormat},
      {"12x", "0", kBadFormat}, {"infinity", "0", kBadFormat},
      {"0.000", "0", kOk},
  };
  for (const Case& c : cases) {
    const Decimal d = make(c.text, {}, "plain");
    EXPECT_EQ(text(d), c.value) << c.text;
    EXPECT_EQ(code(d.getStatus()), c.status) << c.text;
  }
}

TEST(DecimalParse, InfinityWords) {
  // Letter case and trailing spaces don't matter, while a trailing letter spoils the word.
  for (const char* s : {"infinity", "INFINITY  ", "InFiNiTy"})
    EXPECT_EQ(text(make(s, {.miscFlags = 1}, "plain")), "+Infinity") << s;
  EXPECT_EQ(text(make("-Infinity", {.miscFlags = 1}, "plain")), "-Infinity");
  EXPECT_EQ(code(make("infinityx", {.miscFlags = 1}, "plain").getStatus()), kBadFormat);
}

TEST(DecimalParse, LocalFormatsGoThroughTheNumberConventions) {
  // A comma is no decimal mark with the built-in conventions: "local" refuses it, while a null
  // format hands the text on unchanged, which then fails as well.
  EXPECT_EQ(code(make("1,5", {}, "local").getStatus()), kBadFormat);
  EXPECT_EQ(code(make("1,5").getStatus()), kBadFormat);
  EXPECT_EQ(text(make("  -2.25", {}, "local")), "-2.25");
  // A null format hands text that the conventions refuse to the conversion unchanged.
  EXPECT_EQ(text(make("infinity", {.miscFlags = 1})), "+Infinity");
  // Precision has to lie in 1 to 38; outside that range even a valid text is refused.
  EXPECT_EQ(code(make("5", {.precision = 0}).getStatus()), kBadFormat);
  EXPECT_EQ(code(make("5", {.precision = 39}).getStatus()), kBadFormat);
}

TEST(DecimalRounding, HalfAwayFromZero) {
  struct Case {
    const char* text;
    Params params;
    const char* value;
    uint32_t status;
  };
  // Five digits with two after the point leave three before it, so 1234.5 overflows. 999.995
  // starts with three and passes, and the rounding carry then makes it 1000.
  const Params fixed52{.precision = 5, .scale = 2, .fixStyle = 0};
  // A dropped 5 rounds away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. With two
  // places 0.004 rounds to zero with a warning, but 0.0004, whose first digit lies beyond the
  // first dropped place, is an underflow. The 39 nines carry through all digits and become 1e39.
  const Case cases[] = {
      {"123.456", fixed52, "123.46", kRounded},
      {"123.455", fixed52, "123.46", kRounded},
      {"-123.455", fixed52, "-123.46", kRounded},
      {"123.454", fixed52, "123.45", kRounded},
      {"1234.5", fixed52, "0", kOverflow},
      {"0.004", fixed52, "0", kRounded},
      {"0.006", fixed52, "0.01", kRounded},
      {"0.0004", fixed52, "0", kUnderflow},
      {"999.995", fixed52, "1000", kRounded},
      {"0.96", {.precision = 38, .scale = 1, .fixStyle = 0}, "1", kRounded},
      {"2.5", {.precision = 1}, "3", kRounded},
      {"-2.5", {.precision = 1}, "-3", kRounded},
      {"-2.4", {.precision = 1}, "-2", kRounded},
      {"0.5", {.fixStyle = 1}, "1", kRounded},
      {"99999999999999999999999999999999999999",
       {},
       "9.9999999999999999999999999999999999999e37",
       kOk},
      {"999999999999999999999999999999999999999", {}, "1e39", kRounded},
      {"123456789012345678901234567890123456785",
       {},
       "1.2345678901234567890123456789012345679e38",
       kRounded},
  };
  for (const Case& c : cases) {
    const Decimal d = make(c.text, c.params);
    EXPECT_EQ(text(d), c.value) << c.text;
    EXPECT_EQ(code(d.getStatus()), c.status) << c.text;
  }
  // 0.96 rounded to one place is the encoding of 1.
  EXPECT_EQ(hex(make("0.96", {.precision = 38, .scale = 1, .fixStyle = 0})), "C1 02");
  // Equal values need equal bytes, so a carry that produces 1.0 has to be stored in the same form
  // as a parsed 1.
  EXPECT_EQ(make("0.96", {.precision = 38, .scale = 1, .fixStyle = 0}).compare(make("1")), 0);
  // The 39-digit integer ending in 85 becomes the same integer ending in 90.
  EXPECT_EQ(formatted(make("123456789012345678901234567890123456785"), 0, 0),
            "123456789012345678901234567890123456790");
}

TEST(DecimalRounding, NoDigitCountOverflowsTheEncoding) {
  // The unbounded fixed style cannot keep more than 38 significant digits.
  const std::string forty(40, '7');
  EXPECT_EQ(code(make(forty.c_str(), {.fixStyle = 1}).getStatus()), kOverflow);
  // A scale of 100 keeps all forty decimals, two more than fit. A scale of 30 cuts them to thirty
  // first, so the next case only warns.
  EXPECT_EQ(code(make(("0." + forty).c_str(), {.scale = 100, .fixStyle = 1}).getStatus()),
            kOverflow);
  EXPECT_EQ(code(make(("0." + forty).c_str(), {.scale = 30, .fixStyle = 1}).getStatus()), kRounded);
  // Thirty-eight digits fit exactly.
  const std::string thirtyEight(38, '7');
  const Decimal d = make(thirtyEight.c_str(), {.fixStyle = 1});
  EXPECT_EQ(code(d.getStatus()), kOk);
  // One exponent byte and nineteen digit pairs.
  EXPECT_EQ(d.code().length, 20);
  // Any style code outside 0 and 2 converts like 1.
  EXPECT_EQ(code(make(forty.c_str(), {.fixStyle = 7}).getStatus()), kOverflow);
  // Long texts count their digits exactly.
  EXPECT_EQ(text(make(("0." + std::string(500, '0') + "15e502").c_str())), "15");
  EXPECT_EQ(text(make(("1" + std::string(500, '0') + "e-500").c_str())), "1");
}

TEST(DecimalFormat, Thresholds) {
  struct Case {
    const char* value;
    int32_t fixStyle;
    int32_t scale;
    int32_t flags;
    const char* text;
  };
  // Style 2 writes plain digits down to 1e-12 and up to twelve integer digits, then switches to an
  // exponent. Style 0 stays positional and pads to the scale, but doesn't cut extra decimals, so
  // 1.2345 keeps four. Style 1 pads too, yet still uses an exponent for 1.5e20. Flag 0x08 strips
  // the padding zeros and leaves the point, "100."; 0x18 removes the point as well.
  const Case cases[] = {
      {"0", 2, 0, 0, "0"},
      {"1234.5", 2, 0, 0, "1234.5"},
      {"0.05", 2, 0, 0, "0.05"},
      {"1e-12", 2, 0, 0, "0.000000000001"},
      {"1e-13", 2, 0, 0, "1e-13"},
      {"1.5e-13", 2, 0, 0, "1.5e-13"},
      {"1.5e20", 2, 0, 0, "1.5e20"},
      {"1234567890123", 2, 0, 0, "1.234567890123e12"},
      {"123456789012", 2, 0, 0, "123456789012"},
      {"-1.5", 2, 0, 0, "-1.5"},
      {"0", 0, 2, 0, "0.00"},
      {"1.5", 0, 2, 0, "1.50"},
      {"0.05", 0, 2, 0, "0.05"},
      {"1.2345", 0, 2, 0, "1.2345"},
      {"100", 0, 2, 0, "100.00"},
      {"1.5e20", 0, 0, 0, "150000000000000000000"},
      {"1e-13", 0, 0, 0, "0.0000000000001"},
      {"1.5", 1, 3, 0, "1.500"},
      {"1.5e20", 1, 3, 0, "1.5e20"},
      {"1.5", 7, 3, 0, "1.5"},
      {"100", 0, 2, 0x08, "100."},
      {"100", 0, 2, 0x18, "100"},
      {"1.5", 0, 3, 0x08, "1.5"},
      {"+1", 0, 0, 0x18, "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatted(make(c.value), c.fixStyle, c.scale, c.flags), c.text)
        << c.value << " style " << c.fixStyle << " scale " << c.scale;
  // Never more than size - 1 characters, always terminated.
  EXPECT_EQ(formatted(make("1234.5"), 2, 0, 0, 4), "123");
  EXPECT_EQ(formatted(make("1234.5"), 2, 0, 0, 1), "");
  EXPECT_EQ(text(make("infinity", {.miscFlags = 1}, "x")), "+Infinity");
}

TEST(DecimalFormat, PrintLengthBoundsTheText) {
  for (const char* s : {"0", "1e-128", "-1.23456789012345678901234567890123456789e125", "12.5"}) {
    const Decimal d = make(s);
    // The comparison is strict because the bound must also leave room for the terminator.
    EXPECT_GT(d.printLength(), text(d).size()) << s;
  }
  EXPECT_EQ(make("1.5").printLength(), 2 + 2 * 3 + 11u);  // |E| of C1 is 2
}

TEST(DecimalCompare, ByteOrderIsNumericOrder) {
  // Neighbours are compared, so the list has to stay strictly ascending. It crosses the sign
  // change, zero, and both ends of the exponent range, where the first byte alone no longer
  // separates the values.
  const char* ascending[] = {"-1e125", "-100", "-1", "-0.5", "-1e-129", "0",      "1e-129",
                             "0.001",  "0.5",  "1",  "1.5",  "100",     "9.9e125"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const Decimal a = make(ascending[i]);
    const Decimal b = make(ascending[i + 1]);
    EXPECT_TRUE(a.lessThan(b)) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(b.greaterThan(a)) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_EQ(a.compare(b), -1);
    EXPECT_EQ(b.compare(a), 1);
  }
  // Trailing zeros are not kept, so both texts encode to C1 02.
  EXPECT_FALSE(make("1").lessThan(make("1.0")));
  EXPECT_EQ(make("1").compare(make("1.00")), 0);
  EXPECT_TRUE(make("1").isEqual(make("1.000")));
}

TEST(DecimalCompare, AgainstNumbers) {
  const Decimal two = make("2");
  const Number one(int32_t{1});
  EXPECT_TRUE(two.greaterThan(one));
  EXPECT_EQ(two.compare(one), 1);
  EXPECT_EQ(make("1").compare(one), 0);
  EXPECT_EQ(two.compare(nilDatum()), 1);
}

TEST(DecimalConversions, ThroughTheTextForm) {
  Status* st = nullptr;
  EXPECT_EQ(make("42").asInt32(&st), 42);
  EXPECT_EQ(code(st), kOk);
  // The fraction is cut toward zero and reported with a warning. A value outside the range yields
  // the nearest limit instead, as 300 gives 255 for an unsigned byte, together with an overflow
  // error.
  EXPECT_EQ(make("-42.75").asInt16(&st), -42);
  EXPECT_EQ(code(st), 0x3002002Bu);  // truncated to integer
  EXPECT_EQ(make("300").asUInt8(&st), 255);
  EXPECT_EQ(code(st), kOverflow);
  EXPECT_DOUBLE_EQ(make("1.5").asDouble(&st), 1.5);
  EXPECT_EQ(code(st), kOk);
  EXPECT_FLOAT_EQ(make("0.5").asFloat(&st), 0.5f);
  EXPECT_EQ(code(st), kOk);
  // 0.1 has no exact float, so the status warns of rounding, while 0.5 above converts exactly and
  // gives no warning.
  EXPECT_FLOAT_EQ(make("0.1").asFloat(&st), 0.1f);
  EXPECT_EQ(code(st), kRounded);
  // Beyond the float range the result is the largest finite float with the sign kept, not an
  // infinity.
  EXPECT_FLOAT_EQ(make("1e50").asFloat(&st), 3.4028234663852886e38f);
  EXPECT_EQ(code(st), kOverflow);
  EXPECT_FLOAT_EQ(make("-1e50").asFloat(&st), -3.4028234663852886e38f);
}

TEST(DecimalValue, ConstructorsSettersAndStatus) {
  // Written as a subtraction because 2147483648 doesn't fit an int, so the lowest value can't be
  // spelled as a negated int literal.
  EXPECT_EQ(text(Decimal(int32_t{-2147483647 - 1})), "-2147483648");
  EXPECT_EQ(text(Decimal(uint32_t{4000000000u})), "4000000000");
  // The double is taken by its short decimal text, not by the long expansion of its binary value.
  EXPECT_EQ(text(Decimal(0.1)), "0.1");

  Decimal d;
  // set returns the status on failure and nullptr on success. A failure also stays in the value
  // and makes it NULL until a later set succeeds.
  EXPECT_EQ(code(d.set("abc", 3)), kBadFormat);
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(d.set("5", 1), nullptr);
  EXPECT_EQ(text(d), "5");
  EXPECT_EQ(d.getStatus(), &successStatus());
  EXPECT_EQ(d.set(int8_t{-7}), nullptr);
  EXPECT_EQ(text(d), "-7");
  EXPECT_EQ(d.set(2.5f), nullptr);
  EXPECT_EQ(text(d), "2.5");
  EXPECT_EQ(d.set(uint16_t{65535}), nullptr);
  EXPECT_EQ(text(d), "65535");

  // A copy has the success status; an assigned value carries the source's status.
  const Decimal failed = make("1e1000");
  EXPECT_EQ(Decimal(failed).getStatus(), &successStatus());
  Decimal assigned;
  assigned = failed;
  EXPECT_EQ(code(assigned.getStatus()), kOverflow);
  // The rounding warning does not make the value NULL, the errors do.
  EXPECT_FALSE(make("0.004", {.precision = 5, .scale = 2, .fixStyle = 0}).isNull());
  EXPECT_TRUE(make("1e1000").isNull());
}

TEST(DecimalValue, RawDataAndPrinting) {
  Decimal d = make("1.5");
  EXPECT_EQ(d.dataLength(), 3u);
  // The argument caps the reported length, here 2 out of 3 bytes.
  EXPECT_EQ(d.dataLength(2), 2u);
  uint8_t out[4] = {0, 0, 0, 0};
  // Offset 1 skips the exponent byte C1, so the copy starts at the first digit pair.
  d.copyData(out, 4, 1);
  EXPECT_EQ(out[0], 0x02);
  EXPECT_EQ(out[1], 0x33);
  EXPECT_EQ(out[2], 0);
  std::ostringstream printed;
  printed << d;
  EXPECT_EQ(printed.str(), "1.5 [double=1.5000000000000000e+00]");
  auto madeByClass = Ref<Datum>::adopt(Decimal::desc().make("12.5"));
  ASSERT_TRUE(madeByClass);
  EXPECT_EQ(text(*madeByClass), "12.5");
}

// ---- XIO

TEST(DecimalXIO, BodiesAndRoundTrips) {
  // The byte before the encoding holds its length times 8 plus 5: 1D for three bytes, and 0D for
  // the single byte of zero in the next case.
  EXPECT_EQ(bytesOf(*Ref<Decimal>::adopt(new Decimal("1.5", nullptr))),
            message({0x56, 2, 0x1D, 0xC1, 0x02, 0x33, 0}));
  EXPECT_EQ(bytesOf(*Ref<Decimal>::adopt(new Decimal)), message({0x56, 2, 0x0D, 0x80, 0}));
  for (const char* s : {"0", "-1.5", "1e125", "-123456789012345678901234567890.12345678"}) {
    auto value = Ref<Decimal>::adopt(new Decimal(s, nullptr));
    Ref<Object> read = valuetest::roundTrip(*value);
    ASSERT_TRUE(read && read->isA() == &Decimal::desc()) << s;
    // Comparing bytes is stricter than comparing texts, since it proves that the encoding passed
    // through the stream unchanged.
    EXPECT_TRUE(static_cast<Decimal&>(*read).sameBytes(*value)) << s;
  }
  // A status other than success has to travel with the value, so the rounding warning must still
  // be there after reading.
  auto warned = Ref<Decimal>::adopt(new Decimal("0.004", nullptr, 5, 2, 0));
  Ref<Object> read = valuetest::roundTrip(*warned);
  EXPECT_EQ(code(static_cast<Decimal&>(*read).getStatus()), kRounded);
}

TEST(DecimalXIO, RefusesByteStringsThatAreNoEncoding) {
  // Empty, and one byte longer than the longest encoding.
  std::vector<uint8_t> empty = message({0x56, 2, 0x05, 0});
  EXPECT_EQ(readXIOMessage(empty).statusCode, kBadType);
  // BD is 23 times 8 plus 5, one byte over the maximum of 22. Reading must fail before such a
  // string becomes a Decimal.
  std::vector<uint8_t> tooLong = message({0x56, 2, 0xBD});
  tooLong.insert(tooLong.end(), 23, 0xC1);
  tooLong.push_back(0);
  const XIOReadResult refused = readXIOMessage(tooLong);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.statusCode, kBadType);
  EXPECT_EQ(readXIOMessage(message({0x56, 3, 0x02, 0, 0, 0, 1, 0})).statusCode, 0x70200009u);
}

// ---- DecimalConstraint

TEST(DecimalConstraint, MakesAndFormats) {
  const DecimalConstraint standard;
  // An empty text yields the shared nil value itself, which is not reference counted, so unlike
  // the results below it isn't adopted.
  EXPECT_EQ(standard.makeDatum(""), &nilDatum());
  auto made = Ref<Datum>::adopt(standard.makeDatum("1.23456"));
  EXPECT_EQ(text(*made), "1.23456");
  const DecimalConstraint fixed52(5, 2, 0, 128, 0);
  made = Ref<Datum>::adopt(fixed52.makeDatum("123.456"));
  EXPECT_EQ(text(*made), "123.46");
  EXPECT_EQ(code(made->getStatus()), kRounded);
  // A precision of 0 passes the constructor and shows up on conversion. The caller still gets a
  // value, and its status tells of the failure.
  made = Ref<Datum>::adopt(DecimalConstraint(0, 0, 2, 128, 0).makeDatum("1"));
  EXPECT_EQ(code(made->getStatus()), kBadFormat);
  // A floating constraint keeps 16 significant digits.
  made = Ref<Datum>::adopt(standard.makeDatum("1.234567890123456789"));
  EXPECT_EQ(text(*made), "1.234567890123457");

  char buf[32];
  const DecimalConstraint scale2(16, 2, 0, 128, 0);
  EXPECT_STREQ(scale2.formatDatum(make("1.5"), buf, sizeof buf), "1.50");
  EXPECT_STREQ(standard.formatDatum(make("1.5"), buf, sizeof buf), "1.5");
  EXPECT_STREQ(scale2.formatDatum(nilDatum(), buf, sizeof buf), "");
  // The scale applies to Money as well, and the currency mark is left out. A plain Number on the
  // next line keeps its own text and isn't padded to two places.
  EXPECT_STREQ(scale2.formatDatum(Money("DM12.5", nullptr), buf, sizeof buf), "12.50");
  EXPECT_STREQ(scale2.formatDatum(Number(int32_t{7}), buf, sizeof buf), "7");
}

TEST(DecimalConstraint, PrecisionScaleAndBounds) {
  int16_t p = 0, s = 0;
  DecimalConstraint().getPrecisionScale(&p, &s);
  EXPECT_EQ(p, 16);
  // A floating constraint stores scale 0, but reports -1 here and -1024 from valueScale, so
  // callers can tell it from a fixed scale of 0.
  EXPECT_EQ(s, -1);
  DecimalConstraint(10, 2, 0, 128, 0).getPrecisionScale(&p, &s);
  EXPECT_EQ(p, 10);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(DecimalConstraint().valueScale(), -1024);
  EXPECT_EQ(DecimalConstraint(10, 2, 0, 128, 0).valueScale(), 2);
  EXPECT_EQ(DecimalConstraint().valueDataType(), 7);
  // The constructor lowers values above the limits, 50 to 38 and 200 to 128.
  const DecimalConstraint bounded(50, 0, 2, 200, 0);
  EXPECT_EQ(bounded.params().precision, 38);
  EXPECT_EQ(bounded.params().maxexp, 128);
  EXPECT_EQ(DecimalConstraint(10, 2, 0, 128, 0).matchScore(DecimalConstraint(10, 2, 0, 128, 0)),
            100);

  std::ostringstream printed;
  printed << DecimalConstraint();
  EXPECT_EQ(printed.str(),
            "Decimal Constraints: precision=16,scale=0,fixStyle=2,maxexp=128,miscFlags=0,"
            "format=NULL");
}

TEST(DecimalConstraint, XIO) {
  EXPECT_EQ(bytesOf(*Ref<DecimalConstraint>::adopt(new DecimalConstraint)), message({0xD6, 22, 0}));
  // Only settings that differ from the defaults are written, each behind its number: 2 precision,
  // 3 scale, 5 fixStyle and 6 miscFlags. Number 4, maxexp, is absent because 128 is the default,
  // and a default constraint writes no settings at all.
  EXPECT_EQ(bytesOf(*Ref<DecimalConstraint>::adopt(new DecimalConstraint(10, 2, 0, 128, 1))),
            message({0xD6, 22, 2, 0x01, 0, 10, 3, 0x01, 0, 2, 5, 0x00, 0, 6, 0x01, 0, 1, 0}));
  // Values read from the stream are kept as sent, beyond the constructor's bounds.
  const XIOReadResult read =
      readXIOMessage(message({0xD6, 22, 2, 0x01, 0, 50, 4, 0x01, 0, 200, 5, 0x00, 9, 0}));
  ASSERT_TRUE(read.ok) << read.statusMessage;
  const auto& c = static_cast<const DecimalConstraint&>(*read.object);
  EXPECT_EQ(c.params().precision, 50);
  EXPECT_EQ(c.params().maxexp, 200);
  EXPECT_EQ(c.params().fixStyle, 9);
  // Such a constraint still makes only Decimals that fit their encoding.
  auto made = Ref<Datum>::adopt(c.makeDatum("1"));
  // The precision of 50 is outside 1 to 38, so the limit that reading didn't apply takes effect at
  // conversion.
  EXPECT_EQ(code(made->getStatus()), kBadFormat);
}

TEST(DecimalRaw, EncodingsStoredAsGiven) {
  const uint8_t one[] = {0x02};
  // The 44 after the zero byte must not be taken. With a count of 0 or -1 the digits end at the
  // first zero byte.
  const uint8_t oneAndAHalfToZero[] = {0x02, 0x33, 0x00, 0x44};
  const uint8_t minusOne[] = {0x64, 0x66};
  EXPECT_EQ(hex(Decimal(0xC1, 1, one)), "C1 02");
  EXPECT_EQ(hex(Decimal(0xC1, 0, oneAndAHalfToZero)), "C1 02 33");
  EXPECT_EQ(text(Decimal(0xC1, -1, oneAndAHalfToZero)), "1.5");
  EXPECT_EQ(text(Decimal(0x3E, 2, minusOne)), "-1");
  EXPECT_EQ(hex(Decimal(0x80, 0, nullptr)), "80");
  EXPECT_EQ(Decimal(0xC1, 1, one).compare(Decimal("1", nullptr)), 0);
  const uint8_t bytes[] = {0xC2, 0x02};
  EXPECT_EQ(text(Decimal(bytes, 2)), "100");

  // What does not fit the 22 bytes of the encoding is refused, and the value stays zero.
  std::vector<uint8_t> many(30, 0x02);
  // A count of 22 plus the first byte makes 23, and thirty bytes without a zero never end in time.
  // A null pointer with a positive count and an empty or 23-byte string are refused too.
  const Decimal refused[] = {Decimal(0xC1, 22, many.data()), Decimal(0xC1, 0, many.data()),
                             Decimal(0xC1, 3, nullptr), Decimal(bytes, 0),
                             Decimal(many.data(), 23), Decimal(nullptr, 1)};
  for (const Decimal& d : refused) {
    EXPECT_EQ(code(d.getStatus()), kBadFormat);
    EXPECT_EQ(hex(d), "80");
  }
  // One leading byte and 21 more fill the encoding exactly.
  EXPECT_EQ(Decimal(0xC1, 21, many.data()).code().length, 22);
}

TEST(DecimalRaw, FromANumber) {
  EXPECT_EQ(text(Decimal(Number(int32_t{-5}))), "-5");
  EXPECT_EQ(text(Decimal(Number(uint32_t{4000000000u}))), "4000000000");
  EXPECT_EQ(text(Decimal(Number(0.1))), "0.1");
  const Number n(2.5);
  EXPECT_EQ(text(Decimal(&n)), "2.5");
  // A null Number gives zero. The cast picks the overload, since a bare nullptr would fit other
  // pointer parameters too.
  EXPECT_EQ(hex(Decimal(static_cast<const Number*>(nullptr))), "80");
}

std::string packedHex(const uint8_t* bytes, uint32_t size) {
  std::string out;
  for (uint32_t i = 0; i < size; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  return out;
}

// Two digits share a byte and the last half byte is the sign, C for plus and D for minus, so n
// bytes hold 2n - 1 digits, padded with zeros on the left. The point isn't stored: 1.5 becomes 01
// 5C, and only the fraction count of 1 tells where it belongs. 1e30 has 31 digits and fills 16
// bytes.
TEST(DecimalPacked, DigitsAndSignNibbles) {
  const struct {
    const char* value;
    uint32_t size;
    const char* bytes;
    int32_t digits;
    int32_t fraction;
  } cases[] = {
      {"123", 2, "12 3C", 3, 0},
      {"-123", 2, "12 3D", 3, 0},
      {"12", 2, "01 2C", 2, 0},
      {"123", 3, "00 12 3C", 3, 0},
      {"0", 1, "0C", 1, 0},
      {"1.5", 2, "01 5C", 2, 1},
      {"-0.05", 2, "00 5D", 2, 2},
      {"1.5e3", 3, "01 50 0C", 4, 0},
      {"1e30", 16, "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C", 31, 0},
  };
  for (const auto& c : cases) {
    uint8_t buffer[16];
    int32_t digits = -1;
    int32_t fraction = -1;
    const Decimal d(c.value, nullptr);
    EXPECT_EQ(d.asPackedDecimal(buffer, c.size, &digits, &fraction), &successStatus()) << c.value;
    EXPECT_EQ(packedHex(buffer, c.size), c.bytes) << c.value;
    EXPECT_EQ(digits, c.digits) << c.value;
    EXPECT_EQ(fraction, c.fraction) << c.value;
  }
}

// Seventeen bytes would hold 33 digits, so size isn't what stops the long values. The fixed form
// may have at most 31 characters, and the minus sign counts: 1e30 is packed in the test above,
// -1e30 is refused.
TEST(DecimalPacked, Refusals) {
  const struct {
    Decimal value;
    uint32_t size;
  } cases[] = {
      {Decimal("1234", nullptr), 2},   // four digits, room for three
      {Decimal("1e31", nullptr), 17},  // a fixed form of 32 characters
      {Decimal("-1e30", nullptr), 17},
      {Decimal("infinity", "plain", 38, 0, 2, 128, 1), 17},
      {Decimal("-infinity", "plain", 38, 0, 2, 128, 1), 17},
      {Decimal("1", nullptr), 0},
  };
  for (const auto& c : cases) {
    uint8_t buffer[17];
    // The filler shows that a refusal leaves the start of the buffer untouched, while the digit
    // count is reset from -1 to 0.
    std::memset(buffer, 0xEE, sizeof buffer);
    int32_t digits = -1;
    EXPECT_EQ(code(c.value.asPackedDecimal(buffer, c.size, &digits, nullptr)), kBadFormat)
        << text(c.value);
    EXPECT_EQ(digits, 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(code(c.value.getStatus()), kOk);  // the value itself keeps its status
  }
  EXPECT_EQ(code(Decimal("1", nullptr).asPackedDecimal(nullptr, 4, nullptr, nullptr)), kBadFormat);
}

}  // namespace
