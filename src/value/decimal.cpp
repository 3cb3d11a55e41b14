// Decimal: construction, text forms, raw data, conversions, setters, comparison and XIO form;
// the packed decimal form is in decimalpacked.cpp.
#include "value/decimal.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <string>

#include "object/recycledblocks.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/locale.h"
#include "value/number.h"
#include "value/numerictext.h"
#include "value/text.h"

// ---- Allocation

void* Decimal::operator new(std::size_t size) noexcept {
  // Being noexcept, this makes a null from the block list turn into a null `new Decimal`, with no
  // constructor run and nothing thrown.
  return recycledBlocksOf<Decimal, kRecycledValuesKept>().take(size);
}

void Decimal::operator delete(void* block, std::size_t size) noexcept {
  recycledBlocksOf<Decimal, kRecycledValuesKept>().give(block, size);
}

namespace {

// The Decimal unit's copy of the number conventions.
UnitConventions& decimalConventions() {
  static UnitConventions conventions(kNumberGroup);
  return conventions;
}

Status& statusOf(DecimalOutcome outcome) {
  switch (outcome) {
    case DecimalOutcome::kBadFormat:
      return numberFormatStatus();
    case DecimalOutcome::kOverflow:
      return overflowStatus();
    case DecimalOutcome::kRoundedToInfinity:
      return roundedToInfinityStatus();
    case DecimalOutcome::kUnderflow:
      return underflowStatus();
    case DecimalOutcome::kRoundedOff:
      return roundedOffStatus();
    case DecimalOutcome::kOk:
      break;
  }
  return successStatus();
}

// Buffer sizes of the text forms that the conversions to C numbers read.
constexpr uint32_t kIntegerTextSize = 46;
constexpr uint32_t kDoubleTextSize = 137;

}  // namespace

ErrorStatus& roundedToInfinityStatus() {
  static ErrorStatus s(0x30020019, true, "DATUMERR",
                       "The number is too large; it was rounded to infinity.");
  return s;
}

ErrorStatus& roundedOffStatus() {
  static ErrorStatus s(
      0x3002001B, false, "DATUMERR",
      "The number did not fit within the specified precision; it was rounded off.");
  return s;
}

// ---- Construction

Decimal::Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%" PRId32, value);
  parseText(text, {});
}

Decimal::Decimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%" PRIu32, value);
  parseText(text, {});
}

Decimal::Decimal(double value) {
  char text[32];
  // Fifteen significant digits keep the noise of binary fractions out: 0.1 is entered as "0.1".
  // The longest text, with sign, point and three-digit exponent, is 22 characters.
  std::snprintf(text, sizeof text, "%.15g", value);
  parseText(text, {});
}

Decimal::Decimal(const char* text, const char* fmt, int16_t precision, int16_t scale,
                 int32_t fixStyle, int16_t maxexp, int16_t miscFlags) {
  enterText(text, fmt, {precision, scale, fixStyle, maxexp, miscFlags});
}

Decimal::Decimal(uint8_t exponentByte, int32_t pairCount, const uint8_t* pairs) {
  uint8_t encoding[DecimalCode::kMaxLength + 1] = {exponentByte};
  int32_t length = 1;
  if (pairCount > 0) {
    // The exponent byte takes one of the kMaxLength places, so at most kMaxLength - 1 pairs fit.
    // takeRaw(nullptr, 0) serves only to store the number format status.
    if (!pairs || pairCount >= DecimalCode::kMaxLength) {
      takeRaw(nullptr, 0);
      return;
    }
    std::memcpy(encoding + 1, pairs, static_cast<size_t>(pairCount));
    length += pairCount;
  } else {
    // The pair bytes run to a 0 byte, which must come within the encoding's reach.
    for (; pairs && pairs[length - 1] != 0; ++length) {
      // length is both the next free place in `encoding` and one more than the index of the pair
      // at hand. For pairs {5, 7, 0} it goes 1, 2, 3 and stops on the 0, leaving the exponent byte
      // and two pairs. Null pairs leave the exponent byte alone.
      if (length == DecimalCode::kMaxLength) {
        takeRaw(nullptr, 0);
        return;
      }
      encoding[length] = pairs[length - 1];
    }
  }
  takeRaw(encoding, length);
}

