// RescuedText and TokenText: stepped growth, the class-own free lists, the character classes of
// appended text and unquoting.
#include "sqlparse/tokentext.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "object/class.h"
#include "object/status.h"
#include "object/recycledblocks.h"

namespace {

// This thread's lists of the two classes, never trimmed; a waiting block keeps its text's storage.
template <class T>
RecycledBlocks& blocksOf() {
  return recycledBlocksOf<T, RecycledBlocks::kUnbounded, RecycledBlocks::Kind::kObjectKeeping>();
}

// The character-class bit of every byte: upper-case letter, lower-case letter, nothing for a
// digit or "_", any other character (bytes above 127 too, as in the default locale).
constexpr auto kCharacterClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (size_t c = 0; c < classes.size(); ++c) {
    if (c >= 'A' && c <= 'Z')
      classes[c] = TokenText::kUpperCase;
    else if (c >= 'a' && c <= 'z')
      classes[c] = TokenText::kLowerCase;
    else if (c != '_' && !(c >= '0' && c <= '9'))
      classes[c] = TokenText::kOtherCharacter;
  }
  return classes;
}();

uint32_t characterClass(char c) { return kCharacterClasses[static_cast<unsigned char>(c)]; }

}  // namespace

// ---- RescuedText

template <class T>
void RescuedText::recycle(T* text) noexcept {
  // Told by the language's own type identity: asking the descriptor is two calls per text.
  if (typeid(*text) != typeid(T)) [[unlikely]] {
    text->~T();
    Object::operator delete(text);
    return;
  }
  // A static or automatic text never comes here; a heap text made while the just-allocated
  // stack was full is uncounted and frees its storage as a Text does.
  const HeapBlock kept = text->refCount() == kUncounted ? HeapBlock{} : text->takeHeapBlock();
  // Its type is known: the destructors are called directly.
  text->T::~T();
  blocksOf<T>().keep(text, sizeof(T), {kept.block, kept.capacity});
}

void* RescuedText::operator new(std::size_t size) noexcept {
  return blocksOf<RescuedText>().take(size);
}

void RescuedText::operator delete(void* block, std::size_t size) noexcept {
  blocksOf<RescuedText>().give(block, size);
}

void RescuedText::operator delete(RescuedText* text, std::destroying_delete_t) noexcept {
  recycle(text);
}

void RescuedText::noteRecycling() noexcept {
  KeptStorage kept;
  recycled_ = RecycledBlocks::claim(this, kept);
  rescued_ = {static_cast<char*>(kept.storage), kept.size};
}

void RescuedText::dropRescued() noexcept {
  freeHeapBlock(rescued_);
  rescued_ = {};
}

// A text made empty holds the null status, never an error, so the storage is always taken back.
bool RescuedText::takeRoom(uint32_t capacity, uint32_t growthStep) {
  noteRecycling();
  adoptHeapBlock(rescued_);
  rescued_ = {};
  growthStep_ = growthStep;
  const Status* room = grow(std::max(capacity, growthStep));
  return !room || !room->isFailure();
}

RescuedText::RescuedText(uint32_t capacity, uint32_t growthStep) { takeRoom(capacity, growthStep); }

RescuedText::RescuedText(uint32_t capacity, uint32_t growthStep, FilledAtOnce)
    : Text(FilledAtOnce{}) {
  takeRoom(capacity, growthStep);
}

RescuedText::RescuedText(const char* s, uint32_t growthStep) : Text(s), growthStep_(growthStep) {
  noteRecycling();
  dropRescued();
}

RescuedText::RescuedText(const RescuedText& other) : Text(other), growthStep_(other.growthStep_) {
  noteRecycling();
  dropRescued();
}

RescuedText::~RescuedText() = default;

const Class& RescuedText::desc() {
  static Class descriptor("RescuedText", {&Text::desc()}, {.instanceSize = sizeof(RescuedText)});
  return descriptor;
}

Object* RescuedText::shallowCopy() const { return new RescuedText(*this); }

Status* RescuedText::raiseCapacity(uint64_t n) {
  const uint64_t current = Text::capacity();
  const uint64_t step = std::max<uint32_t>(growthStep_, 1);
  const uint64_t wanted = current + step * ((n - current - 1) / step + 1);
  const Status* reserved = reserve(static_cast<uint32_t>(std::min<uint64_t>(wanted, kTextCap)));
  if (reserved->isFailure()) {
    setStatus(outOfMemoryStatus());
    return &outOfMemoryStatus();
  }
  return capacity() < n ? &textTruncatedStatus() : nullptr;
}

size_t RescuedText::freeCount() { return blocksOf<RescuedText>().count(); }

// ---- TokenText

void* TokenText::operator new(std::size_t size) noexcept { return blocksOf<TokenText>().take(size); }

void TokenText::operator delete(void* block, std::size_t size) noexcept {
  blocksOf<TokenText>().give(block, size);
}

void TokenText::operator delete(TokenText* text, std::destroying_delete_t) noexcept {
  recycle(text);
}

