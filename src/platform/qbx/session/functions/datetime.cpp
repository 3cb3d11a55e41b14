// Reading and writing the engine's DATE and TIME texts, beside their header.

#include "platform/qbx/session/functions/datetime.h"

#include <cstdio>

namespace qbx {

namespace {

// Converts between DATE and TIME texts and their C structures. The parsers move one index through
// the text with digits(), check each separator, and write the caller's structure only after
// validDate or validTime has passed, so a failed parse leaves it untouched. parseTime first tries
// parseDate, to learn whether a date stands before the time.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max digits at text[i].
bool digits(std::string_view text, size_t* i, size_t min, size_t max, int* value) {
  size_t n = 0;
  int v = 0;
  // Stops at `max` even if more digits follow; the caller's separator check then rejects
  // "20245-01-01" at the "5".
  while (*i + n < text.size() && n < max && isDigit(text[*i + n])) {
    v = v * 10 + (text[*i + n] - '0');
    ++n;
  }
  // `i` and `value` are still unchanged here.
  if (n < min) return false;
  *i += n;
  *value = v;
  return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool validDate(const DateStruct& date) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12) return false;
  // February gets its 29th day in 2000 and 2024, but not in 1900, which divides by 100 and not by
  // 400.
  int days = kDays[date.month - 1] + (date.month == 2 && leap(date.year) ? 1 : 0);
  return date.day >= 1 && date.day <= days;
}

bool validTime(const TimeStruct& time) {
  return time.hour <= 23 && time.minute <= 59 && time.second <= 59;
}

bool parseDate(std::string_view text, DateStruct* date, bool loose) {
  size_t i = 0;
  int year = 0, month = 0, day = 0;
  size_t small = loose ? 1 : 2;
  if (!digits(text, &i, loose ? 1 : 4, 4, &year) || i >= text.size() || text[i++] != '-' ||
      !digits(text, &i, small, 2, &month) || i >= text.size() || text[i++] != '-' ||
      !digits(text, &i, small, 2, &day)) {
    return false;
  }
  if (i < text.size() && text[i] != 'T' && text[i] != ' ') return false;
  // At most four digits were read, so the year is no more than 9999 and fits int16_t.
  DateStruct result{static_cast<int16_t>(year), static_cast<uint16_t>(month),
                    static_cast<uint16_t>(day)};
  if (!validDate(result)) return false;
  *date = result;
  return true;
}

bool parseTime(std::string_view text, TimeStruct* time, bool loose) {
  DateStruct ignored{};
  size_t i = 0;
  if (parseDate(text, &ignored, loose)) {
    size_t cut = text.find_first_of("T ");
    // A bare date has no time part and fails.
    if (cut == std::string_view::npos) return false;
    // "2024-03-05 10:20" is cut to "10:20"; `i` is still 0 and fits the new text.
    text = text.substr(cut + 1);
  }
  int hour = 0, minute = 0, second = 0;
  size_t small = loose ? 1 : 2;
  if (!digits(text, &i, small, 2, &hour) || i >= text.size() || text[i++] != ':' ||
      !digits(text, &i, small, 2, &minute)) {
    return false;
  }
  if (i < text.size() && text[i] == ':') {
    ++i;
    // Without this part the seconds stay 0.
    if (!digits(text, &i, small, 2, &second)) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && isDigit(text[i])) ++i;
    }
  }
  // Unlike a date, a time may have nothing after it.
  if (i != text.size()) return false;
  TimeStruct result{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                    static_cast<uint16_t>(second)};
  if (!validTime(result)) return false;
  *time = result;
  return true;
}

std::string formatDate(const DateStruct& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
  return text;
}

std::string formatTime(const TimeStruct& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.hour, time.minute, time.second);
  return text;
}

}  // namespace qbx
