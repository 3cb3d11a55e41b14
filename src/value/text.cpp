// Text: storage, editing, comparison, search, text forms, XIO form and the shared objects.
#include "value/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "object/class.h"
#include "object/recycledblocks.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/ascii.h"
#include "value/datumclass.h"

// ---- Allocation

void* Text::operator new(std::size_t size) noexcept {
  return recycledBlocksOf<Text, kRecycledValuesKept>().take(size);
}

void Text::operator delete(void* block, std::size_t size) noexcept {
  // The size passed on is that of the object's own class, so an object of a larger derived class
  // is told apart from the blocks the list keeps.
  recycledBlocksOf<Text, kRecycledValuesKept>().give(block, size);
}

namespace {

constexpr const char* kDatumErr = "DATUMERR";

// Growth steps of the appends: a wanted length below `below` grows to `size` bytes.
struct GrowthStep {
  uint32_t below;
  uint32_t size;
};
// The test against `below` is strict, which leaves a byte for the terminator: 511 characters get
// 512 bytes, while 512 characters already move on to 768.
constexpr GrowthStep kGrowthSteps[] = {
    {512, 512},   {768, 768},   {1024, 1024},   {2048, 2048},
    {4096, 4096}, {8192, 8192}, {16384, 16384}, {32768, 32768},
};
constexpr uint32_t kSmallTextLimit = 256;
constexpr uint32_t kSmallTextStep = 32;

// Goes through unsigned char so that bytes above 127 compare as positive values, whether or not
// char is signed.
int32_t upperByte(char c) { return static_cast<unsigned char>(upperAscii(c)); }

}  // namespace

// ---- Construction

Text::Text() noexcept {
  inline_[0] = '\0';
  setStatus(nullStatus());
}

Text::Text(const char* s) {
  inline_[0] = '\0';
  if (!s) return;
  uint64_t count = std::strlen(s);
  uint64_t storage = count + 1;
  // Counted in 64 bits, so the later narrowing cannot wrap. 63,949 characters just fit with their
  // terminator; 63,950 are cut by one.
  if (storage > kTextCap) {
    storage = kTextCap;
    count = kTextCap - 1;
    setStatus(textCapTruncatedStatus());
  }
  // The storage must be in place before the copy, because chars() picks the inline buffer or the
  // heap block by capacity_.
  if (!takeStorage(static_cast<uint32_t>(storage))) {
    setStatus(outOfMemoryStatus());
    return;
  }
  std::memcpy(chars(), s, count);
  setLength(static_cast<uint32_t>(count));
}

Text::Text(const char* s, uint32_t n, bool bounded) {
  inline_[0] = '\0';
  if (!s) s = "";
  uint64_t count = bounded ? strnlen(s, n) : std::strlen(s);
  // Bounded storage follows n and not the string: "abc" with n = 20 gets 21 bytes and length 3.
  // Unbounded with n = 2 it asks for max(2, 4) = 4 bytes, which stays inline.
  uint64_t storage = bounded ? uint64_t{n} + 1 : std::max<uint64_t>(n, count + 1);
  if (storage > kTextCap) {
    storage = kTextCap;
    count = std::min<uint64_t>(count, kTextCap - 1);
    setStatus(textCapTruncatedStatus());
  }
  if (!takeStorage(static_cast<uint32_t>(storage))) {
    setStatus(outOfMemoryStatus());
    // Without a heap block the first 7 characters are still kept inline, beside the out-of-memory
    // status.
    count = std::min<uint64_t>(count, kInlineCapacity - 1);
  }
  std::memcpy(chars(), s, count);
  setLength(static_cast<uint32_t>(count));
}

Text::Text(uint32_t capacity) {
  inline_[0] = '\0';
  setStatus(nullStatus());
  if (!takeStorage(capacity)) setStatus(outOfMemoryStatus());
}

Text::Text(const Text& other) : Datum() {
  inline_[0] = '\0';
  // Sized by the source's length, not its capacity, so a short text that sits in a large heap
  // block is copied inline.
  if (!takeStorage(std::max(kInlineCapacity, other.length_ + 1))) {
    setStatus(outOfMemoryStatus());
    return;
  }
  std::memcpy(chars(), other.chars(), other.length_);
  setLength(other.length_);
}

Text::~Text() {
  // heap_ shares its bytes with inline_ and is a pointer only while capacity_ is above 8.
  if (capacity_ > kInlineCapacity) std::free(heap_);
}

Datum* Text::fromText(const char* text) { return new Text(text); }

