#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "object/object.h"

class Class;

// What a descriptor holds besides its name and bases.
struct ClassOptions {
  uint32_t version = 1;
  uint32_t instanceSize = 0;
  // Called once by Class::initialize, after every descriptor is in the class dictionary.
  void (*lateInitializer)(const Class&) = nullptr;
};

// The descriptor of one class under the object root. Descriptors are static, so uncounted; they
// join the registry as they are constructed, and Class::initialize() enters them in the class
// dictionary and then runs their late initializers (where streamable classes register their
// XIO prototypes).
class Class : public Object {
 public:
  using ClassList = std::initializer_list<const Class*>;

  Class(const char* name, ClassList bases, const ClassOptions& options = {});
  // A copy does not join the registry.
  Class(const Class& other);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;
  int32_t compare(const Object& other) const override;
  bool isEqual(const Object& other) const override { return this == &other; }
  uint32_t hash() const override;
  uint32_t size() const override { return instanceSize_; }
  void printOn(std::ostream& out) const override;

  // Runs once per process (NIHCL::initialize calls it).
  static void initialize();
  // The descriptor registered under exactly this name; null before initialize() and for an
  // unknown name.
  static const Class* lookup(const char* name);

  bool _isKindOf(const Class& c) const;

  const char* name() const { return name_; }
  const char* ident() const { return "Unique_ID"; }
  uint32_t version() const { return version_; }
  uint32_t instanceSize() const { return instanceSize_; }
  const std::vector<const Class*>& bases() const { return bases_; }

 private:
  const char* name_;
  std::vector<const Class*> bases_;
  uint32_t version_;
  uint32_t instanceSize_;
  void (*lateInitializer_)(const Class&);
  const Class* next_ = nullptr;
};
