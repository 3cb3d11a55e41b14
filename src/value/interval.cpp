// Interval: construction, conversions, text forms, comparison and XIO form.
#include "value/interval.h"

#include <iomanip>

#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"
#include "value/locale.h"

namespace {

// The interval unit's copies of the date, time and number conventions (for the separators).
UnitConventions& intervalConventions() {
  static UnitConventions conventions(kDateGroup | kTimeGroup | kNumberGroup);
  // The static is constructed once, on the first call, so the refresh is done on each later use as
  // well.
  conventions.refresh();
  return conventions;
}

}  // namespace

ErrorStatus& intervalFormatStatus() {
  static ErrorStatus s(0x40020014, true, "DATUMERR", "Incorrectly formatted interval.");
  return s;
}

Interval::Interval(const char* text, const char* fmt, int16_t precTot, int32_t precFrom,
                   int32_t precTo) {
  // A null text is read as an empty one, which parse() accepts as a zero interval once the range
  // is valid. A failed parse still leaves a constructed object, so callers have to look at its
  // status.
  if (!intervaltext::parse(f_, text ? text : "", fmt, precTot, precFrom, precTo,
                           intervalConventions()))
    setStatus(intervalFormatStatus());
}

Interval::Interval(int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                   int32_t seconds, int32_t microseconds, int16_t precTot, int32_t precFrom,
                   int32_t precTo) {
  if (!f_.assignFields(years, months, days, hours, minutes, seconds, microseconds, precTot,
                       precFrom, precTo))
    setStatus(intervalFormatStatus());
}

Interval::Interval(double days) {
  if (!f_.assignDays(days)) setStatus(intervalFormatStatus());
}

Interval& Interval::operator=(const Interval& other) {
  setStatus(other.getStatus());
  f_ = other.f_;
  return *this;
}

Datum* Interval::fromText(const char* text) {
  return new Interval(text, nullptr, IntervalFields::kDefaultPrecTot, precision::kDay,
                      precision::kSecond);
}

const DatumClass& Interval::desc() {
  // The late initializer registers a prototype under code 10. That number has to stay equal to
  // what xioTypeCode() returns.
  static DatumClass descriptor(
      "Interval", {&Datum::desc()},
      {.instanceSize = sizeof(Interval),
       .lateInitializer = [](const Class&) { XIORegistry::put(new Interval, 10); }},
      &Interval::fromText);
  return descriptor;
}

const Class* Interval::isA() const { return &desc(); }

double Interval::asDouble(Status** st, const char*) const {
  // The status is success for a year-month interval too, although its result is a plain 0.0.
  if (st) *st = &successStatus();
  return f_.asDays();
}

char* Interval::asString(char* buf, uint32_t size, const char* fmt, uint32_t) const {
  SmallText text;
  intervaltext::format(f_, text, fmt, intervalConventions());
  text.copyTo(buf, size);
  return buf;
}

void Interval::printOn(std::ostream& out) const {
  char text[128];
  asString(text, sizeof text, "absolute");
  // std::fixed, std::showpoint and the precision stay set on a stream, so the caller's settings
  // are saved here and put back after the output.
  const std::ios_base::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  // An interval of 1 day 12 hours ends in "[Jul 1.50]"; a year-month interval ends in "[Jul
  // 0.00]".
  out << text << " [Jul " << std::fixed << std::showpoint << std::setprecision(2) << asDouble()
      << "]";
  out.flags(flags);
  out.precision(precision);
}

int32_t Interval::compare(const Object& other) const {
  // A nonzero species result settles the order before the cast, which needs the other object to be
  // an Interval.
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  const auto& o = static_cast<const Interval&>(other);
  if (f_.sameValue(o.f_)) return 0;
  return f_.greaterThan(o.f_) ? 1 : -1;
}

bool Interval::greaterThan(const Datum& other) const {
  // Against another kind of datum the type ranks decide (5 for an interval), and the fields are
  // not looked at.
  if (!other.isKindOf(Interval::desc())) return typeRank() > other.typeRank();
  return f_.greaterThan(static_cast<const Interval&>(other).f_);
}

