/*
 * Exercises a byte value that either owns its block, which grows by a replaceable policy, or wraps
 * a caller's memory, which is never enlarged. Writes go through append, writeAt and the setters,
 * and the results are read back as raw bytes, as hexadecimal text or as the message the value is
 * sent as. Each write or read answers with the count of bytes actually moved, so a short count is
 * how a full block or the end of the data shows. The tests build their own values and share no
 * state, so their order does not matter.
 */
#include "value/binary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "value/nildatum.h"
#include "value/text.h"
#include "valuebytes.h"
#include "valuetest.h"

namespace {

using valuebytes::bytesOf;
using valuebytes::message;

// `size` is the room offered to asSubString, including its terminator, so 5 is needed for two
// bytes. The '#' filling makes characters that were never written visible, and the returned string
// stops at the first zero.
std::string hexText(const Binary& b, uint32_t size, uint32_t flags = 0, uint32_t start = 0) {
  std::vector<char> buf(size + 1, '#');
  b.asSubString(buf.data(), start, size, nullptr, flags);
  return buf.data();
}

TEST(Binary, GrowthPolicy) {
  struct Case {
    uint32_t n;
    uint32_t size;
  };
  // Steps get coarser as sizes rise, and the edges are not alike: 255 skips past 256 to 288 and
  // 65535 goes on to 98304, while 767 and 32767 stop at the next multiple, 768 and 32768.
  const Case cases[] = {{0, 32},        {30, 32},       {31, 64},       {100, 128},
                        {255, 288},     {256, 512},     {767, 768},     {1024, 2048},
                        {32767, 32768}, {32768, 65536}, {40000, 65536}, {65535, 98304}};
  for (const Case& c : cases) EXPECT_EQ(Binary::growSize(c.n), c.size) << c.n;
  // The largest count is answered with itself; rounding it up would wrap to a tiny block.
  EXPECT_EQ(Binary::growSize(UINT32_MAX), UINT32_MAX);
}

TEST(Binary, OwningValuesGrow) {
  Binary b;
  EXPECT_EQ(b.size(), 64u);
  EXPECT_EQ(b.length(), 0u);
  const std::vector<uint8_t> bytes(40000, 0x5A);
  // 100 bytes exceed the initial 64, so the block becomes growSize(100) = 128. The next append
  // brings the total to 40000, for which the policy gives 65536.
  EXPECT_EQ(b.append(bytes.data(), 100), 100u);
  EXPECT_EQ(b.size(), 128u);
  EXPECT_EQ(b.append(bytes.data(), 39900), 39900u);
  EXPECT_EQ(b.size(), 65536u);
  EXPECT_EQ(b.length(), 40000u);
}

TEST(Binary, WritesFillGapsAndNeverWrap) {
  Binary b;
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(b.writeAt(abc, 10, 3), 3u);
  EXPECT_EQ(b.length(), 13u);
  uint8_t out[13];
  // The 0xEE filling proves that the zeros checked below were copied out of the value.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(b.readFromStart(out, 13), 13u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[10], 'a');
  // A grown block beyond a gap is zero-filled as well.
  EXPECT_EQ(b.writeAt(abc, 200, 1), 1u);
  // The gap runs from the old length 13 up to offset 199, which is 187 bytes.
  uint8_t gap[187];
  EXPECT_EQ(b.readAt(gap, 13, sizeof gap), sizeof gap);
  for (uint8_t g : gap) EXPECT_EQ(g, 0);
  // An offset and count whose sum leaves 32 bits write nothing and do not wrap around.
  EXPECT_EQ(b.writeAt(abc, UINT32_MAX - 1, 3), 0u);
  EXPECT_EQ(b.length(), 201u);
}

TEST(Binary, WrappedMemoryIsCutNotGrown) {
  uint8_t memory[4] = {1, 2, 3, 4};
  Binary wrapped(memory, 4, false);
  EXPECT_FALSE(wrapped.owns());
  const uint8_t six[] = {9, 9, 9, 9, 9, 9};
  // Only offsets 2 and 3 lie inside the four wrapped bytes, so two of the six are written,
  // straight into the caller's array. At offset 4 nothing fits.
  EXPECT_EQ(wrapped.writeAt(six, 2, 6), 2u);
  EXPECT_EQ(memory[3], 9);
  EXPECT_EQ(wrapped.writeAt(six, 4, 1), 0u);
  EXPECT_EQ(wrapped.size(), 4u);
  EXPECT_EQ(wrapped.length(), 4u);
}

TEST(Binary, CopiesOwnTheirBytes) {
  const uint8_t bytes[] = {1, 2, 3};
  auto original = Ref<Binary>::adopt(new Binary(bytes, 3, true));
  auto copy = Ref<Binary>::adopt(static_cast<Binary*>(original->shallowCopy()));
  EXPECT_TRUE(copy->owns());
  EXPECT_NE(copy->dataPtr(), original->dataPtr());
  // Drops the test's reference to the original; the copy must still be readable from its own
  // block.
  original = {};
  uint8_t out[3];
  EXPECT_EQ(copy->readFromStart(out, 3), 3u);
  EXPECT_EQ(out[2], 3);
  // A copy of wrapped memory has a block of its own too.
  uint8_t memory[2] = {7, 8};
  const Binary wrapped(memory, 2, false);
  const Binary ownCopy(wrapped);
  EXPECT_TRUE(ownCopy.owns());
  EXPECT_NE(ownCopy.dataPtr(), memory);
}

TEST(Binary, SettersWriteNativeBytesAtTheStart) {
  Binary b;
  EXPECT_EQ(b.set(int32_t{0x01020304}), nullptr);
  EXPECT_EQ(b.length(), 4u);
  EXPECT_EQ(hexText(b, 20), "04030201");
  const std::vector<uint8_t> ten(10, 0xFF);
  Binary longer(ten.data(), 10, true);
  // A setter overwrites from the start but never shortens: four bytes become zero and the six 0xFF
  // behind them stay, so the length is still 10.
  longer.set(uint32_t{0});
  EXPECT_EQ(longer.length(), 10u);
  EXPECT_EQ(hexText(longer, 40), "00000000FFFFFFFFFFFF");
  b.set(2.0);
  EXPECT_EQ(hexText(b, 20), "0000000000000040");
  b.set("xy", 2);
  EXPECT_EQ(hexText(b, 7), "787900");
}

TEST(Binary, HexadecimalText) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  const Binary b(bytes, 2, true);
  EXPECT_EQ(hexText(b, 5), "0AFF");
  // Room for three digits holds one whole byte, and by default the odd place is left unused.
  // kKeepHalfByte fills it with the first digit of the next byte, while kOddDigits drops the
  // leading digit of the value.
  EXPECT_EQ(hexText(b, 4), "0A");
  EXPECT_EQ(hexText(b, 4, Binary::kKeepHalfByte), "0AF");
  EXPECT_EQ(hexText(b, 5, Binary::kOddDigits), "AFF");
  EXPECT_EQ(hexText(b, 5, 0, 1), "FF");
  EXPECT_EQ(hexText(b, 5, 0, 2), "");
  EXPECT_EQ(hexText(b, 1), "");
  EXPECT_EQ(b.printLength(), 5u);
  EXPECT_EQ(b.printLength(nullptr, Binary::kOddDigits), 4u);
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(Binary(three, 3, true).printLength(), 7u);
  std::ostringstream printed;
  printed << b;
  EXPECT_NE(printed.str().find("Binary Datum"), std::string::npos);
}

