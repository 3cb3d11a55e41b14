// DateTime: the SQL date, time and timestamp value and its statuses. Its representation,
// calendar and text forms are in datetimefields.h, calendar.h and datetimetext.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "value/datetimefields.h"
#include "value/datum.h"

// SQL DATE, TIME and TIMESTAMP values: one instant held exactly (Julian day, seconds from its
// noon, microseconds) in UTC and in local time, with the civil fields of the local time, a zone
// and the precision range of the fields the value has. Ordered, converted and streamed by its
// UTC instant. XIO type code 7.
class DateTime : public Datum {
 public:
  // 1 January of year 1, 00:00:00, precision year to second.
  DateTime();
  // A default value with another precision range.
  DateTime(int32_t precFrom, int32_t precTo);
  // `count` seconds (precision year to second) or days (year to day) from the midnight that
  // begins Julian day `epochDay` + 1.
  DateTime(uint32_t count, bool isSeconds, int32_t epochDay);
  // The text forms: see datetimetext.h. The outcome (a warning or "Incorrectly formatted
  // date/time.") is the value's status.
  DateTime(const char* text, const char* fmt, int32_t precFrom, int32_t precTo, int16_t flags);
  // The fields of the precision range (month 1-based, a negative year n counting n BC). Zone
  // hours of -24 keep the default zone.
  DateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second,
           int32_t microsecond, int16_t tzHours, int16_t tzMinutes, int32_t precFrom,
           int32_t precTo, int16_t flags);
  // A Julian date (DateTime::set(double)), precision year to fraction(3).
  explicit DateTime(double julianDate);
  // Every field, with the success status.
  DateTime(const DateTime& other);
  // Every field, and the source's status.
  DateTime& operator=(const DateTime& other);

  // The field constructor's work on this value: the status starts as success, the fields the
  // precision range leaves out are those of a value without a date (a time alone lies on Julian
  // day 0). Answers null on success, else the status it stored.
  Status* setFields(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                    int16_t second, int32_t microsecond, int16_t tzHours, int16_t tzMinutes,
                    int32_t precFrom, int32_t precTo, int16_t flags);
  // Whole days (floored), or seconds, from the midnight that begins Julian day `epochDay` + 1 to
  // the UTC instant: the inverse of the constructor from a count.
  int64_t daysOrSecondsSince(int32_t epochDay, bool inSeconds) const;
  // The name of a precision code: "year" to "second", then for the fractions "fraction(1)" to
  // "fraction(6)" when `digitsNamed`, else "fraction" for code 7 and "fraction(1)" onward from
  // code 8. An empty text for a code outside 1 to 12.
  static const char* precisionName(int32_t code, bool digitsNamed);

  // The current time; null when memory runs out.
  static DateTime* now();
  // Factory of the descriptor: the text with no format, year to second, flags 0.
  static Datum* fromText(const char* text);

  // Blocks come from this thread's list of the class (object/recycledblocks.h).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new DateTime(*this); }
  int32_t compare(const Object& other) const override;
  // The "absolute" text, the day name, the day of the year and the Julian date.
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 7; }
  Object* newForXIO() const override { return new DateTime; }

  // A default value with this value's precision range.
  Datum* newValue() const override;
  int32_t typeRank() const override { return 4; }
  int32_t dataType() const override { return 5; }

  // The Julian date of the instant.
  double asDouble(Status** st = nullptr, const char* fmt = nullptr) const override;
  // Seconds since 1970 (UTC); reports an internal error for a value without a year or outside
  // 1970 to 2033, and answers the number all the same.
  int32_t asInt32(Status** st = nullptr, const char* fmt = nullptr) const override;

  uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const override;
  // `flags` are the datetimeflag bits.
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;

  using Datum::set;
  // Seconds since 1970, taken as unsigned.
  Status* set(uint32_t value, const char* fmt = nullptr) override;
  Status* set(int32_t value, const char* fmt = nullptr) override;
  // A Julian date from 0 to 5373485, to the millisecond.
  Status* set(double value, const char* fmt = nullptr) override;
  // Refused with "Incorrectly formatted date/time.".
  Status* set(float value, const char* fmt = nullptr) override;
  Status* set(uint16_t value, const char* fmt = nullptr) override;
  Status* set(int16_t value, const char* fmt = nullptr) override;
  Status* set(uint8_t value, const char* fmt = nullptr) override;
  Status* set(int8_t value, const char* fmt = nullptr) override;

  // By instant between equal precision ranges; other ranges order by (precFrom, precTo).
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;
  // Equal precision ranges and equal UTC instants.
  bool sameInstant(const DateTime& other) const;

  int16_t getYear() const { return static_cast<int16_t>(f_.year); }
  int16_t getMonth() const { return static_cast<int16_t>(f_.month + 1); }
  int16_t getDay() const { return static_cast<int16_t>(f_.day); }
  int16_t getHour() const { return static_cast<int16_t>(f_.hour); }
  int16_t getMinute() const { return static_cast<int16_t>(f_.minute); }
  int16_t getSecond() const { return static_cast<int16_t>(f_.second); }
  const DateTimeFields& fields() const { return f_; }

 private:
  Status* refuse();
  // Whether fields received from a peer describe an instant this class can compute with.
  bool receivedFieldsUsable() const;

  DateTimeFields f_;
};

// Statuses of the DateTime unit (facility DATUMERR).
// 0x4002000D "Incorrectly formatted date/time."
ErrorStatus& dateTimeFormatStatus();
// 0x4003000E "($01$)Date cannot fit into UNIX seconds post-1970 format."
ErrorStatus& unixSecondsStatus();
// 0x4002000F "The year in this date must be AD."
ErrorStatus& yearMustBeADStatus();
// 0x30020011 "The time part of this date/time has been set to midnight."
ErrorStatus& timeSetToMidnightStatus();
// 0x30020012 "The minutes and seconds parts of this date/time have been set to 0."
ErrorStatus& minutesAndSecondsZeroedStatus();
// 0x30020013 "The seconds part of this date/time has been set to 0."
ErrorStatus& secondsZeroedStatus();

// interface complete
