// Identifier names of Text: valid SQL identifiers made from arbitrary names, and unique names
// made from them by a numbered suffix.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "value/ascii.h"
#include "value/text.h"

namespace {

// Turns arbitrary names into identifiers of ASCII letters, digits and underscores that begin with
// a letter, and numbers them to make them unique. makeIdentifier cleans and shortens the text in
// place, addUniqueSuffix starts the count at "_1", and nextUniqueName raises it on each further
// call. The stem is shortened early so that a counter can still be added within the storage limit.
constexpr uint32_t kMaxIdentifierLength = 128;
// Identifier storage: a stem of at most 120 characters, a prefix, "_" and a seven-digit counter.
constexpr uint32_t kMaxIdentifierStorage = 129;
constexpr uint32_t kCounterRoom = 9;
constexpr uint32_t kLastCounter = 9999999;
constexpr uint32_t kSuffixRoom = 8;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentifierChar(char c) { return isLetter(c) || isAsciiDigit(c) || c == '_'; }

// The first character itself stays in the name, replaced by "_" if it is not allowed. So "1st"
// becomes "Z_1st", while "_id" and "-id" both become "Z_id".
std::string_view prefixFor(char first) {
  if (isAsciiDigit(first)) return "Z_";
  if (isLetter(first)) return "";
  return "Z";
}

}  // namespace

bool Text::isIdentifier() const {
  const uint32_t length = getLength();
  if (length == 0 || length > kMaxIdentifierLength) return false;
  const char* p = chars();
  if (!isLetter(p[0])) return false;
  for (uint32_t i = 1; i < length; ++i)
    if (!isIdentifierChar(p[i])) return false;
  return true;
}

Status* Text::makeIdentifier() {
  const std::string_view prefix = prefixFor(chars()[0]);
  const uint32_t plen = static_cast<uint32_t>(prefix.size());
  const uint32_t size =
      std::min<uint64_t>(uint64_t{getLength()} + kCounterRoom + plen, kMaxIdentifierStorage);
  // A text whose status blocks growth can fall short of the room as well.
  if (reserve(size)->isFailure() || capacity() < size) return &outOfMemoryStatus();
  const uint32_t length = std::min(getLength(), size - kCounterRoom);
  char* p = chars();
  // Runs from the end because the characters move right by plen within the same buffer; going
  // forwards would overwrite ones not yet read.
  for (uint32_t i = length; i-- > 0;) p[i + plen] = isIdentifierChar(p[i]) ? p[i] : '_';
  std::memcpy(p, prefix.data(), plen);
  setLength(length + plen);
  return nullptr;
}

// Creates the copy when *out is null, otherwise overwrites the Text already there. The answer is
// the more severe of the copy's own status and that of the conversion, with null for plain
// success.
Status* Text::makeIdentifier(Text** out) const {
  Status* held = &successStatus();
  if (!*out) {
    if (!(*out = new Text(*this))) return &outOfMemoryStatus();
    if ((*out)->severity() != 0) held = (*out)->getStatus();
  } else {
    (*out)->assign(*this);
    if ((*out)->severity() != 0) held = (*out)->getStatus();
  }
  if (held->isFailure()) return held;
  Status* made = (*out)->makeIdentifier();
  if (made && made->severity() > held->severity()) return made;
  return held->severity() == 0 ? nullptr : held;
}

// Makes room for a longer counter now, since nextUniqueName writes its digits without reserving.
Status* Text::addUniqueSuffix() {
  if (capacity() < uint64_t{getLength()} + kSuffixRoom &&
      reserve(getLength() + kSuffixRoom)->isFailure())
    return &outOfMemoryStatus();
  append("_1");
  return nullptr;
}

// "A_9" becomes "A_10" and "A_007" becomes "A_8", but "A9" has no underscore before its digits and
// becomes "A9_1".
Status* Text::nextUniqueName() {
  const uint32_t length = getLength();
  const char* p = chars();
  uint32_t first = length;  // the first trailing digit; the first character is never counted
  while (first > 1 && isAsciiDigit(p[first - 1])) --first;
  if (first == length || p[first - 1] != '_') {
    append("_1");
    return nullptr;
  }
  uint64_t n = 0;
  // Stopping at the last counter keeps n small however long the run of digits is.
  for (uint32_t i = first; i < length && n < kLastCounter; ++i) n = n * 10 + (p[i] - '0');
  if (n >= kLastCounter) return &uniqueNameStatus();

  char digits[16];
  const uint32_t count = static_cast<uint32_t>(
      std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(n + 1)));
  const uint64_t newLength = uint64_t{first} + count;
  if (newLength > capacity() - 1) return &uniqueNameStatus();
  std::memcpy(chars() + first, digits, count);
  setLength(static_cast<uint32_t>(newLength));
  return nullptr;
}
