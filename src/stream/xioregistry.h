// The tables XIO looks objects up in: the process-wide prototypes by type code, and the
// identity indexes of the shared objects of one message on the writing and reading side.
#pragma once

#include <cstdint>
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
// address; the table takes no references. A channel keeps one table for all its messages: each
// bucket carries the stamp of the message that filled it, so emptying the table is a new stamp.
class XIOWriteIds {
 public:
  static constexpr uint32_t kInitialCapacity = 256;
  // A table grown past this many buckets for one message goes back to its initial size.
  static constexpr uint32_t kRetainedCapacity = 4096;

  XIOWriteIds();
  XIOWriteIds(const XIOWriteIds&) = delete;
  XIOWriteIds& operator=(const XIOWriteIds&) = delete;
  ~XIOWriteIds();

  // The object's index and alreadySent = true when it is known; else the next index (1 for the
  // first object) is recorded and alreadySent = false. False when the table cannot grow.
  bool lookupOrInsert(const Object* object, bool* alreadySent, int32_t* index);
  // The object's index, or 0 when it is not known.
  int32_t find(const Object* object) const;
  // Forgets every object, so that the next one gets index 1 again.
  void clear();
  int32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }

 private:
  struct Bucket {
    const Object* key;
    int32_t index;
    uint32_t stamp;  // the bucket is in use when this is the table's stamp
  };

  uint32_t home(const Object* object) const;
  bool grow();
  bool allocate(uint32_t capacity);

  Bucket* buckets_ = nullptr;
  uint32_t capacity_ = 0;  // a power of two
  uint32_t stamp_ = 1;
  int32_t count_ = 0;
};

// The reader's objects of one message by identity index. Empty slots hold Nil(). The table
// keeps one reference to each object until it is cleared, so that a back-reference still finds
// its object after a class reader has let go of the first occurrence. A channel keeps one table
// for all its messages and clears it after each.
class XIOReadIds {
 public:
  static constexpr uint32_t kInitialCapacity = 256;
  // Below this capacity the table doubles; from it on it grows by this much.
  static constexpr uint32_t kLinearGrowth = 16000;
  // A table grown past this many slots for one message goes back to its initial size.
  static constexpr uint32_t kRetainedCapacity = 4096;

  XIOReadIds();
  XIOReadIds(const XIOReadIds&) = delete;
  XIOReadIds& operator=(const XIOReadIds&) = delete;
  ~XIOReadIds();

  // False for a negative index or when the table cannot grow.
  bool put(Object* object, int32_t index);
  // For 0 <= index < count(): the slot's object, possibly Nil(); null for any other index.
  Object* get(int32_t index) const {
    return index >= 0 && index < count_ ? slots_[static_cast<uint32_t>(index)] : nullptr;
  }
  // Releases the registered objects and empties the slots below the count.
  void clear();
  int32_t count() const { return count_; }
  uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  std::vector<Object*> slots_;
  int32_t count_ = 0;
};
