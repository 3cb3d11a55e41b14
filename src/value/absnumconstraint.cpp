// AbsNumConstraint: its class descriptor and the likeness score from precision and scale.
#include "value/absnumconstraint.h"

#include <cstdlib>

#include "platform/nihcl/nihcl.h"
#include "value/datumclass.h"

const DatumClass& AbsNumConstraint::desc() {
  static DatumClass descriptor("AbsNumConstraint", {&DatumConstraint::desc()},
                               {.instanceSize = sizeof(AbsNumConstraint)});
  return descriptor;
}

const Class* AbsNumConstraint::isA() const { return &desc(); }

Object* AbsNumConstraint::shallowCopy() const {
  NIHCL::derivedClassResponsibility(*this, "shallowCopy");
}

int16_t AbsNumConstraint::matchScore(const DatumConstraint& other) const {
  if (!other.isKindOf(AbsNumConstraint::desc())) return 0;
  int16_t p1 = 0, s1 = 0, p2 = 0, s2 = 0;
  getPrecisionScale(&p1, &s1);
  static_cast<const AbsNumConstraint&>(other).getPrecisionScale(&p2, &s2);
  int32_t distance = 2 * (std::abs(p1 - p2) + std::abs(s1 - s2));
  int32_t total = p1 + s1 + p2 + s2;
  // Two constraints without precision and scale weigh 0: scored like equal text lengths of 0.
  if (total == 0) total = 1;
  if (distance > total) distance = total;
  const auto score = static_cast<int16_t>((total - distance) * 100 / total);
  return score == 0 ? 1 : score;
}

namespace {
[[maybe_unused]] const Class& absNumConstraintClass = AbsNumConstraint::desc();
}  // namespace
