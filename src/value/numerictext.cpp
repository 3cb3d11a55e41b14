// Number text in and out: the built-in and locale forms mapped to the C form, and the
// locale's decimal mark put back into formatted numbers.
#include "value/numerictext.h"

#include <array>
#include <cstring>
#include <string_view>

#include "value/ascii.h"

namespace {

constexpr std::array<std::string_view, 4> kSpecialWords = {"+NAN", "-NAN", "+INF", "-INF"};

// The special word the text begins with (letters in any case), or an empty view.
std::string_view specialWord(const char* text) {
  for (std::string_view word : kSpecialWords) {
    size_t i = 0;
    while (i < word.size() && text[i] && upperAscii(text[i]) == word[i]) ++i;
    if (i == word.size()) return word;
  }
  return {};
}

// Characters copied as they are; the order of signs, digits and exponent is checked later.
bool isNumericChar(char c) {
  return isAsciiDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' || isAsciiSpace(c);
}

bool startsWith(const char* text, std::string_view mark) {
  return !mark.empty() && std::strncmp(text, mark.data(), mark.size()) == 0;
}

bool refuse(std::string& out) {
  out.clear();
  return false;
}

bool normaliseBuiltIn(const char* p, std::string& out) {
  bool pointSeen = false;
  for (; *p; ++p) {
    if (*p == '.' && !pointSeen) {
      pointSeen = true;
      out.push_back('.');
    } else if (isNumericChar(*p)) {
      out.push_back(*p);
    } else {
      return refuse(out);
    }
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

bool normaliseNumericText(const char* text, std::string& out, UnitConventions& conventions) {
  conventions.refresh();
  out.clear();
  const char* p = text ? text : "";
  while (isAsciiSpace(*p)) ++p;
  if (std::string_view word = specialWord(p); !word.empty()) {
    out.assign(word);
    return true;
  }
  out.reserve(std::strlen(p));
  return conventions.holdsLocale() ? normaliseLocal(p, out, conventions.number())
                                   : normaliseBuiltIn(p, out);
}

void localiseDecimalPoint(const char* formatted, std::string& out, UnitConventions& conventions) {
  conventions.refresh();
  out.assign(formatted);
  if (!conventions.holdsLocale()) return;
  if (const size_t point = out.find('.'); point != std::string::npos)
    out.replace(point, 1, conventions.number().decimalMark.view());
}
