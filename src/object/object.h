// The object root: reference counting, type questions, copies, dependents and the XIO hooks
// that every shared object of the system has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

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
  // Called when a block goes back: a construction given up between the allocation and the
  // constructor (an argument that threw) leaves its entry on top, and an object later built in
  // place at that address would take it as its own heap block.
  static void forgetJustAllocated(const void* address) noexcept;

  Object() noexcept;
  // A copy is counted or not by where it lives; the source's count is never copied.
  Object(const Object&) noexcept;
  Object& operator=(const Object&) noexcept { return *this; }
  // Inline: every object destroyed passes here, and hardly any has ever had a dependent.
  virtual ~Object() {
    if (refCount_ > 0) refCount_ = 0;
    if (anyDependents_) leaveDependencyLists();
  }

  int32_t refCount() const { return refCount_; }
  void addRef() {
    if (refCount_ > 0) ++refCount_;
  }
  Object* ref() {
    addRef();
    return this;
  }
  // Inline: every reference a statement's parse, a table or a message drops passes here.
  void release() {
    if (refCount_ > 0 && --refCount_ == 0) delete this;
  }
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
  // This object when `c` is the descriptor of its class or of a base of it, else null. Under
  // single inheritance the object part starts every object, so one answer serves every class.
  Object* _castdown(const Class& c) { return isKindOf(c) ? this : nullptr; }
  const Object* _castdown(const Class& c) const { return isKindOf(c) ? this : nullptr; }
  // As _castdown; a null answer raises the class library's "[BADCASTDN]" error.
  Object* _safe_castdown(const Class& c);
  const Object* _safe_castdown(const Class& c) const;
  bool isSame(const Object& other) const { return this == &other; }
  const char* className() const;

  virtual Object* shallowCopy() const = 0;
  virtual Object* copy() const { return shallowCopy(); }
  // A copy whose members are deep copies too (one reference for the caller; null when out of
  // memory). Within one outermost call every object is copied once: an object met again answers
  // the copy already made, so shared members stay shared among the copies.
  Object* deepCopy() const;
  // Replaces the members of a fresh shallow copy by deep copies; nothing to deepen by default.
  virtual void deepenShallowCopy() {}
  // True the first time `object` is offered during one outermost deep copy, false afterwards.
  static bool firstDeepen(const Object* object);
  virtual int32_t compare(const Object&) const { return 0; }
  virtual bool isEqual(const Object&) const { return false; }
  virtual uint32_t hash() const { return 0; }
  virtual uint32_t size() const { return 0; }
  virtual uint32_t capacity() const { return 0; }
  virtual void printOn(std::ostream&) const {}
  virtual void dumpOn(std::ostream& out) const;
  // Reading an object from its text form is left to the classes that have one; the root raises
  // the class library's derived-class-responsibility error.
  virtual void scanFrom(std::istream& in);

  // The class library's dependency lists: a process-wide map from an object to the objects that
  // depend on it, made on first use. An object that is destroyed leaves every list.
  virtual Object* addDependent(Object* dependent);
  // Removes the first entry of `dependent`; answers it, or null when it was not there.
  virtual Object* removeDependent(const Object* dependent);
  virtual std::vector<Object*> dependents() const;
  virtual void releaseDependents();
  // Calls update(*this, argument) of every dependent; without argument, with the nil object.
  virtual void changed(const Object& argument);
  virtual void changed();
  // What a dependent does when an object it depends on changed; the root raises the class
  // library's derived-class-responsibility error.
  virtual void update(const Object& changedObject, const Object& argument);

  // The flag byte of the object's class. Nothing sets it, so it reads false.
  bool classFlag() const;
  void clearClassFlag() const;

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

  // Takes this object out of every dependency list, as the one that owns a list or a member.
  void leaveDependencyLists() const noexcept;

  // Set when the first dependent is added: until then no object is on a dependency list.
  static constinit inline bool anyDependents_ = false;

  int32_t refCount_;
};

std::ostream& operator<<(std::ostream& out, const Object& object);
