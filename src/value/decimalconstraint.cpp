// DecimalConstraint: making and formatting Decimals under its parameters, and its log and XIO
// forms.
#include "value/decimalconstraint.h"

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/decimal.h"
#include "value/nildatum.h"

// Carries one set of conversion parameters and applies it in both directions: makeDatum passes the
// whole set to a new Decimal, and formatDatum writes a Decimal by the style and scale. The
// constructor caps precision and maxexp, while readXIO fills the fields tag by tag. storeXIO
// leaves out values equal to those of a default-constructed object, so the two streaming methods
// depend on the same defaults.
DecimalConstraint::DecimalConstraint(int16_t precision, int16_t scale, int32_t fixStyle,
                                     int16_t maxexp, int16_t miscFlags)
    : params_{.precision = std::min<int16_t>(precision, 38),
              .scale = scale,
              .fixStyle = fixStyle,
              .maxexp = maxexp > 127 ? int16_t{128} : maxexp,
              .miscFlags = miscFlags} {}

// The late initializer registers a prototype under 22, the code xioTypeCode answers; the two must
// agree for a stored constraint to be read back.
const DatumClass& DecimalConstraint::desc() {
  static DatumClass descriptor(
      "DecimalConstraint", {&AbsNumConstraint::desc()},
      {.instanceSize = sizeof(DecimalConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new DecimalConstraint, 22); }});
  return descriptor;
}

const Class* DecimalConstraint::isA() const { return &desc(); }

Datum* DecimalConstraint::newValue() const { return new Decimal; }

Datum* DecimalConstraint::makeDatum(const char* text, const char* fmt) const {
  // The result is then the shared object and not a new one, so a caller cannot assume that it owns
  // what it gets.
  if (!text || *text == '\0') return &nilDatum();
  return new Decimal(text, fmt, params_.precision, params_.scale, params_.fixStyle, params_.maxexp,
                     params_.miscFlags);
}

char* DecimalConstraint::formatDatum(const Datum& value, char* buf, uint32_t size,
                                     const char* fmt) const {
  if (value.isNil() && size >= 1) {
    buf[0] = '\0';
  } else if (value.isKindOf(Decimal::desc())) {
    // The output flags are passed as 0, not as the constraint's miscFlags, so zeros filled up to
    // the scale stay in the text.
    static_cast<const Decimal&>(value).formatText(buf, size, fmt, params_.fixStyle, params_.scale,
                                                  0);
  } else {
    value.asString(buf, size, fmt, 0);
  }
  return buf;
}

// The floating style has no fixed scale, so a marker stands in for it: -1024 here but -1 in
// getPrecisionScale, and callers must not mix the two.
int16_t DecimalConstraint::valueScale() const {
  return params_.fixStyle == 2 ? int16_t{-1024} : params_.scale;
}

void DecimalConstraint::getPrecisionScale(int16_t* precision, int16_t* scale) const {
  *precision = params_.precision;
  *scale = params_.fixStyle == 2 ? int16_t{-1} : params_.scale;
}

bool DecimalConstraint::isEqualConstraint(const DecimalConstraint& other) const {
  const DecimalParams& a = params_;
  const DecimalParams& b = other.params_;
  return a.precision == b.precision && a.scale == b.scale && a.fixStyle == b.fixStyle &&
         a.maxexp == b.maxexp && a.miscFlags == b.miscFlags && format_.sameAs(other.format_);
}

void DecimalConstraint::printParams(std::ostream& out, const char* heading) const {
  out << heading << "precision=" << params_.precision << ",scale=" << params_.scale
      << ",fixStyle=" << static_cast<int16_t>(params_.fixStyle) << ",maxexp=" << params_.maxexp
      << ",miscFlags=" << params_.miscFlags;
  format_.printOn(out);
}

void DecimalConstraint::printOn(std::ostream& out) const {
  printParams(out, "Decimal Constraints: ");
}

bool DecimalConstraint::storeXIO(XIO& xio) const {
  const DecimalParams defaults;
  auto field16 = [&](uint8_t tag, int16_t value, int16_t normal) {
    return value == normal || (xio.writeTag(tag) && xio.writeInt16(static_cast<uint16_t>(value)));
  };
  // Precision is compared with 16, the default of this class, and not with the 38 of
  // DecimalParams; it must change together with the initializer of params_, or an omitted tag
  // would be read back as another precision. Precision 16, scale 2 and defaults otherwise write
  // just tag 3 after the status, then the closing 0.
  return storeStatusXIO(xio) && field16(2, params_.precision, 16) && field16(3, params_.scale, 0) &&
         field16(4, params_.maxexp, defaults.maxexp) &&
         (params_.fixStyle == 2 ||
          (xio.writeTag(5) && xio.writeInt8(static_cast<uint8_t>(params_.fixStyle)))) &&
         field16(6, params_.miscFlags, 0) && xio.writeTag(0);
}

// A tag that does not occur leaves its field as it was, so the defaults come back only when
// reading into a fresh object such as newForXIO makes.
bool DecimalConstraint::readXIO(XIO& xio) {
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2:
      case 3:
      case 4:
      case 6: {
        uint16_t value = 0;
        if (!xio.readInt16(&value)) return false;
        int16_t& field = tag == 2   ? params_.precision
                         : tag == 3 ? params_.scale
                         : tag == 4 ? params_.maxexp
                                    : params_.miscFlags;
        // The cast restores the sign: a scale of -2 travels as 65534.
        field = static_cast<int16_t>(value);
        return true;
      }
      case 5: {
        uint8_t style = 0;
        if (!xio.readInt8(&style)) return false;
        params_.fixStyle = style;
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
// Calling desc() during static initialization builds the descriptor even if no other code asks for
// it.
[[maybe_unused]] const Class& decimalConstraintClass = DecimalConstraint::desc();
}  // namespace
