/*
 * Tests an array of fixed-size raw elements whose behaviour comes from a table of operations: how
 * an element is made, dropped, copied, written to a stream and read back. Most tests use int32
 * elements whose callbacks count their calls in one global, which the fixture clears before each
 * test. The suite registers a prototype under its own type code before any test, so that the
 * stream reader can create such an array from a message. The streaming tests then compare literal
 * bytes and feed malformed bodies to the reader.
 */
#include "object/memarray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "object/status.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Elements of int32 values that count their constructions and destructions and stream as
// tag 2 with an int32 token.
struct Counters {
  int constructed = 0;
  int destroyed = 0;
};
// Global because the callbacks are plain functions without captures and have no other place to
// report to.
Counters counters;

// Not zero, so that a constructed element can be told from one that was merely zero-filled.
constexpr int32_t kFilled = 7;

const MemArrayOps kIntOps = {
    .construct =
        [](void* e) {
          ++counters.constructed;
          std::memcpy(e, &kFilled, sizeof kFilled);
        },
    .destroy = [](void*) { ++counters.destroyed; },
    .copyFrom =
        [](void* e, const MemArray& source, uint32_t index) {
          // at() answers null past the end of the source, which turns a bad index into a refused
          // copy.
          const void* from = source.at(index);
          if (!from) return false;
          std::memcpy(e, from, sizeof(int32_t));
          return true;
        },
    .storeXIO =
        [](const void* e, XIO& xio) {
          int32_t value;
          std::memcpy(&value, e, sizeof value);
          // The element's tag goes before its value, and a failed tag write stops the value from
          // being written.
          return xio.writeTag(MemArray::kElementTag) && xio.writeInt32(value);
        },
    .readXIO =
        [](void* e, XIO& xio, uint8_t tag) {
          // Any tag other than the element tag is refused before a byte of the value is read.
          if (tag != MemArray::kElementTag) return xio.badAttribute();
          int32_t value;
          if (!xio.readInt32(&value)) return false;
          std::memcpy(e, &value, sizeof value);
          return true;
        },
};

// Type code 14 is unused by the server: the test array registers its prototype there.
constexpr int32_t kTestCode = 14;

// The index must be below count(): at() gives null beyond it, and this helper does not check.
int32_t valueAt(const MemArray& array, uint32_t i) {
  int32_t value;
  std::memcpy(&value, array.at(i), sizeof value);
  return value;
}

void setAt(MemArray& array, uint32_t i, int32_t value) { ASSERT_TRUE(array.put(i, &value)); }

class MemArrayTest : public testing::Test {
 protected:
  // Runs once for the whole suite. The prototype is an empty array that already has the right
  // element size and operations.
  static void SetUpTestSuite() { XIORegistry::put(new MemArray(4, &kIntOps, 0, kTestCode), kTestCode); }
  void SetUp() override { counters = {}; }
};

// With elements of size 0, asking for 5 and then for 100 succeeds, but the count stays 0 and
// nothing is constructed.
TEST_F(MemArrayTest, ZeroElementSizeHoldsNothing) {
  MemArray empty(0, &kIntOps, 5, -1);
  EXPECT_TRUE(empty.resize(100));
  EXPECT_EQ(empty.count(), 0u);
  EXPECT_EQ(empty.at(0), nullptr);
  EXPECT_EQ(counters.constructed, 0);
}

// From 3 to 5 constructs two more, 5 in total. Down to 1 destroys four, and down to 0 the fifth,
// so both counters end at 5.
TEST_F(MemArrayTest, ResizeConstructsAndDestroysTheTail) {
  MemArray array(4, &kIntOps, 3, -1);
  EXPECT_EQ(counters.constructed, 3);
  EXPECT_EQ(valueAt(array, 2), kFilled);
  EXPECT_TRUE(array.resize(3, true));
  EXPECT_EQ(counters.constructed, 3);
  EXPECT_EQ(valueAt(array, 2), kFilled);

  EXPECT_TRUE(array.resize(5));
  EXPECT_EQ(counters.constructed, 5);
  EXPECT_TRUE(array.resize(1));
  EXPECT_EQ(counters.destroyed, 4);
  EXPECT_EQ(array.count(), 1u);
  EXPECT_EQ(array.at(1), nullptr);
  EXPECT_TRUE(array.resize(0));
  EXPECT_EQ(counters.destroyed, 5);
  EXPECT_EQ(array.at(0), nullptr);
}

