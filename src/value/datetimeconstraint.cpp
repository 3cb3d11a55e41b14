// DateTimeConstraint: making, formatting and scoring date-times, and its log and XIO forms.
#include "value/datetimeconstraint.h"

#include <algorithm>
#include <cstdlib>

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datetime.h"
#include "value/datetimetext.h"
#include "value/datumclass.h"
#include "value/nildatum.h"

// The descriptor is a function-local static, built on the first call and shared by later ones. Its
// late initializer registers a prototype object under type code 24, the value xioTypeCode()
// returns.
const DatumClass& DateTimeConstraint::desc() {
  static DatumClass descriptor(
      "DateTimeConstraint", {&DatumConstraint::desc()},
      {.instanceSize = sizeof(DateTimeConstraint),
       .lateInitializer = [](const Class&) { XIORegistry::put(new DateTimeConstraint, 24); }});
  return descriptor;
}

const Class* DateTimeConstraint::isA() const { return &desc(); }

Datum* DateTimeConstraint::newValue() const { return new DateTime(precFrom_, precTo_); }

Datum* DateTimeConstraint::makeDatum(const char* text, const char* fmt) const {
  // Null and empty text both give the shared nil object, so a caller cannot assume the result is a
  // fresh DateTime.
  if (!text || *text == '\0') return &nilDatum();
  auto* value = new DateTime(text, fmt, precFrom_, precTo_, miscFlags_);
  // DateTime's operator new is noexcept and may yield null, hence the first test. A value that
  // already failed to parse keeps its own status, and the year counts only when the range starts
  // at it. Year 0 is 1 BC, so anything below 1 is refused.
  if (value && value->severity() < kFailureSeverity && (miscFlags_ & datetimeflag::kYearMustBeAD) &&
      precFrom_ == precision::kYear && value->getYear() < 1)
    value->setStatus(yearMustBeADStatus());
  return value;
}

char* DateTimeConstraint::formatDatum(const Datum& value, char* buf, uint32_t size,
                                      const char* fmt) const {
  if (size < 1) return buf;
  // Going through uint16_t keeps a negative miscFlags_ from sign-extending into the upper bits of
  // the 32-bit flags.
  if (value.isNil())
    buf[0] = '\0';
  else
    value.asString(buf, size, fmt,
                   value.isKindOf(DateTime::desc()) ? static_cast<uint16_t>(miscFlags_) : 0);
  return buf;
}

int16_t DateTimeConstraint::matchScore(const DatumConstraint& other) const {
  if (!other.isKindOf(DateTimeConstraint::desc())) return 0;
  const auto& o = static_cast<const DateTimeConstraint&>(other);
  // The weight is the number of fields in both ranges together: year to second (1 to 6) against
  // year to day (1 to 3) gives 5 + 2 + 2 = 9.
  const int32_t n = (precTo_ - precFrom_) + (o.precTo_ - o.precFrom_) + 2;
  // Reversed ranges can make the weight 0: such a pair scores the least, and nothing divides
  // by it.
  if (n <= 0) return 1;
  // Each step between the range ends costs 2, capped at n so that the score cannot go negative. In
  // the example above d is 6, and the score is 3 * 100 / 9 = 33.
  const int32_t d =
      std::min(2 * (std::abs(precFrom_ - o.precFrom_) + std::abs(precTo_ - o.precTo_)), n);
  const auto score = static_cast<int16_t>((n - d) * 100 / n);
  // 0 is kept for constraints of another class, so the poorest date-time match still scores 1.
  return score == 0 ? 1 : score;
}

void DateTimeConstraint::printOn(std::ostream& out) const {
  out << "DateTime Constraints: precFrom=" << static_cast<int16_t>(precFrom_)
      << ",precTo=" << static_cast<int16_t>(precTo_) << ",miscFlags=" << miscFlags_;
  format_.printOn(out);
}

bool DateTimeConstraint::isEqualConstraint(const DateTimeConstraint& other) const {
  return precFrom_ == other.precFrom_ && precTo_ == other.precTo_ &&
         miscFlags_ == other.miscFlags_ && format_.sameAs(other.format_);
}

bool DateTimeConstraint::storeXIO(XIO& xio) const {
  // A precision of -1 and flags of 1 are the defaults and are left out of the stream.
  auto int8Field = [&](uint8_t tag, int32_t value) {
    return value == -1 || (xio.writeTag(tag) && xio.writeInt8(static_cast<uint8_t>(value)));
  };
  return storeStatusXIO(xio) && int8Field(2, precFrom_) && int8Field(3, precTo_) &&
         (miscFlags_ == 1 ||
          (xio.writeTag(4) && xio.writeInt16(static_cast<uint16_t>(miscFlags_)))) &&
         xio.writeTag(0);
}

bool DateTimeConstraint::readXIO(XIO& xio) {
  // Only fields whose tag arrives are assigned; the others keep what the object held, which is the
  // default in one made by newForXIO.
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2:
      case 3: {
        uint8_t v = 0;
        if (!xio.readInt8(&v)) return false;
        (tag == 2 ? precFrom_ : precTo_) = v;
        return true;
      }
      case 4: {
        uint16_t v = 0;
        if (!xio.readInt16(&v)) return false;
        miscFlags_ = static_cast<int16_t>(v);
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
// Calls desc() during static initialization, so the descriptor gets built even if no other code
// asks for it.
[[maybe_unused]] const Class& dateTimeConstraintClass = DateTimeConstraint::desc();
}  // namespace
