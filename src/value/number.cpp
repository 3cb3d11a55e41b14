// Number: parsing, conversions, text forms, setters, comparison and XIO form.
#include "value/number.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "object/class.h"
#include "object/recycledblocks.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/ascii.h"
#include "value/datumclass.h"
#include "value/numerictext.h"

// ---- Allocation

void* Number::operator new(std::size_t size) noexcept {
  // The operator is noexcept, so a null block makes the new expression yield null without running
  // a constructor; makeFor tests for that.
  return recycledBlocksOf<Number, kRecycledValuesKept>().take(size);
}

void Number::operator delete(void* block, std::size_t size) noexcept {
  // Both operators must name the same list, with the same class and count, so that a block returns
  // to where it was taken.
  recycledBlocksOf<Number, kRecycledValuesKept>().give(block, size);
}

namespace {

// The number unit's copy of the number conventions.
UnitConventions& numberConventions() {
  // Built on first use and then shared by parsing, asString and currentDecimalMark, so a refresh
  // made for one of them is seen by the others.
  static UnitConventions conventions(kNumberGroup);
  return conventions;
}

}  // namespace

std::string_view currentDecimalMark() {
  UnitConventions& conventions = numberConventions();
  conventions.refresh();
  return conventions.number().decimalMark.view();
}

namespace {

const char* skipSpace(const char* p) {
  while (isAsciiSpace(*p)) ++p;
  return p;
}

// Targets of the integer path: the representation made and the largest value.
struct IntegerTarget {
  int16_t code;
  Number::Type type;
  // Only the upper bound is kept. parseInteger lets a negative text go one further, so 127 also
  // gives the low bound -128; unsigned targets refuse a minus sign instead.
  uint32_t max;
};
constexpr IntegerTarget kIntegerTargets[] = {
    {numbertarget::kBit, Number::kUnsigned, 1},
    {numbertarget::kInt8, Number::kSigned, 127},
    {numbertarget::kUInt8, Number::kUnsigned, 255},
    {numbertarget::kInt16, Number::kSigned, 32767},
    {numbertarget::kUInt16, Number::kUnsigned, 65535},
    {numbertarget::kInt32, Number::kSigned, 2147483647},
    {numbertarget::kUInt32, Number::kUnsigned, 4294967295},
};

// Short codes and the target each stands for; 0 also falls back to the double path.
struct ShortCode {
  int16_t code;
  int16_t target;
};
constexpr ShortCode kShortCodes[] = {
    {numbertarget::kAny, numbertarget::kInt32},
    {numbertarget::kShort, numbertarget::kInt16},
    {numbertarget::kLong, numbertarget::kInt32},
    {numbertarget::kShortFloat, numbertarget::kFloat},
    {numbertarget::kShortDouble, numbertarget::kDouble},
    {numbertarget::kUnsignedLong, numbertarget::kUInt32},
};

// The target of a type code, or 0 for a refused code.
int16_t targetOf(int16_t typeCode) {
  // Full codes pass through unchecked. Those that integerTarget does not find, from 1008 up, take
  // the double path, so 1500 parses as a double.
  if (typeCode > 1000) return typeCode;
  for (const ShortCode& s : kShortCodes)
    if (s.code == typeCode) return s.target;
  // Zero is free to mean refused, because the short code 0 itself maps to kInt32. Codes such as 5,
  // 13 or -1 end here.
  return 0;
}

const IntegerTarget* integerTarget(int16_t target) {
  for (const IntegerTarget& t : kIntegerTargets)
    if (t.code == target) return &t;
  return nullptr;
}

struct IntegerParse {
  Status* status;  // success or the failure
  Number::Type type;
  // The value in two's complement, ready for the union: -5 is held as 4294967291 and reads back as
  // -5 through the signed member.
  uint32_t bits;
};

// Accumulates the digits itself, checking each step against the target's limit.
IntegerParse parseInteger(const char* text, const IntegerTarget& target, const char* fmt) {
  // No refresh happens here; parse has done it before the call.
  UnitConventions& conventions = numberConventions();
  const bool skipThousands = conventions.holdsLocale() && isLocalFormat(fmt) &&
                             !conventions.number().thousandsSeparator.empty();
  const std::string_view thousands = conventions.number().thousandsSeparator.view();

  const char* p = skipSpace(text);
  bool negative = false;
  if (*p == '+') {
    ++p;
  } else if (*p == '-') {
    // The sign alone decides, so even "-0" underflows for an unsigned target.
    if (target.type == Number::kUnsigned) return {&underflowStatus(), target.type, 0};
    negative = true;
    ++p;
  }
  // Empty text, white space or a lone sign that got this far counts as 0 with success, not as a
  // format error.
  if (!*p) return {&successStatus(), target.type, 0};
  if (!isAsciiDigit(*p)) return {&integerFormatStatus(), target.type, 0};

  // A negative number may reach one more in magnitude: for kInt8 the limit is 127, or 128 after a
  // minus, so "-128" is accepted and "128" overflows.
  const uint64_t limit = uint64_t{target.max} + (negative ? 1 : 0);
  uint64_t value = 0;
  for (;;) {
    if (isAsciiDigit(*p)) {
      // The previous value never exceeds the limit, at most 4294967295, so ten times it plus a
      // digit cannot wrap 64 bits.
      const uint64_t next = value * 10 + static_cast<uint64_t>(*p - '0');
      if (next > limit) return {negative ? &underflowStatus() : &overflowStatus(), target.type, 0};
      value = next;
      ++p;
    } else if (skipThousands && p[-1] >= '0' && p[-1] <= '9' &&
               std::strncmp(p, thousands.data(), thousands.size()) == 0 &&
               isAsciiDigit(p[thousands.size()])) {
      // A separator is skipped only between two digits. With "," as separator "1,234" gives 1234,
      // while "1,,234" and "1," stop at the comma and fail the trailing text check.
      p += thousands.size();
    } else {
      break;
    }
  }
  if (*skipSpace(p)) return {&integerFormatStatus(), target.type, 0};
  const uint64_t bits = negative ? (uint64_t{0} - value) : value;
  return {&successStatus(), target.type, static_cast<uint32_t>(bits)};
}

}  // namespace

