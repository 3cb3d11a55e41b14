// DateTime: construction, conversions, setters, comparison and XIO form; parsing and
// formatting are in datetimetext.cpp.
#include "value/datetime.h"

#include <array>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <tuple>

#include "object/recycledblocks.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datetimetext.h"
#include "value/datumclass.h"
#include "value/locale.h"

// ---- Allocation

void* DateTime::operator new(std::size_t size) noexcept {
  // A noexcept operator new may answer null, in which case the new expression yields null and runs
  // no constructor. Blocks come from the recycler that operator delete gives them back to, so both
  // must name the same type and limit.
  return recycledBlocksOf<DateTime, kRecycledValuesKept>().take(size);
}

void DateTime::operator delete(void* block, std::size_t size) noexcept {
  recycledBlocksOf<DateTime, kRecycledValuesKept>().give(block, size);
}

namespace {

using namespace precision;

// The DateTime unit's copies of the date, time, number and time-zone conventions.
UnitConventions& dateTimeConventions() {
  static UnitConventions conventions(kDateGroup | kTimeGroup | kNumberGroup | kTimeZoneGroup);
  // The conventions are built once and refreshed on each call, so parsing and formatting work with
  // one shared object. A caller should fetch it through here rather than keep the reference and
  // miss a refresh.
  conventions.refresh();
  return conventions;
}

constexpr const char* kDatumErr = "DATUMERR";

// Null means there is nothing to report, and the text constructor then leaves the status alone.
// Outcomes that changed the time get a status just as malformed text does, so a status set by
// parsing need not mean that the text was rejected.
Status* statusOf(DateTimeOutcome outcome) {
  switch (outcome) {
    case DateTimeOutcome::kMalformed:
      return &dateTimeFormatStatus();
    case DateTimeOutcome::kTimeSetToMidnight:
      return &timeSetToMidnightStatus();
    case DateTimeOutcome::kMinutesAndSecondsZeroed:
      return &minutesAndSecondsZeroedStatus();
    case DateTimeOutcome::kSecondsZeroed:
      return &secondsZeroedStatus();
    case DateTimeOutcome::kOk:
      break;
  }
  return nullptr;
}

void setDefaultZone(DateTimeFields& f) {
  f.tzHours = DateTimeFields::kDefaultZoneHours;
  f.tzMinutes = DateTimeFields::kDefaultZoneMinutes;
}

bool validPrecisions(int32_t precFrom, int32_t precTo) {
  return precFrom >= kYear && precFrom <= kFraction && precTo >= kYear && precTo <= kLastFraction;
}

}  // namespace

ErrorStatus& dateTimeFormatStatus() {
  static ErrorStatus s(0x4002000D, true, kDatumErr, "Incorrectly formatted date/time.");
  return s;
}
ErrorStatus& unixSecondsStatus() {
  static ErrorStatus s(0x4003000E, true, kDatumErr,
                       "($01$)Date cannot fit into UNIX seconds post-1970 format.");
  return s;
}
ErrorStatus& yearMustBeADStatus() {
  static ErrorStatus s(0x4002000F, true, kDatumErr, "The year in this date must be AD.");
  return s;
}
ErrorStatus& timeSetToMidnightStatus() {
  static ErrorStatus s(0x30020011, true, kDatumErr,
                       "The time part of this date/time has been set to midnight.");
  return s;
}
ErrorStatus& minutesAndSecondsZeroedStatus() {
  static ErrorStatus s(0x30020012, true, kDatumErr,
                       "The minutes and seconds parts of this date/time have been set to 0.");
  return s;
}
ErrorStatus& secondsZeroedStatus() {
  static ErrorStatus s(0x30020013, true, kDatumErr,
                       "The seconds part of this date/time has been set to 0.");
  return s;
}

// ---- Construction

DateTime::DateTime() {
  // Julian days begin at noon, so the midnight that opens 1 January lies half a day into the
  // Julian day begun at the previous noon. The calendar fields are written out by hand to match
  // that instant, and a change to one has to be made in the other.
  f_.utc = {DateTimeFields::kYearOneDay, DateTimeFields::kNoonSeconds, 0, false};
  f_.year = 1;
  f_.day = 1;
  f_.dayOfWeek = 6;  // 1 January of year 1 was a Saturday
  f_.toLocal();
}

