// The per-statement object pool and its block free list.
#include "sqlparse/objectpool.h"

#include "object/object.h"
#include "object/recycledblocks.h"

namespace {

// This thread's list of pool blocks, never trimmed.
RecycledBlocks& blockList() {
  return recycledBlocksOf<ObjectPool, RecycledBlocks::kUnbounded, RecycledBlocks::Kind::kPlain>();
}

}  // namespace

void* ObjectPool::operator new(std::size_t size) noexcept { return blockList().take(size); }

void ObjectPool::operator delete(void* block, std::size_t size) noexcept {
  blockList().give(block, size);
}

size_t ObjectPool::freeBlocks() { return blockList().count(); }

ObjectPool::~ObjectPool() {
  releaseAll();
  // The chain is destroyed iteratively: a long statement may have linked many blocks.
  ObjectPool* block = next_;
  next_ = nullptr;
  while (block) {
    ObjectPool* following = block->next_;
    block->next_ = nullptr;
    delete block;
    block = following;
  }
}

// The first block with a free slot, linking a new block behind this one when all are full. Blocks
// fill in chain order, so the block the last object went to is the only one that may have room
// before the blocks behind it.
ObjectPool* ObjectPool::blockWithRoom() {
  if (!isFull()) return this;
  for (ObjectPool* block = current_ == this ? next_ : current_; block; block = block->next_) {
    if (!block->isFull()) {
      current_ = block;
      return block;
    }
  }
  auto* block = new ObjectPool;
  if (!block) return nullptr;
  block->next_ = next_;
  next_ = block;
  current_ = block;
  return block;
}

void ObjectPool::releaseAll() {
  for (ObjectPool* block = this; block; block = block->next_) {
    while (block->top_ > 0) {
      Object* object = block->slots_[--block->top_];
      block->slots_[block->top_] = nullptr;
      object->release();
    }
  }
  current_ = this;
  total_ = 0;
}

size_t ObjectPool::blockCount() const {
  size_t count = 0;
  for (const ObjectPool* block = this; block; block = block->next_) ++count;
  return count;
}
