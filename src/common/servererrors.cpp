// The server error prototypes and the shared constants, each table built once on first use.
#include "common/servererrors.h"

#include <array>
#include <deque>
#include <variant>
#include <vector>

#include "value/number.h"
#include "value/text.h"

namespace {

// True when the entry at position i has the enum value i throughout. The accessors below index by
// the enum value without looking at the key, so an entry out of place would hand out the wrong
// constant; checked at compile time, it stops the build instead.
template <class Entries>
constexpr bool inEnumOrder(const Entries& entries) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (static_cast<size_t>(entries[i].key) != i) return false;
  return true;
}

// The key serves only the compile-time order check; at run time an entry is found by its position.
// The message must be a string that outlives the program's use of it, as the literals here do.
struct ServerErrorEntry {
  ServerError key;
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
    ServerErrorEntry{ServerError::noMoreResultSets, 0x10240008, "No more result sets available."},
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
    ServerErrorEntry{ServerError::functionNotSupported, 0x40260019,
                     "The server does not support the requested function."},
    ServerErrorEntry{ServerError::featureNotProvided, 0x40260021,
                     "The Qd/ODBC server or the underlying database do not provide the requested "
                     "feature."},
    ServerErrorEntry{ServerError::outputParametersUnsupported, 0x40260034,
                     "The underlying database does not provide support for output parameters."},
    ServerErrorEntry{ServerError::invalidParameterType, 0x40260026,
                     "An invalid parameter type has been specified."},
    ServerErrorEntry{ServerError::dataItemAccessFailed, 0x40260036,
                     "The database reported an error when attempting to access this data item."},
    ServerErrorEntry{ServerError::operationInapplicable, 0x40260012,
                     "The requested operation was inapplicable to the specified cursor."},
    ServerErrorEntry{ServerError::isolationLevelLocked, 0x40260048,
                     "The transaction isolation level cannot be changed during an open "
                     "transaction."},
};

// A new error has to go to the same place in the enum and in this table.
static_assert(inEnumOrder(kServerErrors));
// The order check cannot see entries missing at the end of the table, so the count is held as
// well; it changes with each error added or removed.
static_assert(kServerErrors.size() == 22);

// Every code outside the DAZOVUDA facility is named DBCAPERR, so an entry of a third facility
// needs a case of its own here.
const char* facilityName(uint32_t code) {
  return statuscode::facility(code) == DAZOVUDA ? "DAZOVUDA" : "DBCAPERR";
}

// Reserved before the statuses are made in place, so they never move: holders keep addresses.
std::vector<ErrorStatus> makeServerErrors() {
  std::vector<ErrorStatus> statuses;
  statuses.reserve(kServerErrors.size());
  for (const ServerErrorEntry& entry : kServerErrors)
    statuses.emplace_back(entry.code, true, facilityName(entry.code), entry.message);
  // Returning the vector hands over its buffer or builds it in the caller's place; either way the
  // statuses stay at their addresses.
  return statuses;
}

struct NumberEntry {
  ServerNumber key;
  int32_t value;
};

// Entries of equal value still become separate Number objects: completionNotCommitted and
// integerTypeZero are both 0 but have different addresses. The position decides what is found, so
// numericRadix, the entry at index 3, answers 10.
constexpr std::array kNumbers = {
    NumberEntry{ServerNumber::completionCommitted, 1},
    NumberEntry{ServerNumber::completionNotCommitted, 0},
    NumberEntry{ServerNumber::integerTypeZero, 0},
    NumberEntry{ServerNumber::numericRadix, 10},
    NumberEntry{ServerNumber::charTypeCode, 1},
    NumberEntry{ServerNumber::varcharTypeCode, 12},
    NumberEntry{ServerNumber::smallintDescA, 10},
    NumberEntry{ServerNumber::smallintDescB, 4},
    NumberEntry{ServerNumber::smallintDescC, 10},
    NumberEntry{ServerNumber::integerDescA, 5},
    NumberEntry{ServerNumber::integerDescB, 2},
    NumberEntry{ServerNumber::integerDescC, 5},
    NumberEntry{ServerNumber::flagSet, 1},
    NumberEntry{ServerNumber::flagClear, 0},
    NumberEntry{ServerNumber::descriptionZeroA, 0},
    NumberEntry{ServerNumber::descriptionZeroB, 0},
    NumberEntry{ServerNumber::statisticsOptionA, 1},
    NumberEntry{ServerNumber::statisticsOptionB, 1},
    NumberEntry{ServerNumber::defaultAccessMode, 0},
    NumberEntry{ServerNumber::defaultAutocommit, 1},
    NumberEntry{ServerNumber::defaultPacketSize, 4096},
    NumberEntry{ServerNumber::defaultTxnIsolation, 2},
    NumberEntry{ServerNumber::defaultConcurrency, 2},
    NumberEntry{ServerNumber::defaultCursorType, 0},
    NumberEntry{ServerNumber::defaultNoScan, 0},
    NumberEntry{ServerNumber::defaultSimulateCursor, 2},
};
static_assert(inEnumOrder(kNumbers));

