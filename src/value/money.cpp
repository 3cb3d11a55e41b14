// Money: construction, the currency in the text form, setters and XIO form.
#include "value/money.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"

namespace {

// Puts a short currency text in front of a Decimal. On input takeCurrency splits the currency from
// the front and the Decimal parses the rest; on output formatText writes the currency and the
// Decimal formats into the space behind it. The currency lives in a fixed buffer, so longer text
// is cut when set, left to the number when parsed, and refused when streamed in.
constexpr const char* kDefaultCurrency = "$";

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The characters that end a currency: the number's first character or a blank.
bool endsCurrency(char c) {
  // The NUL has to be in this set: it is what stops the scan in takeCurrency at the end of a short
  // text.
  return c == '\0' || (c >= '0' && c <= '9') || isSpace(c) || c == '+' || c == '-' || c == '.' ||
         c == ',';
}

}  // namespace

Money::Money() { setCurrency(kDefaultCurrency); }

Money::Money(int32_t value, const char* currency) : Decimal(value) {
  setCurrency(currency ? currency : kDefaultCurrency);
}

Money::Money(double value, const char* currency) : Decimal(value) {
  setCurrency(currency ? currency : kDefaultCurrency);
}

Money::Money(const char* text, const char* fmt, int16_t precision, int16_t scale, int32_t fixStyle,
             int16_t maxexp, int16_t miscFlags) {
  // A precision outside 1 to kMaxDigits leaves the text unread: the currency stays empty and only
  // the status reports the failure.
  if (precision < 1 || precision > DecimalCode::kMaxDigits) {
    setStatus(numberFormatStatus());
    return;
  }
  enterText(takeCurrency(text ? text : ""), fmt, {precision, scale, fixStyle, maxexp, miscFlags});
}

Money::Money(uint8_t exponentByte, int32_t pairCount, const uint8_t* pairs, const char* currency)
    : Decimal(exponentByte, pairCount, pairs) {
  setCurrency(currency ? currency : kDefaultCurrency);
}

Money::Money(const Money& other) : Decimal(other) { setCurrency(other.currency_); }

Money& Money::operator=(const Money& other) {
  Decimal::operator=(other);
  setCurrency(other.currency_);
  return *this;
}

Datum* Money::fromText(const char* text) { return new Money(text, nullptr); }

const DatumClass& Money::desc() {
  static DatumClass descriptor(
      "Money", {&Decimal::desc()},
      {.instanceSize = sizeof(Money),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Money, 6); }},
      &Money::fromText);
  return descriptor;
}

const Class* Money::isA() const { return &desc(); }

// Starts with an empty currency because storeXIO writes no tag for an empty one. A default Money
// here would turn such a value into one in "$".
Object* Money::newForXIO() const { return new Money(NoCurrency{}); }

void Money::setCurrency(const char* currency) {
  // Cuts to 9 characters; the buffer has one more place for the NUL.
  const size_t n = std::min<size_t>(std::strlen(currency), kCurrencyLength);
  std::memcpy(currency_, currency, n);
  currency_[n] = '\0';
}

// Skips leading blanks, then copies up to 9 characters until one that ends a currency. "  USD
// 12.50" stores "USD" and answers " 12.50"; "$-5" stores "$" and answers "-5"; "12" stores an
// empty currency. With a tenth currency character the scan stops and that character is left at the
// front of the number's text. The old currency is overwritten before the number has been parsed.
const char* Money::takeCurrency(const char* text) {
  const char* p = text;
  while (isSpace(*p)) ++p;
  uint32_t n = 0;
  while (n < kCurrencyLength && !endsCurrency(*p)) currency_[n++] = *p++;
  currency_[n] = '\0';
  // A text that is all currency is converted whole, and so fails as a number.
  return *p == '\0' ? text : p;
}

uint32_t Money::printLength(const char* fmt, uint32_t flags) const {
  // Room for the longest currency, 9 characters, and one more.
  return Decimal::printLength(fmt, flags) + 10;
}

char* Money::asString(char* buf, uint32_t size, const char* fmt, uint32_t flags) const {
  formatText(buf, size, fmt, 2, 0, static_cast<int32_t>(flags));
  return buf;
}

void Money::formatText(char* buf, uint32_t size, const char* fmt, int32_t fixStyle, int32_t scale,
                       int32_t miscFlags) const {
  if (!buf || size == 0) return;
  uint32_t n = 0;
  if (!fmt || std::strcmp(fmt, "absolute") != 0) {
    // Stopping at size - 1 leaves at least one byte for the Decimal's part. With size 4 and a
    // currency of 5 characters, 3 are copied and the Decimal gets a size of 1.
    n = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(currency_)), size - 1);
    std::memcpy(buf, currency_, n);
  }
  buf[n] = '\0';
  Decimal::formatText(buf + n, size - n, fmt, fixStyle, scale, miscFlags);
}

Status* Money::set(const char* text, uint32_t length, const char* fmt) {
  return Decimal::set(takeCurrency(text ? text : ""), length, fmt);
}

bool Money::storeXIO(XIO& xio) const {
  if (!storeNumberXIO(xio)) return false;
  const auto length = static_cast<uint32_t>(std::strlen(currency_));
  // An empty currency is left out of the stream; tag 0 then ends the value.
  if (length != 0 && !(xio.writeTag(3) &&
                       xio.writeMappedString(reinterpret_cast<const uint8_t*>(currency_), length)))
    return false;
  return xio.writeTag(0);
}

bool Money::readXIO(XIO& xio) {
  return readXIOBody(xio, [&](uint8_t tag) {
    // Tag 3 is the currency; the other tags passed here belong to the number and go to the
    // Decimal's reader.
    if (tag != 3) return readNumberAttributeXIO(xio, tag);
    std::string currency;
    if (!xio.readMappedString(currency)) return false;
    // Refused instead of cut, so a received currency is not silently changed by setCurrency.
    if (currency.size() > kCurrencyLength) return xio.badType();
    setCurrency(currency.c_str());
    return true;
  });
}

namespace {
// Calls desc() during static initialisation, so the descriptor is built without waiting for a
// first user.
[[maybe_unused]] const Class& moneyClass = Money::desc();
}  // namespace
