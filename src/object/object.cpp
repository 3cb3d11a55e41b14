#include "object/object.h"

#include <array>
#include <cstdlib>

#include "object/class.h"

namespace {

// Addresses of blocks handed out by Object::operator new whose object is not yet constructed.
// Entry 0 is the base: it holds no address and is never popped.
struct JustAllocatedStack {
  std::array<const void*, Object::kJustAllocatedDepth + 1> entries{};
  size_t top = 0;
};

constinit JustAllocatedStack justAllocated;

}  // namespace

void* Object::operator new(std::size_t size) noexcept {
  void* block = std::malloc(size);
  if (block) pushJustAllocated(block);
  return block;
}

void Object::operator delete(void* block) noexcept { std::free(block); }

void Object::pushJustAllocated(const void* address) noexcept {
  if (justAllocated.top + 1 < justAllocated.entries.size())
    justAllocated.entries[++justAllocated.top] = address;
}

bool Object::isJustAllocated(const void* address) noexcept {
  return justAllocated.top > 0 && justAllocated.entries[justAllocated.top] == address;
}

void Object::popJustAllocated() noexcept {
  if (justAllocated.top > 0) --justAllocated.top;
}

// The root constructor runs before any member or derived-class code, so the block pushed by
// operator new is always the top of the stack when its own object is made.
void Object::takeCountFromAllocation() noexcept {
  if (isJustAllocated(this)) {
    popJustAllocated();
    refCount_ = 1;
  } else {
    refCount_ = kUncounted;
  }
}

Object::Object() noexcept { takeCountFromAllocation(); }

Object::Object(const Object&) noexcept { takeCountFromAllocation(); }

Object::~Object() {
  if (refCount_ > 0) refCount_ = 0;
}

void Object::release() {
  if (refCount_ > 0 && --refCount_ == 0) delete this;
}

bool Object::isKindOf(const Class& c) const { return isA()->_isKindOf(c); }

const char* Object::className() const { return isA()->name(); }

void Object::dumpOn(std::ostream& out) const {
  out << className() << "[";
  printOn(out);
  out << "]\n";
}

const Class& Object::desc() {
  static Class descriptor("Object", {});
  return descriptor;
}

std::ostream& operator<<(std::ostream& out, const Object& object) {
  object.printOn(out);
  return out;
}
