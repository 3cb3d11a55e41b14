// The class-own free lists of the token texts, the parse trees and the object pool.
#include "sqlparse/freelist.h"

#include <cstdlib>
#include <new>

#include "object/object.h"

void* FreeList::allocate(std::size_t size) noexcept {
  return kind_ == Kind::kObject ? Object::operator new(size) : std::malloc(size);
}

void FreeList::release(void* block) noexcept {
  if (kind_ == Kind::kObject)
    Object::operator delete(block);
  else
    std::free(block);
}

void* FreeList::take(std::size_t size) noexcept {
  if (size != blockSize_ || !head_) return allocate(size);
  Link* block = head_;
  head_ = block->next;
  --count_;
  lastTaken_ = block;
  lastKept_ = block->kept;
  if (kind_ == Kind::kObject) Object::pushJustAllocated(block);
  return block;
}

void FreeList::give(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size != blockSize_) {
    release(block);
    return;
  }
  keep(block, {});
}

// The dead object's storage becomes a link record; nothing of the object is read from it again.
void FreeList::keep(void* block, Kept kept) noexcept {
  head_ = new (block) Link{head_, kept};
  ++count_;
}

bool FreeList::tookBack(const void* self, Kept& kept) noexcept {
  if (self != lastTaken_) return false;
  kept = lastKept_;
  lastTaken_ = nullptr;
  lastKept_ = {};
  return true;
}
