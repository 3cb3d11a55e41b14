#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "value/datetime.h"
#include "value/decimal.h"
#include "value/money.h"
#include "value/number.h"
#include "value/text.h"

namespace {

struct RecycledClass {
  const char* name;
  std::function<Datum*()> make;
};

const RecycledClass kRecycledClasses[] = {
    {"Text", [] { return new Text("a longer text in a heap block"); }},
    {"Number", [] { return new Number(int32_t{7}); }},
    {"Decimal", [] { return new Decimal("12.5", nullptr); }},
    {"DateTime", [] { return new DateTime(uint32_t{86400}, true, 2440587); }},
};

// The next value of a class is made in the block its last dropped value left, and is counted as
// any new object: one reference, freed when that reference goes.
TEST(RecycledValues, ADroppedValuesBlockCarriesTheNextValueOfItsClass) {
  for (const RecycledClass& c : kRecycledClasses) {
    SCOPED_TRACE(c.name);
    Datum* first = c.make();
    const void* block = first;
    first->release();
    Datum* second = c.make();
    EXPECT_EQ(static_cast<const void*>(second), block);
    EXPECT_EQ(second->refCount(), 1);
    second->addRef();
    second->release();
    EXPECT_EQ(second->refCount(), 1);
    second->release();
  }
}

// A derived class of another size (a Money is a Decimal with its currency) never takes or leaves
// a block of its base's list.
TEST(RecycledValues, ALargerDerivedClassKeepsToBlocksOfItsOwn) {
  static_assert(sizeof(Money) > sizeof(Decimal));
  Decimal* decimal = new Decimal("1.5", nullptr);
  const void* decimalBlock = decimal;
  decimal->release();
  auto* money = new Money();
  EXPECT_NE(static_cast<const void*>(money), decimalBlock);
  EXPECT_EQ(money->refCount(), 1);
  money->release();
  Decimal* next = new Decimal("2.5", nullptr);
  EXPECT_EQ(static_cast<const void*>(next), decimalBlock);
  next->release();
}

// Threads making and dropping values at once (a test driving several sessions) each keep to
// blocks of their own, and every value starts with one reference; a block dropped by a thread is
// never handed to another while it is still in use.
TEST(RecycledValues, ThreadsMakingValuesAtOnceNeverShareABlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<int> wrongCounts(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrongCounts] {
      for (int round = 0; round < kRounds; ++round) {
        Datum* kept[4];
        for (int i = 0; i < 4; ++i) kept[i] = kRecycledClasses[i].make();
        for (Datum* value : kept) {
          if (value->refCount() != 1) ++wrongCounts[t];
          value->release();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongCounts, std::vector<int>(kThreads, 0));

  // This thread's own list still serves it after the others have ended.
  Datum* first = kRecycledClasses[1].make();
  const void* block = first;
  first->release();
  Datum* second = kRecycledClasses[1].make();
  EXPECT_EQ(static_cast<const void*>(second), block);
  second->release();
}

}  // namespace
