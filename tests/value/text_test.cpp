/*
 * Checks how Text stores, grows, cuts, compares and prints characters, and which status each path
 * leaves behind. Short texts sit in an inline buffer; longer ones move to a heap block whose size
 * depends on the operation, stepped for append and exact for assign and set. Most tests build a
 * Text, run a few calls in sequence and compare length, capacity and status after each, so later
 * expectations rest on the state left by earlier lines. Statuses are compared by address, since
 * the status functions return references to shared objects. The last tests reach Text through its
 * class descriptor and through a subclass that exposes the heap block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "object/ref.h"
#include "valuetest.h"
#include "value/datumclass.h"
#include "value/number.h"
#include "value/text.h"

using valuetest::text;

namespace {

// The table covers both sides of each step. Below 256 the size is n + 2 rounded up to a multiple
// of 32, so 30 gives 32 but 31 gives 64. From 256 to 1023 it is the next multiple of 256 above n,
// and from 1024 the next power of two above n, until 32768 and beyond give the cap of 63950.
TEST(TextGrowth, GrowSizeSteps) {
  const struct {
    uint32_t n, size;
  } cases[] = {{0, 32},       {30, 32},       {31, 64},       {254, 256},     {255, 288},
               {256, 512},    {511, 512},     {512, 768},     {767, 768},     {768, 1024},
               {1023, 1024},  {1024, 2048},   {2047, 2048},   {2048, 4096},   {4096, 8192},
               {8192, 16384}, {16384, 32768}, {32767, 32768}, {32768, 63950}, {4000000000u, 63950}};
  for (const auto& c : cases) EXPECT_EQ(Text::growSize(c.n), c.size) << c.n;
}

// Three characters and their terminator fit the 8 inline bytes. Eight characters need 9 bytes, so
// the text moves to the heap at growSize(8) = 32, and 8 + 292 = 300 characters then take
// growSize(300) = 512.
TEST(TextGrowth, AppendsMoveInlineToHeapByThePolicy) {
  Text t;
  EXPECT_TRUE(t.isNull());
  t.append("abc");
  EXPECT_EQ(t.getLength(), 3u);
  EXPECT_EQ(t.capacity(), 8u);
  EXPECT_EQ(t.getStatus(), &successStatus());
  t.append("defgh");  // 8 characters
  EXPECT_EQ(t.capacity(), 32u);
  t.append(std::string(292, 'x').c_str());  // 300 characters
  EXPECT_EQ(t.capacity(), 512u);
  EXPECT_EQ(t.getLength(), 300u);
  EXPECT_EQ(std::strlen(t.chars()), 300u);
}

// Unlike append, these take just the length plus one byte for the terminator: 40 characters give
// 41 bytes, not the 64 of the growth steps.
TEST(TextGrowth, AssignAndSetGrowToTheExactSize) {
  Text t;
  t.assign(std::string(40, 'a').c_str());
  EXPECT_EQ(t.capacity(), 41u);
  t.set(std::string(100, 'b').c_str(), 100);
  EXPECT_EQ(t.capacity(), 101u);
  EXPECT_TRUE(t.reserve(10) == &successStatus());  // never shrinks
  EXPECT_EQ(t.capacity(), 101u);
}

// The cap counts the terminator, so at most 63949 characters are stored here. Of the 64000 appends
// the last 51 are dropped, and the text keeps its characters with a warning.
TEST(TextCap, CharacterByCharacterStopsAtTheCap) {
  Text t;
  for (int i = 0; i < 64000; ++i) t.append("x");
  EXPECT_EQ(t.getLength(), Text::kTextCap - 1);
  EXPECT_EQ(t.capacity(), Text::kTextCap);
  EXPECT_EQ(t.getStatus(), &textTruncatedStatus());
  EXPECT_FALSE(t.isNull());  // this truncation warning has no NULL flag

  Text full(std::string(Text::kTextCap - 1, 'y').c_str());
  EXPECT_EQ(full.getStatus(), &successStatus());
  full.append("z");
  EXPECT_EQ(full.getLength(), Text::kTextCap - 1);
  EXPECT_EQ(full.chars()[full.getLength() - 1], 'y');
  EXPECT_EQ(full.getStatus(), &textTruncatedStatus());
}

// The two append overloads differ at the cap: the one with a length leaves an error already set,
// while the one without replaces it with the truncation warning.
TEST(TextCap, BoundedAppendKeepsAnEarlierError) {
  Text a(std::string(Text::kTextCap - 1, 'y').c_str());
  a.setStatus(overflowStatus());
  a.append("z", 1);
  EXPECT_EQ(a.getStatus(), &overflowStatus());
  a.append("z");
  EXPECT_EQ(a.getStatus(), &textTruncatedStatus());
}

// A constructor that cuts reports a different status from append, and this one does carry the NULL
// flag, so isNull() is true although 63949 characters are stored.
TEST(TextCap, ConstructorsCut) {
  const std::string big(70000, 'q');
  Text t(big.c_str());
  EXPECT_EQ(t.getLength(), 63949u);
  EXPECT_EQ(t.getStatus(), &textCapTruncatedStatus());
  EXPECT_TRUE(t.isNull());
  Text bounded(big.c_str(), 70000, true);
  EXPECT_EQ(bounded.getLength(), 63949u);
  EXPECT_EQ(bounded.getStatus(), &textCapTruncatedStatus());
  EXPECT_EQ(Text(big.c_str()).reserve(70000), &textTruncatedStatus());
}

// A capacity asked for in the constructor may exceed the cap, and append then fills it: 99999
// characters plus the terminator use the 100000 bytes. Append will not grow such a text further,
// so the next one adds nothing.
TEST(TextCap, StorageAboveTheCapIsKept) {
  Text t(uint32_t{100000});
  EXPECT_EQ(t.capacity(), 100000u);
  EXPECT_TRUE(t.isNull());
  const std::string big(99999, 'w');
  t.append(big.c_str());
  EXPECT_EQ(t.getLength(), 99999u);
  EXPECT_EQ(t.getStatus(), &successStatus());
  t.append("more");
  EXPECT_EQ(t.getLength(), 99999u);
  EXPECT_EQ(t.getStatus(), &textTruncatedStatus());
}

// With the last argument true, the given number of characters is copied. With false, copying stops
// at the terminator and the number only sizes the storage, hence "abc" in 20 bytes.
TEST(TextConstruction, StatusesAndStorage) {
  Text bounded("abcdefgh", 5, true);
  EXPECT_STREQ(bounded.chars(), "abcde");
  EXPECT_EQ(bounded.capacity(), 8u);
  Text unbounded("abc", 20, false);
  EXPECT_STREQ(unbounded.chars(), "abc");
  EXPECT_EQ(unbounded.capacity(), 20u);
  Text exact(uint32_t{50});
  EXPECT_EQ(exact.capacity(), 50u);
  EXPECT_EQ(exact.getStatus(), &nullStatus());

  // A copy starts with the success status whatever its source carries, NULL or a warning.
  Text null;
  Text copy(null);
  EXPECT_EQ(copy.getStatus(), &successStatus());
  Text warned("abc");
  warned.setStatus(textTruncatedStatus());
  EXPECT_EQ(Text(warned).getStatus(), &successStatus());

  EXPECT_EQ(emptyText().getLength(), 0u);
  EXPECT_EQ(emptyText().getStatus(), &nullStatus());
}

TEST(TextEditing, SetAssignAndNulls) {
  Text t("abc");
  t.setStatus(textTruncatedStatus());
  EXPECT_EQ(t.set("", 0), nullptr);
  EXPECT_EQ(t.getLength(), 0u);
  EXPECT_EQ(t.getStatus(), &successStatus());

  // The length decides how much is stored, so a zero byte in the middle survives; memcmp is needed
  // because a string comparison would stop there.
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_EQ(t.set(bytes, 3), nullptr);
  EXPECT_EQ(t.getLength(), 3u);
  EXPECT_EQ(std::memcmp(t.chars(), bytes, 3), 0);

  Text n;
  n.assign(static_cast<const char*>(nullptr));
  n.append(static_cast<const char*>(nullptr));
  EXPECT_TRUE(n.isNull());
  n.assign("");
  EXPECT_TRUE(n.isNull());  // nothing stored yet
  n = "x";
  EXPECT_EQ(n.getStatus(), &successStatus());

  // The source may lie inside the text's own storage. Appending itself gives "abab", appending
  // from position 1 adds "bab", and assigning from position 3 of "ababbab" leaves "bbab".
  Text self("ab");
  self.append(self);
  self.append(self.chars() + 1);
  EXPECT_STREQ(self.chars(), "ababbab");
  self.assign(self.chars() + 3);
  EXPECT_STREQ(self.chars(), "bbab");
  EXPECT_STREQ(Text("mIxEd 9z").toUpper().chars(), "MIXED 9Z");
}

// Case folding covers ASCII letters only, so the bytes E9 and C9 stay different.
TEST(TextCompare, CaseSensitiveAndInsensitive) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } noCase[] = {{"abc", "ABC", 0},  {"abc", "ABCD", -1}, {"abc", "AB", 1},   {"abc", "abd", -1},
                {"", "", 0},        {"", "a", -1},       {"\xe9", "\xc9", 1}, {"a_", "A_", 0}};
  for (const auto& c : noCase) {
    const int32_t r = Text(c.a).compareNoCase(c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
  EXPECT_EQ(Text("abc").compareNoCase(Text("ABCD")), -1);
  EXPECT_EQ(Text("abc").compareNoCase("AB"), 1);

  EXPECT_LT(Text("B").compare(Text("a")), 0);
  EXPECT_FALSE(Text("abc").isEqual(Text("ABC")));
  EXPECT_TRUE(Text("").isEqual(Text()));
  EXPECT_TRUE(Text("abc").isEqual(static_cast<const Object&>(Text("abc"))));
  // Against a value of another class both orderings are false, so neither result implies the
  // other.
  EXPECT_FALSE(Text("abc").greaterThan(Number(int32_t{1})));
  EXPECT_FALSE(Text("abc").lessThan(Number(int32_t{1})));
  EXPECT_TRUE(Text("b").greaterThan(Text("a")));
  EXPECT_EQ(Text("abc").compare("abd", 2), 0);
}

// The sign is the reverse of the C library's strcasecmp; callers that sort by it must allow for
// that.
TEST(TextCompare, AsciiFunctions) {
  EXPECT_EQ(strcasecmpAscii("select", "SELECT"), 0);
  EXPECT_GT(strcasecmpAscii("a", "b"), 0);  // the second's character minus the first's
  EXPECT_LT(strcasecmpAscii("ab", "a"), 0);
  EXPECT_NE(strcasecmpAscii("\xe9", "\xc9"), 0);
  EXPECT_EQ(strncasecmpAscii("sel", "SELECT", 3), 0);
  EXPECT_EQ(strncasecmpAscii("selx", "SELECT", 3), 0);
  EXPECT_EQ(strncasecmpAscii("SEL", "select", 10), 0);  // stops at the end of either text
  EXPECT_EQ(strncasecmpAscii("", "select", 6), 0);
  EXPECT_GT(strncasecmpAscii("DELETE", "select", 6), 0);
  EXPECT_EQ(strncasecmpAscii("abc", "xyz", 0), 0);
}

TEST(TextAccess, PositionsSearchAndHash) {
  Text t("abc");
  EXPECT_EQ(t.charPtrAt(1), t.chars() + 1);
  EXPECT_EQ(*t.charPtrAt(3), '\0');
  EXPECT_EQ(t.charPtrAt(3), t.chars() + 3);
  // Position 3 is the terminator and still inside the text. Past it, charPtrAt returns an empty
  // string held elsewhere instead of a pointer beyond the end.
  EXPECT_STREQ(t.charPtrAt(4), "");
  EXPECT_NE(t.charPtrAt(4), t.chars() + 4);
  EXPECT_EQ(t.index('b'), t.chars() + 1);
  EXPECT_EQ(t.index('\0'), t.chars() + 3);
  EXPECT_EQ(t.index('z'), nullptr);
  EXPECT_EQ(Text("aab1").span("ab"), 3u);

  // The hash is the length XORed with each four-byte group read low byte first. Leftover bytes
  // fill a word from the top down, so the "ef" of "abcdef" counts as 0x65660000.
  EXPECT_EQ(Text("").hash(), 0u);
  EXPECT_EQ(Text("a").hash(), 1u ^ 0x61000000u);
  EXPECT_EQ(Text("abcd").hash(), 4u ^ 0x64636261u);
  EXPECT_EQ(Text("abcdef").hash(), 6u ^ 0x64636261u ^ 0x65660000u);
}

// Buffer sizes include the terminator, so a size of 3 yields "he".
TEST(TextForms, StringsSubStringsAndRawData) {
  Text t("hello");
  char buf[16];
  EXPECT_STREQ(t.asString(buf, sizeof buf), "hello");
  EXPECT_STREQ(t.asString(buf, 3), "he");
  EXPECT_STREQ(t.asSubString(buf, 1, sizeof buf), "ello");
  EXPECT_STREQ(t.asSubString(buf, 3, 2), "l");
  EXPECT_STREQ(t.asSubString(buf, 5, sizeof buf), "");
  EXPECT_EQ(t.printLength(), 6u);
  // With a size of 0 not even a terminator may be written, so both guard bytes must survive.
  char guard[2] = {'g', 'g'};
  t.asString(guard + 1, 0);
  t.asSubString(guard + 1, 1, 0);
  EXPECT_EQ(guard[0], 'g');
  EXPECT_EQ(guard[1], 'g');

  EXPECT_EQ(t.dataLength(), 5u);
  EXPECT_EQ(t.dataLength(2), 2u);
  char raw[8] = {};
  t.copyData(raw, 3, 1);
  EXPECT_STREQ(raw, "ell");
  char* fresh = t.asNewString();
  EXPECT_STREQ(fresh, "hello");
  std::free(fresh);

  std::ostringstream out;
  out << t << '|' << Text();
  EXPECT_EQ(out.str(), "hello|");
}

// The value is the source and the argument the target: "abc" appended to "x" gives "xabc". A
// Number does not implement this and leaves its target untouched.
TEST(TextForms, AssignToAndAppendTo) {
  Text source("abc");
  Text target("x");
  Status* st = nullptr;
  EXPECT_EQ(source.appendTo(&target, &st), &target);
  EXPECT_STREQ(target.chars(), "xabc");
  EXPECT_EQ(st, &successStatus());
  source.assignTo(&target, &st);
  EXPECT_STREQ(target.chars(), "abc");

  Number n(int32_t{1});
  Text into("keep");
  EXPECT_EQ(n.appendTo(&into, &st), &into);
  EXPECT_EQ(st, &notImplementedStatus());
  EXPECT_STREQ(into.chars(), "keep");
}

TEST(TextClass, FactoryAndCopy) {
  const DatumClass* textClass = DatumClass::lookup("Text");
  ASSERT_EQ(textClass, &Text::desc());
  Ref<Datum> made = Ref<Datum>::adopt(textClass->make("made"));
  EXPECT_STREQ(static_cast<Text*>(made.get())->chars(), "made");
  EXPECT_EQ(made->getStatus(), &successStatus());
  // newValue() makes an empty value of the same class, not a copy, so the "x" is not carried over.
  Ref<Datum> fresh = Ref<Datum>::adopt(Text("x").newValue());
  EXPECT_TRUE(fresh->isNull());
  EXPECT_EQ(Text().dataType(), 9);
  EXPECT_EQ(Text().typeRank(), 6);
}

// A text class that keeps storage between objects moves the heap block out of one text and
// into another.
class StorageKeeper : public Text {
 public:
  using Text::adoptHeapBlock;
  using Text::HeapBlock;
  using Text::takeHeapBlock;
};

// After takeHeapBlock the source is empty and back on its inline buffer, so the returned struct is
// what keeps the block reachable until another text adopts it. An inline text has no block to give
// and returns null.
TEST(TextStorage, HeapBlockMovesOutAndIntoAnotherText) {
  StorageKeeper inlineText;
  EXPECT_EQ(inlineText.takeHeapBlock().block, nullptr);

  StorageKeeper source;
  source.append("more than eight characters");
  const char* storage = source.chars();
  const StorageKeeper::HeapBlock taken = source.takeHeapBlock();
  EXPECT_EQ(taken.block, storage);
  EXPECT_EQ(taken.capacity, 32u);
  EXPECT_EQ(source.capacity(), Text::kInlineCapacity);
  EXPECT_STREQ(source.chars(), "");

  // The receiver's own heap block is freed; it is left empty in the adopted one.
  StorageKeeper target;
  target.append("another long text to hold");
  target.adoptHeapBlock(taken);
  EXPECT_EQ(target.chars(), storage);
  EXPECT_EQ(target.capacity(), 32u);
  EXPECT_EQ(target.getLength(), 0u);
  EXPECT_STREQ(target.chars(), "");
}

}  // namespace
