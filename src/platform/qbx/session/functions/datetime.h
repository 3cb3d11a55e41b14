#pragma once

// DATE and TIME as the engine stores them (ISO text) and as the C structures carry them. A header
// of its own because the SQL functions and the data conversions (pipeline/getdata.cpp) read and
// write the same texts; it stands with the functions, the lower of the two.

#include <string>
#include <string_view>

#include "platform/qbx/interface/qbx.h"

namespace qbx {

// YYYY-MM-DD, optionally followed by "T" or a blank and more; a real Gregorian date of the
// years 1 to 9999. `loose` also takes one-digit months and days.
bool parseDate(std::string_view text, DateStruct* date, bool loose = false);
// HH:MM[:SS[.f]], or the time part of a timestamp; hours 0-23, minutes and seconds 0-59.
bool parseTime(std::string_view text, TimeStruct* time, bool loose = false);
bool validDate(const DateStruct& date);
bool validTime(const TimeStruct& time);
std::string formatDate(const DateStruct& date);
std::string formatTime(const TimeStruct& time);

}  // namespace qbx
