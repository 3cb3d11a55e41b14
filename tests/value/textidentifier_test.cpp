/*
 * Checks how a Text is turned into an identifier and how numbered variants of a name are made.
 * makeIdentifier repairs characters and length, addUniqueSuffix starts a counter and reserves
 * room, and nextUniqueName raises that counter within the storage at hand. These calls return
 * nullptr on success and a status otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "object/ref.h"
#include "value/text.h"

namespace {

// An identifier starts with a letter, continues with letters, digits or underscores, and has 1 to
// 128 characters.
TEST(TextIdentifier, IsIdentifier) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {{"A1_b", true},  {"1A", false},  {"_A", false},  {std::string(128, 'a'), true},
               {std::string(129, 'a'), false}, {"", false}, {"a b", false}, {"z", true}};
  for (const auto& c : cases) EXPECT_EQ(Text(c.text.c_str()).isIdentifier(), c.expected) << c.text;
}

// Bad characters become underscores, and a name not starting with a letter gets a prefix. At most
// 120 source characters are kept before the prefix is added, so "9" and 200 letters give 2 + 120 =
// 122 characters.
TEST(TextIdentifier, MakeIdentifierInPlace) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {{"order id", "order_id"}, {"1st", "Z_1st"}, {"_x", "Z_x"}, {"#", "Z_"},
               {"", "Z"},                 {"a-b.c", "a_b_c"}, {std::string(200, 'n'), std::string(120, 'n')},
               {"9" + std::string(200, 'n'), "Z_9" + std::string(119, 'n')}};
  for (const auto& c : cases) {
    Text t(c.text.c_str());
    EXPECT_EQ(t.makeIdentifier(), nullptr);
    EXPECT_EQ(std::string(t.chars()), c.expected) << c.text;
    EXPECT_EQ(t.getLength(), c.expected.size());
    EXPECT_TRUE(t.isIdentifier());
  }
}

// A null target makes the call create a Text, which the caller must unref; a target already there
// is reused.
TEST(TextIdentifier, MakeIdentifierIntoAnotherText) {
  Text source("my col");
  Text* out = nullptr;
  EXPECT_EQ(source.makeIdentifier(&out), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->chars(), "my_col");
  EXPECT_STREQ(source.chars(), "my col");

  Text* reused = out;
  Text other("2x");
  EXPECT_EQ(other.makeIdentifier(&out), nullptr);
  EXPECT_EQ(out, reused);
  EXPECT_STREQ(out->chars(), "Z_2x");

  out->setStatus(textTruncatedStatus());  // an earlier warning on the target stays the answer
  EXPECT_EQ(source.makeIdentifier(&out), &textTruncatedStatus());
  out->setStatus(overflowStatus());  // a failure stops before the identifier is made
  EXPECT_EQ(source.makeIdentifier(&out), &overflowStatus());
  // The copy had already been made when the failure stopped the call, so the target holds the
  // unrepaired source, space included.
  EXPECT_STREQ(out->chars(), "my col");
  Text::unref(out);
}

// The counter is the digits after the last underscore, rewritten without leading zeros: "V_007"
// becomes "V_8". Without such digits "_1" is appended.
TEST(TextIdentifier, NextUniqueName) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"NAME", "NAME_1"},   {"NAME_1", "NAME_2"}, {"NAME_9", "NAME_10"}, {"NAME1", "NAME1_1"},
               {"V_007", "V_8"},     {"_5", "_6"},         {"7", "7_1"},          {"A_", "A__1"},
               {"X_9999998", "X_9999999"}};
  for (const auto& c : cases) {
    Text t(c.text);
    EXPECT_EQ(t.nextUniqueName(), nullptr) << c.text;
    EXPECT_STREQ(t.chars(), c.expected);
  }
  // Counters end at 9999999, and a refused name stays unchanged.
  for (const char* refused : {"NAME_9999999", "NAME_0000000000000000000012345678"}) {
    Text t(refused);
    EXPECT_EQ(t.nextUniqueName(), &uniqueNameStatus()) << refused;
    EXPECT_STREQ(t.chars(), refused);
  }
}

// "ab_10000" would need 9 bytes with its terminator, and nextUniqueName refuses rather than grows.
TEST(TextIdentifier, NewDigitsMustFitTheStorage) {
  Text t("ab_9999", 7, true);  // storage of exactly 8 bytes
  ASSERT_EQ(t.capacity(), 8u);
  EXPECT_EQ(t.nextUniqueName(), &uniqueNameStatus());
  EXPECT_STREQ(t.chars(), "ab_9999");
}

TEST(TextIdentifier, PreparedNameStepsToTheLastCounterWithoutGrowing) {
  Text source(std::string(300, 's').c_str());
  Text* name = nullptr;
  ASSERT_EQ(source.makeIdentifier(&name), nullptr);
  ASSERT_EQ(name->addUniqueSuffix(), nullptr);
  EXPECT_EQ(name->getLength(), 122u);
  const uint32_t capacity = name->capacity();
  Status* st = nullptr;
  // Starts at 1 because addUniqueSuffix already made "_1", so the count equals the last counter
  // reached.
  uint32_t steps = 1;
  while ((st = name->nextUniqueName()) == nullptr) ++steps;
  EXPECT_EQ(st, &uniqueNameStatus());
  EXPECT_EQ(steps, 9999999u);
  EXPECT_EQ(name->capacity(), capacity);
  EXPECT_EQ(std::string(name->chars()), std::string(120, 's') + "_9999999");
  Text::unref(name);
}

TEST(TextIdentifier, AddUniqueSuffixMakesRoom) {
  Text t("abcdef");
  EXPECT_EQ(t.addUniqueSuffix(), nullptr);
  EXPECT_STREQ(t.chars(), "abcdef_1");
  // "abcdef_1" needs just 9 bytes; the surplus lets the counter gain digits later.
  EXPECT_GE(t.capacity(), 14u);
}

// The leading digit calls for "Z_", making 12 characters and a terminator, more than the 11 bytes
// available.
TEST(TextIdentifier, BlockedGrowthIsReportedNotOverrun) {
  Text t("0123456789", 10, true);  // 11 bytes of heap storage
  t.setStatus(overflowStatus());   // a failed text does not reallocate
  EXPECT_EQ(t.makeIdentifier(), &outOfMemoryStatus());
  EXPECT_STREQ(t.chars(), "0123456789");
}

}  // namespace
