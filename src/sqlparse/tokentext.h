// The texts that carry identifiers and literals from the scanner to the parser and the
// translator. A statement makes many short-lived texts, so both classes come from class-own free
// lists that are never trimmed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlparse/tokenposition.h"
#include "value/text.h"

// A Text that grows in steps of its own and whose objects are recycled through a free list.
class RescuedText : public Text {
 public:
  // Takes the first object of the free list (registered as just allocated, so counted) or
  // allocates a fresh one; null when memory runs out.
  static void* operator new(std::size_t size) noexcept;
  // Puts the object at the head of the free list instead of freeing it.
  static void operator delete(void* block, std::size_t size) noexcept;

  // Empty, with room for at least `capacity` characters (terminator included).
  RescuedText(uint32_t capacity, uint32_t growthStep);
  // A copy of the string, made with room for exactly its length and the terminator.
  RescuedText(const char* s, uint32_t growthStep);
  RescuedText(const RescuedText& other);
  ~RescuedText() override;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;

  // Raises the capacity to at least n (terminator included) in whole growth steps, never beyond
  // the Text limit: null, a truncation warning when n lies beyond the limit, or the shared
  // out-of-memory status, which then becomes the text's own status.
  Status* grow(uint64_t n);

  uint32_t growthStep() const { return growthStep_; }
  // Whether this object was taken from the free list.
  bool isRecycled() const { return recycled_; }
  // Objects waiting on the free list.
  static size_t freeCount();

 private:
  uint32_t growthStep_ = 0;
  bool recycled_ = false;
};

// A scanner token's text with its position, the translator's type mask, the classes of its
// characters and its quoting.
class TokenText : public RescuedText {
 public:
  static constexpr uint32_t kUpperCase = 1;
  static constexpr uint32_t kLowerCase = 2;
  static constexpr uint32_t kOtherCharacter = 4;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

  TokenText(uint32_t capacity, uint32_t growthStep, int32_t line, int32_t column, uint32_t typeMask,
            char quoteChar, bool unquoted);
  TokenText(const TokenText& other);
  ~TokenText() override;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;

  // Appends up to count characters, stopping early at a NUL, after making room for all of
  // them; the length grows by the characters copied. Null on success; the status of a failure
  // to make room (the text unchanged); "Text truncated." when only part fits under the limit.
  Status* append(const char* characters, uint32_t count);
  using Text::append;

  // Writes the bare content (no enclosing quotes, each doubled quote once) into destination,
  // this text itself when none is given. A text that was never quoted is left unchanged; an
  // already unquoted text is appended to a separate destination.
  Status* unquote(TokenText* destination = nullptr);

  // Value word (this text), line and column of the token's first character.
  const TokenPosition& position() const { return position_; }
  void setPosition(int32_t line, int32_t column);
  uint32_t typeMask() const { return typeMask_; }
  void setTypeMask(uint32_t mask) { typeMask_ = mask; }
  uint32_t charClassMask() const { return charClassMask_; }
  char quoteChar() const { return quoteChar_; }
  bool isQuoted() const { return quoteChar_ != '\0'; }
  bool isUnquoted() const { return unquoted_; }
  void setUnquoted(bool unquoted) { unquoted_ = unquoted; }
  int32_t unquotedCount() const { return unquotedCount_; }
  void setUnquotedCount(int32_t count) { unquotedCount_ = count; }
  void addUnquotedCount(int32_t n) { unquotedCount_ += n; }

  static size_t freeCount();

 private:
  void noteCharacters(const char* s, uint32_t n);

  TokenPosition position_{};
  uint32_t typeMask_ = 0;
  uint32_t charClassMask_ = 0;
  char quoteChar_ = '\0';
  bool unquoted_ = false;
  int32_t unquotedCount_ = 0;
};
