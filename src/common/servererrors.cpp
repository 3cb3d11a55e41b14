#include "common/servererrors.h"

#include <array>
#include <vector>

#include "value/number.h"
#include "value/text.h"

namespace {

struct ServerErrorEntry {
  ServerError error;
  uint32_t code;
  const char* message;
};

// In the order of ServerError.
constexpr std::array kServerErrors = {
    ServerErrorEntry{ServerError::unknownDataType, 0x40240002, "Unknown data type."},
    ServerErrorEntry{ServerError::invalidRequest, 0x40250001, "($01$)Invalid request to server."},
    ServerErrorEntry{ServerError::cursorNotFound, 0x40240005, "Cursor not found with given name."},
    ServerErrorEntry{ServerError::cursorNotAllocated, 0x40240006,
                     "Cursor number not currently allocated."},
    ServerErrorEntry{ServerError::noMoreCursors, 0x40240004, "No more database cursors available."},
    ServerErrorEntry{ServerError::functionNotImplemented, 0x40250007,
                     "($01$)Function not implemented."},
    ServerErrorEntry{ServerError::capsuleCreationFailed, 0x70240009,
                     "Database capsule creation failed."},
    ServerErrorEntry{ServerError::endOfData, 0x1024000A, "End of data encountered."},
    ServerErrorEntry{ServerError::fetchSameAsLastRefused, 0x4024000B,
                     "Cursor could not honor a FETCH_SAME_AS_LAST request."},
    ServerErrorEntry{ServerError::argumentOutOfRange, 0x4024002D, "Argument value out of range."},
    ServerErrorEntry{ServerError::valueNotAvailable, 0x4024002E,
                     "The requested value is not available."},
    ServerErrorEntry{ServerError::outOfSequenceRequest, 0x4024002F, "Out of sequence request."},
    ServerErrorEntry{ServerError::oldRequest, 0x40240032,
                     "Old request to a Qd/ODBC server. This error was probably caused by the "
                     "presence of a -S string (-SODBC, etc.) in the parameter field of this "
                     "VANE/Config entry."},
    ServerErrorEntry{ServerError::dataTruncated, 0x30260004,
                     "Data truncated entering or leaving the database."},
    ServerErrorEntry{ServerError::invalidParameterType, 0x40260026,
                     "An invalid parameter type has been specified."},
    ServerErrorEntry{ServerError::operationInapplicable, 0x40260012,
                     "The requested operation was inapplicable to the specified cursor."},
    ServerErrorEntry{ServerError::isolationLevelLocked, 0x40260048,
                     "The transaction isolation level cannot be changed during an open "
                     "transaction."},
};

constexpr bool entriesInEnumOrder() {
  for (size_t i = 0; i < kServerErrors.size(); ++i)
    if (static_cast<size_t>(kServerErrors[i].error) != i) return false;
  return true;
}
static_assert(entriesInEnumOrder());

const char* facilityName(uint32_t code) {
  return statuscode::facility(code) == DAZOVUDA ? "DAZOVUDA" : "DBCAPERR";
}

std::vector<ErrorStatus> makeServerErrors() {
  std::vector<ErrorStatus> statuses;
  statuses.reserve(kServerErrors.size());
  for (const ServerErrorEntry& entry : kServerErrors)
    statuses.emplace_back(entry.code, true, facilityName(entry.code), entry.message);
  return statuses;
}

}  // namespace

ErrorStatus& serverError(ServerError error) {
  static std::vector<ErrorStatus> statuses = makeServerErrors();
  return statuses[static_cast<size_t>(error)];
}

namespace serverconst {

namespace {

template <int32_t value>
Number& number() {
  static Number constant(value);
  return constant;
}

}  // namespace

Number& zero() { return number<0>(); }
Number& one() { return number<1>(); }
Number& two() { return number<2>(); }
Number& four() { return number<4>(); }
Number& five() { return number<5>(); }
Number& ten() { return number<10>(); }
Number& twelve() { return number<12>(); }
Number& defaultPacketSize() { return number<4096>(); }

Text& comma() {
  static Text constant(",");
  return constant;
}

Text& period() {
  static Text constant(".");
  return constant;
}

Text& doubleQuote() {
  static Text constant("\"");
  return constant;
}

Text& twoDoubleQuotes() {
  static Text constant("\"\"");
  return constant;
}

Text& singleQuote() {
  static Text constant("'");
  return constant;
}

Text& twoSingleQuotes() {
  static Text constant("''");
  return constant;
}

Text& emptyText() {
  static Text constant("");
  return constant;
}

Text& percent() {
  static Text constant("%");
  return constant;
}

Text& underscore() {
  static Text constant("_");
  return constant;
}

}  // namespace serverconst
