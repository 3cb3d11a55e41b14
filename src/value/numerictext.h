// The normalising of number text and the localising of its decimal mark, shared by every
// numeric conversion of the value classes.
#pragma once

#include <string>

#include "value/locale.h"

// The two functions through which every conversion between a number and its text passes
// (Number, Text, Decimal and Money). `conventions` is the calling unit's own copy, refreshed
// here first.

// True when `text` is acceptable numeric text; `out` then holds its C form (leading white space
// dropped, "." as decimal mark, a signed infinity or not-a-number word as "+INF", "-NAN", ...).
// False with `out` emptied otherwise. The order of signs, digits and exponent is left to the
// conversion that follows.
bool normaliseNumericText(const char* text, std::string& out, UnitConventions& conventions);

// The same check without a copy where none is needed: the C form of `text`, which is `text`
// itself past its leading white space under the built-in conventions, a special word's literal,
// or `work` filled with the locale form's rewriting. Null when the text is refused.
const char* numericTextInCForm(const char* text, std::string& work, UnitConventions& conventions);

// What the C library's strtod answers for `text`: the value, where the number ends and whether
// it left the range of a normal double (ERANGE). A plain decimal number that ends the text or
// meets white space takes a faster conversion that rounds exactly as strtod does; any other
// text goes to strtod itself.
struct CDoubleParse {
  double value = 0;
  const char* end = nullptr;
  bool rangeError = false;
};
CDoubleParse parseCDouble(const char* text);

// `formatted` (a number from the C library) with its "." replaced by the locale's decimal mark
// when the unit holds locale conventions; otherwise unchanged.
void localiseDecimalPoint(const char* formatted, std::string& out, UnitConventions& conventions);

// interface complete
