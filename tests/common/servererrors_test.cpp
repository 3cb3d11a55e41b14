/*
 * Checks the fixed statuses and constants that the server hands out by enumerator or index: their
 * codes, texts and values, and how they behave as shared objects. serverError gives an
 * ErrorStatus, while serverconst::number, text and unread give references to Datum objects, so the
 * tests compare addresses as well as contents. The last test sends such constants through
 * writeXIOMessage and readXIOMessage to see that object identity, not equality, decides what
 * arrives as one object.
 */
#include "common/servererrors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "object/ref.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// The assertions after the loop show how a code word splits up. In 0x40250001 the low 16 bits give
// error id 1, bit 16 is the internal flag, and the bits above it give the facility: 0x25 shifted
// right once is 18. The leading hex digit matches the severity, 1 for 0x1024000A and 7 for
// 0x70240009.
TEST(ServerErrors, EveryPrototypeDecodesAsItsCodeWord) {
  struct Case {
    ServerError error;
    uint32_t code;
    const char* message;  // how the message ends (an internal one begins with the support text)
  };
  const Case cases[] = {
      {ServerError::unknownDataType, 0x40240002, "Unknown data type."},
      {ServerError::invalidRequest, 0x40250001, "Invalid request to server."},
      {ServerError::cursorNotFound, 0x40240005, "Cursor not found with given name."},
      {ServerError::cursorNotAllocated, 0x40240006, "Cursor number not currently allocated."},
      {ServerError::noMoreCursors, 0x40240004, "No more database cursors available."},
      {ServerError::functionNotImplemented, 0x40250007, "Function not implemented."},
      {ServerError::noMoreResultSets, 0x10240008, "No more result sets available."},
      {ServerError::capsuleCreationFailed, 0x70240009, "Database capsule creation failed."},
      {ServerError::endOfData, 0x1024000A, "End of data encountered."},
      {ServerError::fetchSameAsLastRefused, 0x4024000B,
       "Cursor could not honor a FETCH_SAME_AS_LAST request."},
      {ServerError::argumentOutOfRange, 0x4024002D, "Argument value out of range."},
      {ServerError::valueNotAvailable, 0x4024002E, "The requested value is not available."},
      {ServerError::outOfSequenceRequest, 0x4024002F, "Out of sequence request."},
      {ServerError::oldRequest, 0x40240032, "in the parameter field of this VANE/Config entry."},
      {ServerError::dataTruncated, 0x30260004, "Data truncated entering or leaving the database."},
      {ServerError::functionNotSupported, 0x40260019,
       "The server does not support the requested function."},
      {ServerError::featureNotProvided, 0x40260021,
       "The Qd/ODBC server or the underlying database do not provide the requested feature."},
      {ServerError::outputParametersUnsupported, 0x40260034,
       "The underlying database does not provide support for output parameters."},
      {ServerError::invalidParameterType, 0x40260026,
       "An invalid parameter type has been specified."},
      {ServerError::dataItemAccessFailed, 0x40260036,
       "The database reported an error when attempting to access this data item."},
      {ServerError::operationInapplicable, 0x40260012,
       "The requested operation was inapplicable to the specified cursor."},
      {ServerError::isolationLevelLocked, 0x40260048,
       "The transaction isolation level cannot be changed during an open transaction."},
  };
  for (const Case& c : cases) {
    const ErrorStatus& status = serverError(c.error);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(status.code(), c.code);
    // The expected name is derived from the table's code, not from the status, so a status with a
    // wrong facility cannot confirm itself.
    const bool dazovuda = statuscode::facility(c.code) == DAZOVUDA;
    EXPECT_STREQ(status.facilityName(), dazovuda ? "DAZOVUDA" : "DBCAPERR");
    EXPECT_TRUE(status.isNull());
    EXPECT_EQ(status.externError(), 0);
    EXPECT_TRUE(std::string(status.message()).ends_with(c.message)) << status.message();
    // Exactly the messages with the internal marker have the internal flag.
    EXPECT_EQ(status.isInternal(), std::string(status.message()).starts_with("Internal error."));
  }
  EXPECT_TRUE(serverError(ServerError::invalidRequest).isInternal());
  EXPECT_EQ(serverError(ServerError::invalidRequest).facilityNumber(), 18);
  EXPECT_EQ(serverError(ServerError::invalidRequest).errorId(), 1);
  EXPECT_FALSE(serverError(ServerError::unknownDataType).isInternal());
  EXPECT_EQ(serverError(ServerError::endOfData).severity(), 1);
  EXPECT_EQ(serverError(ServerError::noMoreResultSets).severity(), 1);
  EXPECT_EQ(serverError(ServerError::dataTruncated).severity(), 3);
  EXPECT_FALSE(serverError(ServerError::dataTruncated).isFailure());
  EXPECT_EQ(serverError(ServerError::capsuleCreationFailed).severity(), 7);
}

