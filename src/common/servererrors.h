#pragma once

#include <cstdint>

#include "object/status.h"

class Number;
class Text;

// The common errors of the request service, the database access and the catalog. Each is one
// static, uncounted ErrorStatus (reads as NULL, facility DAZOVUDA or DBCAPERR) that a function
// hands out as its result without a new reference.
enum class ServerError : uint8_t {
  unknownDataType,         // 0x40240002 "Unknown data type."
  invalidRequest,          // 0x40250001 "($01$)Invalid request to server."
  cursorNotFound,          // 0x40240005 "Cursor not found with given name."
  cursorNotAllocated,      // 0x40240006 "Cursor number not currently allocated."
  noMoreCursors,           // 0x40240004 "No more database cursors available."
  functionNotImplemented,  // 0x40250007 "($01$)Function not implemented."
  capsuleCreationFailed,   // 0x70240009 "Database capsule creation failed."
  endOfData,               // 0x1024000A "End of data encountered." (INFO)
  fetchSameAsLastRefused,  // 0x4024000B "Cursor could not honor a FETCH_SAME_AS_LAST request."
  argumentOutOfRange,      // 0x4024002D "Argument value out of range."
  valueNotAvailable,       // 0x4024002E "The requested value is not available."
  outOfSequenceRequest,    // 0x4024002F "Out of sequence request."
  oldRequest,              // 0x40240032 "Old request to a Qd/ODBC server. ..."
  dataTruncated,          // 0x30260004 "Data truncated entering or leaving the database." (WARNING)
  invalidParameterType,   // 0x40260026 "An invalid parameter type has been specified."
  operationInapplicable,  // 0x40260012 "The requested operation was inapplicable to ..."
  isolationLevelLocked,   // 0x40260048 "The transaction isolation level cannot be changed ..."
};

ErrorStatus& serverError(ServerError error);

// The constant values that the server puts into cells and option defaults. They are static and
// uncounted, so any number of holders may keep them without references; nothing changes them.
namespace serverconst {
Number& zero();
Number& one();
Number& two();
Number& four();
Number& five();
Number& ten();
Number& twelve();
Number& defaultPacketSize();  // 4096
Text& comma();                // ","
Text& period();               // "."
Text& doubleQuote();          // one double quote
Text& twoDoubleQuotes();      // what a double quote becomes inside a quoted name
Text& singleQuote();          // one single quote
Text& twoSingleQuotes();      // what a single quote becomes inside a literal
Text& emptyText();            // "" holding the success status (not NULL)
Text& percent();              // "%": the search pattern that matches everything
Text& underscore();           // "_"
}  // namespace serverconst
