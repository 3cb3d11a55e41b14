// Binary: storage, byte access, setters, hexadecimal text forms, comparison and XIO form.
#include "value/binary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "object/hexdump.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32_t kDefaultRequest = 32;
}  // namespace

// Answers short of the 32-bit limit exceed n, so a block has at least one spare byte. For example,
// 30 gives 32, 31 gives 64, 255 gives 288 and 256 gives 512.
uint32_t Binary::growSize(uint32_t n) {
  // Below 256 the next multiple of 32 above n + 1; then these steps; then multiples of 32768.
  constexpr uint32_t kSteps[] = {512, 768, 1024, 2048, 4096, 8192, 16384, 32768};
  if (n < 256) return 32 * ((n + 1) / 32 + 1);
  for (uint32_t step : kSteps)
    if (n < step) return step;
  // Past 4 GB no block can be had; the caller's allocation then fails.
  const uint64_t size = uint64_t{32768} * ((uint64_t{n} + 1) / 32768 + 1);
  // The size is computed in 64 bits because a 32-bit sum would wrap: n = 4294967295 would come out
  // as a block of 32768 bytes.
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// The constructors call this on members still at their defaults. A failure therefore leaves a null
// block of capacity 0 without ownership, and later writes and reads find no room and move nothing.
void Binary::allocate(uint32_t capacity) {
  data_ = static_cast<uint8_t*>(std::malloc(capacity));
  if (!data_) {
    setStatus(outOfMemoryStatus());
    return;
  }
  capacity_ = capacity;
  owns_ = true;
  growSize_ = &Binary::growSize;
}

Binary::Binary() { allocate(growSize(kDefaultRequest)); }

Binary::Binary(uint32_t n) { allocate(growSize(n)); }

Binary::Binary(const void* source, uint32_t n, bool copy) {
  if (!copy) {
    // Ownership and policy stay at false and null, which keeps reserve and freeBlock from
    // reallocating or freeing the caller's memory. The cast drops const because writeAt may write
    // here.
    data_ = static_cast<uint8_t*>(const_cast<void*>(source));
    capacity_ = length_ = n;
    return;
  }
  allocate(growSize(n));
  if (owns_ && n > 0) {
    std::memcpy(data_, source, n);
    length_ = n;
  }
}

Binary::Binary(const Binary& other) : Datum(other) {
  allocate(growSize(other.length_));
  // A wrapping source has no policy unless one was set, and taking that over would leave this
  // owning copy unable to grow. The default from allocate stays in that case.
  if (owns_ && other.owns_) growSize_ = other.growSize_;
  if (owns_ && other.length_ > 0) {
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
  }
}

Binary::~Binary() { freeBlock(); }

void Binary::freeBlock() {
  // Blocks reach an owning value from malloc, from realloc or from the XIO reader, and all are
  // released here with free, so a new source of blocks must match that.
  if (owns_) std::free(data_);
  data_ = nullptr;
  capacity_ = length_ = 0;
  owns_ = false;
  growSize_ = nullptr;
}

const DatumClass& Binary::desc() {
  static DatumClass descriptor(
      "Binary", {&Datum::desc()},
      {.instanceSize = sizeof(Binary),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Binary, 28); }});
  return descriptor;
}

const Class* Binary::isA() const { return &desc(); }

// ---- Byte access

Status* Binary::reserve(uint32_t n) {
  // An unchanged block is no error here: the answer is whatever status the value already holds, so
  // writeAt and setLength look at capacity_ afterwards instead.
  if (!owns_ || !growSize_ || n <= capacity_) return getStatus();
  // A policy that answers less than asked for still gets the bytes asked for.
  const uint32_t size = std::max(growSize_(n), n);
  // realloc leaves the old block alive when it fails, so data_ is replaced after the test and the
  // value keeps its bytes.
  auto* block = static_cast<uint8_t*>(std::realloc(data_, size));
  if (!block) return setStatus(outOfMemoryStatus());
  data_ = block;
  capacity_ = size;
  return getStatus();
}

uint32_t Binary::writeAt(const void* source, uint32_t offset, uint32_t n) {
  // The end is a 64-bit sum so that a large offset plus n cannot wrap and pass the capacity tests.
  // With length 10 in a block of 64, writing 4 bytes at 20 zeroes bytes 10 to 19 and makes the
  // length 24.
  const uint64_t end = uint64_t{offset} + n;
  uint32_t count = 0;
  if (owns_ && end > capacity_ && end <= UINT32_MAX) reserve(static_cast<uint32_t>(end));
  if (end <= capacity_) {
    count = n;
  } else if (offset < capacity_) {
    // A block of 8 that cannot grow takes 2 of 5 bytes written at offset 6.
    count = end < capacity_ ? n : capacity_ - offset;
  } else {
    return 0;
  }
  if (offset > length_) std::memset(data_ + length_, 0, offset - length_);
  if (count > 0) std::memmove(data_ + offset, source, count);
  length_ = std::max(length_, offset + count);
  return count;
}

