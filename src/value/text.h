// Text: the character-string value, its shared empty text and statuses; numeric conversions
// and identifier names are in textconversions.cpp and textidentifier.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "value/datum.h"

// The character-string value. Characters are bytes (case operations change only A-Z and a-z);
// they stay in an 8-byte buffer inside the object while they fit, else in a heap block the text
// owns. Every growth from characters respects the cap of kTextCap bytes of storage (at most
// kTextCap - 1 characters) and reports a cut through the status instead of failing.
//
// A text made empty (Text(), Text(unsigned), newValue, the stream reader's instance) holds the
// shared null status until characters are stored; a text made from characters holds success.
// XIO type code 0.
class Text : public Datum {
 public:
  static constexpr uint32_t kTextCap = 63950;
  static constexpr uint32_t kInlineCapacity = 8;

  // Empty, inline, NULL.
  Text() noexcept;
  // A copy of a C string (a null pointer gives an empty text), cut at the cap with
  // textCapTruncatedStatus().
  explicit Text(const char* s);
  // bounded: the first n characters (fewer when the string ends first) in storage of n + 1
  // bytes; not bounded: the whole string in storage of max(n, strlen + 1) bytes.
  Text(const char* s, uint32_t n, bool bounded);
  // Empty (NULL) with exactly that storage; not capped.
  explicit Text(uint32_t capacity);
  // The characters in storage of their own; the status is success, not the source's.
  Text(const Text& other);
  ~Text() override;
  Text& operator=(const Text& other) { return assign(other); }
  Text& operator=(const char* s) { return assign(s); }

  // Factory of the descriptor: a copy of the text.
  static Datum* fromText(const char* text);

