/*
 * Checks how buffers with a cursor take and hand out bytes, what happens when a value meets the
 * end of the room, and how a pool lends buffers out. In the output tests a flush callback empties
 * the buffer in the middle of a put; in the input tests a refill callback points the get at
 * another buffer. Long blocks can bypass the buffer through direct callbacks. The helper structs
 * record what these callbacks receive and pass their own address as the context, so they must stay
 * in place while a buffer may call them. The later tests follow buffers from the pool to a list
 * and back, on one thread and on several.
 */
#include "stream/iobuf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <future>
#include <latch>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "object/class.h"
#include "object/status.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes from the base up to the cursor. Bytes that a test skipped with setCursor() are
// included, and their contents are not defined by any put.
Bytes placed(const IOBuf& buffer) { return Bytes(buffer.base(), buffer.base() + buffer.position()); }

// A flush callback that keeps what the buffer held and rewinds it, like a channel's flush.
struct Flusher {
  // One copy per flush, taken before the rewind.
  std::vector<Bytes> sent;
  // What the buffer says is still to be placed after the flush: 2 for a four-byte value of which
  // two bytes fitted, 0 when the flush follows a complete put.
  std::vector<uint32_t> remaining;
  // Handed back by call(); a test sets a failure here to see the put stop.
  int32_t result = IOBuf::kDone;

  static int32_t call(IOBuf** buffer, void* context, uint32_t remaining) {
    auto* self = static_cast<Flusher*>(context);
    // Has to come before the rewind, because placed() reads up to the cursor and would find
    // nothing at 0.
    self->sent.push_back(placed(**buffer));
    self->remaining.push_back(remaining);
    (*buffer)->setCursor(0);
    // The buffer pointer is left as it was, so the put goes on at the start of the same buffer.
    return self->result;
  }
  IOBufCallback callback() { return {&Flusher::call, this}; }
};

// A direct callback that records the blocks it is handed.
struct DirectSink {
  std::vector<Bytes> blocks;
  // Reports the whole block as taken through the done count. The bytes are copied because the
  // tests compare them after the put has returned.
  static int32_t call(const uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t, void* context) {
    static_cast<DirectSink*>(context)->blocks.emplace_back(bytes, bytes + count);
    *done = count;
    return IOBuf::kDone;
  }
  IOBufDirectOut direct() { return {&DirectSink::call, this}; }
};

TEST(IOBuf, PositionsAreClampedToTheCapacity) {
  IOBuf buffer(4096, true);
  // The window end of 10000 is cut to the capacity of 4096, and so is the cursor below; room() is
  // then 0 instead of wrapping below zero.
  buffer.setWindow(0, 10000);
  EXPECT_EQ(buffer.limit(), 4096u);
  buffer.setCursor(5000);
  EXPECT_EQ(buffer.position(), 4096u);
  EXPECT_EQ(buffer.room(), 0u);
  // The arguments are capacity, soft end, limit and position; both ends of 100 are cut to 64.
  IOBufOut out(64, 100, 100, 0);
  EXPECT_EQ(out.softEnd(), 64u);
  EXPECT_EQ(out.limit(), 64u);
}