// Moves an inline text into a new heap block of `storage` bytes (a size of 8 or less stays
// inline); false when the block cannot be had.
bool Text::takeStorage(uint32_t storage) {
  // The text must be inline when a larger block is needed, since the copy below reads inline_.
  // That is why reserve() uses realloc for a text already on the heap.
  if (storage <= kInlineCapacity || storage <= capacity_) return true;
  auto* block = static_cast<char*>(std::malloc(storage));
  if (!block) return false;
  // The characters, terminator included, have to be copied before heap_ is set, because that
  // assignment overwrites inline_.
  std::memcpy(block, inline_, length_ + 1);
  heap_ = block;
  capacity_ = storage;
  return true;
}

Text::HeapBlock Text::takeHeapBlock() noexcept {
  if (capacity_ <= kInlineCapacity) return {};
  // The pointer is saved first; clearing inline_[0] below would destroy it, as both share the same
  // bytes.
  const HeapBlock taken{heap_, capacity_};
  capacity_ = kInlineCapacity;
  length_ = 0;
  inline_[0] = '\0';
  return taken;
}

void Text::adoptHeapBlock(HeapBlock kept) noexcept {
  if (!kept.block) return;
  // A block this small cannot be held, as chars() would take a capacity of 8 or less for inline
  // storage. It is freed here, so the caller gives up ownership either way.
  if (kept.capacity <= kInlineCapacity) {
    freeHeapBlock(kept);
    return;
  }
  if (capacity_ > kInlineCapacity) std::free(heap_);
  heap_ = kept.block;
  capacity_ = kept.capacity;
  setLength(0);
}

void Text::freeHeapBlock(HeapBlock kept) noexcept { std::free(kept.block); }

// Needs n below capacity_, and capacity_ already matching the storage in use, because the
// terminator is written through chars().
void Text::setLength(uint32_t n) {
  length_ = n;
  chars()[n] = '\0';
}

void Text::becomeNonNull() {
  // Only the shared null status is lifted, recognised by its address. A truncation or memory
  // status survives, and a text that is still empty stays null.
  if (length_ >= 1 && getStatus() == &nullStatus()) setStatus(successStatus());
}

const DatumClass& Text::desc() {
  static DatumClass descriptor(
      "Text", {&Datum::desc()},
      {.instanceSize = sizeof(Text),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Text, 0); }},
      &Text::fromText);
  return descriptor;
}

const Class* Text::isA() const { return knownClassOf<Text>.get(); }

const Class* Text::species() const { return &desc(); }

// ---- Storage

uint32_t Text::growSize(uint32_t n) {
  // Rounds up in steps of 32 with room for the terminator: 30 characters give 32 * (31 / 32 + 1) =
  // 32 bytes, 31 give 64.
  if (n < kSmallTextLimit) return kSmallTextStep * ((n + 1) / kSmallTextStep + 1);
  for (const GrowthStep& step : kGrowthSteps)
    if (n < step.below) return step.size;
  return kTextCap;
}

Status* Text::reserve(uint32_t n) {
  Status* result = &successStatus();
  const uint32_t target = std::min(n, kTextCap);
  if (target > capacity_) {
    if (capacity_ <= kInlineCapacity) {
      // A failed request leaves the inline characters and capacity_ as they were.
      if (!takeStorage(target)) result = &outOfMemoryStatus();
    } else if (severity() < kFailureSeverity) {
      // heap_ changes only on success, because a failed realloc leaves the old block valid and
      // still owned by the text. A heap text whose own status is a failure does not get this far
      // and keeps its size.
      if (auto* block = static_cast<char*>(std::realloc(heap_, target))) {
        heap_ = block;
        capacity_ = target;
      } else {
        result = &outOfMemoryStatus();
      }
    }
  }
  // Compared with n and not with the capped target: a request for 70,000 bytes ends at 63,950 and
  // answers the truncated status.
  if (!result->isFailure() && capacity_ < n) result = &textTruncatedStatus();
  return result;
}

const char* Text::charPtrAt(uint32_t pos) const { return pos <= length_ ? chars() + pos : ""; }

// ---- Editing

Text& Text::appendBytes(const char* s, uint32_t n, bool keepWorseStatus) {
  if (n == 0) return *this;
  // Appending a part of this text: the storage may move while it grows.
  std::string own;
  // The bytes are set aside before any growth, since realloc may free the block that s points
  // into.
  if (s >= chars() && s < chars() + capacity_) {
    own.assign(s, n);
    s = own.data();
  }
  uint64_t newLength = uint64_t{length_} + n;
  if (newLength >= capacity_)
    reserve(growSize(static_cast<uint32_t>(std::min<uint64_t>(newLength, UINT32_MAX))));
  // The answer of reserve() is not needed, because the capacity tells whether there is room. With
  // length 63,940 and 20 more characters, the capacity ends at 63,950, newLength becomes 63,949
  // and 9 characters are copied.
  if (capacity_ <= newLength) {
    newLength = capacity_ - 1;
    if (!keepWorseStatus || severity() < textTruncatedStatus().severity())
      setStatus(textTruncatedStatus());
  }
  const uint32_t copied = static_cast<uint32_t>(newLength) - length_;
  std::memcpy(chars() + length_, s, copied);
  setLength(static_cast<uint32_t>(newLength));
  becomeNonNull();
  return *this;
}

