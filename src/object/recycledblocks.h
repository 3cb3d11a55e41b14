// Class-own free lists: the objects made and dropped by the thousand (values of a table read,
// token texts, tree nodes and pool blocks of a statement) take their blocks from a list of their
// class instead of the C allocator. Beside the object root because a reused block must be
// registered on the root's just-allocated stack, exactly as the root's own allocator does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

// Storage of the C allocator that a destroyed object left in its block for the next object made
// there (a text's character block); freed with std::free when no object takes it back.
struct KeptStorage {
  void* storage = nullptr;
  uint32_t size = 0;
};

// Blocks taken from a list that keeps storage, awaiting their constructor, last taken on top.
template <std::size_t kDepth>
struct AwaitingConstructors {
  struct Entry {
    const void* block;
    KeptStorage kept;
  };
  std::array<Entry, kDepth> entries{};
  std::size_t top = 0;
};

// Blocks of one size, chained through a link at their end while they wait. A block of another
// size (a derived class larger than the one the list was made for) is allocated and freed
// plainly, and so is every block beyond the list's bound.
//
// Each thread has lists of its own, as it has its own just-allocated stack: objects made and
// dropped by several threads at once never share a list. A thread's lists give their blocks back
// when the thread ends; what is dropped after that is freed plainly.
//
// Under AddressSanitizer a waiting block is poisoned up to its link, and the storage it keeps is
// poisoned whole, so that a use after release is reported although nothing went back to the
// allocator; the link stays readable, for the leak checker follows the chain and the kept
// storage through it.
//
// Handing kept storage to the next object: take() puts the block and what it kept on this
// thread's stack of blocks awaiting their constructor, and the constructor claims it with its own
// address. A new-expression allocates before it evaluates its arguments and constructs after, so
// a block taken while another waits (an argument that makes an object of its own) is constructed
// and claimed first: the stack is last-in first-out like the construction itself, and a
// constructor never claims another block's storage.
class RecycledBlocks {
 public:
  // kObject blocks hold counted objects and are registered as just allocated; kObjectKeeping
  // likewise, and their objects' constructors claim the storage the block kept (every
  // constructor of the class must claim); kPlain blocks hold anything else.
  enum class Kind : uint8_t { kObject, kObjectKeeping, kPlain };
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
  // Blocks that may await their constructor at once per thread; past that a taken block's kept
  // storage is freed at once and its object starts without it.
  static constexpr std::size_t kAwaitingDepth = 8;

  constexpr RecycledBlocks(std::size_t blockSize, std::size_t keepAtMost, Kind kind)
      : blockSize_(blockSize),
        keepAtMost_(keepAtMost),
        linkOffset_((blockSize - sizeof(Link)) / alignof(Link) * alignof(Link)),
        kind_(kind) {
    if (blockSize < sizeof(Link)) throw "a recycled block must hold its link";
  }
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;

  // A block from the list, else a fresh one; null when memory runs out. Inline: every node,
  // token text and value is made through it.
  void* take(std::size_t size) noexcept {
    if (size != blockSize_ || !head_) [[unlikely]]
      return allocate(size);
    void* block = head_;
    poison(block, linkOffset_, false);
    const Link link = *linkOf(block);
    head_ = link.next;
    --count_;
    if (kind_ != Kind::kPlain) Object::pushJustAllocated(block);
    if (kind_ == Kind::kObjectKeeping) awaitConstructor(block, link.kept);
    return block;
  }
  // Keeps a block of the list's size while the list is below its bound; frees any other. For a
  // construction that did not complete, a block still awaiting its constructor lets go of what
  // it kept and of its place on the just-allocated stack.
  void give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (kind_ != Kind::kPlain) Object::forgetJustAllocated(block);
    if (kind_ == Kind::kObjectKeeping) abandonAwaiting(block);
    keep(block, size, {});
  }
  // As give, the block keeping the storage for the next object made in it. The dead object's
  // storage becomes the link; nothing of the object is read from it again.
  void keep(void* block, std::size_t size, KeptStorage kept) noexcept {
    if (!enlisted_) [[unlikely]]
      enlistForThreadEnd();
    if (size != blockSize_ || count_ >= keepAtMost_) [[unlikely]] {
      release(block, kept);
      return;
    }
    ::new (linkOf(block)) Link{head_, kept};
    head_ = block;
    ++count_;
    poison(block, linkOffset_, true);
    poison(kept.storage, kept.size, true);
  }

  // Asked once by each constructor of a kObjectKeeping class with its own address: true when its
  // block came from such a list, with what the block kept (none when nothing was kept).
  static bool claim(const void* self, KeptStorage& kept) noexcept {
    auto& waiting = awaiting_;
    if (waiting.top == 0 || waiting.entries[waiting.top - 1].block != self) return false;
    kept = waiting.entries[--waiting.top].kept;
    return true;
  }

  std::size_t count() const { return count_; }
  std::size_t keepAtMost() const { return keepAtMost_; }

 private:
  struct Link {
    void* next;
    KeptStorage kept;
  };

  // The link is at the block's end, so that the object's first words (its virtual table above
  // all) stay poisoned while the link stays readable.
  Link* linkOf(void* block) const {
    return reinterpret_cast<Link*>(static_cast<char*>(block) + linkOffset_);
  }
  static void poison([[maybe_unused]] void* address, [[maybe_unused]] std::size_t size,
                     [[maybe_unused]] bool on) noexcept {
#ifdef QD_POISON_RECYCLED
    if (!address) return;
    if (on)
      __asan_poison_memory_region(address, size);
    else
      __asan_unpoison_memory_region(address, size);
#endif
  }

  // Inline: every token text is made through it.
  static void awaitConstructor(const void* block, KeptStorage kept) noexcept {
    poison(kept.storage, kept.size, false);
    auto& waiting = awaiting_;
    if (waiting.top == waiting.entries.size()) [[unlikely]] {
      std::free(kept.storage);
      return;
    }
    waiting.entries[waiting.top++] = {block, kept};
  }

  void* allocate(std::size_t size) noexcept;
  void release(void* block, KeptStorage kept) noexcept;
  static void abandonAwaiting(const void* block) noexcept;

  friend class ThreadsRecycledBlocks;
  void enlistForThreadEnd() noexcept;
  void freeAll() noexcept;

  static constinit inline thread_local AwaitingConstructors<kAwaitingDepth> awaiting_{};

  std::size_t blockSize_;
  std::size_t keepAtMost_;
  std::size_t linkOffset_;
  Kind kind_;
  bool enlisted_ = false;
  void* head_ = nullptr;
  std::size_t count_ = 0;
  RecycledBlocks* nextOfThread_ = nullptr;
};

// This thread's free list of class T, for its operator new and delete (instantiated where T is
// complete). Constant-initialised and never destroyed, so it serves objects released at exit
// too.
template <class T, std::size_t kKeepAtMost = RecycledBlocks::kUnbounded,
          RecycledBlocks::Kind kKind = RecycledBlocks::Kind::kObject>
RecycledBlocks& recycledBlocksOf() {
  static constinit thread_local RecycledBlocks blocks(sizeof(T), kKeepAtMost, kKind);
  return blocks;
}
