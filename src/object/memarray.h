// MemArray: the growable array of fixed-size elements that tables keep their cells in.
#pragma once

#include <cstdint>

#include "object/object.h"

class MemArray;

// What the elements of one kind of MemArray do. Every entry may be null: a null construct
// zero-fills the element, a null destroy leaves it as it is.
struct MemArrayOps {
  void (*construct)(void* element);
  void (*destroy)(void* element);
  bool (*copyFrom)(void* element, const MemArray& source, uint32_t sourceIndex);
  // Writes the element's own tag and token.
  bool (*storeXIO)(const void* element, XIO& xio);
  // Reads the token of `tag`; `element` is null before the first element tag.
  bool (*readXIO)(void* element, XIO& xio, uint8_t tag);
  // When present, used in place of construct and destroy for a run of `count` elements from
  // `first`: a table's cells are made and dropped by the run, one call for all of them.
  void (*constructMany)(void* first, uint32_t count) = nullptr;
  void (*destroyMany)(void* first, uint32_t count) = nullptr;
};

// A growable array of fixed-size elements in one heap block. Every element is always in the
// constructed state: a slot vacated by a move or a reset is constructed again at once.
class MemArray : public Object {
 public:
  // Tag of the element count and of each element in the XIO form.
  static constexpr uint8_t kCountTag = 1;
  static constexpr uint8_t kElementTag = 2;
  // Largest block an array will hold; a larger size is refused like a failed allocation.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;
  // Largest block a received count may ask for, checked before anything is allocated.
  static constexpr uint64_t kMaxStreamedBytes = uint64_t{1} << 28;

  MemArray(uint32_t elementSize, const MemArrayOps* ops, uint32_t count, int32_t xioTypeCode);
  // Copies the elements byte for byte: elements that hold counted pointers are shared without
  // new references.
  MemArray(const MemArray& other);
  ~MemArray() override;

  static const Class& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new MemArray(*this); }
  int32_t compare(const Object&) const override { return -1; }
  bool isEqual(const Object&) const override { return false; }
  uint32_t hash() const override { return 1; }
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return xioTypeCode_; }
  // A registered prototype hands its element size, operations and code to every array read.
  Object* newForXIO() const override { return new MemArray(*this); }

  uint32_t count() const { return count_; }
  uint32_t elementSize() const { return elementSize_; }
  void* at(uint32_t index) const { return data_ && index < count_ ? element(index) : nullptr; }
  bool put(uint32_t index, const void* source);
  // False only when memory runs out (or the size is too large); the array then keeps its
  // elements.
  bool resize(uint32_t newCount, bool zeroFirst = false);
  // Exchanges storage with another array of the same non-zero element size.
  void swap(MemArray& other);
  void constructRange(uint32_t first, uint32_t n, bool zeroFirst = false);
  // Destroys and constructs again each element of the range.
  void resetRange(uint32_t first, uint32_t n, bool zeroFirst = false);
  void removeRange(uint32_t first, uint32_t n);
  void resetAt(uint32_t index);
  bool moveElement(uint32_t from, uint32_t to);
  bool copyElementFrom(uint32_t index, const MemArray& source, uint32_t sourceIndex);
  // Drops every element and makes the array anew with another element kind; false when the
  // `count` elements cannot be had (the array is then empty).
  bool reinitialize(uint32_t elementSize, const MemArrayOps* ops, uint32_t count,
                    int32_t xioTypeCode);
  // Inserts `n` constructed elements before element `position` (at most count()); false when
  // out of memory or the position lies beyond the end, leaving the array unchanged.
  bool insertAt(uint32_t position, uint32_t n);
  const MemArrayOps* ops() const { return ops_; }

 private:
  uint8_t* element(uint32_t index) const { return data_ + uint64_t{index} * elementSize_; }
  void constructAt(uint8_t* element);
  void destroyAt(uint8_t* element);
  // Destroys elements [first, end) without constructing them again.
  void destroyRun(uint32_t first, uint32_t end);
  void zeroFill(uint32_t first, uint32_t last);
  // Clamps [first, first + n) to the array; false when nothing is left.
  bool clampRange(uint32_t first, uint32_t n, uint32_t* last) const;
  bool growStorage(uint32_t newCount);
  // Room for more received elements, beyond the `capacity` the block has.
  bool growForElements(XIO& xio, uint32_t announced, uint32_t* capacity);

  uint32_t elementSize_;
  uint32_t count_ = 0;
  uint8_t* data_ = nullptr;
  const MemArrayOps* ops_;
  int32_t xioTypeCode_;
};
