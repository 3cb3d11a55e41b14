// MoneyConstraint: the DecimalConstraint of Money columns and parameters.
#pragma once

#include <ostream>

#include "value/decimalconstraint.h"

// The DecimalConstraint that makes Money values: scale 2 by default. Values formatted through it
// are written without their currency. XIO type code 23 (the DecimalConstraint's form).
class MoneyConstraint : public DecimalConstraint {
 public:
  MoneyConstraint() { params_.scale = 2; }
  // With the bounds of the DecimalConstraint constructor.
  MoneyConstraint(int16_t precision, int16_t scale, int32_t fixStyle, int16_t maxexp,
                  int16_t miscFlags)
      : DecimalConstraint(precision, scale, fixStyle, maxexp, miscFlags) {}
  MoneyConstraint(const MoneyConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new MoneyConstraint(*this); }
  void printOn(std::ostream& out) const override;

  int32_t xioTypeCode() const override { return 23; }
  // Scale 2: a constraint sent with scale 0 (no scale attribute) reads back with scale 2.
  Object* newForXIO() const override { return new MoneyConstraint; }

  Datum* newValue() const override;
  // An empty text gives the shared NilDatum; else a Money under the parameters.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 8; }
};

// interface complete
