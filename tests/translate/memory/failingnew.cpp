// The replaced allocation functions behind failingnew.h: plain malloc and free, counted and
// failed per thread while an allowance lives.
#include "failingnew.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool limited = false;
thread_local size_t remaining = 0;
thread_local size_t askedCount = 0;
thread_local size_t failedCount = 0;

void* allocate(std::size_t size) {
  if (limited) {
    ++askedCount;
    if (remaining == 0) {
      ++failedCount;
      throw std::bad_alloc();
    }
    --remaining;
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void* allocateOrNone(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

}  // namespace

namespace failingnew {

Allowance::Allowance(size_t allowance) {
  remaining = allowance;
  askedCount = failedCount = 0;
  limited = true;
}

Allowance::~Allowance() { limited = false; }

size_t Allowance::asked() const { return askedCount; }

size_t Allowance::failed() const { return failedCount; }

}  // namespace failingnew

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNone(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
