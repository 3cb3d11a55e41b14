// The class-own free lists of the parse trees and the object pool.
#include "sqlparse/freelist.h"

#include <cstdlib>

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
  if (kind_ == Kind::kObject) Object::pushJustAllocated(block);
  return block;
}

void FreeList::give(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size != blockSize_) {
    release(block);
    return;
  }
  auto* link = static_cast<Link*>(block);
  link->next = head_;
  head_ = link;
  ++count_;
}
