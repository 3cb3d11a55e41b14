// NumberConstraint: the type descriptor of binary number columns and parameters.
#pragma once

#include <cstdint>

#include "value/absnumconstraint.h"
#include "value/constraintformat.h"

// Type descriptor of binary numbers: type code 1 short, 2 long, 3 float, 4 double (any code
// Number::parse takes works for makeDatum). XIO type code 21.
class NumberConstraint : public AbsNumConstraint {
 public:
  NumberConstraint() = default;  // type code -1
  explicit NumberConstraint(int16_t typeCode) : typeCode_(typeCode) {}
  NumberConstraint(const NumberConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new NumberConstraint(*this); }
  // "Number Constraints: typeCode=2,format=NULL"
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 21; }
  Object* newForXIO() const override { return new NumberConstraint; }

  Datum* newValue() const override;
  // The shared NilDatum for an empty text, else a new Number parsed under the type code.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return typeCode_; }
  int16_t valuePrecision() const override;
  int16_t valueScale() const override;
  void getPrecisionScale(int16_t* precision, int16_t* scale) const override;

  int16_t typeCode() const { return typeCode_; }
  // The format text (null when none); nothing sets it but setFormat, and it is not streamed.
  Text* format() const { return format_.get(); }
  void setFormat(Text* format) { format_.set(format); }
  // Equal type codes and equal formats.
  bool isEqualConstraint(const NumberConstraint& other) const;

 private:
  int16_t typeCode_ = -1;
  ConstraintFormat format_;
};

// interface complete
