// DateTimeConstraint: the type descriptor of date, time and timestamp columns and parameters.
#pragma once

#include <cstdint>
#include <ostream>

#include "value/constraintformat.h"
#include "value/datumconstraint.h"

// The type descriptor of date, time and timestamp columns and parameters: a precision range and
// the datetimeflag bits that govern parsing and formatting. XIO type code 24.
class DateTimeConstraint : public DatumConstraint {
 public:
  // Precision -1 to -1, flags 1 (the year must be AD).
  DateTimeConstraint() = default;
  DateTimeConstraint(int32_t precFrom, int32_t precTo, int16_t miscFlags)
      : precFrom_(precFrom), precTo_(precTo), miscFlags_(miscFlags) {}
  DateTimeConstraint(const DateTimeConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new DateTimeConstraint(*this); }
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 24; }
  Object* newForXIO() const override { return new DateTimeConstraint; }

  // A default DateTime with the constraint's precision range.
  Datum* newValue() const override;
  int16_t matchScore(const DatumConstraint& other) const override;
  // An empty text gives the shared NilDatum; else a DateTime of the range, which with flag 1
  // must have a year AD.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  // A DateTime is written with the constraint's flags, any other value with none.
  char* formatDatum(const Datum& value, char* buf, uint32_t size,
                    const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 5; }
  int16_t valuePrecision() const override { return static_cast<int16_t>(precFrom_); }
  int16_t valueScale() const override { return static_cast<int16_t>(precTo_); }

  int16_t miscFlags() const { return miscFlags_; }
  // The format text (null when none); nothing sets it but setFormat, and it is not streamed.
  Text* format() const { return format_.get(); }
  void setFormat(Text* format) { format_.set(format); }
  // The precision range, the flags and the formats equal.
  bool isEqualConstraint(const DateTimeConstraint& other) const;

 private:
  int32_t precFrom_ = -1;
  int32_t precTo_ = -1;
  int16_t miscFlags_ = 1;
  ConstraintFormat format_;
};

// interface complete
