#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class Class;
class XIO;

// Root of every shared object: values, statuses, tables, stream buffers, tree nodes.
//
// An object made by this class's operator new while the just-allocated stack has room is
// counted: it starts with count 1 and deletes itself when the count falls to 0. Every other
// object (static, automatic, member, or allocated while the stack was full) has count -1 and is
// never freed by release(). While an object is being destroyed its count is 0 and releases are
// ignored, so members that point back at it cannot free it twice.
class Object {
 public:
  static constexpr int32_t kUncounted = -1;
  // Allocations whose objects may be in construction at once; one more is left uncounted.
  static constexpr size_t kJustAllocatedDepth = 49;

  // Returns null when memory runs out; the new-expression then constructs nothing.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
  // Registers storage that a class hands out from its own free list, so that the object made in
  // it is counted.
  static void pushJustAllocated(const void* address) noexcept;

  Object() noexcept;
  // A copy is counted or not by where it lives; the source's count is never copied.
  Object(const Object&) noexcept;
  Object& operator=(const Object&) noexcept { return *this; }
  virtual ~Object();

  int32_t refCount() const { return refCount_; }
  void addRef() {
    if (refCount_ > 0) ++refCount_;
  }
  Object* ref() {
    addRef();
    return this;
  }
  void release();
  // Drops the reference held through `object` and answers null, for assigning back:
  // `status = Status::unref(status);`. The pointer must not be null.
  template <class T>
  static T* unref(T* object) {
    object->release();
    return nullptr;
  }

  static const Class& desc();
  virtual const Class* isA() const = 0;
  virtual const Class* species() const { return isA(); }
  bool isKindOf(const Class& c) const;
  bool isSame(const Object& other) const { return this == &other; }
  const char* className() const;

  virtual Object* shallowCopy() const = 0;
  virtual Object* copy() const { return shallowCopy(); }
  virtual int32_t compare(const Object&) const { return 0; }
  virtual bool isEqual(const Object&) const { return false; }
  virtual uint32_t hash() const { return 0; }
  virtual uint32_t size() const { return 0; }
  virtual uint32_t capacity() const { return 0; }
  virtual void printOn(std::ostream&) const {}
  virtual void dumpOn(std::ostream& out) const;

  // XIO hooks: the body of the object as (tag, token) pairs closed by tag 0. A class that
  // cannot be streamed answers -1 as its type code.
  virtual bool storeXIO(XIO&) const { return false; }
  virtual bool readXIO(XIO&) { return false; }
  virtual int32_t xioTypeCode() const { return -1; }
  virtual Object* newForXIO() const { return nullptr; }

 private:
  static bool isJustAllocated(const void* address) noexcept;
  static void popJustAllocated() noexcept;
  void takeCountFromAllocation() noexcept;

  int32_t refCount_;
};

std::ostream& operator<<(std::ostream& out, const Object& object);
