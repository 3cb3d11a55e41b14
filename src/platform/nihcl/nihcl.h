// Our stand-in for the class library: its start-up, its fatal errors, its nil object and the
// one collection the descriptors carry.
#pragma once

#include <cstdint>

#include "object/object.h"

// Stand-in for the parts of the class library that the server calls.
class NIHCL {
 public:
  // Runs the class registry's start-up once; a second call does nothing.
  static void initialize();
  // Ends the process with one of the class library's fatal errors, such as
  // "[ILLEGALMFCN] Illegal function %#.8x->%s::%s()".
  [[noreturn]] static void raise(const char* text);
  [[noreturn]] static void shouldNotImplement(const Object& object, const char* function);
  [[noreturn]] static void derivedClassResponsibility(const Object& object, const char* function);

  // The argument-class and argument-species errors: "[BADARGCL]" and "[BADARGSP]", with the
  // member function named ("[BADARGCLM]", "[BADARGSPM]") when `function` is given.
  [[noreturn]] static void invalidArgClass(const Object& object, const Object& argument,
                                           const Class& expected, const char* function = nullptr);
  [[noreturn]] static void invalidArgSpecies(const Object& object, const Object& argument,
                                             const Class& expected,
                                             const char* function = nullptr);
  // The object itself is not of the expected class ("[BADCLASS]") or species ("[BADSPEC]").
  [[noreturn]] static void invalidClass(const Object& object, const Class& expected);
  [[noreturn]] static void invalidSpecies(const Object& object, const Class& expected);
  // The object is not of the class it was to be cast down to ("[BADCASTDN]").
  [[noreturn]] static void invalidCastdown(const Object& object, const Class& target);
  // Raises "[BADARGSP]" unless the argument's species is `expected`.
  static void assertArgSpecies(const Object& object, const Object& argument,
                               const Class& expected, const char* function = nullptr);
};

// The class library's nil object: what a lookup answers when there is nothing.
class NilObject : public Object {
 public:
  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return const_cast<NilObject*>(this); }
  bool isEqual(const Object& other) const override { return this == &other; }
};

// The one nil object of the process.
NilObject& Nil();

// The class library's set, as far as the system uses one: the empty set that a class descriptor
// may carry. It has room for `capacity` members and holds none.
class Set : public Object {
 public:
  explicit Set(uint32_t capacity) : capacity_(capacity) {}

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Set(*this); }
  bool isEqual(const Object& other) const override { return this == &other; }
  uint32_t capacity() const override { return capacity_; }

 private:
  uint32_t capacity_;
};
