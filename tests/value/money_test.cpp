/*
 * Checks money values, which are decimals carrying a currency prefix of up to nine characters.
 * Text is split into the prefix and a number, and the tests look at the two halves separately,
 * since a bad number can leave the currency in place. Arithmetic conversions and comparisons use
 * the number alone, while text output and the serialised form carry both. The constraint tests
 * cover the other way in, where a precision and scale round the text before a Money comes out.
 */
#include "value/money.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "value/decimalconstraint.h"
#include "value/moneyconstraint.h"
#include "value/nildatum.h"
#include "valuebytes.h"
#include "valuetest.h"

namespace {

using valuebytes::bytesOf;
using valuebytes::message;
using valuetest::code;
using valuetest::text;

constexpr uint32_t kOk = 0;
constexpr uint32_t kBadFormat = 0x40020017;
constexpr uint32_t kRounded = 0x3002001B;
constexpr uint32_t kBadType = 0x7020000A;

// The "absolute" form leaves the currency out, so the amount can be compared apart from its
// prefix.
std::string number(const Money& m) { return text(m, "absolute"); }

TEST(Money, CurrencyPrefixes) {
  struct Case {
    const char* text;
    const char* currency;
    const char* number;
    uint32_t status;
  };
  // The prefix runs up to the first character that can begin a number, and stops at nine
  // characters. "ABCDEFGHIJ12" therefore keeps "ABCDEFGHI" and fails on the remaining "J12", while
  // "-$5" has an empty prefix because the sign comes first, and then fails on the '$'. A refused
  // number reads as 0. Empty text is accepted as 0, but a currency with no number after it is
  // refused.
  const Case cases[] = {
      {"$12.50", "$", "12.5", kOk},
      {"USD 12.5", "USD", "12.5", kOk},
      {"  DM-3", "DM", "-3", kOk},
      {"12.5", "", "12.5", kOk},
      {"-$5", "", "0", kBadFormat},
      {"$-5", "$", "-5", kOk},
      {"ABCDEFGHIJ12", "ABCDEFGHI", "0", kBadFormat},
      {"ABCDEFGHI12", "ABCDEFGHI", "12", kOk},
      {"USD", "USD", "0", kBadFormat},
      {"$1,5", "$", "0", kBadFormat},
      {"", "", "0", kOk},
  };
  for (const Case& c : cases) {
    const Money m(c.text, nullptr);
    EXPECT_STREQ(m.currency(), c.currency) << c.text;
    EXPECT_EQ(number(m), c.number) << c.text;
    EXPECT_EQ(code(m.getStatus()), c.status) << c.text;
  }
  // The precision check comes first and leaves the currency empty.
  const Money refused("$5", nullptr, 0);
  EXPECT_STREQ(refused.currency(), "");
  EXPECT_EQ(code(refused.getStatus()), kBadFormat);
}

TEST(Money, TextForms) {
  const Money dm("DM12.5", nullptr);
  EXPECT_EQ(text(dm), "DM12.5");
  EXPECT_EQ(text(dm, "absolute"), "12.5");
  char buf[4];
  // The size includes the terminating NUL, so four bytes take three characters of "DM12.5".
  dm.asString(buf, sizeof buf);
  EXPECT_STREQ(buf, "DM1");
  // The extra ten is a fixed allowance, one more than the longest currency, and does not depend on
  // the two characters of "DM".
  EXPECT_EQ(dm.printLength(), dm.Decimal::printLength() + 10);
  char wide[32];
  // The constraint formats the number only: its scale of 2 pads 12.5 to "12.50" and the currency
  // is left out.
  EXPECT_STREQ(MoneyConstraint(16, 2, 0, 128, 0).formatDatum(dm, wide, sizeof wide), "12.50");
  EXPECT_EQ(text(Money()), "$0");
  // A currency passed on its own is not scanned for a number, so its '-' is kept. It is cut to
  // nine characters, and the second '-' in the result is the sign of -3.
  EXPECT_EQ(text(Money(int32_t{-3}, "EURO-SIGNS")), "EURO-SIGN-3");
  EXPECT_EQ(text(Money(2.25)), "$2.25");
  std::ostringstream printed;
  printed << Money("$1.5", nullptr);
  EXPECT_EQ(printed.str(), "$1.5 [double=1.5000000000000000e+00]");
}

TEST(Money, SettersKeepOrTakeTheCurrency) {
  Money m;
  EXPECT_EQ(m.set("USD7", 4), nullptr);
  EXPECT_STREQ(m.currency(), "USD");
  EXPECT_EQ(number(m), "7");
  // A text setter replaces the currency even when the new text has none, so "USD" is gone after
  // "8".
  EXPECT_EQ(m.set("8", 1), nullptr);
  EXPECT_STREQ(m.currency(), "");
  EXPECT_EQ(code(m.set("$x", 2)), kBadFormat);
  m = Money("DM1", nullptr);
  // A numeric setter has no currency to offer and keeps the one already held.
  EXPECT_EQ(m.set(int32_t{9}), nullptr);
  EXPECT_EQ(text(m), "DM9");
}

TEST(Money, ConvertsItsNumber) {
  Status* st = nullptr;
  EXPECT_DOUBLE_EQ(Money("DM12.5", nullptr).asDouble(&st), 12.5);
  EXPECT_EQ(code(st), kOk);
  EXPECT_EQ(Money("$-7", nullptr).asInt32(&st), -7);
  EXPECT_EQ(code(st), kOk);
}

TEST(Money, ComparesByNumberOnly) {
  // No exchange rate is involved: equal numbers in different currencies compare as equal.
  EXPECT_EQ(Money("$1", nullptr).compare(Money("DM1", nullptr)), 0);
  EXPECT_TRUE(Money("$2", nullptr).greaterThan(Decimal("1", nullptr)));
  EXPECT_EQ(Money("$2", nullptr).compare(Decimal("1", nullptr)), 1);
  // The plain decimal may also stand on the left, and the currency of the right side is still
  // ignored.
  EXPECT_EQ(Decimal("3", nullptr).compare(Money("$2", nullptr)), 1);
  EXPECT_TRUE(Money("$-2", nullptr).lessThan(Money("DM1", nullptr)));
}

TEST(MoneyXIO, BodiesAndRoundTrips) {
  // Type code 6; tag 2 the encoding of 0, tag 3 the currency "$".
  EXPECT_EQ(bytesOf(*Ref<Money>::adopt(new Money)),
            message({0x66, 2, 0x0D, 0x80, 3, 0x0D, '$', 0}));
  EXPECT_EQ(bytesOf(*Ref<Money>::adopt(new Money("12.5", nullptr))),
            message({0x66, 2, 0x1D, 0xC1, 0x0D, 0x33, 0}));
  auto dm = Ref<Money>::adopt(new Money("DM-12.5", nullptr));
  Ref<Object> read = valuetest::roundTrip(*dm);
  ASSERT_TRUE(read && read->isA() == &Money::desc());
  const auto& back = static_cast<const Money&>(*read);
  EXPECT_STREQ(back.currency(), "DM");
  // The number must come back in the same encoding, not merely with an equal value.
  EXPECT_TRUE(back.sameBytes(*dm));
  auto none = Ref<Money>::adopt(new Money("12.5", nullptr));
  // An empty currency is not sent, yet the reader must restore it as empty and not as the "$" of a
  // default Money.
  EXPECT_STREQ(static_cast<const Money&>(*valuetest::roundTrip(*none)).currency(), "");
}

TEST(MoneyXIO, RefusesALongCurrency) {
  const XIOReadResult read = readXIOMessage(
      message({0x66, 2, 0x0D, 0x80, 3, 0x55, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 0}));
  // A currency of ten characters in a message is refused, whereas the constructors cut it to nine.
  // The second message shows that nine still pass.
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.statusCode, kBadType);
  const XIOReadResult nine = readXIOMessage(
      message({0x66, 2, 0x0D, 0x80, 3, 0x4D, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0}));
  ASSERT_TRUE(nine.ok) << nine.statusMessage;
  EXPECT_STREQ(static_cast<const Money&>(*nine.object).currency(), "ABCDEFGHI");
}

