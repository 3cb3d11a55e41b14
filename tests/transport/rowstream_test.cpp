// Fetched-row batches compared byte for byte, packet by packet, over a channel whose transport
// records every send: the packets of a batch leave together at its end.
#include "transport/rowstream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "object/status.h"
#include "stream/iobuf.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sends succeed until `sendsBeforeFailure` have been made.
class FailingTransport : public MemoryTransport {
 public:
  explicit FailingTransport(size_t sendsBeforeFailure) : left_(sendsBeforeFailure) {}
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override {
    // The refusal comes before the base class is reached, so a failed send leaves no entry in
    // sends(). The counter stays at zero from then on, which makes each later send fail too, and
    // it is never decremented below zero, where a size_t would wrap.
    if (left_ == 0)
      return Ref<Status>::adopt(ErrorStatus::create(xiostatus::kConnectionFailedLocally, false,
                                                    "XIOERR",
                                                    "Communications connection failed locally.", 32));
    --left_;
    return MemoryTransport::send(bytes, count);
  }

 private:
  size_t left_;
};

// A row stream over a channel with a buffer of `bufferSize` bytes.
struct Batch {
  // The buffer size decides where packets end: the tests that pass 32 get splits after a few
  // values, while the default of 4096 keeps short batches in one packet. A table passed here is
  // applied to the bytes of texts on their way out.
  explicit Batch(int32_t bufferSize = 4096, const uint8_t* outputTable = nullptr,
                 std::unique_ptr<MemoryTransport> owned = std::make_unique<MemoryTransport>()) {
    // The raw pointer has to be taken before the move below, because the channel then owns the
    // transport and `owned` is null. It stays usable for as long as `xio` lives.
    transport = owned.get();
    xio = std::make_unique<XIO>(std::move(owned), XIO::kServerMode, nullptr, outputTable);
    xio->setUpOutput(bufferSize);
    RowStream* made = nullptr;
    // Statuses are compared by address here and throughout: success is one shared object, so
    // another status with the same code would not pass.
    EXPECT_EQ(RowStream::create(&made, xio.get()).get(), &successStatus());
    stream.reset(made);
  }
  const std::vector<Bytes>& sends() const { return transport->sends(); }

  MemoryTransport* transport;
  std::unique_ptr<XIO> xio;
  // Declared after `xio` so that it is destroyed first; the stream was created on that channel and
  // must not outlive it.
  std::unique_ptr<RowStream> stream;
};

// Borrows the string's memory without copying it, so the string must outlive the call that
// receives the pointer.
const uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

