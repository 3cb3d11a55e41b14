// ODBC search patterns: their validity check and their match against a name through the
// regular-expression module. A file of its own because it is the one place where client text
// becomes a regular expression.
#include <cstring>
#include <string>

#include "catalog/odbcdict.h"
#include "common/regexp.h"
#include "object/allocating.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"

namespace {

constexpr uint32_t kInvalidPatternCode = 0x40240034;
constexpr char kEscape = '\\';

// The characters that a regular expression reads as operators, written with a backslash.
bool isExpressionOperator(char c) {
  return c != '\0' && std::strchr("\n$&()*+-.<>?[]^|", c) != nullptr;
}

// The pattern's characters: a C string, so a NUL byte ends it.
const char* charsOf(const Text& pattern) { return pattern.chars(); }

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

// Within these lengths the expression of a pattern without wildcards matches a name well inside
// the matcher's work bound, so comparing the two texts answers what the match would.
constexpr size_t kLongestLiteral = 128;
constexpr uint32_t kLongestLiteralSubject = 4096;

// The characters a valid pattern without wildcards stands for, its escapes taken out; false when
// an unescaped "%" or "_" makes it a pattern proper, or when it is too long to be sure of.
bool literalOf(const Text& pattern, std::string* literal) {
  literal->clear();
  bool escaped = false;
  for (const char* p = charsOf(pattern); *p; ++p) {
    const char c = *p;
    if (!escaped && (c == '%' || c == '_')) return false;
    if (escaped || c != kEscape) literal->push_back(c);
    escaped = !escaped && c == kEscape;
  }
  return literal->size() <= kLongestLiteral;
}

}  // namespace

bool ODBCDict::isValidPattern(Datum* pattern) {
  const Text* text = textIn(pattern);
  if (!text) return false;
  bool escapePending = false;
  for (const char* p = charsOf(*text); *p; ++p) {
    if (escapePending) {
      if (*p != '%' && *p != '_' && *p != kEscape) return false;
      escapePending = false;
    } else {
      escapePending = *p == kEscape;
    }
  }
  return !escapePending;
}

Status* ODBCDict::checkPattern(Text* pattern) {
  if (isValidPattern(pattern)) return nullptr;
  char message[256];
  std::snprintf(message, sizeof message,
                "The search pattern argument %.64s contains an escape character which is not "
                "itself escaped and which is not followed by %%, _, nor the escape character.",
                textIn(pattern) ? charsOf(*pattern) : "");
  return ErrorStatus::create(kInvalidPatternCode, true, "DAZOVUDA", message);
}

std::string ODBCDict::patternExpression(const Text& pattern) {
  std::string expression;
  bool escaped = false;
  for (const char* p = charsOf(pattern); *p; ++p) {
    const char c = *p;
    if (isExpressionOperator(c)) {
      expression += kEscape;
      expression += c;
    } else if (c == '%') {
      expression += escaped ? "%" : ".*";
    } else if (c == '_') {
      expression += escaped ? "_" : ".";
    } else {
      expression += c;
    }
    escaped = !escaped && c == kEscape;
  }
  return expression;
}

Status* ODBCDict::matchesPattern(Text* name, Text* pattern, bool* matches) {
  if (!textIn(name)) return assertFailed("name is a Text", __FILE__, __LINE__);
  if (!textIn(pattern)) return assertFailed("pattern is a Text", __FILE__, __LINE__);
  if (Status* invalid = checkPattern(pattern)) {
    if (invalid->severity() >= 4) return invalid;
    invalid->release();
  }
  *matches = false;

  // Most patterns name one table or column: the whole-name match of their expression is then
  // the two texts being equal, which needs no expression.
  std::string literal;
  bool isLiteral = false;
  if (Status* failed = allocating([&] {
        isLiteral = name->getLength() <= kLongestLiteralSubject && literalOf(*pattern, &literal);
      }))
    return failed;
  if (isLiteral) {
    *matches = name->getLength() == literal.size() &&
               std::memcmp(name->chars(), literal.data(), literal.size()) == 0;
    return nullptr;
  }

  std::string expressionText;
  if (Status* failed = allocating([&] { expressionText = patternExpression(*pattern); }))
    return failed;
  auto expression = Ref<Text>::adopt(new Text(expressionText.c_str()));
  if (!expression) return &outOfMemoryStatus();
  Regexp module(expression.get());
  Datum* found = nullptr;
  Status* status = Regexp::match(module, name, &found);
  auto subMatches = Ref<Datum>::adopt(found);
  const bool matched = status && status->code() == foundMatchStatus().code();
  if (status && (status->code() == foundMatchStatus().code() ||
                 status->code() == noMatchFoundStatus().code())) {
    status->release();
    status = nullptr;
  }
  if (severityOf(status) > 0 || !matched) return status;

  auto* rows = static_cast<AbsTable*>(subMatches.get());
  if (rows->getNumRows() > 1)
    return keepWorse(status, assertFailed("one sub-match row", __FILE__, __LINE__));
  const Text* whole = textIn(rows->getCell(0, 0));
  const uint32_t length = whole ? whole->getLength() : 0;
  *matches = length == name->getLength() &&
             (length == 0 || std::memcmp(whole->chars(), name->chars(), length) == 0);
  return status;
}
