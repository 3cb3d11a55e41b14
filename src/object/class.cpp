// Class descriptors: the registry list, the class dictionary, signatures and statistics.
#include "object/class.h"

#include <bit>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "platform/nihcl/nihcl.h"

namespace {

// Most recently constructed descriptor first.
constinit const Class* registryHead = nullptr;

// Kept in name order, so that the statistics list the classes alphabetically.
std::map<std::string, const Class*>& classDictionary() {
  static std::map<std::string, const Class*> dictionary;
  return dictionary;
}

constexpr uint32_t kClassSetCapacity = 16;

// Rotating before adding makes the order of the parts count: folding 1 and then 2 into 0 gives 8 +
// 2 = 10, while 2 and then 1 gives 16 + 1 = 17.
uint32_t foldIn(uint32_t value, uint32_t part) { return std::rotl(value, 3) + part; }

void writeNames(std::ostream& out, const char* heading, const std::vector<const Class*>& list) {
  out << heading;
  for (const Class* c : list) out << ' ' << c->name();
  out << '\n';
}

}  // namespace

// The base, member and virtual base lists are copied into vectors, but the name is kept as a
// pointer and must stay valid as long as the descriptor.
Class::Class(const char* name, ClassList bases, const ClassOptions& options)
    : name_(name),
      bases_(bases),
      members_(options.members),
      virtualBases_(options.virtualBases),
      version_(options.version),
      instanceSize_(options.instanceSize),
      lateInitializer_(options.lateInitializer),
      next_(registryHead) {
  placeInChain();
  registryHead = this;
  // Runs last, so that the initializer gets a descriptor that has its chain and is already in the
  // registry.
  if (options.firstInitializer) options.firstInitializer(*this);
}

// The chain fields keep their defaults as well, so _isKindOf on a copy walks the bases. The walk
// compares addresses, so a copy is not a kind of the class it was copied from.
Class::Class(const Class& other)
    : Object(other),
      name_(other.name_),
      bases_(other.bases_),
      members_(other.members_),
      virtualBases_(other.virtualBases_),
      version_(other.version_),
      instanceSize_(other.instanceSize_),
      lateInitializer_(other.lateInitializer_),
      signature_(other.signature_),
      number_(other.number_) {}

const Class& Class::desc() {
  static Class descriptor("Class", {&Object::desc()}, {.instanceSize = sizeof(Class)});
  return descriptor;
}

Object* Class::shallowCopy() const { return new Class(*this); }

void Class::deepenShallowCopy() { NIHCL::shouldNotImplement(*this, "deepenShallowCopy"); }

int32_t Class::compare(const Object& other) const {
  const auto* otherClass = dynamic_cast<const Class*>(&other);
  // Anything but a descriptor is compared by the name of its class. A result of 0 means equal
  // names only; isEqual wants the same object.
  return otherClass ? std::strcmp(name_, otherClass->name_) : std::strcmp(name_, other.className());
}

// Follows isEqual in going by identity: the address cut to 32 bits, so the value can differ from
// run to run.
uint32_t Class::hash() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

void Class::printOn(std::ostream& out) const {
  out << name_ << ident() << version_ << instanceSize_;
}

void Class::dumpOn(std::ostream& out) const {
  out << className() << "[" << name_ << '\n';
  out << "ident: " << ident() << '\n';
  out << "version: " << version_ << '\n';
  out << "signature: " << signature() << '\n';
  out << "number: " << number_ << '\n';
  writeNames(out, "base classes:", bases_);
  writeNames(out, "member classes:", members_);
  writeNames(out, "virtual base classes:", virtualBases_);
  out << "]";
}

uint32_t Class::signature() const {
  // Zero stands for "not computed yet", which is why the folding below turns a zero result into 1.
  // With one base of signature 1, no members and version 1, the value goes 0, 1, then 8 + 1 = 9.
  if (signature_) return signature_;
  if (this == &Object::desc()) return signature_ = version_;
  uint32_t value = 0;
  for (const Class* base : bases_) value = foldIn(value, base->signature());
  if (value == 0) value = 1;
  for (const Class* member : members_) value = foldIn(value, member->signature());
  if (version_ != 0) value = foldIn(value, version_);
  if (value == 0) value = 1;
  return signature_ = value;
}

void Class::initialize() {
  for (const Class* c = registryHead; c; c = c->next_) {
    c->signature();
    // emplace keeps an existing entry, and the list runs from the newest descriptor to the oldest,
    // so of two with the same name the later constructed one is found.
    classDictionary().emplace(c->name_, c);
  }
  // A second pass, so that a late initializer can look up any registered class, whatever its place
  // in the list.
  for (const Class* c = registryHead; c; c = c->next_)
    if (c->lateInitializer_) c->lateInitializer_(*c);
}

const Class* Class::lookup(const char* name) {
  // The key is built as a std::string, so name must not be null.
  auto found = classDictionary().find(name);
  return found == classDictionary().end() ? nullptr : found->second;
}

void Class::attachClassSet(Class& c) { c.classSet_ = Ref<Object>::adopt(new Set(kClassSetCapacity)); }

void Class::printStatistics(std::ostream& out) {
  out << '\n'
      << "Object creations and destructions by class:\n\n"
      << "Classname      Creations       Destructions\n"
      << '\n';
  for (const auto& [name, c] : classDictionary())
    out << name << "    " << c->creations_ << "    " << c->destructions_ << '\n';
  std::cout << std::endl;
}

// The bases are built before the class that names them, so their chains are complete here.
void Class::placeInChain() {
  if (bases_.empty()) {
    singleChain_ = true;
    depth_ = 0;
  } else if (const Class* base = bases_.front();
             bases_.size() == 1 && base->singleChain_ && base->depth_ + 1 < kChainRoom) {
    singleChain_ = true;
    depth_ = base->depth_ + 1;
    // The base's chain already holds every ancestor at its depth, so only this class has to be
    // added: a grandchild of the root gets root, parent, itself at depths 0, 1 and 2.
    chain_ = base->chain_;
  } else {
    // Several bases, a base without a chain, or a base at depth 11, the last slot of 12. Classes
    // derived from this one then walk too.
    return;
  }
  chain_[depth_] = this;
}

// Walks a single-base chain in a loop; only a class with several bases recurses.
bool Class::walkKindOf(const Class& c) const {
  const Class* k = this;
  while (k != &c) {
    // Covers the root as well: with no bases the loop below does nothing and the answer is false.
    if (k->bases_.size() != 1) {
      for (const Class* base : k->bases_)
        if (base->_isKindOf(c)) return true;
      return false;
    }
    k = k->bases_.front();
  }
  return true;
}

namespace {
// Joins the registry during static initialisation, like every other descriptor.
[[maybe_unused]] const Class& classClass = Class::desc();
[[maybe_unused]] const Class& objectClass = Object::desc();
}  // namespace
