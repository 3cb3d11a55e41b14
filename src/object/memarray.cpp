// MemArray: storage, element operations and the XIO form.
#include "object/memarray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "object/class.h"
#include "stream/xio.h"

MemArray::MemArray(uint32_t elementSize, const MemArrayOps* ops, uint32_t count,
                   int32_t xioTypeCode)
    : elementSize_(elementSize), ops_(ops), xioTypeCode_(xioTypeCode) {
  resize(count);
}

MemArray::MemArray(const MemArray& other)
    : Object(other),
      elementSize_(other.elementSize_),
      ops_(other.ops_),
      xioTypeCode_(other.xioTypeCode_) {
  if (resize(other.count_) && count_)
    std::memcpy(data_, other.data_, uint64_t{count_} * elementSize_);
}

MemArray::~MemArray() {
  if (data_ && elementSize_) {
    destroyRun(0, count_);
    std::free(data_);
  }
}

const Class& MemArray::desc() {
  static Class descriptor("MemArray", {&Object::desc()}, {.instanceSize = sizeof(MemArray)});
  return descriptor;
}

const Class* MemArray::isA() const { return knownClassOf<MemArray>.get(); }

void MemArray::printOn(std::ostream& out) const { out << "Memory array\n"; }

bool MemArray::put(uint32_t index, const void* source) {
  if (!source || !at(index)) return false;
  std::memcpy(element(index), source, elementSize_);
  return true;
}

void MemArray::constructAt(uint8_t* element) {
  if (ops_ && ops_->construct)
    ops_->construct(element);
  else
    std::memset(element, 0, elementSize_);
}

void MemArray::destroyAt(uint8_t* element) {
  if (ops_ && ops_->destroy) ops_->destroy(element);
}

void MemArray::destroyRun(uint32_t first, uint32_t end) {
  if (first >= end || !ops_) return;
  if (ops_->destroyMany)
    ops_->destroyMany(element(first), end - first);
  else if (ops_->destroy)
    for (uint32_t i = first; i < end; ++i) ops_->destroy(element(i));
}

void MemArray::zeroFill(uint32_t first, uint32_t last) {
  std::memset(element(first), 0, uint64_t{last - first + 1} * elementSize_);
}

bool MemArray::clampRange(uint32_t first, uint32_t n, uint32_t* last) const {
  if (first >= count_ || n == 0) return false;
  *last = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + n, count_) - 1);
  return true;
}

void MemArray::constructRange(uint32_t first, uint32_t n, bool zeroFirst) {
  uint32_t last;
  if (!clampRange(first, n, &last)) return;
  if (zeroFirst) zeroFill(first, last);
  if (ops_ && ops_->constructMany) {
    ops_->constructMany(element(first), last - first + 1);
    return;
  }
  for (uint32_t i = first; i <= last; ++i) constructAt(element(i));
}

void MemArray::resetRange(uint32_t first, uint32_t n, bool zeroFirst) {
  uint32_t last;
  if (!clampRange(first, n, &last)) return;
  if (zeroFirst) zeroFill(first, last);
  for (uint32_t i = first; i <= last; ++i) {
    destroyAt(element(i));
    constructAt(element(i));
  }
}

bool MemArray::growStorage(uint32_t newCount) {
  const uint64_t bytes = uint64_t{newCount} * elementSize_;
  if (bytes > kMaxBytes) return false;
  void* block = std::realloc(data_, bytes);
  if (!block) return false;
  data_ = static_cast<uint8_t*>(block);
  return true;
}

bool MemArray::resize(uint32_t newCount, bool zeroFirst) {
  if (elementSize_ == 0 || newCount == count_) return true;
  if (newCount == 0) {
    if (zeroFirst) zeroFill(0, count_ - 1);
    destroyRun(0, count_);
    std::free(data_);
    data_ = nullptr;
    count_ = 0;
    return true;
  }
  const uint32_t oldCount = count_;
  if (newCount < oldCount) {
    if (zeroFirst) zeroFill(newCount, oldCount - 1);
    destroyRun(newCount, oldCount);
  }
  if (!growStorage(newCount)) {
    // Shrinking never fails in practice; should it, the dropped tail is constructed again.
    for (uint32_t i = newCount; i < oldCount; ++i) constructAt(element(i));
    return false;
  }
  count_ = newCount;
  if (newCount > oldCount) constructRange(oldCount, newCount - oldCount, zeroFirst);
  return true;
}

void MemArray::swap(MemArray& other) {
  if (elementSize_ == 0 || elementSize_ != other.elementSize_) return;
  std::swap(data_, other.data_);
  std::swap(count_, other.count_);
}

