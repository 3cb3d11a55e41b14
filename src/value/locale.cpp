// Locale: the built-in "C" conventions, the process time zone, the current locale and the
// refresh of a unit's copy.
#include "value/locale.h"

#include <cstring>
#include <ctime>

namespace {

// Holds the process-wide Locale pointer and gives out copies of its convention groups. A getter
// builds the record first when it is not loaded, then copies one group into the caller's struct.
// UnitConventions::refresh pulls the groups named in its mask through those getters and remembers
// the pointer they came from, so a repeated refresh against the same locale ends at a pointer
// comparison.
constinit Locale* current = nullptr;

// The process time zone as the C runtime keeps it, with "GMT" as the standard zone's name.
TimeZoneConventions processTimeZone() {
  // Must come first: it fills the C runtime's timezone and tzname, which are read below.
  tzset();
  TimeZoneConventions zone;
  zone.timeZoneMode = 0;
  zone.timeZoneSeconds = static_cast<int32_t>(timezone);
  zone.timeZoneHours = static_cast<int16_t>(zone.timeZoneSeconds / 3600);
  // Both parts carry the sign of the offset, which counts seconds west of UTC. 12600 gives 3 hours
  // and 210 - 180 = 30 minutes; -19800 gives -5 and -330 + 300 = -30.
  zone.timeZoneMinutes = static_cast<int16_t>(zone.timeZoneSeconds / 60 - zone.timeZoneHours * 60);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A negative tm_isdst means the daylight state is unknown and counts as standard time.
  zone.daylight = static_cast<int16_t>(local.tm_isdst > 0);
  zone.standardZoneName.assign("GMT");
  zone.zoneName.assign(tzname[zone.daylight ? 1 : 0]);
  return zone;
}

template <class Group>
int32_t copyOut(const Group& group, Group* out) {
  if (!out) return Locale::kNullDestination;
  *out = group;
  return Locale::kOk;
}

}  // namespace

void Locale::setC() {
  loaded = 1;
  number = -2;
  name.assign(1, 'C');
  date = DateConventions{};
  time = TimeConventions{};
  currency = CurrencyConventions{};
}

void Locale::build() {
  // Also marks the record as loaded, so the getters do not build it again. The zone is not part of
  // setC: a record filled by setC alone keeps the zone it had.
  setC();
  zone = processTimeZone();
}

int32_t Locale::getDateConventions(DateConventions* out) {
  if (!loaded) build();
  return copyOut(date, out);
}

int32_t Locale::getTimeConventions(TimeConventions* out) {
  if (!loaded) build();
  return copyOut(time, out);
}

int32_t Locale::getNumberConventions(NumberConventions* out) {
  if (!loaded) build();
  return copyOut(currency.number, out);
}

int32_t Locale::getCurrencyConventions(CurrencyConventions* out) {
  if (!loaded) build();
  return copyOut(currency, out);
}

int32_t Locale::getTimeZone(TimeZoneConventions* out) {
  if (!loaded) build();
  return copyOut(zone, out);
}

Locale* currentLocale() { return current; }

void setCurrentLocale(Locale* locale) {
  delete current;
  current = locale;
}

void UnitConventions::refresh() {
  Locale* locale = currentLocale();
  if (!locale || locale == source_) return;
  if (groups_ & kDateGroup) locale->getDateConventions(&date_);
  if (groups_ & kTimeGroup) locale->getTimeConventions(&time_);
  if (groups_ & kNumberGroup) locale->getNumberConventions(&number_);
  if (groups_ & kCurrencyGroup) locale->getCurrencyConventions(&currency_);
  if (groups_ & kTimeZoneGroup) locale->getTimeZone(&zone_);
  source_ = locale;
}

bool isLocalFormat(const char* fmt) { return !fmt || std::strcmp(fmt, "local") == 0; }
