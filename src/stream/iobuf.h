// IOBuf and its kin: the byte windows an XIO channel puts values into and gets them from, and
// the input buffer lists and pool. They never touch a file or socket themselves.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "object/object.h"
#include "object/ref.h"
#include "object/status.h"

class IOBuf;

// The value with its bytes in the reverse order.
template <class Unsigned>
constexpr Unsigned byteSwapped(Unsigned value) {
  Unsigned swapped = 0;
  for (size_t i = 0; i < sizeof(Unsigned); ++i) {
    swapped = static_cast<Unsigned>(swapped << 8 | (value & 0xFF));
    value = static_cast<Unsigned>(value >> 8);
  }
  return swapped;
}

// Stores the value's bytes at `at` in the order given, as one store where the host's order is
// the one asked for.
template <class Unsigned>
void storeInOrder(uint8_t* at, Unsigned value, std::endian order) {
  if (order != std::endian::native) value = byteSwapped(value);
  std::memcpy(at, &value, sizeof value);
}

// The text "@__KQR_ID__", which translation tables leave as it is.
bool isKqrIdMarker(const uint8_t* bytes, uint32_t count);

// Called when a buffer runs out of room (output: a flush that sends and makes room) or of data
// (input: a refill that may put another buffer in *buffer and must leave data in its window).
// `remaining` is the number of bytes of the current item still to come. Answers 0 on success.
struct IOBufCallback {
  int32_t (*function)(IOBuf** buffer, void* context, uint32_t remaining) = nullptr;
  void* context = nullptr;

  explicit operator bool() const { return function != nullptr; }
  int32_t operator()(IOBuf** buffer, uint32_t remaining) const {
    return function(buffer, context, remaining);
  }
};

// Moves a long block between the caller's memory and the stream without passing through the
// buffer; `done` receives the count moved. Answers 0 on success.
template <class Byte>
struct IOBufDirect {
  int32_t (*function)(Byte* bytes, uint32_t count, uint32_t* done, uint32_t remaining,
                      void* context) = nullptr;
  void* context = nullptr;

  explicit operator bool() const { return function != nullptr; }
};
using IOBufDirectOut = IOBufDirect<const uint8_t>;
using IOBufDirectIn = IOBufDirect<uint8_t>;

// A window of bytes with a cursor, for putting values (output) or getting them (input). The
// buffer never touches a file or socket itself: the callbacks passed with each operation do.
// Every position given to it is clamped to the capacity.
class IOBuf : public Object {
 public:
  // Results of every operation, also kept as lastResult().
  static constexpr int32_t kDone = 0;
  static constexpr int32_t kCallbackFailed = 3;
  static constexpr int32_t kNoRoom = 4;

  // Over the caller's storage.
  IOBuf(uint8_t* base, uint32_t capacity, uint32_t limit, uint32_t cursor);
  // With storage of its own, all room for output or no data for input; when it cannot be
  // allocated the status is the out-of-memory status and the capacity 0.
  IOBuf(uint32_t size, bool output);
  IOBuf(const IOBuf&) = delete;
  IOBuf& operator=(const IOBuf&) = delete;
  ~IOBuf() override;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;

  Status* status() const { return status_.get(); }
  int32_t lastResult() const { return lastResult_; }
  uint8_t* base() const { return base_; }
  uint32_t capacity() const override { return capacity_; }
  uint32_t position() const { return cursor_; }
  uint32_t limit() const { return limit_; }
  uint32_t room() const { return limit_ > cursor_ ? limit_ - cursor_ : 0; }
  uint32_t directThreshold() const { return directThreshold_; }

  void setWindow(uint32_t from, uint32_t to);
  void setCursor(uint32_t position) { cursor_ = clamp(position); }
  void setDirectThreshold(uint32_t threshold) { directThreshold_ = threshold; }
  // The next `count` bytes of the window, taken at once when they fit short of the soft end, for
  // a caller that fills them itself; null when they do not fit.
  uint8_t* takeInLine(uint32_t count) {
    if (!fitsInLine(count)) return nullptr;
    uint8_t* at = base_ + cursor_;
    cursor_ += count;
    return at;
  }
  // The same for a caller that fills them in `fill(at)`; false, nothing moved, when they do not
  // fit. Spares the caller the test of a pointer.
  template <class Fill>
  bool fillInLine(uint32_t count, Fill&& fill) {
    if (!fitsInLine(count)) return false;
    fill(base_ + cursor_);
    cursor_ += count;
    return true;
  }
  int32_t skip(uint32_t count, const IOBufCallback& callback = {});

