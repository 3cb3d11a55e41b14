// Decimal: the exact decimal value and its rounding statuses; the byte encoding and its text
// conversions are in decimalcode.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "value/absnumber.h"
#include "value/decimalcode.h"

class Number;

// The exact decimal number: up to 38 significant digits with a decimal exponent, kept in the
// order-preserving byte encoding of DecimalCode (no allocation per value). Every conversion
// that makes an encoding normalises it, so equal values have equal bytes. XIO type code 5.
class Decimal : public AbsNumber {
 public:
  Decimal() = default;  // zero
  // The number's "%ld", "%lu" or "%.15g" text converted with the default parameters.
  explicit Decimal(int32_t value);
  explicit Decimal(uint32_t value);
  explicit Decimal(double value);
  // The text converted with the parameters (those of a DecimalConstraint, or the defaults). A
  // null or "local" format takes the text in the locale's number conventions.
  Decimal(const char* text, const char* fmt, int16_t precision = 38, int16_t scale = 0,
          int32_t fixStyle = 2, int16_t maxexp = 128, int16_t miscFlags = 0);
  // A raw encoding, stored as it is: the exponent byte, then `pairCount` pair bytes (a count of
  // 0 or less: the pair bytes up to a 0 byte; a negative value's closing 66 counts as a pair
  // byte). An encoding longer than 22 bytes, or pair bytes missing, leave zero with "Incorrectly
  // formatted number.".
  Decimal(uint8_t exponentByte, int32_t pairCount, const uint8_t* pairs);
  // The `length` bytes as the encoding (1 to 22 of them, else zero with "Incorrectly formatted
  // number.").
  Decimal(const uint8_t* bytes, int32_t length);
  // The number's text by its representation ("%ld", "%lu" or "%.15g") converted with the
  // default parameters; a null pointer gives zero.
  explicit Decimal(const Number& number);
  explicit Decimal(const Number* number);
  // The encoding with the success status, not the source's.
  Decimal(const Decimal& other);
  // Takes the source's status and encoding.
  Decimal& operator=(const Decimal& other);

  // Factory of the descriptor: the text with a null format and the defaults.
  static Datum* fromText(const char* text);

  // Blocks come from this thread's list of the class (object/recycledblocks.h).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Decimal(*this); }
  // By the encodings against another Decimal (a Money included), else as numbers.
  int32_t compare(const Object& other) const override;
  // Encoding bytes in use.
  uint32_t size() const override { return static_cast<uint32_t>(code_.length); }
  // The text form, then the value as a double.
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 5; }
  Object* newForXIO() const override { return new Decimal; }

  Datum* newValue() const override { return new Decimal; }
  int32_t typeRank() const override { return 2; }
  int32_t dataType() const override { return 7; }

  // Through the text form and the Text conversion of the same name.
  double asDouble(Status** st = nullptr, const char* fmt = nullptr) const override;
  float asFloat(Status** st = nullptr, const char* fmt = nullptr) const override;
  int8_t asInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  int16_t asInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  int32_t asInt32(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint8_t asUInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint16_t asUInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint32_t asUInt32(Status** st = nullptr, const char* fmt = nullptr) const override;

  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  // Floating style, scale 0; `flags` are the output flags of decimalflag.
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  // The encoding bytes.
  uint32_t dataLength(uint32_t max = 0) override;
  void* copyData(void* destination, uint32_t max, uint32_t offset) override;
  const void* dataPtr() const override { return code_.bytes.data(); }

  using Datum::set;
  // Each setter resets the status, converts with the default parameters and answers null on
  // success, else the outcome.
  Status* set(const char* text, uint32_t length, const char* fmt = nullptr) override;
  Status* set(double value, const char* fmt = nullptr) override;
  Status* set(float value, const char* fmt = nullptr) override;
  Status* set(uint32_t value, const char* fmt = nullptr) override;
  Status* set(int32_t value, const char* fmt = nullptr) override;
  Status* set(uint16_t value, const char* fmt = nullptr) override;
  Status* set(int16_t value, const char* fmt = nullptr) override;
  Status* set(uint8_t value, const char* fmt = nullptr) override;
  Status* set(int8_t value, const char* fmt = nullptr) override;

  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

  // The number in a style (DecimalConstraint's formatting); a null or "local" format writes the
  // locale's decimal mark.
  void formatText(char* buf, uint32_t size, const char* fmt, int32_t fixStyle, int32_t scale,
                  int32_t miscFlags) const;
  // The value as packed decimal filling the `size` bytes of `buffer`: two digits a byte,
  // right-aligned, the last byte ending in the sign nibble (0xC positive, 0xD negative), leading
  // nibbles 0. The digits are those of the fixed text form without leading zeros; `digits` and
  // `fractionDigits` (each may be null) receive their count and how many follow the point.
  // Infinity, a fixed form of more than 31 characters, and more digits than the buffer holds are
  // refused with "Incorrectly formatted number." (the buffer is then untouched and the counts
  // 0). Answers the success status or that refusal; the value does not change.
  Status* asPackedDecimal(uint8_t* buffer, uint32_t size, int32_t* digits,
                          int32_t* fractionDigits) const;

  const DecimalCode& code() const { return code_; }
  bool sameBytes(const Decimal& other) const { return code_.sameBytes(other.code_); }

 protected:
  // The text entry: the locale's conventions for a null or "local" format, then the conversion.
  void enterText(const char* text, const char* fmt, const DecimalParams& params);
  // The conversion of C-convention text; the outcome, when not plain success, becomes the status.
  void parseText(const char* text, const DecimalParams& params);
  Status* setFromCText(const char* text);
  Status* setterResult() const { return severity() == 0 ? nullptr : getStatus(); }
  // Takes the encoding as it is when it fits, else refuses it.
  void takeRaw(const uint8_t* bytes, int32_t length);

  // Tags 1 (status) and 2 (the encoding as a byte string).
  bool storeNumberXIO(XIO& xio) const;
  // Reads the attribute under `tag`: 1 and 2, anything else refused.
  bool readNumberAttributeXIO(XIO& xio, uint8_t tag);

 private:
  DecimalCode code_;
};

// Statuses of the Decimal unit besides the value unit's format, overflow and underflow ones.
// 0x30020019 "The number is too large; it was rounded to infinity." (reads as NULL)
ErrorStatus& roundedToInfinityStatus();
// 0x3002001B "The number did not fit within the specified precision; it was rounded off."
ErrorStatus& roundedOffStatus();

// interface complete
