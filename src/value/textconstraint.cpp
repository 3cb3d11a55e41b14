// TextConstraint: making texts within its maximum length, scoring, log and XIO forms.
#include "value/textconstraint.h"

#include <cstdlib>
#include <cstring>

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/nildatum.h"
#include "value/text.h"

// Everything here hangs on the single maximum length, which caps the texts that makeDatum creates,
// is compared by matchScore, and is the one field the XIO form adds to the status. The descriptor
// is a function-local static, built on the first call, and its late initializer registers a
// prototype under type code 20, the code the header also reports.
const DatumClass& TextConstraint::desc() {
  static DatumClass descriptor(
      "TextConstraint", {&DatumConstraint::desc()},
      {.instanceSize = sizeof(TextConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new TextConstraint, 20); }});
  return descriptor;
}

const Class* TextConstraint::isA() const { return &desc(); }

void TextConstraint::printOn(std::ostream& out) const {
  out << "Text Constraints: maxLength=" << maxLength_;
}

Datum* TextConstraint::newValue() const { return new Text; }

// Scores 100 for equal lengths and falls as they part: 10 and 20 give (30 - 20) * 100 / 30 = 33,
// while 10 and 50 give -33. Two zero lengths use a sum of 1 and score 100.
int16_t TextConstraint::lengthScore(uint32_t a, uint32_t b) {
  int64_t sum = int64_t{a} + b;
  if (sum == 0) sum = 1;
  const int64_t distance = 2 * (a > b ? int64_t{a} - b : int64_t{b} - a);
  const auto score = static_cast<int16_t>((sum - distance) * 100 / sum);
  // 10 and 30 compute to exactly 0, which matchScore reserves for a constraint of another kind, so
  // 1 is answered instead.
  return score == 0 ? 1 : score;
}

int16_t TextConstraint::matchScore(const DatumConstraint& other) const {
  if (!other.isKindOf(TextConstraint::desc())) return 0;
  return lengthScore(maxLength_, static_cast<const TextConstraint&>(other).maxLength_);
}

Datum* TextConstraint::makeDatum(const char* text, const char*) const {
  if (!text || !*text) return &nilDatum();
  const size_t length = std::strlen(text);
  const bool cut = length > maxLength_;
  Text* value = new Text(text, cut ? maxLength_ : static_cast<uint32_t>(length), true);
  if (value && cut) value->setStatus(textTruncatedStatus());
  return value;
}

bool TextConstraint::storeXIO(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  // A zero length is left out, and a reader then keeps the field's default of 0.
  if (maxLength_ != 0 && !(xio.writeTag(2) && xio.writeInt32(static_cast<int32_t>(maxLength_))))
    return false;
  return xio.writeTag(0);
}

bool TextConstraint::readXIO(XIO& xio) {
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2: {
        int32_t v;
        if (!xio.readInt32(&v)) return false;
        maxLength_ = static_cast<uint32_t>(v);
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
[[maybe_unused]] const Class& textConstraintClass = TextConstraint::desc();
}  // namespace
