// Binary: the byte-string value, in a block of its own or wrapped caller memory.
#pragma once

#include <cstdint>
#include <ostream>

#include "value/datum.h"

// The byte-string value: a run of bytes in a growable block it owns, or in caller memory that
// it only wraps (and never grows, moves or frees). Shown as upper-case hexadecimal; streamed
// untranslated. XIO type code 28.
class Binary : public Datum {
 public:
  // Owning, with a block of growSize(32) = 64 bytes.
  Binary();
  // Owning, with a block of growSize(n) bytes.
  explicit Binary(uint32_t n);
  // copy: an owning value holding the n bytes; else a value wrapping them (writes go to the
  // caller's memory, which must outlive the value).
  Binary(const void* source, uint32_t n, bool copy);
  // An owning value with its own copy of the other's bytes.
  Binary(const Binary& other);
  ~Binary() override;

  // The growth policy of an owning value: the block size to grow to for n bytes.
  using GrowSize = uint32_t (*)(uint32_t n);
  // The policy every owning value starts with.
  static uint32_t growSize(uint32_t n);

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Binary(*this); }
  // compareSpecies first; then by length.
  int32_t compare(const Object& other) const override;
  // A hex dump titled "Binary Datum".
  void printOn(std::ostream& out) const override;
  // The block size.
  uint32_t size() const override { return capacity_; }

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 28; }
  Object* newForXIO() const override { return new Binary; }

  Datum* newValue() const override { return new Binary; }
  int32_t dataType() const override { return 1000; }

  // Flag 0x20 of the text forms: the first byte shows only its low digit; flag 0x40: a last
  // half byte that fills the buffer is kept.
  static constexpr uint32_t kOddDigits = 0x20;
  static constexpr uint32_t kKeepHalfByte = 0x40;
  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  // The hexadecimal text from byte `start` on.
  char* asSubString(char* buf, uint32_t start, uint32_t size, const char* fmt = nullptr,
                    uint32_t flags = 0) const override;
  uint32_t dataLength(uint32_t max = 0) override;
  void* copyData(void* destination, uint32_t max, uint32_t offset) override;
  const void* dataPtr() const override { return data_; }

  using Datum::set;
  // Each setter writes the native bytes of its value at offset 0 (a longer length stays).
  Status* set(const char* text, uint32_t length, const char* fmt = nullptr) override;
  Status* set(double value, const char* fmt = nullptr) override;
  Status* set(float value, const char* fmt = nullptr) override;
  Status* set(uint32_t value, const char* fmt = nullptr) override;
  Status* set(int32_t value, const char* fmt = nullptr) override;
  Status* set(uint16_t value, const char* fmt = nullptr) override;
  Status* set(int16_t value, const char* fmt = nullptr) override;
  Status* set(uint8_t value, const char* fmt = nullptr) override;
  Status* set(int8_t value, const char* fmt = nullptr) override;

  // By block size against another Binary's (0 for other values); the bytes are not compared.
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

  // Grows an owning block by its policy (to at least n bytes) when n exceeds it; answers the
  // value's status, "Out of memory." when the block cannot grow (it then stays as it was).
  Status* reserve(uint32_t n);
  // Writes n bytes at offset, growing an owning block; a gap after the current length is
  // filled with zero bytes. What does not fit a block that cannot grow is cut. Answers the
  // number of bytes written.
  uint32_t writeAt(const void* source, uint32_t offset, uint32_t n);
  uint32_t append(const void* source, uint32_t n) { return writeAt(source, length_, n); }
  // At most n bytes from offset; answers the number copied.
  uint32_t readAt(void* destination, uint32_t offset, uint32_t n) const;
  uint32_t readFromStart(void* destination, uint32_t n) const { return readAt(destination, 0, n); }
  // Every byte in use.
  uint32_t readFromStart(void* destination) const { return readAt(destination, 0, length_); }
  // append, answering the value itself.
  Binary& add(const void* source, uint32_t n) {
    append(source, n);
    return *this;
  }
  uint32_t length() const { return length_; }
  // The length becomes n: an owning value grows its block for it, and the bytes it gains read
  // as zeros; a value that cannot grow (wrapping, without a policy, or out of memory) stops at
  // its block size. Answers the value's status.
  Status* setLength(uint32_t n);
  // Length 0; the block stays.
  void empty() { length_ = 0; }
  // Equal lengths and equal bytes.
  bool sameBytes(const Binary& other) const;
  bool owns() const { return owns_; }
  // A policy for the growth of an owning value; null keeps the block at its size. A wrapping
  // value never grows, whatever its policy.
  void setGrowSize(GrowSize policy) { growSize_ = policy; }
  GrowSize growSizePolicy() const { return growSize_; }

 private:
  void allocate(uint32_t capacity);
  void freeBlock();
  template <class T>
  Status* setBytes(const T& value) {
    writeAt(&value, 0, sizeof value);
    return nullptr;
  }

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  bool owns_ = false;
  GrowSize growSize_ = nullptr;
};

// 0x30030003 "($01$)Binary Datum contents truncated." (a warning of facility DATUMERR)
ErrorStatus& binaryTruncatedStatus();

// interface complete