bool Interval::lessThan(const Datum& other) const {
  if (!other.isKindOf(Interval::desc())) return typeRank() < other.typeRank();
  return f_.lessThan(static_cast<const Interval&>(other).f_);
}

bool Interval::storeXIO(XIO& xio) const {
  const IntervalFields defaults;
  // The three precisions travel together: if one differs from the default, all are written.
  // Otherwise none is, and the reader keeps the defaults that newForXIO() gave it.
  const bool precisions = f_.precFrom != defaults.precFrom || f_.precTo != defaults.precTo ||
                          f_.precTot != defaults.precTot;
  // Zero fields are left out, as a fresh Interval already holds zeros. An interval of 1 day 12
  // hours with default precisions sends tag 7 with 1 and tag 8 with 12 after its status.
  auto int32Field = [&](uint8_t tag, int32_t value) {
    return value == 0 || (xio.writeTag(tag) && xio.writeInt32(value));
  };
  // The order is status, tagged fields, then tag 0 as the end mark; the first failed write stops
  // the chain. The leading precision and the span are not sent, because readXIO() derives them
  // again.
  return storeStatusXIO(xio) &&
         (!precisions || (xio.writeTag(2) && xio.writeInt8(static_cast<uint8_t>(f_.precFrom)) &&
                          xio.writeTag(3) && xio.writeInt8(static_cast<uint8_t>(f_.precTo)) &&
                          xio.writeTag(4) && xio.writeInt16(static_cast<uint16_t>(f_.precTot)))) &&
         int32Field(5, f_.years) && int32Field(6, f_.months) && int32Field(7, f_.days) &&
         int32Field(8, f_.hours) && int32Field(9, f_.minutes) && int32Field(10, f_.seconds) &&
         int32Field(11, f_.microseconds) &&
         (!f_.negative || (xio.writeTag(12) && xio.writeInt8(1))) && xio.writeTag(0);
}

bool Interval::readXIO(XIO& xio) {
  const bool bodyRead = readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2:
      case 3: {
        // The byte is taken as it comes, from 0 to 255; the range is checked after the whole body
        // is read, when both ends are known.
        uint8_t v = 0;
        if (!xio.readInt8(&v)) return false;
        (tag == 2 ? f_.precFrom : f_.precTo) = v;
        return true;
      }
      case 4: {
        uint16_t v = 0;
        if (!xio.readInt16(&v)) return false;
        f_.precTot = static_cast<int16_t>(v);
        return true;
      }
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11: {
        // The array follows the tag order of storeXIO(), so tag 5 is index 0 (years) and tag 11 is
        // index 6 (microseconds). A new field must keep both in step.
        int32_t* fields[] = {&f_.years,   &f_.months,  &f_.days,        &f_.hours,
                             &f_.minutes, &f_.seconds, &f_.microseconds};
        return xio.readInt32(fields[tag - 5]);
      }
      case 12: {
        uint8_t v = 0;
        if (!xio.readInt8(&v)) return false;
        f_.negative = v != 0;
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
  if (!bodyRead) return false;
  // Received fields are magnitudes within the span's reach, or the value is refused.
  if (!f_.fieldsUsable()) {
    // A value whose conversion failed may hold any fields, and it travels with its row; it
    // arrives as a default value that keeps its status. Fields that a usable value cannot have
    // are refused.
    if (!isNull()) return xio.badType();
    f_ = Interval().f_;
    return true;
  }
  // These derived values have to be rebuilt before the object is used: day-time comparison and
  // asDouble() read the span, not the separate fields. It is done after the usability check, which
  // guarantees that the day count fits.
  f_.computeLeadPrecision();
  if (f_.isDayTime()) f_.computeSpan();
  return true;
}

namespace {
[[maybe_unused]] const Class& intervalClass = Interval::desc();
}  // namespace
