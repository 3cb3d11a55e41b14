// Type tests for the objects the translator meets on every node and every reference: a node,
// a scanner token, a text value. Apart because the walks, the builders and the symbol table all
// ask them, and a test of the class tag costs a fraction of a dynamic_cast through the object
// hierarchy. Elem and TokenText have no subclasses, so their exact class is their kind.
#pragma once

#include <cstdint>

#include "object/class.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "value/datum.h"
#include "value/text.h"

namespace nodecast {

inline Elem* elem(Object* object) {
  return Elem::knownClass().isClassOf(object) ? static_cast<Elem*>(object) : nullptr;
}

inline const Elem* elem(const Object* object) {
  return Elem::knownClass().isClassOf(object) ? static_cast<const Elem*>(object) : nullptr;
}

inline TokenText* token(Object* object) {
  return knownClassOf<TokenText>.isClassOf(object) ? static_cast<TokenText*>(object) : nullptr;
}

inline const TokenText* token(const Object* object) {
  return knownClassOf<TokenText>.isClassOf(object) ? static_cast<const TokenText*>(object) : nullptr;
}

// A driver operand that is a text: a scanner token at once, anything else the slow way.
inline Text* text(Object* operand) {
  if (TokenText* scanned = token(operand)) return scanned;
  return dynamic_cast<Text*>(operand);
}

// A driver operand that is a value: the same, for a token or any other datum.
inline Datum* datum(Object* operand) {
  if (TokenText* scanned = token(operand)) return scanned;
  return dynamic_cast<Datum*>(operand);
}

inline Text* text(Datum* value) {
  return value && value->dataType() == Text::kDataType ? static_cast<Text*>(value) : nullptr;
}

inline const Text* text(const Datum* value) {
  return value && value->dataType() == Text::kDataType ? static_cast<const Text*>(value) : nullptr;
}

}  // namespace nodecast
