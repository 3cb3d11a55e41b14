// Interval: the SQL interval value and its format status; its representation and text forms
// are in intervalfields.h.
#pragma once

#include <cstdint>
#include <ostream>

#include "value/datum.h"
#include "value/intervalfields.h"

// SQL INTERVAL values: a year-month interval (years and months) or a day-time interval (days to
// fractions of a second), with a sign, a precision range, a total precision that bounds the
// digits of the leading field and, for day-time intervals, the exact length. XIO type code 10.
class Interval : public Datum {
 public:
  // Zero, day to second, total precision 13.
  Interval() = default;
  // The canonical text ("-3 12:30:15", "1-06") for the range and total precision; a failure is
  // the status "Incorrectly formatted interval.".
  Interval(const char* text, const char* fmt, int16_t precTot, int32_t precFrom, int32_t precTo);
  // The fields from years to microseconds that the range covers (the others are not used), the
  // leading one carrying the sign; the fields are checked as a parsed text's are.
  Interval(int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
           int32_t seconds, int32_t microseconds, int16_t precTot, int32_t precFrom,
           int32_t precTo);
  // A length in days (negative for a negative interval), day to fraction(3), rounded to the
  // millisecond; the days must fit the leading precision of total precision 13 (below 10000).
  explicit Interval(double days);
  // Every field, with the success status.
  Interval(const Interval& other) : Datum(), f_(other.f_) {}
  // Every field, and the source's status.
  Interval& operator=(const Interval& other);

  // Factory of the descriptor: the text with no format, total precision 13, day to second.
  static Datum* fromText(const char* text);

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new Interval(*this); }
  int32_t compare(const Object& other) const override;
  // The canonical text and the length in days.
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 10; }
  Object* newForXIO() const override { return new Interval; }

  // A default interval (not of this value's precisions).
  Datum* newValue() const override { return new Interval; }
  int32_t typeRank() const override { return 5; }
  int32_t dataType() const override { return 6; }

  // Days as a real number for a day-time interval, 0.0 for a year-month one.
  double asDouble(Status** st = nullptr, const char* fmt = nullptr) const override;

  uint32_t printLength(const char* = nullptr, uint32_t = 0) const override { return 43; }
  // The canonical form, or the words form ("1 yrs 6 mos") for the format "WORDS".
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;

  // Day-time intervals by length; year-month intervals by sign, years and months; every
  // year-month interval orders above every day-time one.
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

  const IntervalFields& fields() const { return f_; }

 private:
  IntervalFields f_;
};

// 0x40020014 "Incorrectly formatted interval."
ErrorStatus& intervalFormatStatus();

// interface complete
