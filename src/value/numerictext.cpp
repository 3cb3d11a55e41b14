// Number text in and out: the built-in and locale forms mapped to the C form, and the
// locale's decimal mark put back into formatted numbers.
#include "value/numerictext.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "value/ascii.h"

namespace {

constexpr std::array<std::string_view, 4> kSpecialWords = {"+NAN", "-NAN", "+INF", "-INF"};

// The special word the text begins with (letters in any case), or an empty view.
std::string_view specialWord(const char* text) {
  if (*text != '+' && *text != '-') return {};
  for (std::string_view word : kSpecialWords) {
    size_t i = 0;
    while (i < word.size() && text[i] && upperAscii(text[i]) == word[i]) ++i;
    if (i == word.size()) return word;
  }
  return {};
}

// Characters copied as they are; the order of signs, digits and exponent is checked later.
constexpr std::array<bool, 256> kNumericChars = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("0123456789+-eE \t\n\v\f\r"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isNumericChar(char c) { return kNumericChars[static_cast<unsigned char>(c)]; }

bool startsWith(const char* text, std::string_view mark) {
  return !mark.empty() && std::strncmp(text, mark.data(), mark.size()) == 0;
}

bool refuse(std::string& out) {
  out.clear();
  return false;
}

// The built-in form is the C form already: the text is only checked, in place.
bool isBuiltInNumericText(const char* p) {
  bool pointSeen = false;
  for (; *p; ++p) {
    if (*p == '.' && !pointSeen)
      pointSeen = true;
    else if (!isNumericChar(*p))
      return false;
  }
  return true;
}

bool normaliseLocal(const char* p, std::string& out, const NumberConventions& number) {
  const std::string_view mark = number.decimalMark.view();
  const std::string_view thousands = number.thousandsSeparator.view();
  bool markSeen = false;
  while (*p) {
    if (startsWith(p, mark)) {
      if (markSeen) return refuse(out);
      markSeen = true;
      out.push_back('.');
      p += mark.size();
    } else if (startsWith(p, thousands)) {
      if (markSeen) return refuse(out);
      p += thousands.size();
    } else if (isNumericChar(*p)) {
      out.push_back(*p++);
    } else {
      return refuse(out);
    }
  }
  return true;
}

}  // namespace

const char* numericTextInCForm(const char* text, std::string& work, UnitConventions& conventions) {
  conventions.refresh();
  const char* p = text ? text : "";
  while (isAsciiSpace(*p)) ++p;
  // The words are literals, so their views end in a NUL.
  if (std::string_view word = specialWord(p); !word.empty()) return word.data();
  if (!conventions.holdsLocale()) return isBuiltInNumericText(p) ? p : nullptr;
  work.clear();
  work.reserve(std::strlen(p));
  return normaliseLocal(p, work, conventions.number()) ? work.c_str() : nullptr;
}

bool normaliseNumericText(const char* text, std::string& out, UnitConventions& conventions) {
  const char* form = numericTextInCForm(text, out, conventions);
  if (!form) return refuse(out);
  if (form != out.c_str()) out.assign(form);
  return true;
}

namespace {

// The fast conversion's answer where it is certainly strtod's: a finite value that is zero or
// normal (strtod reports the others as out of range), with nothing but white space after it.
bool plainDecimal(const char* text, CDoubleParse& out) {
  const char* p = text;
  if (*p == '+' && (isAsciiDigit(p[1]) || p[1] == '.')) ++p;
  const char* last = p + std::strlen(p);
  const auto [end, ec] = std::from_chars(p, last, out.value, std::chars_format::general);
  if (ec != std::errc{} || (end != last && !isAsciiSpace(*end))) return false;
  if (!std::isfinite(out.value)) return false;
  if (out.value != 0 && std::fabs(out.value) < std::numeric_limits<double>::min()) return false;
  out.end = end;
  return true;
}

}  // namespace

CDoubleParse parseCDouble(const char* text) {
  CDoubleParse out;
  if (plainDecimal(text, out)) return out;
  errno = 0;
  char* end = nullptr;
  out.value = std::strtod(text, &end);
  out.end = end;
  out.rangeError = errno == ERANGE;
  return out;
}

void localiseDecimalPoint(const char* formatted, std::string& out, UnitConventions& conventions) {
  conventions.refresh();
  out.assign(formatted);
  if (!conventions.holdsLocale()) return;
  if (const size_t point = out.find('.'); point != std::string::npos)
    out.replace(point, 1, conventions.number().decimalMark.view());
}
