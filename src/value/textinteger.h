// The integer parse behind Text's integer conversions, declared apart so that its two ways of
// finding the characters to parse (with and without the numeric-text pre-pass) can be compared.
#pragma once

#include <cstdint>

class Status;
class Text;

// The widths the C library's conversions read: 16-bit results (narrowed by the caller to 8
// bits where needed), and strtol's and strtoul's 32-bit long.
enum class IntegerParse { k16, kSigned32, kUnsigned32 };

// Whether the "local" formats' pre-pass (numericTextInCForm) runs before the parse.
//   kWhereItMatters: only while the unit holds a locale. Under the built-in conventions the
//     pre-pass only skips leading white space, maps a signed special word to its literal, or
//     refuses; each refused text, and each special word, fails the parse as it stands too, with
//     the same status, and the parse skips the white space itself.
//   kAlways: whenever the format is local, as every conversion of a number's text does.
enum class PrePass { kWhereItMatters, kAlways };

// The value of the text as the C library's conversion of that width reads it, with the status
// the conversions answer (success, the truncation warning, overflow or underflow, or a failed
// conversion answering 0). Text's integer conversions use kWhereItMatters.
int64_t parseTextInteger(const Text& text, const char* fmt, Status** st, IntegerParse kind,
                         PrePass prePass = PrePass::kWhereItMatters);