uint32_t Binary::readAt(void* destination, uint32_t offset, uint32_t n) const {
  if (offset >= length_) return 0;
  const uint32_t count = std::min(n, length_ - offset);
  std::memcpy(destination, data_ + offset, count);
  return count;
}

Status* Binary::setLength(uint32_t n) {
  if (n > capacity_) reserve(n);
  const uint32_t length = std::min(n, capacity_);
  if (owns_ && length > length_) std::memset(data_ + length_, 0, length - length_);
  length_ = length;
  return getStatus();
}

bool Binary::sameBytes(const Binary& other) const {
  return length_ == other.length_ &&
         (length_ == 0 || std::memcmp(data_, other.data_, length_) == 0);
}

uint32_t Binary::dataLength(uint32_t max) { return max != 0 && max < length_ ? max : length_; }

void* Binary::copyData(void* destination, uint32_t max, uint32_t offset) {
  if (destination && max != 0) readAt(destination, offset, max);
  return destination;
}

// ---- Setters

Status* Binary::set(const char* text, uint32_t length, const char*) {
  writeAt(text, 0, length);
  return nullptr;
}
// The bytes keep the machine's order, so on a little-endian machine the 16-bit value 0x1234 shows
// as 3412 in a value that was empty.
Status* Binary::set(double value, const char*) { return setBytes(value); }
Status* Binary::set(float value, const char*) { return setBytes(value); }
Status* Binary::set(uint32_t value, const char*) { return setBytes(value); }
Status* Binary::set(int32_t value, const char*) { return setBytes(value); }
Status* Binary::set(uint16_t value, const char*) { return setBytes(value); }
Status* Binary::set(int16_t value, const char*) { return setBytes(value); }
Status* Binary::set(uint8_t value, const char*) { return setBytes(value); }
Status* Binary::set(int8_t value, const char*) { return setBytes(value); }

// ---- Text forms

uint32_t Binary::printLength(const char*, uint32_t flags) const {
  return 2 * length_ + 1 - ((flags & kOddDigits) ? 1 : 0);
}

char* Binary::asString(char* buf, uint32_t size, const char* fmt, uint32_t flags) const {
  return asSubString(buf, 0, size, fmt, flags);
}

char* Binary::asSubString(char* buf, uint32_t start, uint32_t size, const char*,
                          uint32_t flags) const {
  if (!buf) return buf;
  if (size < 2 || start >= length_) {
    if (size > 0) buf[0] = '\0';
    return buf;
  }
  const uint32_t full = size - 1;
  uint32_t n = 0;
  uint32_t i = start;
  if (flags & kOddDigits) buf[n++] = kHexDigits[data_[i++] & 0x0F];
  for (; i < length_ && n < full; ++i) {
    buf[n++] = kHexDigits[data_[i] >> 4];
    // The buffer is full after a high digit. With room for three digits, the bytes AB CD give AB,
    // or ABC when kKeepHalfByte is set.
    if (n == full) {
      if (!(flags & kKeepHalfByte)) --n;
      break;
    }
    buf[n++] = kHexDigits[data_[i] & 0x0F];
  }
  buf[n] = '\0';
  return buf;
}

void Binary::printOn(std::ostream& out) const {
  hexDump("Binary Datum", data_, static_cast<int32_t>(length_), out);
}

// ---- Comparison

int32_t Binary::compare(const Object& other) const {
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  const uint32_t otherLength = static_cast<const Binary&>(other).length_;
  return length_ == otherLength ? 0 : length_ > otherLength ? 1 : -1;
}

bool Binary::greaterThan(const Datum& other) const { return capacity_ > other.size(); }

bool Binary::lessThan(const Datum& other) const { return capacity_ < other.size(); }

// ---- XIO

bool Binary::storeXIO(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  // An empty value sends no tag 2, and the reader then leaves its own bytes as they are.
  if (data_ && length_ != 0 &&
      !(xio.writeTag(2) &&
        xio.writeString(reinterpret_cast<const char*>(data_), static_cast<int32_t>(length_))))
    return false;
  return xio.writeTag(0);
}

bool Binary::readXIO(XIO& xio) {
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2: {
        char* bytes = nullptr;
        if (!xio.readString(&bytes)) return false;
        // The length belongs to the string just read, so it is asked for right after the read. The
        // old block is freed once the read has succeeded, and the new one counts no spare room.
        const uint32_t length = xio.pendingStringLength();
        freeBlock();
        data_ = reinterpret_cast<uint8_t*>(bytes);
        capacity_ = length_ = length;
        owns_ = true;
        growSize_ = &Binary::growSize;
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

ErrorStatus& binaryTruncatedStatus() {
  static ErrorStatus s(0x30030003, false, "DATUMERR", "($01$)Binary Datum contents truncated.");
  return s;
}

namespace {
[[maybe_unused]] const Class& binaryClass = Binary::desc();
}  // namespace