// An array whose elements are made and dropped by the run (a table's cells) passes every run to
// one call, and its destruction drops each element once without making it again.
TEST_F(MemArrayTest, RunOperationsTakeEveryRunInOneCall) {
  struct Runs {
    std::vector<uint32_t> constructed, destroyed;
  };
  // Static, so that the lambdas can use it without a capture and still convert to function
  // pointers. It outlives the test, hence the reset on the next line.
  static Runs runs;
  runs = {};
  MemArrayOps ops = kIntOps;
  ops.constructMany = [](void* first, uint32_t count) {
    runs.constructed.push_back(count);
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(static_cast<int32_t*>(first) + i, &kFilled, sizeof kFilled);
  };
  ops.destroyMany = [](void*, uint32_t count) { runs.destroyed.push_back(count); };
  {
    // Making 3 and growing to 7 gives runs of 3 and 4. Shrinking to 5 drops a run of 2, and the
    // destructor drops the remaining 5 in one call.
    MemArray array(4, &ops, 3, -1);
    EXPECT_TRUE(array.resize(7));
    EXPECT_EQ(valueAt(array, 6), kFilled);
    EXPECT_TRUE(array.resize(5));
    EXPECT_EQ(runs.constructed, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(runs.destroyed, (std::vector<uint32_t>{2}));
  }
  EXPECT_EQ(runs.constructed, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(runs.destroyed, (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(counters.constructed + counters.destroyed, 0) << "the single operations unused";

  // Without run operations the destruction drops each element once and makes none again.
  { MemArray array(4, &kIntOps, 3, -1); }
  EXPECT_EQ(counters.constructed, 3);
  EXPECT_EQ(counters.destroyed, 3);
}

TEST_F(MemArrayTest, NullConstructZeroFills) {
  // Without an operations table new elements are zero bytes. The element size of 3 shows that no
  // word size is assumed.
  MemArray array(3, nullptr, 2, -1);
  const uint8_t zero[3] = {};
  EXPECT_EQ(std::memcmp(array.at(1), zero, 3), 0);
  const uint8_t odd[3] = {1, 2, 3};
  EXPECT_TRUE(array.put(1, odd));
  EXPECT_EQ(std::memcmp(array.at(1), odd, 3), 0);
  // Index 2 is one past the end, and a null source is refused as well.
  EXPECT_FALSE(array.put(2, odd));
  EXPECT_FALSE(array.put(0, nullptr));
}

TEST_F(MemArrayTest, SizesThatDoNotFitAreRefusedAndKeepTheElements) {
  MemArray array(4, &kIntOps, 2, -1);
  setAt(array, 1, 99);
  // 0xFFFFFFFF elements of 4 bytes would take 17179869180 bytes, more than 32 bits can express.
  // The refusal has to come before the existing elements are touched.
  EXPECT_FALSE(array.resize(0xFFFFFFFF));
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(valueAt(array, 1), 99);
}

TEST_F(MemArrayTest, RemoveRangeMovesTheRestDownAndClampsToTheEnd) {
  MemArray array(4, &kIntOps, 5, -1);
  for (uint32_t i = 0; i < 5; ++i) setAt(array, i, static_cast<int32_t>(i));
  // 0 1 2 3 4 without the two elements from index 1 leaves 0 3 4. The later calls ask for too many
  // elements, which stops at the end, and start past the end, which changes nothing.
  array.removeRange(1, 2);
  ASSERT_EQ(array.count(), 3u);
  EXPECT_EQ(valueAt(array, 0), 0);
  EXPECT_EQ(valueAt(array, 1), 3);
  EXPECT_EQ(valueAt(array, 2), 4);
  array.removeRange(1, 100);
  EXPECT_EQ(array.count(), 1u);
  array.removeRange(5, 1);
  EXPECT_EQ(array.count(), 1u);
}

TEST_F(MemArrayTest, InsertAtMovesTheRestUp) {
  MemArray array(4, &kIntOps, 3, -1);
  for (uint32_t i = 0; i < 3; ++i) setAt(array, i, static_cast<int32_t>(i));
  // Two new elements at index 1 turn 0 1 2 into 0 7 7 1 2, where 7 is the constructed value.
  ASSERT_TRUE(array.insertAt(1, 2));
  ASSERT_EQ(array.count(), 5u);
  const int32_t expected[] = {0, kFilled, kFilled, 1, 2};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(valueAt(array, i), expected[i]) << i;
  ASSERT_TRUE(array.insertAt(0, 1));
  EXPECT_EQ(valueAt(array, 0), kFilled);
  EXPECT_EQ(valueAt(array, 1), 0);
  ASSERT_TRUE(array.insertAt(6, 1));  // at the end: appends
  EXPECT_EQ(valueAt(array, 6), kFilled);
  // An index equal to the count appends, but 8 is beyond the count of 7 and is refused.
  EXPECT_FALSE(array.insertAt(8, 1));
  EXPECT_EQ(array.count(), 7u);
}

TEST_F(MemArrayTest, ReinitializeTakesAnotherElementKind) {
  MemArray array(0, nullptr, 3, -1);
  EXPECT_EQ(array.count(), 0u);
  ASSERT_TRUE(array.reinitialize(4, &kIntOps, 2, kTestCode));
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array.elementSize(), 4u);
  EXPECT_EQ(array.xioTypeCode(), kTestCode);
  EXPECT_EQ(valueAt(array, 1), kFilled);
  // Cleared here, so that only the two elements dropped by the next call are counted.
  counters = {};
  ASSERT_TRUE(array.reinitialize(0, nullptr, 5, -1));
  EXPECT_EQ(counters.destroyed, 2);
  EXPECT_EQ(array.count(), 0u);
}

TEST_F(MemArrayTest, MoveResetAndCopyElement) {
  MemArray array(4, &kIntOps, 3, -1);
  setAt(array, 0, 11);
  // A move leaves a newly constructed value at the source: 11 goes to index 2 and index 0 reads 7
  // again. Moving an element onto itself succeeds, and a target outside the array fails.
  EXPECT_TRUE(array.moveElement(0, 2));
  EXPECT_EQ(valueAt(array, 2), 11);
  EXPECT_EQ(valueAt(array, 0), kFilled);
  EXPECT_TRUE(array.moveElement(1, 1));
  EXPECT_FALSE(array.moveElement(0, 3));

  array.resetAt(2);
  EXPECT_EQ(valueAt(array, 2), kFilled);

  MemArray other(4, &kIntOps, 1, -1);
  setAt(other, 0, 5);
  EXPECT_TRUE(array.copyElementFrom(1, other, 0));
  EXPECT_EQ(valueAt(array, 1), 5);
  EXPECT_FALSE(array.copyElementFrom(1, other, 1));
}

TEST_F(MemArrayTest, CopyIsBytewiseAndSwapExchangesStorage) {
  MemArray array(4, &kIntOps, 2, -1);
  setAt(array, 1, 42);
  MemArray copy(array);
  EXPECT_EQ(valueAt(copy, 1), 42);
  EXPECT_NE(copy.at(1), array.at(1));

  MemArray bigger(4, &kIntOps, 4, -1);
  array.swap(bigger);
  EXPECT_EQ(array.count(), 4u);
  EXPECT_EQ(valueAt(bigger, 1), 42);
  MemArray otherSize(8, &kIntOps, 1, -1);
  // The element sizes differ (4 and 8), so the swap does nothing and the count remains 4 instead
  // of becoming 1.
  array.swap(otherSize);
  EXPECT_EQ(array.count(), 4u);
}

TEST_F(MemArrayTest, CopySharesCountedPointersWithoutNewReferences) {
  // With every callback null, the arrays treat the pointers as bytes and neither add nor release
  // references.
  const MemArrayOps pointerOps = {};
  MemArray array(sizeof(Status*), &pointerOps, 1, -1);
  Status* status = ErrorStatus::create(0x40020016, true, "DATUMERR", "x");
  ASSERT_TRUE(array.put(0, &status));
  MemArray copy(array);
  Status* copied;
  std::memcpy(&copied, copy.at(0), sizeof copied);
  EXPECT_EQ(copied, status);
  EXPECT_EQ(status->refCount(), 1);
  // The two arrays hold the pointer without a reference of their own, so this one release balances
  // create().
  status->release();
}

// 0x0E is the type code 14 and 0x00 the end tag. An array of three elements without a store
// operation writes the same bytes: not even its count appears.
TEST_F(MemArrayTest, EmptyOrUnstreamableArraysWriteTheEndTagOnly) {
  Ref<MemArray> empty = Ref<MemArray>::adopt(new MemArray(4, &kIntOps, 0, kTestCode));
  EXPECT_EQ(writeXIOMessage(empty.get()).bytes, (Bytes{0x03, 0xD6, 0x0E, 0x00}));
  const MemArrayOps noStore = {};
  Ref<MemArray> silent = Ref<MemArray>::adopt(new MemArray(4, &noStore, 3, kTestCode));
  EXPECT_EQ(writeXIOMessage(silent.get()).bytes, (Bytes{0x03, 0xD6, 0x0E, 0x00}));
}

TEST_F(MemArrayTest, RoundTripFillsElementsInOrder) {
  Ref<MemArray> array = Ref<MemArray>::adopt(new MemArray(4, &kIntOps, 3, kTestCode));
  for (uint32_t i = 0; i < 3; ++i) setAt(*array, i, static_cast<int32_t>(100 + i));
  XIOWriteResult written = writeXIOMessage(array.get());
  // After the type code, tag 01 brings the count as token 02 and four bytes, highest first. Each
  // element then starts with its own tag 02, followed by the int32 token, also 02, and the value.
  // The final 00 ends the object.
  const Bytes expected = {0x03, 0xD6, 0x0E, 0x01, 0x02, 0, 0, 0, 3,
                          0x02, 0x02, 0, 0, 0, 100, 0x02, 0x02, 0, 0, 0, 101,
                          0x02, 0x02, 0, 0, 0, 102, 0x00};
  EXPECT_EQ(written.bytes, expected);

  XIOReadResult read = readXIOMessage(written.bytes);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  auto* back = dynamic_cast<MemArray*>(read.object.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(valueAt(*back, i), static_cast<int32_t>(100 + i));
}

TEST_F(MemArrayTest, HostileBodiesAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t code;
  };
  // The count is checked against its sign, the elements that follow and the memory it needs. FF FF
  // FF FF is -1; 00 0F 42 40 announces 1000000 elements but one follows; 7F FF FF FF would take
  // 8589934588 bytes and gets a code of its own. An element without a counted place for it fails
  // on arrival.
  const Case cases[] = {
      {"element before any count", {0x03, 0xD6, 0x0E, 0x02, 0x02, 0, 0, 0, 1, 0x00}, 0x70200009},
      {"element beyond the count",
       {0x03, 0xD6, 0x0E, 0x01, 0x00, 1, 0x02, 0x02, 0, 0, 0, 1, 0x02, 0x02, 0, 0, 0, 2, 0x00},
       0x70200009},
      {"negative count", {0x03, 0xD6, 0x0E, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0x7020000A},
      {"fewer elements than announced",
       {0x03, 0xD6, 0x0E, 0x01, 0x02, 0x00, 0x0F, 0x42, 0x40, 0x02, 0x02, 0, 0, 0, 1, 0x00},
       0x7020000A},
      {"count too large to hold", {0x03, 0xD6, 0x0E, 0x01, 0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0x00},
       0x701C0001},
  };
  for (const Case& c : cases) {
    XIOReadResult read = readXIOMessage(c.bytes);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.statusCode, c.code) << c.what;
  }
}

}  // namespace
