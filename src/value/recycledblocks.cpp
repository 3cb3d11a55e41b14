// The value classes' free lists. Under AddressSanitizer a waiting block is poisoned up to its
// link, so that a use after release is still reported although the block is not given back to
// the allocator.
#include "value/recycledblocks.h"

#include <new>

#include "object/object.h"

#if defined(__SANITIZE_ADDRESS__)
#define QD_POISON_RECYCLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_POISON_RECYCLED 1
#endif
#endif

#ifdef QD_POISON_RECYCLED
#include <sanitizer/asan_interface.h>
#endif

namespace {

void poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef QD_POISON_RECYCLED
  __asan_poison_memory_region(block, size);
#endif
}

void unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef QD_POISON_RECYCLED
  __asan_unpoison_memory_region(block, size);
#endif
}

// Set once this thread's lists have given their blocks back: a block dropped later (a static
// object destroyed at exit) is freed plainly.
constinit thread_local bool threadEnded = false;

}  // namespace

// The lists this thread has kept a block in, emptied when the thread ends.
class ThreadsRecycledBlocks {
 public:
  ~ThreadsRecycledBlocks() {
    threadEnded = true;
    for (RecycledBlocks* list = first_; list; list = list->nextOfThread_) list->freeAll();
  }
  void enlist(RecycledBlocks* list) noexcept {
    list->nextOfThread_ = first_;
    first_ = list;
  }

 private:
  RecycledBlocks* first_ = nullptr;
};

namespace {
thread_local ThreadsRecycledBlocks threadsLists;
}  // namespace

void RecycledBlocks::enlistForThreadEnd() noexcept {
  if (threadEnded) {
    keepAtMost_ = 0;
    return;
  }
  enlisted_ = true;
  threadsLists.enlist(this);
}

void RecycledBlocks::freeAll() noexcept {
  keepAtMost_ = 0;
  while (head_) {
    void* block = head_;
    unpoison(block, linkOffset_);
    head_ = linkOf(block)->next;
    Object::operator delete(block);
  }
  count_ = 0;
}

void* RecycledBlocks::take(std::size_t size) noexcept {
  if (size != blockSize_ || !head_) return Object::operator new(size);
  void* block = head_;
  unpoison(block, linkOffset_);
  head_ = linkOf(block)->next;
  --count_;
  Object::pushJustAllocated(block);
  return block;
}

// The dead object's storage holds the link; nothing of the object is read from it again.
void RecycledBlocks::give(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!enlisted_) [[unlikely]]
    enlistForThreadEnd();
  if (size != blockSize_ || count_ >= keepAtMost_) {
    Object::operator delete(block);
    return;
  }
  new (linkOf(block)) Link{head_};
  head_ = block;
  ++count_;
  poison(block, linkOffset_);
}
