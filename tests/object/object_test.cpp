#include "object/object.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "object/class.h"
#include "object/ref.h"
#include "platform/nihcl/nihcl.h"

namespace {

// A counted test object that records its destruction and can hold another object.
class Probe : public Object {
 public:
  explicit Probe(int* destroyed = nullptr, Probe* inner = nullptr)
      : destroyed_(destroyed), inner_(inner) {}
  Probe(const Probe& other) : Object(other) {}
  // Out of line: inlined into a test that holds a Probe on the stack, the release below would
  // be followed into a delete of that object, which the count of 0 during destruction rules
  // out but the compiler cannot see.
  [[gnu::noinline]] ~Probe() override {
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

namespace {

// A leaf that deep copies as a new leaf.
class Leaf : public Object {
 public:
  Leaf() = default;
  Leaf(const Leaf& other) : Object(other) {}
  static const Class& desc() {
    static Class descriptor("Leaf", {&Object::desc()});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Leaf(*this); }
};

// Holds two members with a reference each; its deep copy deep-copies both.
class Pair : public Object {
 public:
  Pair(Object* first, Object* second)
      : first_(Ref<Object>::share(first)), second_(Ref<Object>::share(second)) {}
  Pair(const Pair& other) : Object(other), first_(other.first_), second_(other.second_) {}
  static const Class& desc() {
    static Class descriptor("Pair", {&Object::desc()});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Pair(*this); }
  void deepenShallowCopy() override {
    if (firstDeepen(this)) ++deepenedOnce;
    if (!firstDeepen(this)) ++offeredAgain;
    first_ = Ref<Object>::adopt(first_->deepCopy());
    second_ = Ref<Object>::adopt(second_->deepCopy());
  }
  Object* first() const { return first_.get(); }
  Object* second() const { return second_.get(); }

  static inline int deepenedOnce = 0;
  static inline int offeredAgain = 0;

 private:
  Ref<Object> first_;
  Ref<Object> second_;
};

TEST(DeepCopy, SharedMemberIsCopiedOnce) {
  Ref<Leaf> shared = Ref<Leaf>::adopt(new Leaf);
  Ref<Leaf> other = Ref<Leaf>::adopt(new Leaf);
  Ref<Pair> inner = Ref<Pair>::adopt(new Pair(shared.get(), other.get()));
  Ref<Pair> outer = Ref<Pair>::adopt(new Pair(inner.get(), shared.get()));
  Pair::deepenedOnce = Pair::offeredAgain = 0;

  Ref<Pair> copy = Ref<Pair>::adopt(static_cast<Pair*>(outer->deepCopy()));
  ASSERT_TRUE(copy);
  auto* copiedInner = static_cast<Pair*>(copy->first());
  EXPECT_NE(copiedInner, inner.get());
  EXPECT_NE(copy->second(), shared.get());
  // The leaf that both pairs hold is copied once and shared by the copies.
  EXPECT_EQ(copiedInner->first(), copy->second());
  EXPECT_NE(copiedInner->second(), other.get());
  EXPECT_EQ(copy->second()->refCount(), 2);
  EXPECT_EQ(Pair::deepenedOnce, 2);
  EXPECT_EQ(Pair::offeredAgain, 2);
  // The sources keep only their own references.
  EXPECT_EQ(shared->refCount(), 3);
  EXPECT_EQ(other->refCount(), 2);

  // A new outermost copy starts with empty tables: everything is copied again.
  Ref<Pair> again = Ref<Pair>::adopt(static_cast<Pair*>(outer->deepCopy()));
  EXPECT_NE(again->second(), copy->second());
  EXPECT_EQ(Pair::deepenedOnce, 4);
}

// Records every update it is told of.
class Watcher : public Object {
 public:
  static const Class& desc() {
    static Class descriptor("Watcher", {&Object::desc()});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Watcher; }
  void update(const Object& changedObject, const Object& argument) override {
    seen.push_back({&changedObject, &argument});
  }
  std::vector<std::pair<const Object*, const Object*>> seen;
};

TEST(Dependents, ChangedTellsEveryDependent) {
  Leaf subject;
  Watcher first;
  Leaf argument;
  auto* second = new Watcher;
  EXPECT_EQ(subject.addDependent(&first), &first);
  subject.addDependent(second);
  EXPECT_EQ(subject.dependents(), (std::vector<Object*>{&first, second}));

  subject.changed(argument);
  ASSERT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(first.seen[0].first, &subject);
  EXPECT_EQ(first.seen[0].second, &argument);
  subject.changed();
  EXPECT_EQ(second->seen.back().second, &Nil());

  // A destroyed dependent leaves the list.
  second->release();
  EXPECT_EQ(subject.dependents(), std::vector<Object*>{&first});
  EXPECT_EQ(subject.removeDependent(&argument), nullptr);
  EXPECT_EQ(subject.removeDependent(&first), &first);
  EXPECT_TRUE(subject.dependents().empty());
  subject.addDependent(&first);
  subject.releaseDependents();
  EXPECT_TRUE(subject.dependents().empty());
}

}  // namespace
