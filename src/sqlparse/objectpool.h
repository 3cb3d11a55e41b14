// The per-statement object pool: every object the scanner and the translator make while one
// statement is parsed is recorded here and released in one sweep when the next statement starts.
// A unit of its own because the scanner, the parser base and the translator all record into it.
#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// One block of 100 slots; the pool is its first block with the chain behind it. Blocks come from
// a class free list and stay chained from one statement to the next.
class ObjectPool {
 public:
  static constexpr size_t kSlots = 100;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

  ObjectPool() = default;
  // Releases everything recorded, then the blocks behind this one.
  ~ObjectPool();
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Records the one reference the caller hands over and answers the object; none is not
  // recorded. When every block is full and no new block can be made the answer is none and the
  // object is not recorded: the caller still owns its reference. Inline, as every token text and
  // node of a statement is recorded through it.
  Object* add(Object* object) {
    if (!object) return nullptr;
    ObjectPool* block = current_->isFull() ? blockWithRoom() : current_;
    if (!block) return nullptr;
    block->slots_[block->top_++] = object;
    ++total_;
    return object;
  }
  // Drops every recorded reference, block by block along the chain and the last recorded first
  // within a block; the blocks stay chained, empty, for the next statement.
  void releaseAll();

  // What the tests and the translator may ask.
  size_t recorded() const { return top_; }
  const ObjectPool* next() const { return next_; }
  size_t blockCount() const;
  // Everything recorded since the last releaseAll, asked of the pool (the first block).
  size_t totalRecorded() const { return total_; }
  static size_t freeBlocks();

 private:
  bool isFull() const { return top_ == kSlots; }
  ObjectPool* blockWithRoom();
  // Only the first block uses it: the block the last object went to. Blocks fill in chain
  // order within a statement, so every block before it is full.
  ObjectPool* current_ = this;
  ObjectPool* next_ = nullptr;
  size_t top_ = 0;
  // Only the first block counts: the parser asks it after every object it records.
  size_t total_ = 0;
  Object* slots_[kSlots] = {};
};