Decimal::Decimal(const uint8_t* bytes, int32_t length) { takeRaw(bytes, length); }

void Decimal::takeRaw(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1 || length > DecimalCode::kMaxLength) {
    setStatus(numberFormatStatus());
    return;
  }
  code_.length = static_cast<int16_t>(length);
  std::memcpy(code_.bytes.data(), bytes, static_cast<size_t>(length));
}

Decimal::Decimal(const Number& number) {
  char text[64];
  // A format other than "local" gives the C library's text.
  number.asString(text, sizeof text, "plain");
  parseText(text, {});
}

// Delegates to the default constructor so that a null pointer leaves a complete default value;
// otherwise the assignment brings over both the number and the status of the temporary.
Decimal::Decimal(const Number* number) : Decimal() {
  if (number) *this = Decimal(*number);
}

// Copies the number but not the status, since the base is built by AbsNumber() and not from the
// source; operator= below does carry the status.
Decimal::Decimal(const Decimal& other) : AbsNumber(), code_(other.code_) {}

Decimal& Decimal::operator=(const Decimal& other) {
  setStatus(other.getStatus());
  code_ = other.code_;
  return *this;
}

Datum* Decimal::fromText(const char* text) { return new Decimal(text, nullptr); }

const DatumClass& Decimal::desc() {
  static DatumClass descriptor(
      "Decimal", {&AbsNumber::desc()},
      {.instanceSize = sizeof(Decimal),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Decimal, 5); }},
      &Decimal::fromText);
  return descriptor;
}

const Class* Decimal::isA() const { return &desc(); }

void Decimal::enterText(const char* text, const char* fmt, const DecimalParams& params) {
  // Cleared first, so a text refused for its precision or its local form leaves the default number
  // and not the previous one.
  code_ = {};
  if (!text) text = "";
  if (params.precision < 1 || params.precision > DecimalCode::kMaxDigits) {
    setStatus(numberFormatStatus());
    return;
  }
  if (!isLocalFormat(fmt)) {
    parseText(text, params);
    return;
  }
  std::string work;
  // `form` may point into `work`, which has to live until the parse is done. When the text does
  // not fit the conventions, an explicit local format makes that an error, while a null format
  // gives the text a second chance as plain C text.
  if (const char* form = numericTextInCForm(text, work, decimalConventions()))
    parseText(form, params);
  else if (fmt)
    setStatus(numberFormatStatus());
  else
    parseText(text, params);
}

void Decimal::parseText(const char* text, const DecimalParams& params) {
  const DecimalOutcome outcome = decimaltext::parse(text, params, code_);
  // Success is not stored, so whoever parses into a value that may hold an old problem must set
  // the success status first, as the setters do.
  if (outcome != DecimalOutcome::kOk) setStatus(statusOf(outcome));
}

// ---- Text forms

uint32_t Decimal::printLength(const char*, uint32_t) const {
  return decimaltext::printLength(code_);
}

char* Decimal::asString(char* buf, uint32_t size, const char* fmt, uint32_t flags) const {
  formatText(buf, size, fmt, 2, 0, static_cast<int32_t>(flags));
  return buf;
}

void Decimal::formatText(char* buf, uint32_t size, const char* fmt, int32_t fixStyle, int32_t scale,
                         int32_t miscFlags) const {
  // Without this, size - 1 below would wrap for size 0 and the copy would overrun the buffer.
  if (!buf || size == 0) return;
  DecimalText text;
  decimaltext::format(code_, text, fixStyle, scale, miscFlags);
  UnitConventions& conventions = decimalConventions();
  // Must come before holdsLocale, so that the answer fits the current conventions and not those of
  // an earlier call.
  if (isLocalFormat(fmt)) conventions.refresh();
  if (isLocalFormat(fmt) && conventions.holdsLocale()) {
    std::string localised;
    localiseDecimalPoint(std::string(text.view()).c_str(), localised, conventions);
    const size_t n = std::min<size_t>(localised.size(), size - 1);
    std::memcpy(buf, localised.data(), n);
    buf[n] = '\0';
    return;
  }
  text.copyTo(buf, size);
}

