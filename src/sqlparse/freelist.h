// Class-own free lists: the short-lived objects of a statement (token texts, tree nodes, trees,
// pool blocks) are kept for reuse instead of going back to the system allocator. A header of its
// own because every class of the token texts, the parse trees and the object pool shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "object/object.h"

// Blocks of one size, chained through their first words while they wait on the list. A block of
// another size (a derived class that does not bring a list of its own) is allocated and freed
// plainly. Counted objects are registered with the object root when a block is reused, so that
// the object made in it starts with count 1 as after the root's own allocator.
//
// A waiting block may also keep storage that its last object owned (a text's character block),
// which the next object made in the block takes back; the list only carries it.
class FreeList {
 public:
  enum class Kind { kObject, kPlain };

  // Storage a destroyed object left in its block for the next object made there.
  struct Kept {
    void* storage = nullptr;
    uint32_t size = 0;
  };

  consteval FreeList(std::size_t blockSize, Kind kind) : blockSize_(blockSize), kind_(kind) {
    if (blockSize < sizeof(Link)) throw "a free-list block must hold its link";
  }
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;

  // A block from the list, else a fresh one; null when memory runs out. Inline: every node and
  // token text of a statement is made through it.
  void* take(std::size_t size) noexcept {
    if (size != blockSize_ || !head_) [[unlikely]]
      return allocate(size);
    Link* block = head_;
    head_ = block->next;
    --count_;
    lastTaken_ = block;
    lastKept_ = block->kept;
    if (kind_ == Kind::kObject) Object::pushJustAllocated(block);
    return block;
  }
  // Puts a block of the list's size at the head of the list; frees any other.
  void give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size != blockSize_) [[unlikely]] {
      release(block);
      return;
    }
    keep(block, {});
  }
  // Puts a block of the list's size at the head of the list with the storage it keeps. The dead
  // object's storage becomes a link record; nothing of the object is read from it again.
  void keep(void* block, Kept kept) noexcept {
    head_ = new (block) Link{head_, kept};
    ++count_;
  }
  // Asked once by the object being made at `self`: true when its block is the one take() last
  // handed out from the list (the block is then no longer remembered), with what the block kept.
  bool tookBack(const void* self, Kept& kept) noexcept {
    if (self != lastTaken_) return false;
    kept = lastKept_;
    lastTaken_ = nullptr;
    lastKept_ = {};
    return true;
  }

  std::size_t blockSize() const { return blockSize_; }
  std::size_t count() const { return count_; }

 private:
  struct Link {
    Link* next;
    Kept kept;
  };

  // The system allocator's side, for blocks the list does not hold.
  void* allocate(std::size_t size) noexcept;
  void release(void* block) noexcept;

  std::size_t blockSize_;
  Kind kind_;
  Link* head_ = nullptr;
  std::size_t count_ = 0;
  // The block take() last handed out from the list and what it kept, until its object asks.
  const void* lastTaken_ = nullptr;
  Kept lastKept_{};
};
