// Data conversion between SQLite values and the C types: SQLGetData (the call and the row's
// whole read) with truncation and continuation, the binding of input parameters, and the writing
// of output parameters. A file of its own because the execute, the fetch and the procedures all
// convert through it.

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qbx/session/functions/datetime.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/getdata.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

namespace {

constexpr int32_t kNativeTruncated = 950070;
constexpr int32_t kNativeRange = 950061;
constexpr int32_t kNativeNotNumeric = 950062;
constexpr int32_t kNativeBadDateTime = 950063;
constexpr int32_t kNativeBadDateInput = 950064;
constexpr int32_t kNativeBadNumberInput = 950065;

std::string_view trimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// A whole numeric text: an integer when it is one, else a double.
bool parseNumber(std::string_view text, bool* isInteger, int64_t* integer, double* real) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  std::string copy(text);
  errno = 0;
  char* end = nullptr;
  long long i = std::strtoll(copy.c_str(), &end, 10);
  if (end == copy.c_str() + copy.size() && errno == 0) {
    *isInteger = true;
    *integer = i;
    *real = static_cast<double>(i);
    return true;
  }
  errno = 0;
  double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || std::isnan(d)) return false;
  // Hexadecimal and infinity spellings are not numbers of SQL.
  if (copy.find_first_of("xXnN") != std::string::npos) return false;
  *isInteger = false;
  *real = d;
  return true;
}

std::string hexText(const char* bytes, int32_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(static_cast<size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    result += kHex[c >> 4];
    result += kHex[c & 15];
  }
  return result;
}

std::string scaledText(double value, int scale) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", scale, value);
  return text;
}

template <class T>
void store(void* buffer, T value) {
  if (buffer != nullptr) std::memcpy(buffer, &value, sizeof value);
}

RETCODE truncated(HSTMT stmt) {
  return post(stmt, "01004", kNativeTruncated, "data truncated", kSuccessWithInfo);
}

RETCODE getCharacters(Statement& s, int column, const CellView& v, char* buffer,
                      int32_t bufferLength, int32_t* indicator) {
  const ColumnDesc& d = s.columns[static_cast<size_t>(column)];
  char digits[64];
  std::string owned;
  std::string_view text;
  switch (v.type) {
    case SQLITE_TEXT: text = std::string_view(v.text, static_cast<size_t>(v.length)); break;
    case SQLITE_INTEGER:
      if (d.scaled && d.scale > 0) {
        owned = scaledText(static_cast<double>(v.integer), d.scale);
        text = owned;
      } else {
        auto result = std::to_chars(digits, digits + sizeof digits, v.integer);
        text = std::string_view(digits, static_cast<size_t>(result.ptr - digits));
      }
      break;
    case SQLITE_FLOAT:
      owned = d.scaled && d.scale >= 0 ? scaledText(v.real, d.scale) : formatNumber(v.real);
      text = owned;
      break;
    case SQLITE_BLOB:
      owned = hexText(v.text, v.length);
      text = owned;
      break;
    default: break;
  }
  int64_t& offset = s.readOffset[static_cast<size_t>(column)];
  if (offset >= 0 && static_cast<size_t>(offset) >= text.size()) return kNoData;
  if (v.type == SQLITE_NULL || (text.empty() && s.conn->emptyNull &&
                                (d.sqlType == kSqlChar || d.sqlType == kSqlVarchar))) {
    if (offset >= 0) return kNoData;
    offset = 0;
    if (indicator != nullptr) *indicator = kNullData;
    return kSuccess;
  }
  size_t from = offset < 0 ? 0 : static_cast<size_t>(offset);
  size_t remaining = text.size() - from;
  if (indicator != nullptr) *indicator = static_cast<int32_t>(remaining);
  size_t room = buffer == nullptr || bufferLength <= 0 ? 0 : static_cast<size_t>(bufferLength) - 1;
  size_t n = std::min(room, remaining);
  if (buffer != nullptr && bufferLength > 0) {
    std::memcpy(buffer, text.data() + from, n);
    buffer[n] = '\0';
  }
  // The record comes before the offset moves: a read that fails for memory leaves the offset
  // where it stood, and its retry hands out the same part.
  const RETCODE rc = n < remaining ? truncated(s.handle) : kSuccess;
  offset = static_cast<int64_t>(from + n);
  return rc;
}

// The value as a number for the numeric C types; false (with a record) when it is none.
bool numericValue(Statement& s, const CellView& v, bool* isInteger, int64_t* integer,
                  double* real) {
  switch (v.type) {
    case SQLITE_INTEGER:
      *isInteger = true;
      *integer = v.integer;
      *real = static_cast<double>(v.integer);
      return true;
    case SQLITE_FLOAT:
      *isInteger = false;
      *real = v.real;
      return true;
    case SQLITE_TEXT:
      if (parseNumber(std::string_view(v.text, static_cast<size_t>(v.length)), isInteger, integer,
                      real)) {
        return true;
      }
      [[fallthrough]];
    default:
      post(s.handle, "22005", kNativeNotNumeric, "the value is not numeric");
      return false;
  }
}

