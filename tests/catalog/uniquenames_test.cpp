// The loader's sets of given-out names: suffixes made against the set, and a set that cannot
// grow, through an allocator that fails once its allowance is spent.
#include "catalog/uniquenames.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <unordered_set>

#include "object/status.h"
#include "value/text.h"

namespace {

// Allocations the set may still make; one count for every type the set rebinds its allocator to.
int allowance = 0;

// Allocates while `allowance` lasts, then throws as the standard allocator does without memory.
template <class T>
struct FailingAllocator {
  using value_type = T;

  FailingAllocator() = default;
  template <class U>
  FailingAllocator(const FailingAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (allowance <= 0) throw std::bad_alloc();
    --allowance;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const FailingAllocator<U>&) const {
    return true;
  }
};

using FailingSet = std::unordered_set<std::string, std::hash<std::string>,
                                      std::equal_to<std::string>, FailingAllocator<std::string>>;

TEST(UniqueNames, SuffixesCountUpAgainstTheNamesGivenOut) {
  uniquenames::NameSet set;
  const char* expected[] = {"X", "X_1", "X_2"};
  for (const char* name : expected) {
    Text made("X");
    EXPECT_EQ(uniquenames::makeUnique(set, made), nullptr);
    EXPECT_STREQ(made.chars(), name);
  }
  EXPECT_EQ(set.size(), 3u);
}

TEST(UniqueNames, ASetThatCannotGrowAnswersOutOfMemory) {
  FailingSet set;
  allowance = 100;
  Text first("X");
  ASSERT_EQ(uniquenames::makeUnique(set, first), nullptr);
  allowance = 0;
  Text second("X");
  EXPECT_EQ(uniquenames::makeUnique(set, second), &outOfMemoryStatus());
  Text other("Y");
  EXPECT_EQ(uniquenames::remember(set, other), &outOfMemoryStatus());
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
