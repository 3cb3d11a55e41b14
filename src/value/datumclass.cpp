// The descriptor of value classes: a class descriptor with a make-from-text factory.
#include "value/datumclass.h"

namespace {

// Every value and constraint class gets its class set unless it names another first initializer.
ClassOptions withClassSet(ClassOptions options) {
  if (!options.firstInitializer) options.firstInitializer = Class::attachClassSet;
  return options;
}

}  // namespace

DatumClass::DatumClass(const char* name, ClassList bases, const ClassOptions& options,
                       Factory factory)
    : Class(name, bases, withClassSet(options)), factory_(factory) {}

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