TokenText::TokenText(uint32_t capacity, uint32_t growthStep, int32_t line, int32_t column,
                     uint32_t typeMask, char quoteChar, bool unquoted)
    : RescuedText(capacity, growthStep) {
  if (severity() < kFailureSeverity) setFields(line, column, typeMask, quoteChar, unquoted);
}

// Characters that fit the room made are copied in one pass that also finds their end and their
// classes; more go through append, from the null status of an empty text.
TokenText::TokenText(uint32_t capacity, uint32_t growthStep, int32_t line, int32_t column,
                     uint32_t typeMask, const char* characters, uint32_t count)
    : RescuedText(capacity, growthStep, FilledAtOnce{}) {
  if (severity() >= kFailureSeverity) return;
  setFields(line, column, typeMask, '\0', false);
  if (!characters || count >= Text::capacity()) {
    setStatus(nullStatus());
    append(characters, count);
    return;
  }
  uint32_t n = 0;
  uint32_t classes = 0;
  for (; n < count && characters[n] != '\0'; ++n) classes |= characterClass(characters[n]);
  if (n == 0) {
    setStatus(nullStatus());
    return;
  }
  appendWithinCapacity(characters, n);
  charClassMask_ = classes;
}

void TokenText::setFields(int32_t line, int32_t column, uint32_t typeMask, char quoteChar,
                          bool unquoted) {
  position_ = {this, line, column, 0};
  typeMask_ = typeMask;
  quoteChar_ = quoteChar;
  unquoted_ = unquoted;
}

TokenText::TokenText(const TokenText& other)
    : RescuedText(other),
      position_(other.position_),
      typeMask_(other.typeMask_),
      charClassMask_(other.charClassMask_),
      quoteChar_(other.quoteChar_),
      unquoted_(other.unquoted_),
      unquotedCount_(other.unquotedCount_) {}

TokenText::~TokenText() = default;

const Class& TokenText::desc() {
  static Class descriptor("TokenText", {&RescuedText::desc()}, {.instanceSize = sizeof(TokenText)});
  return descriptor;
}

Object* TokenText::shallowCopy() const { return new TokenText(*this); }

void TokenText::setPosition(int32_t line, int32_t column) { position_ = {this, line, column, 0}; }

uint32_t TokenText::classesOf(const char* s, uint32_t n) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < n; ++i) mask |= characterClass(s[i]);
  return mask;
}

Status* TokenText::append(const char* characters, uint32_t count) {
  if (!characters || count == 0) return nullptr;
  // The characters up to a NUL and their classes in one pass.
  uint32_t wanted = 0;
  uint32_t classes = 0;
  for (; wanted < count && characters[wanted] != '\0'; ++wanted)
    classes |= characterClass(characters[wanted]);
  if (wanted == 0) return nullptr;
  // Characters of this text's own storage move with it when it grows; they lie before its end,
  // so they never overlap where they go.
  const bool own = characters >= chars() && characters < chars() + Text::capacity();
  const ptrdiff_t offset = own ? characters - chars() : 0;
  Status* room = grow(uint64_t{getLength()} + wanted + 1);
  if (room && room->isFailure()) return room;
  if (own) characters = chars() + offset;
  const uint32_t copied = std::min(wanted, Text::capacity() - 1 - getLength());
  charClassMask_ |= copied == wanted ? classes : classesOf(characters, copied);
  if (copied > 0) {
    appendWithinCapacity(characters, copied);
    // As every Text that receives characters: the null status of an empty text becomes success.
    if (getStatus() == &nullStatus()) setStatus(successStatus());
  }
  if (copied < wanted) {
    setStatus(textTruncatedStatus());
    return &textTruncatedStatus();
  }
  return nullptr;
}

Status* TokenText::unquote(TokenText* destination) {
  if (!destination) destination = this;
  if (unquoted_) return destination == this ? nullptr : destination->append(chars(), getLength());
  // A text that was never quoted has no quotes to take away.
  if (!isQuoted()) return nullptr;
  if (destination != this) {
    Status* room = destination->grow(uint64_t{getLength()} + 1);
    if (room && room->isFailure()) return room;
    destination->charClassMask_ = charClassMask_;
  }
  // From the opening quote on, each step takes the next character, or the one after it when
  // the next is the quote; the writer never overtakes the reader, so in place is safe. The
  // text's end stops the walk also when the closing quote is missing.
  const char* p = chars();
  const char* end = p + getLength();
  char* out = destination->chars();
  uint32_t n = 0;
  while (++p < end) {
    if (*p == quoteChar_ && ++p == end) break;
    out[n++] = *p;
  }
  destination->set(out, n);
  destination->unquoted_ = true;
  return nullptr;
}

size_t TokenText::freeCount() { return blocksOf<TokenText>().count(); }

[[maybe_unused]] const Class& rescuedTextClass = RescuedText::desc();
[[maybe_unused]] const Class& tokenTextClass = TokenText::desc();