TEST(IOBuf, ValuesArePlacedInTheByteOrderAsked) {
  IOBuf buffer(32, true);
  EXPECT_EQ(buffer.putInt32(0x01020304, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(buffer.putInt32(0x01020304, {}, std::endian::little), IOBuf::kDone);
  EXPECT_EQ(buffer.putInt16(0x0A0B, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(buffer.putDouble(1.0, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(buffer.putFloat(1.5f, {}, std::endian::little), IOBuf::kDone);
  // 22 bytes in all: 4 + 4 + 2 + 8 + 4. 1.0 is 3F F0 and six zeros in big-endian order, and 1.5f
  // is 3F C0 00 00, which reversed starts with two zeros; hence the run of eight zeros.
  EXPECT_EQ(placed(buffer), (Bytes{1, 2, 3, 4, 4, 3, 2, 1, 0x0A, 0x0B, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0xC0, 0x3F}));

  // Reads the same storage with the limit at the 22 bytes written, not at the capacity of 32. That
  // is why getByte() finds no room at the end although ten bytes of storage follow.
  IOBuf input(buffer.base(), 32, buffer.position(), 0);
  uint32_t word;
  uint16_t half;
  double real;
  float single;
  EXPECT_EQ(input.getInt32(&word, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(word, 0x01020304u);
  EXPECT_EQ(input.getInt32(&word, {}, std::endian::little), IOBuf::kDone);
  EXPECT_EQ(word, 0x01020304u);
  EXPECT_EQ(input.getInt16(&half, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(half, 0x0A0B);
  EXPECT_EQ(input.getDouble(&real, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(real, 1.0);
  EXPECT_EQ(input.getFloat(&single, {}, std::endian::little), IOBuf::kDone);
  EXPECT_EQ(single, 1.5f);
  uint8_t byte;
  EXPECT_EQ(input.getByte(&byte), IOBuf::kNoRoom);
}

TEST(IOBuf, ValueSplitAcrossAFlush) {
  IOBuf buffer(8, true);
  // Two of eight places are left, so bytes 1 and 2 go before the flush and 3 and 4 after it, at
  // the start of the rewound buffer.
  buffer.setCursor(6);
  Flusher flusher;
  EXPECT_EQ(buffer.putInt32(0x01020304, flusher.callback(), std::endian::big), IOBuf::kDone);
  ASSERT_EQ(flusher.sent.size(), 1u);
  EXPECT_EQ(flusher.remaining, std::vector<uint32_t>{2});
  // The first six bytes were skipped, not put, so any value is accepted there.
  EXPECT_THAT(flusher.sent[0], testing::ElementsAre(testing::_, testing::_, testing::_, testing::_,
                                                     testing::_, testing::_, 1, 2));
  EXPECT_EQ(placed(buffer), (Bytes{3, 4}));
}

TEST(IOBuf, NoRoomWithoutCallbackPlacesNothing) {
  IOBuf buffer(8, true);
  buffer.setCursor(6);
  // Four bytes are asked for and two are free. Without a callback the put is refused as a whole
  // and the cursor stays at 6, so no half value is left behind.
  EXPECT_EQ(buffer.putInt32(1, {}, std::endian::big), IOBuf::kNoRoom);
  EXPECT_EQ(buffer.lastResult(), IOBuf::kNoRoom);
  EXPECT_EQ(buffer.position(), 6u);
  // Starts at 7 so that the 0 expected below proves that a failed get still sets the count.
  uint32_t done = 7;
  const uint8_t block[4] = {};
  EXPECT_EQ(buffer.putBlock(block, 4, {}), IOBuf::kNoRoom);
  EXPECT_EQ(buffer.skip(3), IOBuf::kNoRoom);
  // With false the new buffer has nothing to read, whereas true above gave one with room for puts.
  IOBuf input(8, false);
  uint8_t into[4];
  EXPECT_EQ(input.getBlock(into, 4, &done, {}), IOBuf::kNoRoom);
  EXPECT_EQ(done, 0u);
}

TEST(IOBuf, FailingCallbackStopsThePut) {
  IOBuf buffer(8, true);
  // One place is left, so the second byte needs the flush; its failure becomes both the put's
  // result and lastResult().
  buffer.setCursor(7);
  Flusher flusher;
  flusher.result = IOBuf::kCallbackFailed;
  EXPECT_EQ(buffer.putInt16(0x0102, flusher.callback(), std::endian::big), IOBuf::kCallbackFailed);
  EXPECT_EQ(buffer.lastResult(), IOBuf::kCallbackFailed);
}

TEST(IOBufOut, SoftEndCallsTheFlushAfterThePut) {
  // Soft end 8, limit 32, cursor 6: two bytes end exactly at the soft end, which already calls for
  // a flush although the storage has room. Here kNoRoom does not mean that the value was dropped,
  // unlike a put that meets the limit.
  IOBufOut buffer(32, 8, 32, 6);
  EXPECT_EQ(buffer.putInt16(0x0102, {}, std::endian::big), IOBuf::kNoRoom);
  EXPECT_EQ(buffer.position(), 8u);  // the value stays placed

  IOBufOut flushed(32, 8, 32, 6);
  Flusher flusher;
  EXPECT_EQ(flushed.putInt16(0x0102, flusher.callback(), std::endian::big), IOBuf::kDone);
  ASSERT_EQ(flusher.sent.size(), 1u);
  // Nothing remains because the value was placed completely before the flush.
  EXPECT_EQ(flusher.remaining, std::vector<uint32_t>{0});
  EXPECT_EQ(flushed.position(), 0u);
}

// Every move of the window or the soft end bounds the puts that follow, whether the value
// would end at, or one byte past, the new end.
TEST(IOBufOut, PutsFollowTheWindowAndTheSoftEndAsTheyMove) {
  IOBufOut buffer(32, 32, 32, 0);
  buffer.setWindow(0, 4);
  // Ending exactly at the window's end is allowed; the next byte is what fails. The soft end is
  // stricter, as the takes below show.
  EXPECT_EQ(buffer.putInt32(1, {}, std::endian::big), IOBuf::kDone);
  EXPECT_EQ(buffer.putByte(2), IOBuf::kNoRoom);
  EXPECT_EQ(buffer.position(), 4u);
  buffer.setWindow(4, 32);
  buffer.setSoftEnd(9);
  // The cursor is at 4: five bytes would end at 9, the soft end, and are refused, while four end
  // at 8 and are granted.
  EXPECT_EQ(buffer.takeInLine(5), nullptr) << "it would end at the soft end";
  EXPECT_NE(buffer.takeInLine(4), nullptr);

  uint8_t storage[16];
  // Built over the test's own array. The window has to be set before the first put, and again
  // after moveStorage(), which empties it.
  IOBufOut lent(storage, 8);
  EXPECT_EQ(lent.putByte(1), IOBuf::kNoRoom) << "its window starts empty";
  lent.setWindow(0, 8);
  EXPECT_EQ(lent.takeInLine(8), nullptr);
  // Seven of eight bytes is the most that stays below the soft end of 8; the result points at the
  // first byte taken.
  EXPECT_EQ(lent.takeInLine(7), storage);
  lent.moveStorage(storage + 8, 8);
  EXPECT_EQ(lent.putByte(1), IOBuf::kNoRoom);
  lent.setWindow(0, 8);
  EXPECT_EQ(lent.takeInLine(7), storage + 8);
  EXPECT_EQ(lent.softEnd(), 8u);
}

TEST(IOBufOut, CreateHandsOverTheBufferAndItsStatus) {
  IOBufOut* buffer = nullptr;
  // The soft end of 48 differs from the capacity of 64 to show that the direct threshold follows
  // the capacity.
  Status* status = IOBufOut::create(&buffer, 64, 48, 64, 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(status, &successStatus());
  EXPECT_EQ(buffer->capacity(), 64u);
  EXPECT_EQ(buffer->directThreshold(), 64u);
  EXPECT_STREQ(buffer->className(), "IOBuf");
  EXPECT_EQ(buffer->xioTypeCode(), -1);
  // The caller receives the one reference and has to release it.
  EXPECT_EQ(buffer->refCount(), 1);
  buffer->release();
}

TEST(IOBuf, BlockLongerThanTheRoomIsSplitAndGoesDirectInWholeBuffers) {
  IOBuf buffer(16, true);
  buffer.setCursor(4);
  Bytes block(50);
  std::iota(block.begin(), block.end(), uint8_t{0});
  Flusher flusher;
  DirectSink sink;
  EXPECT_EQ(buffer.putBlock(block.data(), 50, flusher.callback(), sink.direct()), IOBuf::kDone);
  // 12 bytes fill the buffer, 32 go direct (two whole buffers), the last 6 stay.
  ASSERT_EQ(flusher.sent.size(), 1u);
  // 50 - 12 = 38 bytes are left at the flush. It comes before the direct write, so the output
  // keeps its order.
  EXPECT_EQ(flusher.remaining, std::vector<uint32_t>{38});
  EXPECT_EQ(Bytes(flusher.sent[0].begin() + 4, flusher.sent[0].end()), Bytes(block.begin(), block.begin() + 12));
  // Both whole buffers go out in a single call of 32 bytes, not in two of 16.
  ASSERT_EQ(sink.blocks.size(), 1u);
  EXPECT_EQ(sink.blocks[0], Bytes(block.begin() + 12, block.begin() + 44));
  EXPECT_EQ(placed(buffer), Bytes(block.begin() + 44, block.end()));
}

TEST(IOBuf, TranslatedBlockNeverGoesDirect) {
  uint8_t table[256];
  // Flipping bit 0x20 changes the case of ASCII letters: 'a' is 0x61 and becomes 0x41, 'A'.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i ^ 0x20);
  IOBuf buffer(8, true);
  const std::string text = "abcdefghijklmnopqrst";
  Flusher flusher;
  DirectSink sink;
  // 20 bytes are more than two buffers of 8, yet with a table they all pass through the buffer,
  // and the sink stays empty.
  EXPECT_EQ(buffer.putBlock(reinterpret_cast<const uint8_t*>(text.data()), 20, flusher.callback(), sink.direct(),
                            table),
            IOBuf::kDone);
  EXPECT_TRUE(sink.blocks.empty());
  std::string all;
  for (const Bytes& sent : flusher.sent) all.append(sent.begin(), sent.end());
  // The last four bytes are still in the buffer, since no flush follows a put that fits.
  all.append(buffer.base(), buffer.base() + buffer.position());
  EXPECT_EQ(all, "ABCDEFGHIJKLMNOPQRST");

  IOBuf marker(16, true);
  // This exact text is placed as it is even though a table is given; the table would have turned
  // '@' (0x40) into 0x60.
  EXPECT_EQ(marker.putBlock(reinterpret_cast<const uint8_t*>("@__KQR_ID__"), 11, {}, {}, table), IOBuf::kDone);
  EXPECT_EQ(std::string(marker.base(), marker.base() + 11), "@__KQR_ID__");
}

// Input: a refill that moves the reader to the next buffer of a chain, as an input queue does.
struct Chain {
  // Holds the bytes that the buffers point into, so it must not change once the buffers are made.
  std::vector<Bytes> contents;
  std::vector<std::unique_ptr<IOBuf>> buffers;
  // Starts at 1 because the test itself begins with buffer 0, through first().
  size_t next = 1;
  std::vector<uint32_t> remaining;

  explicit Chain(std::vector<Bytes> parts) : contents(std::move(parts)) {
    for (Bytes& part : contents)
      buffers.push_back(std::make_unique<IOBuf>(part.data(), static_cast<uint32_t>(part.size()),
                                                static_cast<uint32_t>(part.size()), 0));
  }
  static int32_t call(IOBuf** buffer, void* context, uint32_t remaining) {
    auto* self = static_cast<Chain*>(context);
    self->remaining.push_back(remaining);
    // At the end of the chain the refill fails, which the get reports as its own result.
    if (self->next == self->buffers.size()) return IOBuf::kCallbackFailed;
    *buffer = self->buffers[self->next++].get();
    return IOBuf::kDone;
  }
  IOBufCallback callback() { return {&Chain::call, this}; }
  IOBuf& first() { return *buffers[0]; }
};

TEST(IOBuf, GetContinuesInTheBufferTheRefillHandsBack) {
  Chain chain({{0x11, 0x01}, {0x02}, {0x03, 0x04, 0x55}});
  uint8_t byte;
  ASSERT_EQ(chain.first().getByte(&byte, chain.callback()), IOBuf::kDone);
  uint32_t word = 0;
  ASSERT_EQ(chain.first().getInt32(&word, chain.callback(), std::endian::big), IOBuf::kDone);
  EXPECT_EQ(word, 0x01020304u);
  // After 0x11 is read, the first buffer gives 01 and leaves 3 bytes to fetch, the second gives 02
  // and leaves 2, and the third gives 03 04 and keeps 0x55.
  EXPECT_EQ(chain.remaining, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(chain.buffers[2]->room(), 1u);
  // The get starts at the first buffer again, which is used up, and no further buffer is left to
  // hand over.
  EXPECT_EQ(chain.first().getInt32(&word, chain.callback(), std::endian::big), IOBuf::kCallbackFailed);
}

struct DirectSource {
  // Counts up from 100, so that direct bytes can be told from those of the buffers, 1 to 4 and 120
  // to 123.
  uint8_t next = 100;
  std::vector<uint32_t> counts;
  static int32_t call(uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t, void* context) {
    auto* self = static_cast<DirectSource*>(context);
    self->counts.push_back(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = self->next++;
    *done = count;
    return IOBuf::kDone;
  }
  IOBufDirectIn direct() { return {&DirectSource::call, this}; }
};

TEST(IOBuf, LongGetTakesWholeBuffersDirect) {
  Chain chain({{1, 2, 3, 4}, {120, 121, 122, 123}});
  DirectSource source;
  uint8_t into[14];
  uint32_t done = 0;
  // 4 from the buffer, 8 direct (two capacities of 4), 2 from the refilled buffer.
  ASSERT_EQ(chain.first().getBlock(into, 14, &done, chain.callback(), source.direct()), IOBuf::kDone);
  // The count covers all three sources together, not just the last piece.
  EXPECT_EQ(done, 14u);
  EXPECT_EQ(source.counts, std::vector<uint32_t>{8});
  EXPECT_EQ(Bytes(into, into + 14), (Bytes{1, 2, 3, 4, 100, 101, 102, 103, 104, 105, 106, 107, 120, 121}));
}

TEST(IOBuf, SkipAdvancesInPieces) {
  IOBuf buffer(8, true);
  buffer.setCursor(5);
  Flusher flusher;
  EXPECT_EQ(buffer.skip(10, flusher.callback()), IOBuf::kDone);
  // Three bytes fit behind position 5, leaving 7 at the flush; the rewound buffer then ends at 7.
  EXPECT_EQ(flusher.remaining, (std::vector<uint32_t>{7}));
  EXPECT_EQ(buffer.position(), 7u);
}

TEST(IOBuf, BufferClassesAreNamedAndNotStreamable) {
  IOBuf plain(8, false);
  IOBufIn in(8);
  EXPECT_STREQ(plain.className(), "IOBuf");
  EXPECT_STREQ(in.className(), "IOBufIn");
  EXPECT_STREQ(IOBufList::desc().name(), "IOBufList");
  EXPECT_STREQ(IOBufMgr::desc().name(), "IOBufMgr");
  EXPECT_EQ(in.xioTypeCode(), -1);
  EXPECT_TRUE(in.isKindOf(IOBuf::desc()));
  EXPECT_EQ(in.status(), &successStatus());
}

class Pool : public testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;
  // Declared, like the arena, before the manager that uses it, so that the manager is destroyed
  // first.
  std::array<IOBufIn, IOBufMgr::kPoolBuffers> buffers_;
  std::vector<uint8_t> arena_ = std::vector<uint8_t>(IOBufMgr::kPoolBuffers * kSize);
  Ref<IOBufMgr> manager_ = Ref<IOBufMgr>::adopt(new IOBufMgr(buffers_, kSize, arena_.data()));
};

TEST_F(Pool, BeyondThePoolBuffersComeFromTheHeapAndAreDeletedWhenGivenBack) {
  std::vector<IOBufIn*> taken;
  for (uint32_t i = 0; i < IOBufMgr::kPoolBuffers; ++i) {
    IOBufIn* buffer = nullptr;
    // The last two arguments become the buffer's position and limit.
    ASSERT_EQ(manager_->get(&buffer, 0, 10), &successStatus());
    EXPECT_TRUE(buffer->isPooled());
    EXPECT_GE(buffer->base(), arena_.data());
    EXPECT_LE(buffer->base() + kSize, arena_.data() + arena_.size());
    EXPECT_EQ(buffer->limit(), 10u);
    taken.push_back(buffer);
  }
  EXPECT_EQ(manager_->freeCount(), 0u);
  IOBufIn* heap = nullptr;
  // An empty pool is no failure: the caller gets a heap buffer of the same size, which isPooled()
  // tells apart.
  ASSERT_EQ(manager_->get(&heap, 0, 0), &successStatus());
  EXPECT_FALSE(heap->isPooled());
  EXPECT_EQ(heap->capacity(), kSize);
  heap->addRef();  // a witness reference, to see the pool's one go
  manager_->giveBack(heap);
  EXPECT_EQ(heap->refCount(), 1);
  heap->release();
  for (IOBufIn* buffer : taken) manager_->giveBack(buffer);
  EXPECT_EQ(manager_->freeCount(), IOBufMgr::kPoolBuffers);
}

TEST_F(Pool, ListReadsIntoOneBufferOrSwapsWithItsSpare) {
  IOBufList* list = nullptr;
  ASSERT_EQ(IOBufList::create(&list, manager_.get(), false), &successStatus());
  IOBufIn* only = list->current();
  // A new list's buffer has nothing to read until it is filled.
  EXPECT_EQ(only->room(), 0u);
  EXPECT_EQ(list->next(), only);
  EXPECT_EQ(manager_->freeCount(), IOBufMgr::kPoolBuffers - 1);
  list->release();
  // Releasing the list gives its buffer back to the pool.
  EXPECT_EQ(manager_->freeCount(), IOBufMgr::kPoolBuffers);

  ASSERT_EQ(IOBufList::create(&list, manager_.get(), true), &successStatus());
  IOBufIn* first = list->current();
  IOBufIn* second = list->next();
  EXPECT_NE(first, second);
  // With a spare, next() exchanges the two buffers, so the second call returns to the first one.
  EXPECT_EQ(list->spare(), first);
  EXPECT_EQ(list->next(), first);
  list->release();
  EXPECT_EQ(manager_->freeCount(), IOBufMgr::kPoolBuffers);
}

TEST(IOBufMgr, ProcessPoolIsMadeOnceOverTheStaticArena) {
  IOBufMgr* pool = IOBufMgr::processPool(4096);
  ASSERT_NE(pool, nullptr);
  // A pool once made keeps its size: asking for 64 on the same thread returns the pool of 4096.
  EXPECT_EQ(IOBufMgr::processPool(64), pool);
  EXPECT_EQ(pool->bufferSize(), 4096u);
  EXPECT_EQ(pool->freeCount(), IOBufMgr::kPoolBuffers);
}

// Counts and free lists are not atomic: threads beside the main one that read at once each have
// a pool of their own. A pool that nothing holds when its thread ends serves a later thread; one
// that a channel still holds serves no other until that channel is released, on whatever
// thread. The size 1000 keeps this test's pools apart.
TEST(IOBufMgr, ThreadsReadingBesideTheMainOneHavePoolsOfTheirOwn) {
  constexpr uint32_t kSize = 1000;
  IOBufMgr* const mine = IOBufMgr::processPool(4096);
  auto poolsOfTwoThreadsAtOnce = [&] {
    // Keeps both threads alive until each has its pool. Without it the first could end early and
    // its pool serve the second, leaving one entry in the set.
    std::latch bothHavePools(2);
    auto poolWhileTheOtherRuns = [&] {
      IOBufMgr* pool = IOBufMgr::processPool(kSize);
      bothHavePools.arrive_and_wait();
      return pool;
    };
    // The async policy forces a new thread; a deferred call would run on this one and get its
    // pool.
    auto first = std::async(std::launch::async, poolWhileTheOtherRuns);
    auto second = std::async(std::launch::async, poolWhileTheOtherRuns);
    return std::set<IOBufMgr*>{first.get(), second.get()};
  };
  const std::set<IOBufMgr*> ended = poolsOfTwoThreadsAtOnce();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_FALSE(ended.contains(mine));
  EXPECT_FALSE(ended.contains(nullptr));

  auto poolOfANewThread = [] {
    return std::async(std::launch::async, [] { return IOBufMgr::processPool(kSize); }).get();
  };
  IOBufMgr* reused = poolOfANewThread();
  EXPECT_TRUE(ended.contains(reused));
  EXPECT_EQ(reused->freeCount(), IOBufMgr::kPoolBuffers);

  IOBufList* held = nullptr;
  IOBufMgr* heldPool = std::async(std::launch::async, [&held] {
                         IOBufMgr* pool = IOBufMgr::processPool(kSize);
                         // The list outlives its thread and keeps a buffer out of the pool, so the
                         // pool counts as held.
                         IOBufList::create(&held, pool, false);
                         return pool;
                       }).get();
  ASSERT_NE(held, nullptr);
  // One pool is held and the other is free, so each new thread in turn must be served without the
  // held one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(poolOfANewThread(), heldPool) << i;
  }
  held->release();
  EXPECT_EQ(heldPool->freeCount(), IOBufMgr::kPoolBuffers);
  // Equality with the first set also shows that no third pool was needed.
  EXPECT_EQ(poolsOfTwoThreadsAtOnce(), ended) << "the released pool serves again";
}

}  // namespace
