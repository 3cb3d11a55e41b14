// Class-own free lists: the short-lived objects of a statement (tree nodes, trees, pool blocks)
// are kept for reuse instead of going back to the system allocator. A header of its own because
// every class of the parse trees and the object pool shares the mechanism.
#pragma once

#include <cstddef>

// Blocks of one size, chained through their first word while they wait on the list. A block of
// another size (a derived class that does not bring a list of its own) is allocated and freed
// plainly. Counted objects are registered with the object root when a block is reused, so that
// the object made in it starts with count 1 as after the root's own allocator.
class FreeList {
 public:
  enum class Kind { kObject, kPlain };

  constexpr FreeList(std::size_t blockSize, Kind kind) : blockSize_(blockSize), kind_(kind) {}
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;

  // A block from the list, else a fresh one; null when memory runs out.
  void* take(std::size_t size) noexcept;
  // Puts a block of the list's size at the head of the list; frees any other.
  void give(void* block, std::size_t size) noexcept;
  std::size_t count() const { return count_; }

 private:
  struct Link {
    Link* next;
  };

  void* allocate(std::size_t size) noexcept;
  void release(void* block) noexcept;

  std::size_t blockSize_;
  Kind kind_;
  Link* head_ = nullptr;
  std::size_t count_ = 0;
};