DateTime::DateTime(int32_t precFrom, int32_t precTo) : DateTime() {
  f_.precFrom = precFrom;
  f_.precTo = precTo;
  f_.toLocal();
}

DateTime::DateTime(uint32_t count, bool isSeconds, int32_t epochDay) {
  f_.precTo = isSeconds ? kSecond : kDay;
  // The count is split into days and a remainder from midnight, then moved half a day to the
  // noon-based scale. With 50000 seconds the sum is 93200, so addSeconds has to carry one day and
  // leave 6800.
  f_.utc.days = static_cast<int32_t>(isSeconds ? count / TimeSpan::kSecondsPerDay : count);
  f_.utc.seconds = isSeconds ? static_cast<int32_t>(count % TimeSpan::kSecondsPerDay) : 0;
  f_.utc.days += epochDay;
  f_.utc.addSeconds(DateTimeFields::kNoonSeconds);
  f_.computeFields();
}

DateTime::DateTime(const char* text, const char* fmt, int32_t precFrom, int32_t precTo,
                   int16_t flags) {
  const DateTimeOutcome outcome =
      datetimetext::parse(f_, text ? text : "", fmt, precFrom, precTo, static_cast<uint16_t>(flags),
                          dateTimeConventions());
  if (Status* s = statusOf(outcome)) setStatus(s);
}

DateTime::DateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                   int16_t second, int32_t microsecond, int16_t tzHours, int16_t tzMinutes,
                   int32_t precFrom, int32_t precTo, int16_t flags) {
  setFields(year, month, day, hour, minute, second, microsecond, tzHours, tzMinutes, precFrom,
            precTo, flags);
}

// The range is given before the instant because set leaves it alone. It ends at three fraction
// digits, the milliseconds to which set rounds.
DateTime::DateTime(double julianDate) : DateTime(kYear, kFraction + 2) { set(julianDate); }

Status* DateTime::setFields(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                            int16_t second, int32_t microsecond, int16_t tzHours, int16_t tzMinutes,
                            int32_t precFrom, int32_t precTo, int16_t flags) {
  // Success is set first because a reused value may still hold the status of an earlier failure.
  setStatus(successStatus());
  f_.utc = f_.local = TimeSpan{};
  f_.setNeutralFields();
  f_.precFrom = precFrom;
  f_.precTo = precTo;
  // The range is stored before it is checked, so a refused value carries the rejected codes.
  // receivedFieldsUsable has to cope with such values when they arrive from a stream.
  if (!validPrecisions(precFrom, precTo)) return refuse();
  auto inRange = [&](int32_t code) { return code >= precFrom && code <= precTo; };
  if (inRange(kYear)) f_.year = datetimetext::fullYear(year, false);
  if (inRange(kMonth)) f_.month = month - 1;
  if (inRange(kDay)) f_.day = day;
  if (inRange(kHour)) f_.hour = hour;
  if (inRange(kMinute)) f_.minute = minute;
  if (inRange(kSecond)) f_.second = second;
  if (precTo >= kFraction) f_.microsecond = microsecond;
  if (flags & datetimeflag::kTrimFraction) f_.trimFraction();
  // An hour offset of -24 means that the caller names no zone, and the neutral one stays.
  if (tzHours != -24) {
    f_.tzHours = tzHours;
    f_.tzMinutes = tzMinutes;
  }
  if (!f_.fieldsValid(precFrom, precTo)) return refuse();
  // A midnight time narrows the value to a date here, before computeSpan, so that the instant is
  // computed with the final range.
  if ((flags & datetimeflag::kMidnightAsDate) && f_.hasTime() && f_.isMidnight()) f_.precTo = kDay;
  f_.computeSpan();
  if (f_.utc.negative) return refuse();
  return nullptr;
}

// The copy takes the fields but not the status, since the base is built afresh; operator= carries
// the status over as well.
DateTime::DateTime(const DateTime& other) : Datum(), f_(other.f_) {}

DateTime& DateTime::operator=(const DateTime& other) {
  setStatus(other.getStatus());
  f_ = other.f_;
  return *this;
}