void Decimal::printOn(std::ostream& out) const {
  char text[147];
  asString(text, sizeof text);
  // The manipulators stay in force on a stream, so the caller's flags and precision are saved here
  // and put back after. For 1.5 the bracket reads [double=1.5000000000000000e+00].
  const std::ios_base::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out << text << " [double=" << std::scientific << std::showpoint << std::setprecision(16)
      << asDouble() << "]";
  out.flags(flags);
  out.precision(precision);
}

// ---- Raw data

uint32_t Decimal::dataLength(uint32_t max) {
  const auto length = static_cast<uint32_t>(code_.length);
  return max == 0 || max > length ? length : max;
}

void* Decimal::copyData(void* destination, uint32_t max, uint32_t offset) {
  const auto length = static_cast<uint32_t>(code_.length);
  // Also keeps length - offset from wrapping. Of 5 bytes, offset 3 and max 10 copy the last 2; no
  // NUL is added.
  if (!destination || offset >= length) return destination;
  std::memcpy(destination, code_.bytes.data() + offset, std::min(max, length - offset));
  return destination;
}

// ---- Conversions

namespace {

// The conversions to C numbers read the number's text back as a Text: a Money's without its
// currency, which no number conversion would take.
template <class T>
T convertText(const Decimal& value, T (Text::*convert)(Status**, const char*) const,
              uint32_t textSize, Status** st, const char* fmt) {
  reportStatus(st, successStatus());
  char buffer[kDoubleTextSize];
  // textSize is what bounds the writing, so it must not exceed kDoubleTextSize. The same fmt
  // writes the text here and reads it below, so that both sides follow the same conventions.
  value.formatText(buffer, textSize, fmt, 2, 0, 0);
  const Text text(buffer);
  if (text.severity() != 0) {
    reportStatus(st, *text.getStatus());
    return T{};
  }
  return (text.*convert)(st, fmt);
}

}  // namespace

double Decimal::asDouble(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asDouble, kDoubleTextSize, st, fmt);
}

float Decimal::asFloat(Status** st, const char* fmt) const {
  Status* own = &successStatus();
  const double d = asDouble(&own, fmt);
  reportStatus(st, successStatus());
  if (own->severity() != 0) {
    reportStatus(st, *own);
    return 0.0f;
  }
  // Tested as a double, before the value is narrowed: 1e39 answers FLT_MAX and -1e39 answers
  // -FLT_MAX, both with the overflow status.
  if (std::fabs(d) > FLT_MAX) {
    reportStatus(st, overflowStatus());
    return std::copysign(FLT_MAX, static_cast<float>(d));
  }
  const auto f = static_cast<float>(d);
  // The round trip finds lost digits: 0.5 comes back equal, while 0.1 does not and reports the
  // rounding along with its nearest float.
  if (static_cast<double>(f) != d) reportStatus(st, roundedOffStatus());
  return f;
}

// The integer getters do no range check of their own; each leaves limits and problem reports to
// Text's conversion to the same type.
int8_t Decimal::asInt8(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asInt8, kIntegerTextSize, st, fmt);
}
int16_t Decimal::asInt16(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asInt16, kIntegerTextSize, st, fmt);
}
int32_t Decimal::asInt32(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asInt32, kIntegerTextSize, st, fmt);
}
uint8_t Decimal::asUInt8(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asUInt8, kIntegerTextSize, st, fmt);
}
uint16_t Decimal::asUInt16(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asUInt16, kIntegerTextSize, st, fmt);
}
uint32_t Decimal::asUInt32(Status** st, const char* fmt) const {
  return convertText(*this, &Text::asUInt32, kIntegerTextSize, st, fmt);
}

// ---- Setters

Status* Decimal::set(const char* text, uint32_t, const char* fmt) {
  // Clearing the status first keeps an old error from outlasting a good text. The length argument
  // goes unused, so the text must end in a NUL.
  setStatus(successStatus());
  enterText(text, fmt, {});
  return setterResult();
}

Status* Decimal::setFromCText(const char* text) {
  setStatus(successStatus());
  // Skips enterText because the numeric setters print their own text and need no local
  // conventions; their fmt therefore has no effect.
  parseText(text, {});
  return setterResult();
}

