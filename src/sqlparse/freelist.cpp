// The class-own free lists of the token texts, the parse trees and the object pool.
#include "sqlparse/freelist.h"

#include <cstdlib>

void* FreeList::allocate(std::size_t size) noexcept {
  return kind_ == Kind::kObject ? Object::operator new(size) : std::malloc(size);
}

void FreeList::release(void* block) noexcept {
  if (kind_ == Kind::kObject)
    Object::operator delete(block);
  else
    std::free(block);
}
