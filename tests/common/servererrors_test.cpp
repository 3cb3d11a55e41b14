#include "common/servererrors.h"

#include <gtest/gtest.h>

#include "value/number.h"
#include "value/text.h"

namespace {

TEST(ServerErrors, CodeWordsDecode) {
  struct Case {
    ServerError error;
    uint32_t code;
    int32_t severity;
    uint16_t facility;
    bool internal;
    const char* facilityName;
  };
  const Case cases[] = {
      {ServerError::invalidRequest, 0x40250001, 4, 18, true, "DAZOVUDA"},
      {ServerError::unknownDataType, 0x40240002, 4, 18, false, "DAZOVUDA"},
      {ServerError::endOfData, 0x1024000A, 1, 18, false, "DAZOVUDA"},
      {ServerError::capsuleCreationFailed, 0x70240009, 7, 18, false, "DAZOVUDA"},
      {ServerError::dataTruncated, 0x30260004, 3, 19, false, "DBCAPERR"},
      {ServerError::isolationLevelLocked, 0x40260048, 4, 19, false, "DBCAPERR"},
  };
  for (const Case& c : cases) {
    const ErrorStatus& status = serverError(c.error);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.severity(), c.severity);
    EXPECT_EQ(status.facilityNumber(), c.facility);
    EXPECT_EQ(status.isInternal(), c.internal);
    EXPECT_STREQ(status.facilityName(), c.facilityName);
    EXPECT_TRUE(status.isNull());
    EXPECT_EQ(status.externError(), 0);
  }
  EXPECT_FALSE(serverError(ServerError::endOfData).isFailure());
  EXPECT_FALSE(serverError(ServerError::dataTruncated).isFailure());
  EXPECT_STREQ(serverError(ServerError::cursorNotFound).message(),
               "Cursor not found with given name.");
}

TEST(ServerConstants, ValuesAndSurvivingReleases) {
  EXPECT_EQ(serverconst::zero().asInt32(), 0);
  EXPECT_EQ(serverconst::defaultPacketSize().asInt32(), 4096);
  EXPECT_STREQ(serverconst::twoSingleQuotes().chars(), "''");
  EXPECT_STREQ(serverconst::twoDoubleQuotes().chars(), "\"\"");
  Text& empty = serverconst::emptyText();
  EXPECT_EQ(empty.getLength(), 0u);
  EXPECT_FALSE(empty.isNull());
  for (int i = 0; i < 1000; ++i) empty.release();
  EXPECT_EQ(empty.refCount(), -1);
  for (int i = 0; i < 1000; ++i) serverError(ServerError::oldRequest).release();
  EXPECT_EQ(serverError(ServerError::oldRequest).code(), 0x40240032u);
}

}  // namespace
