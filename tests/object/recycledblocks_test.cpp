// Class-own free lists: the bound, blocks of another size, one list per thread, and a
// construction given up between the allocation and the constructor.
#include "object/recycledblocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Counted objects from a list that keeps at most two blocks.
class Bounded : public Object {
 public:
  static RecycledBlocks& list() { return recycledBlocksOf<Bounded, 2>(); }
  static void* operator new(std::size_t size) noexcept { return list().take(size); }
  static void operator delete(void* block, std::size_t size) noexcept { list().give(block, size); }

  const Class* isA() const override { return &Object::desc(); }
  Object* shallowCopy() const override { return nullptr; }

  int64_t payload[2]{};
};

// A larger class that brings no list of its own.
class Larger : public Bounded {
 public:
  int64_t more[4]{};
};

TEST(RecycledBlocks, KeepBlocksOfTheirSizeUpToTheirBound) {
  std::vector<Bounded*> made;
  for (int i = 0; i < 3; ++i) made.push_back(new Bounded);
  EXPECT_EQ(Bounded::list().count(), 0u);
  for (Bounded* object : made) object->release();
  EXPECT_EQ(Bounded::list().count(), 2u) << "the third block was freed";
  auto* larger = new Larger;
  EXPECT_EQ(larger->refCount(), 1);
  larger->release();
  EXPECT_EQ(Bounded::list().count(), 2u) << "a block of another size neither comes nor goes";
  // A reused block is counted as a fresh one.
  auto* reused = new Bounded;
  EXPECT_EQ(static_cast<const void*>(reused), made[1]);
  EXPECT_EQ(reused->refCount(), 1);
  EXPECT_EQ(Bounded::list().count(), 1u);
  reused->release();
}

TEST(RecycledBlocks, EachThreadHasListsOfItsOwn) {
  auto* mine = new Bounded;
  mine->release();
  const size_t waiting = Bounded::list().count();
  const void* other = nullptr;
  std::thread([&other] {
    auto* object = new Bounded;
    other = object;
    object->release();
    EXPECT_EQ(Bounded::list().count(), 1u);
  }).join();
  EXPECT_EQ(Bounded::list().count(), waiting);
  EXPECT_NE(other, static_cast<const void*>(mine)) << "the thread took no block of this one";
}

// Counted objects whose blocks keep a 64-byte storage block for the next object made in them.
class Keeper : public Object {
 public:
  static RecycledBlocks& list() {
    return recycledBlocksOf<Keeper, RecycledBlocks::kUnbounded,
                            RecycledBlocks::Kind::kObjectKeeping>();
  }
  static void* operator new(std::size_t size) noexcept { return list().take(size); }
  static void operator delete(void* block, std::size_t size) noexcept { list().give(block, size); }
  static void operator delete(Keeper* keeper, std::destroying_delete_t) noexcept {
    const KeptStorage kept{keeper->storage_, 64};
    keeper->~Keeper();
    list().keep(keeper, sizeof(Keeper), kept);
  }

  explicit Keeper(int) noexcept {
    KeptStorage kept;
    recycled_ = RecycledBlocks::claim(this, kept);
    storage_ = kept.storage ? kept.storage : std::malloc(64);
  }

  const Class* isA() const override { return &Object::desc(); }
  Object* shallowCopy() const override { return nullptr; }
  bool recycled() const { return recycled_; }
  const void* storage() const { return storage_; }

 private:
  bool recycled_ = false;
  void* storage_ = nullptr;
};

int refused() { throw std::runtime_error("no argument"); }

// An object of another size made after the given-up constructions: counted only if none of them
// left its block on the just-allocated stack, which would have filled it.
void expectTheNextAllocationCounted() {
  auto* larger = new Larger;
  EXPECT_EQ(larger->refCount(), 1) << "a given-up construction left its block on the stack";
  larger->release();
}

// The block goes back without its storage, which is freed (the leak checker would report it)
// and without its place on the just-allocated stack, and the next object made in the block
// claims it as usual.
TEST(RecycledBlocks, AConstructionGivenUpBeforeItsConstructorLetsGoOfTheKeptStorage) {
  auto* first = new Keeper(1);
  const void* block = first;
  first->release();
  for (size_t i = 0; i <= Object::kJustAllocatedDepth; ++i) {
    EXPECT_THROW(new Keeper(refused()), std::runtime_error);
  }
  ASSERT_EQ(Keeper::list().count(), 1u);
  expectTheNextAllocationCounted();
  auto* next = new Keeper(2);
  EXPECT_EQ(static_cast<const void*>(next), block);
  EXPECT_TRUE(next->recycled());
  EXPECT_EQ(next->refCount(), 1);
  next->release();
}

// The same for blocks of a list that keeps nothing and for the root's own allocation.
TEST(RecycledBlocks, AConstructionGivenUpLeavesNoBlockOnTheJustAllocatedStack) {
  struct Plain : Object {
    explicit Plain(int) {}
    const Class* isA() const override { return &Object::desc(); }
    Object* shallowCopy() const override { return nullptr; }
  };
  for (size_t i = 0; i <= Object::kJustAllocatedDepth; ++i) {
    EXPECT_THROW(new Plain(refused()), std::runtime_error);
  }
  expectTheNextAllocationCounted();
  // An object built in place in storage of its own is uncounted.
  alignas(Bounded) unsigned char storage[sizeof(Bounded)];
  auto* inPlace = ::new (storage) Bounded;
  EXPECT_EQ(inPlace->refCount(), Object::kUncounted);
  inPlace->~Bounded();
}

}  // namespace