TEST(Binary, RawDataAndOrder) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  Binary b(bytes, 5, true);
  EXPECT_EQ(b.dataLength(), 5u);
  EXPECT_EQ(b.dataLength(2), 2u);
  uint8_t out[2] = {0, 0};
  // The offset comes last here but second in readAt: this copies 2 bytes from offset 3, and the
  // readAt below starts at the very end and so yields 0.
  b.copyData(out, 2, 3);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(b.readAt(out, 5, 2), 0u);
  const Binary small(1);
  const Binary large(300);
  EXPECT_TRUE(large.greaterThan(small));
  EXPECT_TRUE(small.lessThan(large));
  EXPECT_TRUE(large.greaterThan(Text("abc")));
  // With equal leading bytes the longer value is the greater one.
  EXPECT_EQ(b.compare(Binary(bytes, 3, true)), 1);
  EXPECT_EQ(b.compare(Binary(bytes, 5, true)), 0);
  EXPECT_EQ(b.compare(nilDatum()), 1);
}

TEST(BinaryXIO, BodiesAndRoundTrips) {
  // Type code 28, escaped in one byte.
  EXPECT_EQ(bytesOf(*Ref<Binary>::adopt(new Binary)), message({0xD6, 28, 0}));
  // Bytes such as 0x00 and 0xFF are put into the message unchanged, with no escaping.
  const uint8_t bytes[] = {0x00, 0xFF, '@', 0x0A};
  auto value = Ref<Binary>::adopt(new Binary(bytes, 4, true));
  EXPECT_EQ(bytesOf(*value), message({0xD6, 28, 2, 0x25, 0x00, 0xFF, '@', 0x0A, 0}));
  Ref<Object> read = valuetest::roundTrip(*value);
  ASSERT_TRUE(read && read->isA() == &Binary::desc());
  auto& back = static_cast<Binary&>(*read);
  EXPECT_EQ(back.length(), 4u);
  EXPECT_EQ(std::memcmp(back.dataPtr(), bytes, 4), 0);
  // The received block is the value's own and still grows.
  EXPECT_EQ(back.append(bytes, 4), 4u);
  EXPECT_EQ(back.length(), 8u);
}

