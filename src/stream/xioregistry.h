// The tables XIO looks objects up in: the process-wide prototypes by type code, and the
// identity indexes of the shared objects of one message on the writing and reading side.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "object/object.h"

// Prototypes of the streamable classes by XIO type code.
class XIORegistry {
 public:
  static constexpr uint32_t kInitialCapacity = 16;

  // A prototype and the instance size of its class, which the reader charges for each object it
  // makes from the prototype.
  struct Entry {
    Object* prototype = nullptr;
    uint32_t instanceSize = 0;
  };

  // Keeps the prototype under the code, replacing an earlier one; negative when the table
  // cannot grow.
  static int32_t put(Object* prototype, int32_t code);
  // The prototype, or Nil() when the code has none.
  static Object* get(uint32_t code);
  // The code's entry, or null when the code has none. The reader asks it for every object.
  static const Entry* find(uint32_t code) {
    return code < capacity_ && entries_[code].prototype ? &entries_[code] : nullptr;
  }
  static uint32_t capacity() { return capacity_ ? capacity_ : kInitialCapacity; }

 private:
  // Filled at start-up and never freed: the prototypes live as long as the process, and stay
  // reachable to the end.
  static inline constinit Entry* entries_ = nullptr;
  static inline constinit uint32_t capacity_ = 0;
};

// The writer's identity indexes of the shared objects of one message. Keys are compared by
// address; the table takes no references.
class XIOWriteIds {
 public:
  static constexpr size_t kInitialCapacity = 256;

  XIOWriteIds();

  // The object's index and alreadySent = true when it is known; else the next index (1 for the
  // first object) is recorded and alreadySent = false. False when the table cannot grow.
  bool lookupOrInsert(const Object* object, bool* alreadySent, int32_t* index);

 private:
  std::unordered_map<const Object*, int32_t> ids_;
};

// The reader's objects of one message by identity index. Empty slots hold Nil(). The table
// keeps one reference to each object for the life of the message, so that a back-reference
// still finds its object after a class reader has let go of the first occurrence.
class XIOReadIds {
 public:
  static constexpr uint32_t kInitialCapacity = 256;
  // Below this capacity the table doubles; from it on it grows by this much.
  static constexpr uint32_t kLinearGrowth = 16000;

  XIOReadIds();
  XIOReadIds(const XIOReadIds&) = delete;
  XIOReadIds& operator=(const XIOReadIds&) = delete;
  ~XIOReadIds();

  // False for a negative index or when the table cannot grow.
  bool put(Object* object, int32_t index);
  // For 0 <= index < count(): the slot's object, possibly Nil(); null for any other index.
  Object* get(int32_t index) const;
  int32_t count() const { return count_; }
  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  std::vector<Object*> slots_;
  int32_t count_ = 0;
};