RETCODE getNumber(Statement& s, const CellView& v, int16_t cType, void* buffer,
                  int32_t* indicator) {
  bool isInteger = false;
  int64_t integer = 0;
  double real = 0;
  if (!numericValue(s, v, &isInteger, &integer, &real)) return kError;
  bool clamped = false;
  if (cType == kCLong) {
    int64_t value = isInteger ? integer : 0;
    if (!isInteger) {
      double t = std::trunc(real);
      if (t > INT32_MAX) value = INT64_MAX;
      else if (t < INT32_MIN) value = INT64_MIN;
      else value = static_cast<int64_t>(t);
    }
    if (value > INT32_MAX || value < INT32_MIN) {
      value = value > 0 ? INT32_MAX : INT32_MIN;
      clamped = true;
    }
    store(buffer, static_cast<int32_t>(value));
    if (indicator != nullptr) *indicator = 4;
  } else if (cType == kCDouble) {
    store(buffer, real);
    if (indicator != nullptr) *indicator = 8;
  } else {
    double value = real;
    if (value > FLT_MAX || value < -FLT_MAX) {
      value = value > 0 ? FLT_MAX : -FLT_MAX;
      clamped = true;
    }
    store(buffer, static_cast<float>(value));
    if (indicator != nullptr) *indicator = 4;
  }
  if (clamped) {
    return post(s.handle, "22003", kNativeRange, "numeric value out of range", kSuccessWithInfo);
  }
  return kSuccess;
}

RETCODE getDateTime(Statement& s, const CellView& v, int16_t cType, void* buffer,
                    int32_t* indicator) {
  if (v.type == SQLITE_TEXT) {
    std::string_view text(v.text, static_cast<size_t>(v.length));
    if (trimBlanks(text).empty()) return kSuccess;  // the indicator stays as the caller set it
    if (cType == kCDate) {
      DateStruct date{};
      if (parseDate(text, &date)) {
        store(buffer, date);
        if (indicator != nullptr) *indicator = 6;
        return kSuccess;
      }
    } else {
      TimeStruct time{};
      if (parseTime(text, &time)) {
        store(buffer, time);
        if (indicator != nullptr) *indicator = 6;
        return kSuccess;
      }
    }
  }
  return post(s.handle, "22008", kNativeBadDateTime, "not a valid date or time");
}

}  // namespace

std::string formatNumber(double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, static_cast<size_t>(result.ptr - text));
}

namespace {

// A value read from a buffered row, seen the way takeDirectly reads SQLite's own.
struct BufferedValue {
  const CellView& view;
  int type() const { return view.type; }
  int64_t integer() const { return view.integer; }
  double real() const { return view.real; }
  const char* text() const { return view.text; }
  int32_t length() const { return view.length; }
};

// The current row's value in a live statement, asked of SQLite only for what the C type needs,
// through the column calls: these take the connection's mutex, where one exists, for each
// question. The type is asked before any conversion, as SQLite wants, and takeDirectly reads a
// value of one type only in the form of that type.
struct ColumnCalls {
  sqlite3_stmt* stmt;
  int column;
  int type() const { return sqlite3_column_type(stmt, column); }
  int64_t integer() const { return sqlite3_column_int64(stmt, column); }
  double real() const { return sqlite3_column_double(stmt, column); }
  // The text first, then its length, as SQLite wants them asked.
  const char* text() const {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  }
  int32_t length() const { return sqlite3_column_bytes(stmt, column); }
};

// The same questions asked of the column's value object, found once for all of them: a value
// call is a plain read of the value, where each column call looks the column up again and takes
// and leaves the mutex. Only where unprotectedValuesReadable (sqlitehelp.h) allows it.
struct ValueObject {
  sqlite3_value* value;
  int type() const { return sqlite3_value_type(value); }
  int64_t integer() const { return sqlite3_value_int64(value); }
  double real() const { return sqlite3_value_double(value); }
  const char* text() const { return reinterpret_cast<const char*>(sqlite3_value_text(value)); }
  int32_t length() const { return sqlite3_value_bytes(value); }
};

// The values a fetch loop mostly reads: an integer into int32 without clamping, a number into
// a double, or a first read of a text that fits. False leaves the value to the general path.
template <class Value>
bool takeDirectly(const Value& v, int64_t& offset, int16_t cType, void* buffer,
                  int32_t bufferLength, int32_t* indicator) {
  switch (cType) {
    case kCLong: {
      if (v.type() != SQLITE_INTEGER) return false;
      const int64_t integer = v.integer();
      if (integer > INT32_MAX || integer < INT32_MIN) return false;
      store(buffer, static_cast<int32_t>(integer));
      if (indicator != nullptr) *indicator = 4;
      return true;
    }
    case kCDouble: {
      const int type = v.type();
      if (type == SQLITE_FLOAT) store(buffer, v.real());
      else if (type == SQLITE_INTEGER) store(buffer, static_cast<double>(v.integer()));
      else return false;
      if (indicator != nullptr) *indicator = 8;
      return true;
    }
    case kCChar: {
      if (v.type() != SQLITE_TEXT || offset >= 0 || buffer == nullptr) return false;
      const char* text = v.text();
      const int32_t length = v.length();
      if (length == 0 || length >= bufferLength) return false;
      std::memcpy(buffer, text, static_cast<size_t>(length));
      static_cast<char*>(buffer)[length] = '\0';
      offset = length;
      if (indicator != nullptr) *indicator = length;
      return true;
    }
    default: return false;
  }
}

// The current row of a live statement, read the way its connection allows; the way is chosen
// once for the connection, not asked again for each value.
struct LiveRow {
  sqlite3_stmt* stmt;
  bool valueObjects;
  bool take(int column, int64_t& offset, const ColumnTarget& t) const {
    return valueObjects ? takeDirectly(ValueObject{sqlite3_column_value(stmt, column)}, offset,
                                       t.cType, t.buffer, t.bufferLength, t.indicator)
                        : takeDirectly(ColumnCalls{stmt, column}, offset, t.cType, t.buffer,
                                       t.bufferLength, t.indicator);
  }
};

}  // namespace

