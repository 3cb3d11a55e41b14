// Class descriptors and the class registry that start-up fills.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "object/object.h"
#include "object/ref.h"

class Class;

// What a descriptor holds besides its name and bases.
struct ClassOptions {
  uint32_t version = 1;
  uint32_t instanceSize = 0;
  // Called once by Class::initialize, after every descriptor is in the class dictionary.
  void (*lateInitializer)(const Class&) = nullptr;
  // Classes of the objects an instance holds as members.
  std::initializer_list<const Class*> members = {};
  std::initializer_list<const Class*> virtualBases = {};
  // Called by the constructor with the new descriptor; the value and constraint classes pass
  // Class::attachClassSet.
  void (*firstInitializer)(Class&) = nullptr;
};

// The descriptor of one class under the object root. Descriptors are static, so uncounted; they
// join the registry as they are constructed, and Class::initialize() enters them in the class
// dictionary and then runs their late initializers (where streamable classes register their
// XIO prototypes).
class Class : public Object {
 public:
  using ClassList = std::initializer_list<const Class*>;

  Class(const char* name, ClassList bases, const ClassOptions& options = {});
  // A copy does not join the registry and has no class set; its counts start at 0.
  Class(const Class& other);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;
  // Descriptors are never deep-copied: raises the class library's illegal-function error.
  void deepenShallowCopy() override;
  int32_t compare(const Object& other) const override;
  bool isEqual(const Object& other) const override { return this == &other; }
  uint32_t hash() const override;
  uint32_t size() const override { return instanceSize_; }
  // Name, ident, version and instance size without separators.
  void printOn(std::ostream& out) const override;
  // Every field of the descriptor, one per line, between "Class[" and "]".
  void dumpOn(std::ostream& out) const override;

  // Runs once per process (NIHCL::initialize calls it): computes every signature and enters
  // every descriptor in the class dictionary, then runs the late initializers.
  static void initialize();
  // The descriptor registered under exactly this name; null before initialize() and for an
  // unknown name.
  static const Class* lookup(const char* name);
  // The first initializer of the value and constraint classes: attaches an empty class set.
  static void attachClassSet(Class& c);
  // Writes the creation and destruction counts of every class in the dictionary, in name order.
  static void printStatistics(std::ostream& out);

  // True when this class is c or derives from it. A class whose every ancestor has one base
  // answers from its chain of ancestors by depth, without walking; any other walks its bases.
  bool _isKindOf(const Class& c) const {
    if (!singleChain_) return walkKindOf(c);
    return c.depth_ <= depth_ && chain_[c.depth_] == &c;
  }

  const char* name() const { return name_; }
  const char* ident() const { return "Unique_ID"; }
  uint32_t version() const { return version_; }
  uint32_t instanceSize() const { return instanceSize_; }
  const std::vector<const Class*>& bases() const { return bases_; }
  const std::vector<const Class*>& members() const { return members_; }
  const std::vector<const Class*>& virtualBases() const { return virtualBases_; }
  // Null, or the empty set attached by the first initializer.
  const Object* classSet() const { return classSet_.get(); }
  // Object's signature is its version; any other class's folds in its bases' and members'
  // signatures and its version (32 bits, rotating). Computed on first request, then kept.
  uint32_t signature() const;
  // The class's number within one class-library object-stream store; no such store is made.
  uint32_t number() const { return number_; }

  // Counts that a class may keep of its instances; nothing counts, so they stay 0.
  uint32_t creations() const { return creations_; }
  uint32_t destructions() const { return destructions_; }
  void countCreation() const { ++creations_; }
  void countDestruction() const { ++destructions_; }

  // The class's flag byte (Object::classFlag); nothing sets it.
  bool classFlag() const { return flag_ != 0; }
  void clearClassFlag() const { flag_ = 0; }

 private:
  const char* name_;
  std::vector<const Class*> bases_;
  std::vector<const Class*> members_;
  std::vector<const Class*> virtualBases_;
  uint32_t version_;
  uint32_t instanceSize_;
  Ref<Object> classSet_;
  mutable uint32_t creations_ = 0;
  mutable uint32_t destructions_ = 0;
  void (*lateInitializer_)(const Class&);
  const Class* next_ = nullptr;
  mutable uint32_t signature_ = 0;
  uint32_t number_ = 0;
  mutable uint8_t flag_ = 0;

  // Depths beyond the chain's room mark a class that answers type questions by walking.
  static constexpr uint32_t kChainRoom = 12;
  static constexpr uint32_t kNoDepth = UINT32_MAX;
  void placeInChain();
  bool walkKindOf(const Class& c) const;

  // When singleChain_: chain_[d] is the ancestor at depth d (Object at 0), this class at depth_.
  // Otherwise depth_ is kNoDepth, so that no class finds this one in its chain.
  bool singleChain_ = false;
  uint32_t depth_ = kNoDepth;
  std::array<const Class*, kChainRoom> chain_{};
};

// A class's descriptor, asked of its descriptor function once and then kept, so that a type test
// on a hot path is one load and a compare: a descriptor function's static has a guard of its own
// on every call. Constant-initialized, so it can stand at namespace scope or as a static member
// (constinit) and be used before any initializer has run; threads that race on the first call
// store the same pointer.
class KnownClass {
 public:
  using Descriptor = const Class& (*)();
  constexpr explicit KnownClass(Descriptor desc) : desc_(desc) {}
  KnownClass(const KnownClass&) = delete;
  KnownClass& operator=(const KnownClass&) = delete;

  const Class* get() const {
    const Class* known = known_.load(std::memory_order_acquire);
    return known ? known : ask();
  }
  // True when the object's class is exactly this one; false for none and for a subclass.
  bool isClassOf(const Object* object) const { return object && object->isA() == get(); }
  // True when the object's class is this one or derives from it; false for none.
  bool isKindOf(const Object* object) const {
    return object && object->isA()->_isKindOf(*get());
  }

 private:
  const Class* ask() const {
    const Class* known = &desc_();
    known_.store(known, std::memory_order_release);
    return known;
  }

  Descriptor desc_;
  mutable std::atomic<const Class*> known_{nullptr};
};

// T's descriptor function as a KnownClass::Descriptor, also where it answers a subclass of Class.
template <class T>
constexpr KnownClass::Descriptor descriptorOf = []() -> const Class& { return T::desc(); };

// T's KnownClass, one for the whole program: what T's isA() answers and what a type test against
// T asks, so that no class keeps a copy of its own.
template <class T>
constinit inline KnownClass knownClassOf{descriptorOf<T>};

// A few exact classes taken from their KnownClass entries at construction, for a loop that
// tests many objects against the same short set.
template <std::size_t N>
class ClassSet {
 public:
  template <class... Known>
  explicit ClassSet(const Known&... known) : classes_{known.get()...} {
    static_assert(sizeof...(Known) == N);
  }

  bool contains(const Class* c) const {
    for (const Class* member : classes_)
      if (c == member) return true;
    return false;
  }
  bool containsClassOf(const Object* object) const { return object && contains(object->isA()); }

 private:
  std::array<const Class*, N> classes_;
};
