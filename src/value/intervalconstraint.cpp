// IntervalConstraint: making and scoring intervals, and its log and XIO forms.
#include "value/intervalconstraint.h"

#include <algorithm>
#include <cstdlib>

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/interval.h"
#include "value/nildatum.h"

// Describes interval columns by a total precision, a precision range and flags, and makes Interval
// values from them. makeDatum() passes the numbers on unchecked, and the Interval constructor
// reports a bad range through the value's status. matchScore() rates how close two descriptors
// are, while the XIO methods send the numbers that differ from their unset defaults.
const DatumClass& IntervalConstraint::desc() {
  static DatumClass descriptor(
      "IntervalConstraint", {&DatumConstraint::desc()},
      {.instanceSize = sizeof(IntervalConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new IntervalConstraint, 25); }});
  return descriptor;
}

const Class* IntervalConstraint::isA() const { return &desc(); }

Datum* IntervalConstraint::newValue() const { return new Interval; }

Datum* IntervalConstraint::makeDatum(const char* text, const char* fmt) const {
  if (!text || *text == '\0') return &nilDatum();
  return new Interval(text, fmt, precTot_, precFrom_, precTo_);
}

int16_t IntervalConstraint::matchScore(const DatumConstraint& other) const {
  if (!other.isKindOf(IntervalConstraint::desc())) return 0;
  const auto& o = static_cast<const IntervalConstraint&>(other);
  // Two constraints of total precision 13, day to second (codes 3 to 6), give 13 + 13 + 3 + 3 + 2
  // = 34.
  const int32_t n = precTot_ + o.precTot_ + (precTo_ - precFrom_) + (o.precTo_ - o.precFrom_) + 2;
  // Unset constraints weigh 0 (and less): such a pair scores the least, and nothing divides by
  // it.
  if (n <= 0) return 1;
  // Differences count double, and the cap at n keeps the score from going negative. Total
  // precisions 13 and 11 over day to second give n = 32 and d = 4, so the score is 2800 / 32 = 87;
  // equal constraints score 100.
  const int32_t d = std::min(2 * (std::abs(precFrom_ - o.precFrom_) +
                                  std::abs(precTo_ - o.precTo_) + std::abs(precTot_ - o.precTot_)),
                             n);
  const auto score = static_cast<int16_t>((n - d) * 100 / n);
  // 0 is kept for constraints of another kind, so even the worst interval pair scores 1.
  return score == 0 ? 1 : score;
}

void IntervalConstraint::printOn(std::ostream& out) const {
  out << "Interval Constraints: precTot=" << precTot_
      << ",precFrom=" << static_cast<int16_t>(precFrom_)
      << ",precTo=" << static_cast<int16_t>(precTo_) << ",miscFlags=" << miscFlags_;
  format_.printOn(out);
}

bool IntervalConstraint::isEqualConstraint(const IntervalConstraint& other) const {
  return precTot_ == other.precTot_ && precFrom_ == other.precFrom_ && precTo_ == other.precTo_ &&
         miscFlags_ == other.miscFlags_ && format_.sameAs(other.format_);
}

bool IntervalConstraint::storeXIO(XIO& xio) const {
  // -1 is the unset value and is not written; the reader's fresh object already holds it.
  auto int8Field = [&](uint8_t tag, int32_t value) {
    return value == -1 || (xio.writeTag(tag) && xio.writeInt8(static_cast<uint8_t>(value)));
  };
  auto int16Field = [&](uint8_t tag, int16_t value, int16_t normal) {
    return value == normal || (xio.writeTag(tag) && xio.writeInt16(static_cast<uint16_t>(value)));
  };
  return storeStatusXIO(xio) && int8Field(2, precFrom_) && int8Field(3, precTo_) &&
         int16Field(4, precTot_, -1) && int16Field(5, miscFlags_, 0) && xio.writeTag(0);
}

bool IntervalConstraint::readXIO(XIO& xio) {
  // Fields whose tags do not arrive keep their present values, which are the unset defaults in an
  // object from newForXIO().
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2:
      case 3: {
        uint8_t v = 0;
        if (!xio.readInt8(&v)) return false;
        (tag == 2 ? precFrom_ : precTo_) = v;
        return true;
      }
      case 4:
      case 5: {
        uint16_t v = 0;
        if (!xio.readInt16(&v)) return false;
        (tag == 4 ? precTot_ : miscFlags_) = static_cast<int16_t>(v);
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
// Asks for the descriptor during static initialization, so it is built even if no other code calls
// desc().
[[maybe_unused]] const Class& intervalConstraintClass = IntervalConstraint::desc();
}  // namespace
