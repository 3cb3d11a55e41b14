// The object pool: recording, the second block and its reuse, the order of release.
#include "sqlparse/objectpool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/class.h"

namespace {

// A counted object that notes its destruction.
class Probe : public Object {
 public:
  Probe(std::vector<int>& log, int id) : log_(log), id_(id) {}
  ~Probe() override { log_.push_back(id_); }
  static const Class& desc() {
    static Class descriptor("PoolProbe", {&Object::desc()});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Probe(log_, id_); }

 private:
  std::vector<int>& log_;
  int id_;
};

TEST(ObjectPool, NoneIsNotRecorded) {
  ObjectPool pool;
  EXPECT_EQ(pool.add(nullptr), nullptr);
  EXPECT_EQ(pool.totalRecorded(), 0u);
}

TEST(ObjectPool, TheHundredAndFirstObjectLinksABlockThatStaysForTheNextStatement) {
  std::vector<int> released;
  auto* pool = new ObjectPool;
  for (int statement = 0; statement < 2; ++statement) {
    const size_t freeBlocks = ObjectPool::freeBlocks();
    for (int i = 0; i < 101; ++i) {
      auto* probe = new Probe(released, i);
      EXPECT_EQ(pool->add(probe), probe);
    }
    EXPECT_EQ(pool->recorded(), ObjectPool::kSlots);
    ASSERT_NE(pool->next(), nullptr);
    EXPECT_EQ(pool->next()->recorded(), 1u);
    EXPECT_EQ(pool->blockCount(), 2u);
    // The second statement finds the block chained: no block is taken from the free list.
    if (statement == 1) {
      EXPECT_EQ(ObjectPool::freeBlocks(), freeBlocks);
    }

    released.clear();
    pool->releaseAll();
    EXPECT_EQ(pool->totalRecorded(), 0u);
    EXPECT_EQ(pool->blockCount(), 2u);
    // Block by block from the first, the last recorded first within a block.
    std::vector<int> expected;
    for (int i = 99; i >= 0; --i) expected.push_back(i);
    expected.push_back(100);
    EXPECT_EQ(released, expected);
  }
  const size_t freeBlocks = ObjectPool::freeBlocks();
  delete pool;
  EXPECT_EQ(ObjectPool::freeBlocks(), freeBlocks + 2);
}

TEST(ObjectPool, AnObjectHeldElsewhereSurvivesTheRelease) {
  std::vector<int> released;
  ObjectPool pool;
  auto* kept = new Probe(released, 7);
  pool.add(kept);
  kept->addRef();
  pool.releaseAll();
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(kept->refCount(), 1);
  kept->release();
  EXPECT_EQ(released, std::vector<int>{7});
}

}  // namespace