TEST(Binary, SetLengthGrowsWithZerosAndStopsAtAFixedBlock) {
  Binary b;
  const uint8_t abc[] = {'a', 'b', 'c'};
  b.append(abc, 3);
  EXPECT_EQ(b.setLength(100), &successStatus());
  EXPECT_EQ(b.length(), 100u);
  EXPECT_EQ(b.size(), 128u);
  std::vector<uint8_t> out(100, 0xEE);
  EXPECT_EQ(b.readFromStart(out.data()), 100u);
  EXPECT_EQ(out[2], 'c');
  for (size_t i = 3; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
  // Shortening changes only the length; the 128-byte block is kept for later growth.
  b.setLength(2);
  EXPECT_EQ(b.length(), 2u);
  EXPECT_EQ(b.size(), 128u);

  uint8_t memory[4] = {1, 2, 3, 4};
  Binary wrapped(memory, 4, false);
  wrapped.setLength(1);
  wrapped.setLength(10);
  EXPECT_EQ(wrapped.length(), 4u);
  EXPECT_EQ(memory[1], 2);  // the caller's bytes stay as they are
}

TEST(Binary, GrowthPolicySetting) {
  const std::vector<uint8_t> bytes(200, 0x5A);
  Binary fixed;
  fixed.setGrowSize(nullptr);
  // Without a policy the block stays at its initial 64 bytes, so an append is cut short and
  // setLength stops there too.
  EXPECT_EQ(fixed.append(bytes.data(), 100), 64u);
  fixed.setLength(100);
  EXPECT_EQ(fixed.length(), 64u);

  Binary exact;
  exact.setGrowSize([](uint32_t n) { return n; });
  exact.append(bytes.data(), 100);
  EXPECT_EQ(exact.size(), 100u);
  // A copy keeps the policy of the value it was made from.
  EXPECT_EQ(Binary(exact).growSizePolicy(), exact.growSizePolicy());
  EXPECT_EQ(Binary(fixed).growSizePolicy(), nullptr);

  // A policy that answers less than asked for still gets the bytes asked for.
  Binary stingy;
  stingy.setGrowSize([](uint32_t) { return 1u; });
  // The policy's answer of 1 is raised to the 200 bytes needed; used as it is, it would leave a
  // block too small for the copy.
  EXPECT_EQ(stingy.append(bytes.data(), 200), 200u);
  EXPECT_EQ(stingy.size(), 200u);
}

TEST(Binary, EmptyEqualityAndChainedAppend) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  const uint8_t abd[] = {'a', 'b', 'd'};
  Binary b;
  EXPECT_EQ(&b.add(abc, 2).add(abc + 2, 1), &b);
  EXPECT_TRUE(b.sameBytes(Binary(abc, 3, true)));
  EXPECT_FALSE(b.sameBytes(Binary(abd, 3, true)));
  EXPECT_FALSE(b.sameBytes(Binary(abc, 2, true)));
  b.empty();
  EXPECT_EQ(b.length(), 0u);
  // Emptying resets the length but keeps the block.
  EXPECT_EQ(b.size(), 64u);
  EXPECT_TRUE(b.sameBytes(Binary()));
  EXPECT_EQ(binaryTruncatedStatus().code(), 0x30030003u);
  EXPECT_EQ(binaryTruncatedStatus().severity(), 3);
}

}  // namespace