Text& Text::append(const char* s) { return s ? appendBytes(s, std::strlen(s), false) : *this; }

Text& Text::append(const Text& other) { return appendBytes(other.chars(), other.length_, false); }

Text& Text::append(const char* s, uint32_t n) {
  return s ? appendBytes(s, static_cast<uint32_t>(strnlen(s, n)), true) : *this;
}

// Replaces the characters by n bytes of s; the storage grows to the exact size.
void Text::assignBytes(const char* s, uint32_t n) {
  if (n >= capacity_) {
    // The guard keeps n + 1 from wrapping to 0 at the largest length.
    reserve(n == UINT32_MAX ? n : n + 1);
    if (capacity_ <= n) {
      n = capacity_ - 1;
      setStatus(textTruncatedStatus());
    }
  }
  // The source may be a part of this text. Such a C string is shorter than the capacity, so the
  // storage has not moved, but the ranges can overlap, which memcpy does not allow.
  std::memmove(chars(), s, n);
  setLength(n);
  becomeNonNull();
}

Text& Text::assign(const char* s) {
  if (s) assignBytes(s, static_cast<uint32_t>(std::strlen(s)));
  return *this;
}

Text& Text::assign(const Text& other) {
  if (&other != this) assignBytes(other.chars(), other.length_);
  return *this;
}

Status* Text::set(const char* text, uint32_t length, const char*) {
  if (!text || length == 0) {
    setLength(0);
    setStatus(successStatus());
    return nullptr;
  }
  assignBytes(text, length);
  return severity() == 0 ? nullptr : getStatus();
}

Text& Text::toUpper() {
  char* p = chars();
  for (uint32_t i = 0; i < length_; ++i) p[i] = upperAscii(p[i]);
  return *this;
}

// ---- Comparison

int32_t Text::compare(const char* s) const { return std::strcmp(chars(), s ? s : ""); }

int32_t Text::compare(const char* s, uint32_t n) const {
  return std::strncmp(chars(), s ? s : "", n);
}

int32_t Text::compareNoCase(const char* s) const {
  const char* mine = chars();
  // This text ends by its length and s by its terminator, so s must not be null here, whereas
  // compare() reads null as an empty string.
  for (uint32_t i = 0;; ++i) {
    if (i == length_) return s[i] ? -1 : 0;
    if (!s[i]) return 1;
    if (const int32_t diff = upperByte(mine[i]) - upperByte(s[i])) return diff;
  }
}

bool Text::isEqual(const Text& other) const {
  // Covers the bytes after an embedded NUL too, where the strcmp comparisons stop.
  return length_ == other.length_ && std::memcmp(chars(), other.chars(), length_) == 0;
}

int32_t Text::compare(const Object& other) const {
  // An object of another species is ordered here, before the cast to Text below.
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  return std::strcmp(chars(), static_cast<const Text&>(other).chars());
}

bool Text::greaterThan(const Datum& other) const {
  return other.isKindOf(Text::desc()) && compare(static_cast<const Text&>(other)) > 0;
}

bool Text::lessThan(const Datum& other) const {
  return other.isKindOf(Text::desc()) && compare(static_cast<const Text&>(other)) < 0;
}

uint32_t Text::hash() const {
  const auto* p = reinterpret_cast<const unsigned char*>(chars());
  // The length, the little-endian words and the left-over bytes, placed from the top down, are
  // xored together. For "abcde": 5 ^ 0x64636261 ^ 0x65000000 = 0x01636264. Building the words from
  // bytes gives the same hash on every byte order.
  uint32_t h = length_;
  uint32_t i = 0;
  for (; i + 4 <= length_; i += 4)
    h ^= uint32_t{p[i]} | uint32_t{p[i + 1]} << 8 | uint32_t{p[i + 2]} << 16 |
         uint32_t{p[i + 3]} << 24;
  uint32_t tail = 0;
  for (uint32_t shift = 24; i < length_; ++i, shift -= 8) tail |= uint32_t{p[i]} << shift;
  return h ^ tail;
}

// ---- Search

const char* Text::index(char c) const { return std::strchr(chars(), c); }

uint32_t Text::span(const char* set) const {
  return static_cast<uint32_t>(std::strspn(chars(), set));
}

// ---- Text forms

uint32_t Text::printLength(const char*, uint32_t) const { return length_ + 1; }

