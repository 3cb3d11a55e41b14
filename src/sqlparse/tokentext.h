// The texts that carry identifiers and literals from the scanner to the parser and the
// translator. A statement makes many short-lived texts, so both classes come from class-own free
// lists (one per thread) that are never trimmed, and a destroyed text keeps its character storage for the next
// object made in its block: once the first statements have been scanned, making a token text
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "object/class.h"
#include "sqlparse/tokenposition.h"
#include "value/text.h"

// A Text that grows in steps of its own and whose objects are recycled through a free list.
class RescuedText : public Text {
 public:
  // Takes the first object of the free list (registered as just allocated, so counted) or
  // allocates a fresh one; null when memory runs out.
  static void* operator new(std::size_t size) noexcept;
  // Only for a construction that does not complete: the block goes back to the free list.
  static void operator delete(void* block, std::size_t size) noexcept;
  // Deleting: a counted text rescues its character storage, the destructors run, and the block
  // goes to the head of the free list with the storage it keeps.
  static void operator delete(RescuedText* text, std::destroying_delete_t) noexcept;

  // Empty, with room for at least `capacity` characters (terminator included); a text made in a
  // recycled block first takes back the storage the block kept.
  RescuedText(uint32_t capacity, uint32_t growthStep);
  // A copy of the string, made with room for exactly its length and the terminator.
  RescuedText(const char* s, uint32_t growthStep);
  RescuedText(const RescuedText& other);
  ~RescuedText() override;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<RescuedText>.get(); }
  Object* shallowCopy() const override;

  // Raises the capacity to at least n (terminator included) in whole growth steps, never beyond
  // the Text limit: null, a truncation warning when n lies beyond the limit, or the shared
  // out-of-memory status, which then becomes the text's own status. Inline: a token text
  // almost always has the room already.
  Status* grow(uint64_t n) { return n <= Text::capacity() ? nullptr : raiseCapacity(n); }

  uint32_t growthStep() const { return growthStep_; }
  // Whether this object was made in a block taken from its class's free list.
  bool isRecycled() const { return recycled_; }
  // Objects waiting on the free list.
  static size_t freeCount();

 protected:
  // As the (capacity, growth step) constructor, for a derived class that gives the characters at
  // once: until then the text is not NULL (as the characters will make it), so the null status
  // never comes and goes; the derived class sets it when no characters come.
  RescuedText(uint32_t capacity, uint32_t growthStep, FilledAtOnce);

  // The deleting path of both classes: an object of exactly class T rescues its storage (when it
  // is counted), is destroyed, and its block joins the list keeping that storage; an object of a
  // derived class without a list of its own is destroyed and freed as any object.
  template <class T>
  static void recycle(T* text) noexcept;

 private:
  // Notes whether the block came from a free list and takes what it kept into rescued_.
  void noteRecycling() noexcept;
  // Takes back the kept storage and makes room for the capacity; false when that room fails.
  bool takeRoom(uint32_t capacity, uint32_t growthStep);
  // Frees kept storage that a constructor does not use.
  void dropRescued() noexcept;
  Status* raiseCapacity(uint64_t n);

  uint32_t growthStep_ = 0;
  // Set once at construction from the free list that handed out the block.
  bool recycled_ = false;
  // The storage kept from the previous object made in this block, until the constructor takes it
  // back or frees it.
  HeapBlock rescued_{};
  // Every token and most texts of a statement are asked their class, often several times.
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
  static void operator delete(TokenText* text, std::destroying_delete_t) noexcept;

  TokenText(uint32_t capacity, uint32_t growthStep, int32_t line, int32_t column, uint32_t typeMask,
            char quoteChar, bool unquoted);
  // An unquoted token's text made with its characters at once, as the scanner makes a limited
  // token: the same text as made empty and then given the characters with append.
  TokenText(uint32_t capacity, uint32_t growthStep, int32_t line, int32_t column, uint32_t typeMask,
            const char* characters, uint32_t count);
  TokenText(const TokenText& other);
  ~TokenText() override;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<TokenText>.get(); }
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
  static uint32_t classesOf(const char* s, uint32_t n);
  // The fields a constructor sets when the text could make its room.
  void setFields(int32_t line, int32_t column, uint32_t typeMask, char quoteChar, bool unquoted);

  TokenPosition position_{};
  uint32_t typeMask_ = 0;
  uint32_t charClassMask_ = 0;
  char quoteChar_ = '\0';
  bool unquoted_ = false;
  int32_t unquotedCount_ = 0;
};
