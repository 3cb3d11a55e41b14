// AbsNumber: its class descriptor and the comparison of numeric values as doubles.
#include "value/absnumber.h"

#include "platform/nihcl/nihcl.h"
#include "value/datumclass.h"

namespace {

// Both values as doubles; true when both conversions were clean.
bool bothAsDouble(const Datum& a, const Datum& b, double* x, double* y) {
  // The conversions report through these pointers, and both are dereferenced below, so each
  // asDouble called here has to set its status. Severity 0 is what counts as clean; x and y are
  // written even when the answer is false.
  Status* sa = nullptr;
  Status* sb = nullptr;
  *x = a.asDouble(&sa);
  *y = b.asDouble(&sb);
  return sa->severity() == 0 && sb->severity() == 0;
}

}  // namespace

const DatumClass& AbsNumber::desc() {
  static DatumClass descriptor("AbsNumber", {&Datum::desc()}, {.instanceSize = sizeof(AbsNumber)});
  return descriptor;
}

const Class* AbsNumber::isA() const { return &desc(); }

const Class* AbsNumber::species() const { return &desc(); }

Object* AbsNumber::shallowCopy() const { NIHCL::derivedClassResponsibility(*this, "shallowCopy"); }

bool AbsNumber::isEqualAsDouble(const Datum& other) const {
  double x, y;
  return bothAsDouble(*this, other, &x, &y) && x == y;
}

bool AbsNumber::lessThan(const Datum& other) const {
  double x, y;
  // The species test comes first so that a non-numeric value is not converted. When it fails, or a
  // conversion reports trouble, the type ranks decide and the doubles are ignored.
  if (other.species() == &desc() && bothAsDouble(*this, other, &x, &y)) return x < y;
  return typeRank() < other.typeRank();
}

bool AbsNumber::greaterThan(const Datum& other) const {
  double x, y;
  if (other.species() == &desc() && bothAsDouble(*this, other, &x, &y)) return x > y;
  return typeRank() > other.typeRank();
}

int32_t AbsNumber::compare(const Object& other) const {
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  const auto& number = static_cast<const Datum&>(other);
  if (isEqualAsDouble(number)) return 0;
  return greaterThan(number) ? 1 : -1;
}

namespace {
// Binding the reference calls desc(), which builds the descriptor during static initialization.
[[maybe_unused]] const Class& absNumberClass = AbsNumber::desc();
}  // namespace
