// The class-library stand-in: start-up, fatal errors, nil object and set.
#include "platform/nihcl/nihcl.h"

#include <cstdio>
#include <cstdlib>

#include "object/class.h"

namespace {

// Starts the class library, ends the process on its fatal errors, and supplies the nil object and
// the set descriptor. The raising functions pick a bracketed code and a text and pass them to one
// of three local helpers, or print plain text themselves; either way one line goes to stderr and
// the process aborts, so control does not come back to the caller. The flag here makes a second
// start-up call return at once. The descriptors and the nil object are function-local statics,
// built on first use.
constinit bool initialized = false;

[[noreturn]] void raiseOnObject(const char* code, const char* what, const Object& object,
                                const char* function) {
  // The precision pads the address to at least eight hex digits, so an object at 0x1234 prints as
  // 0x00001234.
  std::fprintf(stderr, "%s %s %#.8lx->%s::%s()\n", code, what,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&object)), object.className(),
               function);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void NIHCL::initialize() {
  if (initialized) return;
  Class::initialize();
  // Set after the registry has started, so if Class::initialize() leaves by an exception the next
  // call tries again.
  initialized = true;
}

void NIHCL::raise(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::abort();
}

void NIHCL::shouldNotImplement(const Object& object, const char* function) {
  raiseOnObject("[ILLEGALMFCN]", "Illegal function", object, function);
}

void NIHCL::derivedClassResponsibility(const Object& object, const char* function) {
  raiseOnObject("[DRVDCLASSRSP]", "Unimplemented function", object, function);
}

namespace {

[[noreturn]] void raiseOnArgument(const char* code, const char* what, const Object& object,
                                  const Object& argument, const Class& expected,
                                  const char* function) {
  std::fprintf(stderr, "%s %s %s, expected %s, in %#.8lx->%s::%s()\n", code, what,
               argument.className(), expected.name(),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&object)), object.className(),
               function ? function : "");
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void raiseOnSelf(const char* code, const char* what, const Object& object,
                              const Class& expected) {
  std::fprintf(stderr, "%s %s %#.8lx->%s, expected %s\n", code, what,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&object)), object.className(),
               expected.name());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void NIHCL::invalidArgClass(const Object& object, const Object& argument, const Class& expected,
                            const char* function) {
  // Without a function name the code loses its final M, and the helper prints an empty name before
  // the brackets because %s must not be given a null pointer.
  raiseOnArgument(function ? "[BADARGCLM]" : "[BADARGCL]", "Invalid argument class", object,
                  argument, expected, function);
}

void NIHCL::invalidArgSpecies(const Object& object, const Object& argument, const Class& expected,
                              const char* function) {
  raiseOnArgument(function ? "[BADARGSPM]" : "[BADARGSP]", "Invalid argument species", object,
                  argument, expected, function);
}

void NIHCL::invalidClass(const Object& object, const Class& expected) {
  raiseOnSelf("[BADCLASS]", "Invalid object class", object, expected);
}

void NIHCL::invalidSpecies(const Object& object, const Class& expected) {
  raiseOnSelf("[BADSPEC]", "Invalid object species", object, expected);
}

void NIHCL::invalidCastdown(const Object& object, const Class& target) {
  raiseOnSelf("[BADCASTDN]", "Invalid cast down", object, target);
}

void NIHCL::assertArgSpecies(const Object& object, const Object& argument, const Class& expected,
                             const char* function) {
  // Species are compared by descriptor address, not by name, so the check relies on each class
  // having a single descriptor object.
  if (argument.species() != &expected) invalidArgSpecies(object, argument, expected, function);
}

const Class& NilObject::desc() {
  static Class descriptor("Nil", {&Object::desc()}, {.instanceSize = sizeof(NilObject)});
  return descriptor;
}

NilObject& Nil() {
  static NilObject nil;
  return nil;
}

const Class& Set::desc() {
  static Class descriptor("Set", {&Object::desc()}, {.instanceSize = sizeof(Set)});
  return descriptor;
}

namespace {
// Joins the registry during static initialisation, like every other descriptor.
[[maybe_unused]] const Class& setClass = Set::desc();
}  // namespace
