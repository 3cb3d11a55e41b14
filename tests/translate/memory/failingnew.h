#pragma once

// An allocator that fails on demand: this test binary's operator new, which throws
// std::bad_alloc as the standard one does without memory once a thread's allowance is spent.
// The standard containers are what it exercises; the forms asked for with std::nothrow never
// fail, since their callers already check for none.

#include <cstddef>

namespace failingnew {

// While it lives, the calling thread's first `allowance` throwing allocations succeed and every
// later one throws.
class Allowance {
 public:
  explicit Allowance(size_t allowance);
  ~Allowance();
  Allowance(const Allowance&) = delete;
  Allowance& operator=(const Allowance&) = delete;

  // Throwing allocations asked for so far, those that failed included.
  size_t asked() const;
  // Those that threw.
  size_t failed() const;
};

}  // namespace failingnew