void MemArray::removeRange(uint32_t first, uint32_t n) {
  if (first >= count_) return;
  n = std::min(n, count_ - first);
  if (n == 0) return;
  resetRange(first, n);
  for (uint32_t from = first + n; from < count_; ++from) moveElement(from, from - n);
  resize(count_ - n);
}

void MemArray::resetAt(uint32_t index) { resetRange(index, 1); }

bool MemArray::moveElement(uint32_t from, uint32_t to) {
  if (!at(from) || !at(to)) return false;
  if (from == to) return true;
  std::memcpy(element(to), element(from), elementSize_);
  constructAt(element(from));
  return true;
}

bool MemArray::copyElementFrom(uint32_t index, const MemArray& source, uint32_t sourceIndex) {
  void* target = at(index);
  if (!target || !ops_ || !ops_->copyFrom) return false;
  return ops_->copyFrom(target, source, sourceIndex);
}

bool MemArray::reinitialize(uint32_t elementSize, const MemArrayOps* ops, uint32_t count,
                            int32_t xioTypeCode) {
  resize(0);
  elementSize_ = elementSize;
  ops_ = ops;
  xioTypeCode_ = xioTypeCode;
  return resize(count);
}

bool MemArray::insertAt(uint32_t position, uint32_t n) {
  if (position > count_) return false;
  if (elementSize_ == 0 || n == 0) return true;
  const uint32_t oldCount = count_;
  if (uint64_t{oldCount} + n > UINT32_MAX || !resize(oldCount + n)) return false;
  for (uint32_t from = oldCount; from-- > position;) moveElement(from, from + n);
  return true;
}

bool MemArray::storeXIO(XIO& xio) const {
  if (count_ == 0 || !ops_ || !ops_->storeXIO) return xio.writeTag(0);
  if (!xio.writeTaggedInt32(kCountTag, static_cast<int32_t>(count_))) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    const void* item = at(i);
    if (!item) return xio.outOfMemory();
    if (!ops_->storeXIO(item, xio)) return false;
  }
  return xio.writeTag(0);
}

// The announced count only bounds the elements: the block grows as they arrive, so that a short
// hostile message cannot make the reader allocate for elements it never sends. Every writer
// sends all the elements it announces; an array that arrives short is refused.
//
// A slot joins the array as its element arrives, zeroed rather than constructed: the element's
// read operation fills it whole, so what construction would put there is never seen. A slot whose
// read fails is reset, so that every element of the array stays constructed.
bool MemArray::readXIO(XIO& xio) {
  uint32_t announced = 0;
  uint32_t capacity = 0;
  const bool bodyRead = readXIOBody(xio, [&](uint8_t tag) {
    if (tag == kCountTag) {
      int32_t count;
      if (!xio.readInt32(&count)) return false;
      if (count < 0) return xio.badType();
      if (uint64_t{static_cast<uint32_t>(count)} * elementSize_ > kMaxStreamedBytes)
        return xio.outOfMemory();
      announced = static_cast<uint32_t>(count);
      capacity = 0;
      return resize(0) || xio.outOfMemory();
    }
    if (!ops_ || !ops_->readXIO) return xio.badAttribute();
    // Elements of size 0 have no slot to read into.
    if (tag != kElementTag || elementSize_ == 0)
      return ops_->readXIO(count_ > 0 ? at(count_ - 1) : nullptr, xio, tag);
    // An element beyond the count never reaches the element operation.
    if (count_ >= announced) return xio.badAttribute();
    if (count_ == capacity && !growForElements(xio, announced, &capacity)) return false;
    uint8_t* slot = element(count_++);
    // The tables' elements are one pointer: zeroed by one store, not a call.
    if (elementSize_ == sizeof(uint64_t))
      std::memset(slot, 0, sizeof(uint64_t));
    else
      std::memset(slot, 0, elementSize_);
    if (ops_->readXIO(slot, xio, tag)) return true;
    destroyAt(slot);
    constructAt(slot);
    return false;
  });
  if (!bodyRead) return false;
  if (count_ < announced) return xio.badType();
  return true;
}

// Fourfold, so that a large array is moved only a few times.
bool MemArray::growForElements(XIO& xio, uint32_t announced, uint32_t* capacity) {
  const auto grown = static_cast<uint32_t>(
      std::min<uint64_t>(announced, std::max(4 * uint64_t{*capacity}, uint64_t{256})));
  if (!xio.chargeAllocation(uint64_t{grown - *capacity} * elementSize_)) return false;
  if (!growStorage(grown)) return xio.outOfMemory();
  *capacity = grown;
  return true;
}
