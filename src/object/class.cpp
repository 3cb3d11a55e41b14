#include "object/class.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Most recently constructed descriptor first.
constinit const Class* registryHead = nullptr;

std::unordered_map<std::string, const Class*>& classDictionary() {
  static std::unordered_map<std::string, const Class*> dictionary;
  return dictionary;
}

}  // namespace

Class::Class(const char* name, ClassList bases, const ClassOptions& options)
    : name_(name),
      bases_(bases),
      version_(options.version),
      instanceSize_(options.instanceSize),
      lateInitializer_(options.lateInitializer),
      next_(registryHead) {
  registryHead = this;
}

Class::Class(const Class& other)
    : Object(other),
      name_(other.name_),
      bases_(other.bases_),
      version_(other.version_),
      instanceSize_(other.instanceSize_),
      lateInitializer_(other.lateInitializer_) {}

const Class& Class::desc() {
  static Class descriptor("Class", {&Object::desc()}, {.instanceSize = sizeof(Class)});
  return descriptor;
}

Object* Class::shallowCopy() const { return new Class(*this); }

int32_t Class::compare(const Object& other) const {
  const auto* otherClass = dynamic_cast<const Class*>(&other);
  return otherClass ? std::strcmp(name_, otherClass->name_) : std::strcmp(name_, other.className());
}

uint32_t Class::hash() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

void Class::printOn(std::ostream& out) const {
  out << name_ << ident() << version_ << instanceSize_;
}

void Class::initialize() {
  for (const Class* c = registryHead; c; c = c->next_) classDictionary().emplace(c->name_, c);
  for (const Class* c = registryHead; c; c = c->next_)
    if (c->lateInitializer_) c->lateInitializer_(*c);
}

const Class* Class::lookup(const char* name) {
  auto found = classDictionary().find(name);
  return found == classDictionary().end() ? nullptr : found->second;
}

bool Class::_isKindOf(const Class& c) const {
  if (this == &c) return true;
  for (const Class* base : bases_)
    if (base->_isKindOf(c)) return true;
  return false;
}

namespace {
// Joins the registry during static initialisation, like every other descriptor.
[[maybe_unused]] const Class& classClass = Class::desc();
[[maybe_unused]] const Class& objectClass = Object::desc();
}  // namespace