Number::Number(uint32_t value) {
  // Small values become signed, so Number(5u) has data type 1 and only values from 2147483648 up
  // are unsigned. The uint32_t setter differs: it makes an unsigned number whatever the value.
  if (value <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    type_ = kSigned;
    value_.i = static_cast<int32_t>(value);
  } else {
    type_ = kUnsigned;
    value_.u = value;
  }
}

Number::Number(const char* text, int16_t typeCode, const char* fmt) { parse(text, typeCode, fmt); }

Number::Number(double value, const char*, Status** st) : type_(kDouble) {
  value_.d = value;
  reportStatus(st, successStatus());
}

// The base is default-constructed instead of copied, which is what leaves the other's status
// behind.
Number::Number(const Number& other) : AbsNumber(), type_(other.type_), value_(other.value_) {}

Datum* Number::fromText(const char* text) { return new Number(text, numbertarget::kAny); }

const DatumClass& Number::desc() {
  // Built on the first call. The late initializer registers a prototype under 4, which has to
  // agree with xioTypeCode.
  static DatumClass descriptor(
      "Number", {&AbsNumber::desc()},
      {.instanceSize = sizeof(Number),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Number, 4); }},
      &Number::fromText);
  return descriptor;
}

const Class* Number::isA() const { return knownClassOf<Number>.get(); }

// ---- Parsing

Status* Number::parse(const char* text, int16_t typeCode, const char* fmt) {
  // Null reads as empty text, which both the integer and the double path take as 0.
  if (!text) text = "";
  const int16_t target = targetOf(typeCode);
  if (target == 0) return setStatus(badArgumentStatus());
  // Needed before parseInteger, which reads the thousands separator from these conventions as they
  // stand.
  numberConventions().refresh();

  const IntegerTarget* integer = integerTarget(target);
  if (!integer) return parseDouble(text, target, fmt);

  const IntegerParse result = parseInteger(text, *integer, fmt);
  // Statuses are compared by address, so success must be reported with the very object
  // successStatus answers.
  if (result.status == &successStatus()) {
    type_ = result.type;
    value_ = {};
    value_.u = result.bits;
    return result.status;
  }
  // The caller's code is tested, not the target: 0 and 2 both aim at kInt32, but only 0 retries as
  // a double. Under 0, "3000000000" and "2.5" become doubles; under 2 they fail with overflow and
  // a format error.
  if (typeCode == numbertarget::kAny) return parseDouble(text, numbertarget::kDouble, fmt);
  return setStatus(result.status);
}