int64_t DateTime::daysOrSecondsSince(int32_t epochDay, bool inSeconds) const {
  const int64_t seconds = (int64_t{f_.utc.days} - epochDay) * TimeSpan::kSecondsPerDay +
                          f_.utc.seconds - DateTimeFields::kNoonSeconds;
  if (inSeconds) return seconds;
  const int64_t days = seconds / TimeSpan::kSecondsPerDay;
  // Division truncates toward zero, so a negative remainder takes off one more day: one second
  // before the epoch is day -1, not day 0.
  return seconds % TimeSpan::kSecondsPerDay < 0 ? days - 1 : days;
}

const char* DateTime::precisionName(int32_t code, bool digitsNamed) {
  static constexpr std::array<const char*, 13> kNames = {
      "year",        "month",       "day",         "hour",        "minute",
      "second",      "fraction",    "fraction(1)", "fraction(2)", "fraction(3)",
      "fraction(4)", "fraction(5)", "fraction(6)"};
  if (code < kYear || code > kLastFraction) return "";
  // With digitsNamed the fraction codes move one entry on, so kFraction reads "fraction(1)"
  // instead of "fraction". The range test above keeps the index inside the table.
  return kNames[code - 1 + (digitsNamed && code >= kFraction ? 1 : 0)];
}

DateTime* DateTime::now() {
  return new DateTime(static_cast<uint32_t>(std::time(nullptr)), true,
                      DateTimeFields::kUnixEpochDay);
}

Datum* DateTime::fromText(const char* text) {
  return new DateTime(text, nullptr, kYear, kSecond, 0);
}

const DatumClass& DateTime::desc() {
  static DatumClass descriptor(
      "DateTime", {&Datum::desc()},
      {.instanceSize = sizeof(DateTime),
       .lateInitializer = [](const Class&) { XIORegistry::put(new DateTime, 7); }},
      &DateTime::fromText);
  return descriptor;
}

const Class* DateTime::isA() const { return &desc(); }

Datum* DateTime::newValue() const { return new DateTime(f_.precFrom, f_.precTo); }

// ---- Conversions and text forms

double DateTime::asDouble(Status** st, const char*) const {
  reportStatus(st, successStatus());
  // A midnight in UTC comes out with a fraction of .5, since whole numbers fall on noon.
  return f_.utc.days + f_.utc.seconds / 86400.0 + f_.utc.microseconds / 8.64e10;
}

int32_t DateTime::asInt32(Status** st, const char*) const {
  reportStatus(st, successStatus());
  const int64_t seconds = (int64_t{f_.utc.days} - DateTimeFields::kUnixEpochDay) * 86400 +
                          f_.utc.seconds - DateTimeFields::kNoonSeconds;
  // The status does not stop the conversion. Outside 1970 to 2033, or for a range that does not
  // start at the year, the caller still gets the low 32 bits of the count and has to look at st.
  if (f_.precFrom != kYear || f_.year < 1970 || f_.year > 2033)
    reportStatus(st, unixSecondsStatus());
  // 32-bit arithmetic, as the seconds of a C time.
  return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}

uint32_t DateTime::printLength(const char* fmt, uint32_t) const {
  return datetimetext::printLength(fmt);
}

char* DateTime::asString(char* buf, uint32_t size, const char* fmt, uint32_t flags) const {
  // The text is built before the copy, so a small buf gets a cut text ending in NUL; a size of 0
  // leaves buf untouched.
  SmallText text;
  datetimetext::format(f_, text, fmt, flags, dateTimeConventions());
  text.copyTo(buf, size);
  return buf;
}

void DateTime::printOn(std::ostream& out) const {
  static constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                           "Thu", "Fri", "Sat"};
  char text[128];
  asString(text, sizeof text, "absolute");
  // The fixed and showpoint flags and the precision stay in force on a stream until changed, so
  // the caller's settings are saved here and put back below.
  const std::ios_base::fmtflags flags = out.flags();
  const std::streamsize precision = out.precision();
  out << text << ' ' << kDayNames[f_.dayOfWeek % 7] << '.' << f_.dayOfYear << " [Jul " << std::fixed
      << std::showpoint << std::setprecision(2) << asDouble() << "]";
  out.flags(flags);
  out.precision(precision);
}

