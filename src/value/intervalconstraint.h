// IntervalConstraint: the type descriptor of interval columns and parameters.
#pragma once

#include <cstdint>
#include <ostream>

#include "value/constraintformat.h"
#include "value/datumconstraint.h"

// The type descriptor of interval columns and parameters: the total precision and precision
// range given to the intervals it makes. XIO type code 25.
class IntervalConstraint : public DatumConstraint {
 public:
  // Every number -1, flags 0.
  IntervalConstraint() = default;
  IntervalConstraint(int16_t precTot, int32_t precFrom, int32_t precTo, int16_t miscFlags)
      : precTot_(precTot), precFrom_(precFrom), precTo_(precTo), miscFlags_(miscFlags) {}
  IntervalConstraint(const IntervalConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new IntervalConstraint(*this); }
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 25; }
  Object* newForXIO() const override { return new IntervalConstraint; }

  // A default Interval (day to second, total precision 13).
  Datum* newValue() const override;
  int16_t matchScore(const DatumConstraint& other) const override;
  // An empty text gives the shared NilDatum; else an Interval of the constraint's precisions.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 6; }
  int16_t valuePrecision() const override { return static_cast<int16_t>(precFrom_); }
  int16_t valueScale() const override { return static_cast<int16_t>(precTo_); }
  // The format text (null when none); nothing sets it but setFormat, and it is not streamed.
  Text* format() const { return format_.get(); }
  void setFormat(Text* format) { format_.set(format); }
  // The total precision, the range, the flags and the formats equal.
  bool isEqualConstraint(const IntervalConstraint& other) const;

 private:
  int16_t precTot_ = -1;
  int32_t precFrom_ = -1;
  int32_t precTo_ = -1;
  // Carried, printed and streamed for the peer.
  int16_t miscFlags_ = 0;
  ConstraintFormat format_;
};

// interface complete
