// Messages no well-formed peer sends: each is refused with a status, never by a crash or a large
// allocation.
#include <gtest/gtest.h>

#include <memory>

#include "object/status.h"
#include "platform/nihcl/nihcl.h"
#include "probe.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

using Bytes = std::vector<uint8_t>;

class XIOHostile : public testing::Test {
 protected:
  ProbeRegistration registration_;
};

// Nested probes, each holding the next under tag 1.
Bytes nested(int depth) {
  Bytes message = {0x03};
  for (int i = 1; i < depth; ++i) message.insert(message.end(), {0x96, 0x01});
  message.push_back(0x96);
  message.insert(message.end(), static_cast<size_t>(depth), 0x00);
  return message;
}

TEST_F(XIOHostile, RefusedMessages) {
  struct Case {
    const char* what;
    Bytes message;
    uint32_t code;
  };
  const Case cases[] = {
      {"length that wraps the allocation", {0x03, 0x96, 0x03, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF}, 0x701C0001},
      {"length beyond 256 MiB", {0x03, 0x96, 0x03, 0xFD, 0x10, 0x00, 0x00, 0x01}, 0x701C0001},
      {"long string cut short", {0x03, 0x96, 0x03, 0xFD, 0x0F, 0x00, 0x00, 0x00, 'a', 'b'}, 0x70200001},
      {"negative index", {0x03, 0x9E, 0x80, 0x00, 0x00, 0x00, 0x00}, 0x7020000A},
      {"index beyond the tokens begun", {0x03, 0x9E, 0x00, 0x00, 0x00, 0x02, 0x00}, 0x7020000A},
      {"very large index", {0x03, 0x96, 0x01, 0x9E, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 0x7020000A},
      {"nesting beyond the bound", nested(XIO::kMaxNesting + 1), 0x7020000A},
  };
  for (const Case& c : cases) {
    const XIOReadResult read = readXIOMessage(c.message);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.statusCode, c.code) << c.what;
  }
}

TEST_F(XIOHostile, WellFormedLimitsAreAccepted) {
  EXPECT_TRUE(readXIOMessage(nested(XIO::kMaxNesting)).ok);
  EXPECT_TRUE(readXIOMessage(Bytes{0x03, 0x9E, 0x00, 0x00, 0x00, 0x01, 0x00}).ok);
  EXPECT_TRUE(readXIOMessage(Bytes{0x03, 0x96, 0x01, 0x9E, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}).ok);
}

// The reader's table keeps the first occurrence alive for later back-references, even when the
// class reader that got it has let it go.
TEST_F(XIOHostile, BackReferenceAfterTheFirstOccurrenceWasReleased) {
  const Bytes message = {0x03, 0x96, 0x05, 0xDE, 0x1A, 0, 0, 0, 1, 0x00, 0x01, 0xDE, 0x1A, 0, 0, 0, 1, 0x00};
  const XIOReadResult read = readXIOMessage(message);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  const auto& children = static_cast<Probe*>(read.object.get())->children;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(children[0]->isA() == &Status::desc());
  EXPECT_EQ(children[0]->refCount(), 1);
}

TEST_F(XIOHostile, BackReferenceToAnObjectStillBeingReadIsNil) {
  const Bytes message = {0x03, 0x9E, 0, 0, 0, 1, 0x01, 0x9E, 0, 0, 0, 2, 0x00, 0x01, 0x9E, 0, 0, 0, 1, 0x00};
  const XIOReadResult read = readXIOMessage(message);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  const auto& children = static_cast<Probe*>(read.object.get())->children;
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(children[0]->isA() == &Probe::desc());
  EXPECT_EQ(children[1].get(), &Nil());
}

// A probe holding `count` plain strings of `length` bytes each.
Bytes probeWithStrings(int count, uint32_t length) {
  Bytes message = {0x03, 0x96};
  for (int i = 0; i < count; ++i) {
    message.insert(message.end(), {0x03, 0xFD, static_cast<uint8_t>(length >> 24),
                                   static_cast<uint8_t>(length >> 16),
                                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    message.insert(message.end(), length, 'x');
  }
  message.push_back(0x00);
  return message;
}

// A probe holding `count` empty probes.
Bytes probeWithChildren(int count) {
  Bytes message = {0x03, 0x96};
  for (int i = 0; i < count; ++i) message.insert(message.end(), {0x01, 0x96, 0x00});
  message.push_back(0x00);
  return message;
}

// Every string and object of a message counts against one budget: the message is refused once
// they pass it, having taken no more than the budget and one buffer of its bytes.
TEST_F(XIOHostile, MessageBudget) {
  constexpr uint64_t kBudget = 1 << 20;
  struct Case {
    const char* what;
    Bytes message;
    bool accepted;
  };
  const Case cases[] = {
      {"six strings of 300 KiB", probeWithStrings(6, 300 << 10), false},
      {"three strings of 300 KiB", probeWithStrings(3, 300 << 10), true},
      {"one string just under the budget", probeWithStrings(1, kBudget - 256), true},
      {"100,000 small objects", probeWithChildren(100000), false},
      {"1,000 small objects", probeWithChildren(1000), true},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<MemoryTransport>(c.message);
    MemoryTransport& transport = *owned;
    XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
    xio.setMessageByteLimit(kBudget);
    Object* object = nullptr;
    const bool ok = xio.readMessage(&object, XIO::kMaxBufferSize);
    if (object) object->release();
    EXPECT_EQ(ok, c.accepted) << c.what;
    if (c.accepted) continue;
    EXPECT_EQ(xio.statusCode(), 0x701C0001u) << c.what;
    const size_t taken = c.message.size() - transport.unreceived();
    EXPECT_LE(taken, kBudget + XIO::kMaxBufferSize) << c.what;
  }
}

}  // namespace