// ---- Setters

Status* DateTime::set(uint32_t value, const char*) {
  setDefaultZone(f_);
  // A failed construction may have left an instant before Julian day 0.
  f_.utc.negative = false;
  f_.utc.days =
      static_cast<int32_t>(value / TimeSpan::kSecondsPerDay) + DateTimeFields::kUnixEpochDay;
  f_.utc.seconds = static_cast<int32_t>(value % TimeSpan::kSecondsPerDay);
  f_.utc.addSeconds(DateTimeFields::kNoonSeconds);
  f_.computeFields();
  setStatus(successStatus());
  return nullptr;
}

Status* DateTime::set(int32_t value, const char* fmt) {
  return set(static_cast<uint32_t>(value), fmt);
}

Status* DateTime::set(double value, const char*) {
  // The fields go to the start of the Julian day count before the range test, so a refused value
  // does not show the parts of its former date.
  f_.year = -4712;
  f_.month = 0;
  f_.day = 1;
  f_.dayOfYear = 1;
  f_.dayOfWeek = 0;
  f_.hour = f_.minute = f_.second = f_.microsecond = 0;
  setDefaultZone(f_);
  // Written as a negation, the test also refuses NaN, for which both comparisons are false.
  if (!(value >= 0 && value <= DateTimeFields::kLastDay)) return refuse();
  // Half a millisecond, so that the milliseconds round.
  const double v = value + 5.787037037037037e-9;
  f_.utc.negative = false;
  f_.utc.days = static_cast<int32_t>(v);
  const double seconds = (v - f_.utc.days) * 24 * 60 * 60;
  f_.utc.seconds = static_cast<int32_t>(seconds);
  // Dividing and multiplying by 1000 cuts to whole milliseconds, which with the half added above
  // rounds: 1700 microseconds become 2200 and then 2000.
  f_.utc.microseconds = static_cast<int32_t>((seconds - f_.utc.seconds) * 1000000) / 1000 * 1000;
  f_.computeFields();
  setStatus(successStatus());
  return nullptr;
}

Status* DateTime::refuse() { return setStatus(dateTimeFormatStatus()); }

Status* DateTime::set(float, const char*) { return refuse(); }
Status* DateTime::set(uint16_t, const char*) { return refuse(); }
Status* DateTime::set(int16_t, const char*) { return refuse(); }
Status* DateTime::set(uint8_t, const char*) { return refuse(); }
Status* DateTime::set(int8_t, const char*) { return refuse(); }

// ---- Comparison

bool DateTime::sameInstant(const DateTime& other) const {
  return f_.precFrom == other.f_.precFrom && f_.precTo == other.f_.precTo && f_.utc == other.f_.utc;
}

namespace {
// The tuple refers to the fields of f rather than copying them, so f has to outlive it. It orders
// by precFrom and then by precTo.
auto rangeOf(const DateTimeFields& f) { return std::tie(f.precFrom, f.precTo); }
}  // namespace

int32_t DateTime::compare(const Object& other) const {
  if (const int32_t bySpecies = compareSpecies(other)) return bySpecies;
  const auto& o = static_cast<const DateTime&>(other);
  if (sameInstant(o)) return 0;
  // One instant at two precisions orders by the precisions, so that the order stays total.
  if (f_.utc == o.f_.utc) return rangeOf(f_) > rangeOf(o.f_) ? 1 : -1;
  return f_.utc > o.f_.utc ? 1 : -1;
}

bool DateTime::greaterThan(const Datum& other) const {
  if (!other.isKindOf(DateTime::desc())) return typeRank() > other.typeRank();
  const auto& o = static_cast<const DateTime&>(other);
  // The instants are compared when both values have the same range. Otherwise the range alone
  // decides, whichever instant is later, whereas compare looks at the instant first.
  if (rangeOf(f_) == rangeOf(o.f_)) return f_.utc > o.f_.utc;
  return rangeOf(f_) > rangeOf(o.f_);
}

