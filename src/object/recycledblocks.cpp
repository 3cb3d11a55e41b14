// The class-own free lists' slow paths: fresh blocks, blocks beyond a bound, the hand-over of
// kept storage and the return of every block when a thread ends.
#include "object/recycledblocks.h"

#include <cstdlib>

namespace {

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

void* RecycledBlocks::allocate(std::size_t size) noexcept {
  return kind_ == Kind::kPlain ? std::malloc(size) : Object::operator new(size);
}

void RecycledBlocks::release(void* block, KeptStorage kept) noexcept {
  std::free(kept.storage);
  if (kind_ == Kind::kPlain)
    std::free(block);
  else
    Object::operator delete(block);
}

void RecycledBlocks::abandonAwaiting(const void* block) noexcept {
  KeptStorage kept;
  if (claim(block, kept)) std::free(kept.storage);
}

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
    const Link link = *linkOf(block);
    head_ = link.next;
    poison(block, linkOffset_, false);
    poison(link.kept.storage, link.kept.size, false);
    release(block, link.kept);
  }
  count_ = 0;
}