Status* Number::parseDouble(const char* text, int16_t target, const char* fmt) {
  // Declared outside the branch because source may point into it until the parse is finished.
  std::string work;
  const char* source = text;
  if (isLocalFormat(fmt)) {
    // Rewrites the local form for the C parser. With "." for thousands and "," as decimal mark,
    // "1.234,5" becomes "1234.5". Null means that the text holds something no number can contain.
    source = numericTextInCForm(text, work, numberConventions());
    if (!source) return setStatus(numberFormatStatus());
  }
  const CDoubleParse parsed = parseCDouble(source);
  double value = parsed.value;
  // A result too small for a normal double (zero or subnormal) is an underflow, whatever its
  // sign; only a result too large in magnitude is an overflow.
  if (parsed.rangeError)
    return setStatus(std::fabs(value) < std::numeric_limits<double>::min() ? underflowStatus()
                                                                           : overflowStatus());
  // This also catches text with no number at all: for "abc" the parse ends where it began, at the
  // "a". Trailing white space is accepted.
  if (*skipSpace(parsed.end)) return setStatus(numberFormatStatus());

  if (target == numbertarget::kFloat) {
    // The float target clamps where the double target would keep the value: "1e39" is stored as
    // kFloatLimit with the overflow status on the value, and the call still answers success. A
    // not-a-number fails every comparison, so it needs its own test and goes to the low end.
    if (std::isnan(value) || value < -kFloatLimit) {
      setStatus(underflowStatus());
      value = -kFloatLimit;
    } else if (value > kFloatLimit) {
      setStatus(overflowStatus());
      value = kFloatLimit;
    }
  }
  type_ = kDouble;
  value_.d = value;
  return &successStatus();
}

// ---- Conversions

template <class T>
T Number::toInteger(Status** st) const {
  // The limits of every type used here fit in 64 signed bits, so one pair of comparisons serves
  // signed and unsigned sources alike.
  constexpr int64_t lo = std::numeric_limits<T>::min();
  constexpr int64_t hi = std::numeric_limits<T>::max();
  // Success is reported first; the branches below replace it when they clamp or truncate.
  reportStatus(st, successStatus());
  switch (type_) {
    case kSigned:
    case kUnsigned: {
      const int64_t v = type_ == kSigned ? int64_t{value_.i} : int64_t{value_.u};
      if (v < lo) {
        reportStatus(st, underflowStatus());
        return static_cast<T>(lo);
      }
      if (v > hi) {
        reportStatus(st, overflowStatus());
        return static_cast<T>(hi);
      }
      return static_cast<T>(v);
    }
    case kDouble: {
      const double d = value_.d;
      // The range is tested before truncation, so -0.5 to an unsigned type is an underflow giving
      // 0, not a truncation. Likewise 127.5 to int8_t overflows to 127.
      if (std::isnan(d) || d < static_cast<double>(lo)) {
        reportStatus(st, underflowStatus());
        return static_cast<T>(lo);
      }
      if (d > static_cast<double>(hi)) {
        reportStatus(st, overflowStatus());
        return static_cast<T>(hi);
      }
      const double truncated = std::trunc(d);
      // Dropping a fraction inside the range still gives a value, but not plain success: 3.7 gives
      // 3 and -3.7 gives -3, both with the truncation status.
      if (truncated != d) reportStatus(st, truncatedToIntegerStatus());
      return static_cast<T>(truncated);
    }
  }
  return 0;
}

// Any 32-bit integer is exact in a double, so this conversion reports success for all three
// representations.
double Number::asDouble(Status** st, const char*) const {
  reportStatus(st, successStatus());
  switch (type_) {
    case kSigned:
      return value_.i;
    case kUnsigned:
      return value_.u;
    case kDouble:
      break;
  }
  return value_.d;
}

float Number::asFloat(Status** st, const char*) const {
  const double d = asDouble(st);
  // Integers lie far inside the float range and need no clamp. They can still be rounded without a
  // status: 16777217 becomes 16777216.
  if (type_ != kDouble) return static_cast<float>(d);
  if (std::isnan(d) || d < -kFloatLimit) {
    reportStatus(st, underflowStatus());
    return static_cast<float>(-kFloatLimit);
  }
  if (d > kFloatLimit) {
    reportStatus(st, overflowStatus());
    return static_cast<float>(kFloatLimit);
  }
  return static_cast<float>(d);
}

