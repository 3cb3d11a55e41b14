// Money: a Decimal with a currency text.
#pragma once

#include <cstdint>

#include "value/decimal.h"

// A Decimal with a currency text of up to 9 characters, written in front of the number in its
// text form and streamed with it. The number, its comparisons and conversions are the Decimal's;
// the currency plays no part in them. XIO type code 6.
class Money : public Decimal {
 public:
  static constexpr uint32_t kCurrencyLength = 9;

  // Zero in the default currency "$".
  Money();
  // The Decimal of the number, in the currency (the default one when null), cut to 9 characters.
  explicit Money(int32_t value, const char* currency = nullptr);
  explicit Money(double value, const char* currency = nullptr);
  // The currency is the text before the number: the characters up to a digit, a blank, a sign,
  // a point or a comma, at most 9 of them. The number converts as a Decimal's text.
  Money(const char* text, const char* fmt, int16_t precision = 38, int16_t scale = 0,
        int32_t fixStyle = 2, int16_t maxexp = 128, int16_t miscFlags = 0);
  // The Decimal raw encoding, in the currency (the default one when null), cut to 9 characters.
  Money(uint8_t exponentByte, int32_t pairCount, const uint8_t* pairs,
        const char* currency = nullptr);
  Money(const Money& other);
  Money& operator=(const Money& other);

  // Factory of the descriptor: the text with a null format and the Decimal defaults.
  static Datum* fromText(const char* text);

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Money(*this); }

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 6; }
  // A streamed value brings its own currency, or none.
  Object* newForXIO() const override;

  Datum* newValue() const override { return new Money; }
  int32_t typeRank() const override { return 3; }
  int32_t dataType() const override { return 8; }

  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  // The currency, then the number (floating style); the format "absolute" leaves the currency
  // out.
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;

  using Decimal::set;
  // The currency and the number from the text, the number with the Decimal defaults.
  Status* set(const char* text, uint32_t length, const char* fmt = nullptr) override;

  void formatText(char* buf, uint32_t size, const char* fmt, int32_t fixStyle, int32_t scale,
                  int32_t miscFlags) const;
  const char* currency() const { return currency_; }

 private:
  struct NoCurrency {};
  explicit Money(NoCurrency) {}

  void setCurrency(const char* currency);
  // Takes the currency from the front of `text`; answers the number's text.
  const char* takeCurrency(const char* text);

  char currency_[kCurrencyLength + 1] = {};
};

// interface complete