RETCODE getColumnData(Statement& s, int column, int16_t cType, void* buffer,
                      int32_t bufferLength, int32_t* indicator) {
  CellView v = s.cell(column);
  if (takeDirectly(BufferedValue{v}, s.readOffset[static_cast<size_t>(column)], cType, buffer,
                   bufferLength, indicator)) {
    return kSuccess;
  }
  if (cType == kCChar) {
    return getCharacters(s, column, v, static_cast<char*>(buffer), bufferLength, indicator);
  }
  if (cType != kCLong && cType != kCDouble && cType != kCFloat && cType != kCDate &&
      cType != kCTime) {
    return post(s.handle, "S1003", 950006, "invalid C type");
  }
  if (v.type == SQLITE_NULL) {
    if (indicator != nullptr) *indicator = kNullData;
    return kSuccess;
  }
  if (cType == kCDate || cType == kCTime) return getDateTime(s, v, cType, buffer, indicator);
  return getNumber(s, v, cType, buffer, indicator);
}

RETCODE Engine::getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer,
                        int32_t bufferLength, int32_t* indicator) {
  Statement& s = *statement(stmt);
  if (!s.onRow) return post(stmt, "24000", 950042, "the statement is not on a row");
  if (column < 1 || static_cast<size_t>(column) > s.columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  if (bufferLength < 0) return post(stmt, "S1090", 950009, "invalid buffer length");
  return getColumnData(s, column - 1, cType, buffer, bufferLength, indicator);
}

// The checks of SQLGetData are made once for the row; every column whose value takes the direct
// way costs the calls its C type needs, asked of the statement itself when its rows are live.
RETCODE Engine::getRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                       int16_t* done) {
  Statement& s = *statement(stmt);
  const bool direct = s.onRow && first >= 1 && first + count - 1 <= std::ssize(s.columns);
  // Asked once: none of the row's values moves the statement or its offsets.
  const LiveRow live{direct && !s.useBuffer ? s.stmt : nullptr, s.conn->valueObjectsReadable};
  int64_t* const offsets = direct ? s.readOffset.data() + (first - 1) : nullptr;
  for (int16_t i = 0; i < count; ++i) {
    const ColumnTarget& t = targets[i];
    const int column = first + i - 1;
    if (direct && t.bufferLength >= 0 &&
        (live.stmt ? live.take(column, offsets[i], t)
                   : takeDirectly(BufferedValue{s.cell(column)}, offsets[i], t.cType, t.buffer,
                                  t.bufferLength, t.indicator))) {
      continue;
    }
    // Only an answer other than plain success posts records, and the row stops there, so no
    // column's records need clearing before the next. The column is counted before it is read,
    // so that one whose read fails for memory is counted too.
    *done = static_cast<int16_t>(i + 1);
    const RETCODE rc =
        getData(stmt, static_cast<int16_t>(column + 1), t.cType, t.buffer, t.bufferLength,
                t.indicator);
    if (rc != kSuccess) return rc;
  }
  *done = std::max<int16_t>(count, 0);
  return kSuccess;
}

