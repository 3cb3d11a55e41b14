#include "object/object.h"

#include <gtest/gtest.h>

#include "object/class.h"

namespace {

// A counted test object that records its destruction and can hold another object.
class Probe : public Object {
 public:
  explicit Probe(int* destroyed = nullptr, Probe* inner = nullptr)
      : destroyed_(destroyed), inner_(inner) {}
  Probe(const Probe& other) : Object(other) {}
  ~Probe() override {
    if (destroyed_) ++*destroyed_;
    if (inner_) inner_->release();
    // Whatever points back at this object during its destruction must not free it again.
    release();
  }

  static const Class& desc() {
    static Class descriptor("Probe", {&Object::desc()});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Probe(*this); }

  Probe* inner() const { return inner_; }

 private:
  int* destroyed_ = nullptr;
  Probe* inner_ = nullptr;
};

Probe* makeNested(int depth) {
  // The outer block is allocated before its argument is evaluated, so `depth` allocations are in
  // flight at once.
  return new Probe(nullptr, depth > 1 ? makeNested(depth - 1) : nullptr);
}

TEST(ObjectCounting, HeapObjectsAreCountedOthersAreNot) {
  Probe automatic;
  static Probe staticProbe;
  Probe* heap = new Probe;
  EXPECT_EQ(automatic.refCount(), -1);
  EXPECT_EQ(staticProbe.refCount(), -1);
  EXPECT_EQ(heap->refCount(), 1);

  Probe* heapCopyOfAutomatic = new Probe(automatic);
  Probe automaticCopyOfHeap(*heap);
  EXPECT_EQ(heapCopyOfAutomatic->refCount(), 1);
  EXPECT_EQ(automaticCopyOfHeap.refCount(), -1);

  heap->release();
  heapCopyOfAutomatic->release();
}

TEST(ObjectCounting, ReleaseDestroysAtZeroAndIgnoresUncounted) {
  int destroyed = 0;
  Probe* heap = new Probe(&destroyed);
  heap->addRef();
  EXPECT_EQ(heap->ref(), heap);
  EXPECT_EQ(heap->refCount(), 3);
  heap->release();
  heap->release();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(Object::unref(heap), nullptr);
  EXPECT_EQ(destroyed, 1);

  Probe automatic(&destroyed);
  for (int i = 0; i < 3; ++i) {
    automatic.addRef();
    automatic.release();
  }
  EXPECT_EQ(automatic.refCount(), -1);
  EXPECT_EQ(destroyed, 1);
}

TEST(ObjectCounting, ReleaseDuringDestructionIsIgnored) {
  int destroyed = 0;
  // The destructor releases the object itself; it must be destroyed exactly once.
  Probe* p = new Probe(&destroyed);
  p->release();
  EXPECT_EQ(destroyed, 1);
}

TEST(ObjectCounting, NestedAllocationsAreAllCounted) {
  Probe* outer = makeNested(10);
  for (Probe* p = outer; p; p = p->inner()) EXPECT_EQ(p->refCount(), 1);
  outer->release();
}

TEST(ObjectCounting, AllocationBeyondTheJustAllocatedStackIsUncounted) {
  Probe* outer = makeNested(Object::kJustAllocatedDepth + 1);
  Probe* innermost = outer;
  int depth = 1;
  while (innermost->inner()) {
    EXPECT_EQ(innermost->refCount(), 1) << "depth " << depth;
    innermost = innermost->inner();
    ++depth;
  }
  EXPECT_EQ(depth, 50);
  EXPECT_EQ(innermost->refCount(), -1);
  outer->release();
  // An uncounted heap object is never freed by release; the test frees it itself.
  delete innermost;
}

TEST(ObjectCounting, FreeListStorageRegisteredAsJustAllocatedIsCounted) {
  // Classes that recycle blocks from free lists register each block they hand out.
  struct Recycled : Probe {};
  alignas(Recycled) unsigned char storage[sizeof(Recycled)] = {};
  Object::pushJustAllocated(storage);
  auto* p = ::new (storage) Recycled;
  EXPECT_EQ(p->refCount(), 1);
  p->addRef();
  EXPECT_EQ(p->refCount(), 2);
}

TEST(ObjectRoot, NonStreamableByDefault) {
  Probe p;
  EXPECT_EQ(p.xioTypeCode(), -1);
  EXPECT_EQ(p.newForXIO(), nullptr);
  EXPECT_STREQ(p.className(), "Probe");
}

}  // namespace
