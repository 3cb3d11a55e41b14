// DecimalConstraint: the type descriptor of exact decimal columns and parameters.
#pragma once

#include <cstdint>
#include <ostream>

#include "value/absnumconstraint.h"
#include "value/constraintformat.h"
#include "value/decimalcode.h"

// The type descriptor of exact decimal columns and parameters: the conversion parameters of
// Decimal, under which it makes Decimals from text and formats values. XIO type code 22.
class DecimalConstraint : public AbsNumConstraint {
 public:
  // Precision 16, scale 0, fixStyle 2, maxexp 128, miscFlags 0.
  DecimalConstraint() = default;
  // A precision above 38 is kept as 38 and a maxexp above 127 as 128.
  DecimalConstraint(int16_t precision, int16_t scale, int32_t fixStyle, int16_t maxexp,
                    int16_t miscFlags);
  DecimalConstraint(const DecimalConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new DecimalConstraint(*this); }
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 22; }
  Object* newForXIO() const override { return new DecimalConstraint; }

  Datum* newValue() const override;
  // An empty text gives the shared NilDatum; else a Decimal under the parameters.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  // A Decimal (a Money without its currency) in the fixed or floating style and the scale.
  char* formatDatum(const Datum& value, char* buf, uint32_t size,
                    const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 7; }
  int16_t valuePrecision() const override { return params_.precision; }
  // The scale, or -1024 in floating style.
  int16_t valueScale() const override;
  // The scale is -1 in floating style.
  void getPrecisionScale(int16_t* precision, int16_t* scale) const override;

  const DecimalParams& params() const { return params_; }
  // The format text (null when none); nothing sets it but setFormat, and it is not streamed.
  Text* format() const { return format_.get(); }
  void setFormat(Text* format) { format_.set(format); }
  // The five parameters and the formats equal.
  bool isEqualConstraint(const DecimalConstraint& other) const;

 protected:
  // The log form under a heading ("Decimal Constraints: ").
  void printParams(std::ostream& out, const char* heading) const;

  DecimalParams params_{.precision = 16};
  ConstraintFormat format_;
};

// interface complete
