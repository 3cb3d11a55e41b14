// The server's common error statuses and the constant values that the request service, the
// database access and the catalog share. They are one unit because both sets are static objects
// handed out by address to the subsystems above.
#pragma once

#include <cstdint>

#include "object/status.h"

class Datum;
class Number;
class Text;

// The common errors of the request service, the database access and the catalog. Each is one
// static, uncounted ErrorStatus (reads as NULL, facility DAZOVUDA or DBCAPERR, no external code)
// that a function hands out as its result without a new reference.
enum class ServerError : uint8_t {
  unknownDataType,              // 0x40240002 "Unknown data type."
  invalidRequest,               // 0x40250001 "($01$)Invalid request to server."
  cursorNotFound,               // 0x40240005 "Cursor not found with given name."
  cursorNotAllocated,           // 0x40240006 "Cursor number not currently allocated."
  noMoreCursors,                // 0x40240004 "No more database cursors available."
  functionNotImplemented,       // 0x40250007 "($01$)Function not implemented."
  noMoreResultSets,             // 0x10240008 "No more result sets available." (INFO)
  capsuleCreationFailed,        // 0x70240009 "Database capsule creation failed."
  endOfData,                    // 0x1024000A "End of data encountered." (INFO)
  fetchSameAsLastRefused,       // 0x4024000B "Cursor could not honor a FETCH_SAME_AS_LAST ..."
  argumentOutOfRange,           // 0x4024002D "Argument value out of range."
  valueNotAvailable,            // 0x4024002E "The requested value is not available."
  outOfSequenceRequest,         // 0x4024002F "Out of sequence request."
  oldRequest,                   // 0x40240032 "Old request to a Qd/ODBC server. ..."
  dataTruncated,                // 0x30260004 "Data truncated entering or leaving ..." (WARNING)
  functionNotSupported,         // 0x40260019 "The server does not support the requested ..."
  featureNotProvided,           // 0x40260021 "The Qd/ODBC server or the underlying database ..."
  outputParametersUnsupported,  // 0x40260034 "The underlying database does not provide ..."
  invalidParameterType,         // 0x40260026 "An invalid parameter type has been specified."
  dataItemAccessFailed,         // 0x40260036 "The database reported an error when attempting ..."
  operationInapplicable,        // 0x40260012 "The requested operation was inapplicable to ..."
  isolationLevelLocked,         // 0x40260048 "The transaction isolation level cannot be ..."
};

ErrorStatus& serverError(ServerError error);

// The Number constants, one distinct object per reader even where two hold the same value, so
// that each travels as an object of its own in a message.
enum class ServerNumber : uint8_t {
  completionCommitted,     // 1: statement completion of committed work; catalog column count
  completionNotCommitted,  // 0: statement completion of uncommitted work; result descriptions
  integerTypeZero,         // 0: the catalog's column description, ODBC types 4 and 5
  numericRadix,            // 10: the dictionary's radix of numeric columns
  charTypeCode,            // 1: the dictionary's table of type codes, cell 0 (ODBC type 1)
  varcharTypeCode,         // 12: the same table, cell 1 (ODBC type 12)
  smallintDescA,           // 10: the catalog's column description of ODBC type 5
  smallintDescB,           // 4: the same
  smallintDescC,           // 10: the same
  integerDescA,            // 5: the catalog's column description of ODBC type 4
  integerDescB,            // 2: the same
  integerDescC,            // 5: the same
  flagSet,                 // 1: the catalog's column description, a flag that is set
  flagClear,               // 0: the same, a flag that is clear
  descriptionZeroA,        // 0: the catalog's column description (one column)
  descriptionZeroB,        // 0: the catalog's column description (one column)
  statisticsOptionA,       // 1: the dictionary's Statistics procedure call, first option
  statisticsOptionB,       // 1: the same, second option
  defaultAccessMode,       // 0: the capsule's default of option 101
  defaultAutocommit,       // 1: option 102
  defaultPacketSize,       // 4096: option 112
  defaultTxnIsolation,     // 2: option 108
  defaultConcurrency,      // 2: statement option 7, reported by every cursor
  defaultCursorType,       // 0: statement option 6
  defaultNoScan,           // 0: statement option 2
  defaultSimulateCursor,   // 2: statement option 10
};

// The Text constants, one distinct object per reader.
enum class ServerText : uint8_t {
  procArgSeparator,     // ",": between the arguments of catalog-procedure calls
  qualifierSeparator,   // ".": in qualified names the dictionary builds
  nameQuote,            // one double quote: around names and doubled inside them
  doubledNameQuote,     // two double quotes: a double quote inside a quoted name
  emptyText,            // "": the shared empty text (success, not NULL)
  matchAllPattern,      // "%": the search pattern that matches everything
  translatorPeriod,     // ".": the translator's
  literalQuote,         // one single quote: around literals and doubled inside them
  doubledLiteralQuote,  // two single quotes: a single quote inside a literal
  capsuleEmptyDefault,  // "": the capsule's defaults of the current qualifier and other texts
  nameUnderscore,       // "_": in names the translator and the dictionary build
};

namespace serverconst {
// Static and uncounted: any number of holders may keep them without references, and nothing
// changes them.
Number& number(ServerNumber constant);
Text& text(ServerText constant);

// The constants that no reader names, in the unit's order; `index` is below kUnreadCount
// (it is taken modulo the count).
inline constexpr uint32_t kUnreadCount = 41;
Datum& unread(uint32_t index);
}  // namespace serverconst
