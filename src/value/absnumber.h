// AbsNumber: the common base and shared species of Number, Decimal and Money.
#pragma once

#include "value/datum.h"

// Abstract base of the numeric values (Number, Decimal, Money). They share one species, so any
// two numeric values are comparable; values of different numeric classes compare as doubles.
class AbsNumber : public Datum {
 public:
  AbsNumber() = default;
  AbsNumber(const AbsNumber& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  // Every numeric class answers AbsNumber's descriptor.
  const Class* species() const override;
  Object* shallowCopy() const override;
  // compareSpecies first; then 0 when equal as doubles, 1 when greaterThan, else -1.
  int32_t compare(const Object& other) const override;
  // Through asDouble when both convert cleanly, else by typeRank.
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;

  // Both values as doubles, both conversions clean, and the doubles equal.
  bool isEqualAsDouble(const Datum& other) const;
  bool isNotEqualAsDouble(const Datum& other) const { return !isEqualAsDouble(other); }
};

// interface complete
