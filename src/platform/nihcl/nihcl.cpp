#include "platform/nihcl/nihcl.h"

#include <cstdio>
#include <cstdlib>

#include "object/class.h"

namespace {

constinit bool initialized = false;

[[noreturn]] void raiseOnObject(const char* code, const char* what, const Object& object,
                                const char* function) {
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

const Class& NilObject::desc() {
  static Class descriptor("Nil", {&Object::desc()}, {.instanceSize = sizeof(NilObject)});
  return descriptor;
}

NilObject& Nil() {
  static NilObject nil;
  return nil;
}