TEST(ServerConstants, ValuesAndOneObjectPerReader) {
  struct NumberCase {
    ServerNumber constant;
    int32_t value;
  };
  const NumberCase numbers[] = {
      {ServerNumber::completionCommitted, 1}, {ServerNumber::completionNotCommitted, 0},
      {ServerNumber::numericRadix, 10},       {ServerNumber::varcharTypeCode, 12},
      {ServerNumber::smallintDescB, 4},       {ServerNumber::integerDescB, 2},
      {ServerNumber::defaultPacketSize, 4096}, {ServerNumber::defaultTxnIsolation, 2},
      {ServerNumber::defaultSimulateCursor, 2},
  };
  for (const NumberCase& c : numbers)
    EXPECT_EQ(serverconst::number(c.constant).asInt32(), c.value);
  EXPECT_STREQ(serverconst::text(ServerText::doubledLiteralQuote).chars(), "''");
  EXPECT_STREQ(serverconst::text(ServerText::doubledNameQuote).chars(), "\"\"");
  EXPECT_STREQ(serverconst::text(ServerText::matchAllPattern).chars(), "%");

  // Collects addresses, so equal values in different objects count separately, while one object
  // handed out for two constants would lower the total.
  std::set<const Datum*> distinct;
  // Walks the raw enumerator values from 0, so the enum must have no gaps, and an enumerator added
  // after defaultSimulateCursor is not visited until this bound moves. The text loop depends on
  // nameUnderscore in the same way.
  for (int i = 0; i <= static_cast<int>(ServerNumber::defaultSimulateCursor); ++i)
    distinct.insert(&serverconst::number(static_cast<ServerNumber>(i)));
  for (int i = 0; i <= static_cast<int>(ServerText::nameUnderscore); ++i)
    distinct.insert(&serverconst::text(static_cast<ServerText>(i)));
  for (uint32_t i = 0; i < serverconst::kUnreadCount; ++i) distinct.insert(&serverconst::unread(i));
  // The sum of the three ranges, to be updated whenever a constant is added or removed.
  EXPECT_EQ(distinct.size(), 78u);
}

// These constants are reached by position alone, so inserting or moving one shifts those behind
// it; the sampled positions are there to catch that.
TEST(ServerConstants, UnreadOnesKeepTheUnitOrder) {
  EXPECT_EQ(serverconst::unread(0).asInt32(), 2);
  // The cast to Text is unchecked: if a number moved to this index, chars() would be called on an
  // object of the wrong type.
  EXPECT_STREQ(static_cast<Text&>(serverconst::unread(3)).chars(), "CHAR");
  EXPECT_STREQ(static_cast<Text&>(serverconst::unread(6)).chars(), "LONG VARCHAR");
  EXPECT_EQ(serverconst::unread(31).asInt32(), -4);
  EXPECT_STREQ(static_cast<Text&>(serverconst::unread(34)).chars(), "$TABLE_TYPE$");
  EXPECT_EQ(serverconst::unread(40).asInt32(), 1);
}

TEST(ServerConstants, SurviveReleases) {
  Text& empty = serverconst::text(ServerText::emptyText);
  EXPECT_EQ(empty.getLength(), 0u);
  EXPECT_FALSE(empty.isNull());
  // Releases do not count down on this object: after a thousand of them the count still reads -1,
  // and the text stays readable.
  for (int i = 0; i < 1000; ++i) empty.release();
  EXPECT_EQ(empty.refCount(), -1);
  EXPECT_STREQ(empty.chars(), "");
  for (int i = 0; i < 1000; ++i) serverError(ServerError::oldRequest).release();
  EXPECT_EQ(serverError(ServerError::oldRequest).code(), 0x40240032u);
}

// Two readers' equal constants in one message arrive as two objects; one constant stored twice
// arrives as one shared object.
TEST(ServerConstants, EqualConstantsOfTwoReadersTravelAsTwoObjects) {
  Ref<Table> table = Ref<Table>::adopt(new Table(1, 3));
  // Both enumerators have the value 1 but are different objects, and flagSet fills two cells, so
  // the row holds three equal cells from two addresses.
  table->setCell(0, 0, &serverconst::number(ServerNumber::completionCommitted));
  table->setCell(0, 1, &serverconst::number(ServerNumber::flagSet));
  table->setCell(0, 2, &serverconst::number(ServerNumber::flagSet));
  XIOWriteResult written = writeXIOMessage(table.get());
  ASSERT_TRUE(written.ok) << written.statusMessage;
  XIOReadResult read = readXIOMessage(written.bytes);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  // The received table belongs to read.object, so read must outlive this reference.
  const auto& received = static_cast<const Table&>(*read.object);
  // Compares Datum pointers, not values. Merging by value would make this pair equal, and writing
  // each cell on its own would make the next pair differ.
  EXPECT_NE(received.getCell(0, 0), received.getCell(0, 1));
  EXPECT_EQ(received.getCell(0, 1), received.getCell(0, 2));
  EXPECT_EQ(received.getCell(0, 0)->asInt32(), 1);
  EXPECT_EQ(received.getCell(0, 1)->asInt32(), 1);
}

}  // namespace
