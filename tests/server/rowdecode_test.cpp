// The test client's decoder of fetched-row packet streams, on the stream's documented bytes and
// on a batch that the real row stream splits across packets.
#include <gtest/gtest.h>

#include <string>

#include "testclient.h"

namespace {

testclient::RowBatch decode(const std::string& bytes) {
  size_t at = 0;
  return testclient::decodeRows([&](uint8_t* byte) {
    if (at >= bytes.size()) return false;
    *byte = static_cast<uint8_t>(bytes[at++]);
    return true;
  });
}

TEST(RowDecode, DocumentedBatches) {
  const testclient::RowBatch batch =
      decode(std::string("\xBD\x05\x0D\x0D\x00\x02\x00\x05\x07\x00\x00\x00\x42\x61\x62", 15));
  ASSERT_TRUE(batch.ok) << batch.error;
  EXPECT_TRUE(batch.hasLeadingCount);
  EXPECT_EQ(batch.leadingCount, 2);
  EXPECT_TRUE(batch.callerEnd);
  ASSERT_EQ(batch.values.size(), 2u);
  EXPECT_EQ(batch.values[0].text, "7");
  EXPECT_EQ(batch.values[1].text, "ab");
  EXPECT_EQ(testclient::formatRows(batch, 2), "1 rows\n7 | ab\n(end of data)\n");

  const testclient::RowBatch empty = decode(std::string("\xBD\x05\x04\x03\x00", 5));
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_FALSE(empty.hasLeadingCount);
  EXPECT_FALSE(empty.callerEnd);
  EXPECT_TRUE(empty.values.empty());
}

TEST(RowDecode, SplitItemsRecordsAndCutStreams) {
  // An integer split after two bytes (continuation count 2), a warning record before a NULL,
  // then a final record: code, extern code, facility "F", message "m".
  std::string bytes("\xBD\x05", 2);
  bytes += std::string("\x00\x06\x00\x05\x01\x02", 6);
  bytes += std::string("\x16\x22\x00\x02\x00\x03\x04", 7);
  bytes += std::string("\x0F\x04\x00\x00\x30\x00\x00\x00\x00\x01\x46\x01\x6D\x0E", 14);
  bytes += std::string("\x11\x0A\x00\x00\x10\x00\x00\x00\x00\x01\x46\x01\x6D", 13);
  // Flags 0x16: last packet, final record, continuation count; 34 bytes from the flags on.
  const testclient::RowBatch batch = decode(bytes);
  ASSERT_TRUE(batch.ok) << batch.error;
  ASSERT_EQ(batch.values.size(), 2u);
  EXPECT_EQ(batch.values[0].text, std::to_string(0x04030201));
  EXPECT_TRUE(batch.values[1].isNull);
  EXPECT_EQ(batch.values[1].statusCode, 0x30000004u);
  EXPECT_EQ(batch.finalCode, 0x1000000Au);
  EXPECT_EQ(batch.finalMessage, "m");

  EXPECT_FALSE(decode(bytes.substr(0, 12)).ok) << "a stream that ends inside a batch";
  EXPECT_FALSE(decode("\x03\x00").ok) << "no marker";
}

}  // namespace
