// The byte buffers of the XIO channels: values put and got in either byte order, copies
// through translation tables, the input buffer lists and the buffer pool.
#include "stream/iobuf.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "object/class.h"
#include "platform/nihcl/nihcl.h"

namespace {

// Bytes of an n-byte value in the order asked for; the value is composed arithmetically, so the
// host's own order never matters.
template <class Unsigned>
std::array<uint8_t, sizeof(Unsigned)> orderedBytes(Unsigned value, std::endian order) {
  std::array<uint8_t, sizeof(Unsigned)> bytes;
  for (size_t i = 0; i < sizeof(Unsigned); ++i)
    bytes[sizeof(Unsigned) - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
  if (order == std::endian::little) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

template <class Unsigned>
Unsigned valueOf(const std::array<uint8_t, sizeof(Unsigned)>& taken, std::endian order) {
  std::array<uint8_t, sizeof(Unsigned)> bytes = taken;
  if (order == std::endian::little) std::reverse(bytes.begin(), bytes.end());
  Unsigned value = 0;
  for (uint8_t byte : bytes) value = static_cast<Unsigned>(value << 8 | byte);
  return value;
}

}  // namespace

bool isKqrIdMarker(const uint8_t* bytes, uint32_t count) {
  constexpr std::string_view kMarker = "@__KQR_ID__";
  return count == kMarker.size() && std::memcmp(bytes, kMarker.data(), count) == 0;
}

// ---- IOBuf

IOBuf::IOBuf(uint8_t* base, uint32_t capacity, uint32_t limit, uint32_t cursor)
    : status_(Ref<Status>::share(&successStatus())),
      base_(base),
      capacity_(base ? capacity : 0),
      directThreshold_(capacity_) {
  limit_ = clamp(limit);
  cursor_ = clamp(cursor);
  boundInLine();
}

IOBuf::IOBuf(uint32_t size, bool output) : status_(Ref<Status>::share(&successStatus())) {
  base_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!base_) {
    status_ = Ref<Status>::share(&outOfMemoryStatus());
    return;
  }
  ownsStorage_ = true;
  capacity_ = size;
  directThreshold_ = size;
  limit_ = output ? size : 0;
  boundInLine();
}

IOBuf::~IOBuf() {
  if (ownsStorage_) std::free(base_);
}

const Class& IOBuf::desc() {
  static Class descriptor("IOBuf", {&Object::desc()}, {.instanceSize = sizeof(IOBuf)});
  return descriptor;
}

Object* IOBuf::shallowCopy() const { NIHCL::shouldNotImplement(*this, "shallowCopy"); }

void IOBuf::useStorage(uint8_t* base, uint32_t capacity) {
  base_ = base;
  capacity_ = capacity;
  directThreshold_ = capacity;
  cursor_ = limit_ = 0;
  boundInLine();
}

void IOBuf::setWindow(uint32_t from, uint32_t to) {
  cursor_ = clamp(from);
  limit_ = clamp(to);
  boundInLine();
}

int32_t IOBuf::skip(uint32_t count, const IOBufCallback& callback) {
  if (count <= room()) {
    cursor_ += count;
    return finish(kDone);
  }
  if (!callback) return finish(kNoRoom);
  IOBuf* buffer = this;
  while (count > buffer->room()) {
    count -= buffer->room();
    buffer->cursor_ = buffer->limit_;
    if (int32_t result = callback(&buffer, count)) return finish(result);
  }
  buffer->cursor_ += count;
  return finish(kDone);
}

int32_t IOBuf::testSoftEnd(const IOBufCallback& flush) {
  if (cursor_ < softEnd_) return kDone;
  if (!flush) return kNoRoom;
  IOBuf* buffer = this;
  return flush(&buffer, 0);
}

int32_t IOBuf::putValue(const uint8_t* bytes, uint32_t count, const IOBufCallback& flush) {
  if (room() < count) {
    if (!flush) return finish(kNoRoom);
    IOBuf* buffer = this;
    uint32_t placed = 0;
    for (;;) {
      const uint32_t piece = std::min(buffer->room(), count - placed);
      std::memcpy(buffer->base_ + buffer->cursor_, bytes + placed, piece);
      buffer->cursor_ += piece;
      placed += piece;
      if (placed == count) break;
      if (int32_t result = flush(&buffer, count - placed)) return finish(result);
    }
    return finish(buffer->testSoftEnd(flush));
  }
  std::memcpy(base_ + cursor_, bytes, count);
  cursor_ += count;
  return finish(testSoftEnd(flush));
}

int32_t IOBuf::putByteSlowly(uint8_t value, const IOBufCallback& flush) {
  return putValue(&value, 1, flush);
}

int32_t IOBuf::putInt16Slowly(uint16_t value, const IOBufCallback& flush, std::endian order) {
  return putValue(orderedBytes(value, order).data(), 2, flush);
}

int32_t IOBuf::putInt32Slowly(uint32_t value, const IOBufCallback& flush, std::endian order) {
  return putValue(orderedBytes(value, order).data(), 4, flush);
}

int32_t IOBuf::putDoubleSlowly(double value, const IOBufCallback& flush, std::endian order) {
  return putValue(orderedBytes(std::bit_cast<uint64_t>(value), order).data(), 8, flush);
}

int32_t IOBuf::getValue(uint8_t* bytes, uint32_t count, const IOBufCallback& refill) {
  if (room() >= count) {
    std::memcpy(bytes, base_ + cursor_, count);
    cursor_ += count;
    return finish(kDone);
  }
  if (!refill) return finish(kNoRoom);
  IOBuf* buffer = this;
  uint32_t taken = 0;
  for (;;) {
    const uint32_t piece = std::min(buffer->room(), count - taken);
    std::memcpy(bytes + taken, buffer->base_ + buffer->cursor_, piece);
    buffer->cursor_ += piece;
    taken += piece;
    if (taken == count) return finish(kDone);
    if (int32_t result = refill(&buffer, count - taken)) return finish(result);
  }
}

int32_t IOBuf::getByteSlowly(uint8_t* out, const IOBufCallback& refill) {
  return getValue(out, 1, refill);
}

int32_t IOBuf::getInt16Slowly(uint16_t* out, const IOBufCallback& refill, std::endian order) {
  std::array<uint8_t, 2> bytes;
  if (int32_t result = getValue(bytes.data(), 2, refill)) return result;
  *out = valueOf<uint16_t>(bytes, order);
  return kDone;
}

int32_t IOBuf::getInt32Slowly(uint32_t* out, const IOBufCallback& refill, std::endian order) {
  std::array<uint8_t, 4> bytes;
  if (int32_t result = getValue(bytes.data(), 4, refill)) return result;
  *out = valueOf<uint32_t>(bytes, order);
  return kDone;
}

int32_t IOBuf::getFloatSlowly(float* out, const IOBufCallback& refill, std::endian order) {
  std::array<uint8_t, 4> bytes;
  if (int32_t result = getValue(bytes.data(), 4, refill)) return result;
  *out = std::bit_cast<float>(valueOf<uint32_t>(bytes, order));
  return kDone;
}

int32_t IOBuf::getDoubleSlowly(double* out, const IOBufCallback& refill, std::endian order) {
  std::array<uint8_t, 8> bytes;
  if (int32_t result = getValue(bytes.data(), 8, refill)) return result;
  *out = std::bit_cast<double>(valueOf<uint64_t>(bytes, order));
  return kDone;
}

void IOBuf::copyIn(const uint8_t* bytes, uint32_t count, const uint8_t* table) {
  uint8_t* into = base_ + cursor_;
  if (table)
    std::transform(bytes, bytes + count, into, [table](uint8_t byte) { return table[byte]; });
  else
    std::memcpy(into, bytes, count);
  cursor_ += count;
}

int32_t IOBuf::putBlockSlowly(const uint8_t* bytes, uint32_t count, const IOBufCallback& flush,
                              const IOBufDirectOut& direct, const uint8_t* table) {
  if (table && isKqrIdMarker(bytes, count)) table = nullptr;
  if (count <= room()) {
    copyIn(bytes, count, table);
    return finish(testSoftEnd(flush));
  }
  if (!flush) return finish(kNoRoom);
  IOBuf* buffer = this;
  uint32_t done = 0;
  for (;;) {
    const uint32_t piece = std::min(buffer->room(), count - done);
    buffer->copyIn(bytes + done, piece, table);
    done += piece;
    if (done == count) break;
    if (int32_t result = flush(&buffer, count - done)) return finish(result);
    const uint32_t left = count - done;
    if (direct && !table && left >= buffer->directThreshold_ && buffer->capacity_ > 0) {
      uint32_t moved = 0;
      const uint32_t whole = left / buffer->capacity_ * buffer->capacity_;
      if (int32_t result = direct.function(bytes + done, whole, &moved, left, direct.context))
        return finish(result);
      done += std::min(moved, left);
      if (done == count) break;
    }
  }
  return finish(buffer->testSoftEnd(flush));
}

int32_t IOBuf::getBlock(uint8_t* out, uint32_t count, uint32_t* done, const IOBufCallback& refill,
                        const IOBufDirectIn& direct) {
  *done = 0;
  if (count <= room()) {
    std::memcpy(out, base_ + cursor_, count);
    cursor_ += count;
    *done = count;
    return finish(kDone);
  }
  if (!refill) return finish(kNoRoom);
  IOBuf* buffer = this;
  for (;;) {
    const uint32_t piece = std::min(buffer->room(), count - *done);
    std::memcpy(out + *done, buffer->base_ + buffer->cursor_, piece);
    buffer->cursor_ += piece;
    *done += piece;
    if (*done == count) return finish(kDone);
    const uint32_t left = count - *done;
    if (direct && left >= buffer->directThreshold_ && buffer->capacity_ > 0) {
      uint32_t moved = 0;
      const uint32_t whole = left / buffer->capacity_ * buffer->capacity_;
      if (int32_t result = direct.function(out + *done, whole, &moved, left, direct.context))
        return finish(result);
      *done += std::min(moved, left);
      if (*done == count) return finish(kDone);
    }
    if (int32_t result = refill(&buffer, count - *done)) return finish(result);
  }
}

// ---- IOBufOut

IOBufOut::IOBufOut(uint32_t size, uint32_t softEnd, uint32_t limit, uint32_t cursor)
    : IOBuf(size, true) {
  setWindow(cursor, limit);
  setSoftEnd(softEnd);
}

IOBufOut::IOBufOut(uint8_t* base, uint32_t capacity) : IOBuf(base, capacity, 0, 0) {
  setSoftEnd(capacity);
}

void IOBufOut::moveStorage(uint8_t* base, uint32_t capacity) {
  useStorage(base, capacity);
  setSoftEnd(capacity);
}

Status* IOBufOut::create(IOBufOut** out, uint32_t size, uint32_t softEnd, uint32_t limit,
                         uint32_t cursor) {
  *out = nullptr;
  auto* buffer = new IOBufOut(size, softEnd, limit, cursor);
  if (!buffer) return &outOfMemoryStatus();
  Status* status = buffer->status();
  if (status->isFailure()) {
    buffer->release();
    return status;
  }
  *out = buffer;
  return status;
}

// ---- IOBufIn

IOBufIn::IOBufIn() : IOBuf(nullptr, 0, 0, 0) {}

IOBufIn::IOBufIn(uint32_t size) : IOBuf(size, false) {}

const Class& IOBufIn::desc() {
  static Class descriptor("IOBufIn", {&IOBuf::desc()}, {.instanceSize = sizeof(IOBufIn)});
  return descriptor;
}

void IOBufIn::dropUse() {
  if (--useCount_ > 0) return;
  if (manager_)
    manager_->giveBack(this);
  else
    release();
}

// ---- IOBufList

namespace {

// Held while a list takes from or gives back to a thread's pool; empty for none (the main
// thread's pool, or one a test made).
std::unique_lock<std::mutex> lockedPool(const IOBufThreadPool* pool);
// Under that lock: a pool whose thread has ended serves the next thread once nothing holds it.
void offerIfUnheld(IOBufThreadPool* pool);

}  // namespace

IOBufList::IOBufList(IOBufMgr* manager) : manager_(Ref<IOBufMgr>::share(manager)) {}

// A list is all that holds a pool's buffers and references, so the pool changes here and in
// create only, under its lock: the list may be released on a thread other than its pool's.
IOBufList::~IOBufList() {
  // Asked first: a manager that is no thread's pool may go with the list's reference.
  IOBufThreadPool* pool = manager_ ? manager_->threadPool() : nullptr;
  const std::unique_lock<std::mutex> lock = lockedPool(pool);
  if (current_) current_->dropUse();
  if (spare_) spare_->dropUse();
  manager_ = Ref<IOBufMgr>();
  offerIfUnheld(pool);
}

const Class& IOBufList::desc() {
  static Class descriptor("IOBufList", {&Object::desc()}, {.instanceSize = sizeof(IOBufList)});
  return descriptor;
}

Object* IOBufList::shallowCopy() const { NIHCL::shouldNotImplement(*this, "shallowCopy"); }

Status* IOBufList::create(IOBufList** out, IOBufMgr* manager, bool keepSpare) {
  *out = nullptr;
  IOBufList* list = nullptr;
  Status* status = nullptr;
  {
    const std::unique_lock<std::mutex> lock = lockedPool(manager->threadPool());
    list = new IOBufList(manager);
    if (!list) return &outOfMemoryStatus();
    status = manager->get(&list->current_, 0, 0);
    if (!status->isFailure() && keepSpare) status = manager->get(&list->spare_, 0, 0);
  }
  if (status->isFailure()) {
    list->release();
    return status;
  }
  *out = list;
  return status;
}

IOBufIn* IOBufList::next() {
  if (spare_) std::swap(current_, spare_);
  return current_;
}

// ---- IOBufMgr

IOBufMgr::IOBufMgr(std::span<IOBufIn> buffers, uint32_t bufferSize, uint8_t* arena)
    : bufferSize_(bufferSize) {
  freeList_.reserve(buffers.size());
  for (size_t i = buffers.size(); i-- > 0;) {
    IOBufIn& buffer = buffers[i];
    buffer.useStorage(arena + i * bufferSize, bufferSize);
    buffer.pooled_ = true;
    buffer.manager_ = this;
    freeList_.push_back(&buffer);
  }
}

const Class& IOBufMgr::desc() {
  static Class descriptor("IOBufMgr", {&Object::desc()}, {.instanceSize = sizeof(IOBufMgr)});
  return descriptor;
}

Object* IOBufMgr::shallowCopy() const { NIHCL::shouldNotImplement(*this, "shallowCopy"); }

// The pool of a thread other than the main one: its manager and the arena the manager's slots
// lie over, kept together. The slots are plain members, so they are uncounted, as static ones are.
struct IOBufThreadPool {
  // Who may take the pool: the thread it serves, none while a channel holds it after its thread
  // ended, or the next thread that reads (the pool is then in the idle list).
  enum class Holder : uint8_t { kItsThread, kEndedThread, kIdle };

