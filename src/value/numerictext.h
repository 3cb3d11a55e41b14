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

// `formatted` (a number from the C library) with its "." replaced by the locale's decimal mark
// when the unit holds locale conventions; otherwise unchanged.
void localiseDecimalPoint(const char* formatted, std::string& out, UnitConventions& conventions);

// interface complete
