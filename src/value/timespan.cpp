// TimeSpan: normalising, adding seconds and comparing spans.
#include "value/timespan.h"

#include <tuple>

void TimeSpan::normalize() {
  int64_t d = days;
  int64_t s = seconds;
  int64_t u = microseconds;
  s += u / kMicrosPerSecond;
  u %= kMicrosPerSecond;
  d += s / kSecondsPerDay;
  s %= kSecondsPerDay;
  // Now |s| < one day and |u| < one second, so the first non-zero number carries the sign of the
  // whole value.
  const int64_t leading = d != 0 ? d : s != 0 ? s : u;
  if (leading < 0) {
    negative = !negative;
    d = -d;
    s = -s;
    u = -u;
  }
  if (u < 0) {
    u += kMicrosPerSecond;
    --s;
  }
  if (s < 0) {
    s += kSecondsPerDay;
    --d;
  }
  days = static_cast<int32_t>(d);
  seconds = static_cast<int32_t>(s);
  microseconds = static_cast<int32_t>(u);
}

void TimeSpan::addSecondsAndNormalize(int64_t n) {
  const int64_t magnitudeChange = negative ? -n : n;
  int64_t s = seconds + magnitudeChange;
  // Fold whole days first so that the seconds stay within 32 bits.
  const int64_t d = days + s / kSecondsPerDay;
  s %= kSecondsPerDay;
  days = static_cast<int32_t>(d);
  seconds = static_cast<int32_t>(s);
  normalize();
}

namespace {
std::tuple<int64_t, int64_t, int64_t> signedParts(const TimeSpan& t) {
  const int64_t sign = t.negative ? -1 : 1;
  return {sign * t.days, sign * t.seconds, sign * t.microseconds};
}
}  // namespace

bool TimeSpan::operator==(const TimeSpan& other) const {
  return signedParts(*this) == signedParts(other);
}

bool TimeSpan::operator<(const TimeSpan& other) const {
  return signedParts(*this) < signedParts(other);
}