int8_t Number::asInt8(Status** st, const char*) const { return toInteger<int8_t>(st); }
int16_t Number::asInt16(Status** st, const char*) const { return toInteger<int16_t>(st); }
int32_t Number::asInt32(Status** st, const char*) const { return toInteger<int32_t>(st); }
uint8_t Number::asUInt8(Status** st, const char*) const { return toInteger<uint8_t>(st); }
uint16_t Number::asUInt16(Status** st, const char*) const { return toInteger<uint16_t>(st); }

// Unlike the narrower unsigned conversions, a signed -1 gives 4294967295 with success here, where
// asUInt8 gives 0 with underflow.
uint32_t Number::asUInt32(Status** st, const char*) const {
  if (type_ != kSigned) return toInteger<uint32_t>(st);
  // A negative value keeps its 32 bits, as the 32-bit C conversion does.
  reportStatus(st, successStatus());
  return value_.u;
}

// ---- Text forms

uint32_t Number::printLength(const char*, uint32_t) const { return type_ == kDouble ? 130 : 60; }

char* Number::asString(char* buf, uint32_t size, const char* fmt, uint32_t) const {
  // With no room even for the terminator, the buffer is left untouched.
  if (size == 0) return buf;
  char formatted[64];
  // A string rather than the fixed array, since the local decimal mark may be longer than one
  // byte.
  std::string text;
  switch (type_) {
    case kSigned:
      std::snprintf(formatted, sizeof formatted, "%" PRId32, value_.i);
      text = formatted;
      break;
    case kUnsigned:
      std::snprintf(formatted, sizeof formatted, "%" PRIu32, value_.u);
      text = formatted;
      break;
    case kDouble:
      // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. The text
      // therefore need not parse back to the same double.
      std::snprintf(formatted, sizeof formatted, "%.15g", value_.d);
      if (isLocalFormat(fmt))
        localiseDecimalPoint(formatted, text, numberConventions());
      else
        text = formatted;
      break;
  }
  // Text that does not fit is cut without a status: 12345 into a buffer of 4 gives "123" and the
  // terminator.
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return buf;
}

// Doubles follow the precision set on the stream, so the digits can differ from those of asString.
void Number::printOn(std::ostream& out) const {
  switch (type_) {
    case kSigned:
      out << value_.i;
      break;
    case kUnsigned:
      out << value_.u;
      break;
    case kDouble:
      out << value_.d;
      break;
  }
}