  // Blocks come from this thread's list of the class (object/recycledblocks.h).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static const DatumClass& desc();
  const Class* isA() const override;
  // Every text class answers Text's descriptor.
  const Class* species() const override;
  Object* shallowCopy() const override { return new Text(*this); }
  // compareSpecies first, then strcmp of the characters.
  int32_t compare(const Object& other) const override;
  uint32_t hash() const override;
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 0; }
  Object* newForXIO() const override { return new Text; }

  Datum* newValue() const override { return new Text; }
  int32_t typeRank() const override { return 6; }
  // The value type code every Text, and only a Text, answers.
  static constexpr int32_t kDataType = 9;
  int32_t dataType() const override { return kDataType; }

  // Conversions parse the characters (format null or "local": the numeric text is normalised
  // first; any other format: the characters as they are).
  double asDouble(Status** st = nullptr, const char* fmt = nullptr) const override;
  float asFloat(Status** st = nullptr, const char* fmt = nullptr) const override;
  int8_t asInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  int16_t asInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  int32_t asInt32(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint8_t asUInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint16_t asUInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint32_t asUInt32(Status** st = nullptr, const char* fmt = nullptr) const override;

  // length + 1.
  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  char* asSubString(char* buf, uint32_t start, uint32_t size, const char* fmt = nullptr,
                    uint32_t flags = 0) const override;
  // The length, or max when max is not 0 and smaller.
  uint32_t dataLength(uint32_t max = 0) override;
  // Up to max bytes from offset, without terminator.
  void* copyData(void* destination, uint32_t max, uint32_t offset) override;
  const void* dataPtr() const override { return chars(); }
  // The target (a Text) takes or appends the characters; *st receives its status.
  Datum* assignTo(Datum* target, Status** st = nullptr, const char* fmt = nullptr) const override;
  Datum* appendTo(Datum* target, Status** st = nullptr, const char* fmt = nullptr) const override;

  using Datum::set;
  // Exactly `length` bytes of `text` (NUL bytes included); a null text or length 0 empties the
  // text and sets the success status. Answers null on success, else the status.
  Status* set(const char* text, uint32_t length, const char* fmt = nullptr) override;
  // The numeric setters store the number's text ("%.15g", "%.7g", "%ld", "%lu", "%d", "%u").
  Status* set(double value, const char* fmt = nullptr) override;
  Status* set(float value, const char* fmt = nullptr) override;
  Status* set(uint32_t value, const char* fmt = nullptr) override;
  Status* set(int32_t value, const char* fmt = nullptr) override;
  Status* set(uint16_t value, const char* fmt = nullptr) override;
  Status* set(int16_t value, const char* fmt = nullptr) override;
  Status* set(uint8_t value, const char* fmt = nullptr) override;
  Status* set(int8_t value, const char* fmt = nullptr) override;

  // False unless the other value is a Text; then strcmp.
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

  // ---- Storage and access

  // Grows the storage towards n bytes (never shrinks, never beyond the cap). Answers success,
  // the shared out-of-memory status, or textTruncatedStatus() when the storage stays below n.
  // The text's own status is not changed.
  Status* reserve(uint32_t n);
  // The storage size the appends grow to for n characters.
  static uint32_t growSize(uint32_t n);
  const char* chars() const { return capacity_ > kInlineCapacity ? heap_ : inline_; }
  char* chars() { return capacity_ > kInlineCapacity ? heap_ : inline_; }
  uint32_t getLength() const { return length_; }
  // Bytes of storage, terminator included.
  uint32_t capacity() const override { return capacity_; }
  // The character at pos; the terminator at the length; an empty string beyond it.
  const char* charPtrAt(uint32_t pos) const;

  // ---- Editing (each answers the text itself)

  // A null pointer changes nothing. A cut sets textTruncatedStatus().
  Text& append(const char* s);
  Text& append(const Text& other);
  // At most n characters; a cut keeps an earlier warning or error.
  Text& append(const char* s, uint32_t n);
  Text& assign(const char* s);
  Text& assign(const Text& other);
  // Upper-cases a-z in place.
  Text& toUpper();

  // ---- Comparison

  int32_t compare(const char* s) const;
  int32_t compare(const Text& other) const { return compare(other.chars()); }
  int32_t compare(const char* s, uint32_t n) const;
  // Three-way, ignoring the case of a-z: -1 when this text is a prefix of s, 1 when s is a
  // prefix of it, else the difference of the first differing upper-cased characters.
  int32_t compareNoCase(const char* s) const;
  int32_t compareNoCase(const Text& other) const { return compareNoCase(other.chars()); }
  using Datum::isEqual;
  // Same length and same bytes.
  bool isEqual(const Text& other) const;

  // ---- Search

  // The first occurrence of c (the terminator for NUL), null when absent.
  const char* index(char c) const;
  uint32_t span(const char* set) const;

  // ---- Identifier names

  // 1 to 128 characters: a letter, then letters, digits and underscores.
  bool isIdentifier() const;
  // In place: other characters become "_", a leading digit gets "Z_", another leading non-letter
  // "Z"; the stem keeps at most 120 characters and room is left for a "_" and seven digits.
  // Answers null or the shared out-of-memory status.
  Status* makeIdentifier();
  // The identifier of this text in *out (a new Text when *out is null); the worse status.
  Status* makeIdentifier(Text** out) const;
  // Appends "_1" after making room for a counter; null or the shared out-of-memory status.
  Status* addUniqueSuffix();
  // "_n" at the end becomes "_n+1"; any other ending gets "_1". Null, or uniqueNameStatus() at
  // the counter's end or when the digits no longer fit the storage.
  Status* nextUniqueName();

 protected:
  // For a class that gives its text characters at once: empty and inline, with the success
  // status a value starts with, where Text() would make it NULL until characters arrive.
  struct FilledAtOnce {};
  explicit Text(FilledAtOnce) noexcept { inline_[0] = '\0'; }

  // A text's heap block with its size in bytes; none (null, 0) for inline storage. Classes that
  // keep the storage of their destroyed objects for the next ones move it out and in with these.
  struct HeapBlock {
    char* block = nullptr;
    uint32_t capacity = 0;
  };
  // Hands the heap block to the caller; the text is left empty and inline.
  HeapBlock takeHeapBlock() noexcept;
  // The text becomes empty in `kept`, freeing a heap block of its own; none changes nothing.
  void adoptHeapBlock(HeapBlock kept) noexcept;
  // Frees a block that was taken out of a text and is not wanted back.
  static void freeHeapBlock(HeapBlock kept) noexcept;
  // For a class that has made the room itself: puts n characters (no NUL among them, none
  // overlapping where they go) after the text, below its capacity; the status is left as it is.
  void appendWithinCapacity(const char* s, uint32_t n) noexcept {
    char* end = chars() + length_;
    std::memcpy(end, s, n);
    length_ += n;
    end[n] = '\0';
  }

 private:
  bool takeStorage(uint32_t storage);
  void assignBytes(const char* s, uint32_t n);
  void takeReceived(char* block, const char* shortText, uint32_t length);
  void setLength(uint32_t n);
  void becomeNonNull();
  Text& appendBytes(const char* s, uint32_t n, bool keepWorseStatus);

  uint32_t capacity_ = kInlineCapacity;
  uint32_t length_ = 0;
  union {
    char inline_[kInlineCapacity];
    char* heap_;
  };
};

// Case-insensitive comparison of C strings (only a-z fold): 0 when equal, else a value whose
// sign is that of b's character minus a's at the first difference.
int32_t strcasecmpAscii(const char* a, const char* b);
// The same over at most n characters.
int32_t strncasecmpAscii(const char* a, const char* b, size_t n);

// The shared empty Text (NULL status), handed out as an empty default.
Text& emptyText();

// Statuses of the Text unit (static, facility DATUMERR).
// 0x3002000A "Text truncated." (a warning that does not read as NULL)
ErrorStatus& textTruncatedStatus();
// 0x3002002C "Text truncated to 63,950 characters." (reads as NULL)
ErrorStatus& textCapTruncatedStatus();
// 0x4003000B "($01$)Conversion to numeric value failed."
ErrorStatus& conversionFailedStatus();
// 0x4002002D "Could not make name unique: more than 10 million names with the same stem."
ErrorStatus& uniqueNameStatus();

// interface complete
