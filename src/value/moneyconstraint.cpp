// MoneyConstraint: its class descriptor, log form and the making of Money values.
#include "value/moneyconstraint.h"

#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/money.h"
#include "value/nildatum.h"

// Makes the values of Money columns. The limits are held in the inherited params_, and makeDatum
// passes them to the Money text constructor, which also splits off the currency.
const DatumClass& MoneyConstraint::desc() {
  static DatumClass descriptor(
      "MoneyConstraint", {&DecimalConstraint::desc()},
      {.instanceSize = sizeof(MoneyConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new MoneyConstraint, 23); }});
  return descriptor;
}

const Class* MoneyConstraint::isA() const { return &desc(); }

void MoneyConstraint::printOn(std::ostream& out) const { printParams(out, "Money Constraints: "); }

// The parameters are not applied here: the result is zero in the default currency.
Datum* MoneyConstraint::newValue() const { return new Money; }

Datum* MoneyConstraint::makeDatum(const char* text, const char* fmt) const {
  // Null and empty text both answer the shared static instance, so the result is not always a new
  // object.
  if (!text || *text == '\0') return &nilDatum();
  return new Money(text, fmt, params_.precision, params_.scale, params_.fixStyle, params_.maxexp,
                   params_.miscFlags);
}

namespace {
[[maybe_unused]] const Class& moneyConstraintClass = MoneyConstraint::desc();
}  // namespace