uint32_t Number::hash() const {
  if (type_ != kDouble) return value_.u;
  uint64_t bits;
  std::memcpy(&bits, &value_.d, sizeof bits);
  // Both halves are folded in because small whole doubles have a low half of zero: 1.0 is
  // 0x3FF0000000000000 and hashes to 0x3FF00000.
  return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

// ---- Setters

Status* Number::set(const char* text, uint32_t, const char* fmt) {
  // A successful parse does not reset the stored status, so an earlier failure must be cleared
  // first.
  setStatus(successStatus());
  Status* result = parse(text, numbertarget::kAny, fmt);
  // As in the other setters, null means that there is nothing to report.
  return result->severity() > 0 ? result : nullptr;
}

Status* Number::set(double value, const char*) {
  type_ = kDouble;
  value_.d = value;
  setStatus(successStatus());
  return nullptr;
}
Status* Number::set(float value, const char* fmt) { return set(static_cast<double>(value), fmt); }
Status* Number::set(uint32_t value, const char*) {
  type_ = kUnsigned;
  value_ = {};
  value_.u = value;
  setStatus(successStatus());
  return nullptr;
}
Status* Number::set(int32_t value, const char*) {
  type_ = kSigned;
  value_ = {};
  value_.i = value;
  setStatus(successStatus());
  return nullptr;
}
// The narrow setters widen to 32 bits, so the original width is not remembered: a uint8_t 7 is the
// same unsigned number as a uint32_t 7.
Status* Number::set(uint16_t value, const char* fmt) { return set(uint32_t{value}, fmt); }
Status* Number::set(int16_t value, const char* fmt) { return set(int32_t{value}, fmt); }
Status* Number::set(uint8_t value, const char* fmt) { return set(uint32_t{value}, fmt); }
Status* Number::set(int8_t value, const char* fmt) { return set(int32_t{value}, fmt); }

// ---- Comparison

int32_t Number::compare(const Object& other) const {
  // A species difference settles the order before any value is looked at.
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  if (!other.isKindOf(Number::desc())) return AbsNumber::compare(other);
  const auto& number = static_cast<const Number&>(other);
  if (type_ == kDouble || number.type_ == kDouble) {
    const double a = asDouble();
    const double b = number.asDouble();
    if (a > b) return 1;
    // A not-a-number on either side gives -1, never 0, which keeps isEqualNumber false even for a
    // value compared with itself.
    if (a < b || std::isnan(a) || std::isnan(b)) return -1;
    return 0;
  }
  // Widening keeps mixed signs in order: a signed -1 and an unsigned 4294967295 have the same 32
  // bits, yet -1 comes out smaller.
  const int64_t a = type_ == kSigned ? int64_t{value_.i} : int64_t{value_.u};
  const int64_t b = number.type_ == kSigned ? int64_t{number.value_.i} : int64_t{number.value_.u};
  return a < b ? -1 : a > b ? 1 : 0;
}

bool Number::greaterThan(const Datum& other) const {
  if (other.typeRank() != 1) return AbsNumber::greaterThan(other);
  Status* st = nullptr;
  switch (type_) {
    case kSigned: {
      const int32_t v = other.asInt32(&st);
      // A conversion that fails gives false instead of comparing the clamped value, so false does
      // not mean less or equal.
      return st->severity() < kFailureSeverity && value_.i > v;
    }
    case kUnsigned: {
      const uint32_t v = other.asUInt32(&st);
      return st->severity() < kFailureSeverity && value_.u > v;
    }
    case kDouble:
      break;
  }
  const double v = other.asDouble(&st);
  return st->severity() < kFailureSeverity && value_.d > v;
}

// Mirrors greaterThan, including false after a failed conversion; both can be false for the same
// pair.
bool Number::lessThan(const Datum& other) const {
  if (other.typeRank() != 1) return AbsNumber::lessThan(other);
  Status* st = nullptr;
  switch (type_) {
    case kSigned: {
      const int32_t v = other.asInt32(&st);
      return st->severity() < kFailureSeverity && value_.i < v;
    }
    case kUnsigned: {
      const uint32_t v = other.asUInt32(&st);
      return st->severity() < kFailureSeverity && value_.u < v;
    }
    case kDouble:
      break;
  }
  const double v = other.asDouble(&st);
  return st->severity() < kFailureSeverity && value_.d < v;
}

// ---- XIO

bool Number::storeXIO(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  switch (type_) {
    case kSigned:
      return xio.writeInt32Body(3, value_.i);
    case kUnsigned:
      // Tag 6 is used only when the value needs the top bit: 3000000000 goes out under 6, but an
      // unsigned 5 goes out under 3 and is read back as signed.
      return xio.writeInt32Body(value_.u > 2147483647u ? 6 : 3, value_.i);
    case kDouble:
      return xio.writeTag(5) && xio.writeDouble(value_.d) && xio.writeTag(0);
  }
  return false;
}

bool Number::readXIO(XIO& xio) {
  // Most numbers that arrive are a signed int32 and nothing else.
  if (int32_t v; xio.takeInt32Body(3, &v)) {
    takeReceivedInteger(kSigned, v);
    return true;
  }
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2: {
        uint16_t v;
        if (!xio.readInt16(&v)) return false;
        // The 16 bits arrive unsigned; the cast restores the sign before widening, so 65535
        // becomes -1. storeXIO writes neither this tag nor 4, but both are accepted.
        takeReceivedInteger(kSigned, static_cast<int16_t>(v));
        return true;
      }
      case 3:
      case 6: {
        int32_t v;
        if (!xio.readInt32(&v)) return false;
        // Both tags carry the same 32 bits, and the tag alone says how to read them.
        takeReceivedInteger(tag == 3 ? kSigned : kUnsigned, v);
        return true;
      }
      case 4: {
        float v;
        if (!xio.readFloat(&v)) return false;
        type_ = kDouble;
        value_.d = v;
        return true;
      }
      case 5: {
        double v;
        if (!xio.readDouble(&v)) return false;
        type_ = kDouble;
        value_.d = v;
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
// Calling desc here builds the descriptor during static initialization, without waiting for a
// first use.
[[maybe_unused]] const Class& numberClass = Number::desc();
}  // namespace