Bytes bytesFrom(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The letters repeat every 26 places, so a piece that is lost, doubled or moved by a distance
// other than a multiple of 26 changes the text.
std::string sequence(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// After 0xBD 0x05 comes a flag byte, then a two-byte length that counts from the flag byte on. In
// the first batch that is 3 bytes of header, 2 of leading count, 5 for the integer and 3 for the
// text: 13, or 0x0D.
TEST(RowStream, TheTwoExampleBatches) {
  Batch batch;
  EXPECT_EQ(batch.stream->begin(2), &successStatus());
  batch.stream->putLong(nullptr, 7);
  batch.stream->putText(&successStatus(), bytesOf("ab"), 2);
  EXPECT_EQ(batch.stream->end(&successStatus(), true), &successStatus());
  EXPECT_EQ(batch.sends(), (std::vector<Bytes>{{0xBD, 0x05, 0x0D, 0x0D, 0x00, 0x02, 0x00, 0x05,
                                                0x07, 0x00, 0x00, 0x00, 0x42, 0x61, 0x62}}));

  Batch empty;
  // 0xFFFF means that no leading count is written, and the flag bit 0x01 stays clear. The batch
  // with a count of 0 further down differs: it sets the bit and spends two bytes on the zero.
  empty.stream->begin(0xFFFF);
  empty.stream->end(nullptr, false);
  EXPECT_EQ(empty.sends(), (std::vector<Bytes>{{0xBD, 0x05, 0x04, 0x03, 0x00}}));

  Batch zero;
  zero.stream->begin(0);
  zero.stream->end(nullptr, false);
  EXPECT_EQ(zero.sends(), (std::vector<Bytes>{{0xBD, 0x05, 0x05, 0x05, 0x00, 0x00, 0x00}}));
}

// The items take 5 + 9 + 5 + 4 + 1 + 1 = 25 bytes, and 3 for the header make the length 28.
// Passing true to end() adds 0x08 to the 0x04 that marks the last packet, hence 0x0C.
TEST(RowStream, EveryItemKindInLittleEndian) {
  Batch batch;
  batch.stream->begin(0xFFFF);
  batch.stream->putFloat(nullptr, 1.0f);
  batch.stream->putDouble(nullptr, -2.0);
  batch.stream->putDate(nullptr, 1999, 12, 31);
  batch.stream->putTime(nullptr, 23, 59, 58);
  batch.stream->putNull(nullptr);
  // The null status counts as no status at all: the item is the same single 0x0E as with a null
  // pointer, with no record before it.
  batch.stream->putNull(&nullStatus());
  batch.stream->end(nullptr, true);
  const Bytes items = {0x09, 0x00, 0x00, 0x80, 0x3F, 0x0A, 0, 0, 0, 0, 0, 0, 0x00, 0xC0,
                       0x0B, 0xCF, 0x07, 12,   31,   0x0C, 23, 59, 58, 0x0E, 0x0E};
  EXPECT_EQ(batch.sends(), (std::vector<Bytes>{concat({{0xBD, 0x05, 0x0C, 28, 0x00}, items})}));
}

TEST(RowStream, CountedLengthForms) {
  struct Case {
    uint32_t length;
    Bytes itemHead;
  };
  // Both sides of each change of form are tried. Up to 60 the length is added to the item byte,
  // 0x40 + 60 = 0x7C; 61 to 255 use 0x7D and one byte, 256 uses 0x7E and two, and 65536 uses 0x7F
  // and four, low byte first.
  for (const Case& c : {Case{60, {0x7C}}, Case{61, {0x7D, 61}}, Case{255, {0x7D, 0xFF}},
                        Case{256, {0x7E, 0x00, 0x01}}, Case{65536, {0x7F, 0, 0, 1, 0}}}) {
    Batch batch;
    const std::string text = sequence(c.length);
    batch.stream->begin(0xFFFF);
    batch.stream->putText(nullptr, bytesOf(text), c.length);
    batch.stream->end(nullptr, false);
    Bytes sent = batch.transport->sentBytes();
    // Guards the iterator range below. The 5 skipped bytes are the two opening bytes and the three
    // of the packet header; the batch has no leading count.
    ASSERT_GT(sent.size(), 5 + c.itemHead.size());
    EXPECT_EQ(Bytes(sent.begin() + 5, sent.begin() + 5 + long(c.itemHead.size())), c.itemHead)
        << c.length;
  }
  Batch numeric;
  char digits[] = "3";
  numeric.stream->begin(0xFFFF);
  // Numeric text has a range of item bytes of its own, starting at 0xC0, so one digit gives 0xC1
  // where plain text would give 0x41.
  numeric.stream->putNumericText(nullptr, digits, 1);
  numeric.stream->end(nullptr, false);
  EXPECT_EQ(numeric.transport->sentBytes(), (Bytes{0xBD, 0x05, 0x04, 0x05, 0x00, 0xC1, '3'}));
}

// Texts with their length in the item byte are copied in pieces sized by the length: each
// length from 0 to 60, every text of other letters, must arrive whole and in place.
TEST(RowStream, EveryShortTextArrivesWhole) {
  Batch batch;
  batch.stream->begin(0xFFFF);
  Bytes items;
  for (uint32_t length = 0; length <= 60; ++length) {
    // Dropping the first letter makes each text start with 'b', and the closing 'Z' exposes a last
    // byte that is lost or misplaced. Length 0 yields an empty string, on which back() must not be
    // called.
    std::string text = sequence(length + 1).substr(1);
    if (length > 0) text.back() = 'Z';
    batch.stream->putText(nullptr, bytesOf(text), length);
    items.push_back(static_cast<uint8_t>(0x40 + length));
    items.insert(items.end(), text.begin(), text.end());
  }
  batch.stream->end(nullptr, false);
  // The items add up to 61 item bytes and 1830 letters, so the length is 3 + 1891 = 1894. That
  // stays under the 4096-byte buffer and keeps the whole run in one packet.
  const auto length = static_cast<uint16_t>(3 + items.size());
  EXPECT_EQ(batch.transport->sentBytes(),
            concat({{0xBD, 0x05, 0x04, uint8_t(length & 0xFF), uint8_t(length >> 8)}, items}));
}

TEST(RowStream, AnIntegerSplitAcrossPacketsCarriesAContinuationCount) {
  // A 32-byte buffer: the packet header leaves 27 bytes; a text of 4 and four integers of 5
  // leave 3, so the fifth integer's item byte and two value bytes end the first packet.
  Batch batch(32);
  batch.stream->begin(0xFFFF);
  batch.stream->putText(nullptr, bytesOf("abc"), 3);
  for (int32_t i = 1; i <= 4; ++i) batch.stream->putLong(nullptr, i);
  batch.stream->putLong(nullptr, 0x04030201);
  batch.stream->end(nullptr, false);
  // The length of 30 is the 32-byte buffer less the two opening bytes. The second packet sets 0x10
  // to announce a continuation count, here 2 for the value bytes 0x03 and 0x04 still owed; its
  // length is 3 + 2 + 2 = 7.
  const Bytes first = {0xBD, 0x05, 0x00, 30, 0x00, 0x43, 'a', 'b', 'c', 0x05, 1, 0, 0, 0,
                       0x05, 2,    0,    0,  0,    0x05, 3,   0,   0,   0,   0x05, 4, 0, 0,
                       0,    0x05, 0x01, 0x02};
  EXPECT_EQ(batch.sends(),
            (std::vector<Bytes>{concat({first, {0x14, 0x07, 0x00, 0x02, 0x00, 0x03, 0x04}})}));
}

TEST(RowStream, ALongTextGoesAsADirectPacketUnlessItIsTranslated) {
  const std::string text = sequence(100);
  // 25 bytes fit after the headers; 75 remain, at least twice the buffer: 64 go direct and the
  // last 11 open a packet with that continuation count.
  Batch batch(32);
  batch.stream->begin(0xFFFF);
  batch.stream->putText(nullptr, bytesOf(text), 100);
  batch.stream->end(nullptr, false);
  // The direct packet, flagged 0x20, has a four-byte length that includes its own header: 1 + 4 +
  // 64 = 69. The final packet's length is 3 + 2 + 11 = 16. All three packets still leave in a
  // single send.
  EXPECT_EQ(batch.sends(),
            (std::vector<Bytes>{concat({{0xBD, 0x05, 0x00, 30, 0x00, 0x7D, 100},
                                        bytesFrom(text.substr(0, 25)),
                                        {0x20, 69, 0, 0, 0},
                                        bytesFrom(text.substr(25, 64)),
                                        {0x14, 16, 0x00, 11, 0x00},
                                        bytesFrom(text.substr(89))})}));

  // Translated, the text is split over ordinary packets; the packet after a split with 75
  // bytes still to come (twice the buffer or more) carries no continuation count.
  std::array<uint8_t, 256> upper;
  // Starts as the identity table, so only the lower-case letters change when a text is translated.
  std::iota(upper.begin(), upper.end(), uint8_t{0});
  for (int c = 'a'; c <= 'z'; ++c) upper[size_t(c)] = uint8_t(c - 'a' + 'A');
  Batch translated(32, upper.data());
  translated.stream->begin(0xFFFF);
  translated.stream->putText(nullptr, bytesOf(text), 100);
  translated.stream->end(nullptr, false);
  std::string shouted = text;
  for (char& c : shouted) c = char(upper[uint8_t(c)]);
  // The second packet has no count and so holds 32 - 3 = 29 letters. After it 46 remain, less than
  // 64, so the third packet carries that count and only 27 letters. The last 19 give a length of 3
  // + 2 + 19 = 24.
  EXPECT_EQ(translated.sends(),
            (std::vector<Bytes>{concat({{0xBD, 0x05, 0x00, 30, 0x00, 0x7D, 100},
                                        bytesFrom(shouted.substr(0, 25)),
                                        {0x00, 32, 0x00},
                                        bytesFrom(shouted.substr(25, 29)),
                                        {0x10, 32, 0x00, 46, 0x00},
                                        bytesFrom(shouted.substr(54, 27)),
                                        {0x14, 24, 0x00, 19, 0x00},
                                        bytesFrom(shouted.substr(81))})}));
}

// Severity decides what happens to a value: a status with code 0x3... is written as a record and
// the value follows, while one with 0x4... replaces the value. Passing a status to end() appends a
// record under 0x11 and adds 0x02 to the flags, giving 0x0E with the 0x04 and 0x08 bits.
TEST(RowStream, ValueStatusesAreRecordsBeforeOrInsteadOfTheValue) {
  Batch batch;
  const Ref<Status> warning =
      Ref<Status>::adopt(ErrorStatus::create(0x30020005, false, "DX", "warn", 7));
  const Ref<Status> error =
      Ref<Status>::adopt(ErrorStatus::create(0x40020006, false, "DX", "bad", -1));
  batch.stream->begin(0xFFFF);
  batch.stream->putLong(warning.get(), 9);
  batch.stream->putLong(error.get(), 9);
  batch.stream->end(error.get(), true);
  // A record holds the code and the extern error as four bytes each, low byte first, then facility
  // name and message, each behind its length. The extern error of -1 in the second record
  // therefore becomes four 0xFF bytes.
  const Bytes warningRecord = {0x0F, 0x05, 0x00, 0x02, 0x30, 7, 0, 0, 0, 2, 'D', 'X',
                               4,    'w',  'a',  'r',  'n'};
  const Bytes errorRecord = {0x06, 0x00, 0x02, 0x40, 0xFF, 0xFF, 0xFF, 0xFF,
                             2,    'D',  'X',  3,    'b',  'a',  'd'};
  const Bytes items = concat({warningRecord, {0x05, 9, 0, 0, 0}, {0x10}, errorRecord, {0x11},
                              errorRecord});
  EXPECT_EQ(batch.sends(),
            (std::vector<Bytes>{concat({{0xBD, 0x05, 0x0E, uint8_t(3 + items.size()), 0x00},
                                        items})}));
}

TEST(RowStream, LongStatusTextsUseTheLongerShortLengths) {
  Batch batch;
  const std::string message(300, 'm');
  const Ref<Status> warning =
      Ref<Status>::adopt(ErrorStatus::create(0x30020005, false, "DX", message.c_str()));
  batch.stream->begin(0xFFFF);
  batch.stream->putNull(warning.get());
  batch.stream->end(nullptr, false);
  const Bytes sent = batch.transport->sentBytes();
  // The terms are packet header, item byte, code with extern error, facility with its length, the
  // three-byte message length, the message, and the item byte of the null value.
  ASSERT_EQ(sent.size(), 5 + 1 + 8 + 3 + 3 + 300 + 1u);
  // Offset 14 is just past the 5 header bytes, the item byte and the 8 bytes of code and extern
  // error. A message of 300 bytes does not fit a one-byte length, so 0xFE introduces a two-byte
  // one: 0x012C is 300.
  EXPECT_EQ(Bytes(sent.begin() + 14, sent.begin() + 20), (Bytes{2, 'D', 'X', 0xFE, 0x2C, 0x01}));
  EXPECT_EQ(sent.back(), 0x0E);
}

TEST(RowStream, NumericTextIsTrimmedInPlace) {
  struct Case {
    const char* given;
    const char* sent;
  };
  // Zeros are dropped only after a decimal point, and the point goes with them when no digit is
  // left: "12.000" becomes "12" but "100" stays. A zero between digits is kept, and text with an
  // exponent is not trimmed at all.
  for (const Case& c : {Case{"12.500", "12.5"}, Case{"12.000", "12"}, Case{"12.", "12"},
                        Case{"100", "100"}, Case{"1.05", "1.05"}, Case{"-0.0", "-0"},
                        Case{"1.50E+00", "1.50E+00"}}) {
    Batch batch;
    std::string text = c.given;
    batch.stream->begin(0xFFFF);
    batch.stream->putNumericText(nullptr, text.data(), uint32_t(text.size()));
    batch.stream->end(nullptr, false);
    const std::string expected = c.sent;
    // The length and the item byte follow the trimmed size: "12.500" is sent as 4 characters, so
    // they are 8 and 0xC4.
    EXPECT_EQ(batch.transport->sentBytes(),
              concat({{0xBD, 0x05, 0x04, uint8_t(4 + expected.size()), 0x00,
                       uint8_t(0xC0 + expected.size())},
                      bytesFrom(expected)}))
        << c.given;
    // The caller's own buffer is shortened and terminated at the new end, which is why
    // putNumericText needs writable memory.
    EXPECT_STREQ(text.c_str(), c.sent);
  }
}

TEST(RowStream, CallsOutOfSequenceWriteNothing) {
  Batch batch;
  Status& sequence = rowStreamSequenceStatus();
  EXPECT_EQ(sequence.code(), 0x4015001Au);
  EXPECT_STREQ(sequence.facilityName(), "OIOERR");
  EXPECT_EQ(batch.stream->putLong(nullptr, 1).get(), &sequence);
  EXPECT_EQ(batch.stream->end(nullptr, false), &sequence);
  batch.stream->begin(1);
  // A refused begin() leaves the open batch as it was: the end() that follows still closes it and
  // sends its count of 1. That count is not checked against the values put, of which there are
  // none here.
  EXPECT_EQ(batch.stream->begin(1), &sequence);
  batch.stream->end(nullptr, false);
  // After the batch, every kind of value is refused, however much room the last packet left.
  RowStream& stream = *batch.stream;
  char digits[] = "1.50";
  for (const Ref<Status>& answer :
       {stream.putText(nullptr, bytesOf("ab"), 2), stream.putNumericText(nullptr, digits, 4),
        stream.putLong(nullptr, 1), stream.putFloat(nullptr, 1.0f), stream.putDouble(nullptr, 1.0),
        stream.putDate(nullptr, 2000, 1, 2), stream.putTime(nullptr, 1, 2, 3),
        stream.putNull(nullptr)})
    EXPECT_EQ(answer.get(), &sequence);
  stream.begin(0xFFFF);
  stream.end(nullptr, false);
  EXPECT_EQ(batch.sends(), (std::vector<Bytes>{{0xBD, 0x05, 0x05, 0x05, 0x00, 0x01, 0x00},
                                               {0xBD, 0x05, 0x04, 0x03, 0x00}}));
  // The refusal comes before trimming, so the caller's digits are untouched. Sequence errors are
  // also not kept as the stream's status, and so the batch begun after them succeeded.
  EXPECT_STREQ(digits, "1.50");
  EXPECT_EQ(batch.stream->status(), &successStatus());
}

TEST(RowStream, BytesTheChannelHeldGoFirstAndItsBufferComesBack) {
  Batch batch;
  // This byte stays in the channel's buffer, and the batch is written behind it. The 0xA5
  // therefore leads the first send, ahead of the opening 0xBD.
  batch.xio->writeRawByte(0xA5, 4096);
  batch.stream->begin(0xFFFF);
  batch.stream->putNull(nullptr);
  batch.stream->end(nullptr, false);
  ASSERT_TRUE(batch.xio->writeMessage(&successStatus(), true, 4096));
  EXPECT_EQ(batch.sends(), (std::vector<Bytes>{{0xA5, 0xBD, 0x05, 0x04, 0x04, 0x00, 0x0E},
                                               {0x03, 0xDE, 0x1A, 0, 0, 0, 1, 0x00}}));
  // The stream changes the buffer's soft end and direct threshold while it writes. Both must be
  // restored after end(), or the channel's next messages would be laid out by the stream's limits.
  const IOBufOut& buffer = *batch.xio->outputBuffer();
  EXPECT_EQ(buffer.softEnd(), 4096u - XIO::kSoftEndReserve);
  EXPECT_EQ(buffer.directThreshold(), 4096u);
}

// Whole packets fill each send block; a send never splits a packet, so a 4,096-byte packet
// stream of 200 KB takes four sends where it took one a packet.
TEST(RowStream, ALongBatchLeavesInSendBlocksOfWholePackets) {
  Batch batch;
  batch.stream->begin(0xFFFF);
  for (int32_t i = 0; i < 40000; ++i) batch.stream->putLong(nullptr, i);
  batch.stream->end(nullptr, false);
  ASSERT_EQ(batch.sends().size(), 4u);
  size_t total = 0;
  for (const Bytes& sent : batch.sends()) {
    // 40000 integers of 5 bytes make 200000 bytes of items, gathered into blocks that may come
    // close to this size but not exceed it.
    EXPECT_LE(sent.size(), RowStream::kSendBlock);
    // Every block but the first begins with a packet header whose length lies inside it.
    if (total != 0) {
      EXPECT_LE(size_t(sent[1] | sent[2] << 8), sent.size());
    }
    total += sent.size();
  }
  EXPECT_EQ(total, batch.transport->sentBytes().size());
  const Bytes& all = batch.transport->sentBytes();
  // Starts at 2 because 0xBD 0x05 opens the batch once and is not counted in a packet's length.
  // Each step then follows the length from one header to the next.
  size_t at = 2, packets = 0;
  while (at < all.size()) {
    const size_t length = size_t(all[at + 1] | all[at + 2] << 8);
    EXPECT_LE(length, 4096u);
    at += length;
    ++packets;
  }
  EXPECT_EQ(at, all.size()) << "the sends join into whole packets";
  // 200000 item bytes do not fit in 48 packets of 4096, which hold 196608, so there must be at
  // least 49.
  EXPECT_GT(packets, 48u);
}

TEST(RowStream, AFailedSendFailsTheStreamForGood) {
  Batch batch(32, nullptr, std::make_unique<FailingTransport>(0));
  batch.stream->begin(0xFFFF);
  // 60 bytes of items overflow the 32-byte buffer, yet finished packets are only gathered; the
  // transport is first reached in end().
  for (int32_t i = 0; i < 12; ++i) batch.stream->putLong(nullptr, i);
  EXPECT_EQ(batch.stream->status(), &successStatus()) << "nothing has been sent yet";
  Status* failure = batch.stream->end(nullptr, true);
  EXPECT_EQ(failure->code(), 0x70200003u);
  EXPECT_EQ(failure->externError(), 32);
  // The failure is kept as the stream's status, and later calls answer with that same object
  // instead of the sequence status, even though no batch is open.
  EXPECT_EQ(batch.stream->status(), failure);
  EXPECT_EQ(batch.stream->putNull(nullptr).get(), failure);
  EXPECT_EQ(batch.stream->begin(0), failure);
  EXPECT_EQ(batch.stream->end(nullptr, true), failure);
  EXPECT_TRUE(batch.sends().empty());
  // The channel has its own buffer settings back, so its next message cannot hang on them.
  const IOBufOut& buffer = *batch.xio->outputBuffer();
  EXPECT_EQ(buffer.position(), 0u);
  EXPECT_EQ(buffer.limit(), 32u);
  EXPECT_EQ(buffer.softEnd(), 32u - XIO::kSoftEndReserve);
  EXPECT_FALSE(batch.xio->writeMessage(&successStatus(), true, 32));
}

TEST(RowStream, LengthsAndCountsThatNoFieldCarriesAreRefused) {
  Batch batch;
  // 40000 is 0x9C40, sent as 0x40 0x9C; read as a signed 16-bit number it would be negative.
  batch.stream->begin(40000);
  // Only one byte stands behind the pointer, so a putText that read before checking the length
  // would run past it. The refusal leaves the batch open and usable, and the text of length 1 is
  // sent normally.
  const uint8_t byte = 'x';
  // The length is refused before a byte of the text is touched.
  const Ref<Status> refused = batch.stream->putText(nullptr, &byte, UINT32_MAX);
  EXPECT_EQ(refused.get(), &rowStreamOverflowStatus());
  EXPECT_EQ(refused->code(), 0x7020000Au);
  EXPECT_EQ(batch.stream->status(), &successStatus());
  batch.stream->putText(nullptr, &byte, 1);
  batch.stream->end(nullptr, false);
  // A leading count above 32767 is written whole.
  EXPECT_EQ(batch.sends(),
            (std::vector<Bytes>{{0xBD, 0x05, 0x05, 0x07, 0x00, 0x40, 0x9C, 0x41, 'x'}}));
}

}  // namespace
