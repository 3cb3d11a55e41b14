// AbsNumConstraint: the base of the numeric constraints, with their precision and scale.
#pragma once

#include <cstdint>

#include "value/datumconstraint.h"

// Abstract base of the numeric constraints (NumberConstraint, DecimalConstraint,
// MoneyConstraint): a precision and scale, and a likeness score derived from them.
class AbsNumConstraint : public DatumConstraint {
 public:
  AbsNumConstraint() = default;
  AbsNumConstraint(const AbsNumConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override;

  // 0 unless `other` is numeric; else 100 scaled down by the distance of the two precision and
  // scale pairs, at least 1.
  int16_t matchScore(const DatumConstraint& other) const override;
  // Writes the pair; a constraint without one leaves both unchanged.
  virtual void getPrecisionScale(int16_t* precision, int16_t* scale) const = 0;
};

// interface complete