namespace {
template <class T>
std::string printed(const char* format, T value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
}  // namespace

Status* Decimal::set(double value, const char*) {
  return setFromCText(printed("%.15g", value).c_str());
}
Status* Decimal::set(float value, const char*) {
  // Seven digits hide the widening to double: 0.1f is about 0.100000001490116 as a double but is
  // entered as "0.1".
  return setFromCText(printed("%.7g", static_cast<double>(value)).c_str());
}
Status* Decimal::set(uint32_t value, const char*) {
  return setFromCText(printed("%" PRIu32, value).c_str());
}
Status* Decimal::set(int32_t value, const char*) {
  return setFromCText(printed("%" PRId32, value).c_str());
}
Status* Decimal::set(uint16_t value, const char*) {
  return setFromCText(printed("%u", static_cast<unsigned>(value)).c_str());
}
Status* Decimal::set(int16_t value, const char*) {
  return setFromCText(printed("%d", static_cast<int>(value)).c_str());
}
Status* Decimal::set(uint8_t value, const char*) {
  return setFromCText(printed("%u", static_cast<unsigned>(value)).c_str());
}
Status* Decimal::set(int8_t value, const char*) {
  return setFromCText(printed("%d", static_cast<int>(value)).c_str());
}

// ---- Comparison

int32_t Decimal::compare(const Object& other) const {
  // An object of another species is settled here, so the lines below see only those of the same
  // species.
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  if (!other.isKindOf(Decimal::desc())) return AbsNumber::compare(other);
  const auto& decimal = static_cast<const Decimal&>(other);
  // Equality has to be settled first, because everything not greater answers -1.
  if (sameBytes(decimal)) return 0;
  return greaterThan(decimal) ? 1 : -1;
}

bool Decimal::greaterThan(const Datum& other) const {
  if (!other.isKindOf(Decimal::desc())) return AbsNumber::greaterThan(other);
  return code_.compareBytes(static_cast<const Decimal&>(other).code_) > 0;
}

bool Decimal::lessThan(const Datum& other) const {
  if (!other.isKindOf(Decimal::desc())) return AbsNumber::lessThan(other);
  return code_.compareBytes(static_cast<const Decimal&>(other).code_) < 0;
}

// ---- XIO

bool Decimal::storeNumberXIO(XIO& xio) const {
  // Leaves the body without its closing tag 0, which storeXIO adds, so further attributes can
  // follow the number.
  if (!storeStatusXIO(xio)) return false;
  // The flag is on for this string only. The outcome is kept in `written` so that the flag is
  // cleared after a failed write too.
  xio.setBytesFlag(1);
  const bool written =
      xio.writeTag(2) &&
      xio.writeString(reinterpret_cast<const char*>(code_.bytes.data()), code_.length);
  xio.setBytesFlag(0);
  return written;
}

bool Decimal::storeXIO(XIO& xio) const { return storeNumberXIO(xio) && xio.writeTag(0); }

bool Decimal::readNumberAttributeXIO(XIO& xio, uint8_t tag) {
  switch (tag) {
    case 1:
      return readStatusXIO(xio);
    case 2: {
      // An encoding is 1 to 22 bytes; a longer string arrives in a heap block and cannot be a
      // Decimal.
      char bytes[DecimalCode::kMaxLength + 1];
      char* longer = nullptr;
      // Has to match the flag under which storeNumberXIO wrote the string, and is cleared before
      // the outcome is looked at.
      xio.setBytesFlag(1);
      const bool read = xio.readString(&longer, bytes);
      xio.setBytesFlag(0);
      if (!read) return false;
      const uint32_t length = xio.pendingStringLength();
      if (longer || length == 0) {
        std::free(longer);
        return xio.badType();
      }
      // Drops the old number first, so no bytes of it remain past the end of a shorter one.
      code_ = {};
      std::memcpy(code_.bytes.data(), bytes, length);
      code_.length = static_cast<int16_t>(length);
      return true;
    }
    default:
      return xio.badAttribute();
  }
}

bool Decimal::readXIO(XIO& xio) {
  // Uses readXIOBody and not readDatumBody, since readNumberAttributeXIO handles the status tag
  // itself.
  return readXIOBody(xio, [&](uint8_t tag) { return readNumberAttributeXIO(xio, tag); });
}

namespace {
[[maybe_unused]] const Class& decimalClass = Decimal::desc();
}  // namespace