TEST(MoneyConstraint, MakesMoney) {
  const MoneyConstraint c(5, 2, 0, 128, 0);
  // Empty text gives the shared nil datum, recognised by its address, so it is not put into an
  // owning Ref as the made values below are.
  EXPECT_EQ(c.makeDatum(""), &nilDatum());
  // The cast gives the null pointer the same type as the two strings, without which the element
  // type of the list could not be deduced.
  for (const char* fmt : {static_cast<const char*>(nullptr), "local", "odbc"}) {
    auto made = Ref<Datum>::adopt(c.makeDatum("$123.456", fmt));
    ASSERT_TRUE(made->isA() == &Money::desc());
    EXPECT_STREQ(static_cast<Money&>(*made).currency(), "$");
    // A scale of 2 rounds 123.456 to 123.46, which also fits the precision of 5. The value is kept
    // and the rounding is reported in its status.
    EXPECT_EQ(text(*made, "absolute"), "123.46");
    EXPECT_EQ(code(made->getStatus()), kRounded);
  }
  EXPECT_EQ(MoneyConstraint().valueDataType(), 8);
  EXPECT_EQ(MoneyConstraint().params().scale, 2);
  auto fresh = Ref<Datum>::adopt(MoneyConstraint().newValue());
  EXPECT_EQ(text(*fresh), "$0");
  std::ostringstream printed;
  printed << MoneyConstraint();
  EXPECT_EQ(
      printed.str(),
      "Money Constraints: precision=16,scale=2,fixStyle=2,maxexp=128,miscFlags=0,format=NULL");
}

TEST(MoneyConstraint, XIOKeepsTheDefaultScaleOfTheReader) {
  // The money default of 2 differs from the DecimalConstraint default of 0, so even an unchanged
  // MoneyConstraint has to send its scale.
  EXPECT_EQ(bytesOf(*Ref<MoneyConstraint>::adopt(new MoneyConstraint)),
            message({0xD6, 23, 3, 0x01, 0, 2, 0}));
  // A scale of 0 is the DecimalConstraint default and is not sent, so it reads back as 2.
  auto zero = Ref<MoneyConstraint>::adopt(new MoneyConstraint(16, 0, 2, 128, 0));
  EXPECT_EQ(bytesOf(*zero), message({0xD6, 23, 0}));
  Ref<Object> read = valuetest::roundTrip(*zero);
  ASSERT_TRUE(read && read->isA() == &MoneyConstraint::desc());
  EXPECT_EQ(static_cast<const MoneyConstraint&>(*read).params().scale, 2);
}

TEST(Money, FromARawEncoding) {
  const uint8_t twelveAndAHalf[] = {0x0D, 0x33};
  const Money dm(0xC1, 2, twelveAndAHalf, "DM");
  EXPECT_EQ(text(dm), "DM12.5");
  EXPECT_STREQ(Money(0xC1, 2, twelveAndAHalf).currency(), "$");
  EXPECT_STREQ(Money(0xC1, 2, twelveAndAHalf, "ABCDEFGHIJ").currency(), "ABCDEFGHI");
  // The array holds two bytes, so this case relies on the length of 40 being refused before the
  // bytes are read.
  EXPECT_EQ(code(Money(0xC1, 40, twelveAndAHalf, "DM").getStatus()), kBadFormat);
}

}  // namespace
