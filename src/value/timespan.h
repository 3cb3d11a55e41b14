// TimeSpan: the exact span of days, seconds and microseconds under DateTime and Interval.
#pragma once

#include <cstdint>

// An exact span of days, seconds and microseconds with the sign of the whole span; the three
// numbers are magnitudes once normalised. A DateTime keeps its instant as a span from Julian day
// 0 (seconds counted from the noon that begins the day), a day-time Interval its length.
struct TimeSpan {
  static constexpr int32_t kSecondsPerDay = 86400;
  static constexpr int32_t kMicrosPerSecond = 1000000;

  int32_t days = 0;
  int32_t seconds = 0;
  int32_t microseconds = 0;
  bool negative = false;

  // Brings numbers of any sign into normal form (0 <= seconds < 86400, 0 <= microseconds <
  // 1000000, days >= 0), flipping `negative` when the value lies below zero. The caller keeps
  // the days within 32 bits; the intermediate sums are formed in 64 bits.
  void normalize();
  // Add n seconds to (or subtract them from) the value of the span, then normalise. An instant
  // moved by less than a day (a zone offset, the noon origin) needs at most one carry or borrow
  // of a day, which is done in line; any other span takes the general way.
  void addSeconds(int64_t n) {
    if (negative || days <= 0 || days == INT32_MAX || seconds < 0 || seconds >= kSecondsPerDay ||
        microseconds < 0 || microseconds >= kMicrosPerSecond || n <= -kSecondsPerDay ||
        n >= kSecondsPerDay) {
      addSecondsAndNormalize(n);
      return;
    }
    seconds += static_cast<int32_t>(n);
    if (seconds >= kSecondsPerDay) {
      seconds -= kSecondsPerDay;
      ++days;
    } else if (seconds < 0) {
      seconds += kSecondsPerDay;
      --days;
    }
  }
  void subtractSeconds(int64_t n) { addSeconds(-n); }

  // Compare the signed values; a negative zero equals a positive zero.
  bool operator==(const TimeSpan& other) const;
  bool operator<(const TimeSpan& other) const;
  bool operator>(const TimeSpan& other) const { return other < *this; }

 private:
  void addSecondsAndNormalize(int64_t n);
};