  // Values are placed and taken in the byte order given. A value with room to spare before the
  // soft end is stored in line; the rest takes the way through the callbacks.
  int32_t putByte(uint8_t value, const IOBufCallback& flush = {}) {
    return placeInLine(value, std::endian::big) ? finish(kDone) : putByteSlowly(value, flush);
  }
  int32_t putInt16(uint16_t value, const IOBufCallback& flush, std::endian order) {
    return placeInLine(value, order) ? finish(kDone) : putInt16Slowly(value, flush, order);
  }
  int32_t putInt32(uint32_t value, const IOBufCallback& flush, std::endian order) {
    return placeInLine(value, order) ? finish(kDone) : putInt32Slowly(value, flush, order);
  }
  int32_t putFloat(float value, const IOBufCallback& flush, std::endian order) {
    return putInt32(std::bit_cast<uint32_t>(value), flush, order);
  }
  int32_t putDouble(double value, const IOBufCallback& flush, std::endian order) {
    return placeInLine(std::bit_cast<uint64_t>(value), order)
               ? finish(kDone)
               : putDoubleSlowly(value, flush, order);
  }

  int32_t getByte(uint8_t* out, const IOBufCallback& refill = {}) {
    return takeInLine(out, std::endian::big) ? finish(kDone) : getByteSlowly(out, refill);
  }
  int32_t getInt16(uint16_t* out, const IOBufCallback& refill, std::endian order) {
    return takeInLine(out, order) ? finish(kDone) : getInt16Slowly(out, refill, order);
  }
  int32_t getInt32(uint32_t* out, const IOBufCallback& refill, std::endian order) {
    return takeInLine(out, order) ? finish(kDone) : getInt32Slowly(out, refill, order);
  }
  int32_t getFloat(float* out, const IOBufCallback& refill, std::endian order) {
    uint32_t bits;
    if (!takeInLine(&bits, order)) return getFloatSlowly(out, refill, order);
    *out = std::bit_cast<float>(bits);
    return finish(kDone);
  }
  int32_t getDouble(double* out, const IOBufCallback& refill, std::endian order) {
    uint64_t bits;
    if (!takeInLine(&bits, order)) return getDoubleSlowly(out, refill, order);
    *out = std::bit_cast<double>(bits);
    return finish(kDone);
  }

  // With a table every byte is translated, except in the text "@__KQR_ID__".
  int32_t putBlock(const uint8_t* bytes, uint32_t count, const IOBufCallback& flush,
                   const IOBufDirectOut& direct = {}, const uint8_t* table = nullptr) {
    if (!table && fitsInLine(count)) {
      if (count) std::memcpy(base_ + cursor_, bytes, count);
      cursor_ += count;
      return finish(kDone);
    }
    return putBlockSlowly(bytes, count, flush, direct, table);
  }
  int32_t getBlock(uint8_t* out, uint32_t count, uint32_t* done, const IOBufCallback& refill,
                   const IOBufDirectIn& direct = {});

 protected:
  static constexpr uint32_t kNoSoftEnd = UINT32_MAX;
  uint32_t clamp(uint32_t position) const { return position < capacity_ ? position : capacity_; }
  // Puts the buffer over the caller's storage, with an empty window.
  void useStorage(uint8_t* base, uint32_t capacity);
  // Where a put makes an output buffer call its flush callback; none for a plain buffer. Set
  // through placeSoftEnd only.
  uint32_t softEnd_ = kNoSoftEnd;
  void placeSoftEnd(uint32_t position) {
    softEnd_ = clamp(position);
    boundInLine();
  }

 private:
  int32_t finish(int32_t result) { return lastResult_ = result; }
  bool fitsInLine(uint32_t count) const { return cursor_ + uint64_t{count} < inLineEnd_; }
  // Called whenever the limit or the soft end moves.
  void boundInLine() { inLineEnd_ = std::min(uint64_t{limit_} + 1, uint64_t{softEnd_}); }
  // Stores the value at the cursor when it fits and leaves the cursor short of the soft end.
  template <class Unsigned>
  bool placeInLine(Unsigned value, std::endian order) {
    return fillInLine(sizeof(Unsigned), [&](uint8_t* at) { storeInOrder(at, value, order); });
  }
  // Takes the value at the cursor when the window holds all of it, composed arithmetically as
  // placeInLine stores it.
  template <class Unsigned>
  bool takeInLine(Unsigned* out, std::endian order) {
    constexpr uint32_t kSize = sizeof(Unsigned);
    if (room() < kSize) return false;
    const uint8_t* at = base_ + cursor_;
    Unsigned value = 0;
    for (uint32_t i = 0; i < kSize; ++i)
      value =
          static_cast<Unsigned>(value << 8 | at[order == std::endian::little ? kSize - 1 - i : i]);
    *out = value;
    cursor_ += kSize;
    return true;
  }
  int32_t getByteSlowly(uint8_t* out, const IOBufCallback& refill);
  int32_t getInt16Slowly(uint16_t* out, const IOBufCallback& refill, std::endian order);
  int32_t getInt32Slowly(uint32_t* out, const IOBufCallback& refill, std::endian order);
  int32_t getFloatSlowly(float* out, const IOBufCallback& refill, std::endian order);
  int32_t getDoubleSlowly(double* out, const IOBufCallback& refill, std::endian order);
  int32_t putByteSlowly(uint8_t value, const IOBufCallback& flush);
  int32_t putBlockSlowly(const uint8_t* bytes, uint32_t count, const IOBufCallback& flush,
                         const IOBufDirectOut& direct, const uint8_t* table);
  int32_t putInt16Slowly(uint16_t value, const IOBufCallback& flush, std::endian order);
  int32_t putInt32Slowly(uint32_t value, const IOBufCallback& flush, std::endian order);
  int32_t putDoubleSlowly(double value, const IOBufCallback& flush, std::endian order);
  int32_t putValue(const uint8_t* bytes, uint32_t count, const IOBufCallback& flush);
  int32_t getValue(uint8_t* bytes, uint32_t count, const IOBufCallback& refill);
  int32_t testSoftEnd(const IOBufCallback& flush);
  void copyIn(const uint8_t* bytes, uint32_t count, const uint8_t* table);

