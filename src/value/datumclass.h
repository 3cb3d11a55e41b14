// DatumClass: the class descriptor of value and constraint classes.
#pragma once

#include "object/class.h"

class Datum;

// The descriptor of every value and constraint class: a Class with a make-from-text factory.
class DatumClass : public Class {
 public:
  // Makes a new value (one reference for the caller) from a NUL-terminated text.
  using Factory = Datum* (*)(const char* text);

  DatumClass(const char* name, ClassList bases, const ClassOptions& options = {},
             Factory factory = nullptr);
  DatumClass(const DatumClass& other) = default;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new DatumClass(*this); }

  // The descriptor of that name when it is a DatumClass; else null.
  static const DatumClass* lookup(const char* name);
  // The factory's value, or null when the class has none.
  Datum* make(const char* text) const;
  // The value that the class of that name makes from the text; null when there is no such
  // value class or it has no factory.
  static Datum* make(const char* name, const char* text);
  // Whether a value class of that name exists and has a factory.
  static bool canMake(const char* name);
  Factory factory() const { return factory_; }

 private:
  Factory factory_;
};

// interface complete
