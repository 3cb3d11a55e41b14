/*
 * Exercises XIO channels from both ends: probes are written through one channel, and the bytes its
 * transport recorded are fed to a second channel that reads them back. Tests compare the bytes,
 * the sizes of the blocks handed to the transport and the status left after a failure. Small
 * buffers and receive limits force tokens and strings across block borders. One test uses real
 * file descriptors instead of memory. What a probe writes is set by a callback given to each
 * instance, while its reading can be replaced for the class as a whole.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <latch>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "object/status.h"
#include "probe.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One entry per send, in order, so a test sees where the channel flushed and not just which bytes
// went out.
std::vector<size_t> blockSizes(const MemoryTransport& memory) {
  std::vector<size_t> sizes;
  for (const Bytes& block : memory.sends()) sizes.push_back(block.size());
  return sizes;
}

// A channel over memory whose transport the test keeps watching.
struct MemoryChannel {
  explicit MemoryChannel(const Bytes& input = {}, const uint8_t* inputTable = nullptr,
                         const uint8_t* outputTable = nullptr) {
    auto owned = std::make_unique<MemoryTransport>(input);
    // The raw pointer is taken before the move, since `owned` is empty afterwards.
    transport = owned.get();
    xio = std::make_unique<XIO>(std::move(owned), XIO::kServerMode, inputTable, outputTable);
  }
  // Owned by `xio`, so it is valid only as long as that channel lives.
  MemoryTransport* transport;
  std::unique_ptr<XIO> xio;
};

// The letters repeat every 23 bytes, which divides none of the buffer sizes used here. A block
// lost or repeated therefore shows up: 4096 bytes further on, the pattern is shifted by 2 letters.
std::string sequence(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

// The callback holds `text` by reference and runs again at each write of the probe, so the string
// must outlive the probe; callers keep it in a named local. The closing tag 0 ends the probe's
// attributes.
Ref<Probe> probeWithString(const std::string& text) {
  return Ref<Probe>::adopt(new Probe([&text](XIO& x) {
    return x.writeTag(3) && x.writeString(text.data(), static_cast<int32_t>(text.size())) && x.writeTag(0);
  }));
}

class XIOChannel : public testing::Test {
 protected:
  ProbeRegistration registration_;
};

TEST_F(XIOChannel, BufferSizesOutsideTheRangeBecome4096) {
  const std::string text = sequence(5000);
  const Ref<Probe> probe = probeWithString(text);
  struct Case {
    int32_t size;
    // Expected sends for 5007 bytes: 6 of headers, 5000 of string, 1 closing tag. With a buffer of
    // 32, the first block takes 6 + 26 bytes, 155 whole buffers (4960) of the remaining 4974 go
    // direct, and 14 bytes plus the tag make 15. With 4096, only 910 string bytes remain after the
    // first block, too few to go direct, so they leave with the tag as 911.
    std::vector<size_t> blocks;
  };
  // The message is 5007 bytes; a block of the string's rest of at least one buffer goes direct.
  for (const Case& c : {Case{16, {4096, 911}}, Case{10000, {4096, 911}}, Case{4096, {4096, 911}},
                        Case{32, {32, 4960, 15}}}) {
    MemoryChannel channel;
    ASSERT_TRUE(channel.xio->writeMessage(probe.get(), true, c.size));
    EXPECT_EQ(blockSizes(*channel.transport), c.blocks) << c.size;
  }
}

TEST_F(XIOChannel, LongStringIsSentInBlocksAndDirect) {
  const std::string text = sequence(10000);
  const Ref<Probe> probe = probeWithString(text);
  MemoryChannel channel;
  // Without the flush the tail stays in the channel, which is why just two blocks are seen until
  // flush() is called below.
  ASSERT_TRUE(channel.xio->writeMessage(probe.get(), false, 4096));
  // k = 3 bytes (version, object header, tag) and the 3-byte string header fill the first block
  // with 4090 string bytes; the next 4096 go direct; 1814 stay in the buffer.
  const Bytes header = {0x03, 0x96, 0x03, 0xF5, 0x27, 0x10};
  ASSERT_EQ(blockSizes(*channel.transport), (std::vector<size_t>{4096, 4096}));
  const Bytes& first = channel.transport->sends()[0];
  // The string header carries the length in big-endian order after 0xF5: 0x2710 is 10000.
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 6), header);
  EXPECT_EQ(std::string(first.begin() + 6, first.end()), text.substr(0, 4090));
  const Bytes& direct = channel.transport->sends()[1];
  EXPECT_EQ(std::string(direct.begin(), direct.end()), text.substr(4090, 4096));
  ASSERT_TRUE(channel.xio->flush());
  const Bytes& last = channel.transport->sends().at(2);
  // The 1814 string bytes left over and the probe's closing tag.
  EXPECT_EQ(last.size(), 1815u);
  EXPECT_EQ(std::string(last.begin(), last.end() - 1), text.substr(8186));

  // A limit of 1 makes the reader gather each multi-byte token from several receives, while 4097
  // lies just above its buffer size.
  for (uint32_t receiveLimit : {0u, 1u, 4097u}) {
    MemoryChannel reader(channel.transport->sentBytes());
    reader.transport->setReceiveLimit(receiveLimit);
    Object* object = nullptr;
    ASSERT_TRUE(reader.xio->readMessage(&object, 4096)) << reader.xio->statusMessage();
    EXPECT_EQ(static_cast<Probe*>(object)->strings, std::vector<std::string>{text});
    // A successful read hands the caller a reference, which has to be released here.
    object->release();
  }
}

TEST_F(XIOChannel, RawByteAndMessageGoInOneBlock) {
  MemoryChannel channel;
  ASSERT_TRUE(channel.xio->writeRawByte(0xAB, 4096));
  // The raw byte only waits in the buffer; it goes out with the message that follows.
  EXPECT_TRUE(channel.transport->sends().empty());
  ASSERT_TRUE(channel.xio->writeMessage(&successStatus(), true, 4096));
  ASSERT_EQ(channel.transport->sends().size(), 1u);
  EXPECT_EQ(channel.transport->sends()[0], (Bytes{0xAB, 0x03, 0xDE, 0x1A, 0, 0, 0, 1, 0x00}));
}

TEST_F(XIOChannel, VersionErrorIsClearedByTheNextMessage) {
  // The first byte stands where a version is expected and is refused; a complete message with
  // version 3 follows it. The second read succeeds only if the failed one consumed exactly that
  // byte.
  MemoryChannel channel({0x07, 0x03, 0xDE, 0x1A, 0, 0, 0, 1, 0x00});
  // Starts out non-null so that the check below proves a failed read sets it to null.
  Object* object = &successStatus();
  EXPECT_FALSE(channel.xio->readMessage(&object, 4096));
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(channel.xio->statusCode(), 0x70200007u);
  EXPECT_EQ(channel.xio->statusSeverity(), 7);
  EXPECT_STREQ(channel.xio->statusMessage(), "Cannot interpret input data.\nVersions incompatible.");
  ASSERT_TRUE(channel.xio->readMessage(&object, 4096));
  EXPECT_EQ(channel.xio->status(), &successStatus());
  EXPECT_TRUE(object->isA() == &Status::desc());
  object->release();
}

TEST_F(XIOChannel, MessagesFollowOneAnotherInOneStream) {
  const std::string text = sequence(300);
  const Ref<Probe> probe = probeWithString(text);
  MemoryChannel writer;
  // Only the last message asks for a flush, so borders between messages fall inside the 64-byte
  // blocks.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(writer.xio->writeMessage(probe.get(), i == 19, 64));
  MemoryChannel reader(writer.transport->sentBytes());
  // Receives of 7 bytes do not line up with the messages, so bytes already received for the next
  // message must be kept between reads.
  reader.transport->setReceiveLimit(7);
  for (int i = 0; i < 20; ++i) {
    Object* object = nullptr;
    ASSERT_TRUE(reader.xio->readMessage(&object, 64)) << i << reader.xio->statusMessage();
    EXPECT_EQ(static_cast<Probe*>(object)->strings, std::vector<std::string>{text});
    object->release();
  }
  EXPECT_EQ(reader.transport->unreceived(), 0u);
}

// Channels of several threads read at once, each its own messages (a test client per thread):
// no buffer of one channel may be lent to another's.
TEST_F(XIOChannel, ChannelsOfThreadsReadingAtOnceEachReadTheirOwnBytes) {
  constexpr int kThreads = 4;
  constexpr int kMessages = 200;
  // Holds each thread until all four have written their messages, so that the reads overlap.
  std::latch start(kThreads);
  auto readOwnMessages = [&](int thread) -> std::string {
    // Texts differ in first character and in length (901, 938, 975 and 1012 bytes), so bytes from
    // another thread's channel cannot pass as a thread's own.
    const std::string text =
        std::to_string(thread) + sequence(900 + 37 * static_cast<size_t>(thread));
    const Ref<Probe> probe = probeWithString(text);
    MemoryChannel writer;
    for (int i = 0; i < kMessages; ++i)
      if (!writer.xio->writeMessage(probe.get(), i + 1 == kMessages, 64)) return "not written";
    MemoryChannel reader(writer.transport->sentBytes());
    reader.transport->setReceiveLimit(97);
    start.arrive_and_wait();
    for (int i = 0; i < kMessages; ++i) {
      Object* object = nullptr;
      if (!reader.xio->readMessage(&object, 64)) return "message " + std::to_string(i) + " unread";
      // Compared before the release, because the strings belong to the probe.
      const bool same = static_cast<Probe*>(object)->strings == std::vector<std::string>{text};
      object->release();
      if (!same) return "message " + std::to_string(i) + " read other bytes";
    }
    return "";
  };
  std::vector<std::future<std::string>> runs;
  // The async policy is needed: a deferred run would start only inside get(), and the first would
  // wait at the latch for threads that had not begun. Failures come back as text and are checked
  // on the test's own thread.
  for (int thread = 0; thread < kThreads; ++thread)
    runs.push_back(std::async(std::launch::async, readOwnMessages, thread));
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(runs[thread].get(), "") << thread;
}

// Whether a token's bytes arrive in one receive or are split across several, it reads the same.
TEST_F(XIOChannel, TokensSplitAcrossReceivesReadAsWhole) {
  const std::string text = sequence(40);
  const Ref<Probe> probe = Ref<Probe>::adopt(new Probe([&text](XIO& x) {
    // The narrow integers are read back through readInt32 with their sign extended: 0xC8 becomes
    // -56 and 0xBEEF becomes -16657. The float 0.375 is exact in binary, so it can be compared for
    // equality as a double.
    return x.writeTag(2) && x.writeInt8(0xC8) && x.writeTag(2) && x.writeInt16(0xBEEF) &&
           x.writeTag(2) && x.writeInt32(-123456789) && x.writeTag(6) && x.writeDouble(-2.5e-300) &&
           x.writeTag(6) && x.writeFloat(0.375f) && x.writeTag(3) &&
           x.writeString(text.data(), static_cast<int32_t>(text.size())) && x.writeTag(3) &&
           x.writeString("abc", 3) && x.writeTag(0);
  }));
  MemoryChannel writer;
  ASSERT_TRUE(writer.xio->writeMessage(probe.get(), true, 4096));
  std::vector<int32_t> numbers;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  // Replaces the reading for the class, not for one probe. The callback refers to this test's
  // local vectors, so it must not run once they are gone.
  Probe::reader() = [&](XIO& x, Probe&) {
    for (uint8_t tag; x.readTag(&tag) && tag != 0;) {
      int32_t number;
      double real;
      char* bytes = nullptr;
      if (tag == 2 && x.readInt32(&number)) {
        numbers.push_back(number);
      } else if (tag == 6 && x.readDouble(&real)) {
        doubles.push_back(real);
      } else if (tag == 3 && x.readString(&bytes)) {
        // Takes the length from the channel rather than searching for a terminator. The buffer now
        // belongs to the caller and is freed with std::free.
        strings.emplace_back(bytes, x.pendingStringLength());
        std::free(bytes);
      } else {
        return false;
      }
    }
    return true;
  };
  // The reader's 32-byte buffer is shorter than the 40-byte string, so that string spans buffers
  // whatever the limit; the small limits also split the integers and doubles.
  for (uint32_t receiveLimit : {0u, 1u, 2u, 3u, 5u}) {
    // The callback appends, so results of the previous limit must go first.
    numbers.clear();
    doubles.clear();
    strings.clear();
    MemoryChannel reader(writer.transport->sentBytes());
    reader.transport->setReceiveLimit(receiveLimit);
    Object* object = nullptr;
    ASSERT_TRUE(reader.xio->readMessage(&object, 32)) << receiveLimit;
    object->release();
    EXPECT_EQ(numbers, (std::vector<int32_t>{-56, -16657, -123456789})) << receiveLimit;
    EXPECT_EQ(doubles, (std::vector<double>{-2.5e-300, 0.375})) << receiveLimit;
    EXPECT_EQ(strings, (std::vector<std::string>{text, "abc"})) << receiveLimit;
  }
}

TEST_F(XIOChannel, FileDescriptorTransport) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    XIO writer(std::make_unique<FileTransport>(pipeEnds[1]), XIO::kServerMode, nullptr, nullptr);
    // The flush puts the message into the pipe before the channel and then the descriptor go away.
    ASSERT_TRUE(writer.writeMessage(&nullStatus(), true, 4096)) << writer.statusMessage();
  }
  // With the write end closed, the second read below meets end of file; while it stayed open, that
  // read would block.
  close(pipeEnds[1]);
  XIO reader(std::make_unique<FileTransport>(pipeEnds[0]), XIO::kServerMode, nullptr, nullptr);
  Object* object = nullptr;
  ASSERT_TRUE(reader.readMessage(&object, 4096)) << reader.statusMessage();
  EXPECT_TRUE(object->isA() == &NullStatus::desc());
  object->release();
  EXPECT_FALSE(reader.readMessage(&object, 4096));
  EXPECT_EQ(reader.statusCode(), 0x70200001u);
  EXPECT_STREQ(reader.statusMessage(), "Failure reading data from file.");
  // End of file is a failure of the read but not a system error, hence no errno value.
  EXPECT_EQ(reader.status()->externError(), 0);
  close(pipeEnds[0]);

  // Writing to a descriptor opened for reading only fails with EBADF, which the status must carry
  // along.
  const int readOnly = open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  XIO failing(std::make_unique<FileTransport>(readOnly), XIO::kServerMode, nullptr, nullptr);
  EXPECT_FALSE(failing.writeMessage(&nullStatus(), true, 4096));
  EXPECT_EQ(failing.statusCode(), 0x70200002u);
  EXPECT_STREQ(failing.statusMessage(), "Failure writing data to file.");
  EXPECT_EQ(failing.status()->externError(), EBADF);
  close(readOnly);
}

}  // namespace

namespace {

// A tag with its int32 token, and the whole body of one such attribute, placed at once give the
// bytes and the flushes of the puts one by one, wherever the run meets the soft end of a small
// buffer.
TEST_F(XIOChannel, TaggedInt32RunsGoOutAsTheirTokensWould) {
  enum class Way { kOneByOne, kTaggedInt32, kInt32Body };
  auto writeAll = [](Way way) {
    return Ref<Probe>::adopt(new Probe([way](XIO& x) {
      for (int32_t i = 0; i < 300; ++i) {
        // Computed unsigned so that it wraps instead of overflowing. The values cover both signs:
        // -7 for i = 0, 0x010202FE for i = 1, negative again at i = 128.
        const auto value = static_cast<int32_t>(static_cast<uint32_t>(i) * 0x01020305u - 7u);
        const bool written =
            way == Way::kOneByOne      ? x.writeTag(3) && x.writeInt32(value) && x.writeTag(0)
            : way == Way::kTaggedInt32 ? x.writeTaggedInt32(3, value) && x.writeTag(0)
                                       : x.writeInt32Body(3, value);
        if (!written) return false;
      }
      return x.writeTag(0);
    }));
  };
  const Ref<Probe> apart = writeAll(Way::kOneByOne);
  for (Way way : {Way::kTaggedInt32, Way::kInt32Body}) {
    const Ref<Probe> together = writeAll(way);
    // The sizes move the point at which a run meets the buffer's end; 37 is deliberately no
    // multiple of 4.
    for (int32_t size : {32, 37, 64, 4096}) {
      MemoryChannel one;
      MemoryChannel two;
      ASSERT_TRUE(one.xio->writeMessage(together.get(), true, size));
      ASSERT_TRUE(two.xio->writeMessage(apart.get(), true, size));
      EXPECT_EQ(one.transport->sentBytes(), two.transport->sentBytes()) << size;
      // Equal bytes alone would not reveal a flush made earlier or later than the single puts make
      // it.
      EXPECT_EQ(blockSizes(*one.transport), blockSizes(*two.transport)) << size;
    }
  }
}

}  // namespace