  explicit IOBufThreadPool(uint32_t bufferSize)
      : manager(new IOBufMgr(buffers, bufferSize, arena.data())) {
    if (manager) manager->threadPool_ = this;
  }

  bool unheld() const {
    return manager->refCount() == 1 && manager->freeCount() == IOBufMgr::kPoolBuffers;
  }

  alignas(8) std::array<uint8_t, IOBufMgr::kPoolBuffers * IOBufMgr::kArenaSlotSize> arena;
  std::array<IOBufIn, IOBufMgr::kPoolBuffers> buffers;
  IOBufMgr* manager;  // its first reference is never given back
  Holder holder = Holder::kItsThread;
};

namespace {

// Every such pool, kept for the process: a channel may outlive the thread that made it, and the
// list keeps each pool reachable. A pool serves the next thread that reads once its thread has
// ended and nothing holds it, whichever comes last. Everything here, and every change to a pool's
// counts and free list, is under the one lock.
class ThreadPools {
 public:
  std::mutex& mutex() { return mutex_; }

  IOBufThreadPool* take(uint32_t bufferSize) {
    std::lock_guard lock(mutex_);
    const auto reusable =
        std::find_if(idle_.begin(), idle_.end(), [&](const IOBufThreadPool* pool) {
          return pool->manager->bufferSize() == bufferSize;
        });
    if (reusable != idle_.end()) {
      IOBufThreadPool* pool = *reusable;
      idle_.erase(reusable);
      pool->holder = IOBufThreadPool::Holder::kItsThread;
      return pool;
    }
    auto* made = new (std::nothrow) IOBufThreadPool(bufferSize);
    if (!made || !made->manager) {
      delete made;
      return nullptr;
    }
    all_.emplace_back(made);
    return made;
  }

