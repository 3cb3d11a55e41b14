// The parser's value: what the scanner fills for every token and what the driver stacks for
// every symbol. A header of its own because the scanner, the driver, the token texts and the
// tree nodes all carry one.
#pragma once

#include <cstdint>

class Object;

// Trivial, so that the driver's stacks may be cleared and copied as plain memory; TokenPosition{}
// is the empty value.
struct TokenPosition {
  // A keyword object, a token text, a tree node, or none.
  Object* value;
  // Line and column of the symbol's first character, both counted from 1.
  int32_t line;
  int32_t column;
  // The truth values that some rules carry in place of an object (not_option and the two
  // constant rules); kept beside the object word rather than punned into it.
  uint32_t flag;
};
