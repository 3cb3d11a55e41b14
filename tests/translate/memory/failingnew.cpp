// The replaced allocation functions behind failingnew.h: plain malloc and free, counted and
// failed per thread while an allowance lives.
#include "failingnew.h"

#include <cstdlib>
#include <new>

namespace {

// Replaces the global operator new and delete so that allocations can be made to fail after a set
// number. The throwing forms pass through spendAllowance before they reach malloc or
// aligned_alloc; the nothrow forms are neither counted nor failed. An Allowance turns the limit on
// when constructed and off when destroyed. The state is per thread, so it must be queried and
// destroyed on the thread that made it.
thread_local bool limited = false;
thread_local size_t remaining = 0;
// Includes the failed requests: an allowance of 2 and five requests give 5 asked and 3 failed.
thread_local size_t askedCount = 0;
thread_local size_t failedCount = 0;

// Counts a throwing allocation against the allowance; throws once it is spent.
void spendAllowance() {
  if (!limited) return;
  ++askedCount;
  // Zero is never decremented, so after the first failure later requests fail too until the
  // allowance ends.
  if (remaining == 0) {
    ++failedCount;
    throw std::bad_alloc();
  }
  --remaining;
}

void* allocate(std::size_t size) {
  spendAllowance();
  // malloc may return null for size 0, which would pass for exhaustion, so one byte is asked for.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

// Stays clear of spendAllowance, whose throw would terminate the program from a noexcept function.
void* allocateOrNone(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

// aligned_alloc wants a size that is a multiple of the alignment.
void* allocateAlignedOrNone(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  // Size 20 with alignment 16 gives 35, cut below to 32.
  const std::size_t rounded = (size ? size : 1) + align - 1;
  // A sum smaller than size has wrapped around.
  if (rounded < size) return nullptr;
  return std::aligned_alloc(align, rounded - rounded % align);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  spendAllowance();
  if (void* block = allocateAlignedOrNone(size, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace failingnew {

Allowance::Allowance(size_t allowance) {
  remaining = allowance;
  askedCount = failedCount = 0;
  limited = true;
}

// Clears the limit without restoring an earlier one, so allowances must not nest. The counts stay
// until the next constructor.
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

// The forms for types aligned past what malloc gives, counted and failed as the others.
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNone(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNone(size, alignment);
}
// Memory from aligned_alloc goes back through plain free, so the alignment is not needed.
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
