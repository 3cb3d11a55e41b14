// The object root: the just-allocated stack, counting, deep copies and dependency lists.
#include "object/object.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "object/class.h"
#include "platform/nihcl/nihcl.h"

namespace {

// Addresses of blocks handed out by Object::operator new whose object is not yet constructed, of
// this thread: a block is always made and constructed on one thread, and threads that make
// objects at once (a test driving several sessions) must not see each other's blocks.
// Entry 0 is the base: it holds no address and is never popped.
struct JustAllocatedStack {
  std::array<const void*, Object::kJustAllocatedDepth + 1> entries{};
  size_t top = 0;
};

constinit thread_local JustAllocatedStack justAllocated;

// The tables of one outermost deep copy: each source object with its copy, and the objects
// already offered to firstDeepen. Both go when the outermost copy ends.
struct DeepCopyTables {
  int32_t depth = 0;
  std::unordered_map<const Object*, Object*>* copies = nullptr;
  std::unordered_set<const Object*>* deepened = nullptr;
};

constinit thread_local DeepCopyTables deepCopyTables;

constexpr size_t kCopiesCapacity = 16;
constexpr size_t kDeepenedCapacity = 256;

// Every object with dependents, made on first use and kept for the process (objects are
// destroyed during exit, after any static map would be gone).
using DependentsMap = std::unordered_map<const Object*, std::vector<Object*>>;

constinit DependentsMap* dependentsMap = nullptr;

DependentsMap& dependentsOf() {
  if (!dependentsMap) dependentsMap = new DependentsMap;
  return *dependentsMap;
}

// A destroyed object neither keeps dependents nor stays a dependent of anything.
void forgetDependencies(const Object* object) {
  dependentsMap->erase(object);
  for (auto& [owner, list] : *dependentsMap) std::erase(list, object);
}

}  // namespace

void* Object::operator new(std::size_t size) noexcept {
  void* block = std::malloc(size);
  if (block) pushJustAllocated(block);
  return block;
}

void Object::operator delete(void* block) noexcept {
  forgetJustAllocated(block);
  std::free(block);
}

void Object::pushJustAllocated(const void* address) noexcept {
  if (justAllocated.top + 1 < justAllocated.entries.size())
    justAllocated.entries[++justAllocated.top] = address;
}

bool Object::isJustAllocated(const void* address) noexcept {
  return justAllocated.top > 0 && justAllocated.entries[justAllocated.top] == address;
}

void Object::forgetJustAllocated(const void* address) noexcept {
  if (isJustAllocated(address)) popJustAllocated();
}

void Object::popJustAllocated() noexcept {
  if (justAllocated.top > 0) --justAllocated.top;
}

// The root constructor runs before any member or derived-class code, so the block pushed by
// operator new is always the top of the stack when its own object is made.
void Object::takeCountFromAllocation() noexcept {
  if (isJustAllocated(this)) {
    popJustAllocated();
    refCount_ = 1;
  } else {
    refCount_ = kUncounted;
  }
}

Object::Object() noexcept { takeCountFromAllocation(); }

Object::Object(const Object&) noexcept { takeCountFromAllocation(); }

void Object::leaveDependencyLists() const noexcept {
  if (dependentsMap && !dependentsMap->empty()) forgetDependencies(this);
}

bool Object::isKindOf(const Class& c) const { return isA()->_isKindOf(c); }

Object* Object::_safe_castdown(const Class& c) {
  if (!isKindOf(c)) NIHCL::invalidCastdown(*this, c);
  return this;
}

const Object* Object::_safe_castdown(const Class& c) const {
  if (!isKindOf(c)) NIHCL::invalidCastdown(*this, c);
  return this;
}

const char* Object::className() const { return isA()->name(); }

void Object::dumpOn(std::ostream& out) const {
  out << className() << "[";
  printOn(out);
  out << "]\n";
}

// ---- Deep copy

namespace {

// The tables live for the outermost copy only, however it ends: a later copy must find none of
// the entries of one that failed, whose objects may be gone and their addresses reused.
class DeepCopyLevel {
 public:
  DeepCopyLevel() noexcept { ++deepCopyTables.depth; }
  ~DeepCopyLevel() {
    DeepCopyTables& tables = deepCopyTables;
    if (--tables.depth != 0) return;
    delete tables.copies;
    tables.copies = nullptr;
    delete tables.deepened;
    tables.deepened = nullptr;
  }
  DeepCopyLevel(const DeepCopyLevel&) = delete;
  DeepCopyLevel& operator=(const DeepCopyLevel&) = delete;
};

}  // namespace

Object* Object::deepCopy() const {
  const DeepCopyLevel level;
  DeepCopyTables& tables = deepCopyTables;
  Object* copied = nullptr;
  // The tables' growth and a copy's own containers may fail: the copy is then not made.
  try {
    if (!tables.copies) {
      tables.copies = new std::unordered_map<const Object*, Object*>(kCopiesCapacity);
      tables.copies->emplace(&Nil(), &Nil());
    }
    if (auto found = tables.copies->find(this); found != tables.copies->end()) {
      copied = found->second;
      copied->addRef();
      return copied;
    }
    copied = shallowCopy();
    if (!copied) return nullptr;
    tables.copies->emplace(this, copied);
    copied->deepenShallowCopy();
    return copied;
  } catch (const std::bad_alloc&) {
    if (tables.copies) tables.copies->erase(this);
    if (copied) copied->release();
    return nullptr;
  }
}

bool Object::firstDeepen(const Object* object) {
  DeepCopyTables& tables = deepCopyTables;
  if (!tables.deepened) tables.deepened = new std::unordered_set<const Object*>(kDeepenedCapacity);
  return tables.deepened->insert(object).second;
}

// ---- Dependents

Object* Object::addDependent(Object* dependent) {
  anyDependents_ = true;
  dependentsOf()[this].push_back(dependent);
  return dependent;
}

Object* Object::removeDependent(const Object* dependent) {
  if (!dependentsMap) return nullptr;
  auto entry = dependentsMap->find(this);
  if (entry == dependentsMap->end()) return nullptr;
  std::vector<Object*>& list = entry->second;
  auto found = std::find(list.begin(), list.end(), dependent);
  if (found == list.end()) return nullptr;
  Object* removed = *found;
  list.erase(found);
  if (list.empty()) dependentsMap->erase(entry);
  return removed;
}

std::vector<Object*> Object::dependents() const {
  if (!dependentsMap) return {};
  auto entry = dependentsMap->find(this);
  return entry == dependentsMap->end() ? std::vector<Object*>() : entry->second;
}

void Object::releaseDependents() {
  if (dependentsMap) dependentsMap->erase(this);
}

// A snapshot, since an update may change the list.
void Object::changed(const Object& argument) {
  for (Object* dependent : dependents()) dependent->update(*this, argument);
}

void Object::changed() { changed(Nil()); }

void Object::update(const Object&, const Object&) {
  NIHCL::derivedClassResponsibility(*this, "update");
}

void Object::scanFrom(std::istream&) { NIHCL::derivedClassResponsibility(*this, "scanFrom"); }

bool Object::classFlag() const { return isA()->classFlag(); }

void Object::clearClassFlag() const { isA()->clearClassFlag(); }

const Class& Object::desc() {
  static Class descriptor("Object", {});
  return descriptor;
}

std::ostream& operator<<(std::ostream& out, const Object& object) {
  object.printOn(out);
  return out;
}
