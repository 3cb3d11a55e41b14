#pragma once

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
