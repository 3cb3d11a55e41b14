// Free lists of the value classes: the objects a table read makes and drops by the thousand
// (numbers, texts, decimals, date-times) take their blocks from the class's own list instead of
// the system allocator. A header of its own because every one of those classes shares it.
#pragma once

#include <cstddef>

// Blocks of one size, chained through their last word while they wait. A block of another size
// (a derived class larger than the one the list was made for) is allocated and freed plainly, and
// so is every block beyond the list's bound, so that a burst of values leaves at most the bound
// behind. A reused block is registered with the object root, so that the object made in it is
// counted exactly as after the root's own allocator.
//
// Each thread has lists of its own, as it has its own stack of just-allocated blocks: values made
// and dropped by several threads at once (a test driving several sessions) never share a list.
// A thread's lists give their blocks back when the thread ends; what is dropped after that is
// freed plainly.
class RecycledBlocks {
 public:
  constexpr RecycledBlocks(std::size_t blockSize, std::size_t keepAtMost)
      : blockSize_(blockSize),
        keepAtMost_(keepAtMost),
        linkOffset_((blockSize - sizeof(Link)) / alignof(Link) * alignof(Link)) {
    if (blockSize < sizeof(Link)) throw "a recycled block must hold its link";
  }
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;

  // A block from the list, else a fresh one from the object root; null when memory runs out.
  void* take(std::size_t size) noexcept;
  // Keeps a block of the list's size while the list is below its bound; frees any other.
  void give(void* block, std::size_t size) noexcept;

  std::size_t count() const { return count_; }
  std::size_t keepAtMost() const { return keepAtMost_; }

 private:
  // A waiting block's link is its last word, so that the object's first words (its virtual
  // table above all) stay poisoned for the address checker while the link stays readable for the
  // leak checker.
  struct Link {
    void* next;
  };
  Link* linkOf(void* block) const {
    return reinterpret_cast<Link*>(static_cast<char*>(block) + linkOffset_);
  }

  friend class ThreadsRecycledBlocks;
  void enlistForThreadEnd() noexcept;
  void freeAll() noexcept;

  std::size_t blockSize_;
  std::size_t keepAtMost_;
  std::size_t linkOffset_;
  void* head_ = nullptr;
  std::size_t count_ = 0;
  bool enlisted_ = false;
  RecycledBlocks* nextOfThread_ = nullptr;
};

// How many dropped objects of one value class wait for reuse at most.
inline constexpr std::size_t kRecycledValuesKept = 16384;

// This thread's free list of value class T, for its operator new and delete (instantiated where
// T is complete). Constant-initialised and never destroyed, so it serves objects released at exit
// too.
template <class T>
RecycledBlocks& recycledBlocksOf() {
  static constinit thread_local RecycledBlocks blocks(sizeof(T), kRecycledValuesKept);
  return blocks;
}
