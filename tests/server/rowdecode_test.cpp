// The test client's decoder of fetched-row packet streams, on the stream's documented bytes and
// on a batch that the real row stream splits across packets; and the client's reading of
// batches and answers that arrive together on its socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "testclient.h"
#include "transport/rowstream.h"
#include "value/nildatum.h"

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

// The shortest form that reads back as the same value, which the client shows.
template <class Floating>
std::string streamed(Floating value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

constexpr double kDoubles[] = {0.1,
                               -0.0,
                               1e-5,
                               123456.5,
                               1234567.0,
                               1e300,
                               -2.5e-300,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};

// Batches as the server's row stream writes them: rows of (integer, double, 40-character
// text, float, NULL), `rows` to a batch.
std::vector<uint8_t> streamedBatches(const std::vector<int32_t>& batches) {
  auto owned = std::make_unique<MemoryTransport>();
  MemoryTransport& memory = *owned;
  XIO channel(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  RowStream* made = nullptr;
  RowStream::create(&made, &channel);
  std::unique_ptr<RowStream> stream(made);
  const std::string text(40, 't');
  int32_t row = 0;
  for (size_t batch = 0; batch < batches.size(); ++batch) {
    stream->begin(0xFFFF);
    for (const int32_t end = row + batches[batch]; row < end; ++row) {
      stream->putLong(nullptr, row);
      stream->putDouble(nullptr, kDoubles[row % std::size(kDoubles)]);
      stream->putText(nullptr, reinterpret_cast<const uint8_t*>(text.data()), 40);
      stream->putFloat(nullptr, static_cast<float>(row) / 8);
      stream->putNull(nullptr);
    }
    stream->end(nullptr, batch + 1 == batches.size());
  }
  return memory.sentBytes();
}

// The values of rows [first, first + count) as the client must show them.
void expectRows(const testclient::RowBatch& batch, int32_t first, int32_t count) {
  ASSERT_TRUE(batch.ok) << batch.error;
  ASSERT_EQ(batch.values.size(), static_cast<size_t>(count) * 5);
  for (int32_t row = first, at = 0; row < first + count; ++row, at += 5) {
    ASSERT_EQ(batch.values[at].text, std::to_string(row));
    ASSERT_EQ(batch.values[at + 1].text, streamed(kDoubles[row % std::size(kDoubles)]));
    ASSERT_EQ(batch.values[at + 2].text, std::string(40, 't'));
    ASSERT_EQ(batch.values[at + 3].text, streamed(static_cast<float>(row) / 8));
    ASSERT_TRUE(batch.values[at + 4].isNull);
  }
}

TEST(RowDecode, ABatchOfManyPacketsKeepsEveryValueAndItsPrintedForm) {
  const std::vector<uint8_t> bytes = streamedBatches({3000});
  ASSERT_GT(bytes.size(), 20u * 4096) << "items split across many packets";
  size_t at = 0;
  const testclient::RowBatch batch = testclient::decodeRows([&](uint8_t* byte) {
    if (at >= bytes.size()) return false;
    *byte = bytes[at++];
    return true;
  });
  expectRows(batch, 0, 3000);
  EXPECT_TRUE(batch.callerEnd);
}

// A server's bytes as one peer write, so that the client finds several answers in one read.
class ClientReadingAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    client_ = std::make_unique<testclient::Client>(ends_[0]);
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    ::close(ends_[1]);
  }
  void serve(std::vector<uint8_t> bytes) {
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(ends_[1], bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) return;
        at += static_cast<size_t>(wrote);
      }
    });
  }
  static void append(std::vector<uint8_t>* to, const std::vector<uint8_t>& bytes) {
    to->insert(to->end(), bytes.begin(), bytes.end());
  }
  // The sync token, a success status and a NilDatum result.
  static std::vector<uint8_t> answer() {
    std::vector<uint8_t> bytes{testclient::kSyncToken};
    append(&bytes, writeXIOMessage(&successStatus()).bytes);
    append(&bytes, writeXIOMessage(&nilDatum()).bytes);
    return bytes;
  }

  int ends_[2] = {-1, -1};
  std::unique_ptr<testclient::Client> client_;
  std::thread writer_;
};

TEST_F(ClientReadingAhead, AnswersAndBatchesThatArriveTogetherAreEachReadWhole) {
  // An answer whose channel reads ahead into the first batch, two batches that the row reader
  // reads past, and an answer after them.
  std::vector<uint8_t> bytes = answer();
  append(&bytes, streamedBatches({1500, 7}));
  append(&bytes, answer());
  serve(bytes);

  const testclient::Response first = client_->readResponse(10000);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.status->severity(), 0);
  const testclient::RowBatch one = client_->readRows();
  expectRows(one, 0, 1500);
  EXPECT_FALSE(one.callerEnd);
  const testclient::RowBatch two = client_->readRows();
  expectRows(two, 1500, 7);
  EXPECT_TRUE(two.callerEnd);
  const testclient::Response last = client_->readResponse(10000);
  ASSERT_TRUE(last.ok) << last.error;
  EXPECT_TRUE(last.result && static_cast<const Datum*>(last.result.get())->isNil());
}

TEST_F(ClientReadingAhead, ABatchReadAgainHoldsOnlyItsOwnValues) {
  // Two batches, then one of five integers whose last value stands where the batches before
  // had a NULL, then a status and its result instead of rows.
  std::vector<uint8_t> bytes = streamedBatches({1500, 7});
  append(&bytes, {0xBD, 0x05, 0x0D, 0x1E, 0x00, 0x01, 0x00});
  for (uint8_t value = 1; value <= 5; ++value) append(&bytes, {0x05, value, 0x00, 0x00, 0x00});
  append(&bytes, writeXIOMessage(&successStatus()).bytes);
  append(&bytes, writeXIOMessage(&nilDatum()).bytes);
  serve(bytes);

  testclient::RowBatch batch;
  client_->readRowsInto(&batch);
  expectRows(batch, 0, 1500);
  client_->readRowsInto(&batch);
  expectRows(batch, 1500, 7);
  client_->readRowsInto(&batch);
  ASSERT_TRUE(batch.ok) << batch.error;
  ASSERT_EQ(batch.values.size(), 5u);
  for (size_t at = 0; at < 5; ++at) {
    EXPECT_EQ(batch.values[at].text, std::to_string(at + 1));
    EXPECT_FALSE(batch.values[at].isNull);
    EXPECT_EQ(batch.values[at].statusCode, 0u);
  }
  client_->readRowsInto(&batch);
  EXPECT_FALSE(batch.ok);
  EXPECT_TRUE(batch.values.empty());
  ASSERT_TRUE(batch.status);
  EXPECT_EQ(batch.status->severity(), 0);
}

}  // namespace
