// Number: the binary numeric value and its target type codes; the target and raw-data views
// are in numbertarget.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "value/absnumber.h"

// Target type codes of Number::parse.
namespace numbertarget {
inline constexpr int16_t kBit = 1001;
inline constexpr int16_t kInt8 = 1002;
inline constexpr int16_t kUInt8 = 1003;
inline constexpr int16_t kInt16 = 1004;
inline constexpr int16_t kUInt16 = 1005;
inline constexpr int16_t kInt32 = 1006;
inline constexpr int16_t kUInt32 = 1007;
inline constexpr int16_t kFloat = 1008;
inline constexpr int16_t kDouble = 1009;  // and every code above
// Short codes (NumberConstraint and the table-initializer reader): 1 short, 2 long, 3 float,
// 4 double, 12 unsigned long; 0 is long with a fallback to double.
inline constexpr int16_t kAny = 0;
inline constexpr int16_t kShort = 1;
inline constexpr int16_t kLong = 2;
inline constexpr int16_t kShortFloat = 3;
inline constexpr int16_t kShortDouble = 4;
inline constexpr int16_t kUnsignedLong = 12;
}  // namespace numbertarget

// The decimal mark the number conventions give ("." with the built-in ones).
std::string_view currentDecimalMark();

// Largest magnitude of a float, the clamp of the float target and of asFloat.
inline constexpr double kFloatLimit = 3.4028234663852886e38;

// The binary numeric value: a signed 32-bit integer, an unsigned 32-bit integer or a double.
// XIO type code 4.
class Number : public AbsNumber {
 public:
  // Representation codes (also the dataType).
  enum Type : int16_t { kSigned = 1, kUnsigned = 2, kDouble = 3 };

  Number() = default;  // signed 0
  explicit Number(int32_t value) : type_(kSigned) { value_.i = value; }
  explicit Number(int16_t value) : type_(kSigned) { value_.i = value; }
  // Signed when the value fits a signed 32-bit integer, else unsigned.
  explicit Number(uint32_t value);
  explicit Number(float value) : type_(kDouble) { value_.d = value; }
  explicit Number(double value) : type_(kDouble) { value_.d = value; }
  // Number::parse of the text; a failure stays on the value as its status.
  Number(const char* text, int16_t typeCode, const char* fmt = nullptr);
  // A double; the second argument is not used. *st (when given) receives the success status.
  Number(double value, const char* unused, Status** st);
  // The other's representation and value with the success status.
  Number(const Number& other);

  // A new Number of the representation of a target type code (numbertarget::kBit to kDouble,
  // every code above kDouble being double too): the value converted as the conversion of that
  // width converts it, clamped, carrying the conversion's status when it is not plain success.
  // A code below kBit gives a signed 0 with the bad-argument status.
  static Number* makeForTargetType(int32_t value, int16_t target);
  static Number* makeForTargetType(uint32_t value, int16_t target);
  static Number* makeForTargetType(float value, int16_t target);
  static Number* makeForTargetType(double value, int16_t target);

  // Factory of the descriptor: parsed with type code 0.
  static Datum* fromText(const char* text);

  // Blocks come from this thread's list of the class (object/recycledblocks.h).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Number(*this); }
  int32_t compare(const Object& other) const override;
  uint32_t hash() const override;
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 4; }
  Object* newForXIO() const override { return new Number; }

  // Parses text for a target type code (numbertarget) and a format (null, "local" or another).
  // Answers the success status or the failure, which is also stored on the value; on a failure
  // the representation and value stay as they were.
  Status* parse(const char* text, int16_t typeCode, const char* fmt = nullptr);

  Type numberType() const { return type_; }

  Datum* newValue() const override { return new Number; }
  int32_t typeRank() const override { return 1; }
  int32_t dataType() const override { return type_; }

  double asDouble(Status** st = nullptr, const char* fmt = nullptr) const override;
  float asFloat(Status** st = nullptr, const char* fmt = nullptr) const override;
  int8_t asInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  int16_t asInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  int32_t asInt32(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint8_t asUInt8(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint16_t asUInt16(Status** st = nullptr, const char* fmt = nullptr) const override;
  uint32_t asUInt32(Status** st = nullptr, const char* fmt = nullptr) const override;

  // 60 for an integer, 130 for a double.
  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  // "%ld", "%lu" or "%.15g" of 32-bit values, in the C locale.
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  const void* dataPtr() const override { return &value_; }
  // The raw value: 4 bytes of an integer or 8 of a double (in the machine's byte order), or max
  // when it is not 0 and smaller.
  uint32_t dataLength(uint32_t max = 0) override;
  // At most max raw bytes from offset; nothing when destination is null or offset is not inside
  // the raw value. Answers destination.
  void* copyData(void* destination, uint32_t max, uint32_t offset) override;

  using Datum::set;
  // Each numeric setter makes the representation of its type and stores the success status.
  Status* set(const char* text, uint32_t length, const char* fmt = nullptr) override;
  Status* set(double value, const char* fmt = nullptr) override;
  Status* set(float value, const char* fmt = nullptr) override;
  Status* set(uint32_t value, const char* fmt = nullptr) override;
  Status* set(int32_t value, const char* fmt = nullptr) override;
  Status* set(uint16_t value, const char* fmt = nullptr) override;
  Status* set(int16_t value, const char* fmt = nullptr) override;
  Status* set(uint8_t value, const char* fmt = nullptr) override;
  Status* set(int8_t value, const char* fmt = nullptr) override;

  // Numeric equality across representations (a signed 2 equals an unsigned 2 and the double
  // 2.0); a not-a-number equals nothing.
  bool isEqualNumber(const Number& other) const { return compare(other) == 0; }

  // Against another Number: the other converted into this one's representation first.
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

 private:
  union Value {
    int32_t i;
    uint32_t u;
    double d;
  };

  template <class T>
  T toInteger(Status** st) const;
  template <class V>
  static Number* makeFor(V value, int16_t target);
  // The size of the raw value.
  uint32_t rawSize() const { return type_ == kDouble ? 8 : 4; }
  Status* parseDouble(const char* text, int16_t target, const char* fmt);
  // An integer attribute as read: the 32 bits of `bits` under `type` (signed or unsigned).
  void takeReceivedInteger(Type type, int32_t bits) {
    type_ = type;
    value_ = {};
    value_.i = bits;
  }

  Type type_ = kSigned;
  Value value_{};
};

// interface complete