  void threadEnded(IOBufThreadPool* pool) {
    std::lock_guard lock(mutex_);
    pool->holder = IOBufThreadPool::Holder::kEndedThread;
    offerIfUnheld(pool);
  }

  // Under the lock.
  void offerIfUnheld(IOBufThreadPool* pool) {
    if (pool->holder != IOBufThreadPool::Holder::kEndedThread || !pool->unheld()) return;
    pool->holder = IOBufThreadPool::Holder::kIdle;
    idle_.push_back(pool);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<IOBufThreadPool>> all_;
  std::vector<IOBufThreadPool*> idle_;
};

// Never destroyed: threads may end after the static destructors have run.
ThreadPools& threadPools() {
  static auto* pools = new ThreadPools;
  return *pools;
}

std::unique_lock<std::mutex> lockedPool(const IOBufThreadPool* pool) {
  if (!pool) return {};
  return std::unique_lock<std::mutex>(threadPools().mutex());
}

void offerIfUnheld(IOBufThreadPool* pool) {
  if (pool) threadPools().offerIfUnheld(pool);
}

// The calling thread's pool, offered back when the thread ends.
struct PoolOfThisThread {
  ~PoolOfThisThread() {
    if (pool) threadPools().threadEnded(pool);
  }
  IOBufThreadPool* pool = nullptr;
};

thread_local PoolOfThisThread poolOfThisThread;

IOBufMgr* poolOfAnotherThread(uint32_t bufferSize) {
  PoolOfThisThread& mine = poolOfThisThread;
  if (!mine.pool) mine.pool = threadPools().take(bufferSize);
  return mine.pool ? mine.pool->manager : nullptr;
}

}  // namespace

IOBufMgr* IOBufMgr::processPool(uint32_t bufferSize) {
  // The server reads on its main thread only, and that thread's pool is the process's. Counts
  // and free lists are not atomic, so any other thread that reads (a test's clients, one per
  // thread) has a pool of its own.
  if (gettid() != getpid()) return poolOfAnotherThread(std::min(bufferSize, kArenaSlotSize));
  alignas(8) static uint8_t arena[kPoolBuffers * kArenaSlotSize];
  static std::array<IOBufIn, kPoolBuffers> buffers;
  // Made once and kept for the process; the reference of `pool` is never given back.
  static IOBufMgr* pool = nullptr;
  if (!pool) pool = new IOBufMgr(buffers, std::min(bufferSize, kArenaSlotSize), arena);
  return pool;
}

Status* IOBufMgr::get(IOBufIn** out, uint32_t from, uint32_t to) {
  IOBufIn* buffer;
  if (!freeList_.empty()) {
    buffer = freeList_.back();
    freeList_.pop_back();
  } else {
    buffer = new IOBufIn(bufferSize_);
    if (!buffer || buffer->status()->isFailure()) {
      if (buffer) buffer->release();
      *out = nullptr;
      return &outOfMemoryStatus();
    }
    buffer->manager_ = this;
  }
  buffer->useCount_ = 1;
  buffer->setWindow(from, to);
  *out = buffer;
  return &successStatus();
}

void IOBufMgr::giveBack(IOBufIn* buffer) {
  if (buffer->pooled_) {
    freeList_.push_back(buffer);
  } else {
    buffer->release();
  }
}

namespace {
[[maybe_unused]] const Class* const bufferClasses[] = {&IOBuf::desc(), &IOBufIn::desc(),
                                                       &IOBufList::desc(), &IOBufMgr::desc()};
}  // namespace
