// The translator's walks over a statement's tree while memory runs out: the reference walk and
// the tree search answer "Out of memory." at whichever allocation fails, instead of throwing
// out of the request; the kept translations stay whole whichever allocation fails in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "dbaccess/qdcapsule.h"
#include "failingnew.h"
#include "object/status.h"
#include "translate/odbcqd.h"
#include "translate/translationcache.h"
#include "translatefixture.h"

namespace translatetest {
namespace {

constexpr uint32_t kOutOfMemory = 0x701C0001;

// A parser of its own (its walk stack and sets empty) over a tree of plain nodes: a comma list
// of many items, so that the walk's stack must grow, closed by a node that holds the list's
// first item a second time, as RIGHT writes its argument twice.
struct TreeUnderTest {
  TreeUnderTest(QdODBCDict& dict, QdCapsule& capsule)
      : statement(Ref<Text>::adopt(new Text("SELECT 1"))),
        parser(std::make_unique<QdODBCParser>(0, statement.get(), &capsule, &dict, 0, false)) {
    Elem* shared = nullptr;
    made = parser->makeText(item, "x") &&
           parser->makeElem(shared, QdODBCParser::kPlain, nullptr, 0, item, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
    Elem* list = shared;
    for (int32_t i = 0; made && i < 200; ++i) {
      Elem* next = nullptr;
      Elem* joined = nullptr;
      made = parser->makeElem(next, QdODBCParser::kPlain, nullptr, 0, item, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) &&
             parser->makeElem(joined, QdODBCParser::kList, nullptr, 0, item, list, next, nullptr,
                              nullptr, nullptr, nullptr);
      list = joined;
    }
    made = made && parser->makeElem(root, QdODBCParser::kPlain, nullptr, 0, item, list, shared,
                                    nullptr, nullptr, nullptr, nullptr);
  }

  bool outOfMemory() const {
    const Status* status = parser->status();
    return status && status->code() == kOutOfMemory &&
           std::string(status->message()) == "Out of memory.";
  }

  Ref<Text> statement;
  std::unique_ptr<QdODBCParser> parser;
  Text* item = nullptr;
  Elem* root = nullptr;
  bool made = false;
};

class OutOfMemory : public TranslateFixture {
 protected:
  // Runs `walk` on a fresh tree with an allowance of 0, 1, 2, ... throwing allocations until
  // one run needs no more than it is allowed: every run that met a failed allocation must
  // answer false with "Out of memory." kept, the last one must succeed. Answers how many runs
  // failed.
  template <class Walk, class Succeeded>
  int32_t failEachAllocationInTurn(Walk walk, Succeeded succeeded) {
    int32_t failedRuns = 0;
    for (size_t allowance = 0; allowance < 1000; ++allowance) {
      TreeUnderTest tree(dict(), capsule());
      EXPECT_TRUE(tree.made);
      if (!tree.made) return failedRuns;
      bool answered = false;
      size_t failed = 0;
      {
        failingnew::Allowance limit(allowance);
        answered = walk(tree);
        failed = limit.failed();
      }
      if (failed == 0) {
        EXPECT_TRUE(answered && succeeded(tree)) << "with room for every allocation";
        return failedRuns;
      }
      ++failedRuns;
      EXPECT_FALSE(answered) << "allowance " << allowance;
      EXPECT_TRUE(tree.outOfMemory()) << "allowance " << allowance;
    }
    ADD_FAILURE() << "the walk never had room enough";
    return failedRuns;
  }
};

TEST_F(OutOfMemory, TheReferenceWalkAnswersOutOfMemoryWhereverItCannotGrow) {
  const int32_t failedRuns = failEachAllocationInTurn(
      [](TreeUnderTest& tree) {
        return tree.parser->resolveReferences(tree.root, false, false, false, false);
      },
      [](TreeUnderTest& tree) { return tree.parser->resolvedBlock(tree.root); });
  // The stack's growth, the shared node and the resolved block at least.
  EXPECT_GE(failedRuns, 3);
}

TEST_F(OutOfMemory, TheTreeSearchAnswersOutOfMemoryWhereverItCannotGrow) {
  Text absent("not in the tree");
  bool found = true;
  const int32_t failedRuns = failEachAllocationInTurn(
      [&](TreeUnderTest& tree) { return tree.parser->findValue(tree.root, &absent, found); },
      [&](TreeUnderTest&) { return !found; });
  // The stack made and grown, and the shared node.
  EXPECT_GE(failedRuns, 3);
}

Ref<Text> statementNumber(int n) {
  return Ref<Text>::adopt(new Text(("SELECT A FROM T WHERE B = " + std::to_string(n)).c_str()));
}

// A text met before kept at its second meeting and a new one noted, with `allowance` throwing
// allocations; answers how many failed.
size_t keepWith(TranslationCache& cache, size_t allowance) {
  const TranslationCache::Setting setting;
  TranslationCache::Translation made;
  made.kind = 2;
  made.sql = statementNumber(-1);
  const Ref<Text> again = statementNumber(0), fresh = statementNumber(1);
  const std::vector<int64_t> version = {1};
  cache.keep(*again, setting, version, made);
  failingnew::Allowance limit(allowance);
  cache.keep(*again, setting, version, made);
  cache.keep(*fresh, setting, version, made);
  return limit.failed();
}

// Each text of `first`..`last` met twice at `version`: kept.
void keepEach(TranslationCache& cache, int first, int last, const std::vector<int64_t>& version) {
  TranslationCache::Translation made;
  made.kind = 2;
  made.sql = statementNumber(-1);
  for (int n = first; n <= last; ++n) {
    const Ref<Text> statement = statementNumber(n);
    cache.keep(*statement, {}, version, made);
    cache.keep(*statement, {}, version, made);
  }
}

// Whichever allocation fails while a text is noted or a translation kept, what the cache holds
// stays whole: the next version forgets it as ever, and no more is kept than the bound.
TEST(TranslationCacheOutOfMemory, AFailedAllocationLeavesTheCacheWhole) {
  constexpr int kPastTheBound = static_cast<int>(TranslationCache::kKeptAtMost) + 5;
  for (size_t allowance = 0; allowance < 1000; ++allowance) {
    SCOPED_TRACE(allowance);
    TranslationCache moved;
    const size_t failed = keepWith(moved, allowance);
    keepEach(moved, 2, 3, {2});
    EXPECT_EQ(moved.size(), 2u) << "kept at the new version";

    TranslationCache filled;
    keepWith(filled, allowance);
    keepEach(filled, 2, kPastTheBound, {1});
    EXPECT_EQ(filled.size(), TranslationCache::kKeptAtMost);
    if (failed == 0) return;
  }
  ADD_FAILURE() << "the cache never had room enough";
}

struct alignas(64) Wide {
  char bytes[100];
};
// Where the allocations go, so that the compiler cannot leave them out.
std::unique_ptr<Wide> oneWide;
std::unique_ptr<Wide[]> someWide;

// The allocator's own check: the forms for over-aligned types fail on demand too.
TEST(FailingNew, OverAlignedAllocationsAreCountedAndFailed) {
  someWide = std::make_unique<Wide[]>(3);
  const std::unique_ptr<Wide[]> made = std::move(someWide);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made.get()) % 64, 0u);
  int32_t refused = 0;
  size_t failed = 0;
  {
    // The test's own checks allocate, so they come after the allowance.
    failingnew::Allowance none(0);
    try {
      oneWide = std::make_unique<Wide>();
    } catch (const std::bad_alloc&) {
      ++refused;
    }
    try {
      someWide = std::make_unique<Wide[]>(2);
    } catch (const std::bad_alloc&) {
      ++refused;
    }
    failed = none.failed();
  }
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(failed, 2u);
}

}  // namespace
}  // namespace translatetest
