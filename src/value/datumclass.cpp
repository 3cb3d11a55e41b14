#include "value/datumclass.h"

DatumClass::DatumClass(const char* name, ClassList bases, const ClassOptions& options,
                       Factory factory)
    : Class(name, bases, options), factory_(factory) {}

const Class& DatumClass::desc() {
  static Class descriptor("DatumClass", {&Class::desc()}, {.instanceSize = sizeof(DatumClass)});
  return descriptor;
}

const DatumClass* DatumClass::lookup(const char* name) {
  const Class* found = Class::lookup(name);
  return found && found->isKindOf(DatumClass::desc()) ? static_cast<const DatumClass*>(found)
                                                      : nullptr;
}

Datum* DatumClass::make(const char* text) const { return factory_ ? factory_(text) : nullptr; }

Datum* DatumClass::make(const char* name, const char* text) {
  const DatumClass* c = lookup(name);
  return c ? c->make(text) : nullptr;
}

bool DatumClass::canMake(const char* name) {
  const DatumClass* c = lookup(name);
  return c && c->factory_;
}

namespace {
[[maybe_unused]] const Class& datumClassClass = DatumClass::desc();
}  // namespace