char* Text::asString(char* buf, uint32_t size, const char*, uint32_t) const {
  if (size == 0) return buf;
  // With 5 characters and size 4, three are copied and the last byte ends them. With size 10 the
  // copy brings its own terminator, yet buf[9] is written as well, so size must not exceed the
  // real buffer.
  std::memcpy(buf, chars(), std::min(length_ + 1, size - 1));
  buf[size - 1] = '\0';
  return buf;
}

char* Text::asSubString(char* buf, uint32_t start, uint32_t size, const char*, uint32_t) const {
  if (!buf || size == 0) return buf;
  // This also keeps length_ - start below from wrapping, as both are unsigned.
  if (start >= length_) {
    buf[0] = '\0';
    return buf;
  }
  std::memcpy(buf, chars() + start, std::min(length_ - start + 1, size - 1));
  buf[size - 1] = '\0';
  return buf;
}

uint32_t Text::dataLength(uint32_t max) { return max != 0 && max < length_ ? max : length_; }

void* Text::copyData(void* destination, uint32_t max, uint32_t offset) {
  if (destination && offset < length_)
    std::memcpy(destination, chars() + offset, std::min(max, length_ - offset));
  return destination;
}

Datum* Text::assignTo(Datum* target, Status** st, const char*) const {
  // The cast is unchecked: the caller must pass a Text.
  auto* text = static_cast<Text*>(target);
  text->assign(*this);
  if (st) *st = text->getStatus();
  return target;
}

Datum* Text::appendTo(Datum* target, Status** st, const char*) const {
  auto* text = static_cast<Text*>(target);
  text->append(*this);
  if (st) *st = text->getStatus();
  return target;
}

void Text::printOn(std::ostream& out) const {
  if (length_ >= 1) out.write(chars(), length_);
}

// ---- XIO

bool Text::storeXIO(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  // An empty text writes no tag 2 at all, only the final tag 0.
  if (length_ != 0 && !(xio.writeTag(2) &&
                        xio.writeMappedString(reinterpret_cast<const uint8_t*>(chars()), length_)))
    return false;
  return xio.writeTag(0);
}

bool Text::readXIO(XIO& xio) {
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2: {
        char* block = nullptr;
        char shortText[kInlineCapacity];
        if (!xio.readMappedString(&block, shortText)) return false;
        // Hands over the block, which stays null when the characters went into shortText; from
        // here on the text owns it.
        takeReceived(block, shortText, xio.pendingStringLength());
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

// A received text keeps its full length (no cap); a short one moves inline.
// A short text arrives in `shortText` and is kept in line; a longer one arrives in a heap block
// that the text takes.
void Text::takeReceived(char* block, const char* shortText, uint32_t length) {
  // The old block must go first, because both branches overwrite the pointer to it.
  if (capacity_ > kInlineCapacity) std::free(heap_);
  if (!block) {
    std::memcpy(inline_, shortText, length);
    capacity_ = kInlineCapacity;
  } else {
    heap_ = block;
    // A block has to come with a length of 8 or more; at 7 the capacity would be 8 and chars()
    // would look inline.
    capacity_ = length + 1;
  }
  setLength(length);
  becomeNonNull();
}

// ---- Shared objects

int32_t strcasecmpAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The difference is b minus a, the reverse of strcmp: "a" against "B" gives 66 - 65 = 1.
    if (const int32_t diff = upperByte(*b) - upperByte(*a)) return diff;
    if (!*a) return 0;
  }
}

int32_t strncasecmpAscii(const char* a, const char* b, size_t n) {
  int32_t diff = 0;
  for (; n > 0 && *a && *b; --n, ++a, ++b)
    if ((diff = upperByte(*b) - upperByte(*a)) != 0) break;
  return diff;
}

Text& emptyText() {
  // Built on first use, so it can be asked for during static initialisation. Every caller gets the
  // same object, and a change to it would show everywhere.
  static Text empty;
  return empty;
}

ErrorStatus& textTruncatedStatus() {
  static ErrorStatus s(0x3002000A, false, kDatumErr, "Text truncated.");
  return s;
}
ErrorStatus& textCapTruncatedStatus() {
  static ErrorStatus s(0x3002002C, true, kDatumErr, "Text truncated to 63,950 characters.");
  return s;
}
ErrorStatus& conversionFailedStatus() {
  static ErrorStatus s(0x4003000B, true, kDatumErr, "($01$)Conversion to numeric value failed.");
  return s;
}
ErrorStatus& uniqueNameStatus() {
  static ErrorStatus s(
      0x4002002D, false, kDatumErr,
      "Could not make name unique: more than 10 million names with the same stem.");
  return s;
}

namespace {
// Asking for the descriptor here builds it at program start, even when no other code has called
// desc() by then.
[[maybe_unused]] const Class& textClass = Text::desc();
}  // namespace
