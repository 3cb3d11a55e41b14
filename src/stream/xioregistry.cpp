// The prototype table of the XIO type codes and the per-message identity tables.
#include "stream/xioregistry.h"

#include <algorithm>
#include <new>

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

XIOWriteIds::XIOWriteIds() { ids_.reserve(kInitialCapacity); }

bool XIOWriteIds::lookupOrInsert(const Object* object, bool* alreadySent, int32_t* index) {
  try {
    const auto [entry, inserted] = ids_.try_emplace(object, static_cast<int32_t>(ids_.size()) + 1);
    *alreadySent = !inserted;
    *index = entry->second;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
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

Object* XIOReadIds::get(int32_t index) const {
  return index >= 0 && index < count_ ? slots_[static_cast<uint32_t>(index)] : nullptr;
}
