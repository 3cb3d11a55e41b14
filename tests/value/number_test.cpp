/*
 * Checks numbers that hold a signed integer, an unsigned integer or a double, together with a
 * status. Text comes in through parse() and the setters and constructors built around it, where a
 * type code selects the accepted range and the representation. Conversions going out clamp to the
 * range of the target and report through an out-parameter, leaving the status of the value alone.
 * Comparison, hashing, raw bytes and the two factories are then checked across the three
 * representations, since each of them behaves differently by representation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "object/ref.h"
#include "valuetest.h"
#include "value/datumclass.h"
#include "value/number.h"
#include "value/text.h"

using valuetest::code;
using valuetest::text;

namespace {

constexpr uint32_t kSuccess = 0;
// Malformed text gets this status under integer code 2 but kNumberFormat under codes 0 and 4, as
// the rows for "12abc" and "0x10" show.
constexpr uint32_t kIntegerFormat = 0x40020016;
constexpr uint32_t kNumberFormat = 0x40020017;
constexpr uint32_t kOverflow = 0x40020018;
constexpr uint32_t kUnderflow = 0x4002001A;
constexpr uint32_t kTruncated = 0x3002002B;
constexpr uint32_t kBadArgument = 0x70030029;

// The returned and the stored status are separate columns because they can differ: "1e39" with
// code 3 is clamped to the float limit, so parse answers success while the value itself records
// the overflow.
struct ParseCase {
  const char* text;
  // A code outside the supported set, such as 5, 1000 or -1, is refused with kBadArgument even
  // when the text is a plain digit.
  int16_t typeCode;
  Number::Type type;
  const char* value;      // the text form afterwards
  uint32_t returned;      // what parse answers
  uint32_t stored;        // the value's status afterwards
};

// A failed parse leaves the fresh signed 0.
constexpr ParseCase kParseCases[] = {
    // empty, blank and lone signs
    {"", 0, Number::kSigned, "0", kSuccess, kSuccess},
    {"-", 0, Number::kSigned, "0", kSuccess, kSuccess},
    {"", 2, Number::kSigned, "0", kSuccess, kSuccess},
    {"-", 2, Number::kSigned, "0", kSuccess, kSuccess},
    {"   ", 4, Number::kDouble, "0", kSuccess, kSuccess},
    {"+", 4, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    // code 0: integers, falling back to doubles
    {"42", 0, Number::kSigned, "42", kSuccess, kSuccess},
    {"1.5", 0, Number::kDouble, "1.5", kSuccess, kSuccess},
    {"1e5", 0, Number::kDouble, "100000", kSuccess, kSuccess},
    {"3000000000", 0, Number::kDouble, "3000000000", kSuccess, kSuccess},
    {"-2147483649", 0, Number::kDouble, "-2147483649", kSuccess, kSuccess},
    {"12abc", 0, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    {" 12 ", 0, Number::kSigned, "12", kSuccess, kSuccess},
    {"1 2", 0, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    {"1,000", 0, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    {"1.2.3", 0, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    // short codes
    {"300", 1, Number::kSigned, "300", kSuccess, kSuccess},
    {"40000", 1, Number::kSigned, "0", kOverflow, kOverflow},
    {"+7", 2, Number::kSigned, "7", kSuccess, kSuccess},
    {" 12 ", 2, Number::kSigned, "12", kSuccess, kSuccess},
    {"12abc", 2, Number::kSigned, "0", kIntegerFormat, kIntegerFormat},
    {"1.5", 2, Number::kSigned, "0", kIntegerFormat, kIntegerFormat},
    {"-2147483648", 2, Number::kSigned, "-2147483648", kSuccess, kSuccess},
    {"2147483647", 2, Number::kSigned, "2147483647", kSuccess, kSuccess},
    {"2147483648", 2, Number::kSigned, "0", kOverflow, kOverflow},
    {"-2147483649", 2, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"1.5", 3, Number::kDouble, "1.5", kSuccess, kSuccess},
    {"1e39", 3, Number::kDouble, "3.40282346638529e+38", kSuccess, kOverflow},
    {"-1e39", 3, Number::kDouble, "-3.40282346638529e+38", kSuccess, kUnderflow},
    {"1e400", 4, Number::kSigned, "0", kOverflow, kOverflow},
    {"-1e400", 4, Number::kSigned, "0", kOverflow, kOverflow},
    {"1e-400", 4, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"1e-310", 4, Number::kSigned, "0", kUnderflow, kUnderflow},  // subnormal
    {"-1e-310", 0, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"0x10", 4, Number::kSigned, "0", kNumberFormat, kNumberFormat},
    {"3000000000", 12, Number::kUnsigned, "3000000000", kSuccess, kSuccess},
    {"-1", 12, Number::kSigned, "0", kUnderflow, kUnderflow},
    // refused codes
    {"5", 5, Number::kSigned, "0", kBadArgument, kBadArgument},
    {"5", 7, Number::kSigned, "0", kBadArgument, kBadArgument},
    {"5", 11, Number::kSigned, "0", kBadArgument, kBadArgument},
    {"5", 13, Number::kSigned, "0", kBadArgument, kBadArgument},
    {"5", 1000, Number::kSigned, "0", kBadArgument, kBadArgument},
    {"5", -1, Number::kSigned, "0", kBadArgument, kBadArgument},
    // every target code at its limits
    {"1", 1001, Number::kUnsigned, "1", kSuccess, kSuccess},
    {"0001", 1001, Number::kUnsigned, "1", kSuccess, kSuccess},
    {"7", 1001, Number::kSigned, "0", kOverflow, kOverflow},
    {"2", 1001, Number::kSigned, "0", kOverflow, kOverflow},
    {"127", 1002, Number::kSigned, "127", kSuccess, kSuccess},
    {"128", 1002, Number::kSigned, "0", kOverflow, kOverflow},
    {"-128", 1002, Number::kSigned, "-128", kSuccess, kSuccess},
    {"-129", 1002, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"255", 1003, Number::kUnsigned, "255", kSuccess, kSuccess},
    {"256", 1003, Number::kSigned, "0", kOverflow, kOverflow},
    {"-0", 1003, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"-abc", 1003, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"32767", 1004, Number::kSigned, "32767", kSuccess, kSuccess},
    {"32768", 1004, Number::kSigned, "0", kOverflow, kOverflow},
    {"-32768", 1004, Number::kSigned, "-32768", kSuccess, kSuccess},
    {"-32769", 1004, Number::kSigned, "0", kUnderflow, kUnderflow},
    {"65535", 1005, Number::kUnsigned, "65535", kSuccess, kSuccess},
    {"65536", 1005, Number::kSigned, "0", kOverflow, kOverflow},
    {"2147483647", 1006, Number::kSigned, "2147483647", kSuccess, kSuccess},
    {"99999999999999999999", 1006, Number::kSigned, "0", kOverflow, kOverflow},
    {"4294967295", 1007, Number::kUnsigned, "4294967295", kSuccess, kSuccess},
    {"4294967296", 1007, Number::kSigned, "0", kOverflow, kOverflow},
    {"", 1007, Number::kUnsigned, "0", kSuccess, kSuccess},
    {"2.5", 1008, Number::kDouble, "2.5", kSuccess, kSuccess},
    {"2.5", 1009, Number::kDouble, "2.5", kSuccess, kSuccess},
    {"2.5", 2000, Number::kDouble, "2.5", kSuccess, kSuccess},
    {"-1e300", 1009, Number::kDouble, "-1e+300", kSuccess, kSuccess},
};

// Code 0 tries a signed integer first and falls back to a double, so "3000000000" becomes a double
// and not an unsigned number. The unsigned codes reject a leading minus before they look at the
// rest: "-0" and "-abc" with code 1003 both underflow. Among doubles, "-1e400" counts as an
// overflow, since its magnitude is too large, while "1e-310" underflows because a subnormal result
// is not accepted.
TEST(NumberParse, TableOfTextsAndTypeCodes) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" code " + std::to_string(c.typeCode));
    // Each row needs a fresh number, because a failed parse keeps the earlier value and a
    // successful one keeps the earlier status.
    Number n;
    Status* returned = n.parse(c.text, c.typeCode);
    EXPECT_EQ(code(returned), c.returned);
    EXPECT_EQ(n.statusCode(), c.stored);
    EXPECT_EQ(n.numberType(), c.type);
    EXPECT_EQ(text(n), c.value);
  }
}

TEST(NumberParse, FailureKeepsTheEarlierValue) {
  Number n(int32_t{99});
  EXPECT_EQ(n.parse("abc", 2), &integerFormatStatus());
  // The old 99 can still be read although isNull() answers true, so a caller has to look at the
  // status to learn that the text was refused.
  EXPECT_EQ(n.asInt32(), 99);
  EXPECT_TRUE(n.isNull());  // the error carries the NULL flag
}

TEST(NumberParse, SuccessKeepsTheHeldStatus) {
  Number n(int32_t{1});
  n.setStatus(truncatedToIntegerStatus());
  // The returned status describes this parse only. The status held before it is not cleared, in
  // contrast to set(), which resets it.
  EXPECT_EQ(n.parse("5", 2), &successStatus());
  EXPECT_EQ(n.getStatus(), &truncatedToIntegerStatus());
}

TEST(NumberParse, SpecialWordsAndLongTexts) {
  Number inf("+inf", 4);
  // A severity of 0 means that the signed special word was taken as a regular value and not as an
  // error.
  EXPECT_EQ(inf.severity(), 0);
  EXPECT_TRUE(std::isinf(inf.asDouble()));
  Number nan("-NaN", 0);
  EXPECT_TRUE(std::isnan(nan.asDouble()));
  // A numeric text far longer than any fixed work buffer.
  const std::string digits = "0." + std::string(5000, '1');
  Number longText(digits.c_str(), 4);
  EXPECT_EQ(longText.severity(), 0);
  EXPECT_NEAR(longText.asDouble(), 0.1111111111, 1e-9);
}

TEST(NumberSet, TextSetterResetsTheStatusAndUsesCodeZero) {
  Number n;
  n.setStatus(overflowStatus());
  // Success is reported as a null pointer here, whereas parse() answers with the address of the
  // success status.
  EXPECT_EQ(n.set("1.5", 3), nullptr);
  EXPECT_EQ(n.getStatus(), &successStatus());
  EXPECT_EQ(n.numberType(), Number::kDouble);
  EXPECT_EQ(n.set("x", 1), &numberFormatStatus());
}

TEST(NumberSet, NumericSettersChooseTheRepresentation) {
  Number n;
  n.setStatus(overflowStatus());
  EXPECT_EQ(n.set(int8_t{-5}), nullptr);
  EXPECT_EQ(n.getStatus(), &successStatus());
  EXPECT_EQ(n.numberType(), Number::kSigned);
  EXPECT_EQ(n.asInt32(), -5);
  n.set(uint8_t{200});
  EXPECT_EQ(n.numberType(), Number::kUnsigned);
  n.set(int16_t{-300});
  EXPECT_EQ(n.numberType(), Number::kSigned);
  n.set(uint16_t{300});
  EXPECT_EQ(n.numberType(), Number::kUnsigned);
  n.set(uint32_t{5});  // unsigned whatever the value, unlike the constructor
  EXPECT_EQ(n.numberType(), Number::kUnsigned);
  // The constructor prefers the signed form when the value fits: 5 is stored as signed, while
  // 3000000000 is above 2147483647 and stays unsigned.
  EXPECT_EQ(Number(uint32_t{5}).numberType(), Number::kSigned);
  EXPECT_EQ(Number(uint32_t{3000000000u}).numberType(), Number::kUnsigned);
  n.set(0.25f);
  EXPECT_EQ(n.numberType(), Number::kDouble);
  // 0.25 is exact in binary, so it survives the widening from float to double and can be compared
  // with ==.
  EXPECT_EQ(n.asDouble(), 0.25);
}

struct ConversionCase {
  const char* what;
  Number value;
  // 64 bits hold the limits of all the targets, from -2147483648 up to 4294967295, without
  // wrapping.
  int64_t result;
  uint32_t status;
};

// The explicit list type is what lets the callers pass nested braces, from which a template
// parameter could not be deduced. The callable hides which member function is tested and turns its
// result into something comparable with an int64_t.
template <class F>
void checkConversions(const char* name, F convert, std::initializer_list<ConversionCase> cases) {
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::string(name) + " of " + c.what);
    Status* st = nullptr;
    EXPECT_EQ(convert(c.value, &st), c.result);
    EXPECT_EQ(code(st), c.status);
    // The outcome of a conversion goes to the out-parameter only, so the number can be converted
    // again without carrying an earlier error.
    EXPECT_EQ(c.value.getStatus(), &successStatus());
  }
}

TEST(NumberConversion, ClampTruncateAndReport) {
  const Number d3007(300.7), dm3e9(-3e9), dm5(-5.0), nan(std::nan(""));
  const Number sm1(int32_t{-1}), u4e9(uint32_t{4000000000u}), s2(int32_t{2}), s0(int32_t{0});
  // The range check comes before truncation and its status wins. -128.5 is below -128 and reports
  // underflow, although dropping the fraction would give -128, while -127.5 is in range and
  // becomes -127 with the truncation status. NaN lands on the lower limit as an underflow.
  checkConversions(
      "asInt8", [](const Number& n, Status** st) { return n.asInt8(st); },
      {{"300.7", d3007, 127, kOverflow},
       {"-1", sm1, -1, kSuccess},
       {"4e9 unsigned", u4e9, 127, kOverflow},
       {"nan", nan, -128, kUnderflow},
       {"-128.5", Number(-128.5), -128, kUnderflow},
       {"-127.5", Number(-127.5), -127, kTruncated}});
  checkConversions(
      "asUInt8", [](const Number& n, Status** st) { return n.asUInt8(st); },
      {{"300.7", d3007, 255, kOverflow},
       {"-1", sm1, 0, kUnderflow},
       {"2", s2, 2, kSuccess}});
  // 300.7 fits this range, so the same operand that overflowed as an 8-bit value is now only
  // truncated to 300.
  checkConversions(
      "asInt16", [](const Number& n, Status** st) { return n.asInt16(st); },
      {{"300.7", d3007, 300, kTruncated},
       {"4e9 unsigned", u4e9, 32767, kOverflow},
       {"-3e9", dm3e9, -32768, kUnderflow}});
  checkConversions(
      "asUInt16", [](const Number& n, Status** st) { return n.asUInt16(st); },
      {{"-1", sm1, 0, kUnderflow},
       {"4e9 unsigned", u4e9, 65535, kOverflow},
       {"300.7", d3007, 300, kTruncated}});
  // A double without a fraction, such as -5.0, converts with plain success. The unsigned
  // 2147483648 is just one above the limit and is already clamped.
  checkConversions(
      "asInt32", [](const Number& n, Status** st) { return n.asInt32(st); },
      {{"-5.0", dm5, -5, kSuccess},
       {"-3e9", dm3e9, -2147483648, kUnderflow},
       {"3e9", Number(3e9), 2147483647, kOverflow},
       {"4e9 unsigned", u4e9, 2147483647, kOverflow},
       {"2147483648 unsigned", Number(uint32_t{2147483648u}), 2147483647, kOverflow},
       {"-1", sm1, -1, kSuccess}});
  // This target treats a signed integer differently from the smaller unsigned ones: -1 keeps its
  // bit pattern and becomes 4294967295 with success, while the double -5.0 is clamped to 0 as an
  // underflow.
  checkConversions(
      "asUInt32", [](const Number& n, Status** st) { return n.asUInt32(st); },
      {{"-1", sm1, 4294967295, kSuccess},
       {"4e9 unsigned", u4e9, 4000000000, kSuccess},
       {"-5.0", dm5, 0, kUnderflow},
       {"5e9", Number(5e9), 4294967295, kOverflow},
       {"300.7", d3007, 300, kTruncated}});
  // The range is 0 to 1, so 2 does not simply count as true: it gives 1 and an overflow, and -1
  // gives 0 and an underflow. The lambda widens the bool so that it compares with the expected
  // int64_t.
  checkConversions(
      "asBool", [](const Number& n, Status** st) { return int64_t{n.asBool(st)}; },
      {{"2", s2, 1, kOverflow}, {"0", s0, 0, kSuccess}, {"-1", sm1, 0, kUnderflow}});
}

TEST(NumberConversion, FloatAndDouble) {
  Status* st = nullptr;
  // A double beyond the float limit gives that limit with its sign, not an infinity.
  EXPECT_EQ(Number(1e39).asFloat(&st), static_cast<float>(kFloatLimit));
  EXPECT_EQ(code(st), kOverflow);
  EXPECT_EQ(Number(-1e39).asFloat(&st), static_cast<float>(-kFloatLimit));
  EXPECT_EQ(code(st), kUnderflow);
  EXPECT_EQ(Number(uint32_t{4000000000u}).asDouble(&st), 4e9);
  EXPECT_EQ(code(st), kSuccess);
  EXPECT_TRUE(std::isnan(Number(std::nan("")).asDouble(&st)));
  EXPECT_EQ(Number(int32_t{7}).asInt32(), 7);  // no out-parameter: no report
}

TEST(NumberText, FormsAndPrintLength) {
  EXPECT_EQ(text(Number(0.1)), "0.1");
  // Text carries 15 significant digits, which is why 0.1 prints as "0.1" without the noise of its
  // binary form.
  EXPECT_EQ(text(Number(2.0 / 3.0)), "0.666666666666667");
  EXPECT_EQ(text(Number(uint32_t{4000000000u})), "4000000000");
  // The literal 2147483648 does not fit an int, so the lowest value is written as a subtraction.
  EXPECT_EQ(text(Number(int32_t{-2147483647 - 1})), "-2147483648");
  EXPECT_EQ(text(Number(1e300)), "1e+300");
  // The length is a fixed bound for each kind of representation, not the length of the actual
  // text, which is a single digit here.
  EXPECT_EQ(Number(int32_t{1}).printLength(), 60u);
  EXPECT_EQ(Number(1.0).printLength(), 130u);

  char small[3];
  // The size counts the terminating NUL, so three bytes leave room for two digits.
  EXPECT_STREQ(Number(int32_t{12345}).asString(small, sizeof small), "12");
  char untouched[2] = {'x', 'y'};
  // With a size of 0 there is no room even for the NUL, so the buffer must stay as it was.
  Number(int32_t{12345}).asString(untouched, 0);
  EXPECT_EQ(untouched[0], 'x');

  char sub[16];
  EXPECT_STREQ(Number(int32_t{12345}).asSubString(sub, 2, sizeof sub), "345");
  // A start past the end of the five digits gives an empty string and not an error.
  EXPECT_STREQ(Number(int32_t{12345}).asSubString(sub, 9, sizeof sub), "");
  EXPECT_STREQ(Number(int32_t{12345}).asSubString(sub, 127, sizeof sub), "");

  char* copy = Number(1.5).asNewString();
  EXPECT_STREQ(copy, "1.5");
  // The caller owns the returned text and releases it with free(), not with delete[].
  std::free(copy);

  std::ostringstream out;
  out << Number(2.0 / 3.0) << ' ' << Number(uint32_t{4000000000u});
  // Streaming follows the default precision of the stream, six digits, and not the 15 digits of
  // the text form.
  EXPECT_EQ(out.str(), "0.666667 4000000000");
}

TEST(NumberCompare, OrderingAcrossRepresentations) {
  // Read as unsigned, -5 would be 4294967291 and rank above 3000000007, so the sign has to be
  // considered before the two values are compared.
  EXPECT_LT(Number(int32_t{-5}).compare(Number(uint32_t{3000000007u})), 0);
  Number u7;
  // The setter is needed to get an unsigned 7, because the constructor would store such a small
  // value as signed and the mixed pair would not be tested.
  u7.set(uint32_t{7});
  EXPECT_LT(Number(int32_t{-5}).compare(u7), 0);
  // The difference of these two does not fit 32 bits, so an ordering taken from a plain
  // subtraction would get the wrong sign.
  EXPECT_GT(Number(int32_t{2147483647}).compare(Number(int32_t{-2})), 0);
  EXPECT_EQ(Number(int32_t{2}).compare(Number(2.0)), 0);
  // NaN ranks below 1.0 and 1.0 ranks below NaN, so compare() gives no consistent order once a NaN
  // is among the values.
  EXPECT_LT(Number(std::nan("")).compare(Number(1.0)), 0);
  EXPECT_LT(Number(1.0).compare(Number(std::nan(""))), 0);
  EXPECT_TRUE(Number(int32_t{2}).isEqual(Number(2.0)));

  EXPECT_FALSE(Number(int32_t{2}).lessThan(Number(2.5)));  // the fraction is dropped first
  EXPECT_TRUE(Number(int32_t{3}).greaterThan(Number(2.5)));
  // The right side is brought to the representation of the left. With a double on the left the
  // fraction counts, so 2.5 is greater than 2, while an integer 2 on the left saw 2.5 as 2.
  EXPECT_TRUE(Number(2.5).greaterThan(Number(int32_t{2})));
  // A conversion failure stops the test.
  EXPECT_FALSE(Number(int32_t{5}).greaterThan(Number(-3e9)));
  EXPECT_TRUE(Number(int32_t{2}).greaterOrEqual(Number(int32_t{2})));
  EXPECT_FALSE(Number(int32_t{2}).greaterThan(Number(int32_t{2})));
}

TEST(NumberHash, IntegersAndDoubles) {
  // An integer hashes to its own bit pattern, so -1 gives all ones. A double is folded from its 64
  // bits, so the hash depends on the representation and not just on the numeric value.
  EXPECT_EQ(Number(int32_t{-1}).hash(), 0xFFFFFFFFu);
  EXPECT_EQ(Number(1.0).hash(), 0x3FF00000u);  // 0x3FF0000000000000: halves XORed
  Number copy(Number(int32_t{5}));
  EXPECT_EQ(copy.hash(), 5u);
}

TEST(NumberCopy, TakesValueButNotStatus) {
  Number n("1e39", 3);
  ASSERT_EQ(n.getStatus(), &overflowStatus());
  // The copy holds the clamped float limit but no longer shows that it came from an overflow. A
  // caller who needs that has to ask the original.
  Number copy(n);
  EXPECT_EQ(copy.getStatus(), &successStatus());
  EXPECT_EQ(copy.asDouble(), kFloatLimit);
  Ref<Object> shallow = Ref<Object>::adopt(n.shallowCopy());
  EXPECT_EQ(static_cast<Number*>(shallow.get())->getStatus(), &successStatus());
}

TEST(NumberClass, FactoryAndDescriptor) {
  // The data type follows the representation held at the moment: 1 for signed, 2 for unsigned and
  // 3 for double.
  EXPECT_EQ(Number(int32_t{1}).dataType(), 1);
  EXPECT_EQ(Number(uint32_t{3000000000u}).dataType(), 2);
  EXPECT_EQ(Number(1.0).dataType(), 3);
  EXPECT_EQ(Number().typeRank(), 1);
  const DatumClass* numberClass = DatumClass::lookup("Number");
  ASSERT_EQ(numberClass, &Number::desc());
  Ref<Datum> made = Ref<Datum>::adopt(numberClass->make("1.5"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->asDouble(), 1.5);
  EXPECT_EQ(DatumClass::lookup("Class"), nullptr);
  // This class is found by name, unlike "Class" above, but it cannot make a value, so callers need
  // to check for null after both steps.
  EXPECT_EQ(DatumClass::lookup("AbsNumber")->make("1"), nullptr);
}

TEST(NumberClass, MakeByClassName) {
  Ref<Datum> made = Ref<Datum>::adopt(DatumClass::make("Number", "42"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->isA(), &Number::desc());
  EXPECT_EQ(made->asInt32(), 42);
  const struct {
    const char* name;
    bool canMake;
  } cases[] = {{"Number", true}, {"Interval", true}, {"Binary", false},
               {"AbsNumber", false}, {"Class", false}, {"NoSuchClass", false}};
  for (const auto& c : cases) {
    // canMake() has to agree with what make() does for every name, including one that is not
    // registered, where make() answers null.
    EXPECT_EQ(DatumClass::canMake(c.name), c.canMake) << c.name;
    Ref<Datum> value = Ref<Datum>::adopt(DatumClass::make(c.name, "1"));
    EXPECT_EQ(value.get() != nullptr, c.canMake) << c.name;
  }
}

TEST(NumberRaw, DataLengthAndCopyData) {
  Number n(int32_t{-2});
  EXPECT_EQ(n.dataLength(), 4u);
  // The argument is an upper limit: the result is the smaller of it and the size of the stored
  // value.
  EXPECT_EQ(n.dataLength(3), 3u);
  EXPECT_EQ(n.dataLength(9), 4u);
  int32_t i = 0;
  EXPECT_EQ(n.copyData(&i, 4, 0), &i);
  EXPECT_EQ(i, -2);
  Number d(0.5);
  EXPECT_EQ(d.dataLength(), 8u);
  uint8_t bytes[8] = {};
  d.copyData(bytes, 8, 0);
  double back = 0;
  std::memcpy(&back, bytes, 8);
  EXPECT_EQ(back, 0.5);
  // From an offset, at most max bytes; nothing from an offset past the value.
  uint8_t tail[8] = {};
  d.copyData(tail, 100, 6);
  // Starting at byte 6 of 8 leaves two bytes, so the maximum of 100 does not cause a write past
  // the end of tail.
  EXPECT_EQ(std::memcmp(tail, bytes + 6, 2), 0);
  EXPECT_EQ(tail[2], 0);
  uint8_t untouched = 0xEE;
  d.copyData(&untouched, 1, 8);
  EXPECT_EQ(untouched, 0xEE);
  EXPECT_EQ(d.copyData(nullptr, 8, 0), nullptr);
  // Neither stores a status.
  EXPECT_EQ(d.getStatus(), &successStatus());
}

TEST(NumberTargets, MakeForTargetType) {
  struct Case {
    Ref<Number> made;
    Number::Type type;
    const char* value;
    uint32_t status;
  };
  using numbertarget::kBit;
  // Values outside the target range are clamped as in the conversions above, with the status now
  // stored in the new number. -1 for kUInt32 again wraps to 4294967295 with success. The target
  // also fixes the representation, so 1 made for kBit is unsigned although it came from a signed
  // integer.
  const Case cases[] = {
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{300}, numbertarget::kInt8)),
       Number::kSigned, "127", kOverflow},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{-1}, numbertarget::kUInt8)),
       Number::kUnsigned, "0", kUnderflow},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{-1}, numbertarget::kUInt32)),
       Number::kUnsigned, "4294967295", kSuccess},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{1}, kBit)), Number::kUnsigned, "1",
       kSuccess},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{5}, kBit)), Number::kUnsigned, "1",
       kOverflow},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{-1}, kBit)), Number::kUnsigned, "0",
       kUnderflow},
      {Ref<Number>::adopt(Number::makeForTargetType(uint32_t{4000000000u}, numbertarget::kInt32)),
       Number::kSigned, "2147483647", kOverflow},
      {Ref<Number>::adopt(Number::makeForTargetType(2.5, numbertarget::kInt16)), Number::kSigned,
       "2", kTruncated},
      {Ref<Number>::adopt(Number::makeForTargetType(1e39, numbertarget::kFloat)),
       Number::kDouble, "3.40282346638529e+38", kOverflow},
      {Ref<Number>::adopt(Number::makeForTargetType(1.5f, numbertarget::kDouble)),
       Number::kDouble, "1.5", kSuccess},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{7}, 2000)), Number::kDouble, "7",
       kSuccess},
      {Ref<Number>::adopt(Number::makeForTargetType(int32_t{7}, 1000)), Number::kSigned, "0",
       kBadArgument},
  };
  for (const Case& c : cases) {
    // Even a refused target code such as 1000 yields an object, a signed 0 that carries the error,
    // so the failure shows in the status and not as a null pointer.
    ASSERT_TRUE(c.made);
    EXPECT_EQ(c.made->numberType(), c.type) << c.value;
    EXPECT_EQ(text(*c.made), c.value);
    EXPECT_EQ(code(c.made->getStatus()), c.status) << c.value;
  }
}

TEST(NumberEquality, AcrossRepresentations) {
  EXPECT_TRUE(Number(int32_t{2}).isEqualNumber(Number(uint32_t{2})));
  EXPECT_TRUE(Number(int32_t{2}).isEqualNumber(Number(2.0)));
  // Equality keeps the fraction, unlike lessThan(), which would drop it and treat 2.5 as 2.
  EXPECT_FALSE(Number(int32_t{2}).isEqualNumber(Number(2.5)));
  // The two share one 32-bit pattern, so a comparison of raw bits would wrongly call them equal.
  EXPECT_FALSE(Number(int32_t{-1}).isEqualNumber(Number(uint32_t{4294967295u})));
  EXPECT_FALSE(Number(std::nan("")).isEqualNumber(Number(std::nan(""))));
  EXPECT_FALSE(Number(int32_t{2}).isNotEqualAsDouble(Number(2.0)));
  EXPECT_TRUE(Number(int32_t{2}).isNotEqualAsDouble(Number(2.5)));
}

TEST(NumberClass, DoubleWithStatusAndDecimalMark) {
  Status* st = nullptr;
  const Number n(0.25, "ignored", &st);
  // This constructor reports through the pointer handed in, and a finite double gives success
  // there.
  EXPECT_EQ(st, &successStatus());
  EXPECT_EQ(n.numberType(), Number::kDouble);
  EXPECT_EQ(n.asDouble(), 0.25);
  // With no current locale set, the decimal mark falls back to the C convention.
  EXPECT_EQ(currentDecimalMark(), ".");
}

}  // namespace