namespace {

// A text bound as SQLite's own copy, which may find no memory.
RETCODE bindText(Statement& s, sqlite3_stmt* stmt, int index, std::string_view text) {
  const int rc =
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return rc == SQLITE_OK ? kSuccess : postSqlite(s.handle, sqlite3_db_handle(stmt), rc);
}

}  // namespace

std::optional<std::string_view> boundCharacters(const ParamBinding& b) {
  const int32_t indicator = b.indicator == nullptr ? 0 : *b.indicator;
  const char* bytes = static_cast<const char*>(b.buffer);
  if (indicator == 0 || indicator == kNts) {
    return std::string_view(bytes, b.bufferLength > 0
                                       ? strnlen(bytes, static_cast<size_t>(b.bufferLength))
                                       : std::strlen(bytes));
  }
  if (indicator > 0 && (b.bufferLength == 0 || indicator <= b.bufferLength))
    return std::string_view(bytes, static_cast<size_t>(indicator));
  return std::nullopt;
}

RETCODE bindValue(Statement& s, sqlite3_stmt* stmt, int index, const ParamBinding& b) {
  int32_t indicator = b.indicator == nullptr ? 0 : *b.indicator;
  if (indicator == kNullData || b.buffer == nullptr) {
    sqlite3_bind_null(stmt, index);
    return kSuccess;
  }
  switch (b.cType) {
    case kCChar: {
      const std::optional<std::string_view> characters = boundCharacters(b);
      if (!characters) return post(s.handle, "S1090", 950009, "invalid parameter length");
      const std::string_view text = *characters;
      if (b.sqlType >= kSqlNumeric && b.sqlType <= kSqlDouble) {
        bool isInteger = false;
        int64_t integer = 0;
        double real = 0;
        if (!parseNumber(text, &isInteger, &integer, &real)) {
          return post(s.handle, "22005", kNativeBadNumberInput, "the value is not numeric");
        }
        if (isInteger) sqlite3_bind_int64(stmt, index, integer);
        else sqlite3_bind_double(stmt, index, real);
        return kSuccess;
      }
      if (b.sqlType == kSqlDate || b.sqlType == kSqlTime) {
        DateStruct date{};
        TimeStruct time{};
        bool valid = b.sqlType == kSqlDate ? parseDate(text, &date) && text.size() == 10
                                           : parseTime(text, &time);
        if (!valid) return post(s.handle, "22008", kNativeBadDateInput, "not a valid date or time");
      }
      return bindText(s, stmt, index, text);
    }
    case kCLong: {
      int32_t value = 0;
      std::memcpy(&value, b.buffer, sizeof value);
      sqlite3_bind_int64(stmt, index, value);
      return kSuccess;
    }
    case kCDouble: {
      double value = 0;
      std::memcpy(&value, b.buffer, sizeof value);
      sqlite3_bind_double(stmt, index, value);
      return kSuccess;
    }
    case kCFloat: {
      float value = 0;
      std::memcpy(&value, b.buffer, sizeof value);
      sqlite3_bind_double(stmt, index, value);
      return kSuccess;
    }
    case kCDate: {
      DateStruct date{};
      std::memcpy(&date, b.buffer, sizeof date);
      if (!validDate(date)) return post(s.handle, "22008", kNativeBadDateInput, "not a valid date");
      std::string text = formatDate(date);
      return bindText(s, stmt, index, text);
    }
    case kCTime: {
      TimeStruct time{};
      std::memcpy(&time, b.buffer, sizeof time);
      if (!validTime(time)) return post(s.handle, "22008", kNativeBadDateInput, "not a valid time");
      std::string text = formatTime(time);
      return bindText(s, stmt, index, text);
    }
    default: return post(s.handle, "S1003", 950006, "invalid C type");
  }
}

void writeOutput(const ParamBinding& b, const Cell& value) {
  if (value.type == SQLITE_NULL) {
    if (b.indicator != nullptr) *b.indicator = kNullData;
    return;
  }
  std::string text = value.type == SQLITE_INTEGER ? std::to_string(value.integer)
                     : value.type == SQLITE_FLOAT ? formatNumber(value.real)
                                                  : value.text;
  switch (b.cType) {
    case kCChar:
      putText(text, static_cast<char*>(b.buffer), b.bufferLength, b.indicator);
      return;
    case kCLong:
      store(b.buffer, static_cast<int32_t>(value.type == SQLITE_INTEGER ? value.integer
                                                                         : std::atol(text.c_str())));
      if (b.indicator != nullptr) *b.indicator = 4;
      return;
    case kCDouble:
      store(b.buffer, value.type == SQLITE_FLOAT ? value.real : std::atof(text.c_str()));
      if (b.indicator != nullptr) *b.indicator = 8;
      return;
    default:
      if (b.indicator != nullptr) *b.indicator = kNoTotal;
  }
}

}  // namespace qbx::engine