struct TextEntry {
  ServerText key;
  const char* value;
};

// As with the numbers, each entry becomes an object of its own even where the characters repeat,
// as "." does for qualifierSeparator and translatorPeriod.
constexpr std::array kTexts = {
    TextEntry{ServerText::procArgSeparator, ","},
    TextEntry{ServerText::qualifierSeparator, "."},
    TextEntry{ServerText::nameQuote, "\""},
    TextEntry{ServerText::doubledNameQuote, "\"\""},
    TextEntry{ServerText::emptyText, ""},
    TextEntry{ServerText::matchAllPattern, "%"},
    TextEntry{ServerText::translatorPeriod, "."},
    TextEntry{ServerText::literalQuote, "'"},
    TextEntry{ServerText::doubledLiteralQuote, "''"},
    TextEntry{ServerText::capsuleEmptyDefault, ""},
    TextEntry{ServerText::nameUnderscore, "_"},
};
static_assert(inEnumOrder(kTexts));

// A number, or a text.
using UnreadEntry = std::variant<int32_t, const char*>;

// These constants have no enum; their index is their only name, so an insertion or removal shifts
// all that follow. More entries than kUnreadCount fail to compile, but missing ones at the end
// would silently become the number 0.
constexpr std::array<UnreadEntry, serverconst::kUnreadCount> kUnread = {
    2,  3,  1,  "CHAR", "VARCHAR", -1, "LONG VARCHAR", 4,  5,  9,  6,  10, 10,  10,
    6,  8,  8,  11,     16,        7,  4,              7,  0,  13, 6,  8,  15,  0,
    22, 3,  -3, -4,     "$",       ".*", "$TABLE_TYPE$", "YES", 2, 3, 0, 8, 1,
};

// The constants live in deques, which make their elements in place and never move them; made
// in place they are not made by operator new, so they are uncounted.
template <class Value, class Entries>
std::deque<Value> makeConstants(const Entries& entries) {
  // Reads only the value of each entry and keeps the table's order, which makes the enum value the
  // index into the deque. Moving the deque out on return does not move its elements.
  std::deque<Value> values;
  for (const auto& entry : entries) values.emplace_back(entry.value);
  return values;
}

// The pointers in inOrder lead into the two deques beside it. The struct may therefore be moved
// but not copied: a copy's pointers would still lead to the elements of the original.
struct UnreadConstants {
  std::deque<Number> numbers;
  std::deque<Text> texts;
  std::vector<Datum*> inOrder;
};

// Sorts the entries by type into two deques while inOrder keeps their common order. Entry 3,
// "CHAR", is the first text, so inOrder[3] points to texts[0]; entry 5, -1, is the fourth number,
// so inOrder[5] points to numbers[3].
UnreadConstants makeUnread() {
  UnreadConstants made;
  for (const UnreadEntry& entry : kUnread) {
    if (const auto* number = std::get_if<int32_t>(&entry)) {
      // The address can be taken while the deque is still growing, because adding at the end of a
      // deque leaves references to its elements valid. A vector of values would not allow this.
      made.inOrder.push_back(&made.numbers.emplace_back(*number));
    } else {
      made.inOrder.push_back(&made.texts.emplace_back(std::get<const char*>(entry)));
    }
  }
  return made;
}

}  // namespace

// The first call builds all the statuses, once even when threads arrive together. Every caller
// gets the same object for an error, and the enum value is not checked against the table's size.
ErrorStatus& serverError(ServerError error) {
  static std::vector<ErrorStatus> statuses = makeServerErrors();
  return statuses[static_cast<size_t>(error)];
}

namespace serverconst {

// The Number is shared by all who ask for this constant, so a status or value set on it would show
// everywhere; a caller that needs to change one makes its own.
Number& number(ServerNumber constant) {
  static std::deque<Number> numbers = makeConstants<Number>(kNumbers);
  return numbers[static_cast<size_t>(constant)];
}

Text& text(ServerText constant) {
  static std::deque<Text> texts = makeConstants<Text>(kTexts);
  return texts[static_cast<size_t>(constant)];
}

// An index past the end wraps round instead of failing: kUnreadCount answers entry 0 again. The
// answer may be a Number or a Text, so the caller has to know or test which.
Datum& unread(uint32_t index) {
  static UnreadConstants constants = makeUnread();
  return *constants.inOrder[index % kUnreadCount];
}

}  // namespace serverconst