bool DateTime::lessThan(const Datum& other) const {
  if (!other.isKindOf(DateTime::desc())) return typeRank() < other.typeRank();
  const auto& o = static_cast<const DateTime&>(other);
  if (rangeOf(f_) == rangeOf(o.f_)) return f_.utc < o.f_.utc;
  return rangeOf(f_) < rangeOf(o.f_);
}

// ---- XIO

bool DateTime::storeXIO(XIO& xio) const {
  // A field at its normal value is left out and counts as written, so the chain below goes on. The
  // reader leaves a field alone when its tag is absent, so each normal has to equal what a new
  // DateTime holds. The cast keeps the bits of a negative zone: -5 travels as 65531 and readXIO
  // turns it back.
  auto int16Field = [&](uint8_t tag, int32_t value, int32_t normal) {
    return value == normal || (xio.writeTag(tag) && xio.writeInt16(static_cast<uint16_t>(value)));
  };
  auto int8Field = [&](uint8_t tag, int32_t value, int32_t normal) {
    return value == normal || (xio.writeTag(tag) && xio.writeInt8(static_cast<uint8_t>(value)));
  };
  auto int32Field = [&](uint8_t tag, int32_t value, int32_t normal) {
    return value == normal || (xio.writeTag(tag) && xio.writeInt32(value));
  };
  // Apart from the status, the zone, range and instant are all that travels, and readXIO derives
  // the other fields again.
  return storeStatusXIO(xio) && int16Field(2, f_.tzHours, 0) && int16Field(3, f_.tzMinutes, 0) &&
         int8Field(4, f_.precFrom, kYear) && int8Field(5, f_.precTo, kSecond) &&
         int32Field(6, f_.utc.days, DateTimeFields::kYearOneDay) &&
         int32Field(7, f_.utc.seconds, DateTimeFields::kNoonSeconds) &&
         int32Field(8, f_.utc.microseconds, 0) && xio.writeTag(0);
}

bool DateTime::receivedFieldsUsable() const {
  const TimeSpan& u = f_.utc;
  // The constructors check the zone only of values with a day, so a time alone may carry any.
  const bool hasDay = f_.precFrom <= kDay && f_.precTo >= kDay;
  // Zones run from -11 to 12, and 12 takes no minutes: 11:59 passes and 12:30 does not.
  const bool zoneValid = f_.tzHours >= -11 && f_.tzHours <= 12 && f_.tzMinutes >= 0 &&
                         f_.tzMinutes <= 59 && (f_.tzHours != 12 || f_.tzMinutes == 0);
  return validPrecisions(f_.precFrom, f_.precTo) && (!hasDay || zoneValid) && u.days >= 0 &&
         u.days <= DateTimeFields::kLastDay && u.seconds >= 0 &&
         u.seconds < TimeSpan::kSecondsPerDay && u.microseconds >= 0 &&
         u.microseconds < TimeSpan::kMicrosPerSecond;
}

bool DateTime::readXIO(XIO& xio) {
  const bool bodyRead = readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 2:
      case 3: {
        uint16_t v = 0;
        if (!xio.readInt16(&v)) return false;
        (tag == 2 ? f_.tzHours : f_.tzMinutes) = static_cast<int16_t>(v);
        return true;
      }
      case 4:
      case 5: {
        uint8_t v = 0;
        if (!xio.readInt8(&v)) return false;
        (tag == 4 ? f_.precFrom : f_.precTo) = v;
        return true;
      }
      case 6:
        return xio.readInt32(&f_.utc.days);
      case 7:
        return xio.readInt32(&f_.utc.seconds);
      case 8:
        return xio.readInt32(&f_.utc.microseconds);
      default:
        return xio.badAttribute();
    }
  });
  if (!bodyRead) return false;
  // The calendar works on instants and zones of its own range only.
  if (!receivedFieldsUsable()) {
    // A value whose conversion failed may hold any fields, and it travels with its row; it
    // arrives as a default value that keeps its status. Fields that a usable value cannot have
    // are refused.
    if (!isNull()) return xio.badType();
    // Assigning the fields alone keeps the status just read, which operator= would overwrite.
    f_ = DateTime().f_;
    return true;
  }
  f_.computeFields();
  return true;
}

namespace {
[[maybe_unused]] const Class& dateTimeClass = DateTime::desc();
}  // namespace
