// The prototype table of the XIO type codes and the per-message identity tables.
#include "stream/xioregistry.h"

#include <algorithm>
#include <new>
#include <span>

#include "object/class.h"
#include "platform/nihcl/nihcl.h"

int32_t XIORegistry::put(Object* prototype, int32_t code) {
  if (code < 0) return -1;
  const auto slot = static_cast<uint32_t>(code);
  if (slot >= capacity_) {
    uint64_t capacity = XIORegistry::capacity();
    while (capacity <= slot) capacity *= 2;
    if (capacity > UINT32_MAX) return -1;
    auto* grown = new (std::nothrow) Entry[capacity];
    if (!grown) return -1;
    std::copy_n(entries_, capacity_, grown);
    delete[] entries_;
    entries_ = grown;
    capacity_ = static_cast<uint32_t>(capacity);
  }
  if (prototype == &Nil()) prototype = nullptr;
  entries_[slot] = {prototype, prototype ? prototype->isA()->instanceSize() : 0};
  return code;
}

Object* XIORegistry::get(uint32_t code) {
  const Entry* entry = find(code);
  return entry ? entry->prototype : &Nil();
}

XIOWriteIds::XIOWriteIds() { allocate(kInitialCapacity); }

XIOWriteIds::~XIOWriteIds() { delete[] buckets_; }

bool XIOWriteIds::allocate(uint32_t capacity) {
  // Zeroed buckets carry stamp 0, which no message ever has.
  buckets_ = new (std::nothrow) Bucket[capacity]();
  capacity_ = buckets_ ? capacity : 0;
  return buckets_ != nullptr;
}

uint32_t XIOWriteIds::home(const Object* object) const {
  // Fibonacci hashing: the multiplication spreads the address's varying middle bits into the
  // high bits, which pick the bucket.
  const uint64_t mixed = reinterpret_cast<uintptr_t>(object) * uint64_t{0x9E3779B97F4A7C15};
  return static_cast<uint32_t>(mixed >> 32) & (capacity_ - 1);
}

bool XIOWriteIds::grow() {
  if (capacity_ >= (1u << 30)) return false;
  Bucket* const old = buckets_;
  const uint32_t oldCapacity = capacity_;
  if (!allocate(oldCapacity ? 2 * oldCapacity : kInitialCapacity)) {
    buckets_ = old;
    capacity_ = oldCapacity;
    return false;
  }
  const uint32_t mask = capacity_ - 1;
  for (const Bucket& bucket : std::span(old, oldCapacity)) {
    if (bucket.stamp != stamp_) continue;
    uint32_t slot = home(bucket.key);
    while (buckets_[slot].stamp == stamp_) slot = (slot + 1) & mask;
    buckets_[slot] = bucket;
  }
  delete[] old;
  return true;
}

bool XIOWriteIds::lookupOrInsert(const Object* object, bool* alreadySent, int32_t* index) {
  // At most half the buckets are in use, so a probe always ends at a free bucket.
  if (2 * (static_cast<uint64_t>(count_) + 1) > capacity_ && !grow()) return false;
  const uint32_t mask = capacity_ - 1;
  uint32_t slot = home(object);
  for (; buckets_[slot].stamp == stamp_; slot = (slot + 1) & mask) {
    if (buckets_[slot].key == object) {
      *alreadySent = true;
      *index = buckets_[slot].index;
      return true;
    }
  }
  buckets_[slot] = {object, ++count_, stamp_};
  *alreadySent = false;
  *index = count_;
  return true;
}

int32_t XIOWriteIds::find(const Object* object) const {
  if (!buckets_) return 0;
  const uint32_t mask = capacity_ - 1;
  for (uint32_t slot = home(object); buckets_[slot].stamp == stamp_; slot = (slot + 1) & mask)
    if (buckets_[slot].key == object) return buckets_[slot].index;
  return 0;
}

void XIOWriteIds::clear() {
  count_ = 0;
  if (capacity_ > kRetainedCapacity) {
    delete[] buckets_;
    allocate(kInitialCapacity);
    return;
  }
  if (++stamp_ != 0) return;
  // After four billion messages the stamps start again; no bucket may keep an old one.
  for (Bucket& bucket : std::span(buckets_, capacity_)) bucket.stamp = 0;
  stamp_ = 1;
}

XIOReadIds::XIOReadIds() : slots_(kInitialCapacity, &Nil()) {}

XIOReadIds::~XIOReadIds() {
  for (Object* object : slots_) object->release();
}

bool XIOReadIds::put(Object* object, int32_t index) {
  if (index < 0) return false;
  const auto slot = static_cast<uint32_t>(index);
  if (slot >= slots_.size()) {
    uint64_t capacity = slots_.size();
    while (capacity <= slot)
      capacity = capacity < kLinearGrowth ? 2 * capacity : capacity + kLinearGrowth;
    try {
      slots_.resize(capacity, &Nil());
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  }
  Object*& entry = slots_[slot];
  Object* previous = entry;
  entry = object ? object->ref() : &Nil();
  previous->release();
  if (index >= count_) count_ = index + 1;
  return true;
}

void XIOReadIds::clear() {
  // Every registered slot lies below the count.
  for (Object*& slot : std::span(slots_.data(), static_cast<size_t>(count_))) {
    slot->release();
    slot = &Nil();
  }
  count_ = 0;
  if (slots_.size() <= kRetainedCapacity) return;
  try {
    std::vector<Object*>(kInitialCapacity, &Nil()).swap(slots_);
  } catch (const std::bad_alloc&) {
    // The large table stays, empty; the next message can use it as well.
  }
}
