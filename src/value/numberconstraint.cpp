// NumberConstraint: making Numbers of its type code, that type's precision and scale, and its
// log and XIO forms.
#include "value/numberconstraint.h"

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/nildatum.h"
#include "value/number.h"

namespace {

// Precision and scale of the four binary number types; valueScale answers kNoScale for the
// floating types while getPrecisionScale answers -1.
constexpr int16_t kNoScale = -1024;
struct BinaryType {
  int16_t typeCode;
  int16_t precision;
  int16_t scale;
};
// The floating types carry -1 as their scale, which valueScale turns into kNoScale and
// getPrecisionScale hands out unchanged.
constexpr BinaryType kBinaryTypes[] = {
    {1, 5, 0},
    {2, 10, 0},
    {3, 6, -1},
    {4, 15, -1},
};

// Null for any other code, including ones that Number::parse accepts, such as 0, 12 or 1006.
const BinaryType* binaryType(int16_t typeCode) {
  for (const BinaryType& t : kBinaryTypes)
    if (t.typeCode == typeCode) return &t;
  return nullptr;
}

}  // namespace

const DatumClass& NumberConstraint::desc() {
  static DatumClass descriptor(
      "NumberConstraint", {&AbsNumConstraint::desc()},
      {.instanceSize = sizeof(NumberConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new NumberConstraint, 21); }});
  return descriptor;
}

const Class* NumberConstraint::isA() const { return &desc(); }

void NumberConstraint::printOn(std::ostream& out) const {
  out << "Number Constraints: typeCode=" << typeCode_;
  format_.printOn(out);
}

bool NumberConstraint::isEqualConstraint(const NumberConstraint& other) const {
  return typeCode_ == other.typeCode_ && format_.sameAs(other.format_);
}

// The type code plays no part here: the result is a signed 0 even for a floating constraint.
Datum* NumberConstraint::newValue() const { return new Number; }

Datum* NumberConstraint::makeDatum(const char* text, const char* fmt) const {
  // Tested before parsing, because Number would read empty text as 0 and the difference between no
  // value and zero would be lost.
  if (!text || !*text) return &nilDatum();
  // The result is not null when the text is bad; the failure is the new Number's status. The
  // default type code -1 is refused this way for every text.
  return new Number(text, typeCode_, fmt);
}

int16_t NumberConstraint::valuePrecision() const {
  const BinaryType* t = binaryType(typeCode_);
  return t ? t->precision : 0;
}

int16_t NumberConstraint::valueScale() const {
  const BinaryType* t = binaryType(typeCode_);
  // Code 2 gives 0, code 4 gives -1024, and an unknown code gives 0 as well.
  return !t ? 0 : t->scale < 0 ? kNoScale : t->scale;
}

void NumberConstraint::getPrecisionScale(int16_t* precision, int16_t* scale) const {
  // For an unknown code neither output is written, so callers must set both beforehand.
  if (const BinaryType* t = binaryType(typeCode_)) {
    *precision = t->precision;
    *scale = t->scale;
  }
}

bool NumberConstraint::storeXIO(XIO& xio) const {
  if (!storeStatusXIO(xio)) return false;
  if (typeCode_ != 0 && !(xio.writeTag(2) && xio.writeInt16(static_cast<uint16_t>(typeCode_))))
    return false;
  return xio.writeTag(0);
}

bool NumberConstraint::readXIO(XIO& xio) {
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2: {
        uint16_t v;
        if (!xio.readInt16(&v)) return false;
        // Undoes the unsigned cast made when storing: -1 travels as 65535 and comes back as -1.
        typeCode_ = static_cast<int16_t>(v);
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
[[maybe_unused]] const Class& numberConstraintClass = NumberConstraint::desc();
}  // namespace