  Ref<Status> status_;
  int32_t lastResult_ = kDone;
  uint8_t* base_ = nullptr;
  bool ownsStorage_ = false;
  uint32_t capacity_ = 0;
  uint32_t directThreshold_ = 0;
  uint32_t cursor_ = 0;
  uint32_t limit_ = 0;
  // Values that end before this position fit the window and leave the cursor short of the soft
  // end, so that the puts and takeInLine decide with one comparison.
  uint64_t inLineEnd_ = 0;
};

// An output buffer with storage of its own and a soft end: a put that leaves the cursor at or
// past the soft end calls the flush callback.
class IOBufOut : public IOBuf {
 public:
  IOBufOut(uint32_t size, uint32_t softEnd, uint32_t limit, uint32_t cursor);

  // The new buffer in *out and its status; on failure *out is null and the failure status is
  // answered.
  static Status* create(IOBufOut** out, uint32_t size, uint32_t softEnd, uint32_t limit,
                        uint32_t cursor);

  // Over `capacity` bytes of the caller's storage, which must outlive the buffer's use of it;
  // empty window, soft end at the capacity.
  IOBufOut(uint8_t* base, uint32_t capacity);

  uint32_t softEnd() const { return softEnd_; }
  void setSoftEnd(uint32_t position) { placeSoftEnd(position); }
  // Moves a buffer made over the caller's storage to other storage of the caller's: empty
  // window, soft end and direct-write threshold at the new capacity.
  void moveStorage(uint8_t* base, uint32_t capacity);
};

class IOBufList;
struct IOBufThreadPool;
class IOBufMgr;

// An input buffer that comes from a pool and is held by an input queue.
class IOBufIn : public IOBuf {
 public:
  // A pool slot, set up over the pool's arena by its manager.
  IOBufIn();
  // A heap buffer with storage of its own.
  explicit IOBufIn(uint32_t size);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }

  bool isPooled() const { return pooled_; }

 private:
  friend class IOBufMgr;
  friend class IOBufList;

  // A holder lets go; at no use the buffer goes back to its manager, or is deleted when it has
  // none.
  void dropUse();

  IOBufMgr* manager_ = nullptr;
  int32_t useCount_ = 1;
  bool pooled_ = false;
};

// The buffers one input channel reads into: the current buffer and, when asked for, a spare
// that the two swap with.
class IOBufList : public Object {
 public:
  ~IOBufList() override;

  // Makes the list with one buffer from the manager, empty; with `keepSpare` a second buffer
  // is taken as the spare. On failure *out is null and the failure status is answered.
  static Status* create(IOBufList** out, IOBufMgr* manager, bool keepSpare);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;

  IOBufIn* current() const { return current_; }
  IOBufIn* spare() const { return spare_; }
  // The buffer to receive into next, from its start.
  IOBufIn* next();

 private:
  explicit IOBufList(IOBufMgr* manager);

  IOBufIn* current_ = nullptr;
  IOBufIn* spare_ = nullptr;
  Ref<IOBufMgr> manager_;
};

// A pool of input buffers over one arena; buffers beyond the pool come from the heap and are
// deleted when given back.
class IOBufMgr : public Object {
 public:
  static constexpr uint32_t kPoolBuffers = 63;
  static constexpr uint32_t kArenaSlotSize = 4096;

  // Each buffer is set up over its own `bufferSize` bytes of the arena.
  IOBufMgr(std::span<IOBufIn> buffers, uint32_t bufferSize, uint8_t* arena);

  // The pool every input channel of the main thread shares, over the static arena; any other
  // thread that reads is given a pool of its own. Made on the thread's first use with buffers
  // of `bufferSize` (at most kArenaSlotSize); null when it cannot be made.
  static IOBufMgr* processPool(uint32_t bufferSize);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;

  uint32_t bufferSize() const { return bufferSize_; }
  uint32_t freeCount() const { return static_cast<uint32_t>(freeList_.size()); }
  // The pool of a thread other than the main one that this manager serves, or null. Its counts
  // and free list change only under the lock of such pools (IOBufList takes it).
  IOBufThreadPool* threadPool() const { return threadPool_; }
  // A free pooled buffer with the window set, else a heap buffer; the out-of-memory status
  // when neither can be had.
  Status* get(IOBufIn** out, uint32_t from, uint32_t to);
  void giveBack(IOBufIn* buffer);

 private:
  friend struct IOBufThreadPool;

  uint32_t bufferSize_;
  std::vector<IOBufIn*> freeList_;
  IOBufThreadPool* threadPool_ = nullptr;
};
