/*
 * Pins down the bytes of a message on writing, and what the reader accepts, converts or refuses.
 * Most tests give a Probe a function that writes its body, send it through a memory transport and
 * compare the exact bytes; the reading tests build messages by hand. A message is the version byte
 * 0x03, an object header and the object's body. The function that reads a probe's body is one
 * static shared by the whole process, so tests that replace it rely on the fixture, whose
 * registration makes the probe's type code known and clears that function after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>

#include "object/status.h"
#include "platform/nihcl/nihcl.h"
#include "probe.h"
#include "stream/iobuf.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing::ElementsAreArray;
using testing::EndsWith;

// Takes the left side by value, so a chain of + extends a copy and leaves the named constants of
// the tests as they were.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes repeated(size_t count, uint8_t byte) { return Bytes(count, byte); }

// The bytes of a message whose only object is a counted (so unshared) probe with this body.
XIOWriteResult writeProbe(Probe::Writer writer) {
  const Ref<Probe> probe = Ref<Probe>::adopt(new Probe(std::move(writer)));
  return writeXIOMessage(probe.get());
}

// What follows the version byte and the probe's header 0x96.
Bytes probeBody(Probe::Writer writer) {
  const XIOWriteResult written = writeProbe(std::move(writer));
  EXPECT_TRUE(written.ok) << written.statusMessage;
  EXPECT_GE(written.bytes.size(), 2u);
  EXPECT_EQ(written.bytes[0], 0x03);
  // The high four bits hold the type code 9 and the low four, 6, mark an object without an
  // identity index.
  EXPECT_EQ(written.bytes[1], 0x96);
  return Bytes(written.bytes.begin() + 2, written.bytes.end());
}

class XIOFormat : public testing::Test {
 protected:
  // Has to exist before a message is read, because the reader makes its probe from the registered
  // prototype.
  ProbeRegistration registration_;
};

TEST_F(XIOFormat, WorkedExamplesOfTheTokens) {
  // A tag is a bare byte, while a string header packs length and kind: 3 << 3 | 5 = 0x1D.
  EXPECT_EQ(probeBody([](XIO& x) { return x.writeTag(2) && x.writeCString("abc") && x.writeTag(0); }),
            (Bytes{0x02, 0x1D, 0x61, 0x62, 0x63, 0x00}));
  // Numbers carry a kind byte and then their value in big-endian order: 300 is 01 2C after the
  // kind 0x01. The kinds 0 to 4 stand for int8, int16, int32, float and double.
  EXPECT_EQ(probeBody([](XIO& x) {
              return x.writeInt16(300) && x.writeInt32(-1) && x.writeDouble(1.0) && x.writeInt8(0xFF) &&
                     x.writeFloat(1.5f);
            }),
            (Bytes{0x01, 0x01, 0x2C, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
                   0x00, 0xFF, 0x03, 0x3F, 0xC0, 0x00, 0x00}));
}

TEST_F(XIOFormat, StringHeadersTakeTheShortestForm) {
  struct Case {
    uint32_t length;
    Bytes header;
  };
  // The upper five bits of the header hold lengths up to 28. The values 29, 30 and 31 announce a
  // length in one, two or four bytes, so even the length 29 needs the extra byte: ED 1D.
  const Case cases[] = {
      {0, {0x05}},           {28, {0xE5}},          {29, {0xED, 0x1D}},
      {40, {0xED, 0x28}},    {255, {0xED, 0xFF}},   {256, {0xF5, 0x01, 0x00}},
      {300, {0xF5, 0x01, 0x2C}}, {65535, {0xF5, 0xFF, 0xFF}}, {65536, {0xFD, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const std::string text(c.length, 'q');
    // The function captures the text by reference, which is fine because the message is complete
    // when probeBody() returns.
    const Bytes body = probeBody([&](XIO& x) {
      return x.writeString(text.data(), static_cast<int32_t>(text.size()));
    });
    EXPECT_EQ(body, c.header + repeated(c.length, 'q')) << c.length;
  }
}

TEST_F(XIOFormat, StringsOfEveryHeaderFormReadBack) {
  for (uint32_t length : {0u, 28u, 29u, 255u, 256u, 65536u}) {
    std::string text(length, '\0');
    // The values wrap around, so from length 255 on the text contains a NUL; it reads back whole
    // because the length, not a terminator, ends it.
    std::iota(text.begin(), text.end(), 'a');
    // Tag 3 tells the probe's default reader that a plain string follows, and tag 0 ends the body.
    const XIOWriteResult written = writeProbe([&](XIO& x) {
      return x.writeTag(3) && x.writeString(text.data(), static_cast<int32_t>(length)) && x.writeTag(0);
    });
    const XIOReadResult read = readXIOMessage(written.bytes);
    ASSERT_TRUE(read.ok) << read.statusMessage;
    EXPECT_EQ(static_cast<Probe*>(read.object.get())->strings, std::vector<std::string>{text});
  }
}

TEST_F(XIOFormat, ReaderAcceptsLongerFormsThanTheWriterUses) {
  // The length 3 escaped in one, two and four bytes; the type code 26 in two and four bytes.
  for (const Bytes& header : {Bytes{0xED, 0x03}, Bytes{0xF5, 0x00, 0x03}, Bytes{0xFD, 0, 0, 0, 3}}) {
    // Each header states the length 3, which the writer would have packed into the single byte
    // 0x1D.
    const XIOReadResult read = readXIOMessage(Bytes{0x03, 0x96, 0x03} + header + Bytes{'x', 'y', 'z', 0});
    ASSERT_TRUE(read.ok) << read.statusMessage;
    EXPECT_EQ(static_cast<Probe*>(read.object.get())->strings, std::vector<std::string>{"xyz"});
  }
  // In an object header the high four bits 14 and 15 announce a type code in two or four bytes;
  // 0x1A is 26, the code of a Status.
  for (const Bytes& header : {Bytes{0xE6, 0x00, 0x1A}, Bytes{0xF6, 0, 0, 0, 0x1A}}) {
    const XIOReadResult read = readXIOMessage(Bytes{0x03} + header + Bytes{0x00});
    ASSERT_TRUE(read.ok) << read.statusMessage;
    EXPECT_TRUE(read.object->isA() == &Status::desc());
  }
}

TEST_F(XIOFormat, TypeCodesInTheHeaderAndEscaped) {
  struct Case {
    int32_t code;
    int32_t mode;
    // What follows the version byte: header, escaped type code if any, index if shared, and the
    // empty body's closing 0.
    Bytes bytes;
  };
  // Static probes: count -1, so shared unless mode 3 exempts their code.
  const Case cases[] = {
      {12, XIO::kServerMode, {0xC6, 0x00}},
      {13, XIO::kServerMode, {0xD6, 0x0D, 0x00}},
      {19, XIO::kServerMode, {0xD6, 0x13, 0x00}},
      {20, XIO::kServerMode, {0xDE, 0x14, 0, 0, 0, 1, 0x00}},
      {11, XIO::kServerMode, {0xBE, 0, 0, 0, 1, 0x00}},
      {12, 0, {0xCE, 0, 0, 0, 1, 0x00}},
      {300, XIO::kServerMode, {0xEE, 0x01, 0x2C, 0, 0, 0, 1, 0x00}},
      {70000, XIO::kServerMode, {0xFE, 0x00, 0x01, 0x11, 0x70, 0, 0, 0, 1, 0x00}},
  };
  // Codes up to 12 fit the header's high four bits, since 13, 14 and 15 announce a code in one,
  // two or four bytes: 12 gives C6, but 13 gives D6 0D. Bit 0x08 marks a shared object, whose
  // four-byte index follows the code. So 12 in mode 0 becomes CE and index 1, while 70000 is 00 01
  // 11 70.
  for (const Case& c : cases) {
    const Probe probe({}, c.code);
    auto transport = std::make_unique<MemoryTransport>();
    // Taken before the transport moves into the channel, and usable for as long as the channel
    // lives.
    MemoryTransport& memory = *transport;
    XIO xio(std::move(transport), c.mode, nullptr, nullptr);
    ASSERT_TRUE(xio.writeMessage(&probe, true, 4096));
    EXPECT_EQ(memory.sentBytes(), (Bytes{0x03} + c.bytes)) << c.code << " mode " << c.mode;
  }
}

// A shared static status is written with its body once; later occurrences are back-references,
// and the reader rebuilds one object.
TEST_F(XIOFormat, SharedObjectTravelsOnceThenAsBackReferences) {
  const XIOWriteResult written = writeProbe([](XIO& x) {
    return x.writeTag(1) && x.writeObject(&successStatus()) && x.writeTag(1) &&
           x.writeObject(&nullStatus()) && x.writeTag(1) && x.writeObject(&successStatus()) &&
           x.writeTag(1) && x.writeObject(&successStatus()) && x.writeTag(0);
  });
  ASSERT_TRUE(written.ok);
  // DE is the one-byte escape 13 in the high bits, the shared bit 8 and the object kind 6; then
  // come the code 26 and the index 1.
  const Bytes success = {0xDE, 0x1A, 0, 0, 0, 1};
  const Bytes null = {0xDE, 0x1B, 0, 0, 0, 2};
  // The first occurrence of each status is followed by its body, a single 0. The later ones stop
  // after the index, and the next tag follows at once.
  const Bytes expected = Bytes{0x03, 0x96} + Bytes{0x01} + success + Bytes{0x00} + Bytes{0x01} + null +
                         Bytes{0x00} + Bytes{0x01} + success + Bytes{0x01} + success + Bytes{0x00};
  EXPECT_EQ(written.bytes, expected);

  const XIOReadResult read = readXIOMessage(written.bytes);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  const auto& children = static_cast<Probe*>(read.object.get())->children;
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0].get(), children[2].get());
  EXPECT_EQ(children[0].get(), children[3].get());
  // The reader builds a new object, so a status that was read must not be compared with the static
  // one by address.
  EXPECT_NE(children[0].get(), &successStatus());
  // Three children hold the one object; the reader's own table keeps no reference after the
  // message.
  EXPECT_EQ(children[0]->refCount(), 3);
  EXPECT_TRUE(children[1]->isA() == &NullStatus::desc());
}

TEST_F(XIOFormat, CountedObjectsAreSharedOnlyWithMoreThanOneOwner) {
  const Ref<Status> status = Ref<Status>::adopt(new Status);
  const Probe::Writer writeTwice = [&](XIO& x) {
    return x.writeObject(status.get()) && x.writeObject(status.get()) && x.writeTag(0);
  };
  // With one owner the status is written out in full both times, without an index, so a reader
  // would get two objects.
  EXPECT_EQ(probeBody(writeTwice), (Bytes{0xD6, 0x1A, 0x00, 0xD6, 0x1A, 0x00, 0x00}));
  // The second reference alone changes the format: the count is looked at while writing, and two
  // owners make the object shared.
  const Ref<Status> second = status;
  EXPECT_EQ(probeBody(writeTwice), (Bytes{0xDE, 0x1A, 0, 0, 0, 1, 0x00, 0xDE, 0x1A, 0, 0, 0, 1, 0x00}));
}

TEST_F(XIOFormat, IdentityIndexesRestartInEveryMessage) {
  auto transport = std::make_unique<MemoryTransport>();
  MemoryTransport& memory = *transport;
  XIO xio(std::move(transport), XIO::kServerMode, nullptr, nullptr);
  ASSERT_TRUE(xio.writeMessage(&nullStatus(), false, 4096));
  ASSERT_TRUE(xio.writeMessage(&successStatus(), false, 4096));
  // Indexes start at 1 again although the same object went out in the message before. The last
  // message of the run passes true, after which sentBytes() holds all three.
  ASSERT_TRUE(xio.writeMessage(&successStatus(), true, 4096));
  const Bytes success = {0x03, 0xDE, 0x1A, 0, 0, 0, 1, 0x00};
  EXPECT_EQ(memory.sentBytes(), (Bytes{0x03, 0xDE, 0x1B, 0, 0, 0, 1, 0x00} + success + success));

  // The reader's table is fresh per message too: index 1 of the second message is a new object.
  auto input = std::make_unique<MemoryTransport>(memory.sentBytes());
  XIO reader(std::move(input), XIO::kServerMode, nullptr, nullptr);
  Object* objects[3];
  // One channel reads the three messages one after another, so each read must stop exactly where
  // its message ends.
  for (Object*& object : objects) ASSERT_TRUE(reader.readMessage(&object, 4096)) << reader.statusMessage();
  EXPECT_TRUE(objects[0]->isA() == &NullStatus::desc());
  EXPECT_TRUE(objects[1]->isA() == &Status::desc());
  EXPECT_NE(objects[1], objects[2]);
  for (Object* object : objects) {
    // Each object arrives with one reference, which belongs to the caller.
    EXPECT_EQ(object->refCount(), 1);
    object->release();
  }
}

// A message that fails half-way leaves no identity behind for the next one.
TEST_F(XIOFormat, AFailedMessageLeavesNoIdentities) {
  auto transport = std::make_unique<MemoryTransport>();
  MemoryTransport& memory = *transport;
  XIO xio(std::move(transport), XIO::kServerMode, nullptr, nullptr);
  // The body gives nullStatus() an index and then reports failure, so the message breaks off with
  // an identity already assigned.
  const Ref<Probe> failing =
      Ref<Probe>::adopt(new Probe([](XIO& x) { return x.writeObject(&nullStatus()) && false; }));
  EXPECT_FALSE(xio.writeMessage(failing.get(), false, 4096));
  ASSERT_TRUE(xio.writeMessage(&successStatus(), false, 4096));
  ASSERT_TRUE(xio.writeMessage(&nullStatus(), true, 4096));
  // Both statuses get index 1 and a body. Had the failed message left its identity, nullStatus()
  // would go out as a bare back-reference that no reader could resolve.
  const Bytes tail = {0x03, 0xDE, 0x1A, 0, 0, 0, 1, 0x00, 0x03, 0xDE, 0x1B, 0, 0, 0, 1, 0x00};
  const Bytes& sent = memory.sentBytes();
  ASSERT_GE(sent.size(), tail.size());
  // Compares just the end, because bytes of the failed message may stand before it.
  EXPECT_EQ(Bytes(sent.end() - static_cast<ptrdiff_t>(tail.size()), sent.end()), tail);
}

enum class ReadAs { kInt8, kInt16, kInt32, kFloat, kDouble, kString };

struct Conversion {
  // The complete token, starting with its kind byte.
  Bytes token;
  ReadAs reader;
  bool accepted;
  // What the destination holds afterwards: the converted number, the length for a string, or the
  // initial 77 after a refusal.
  double value;
};

// Reads the token with one typed reader; the destination starts as 77 and must stay so when
// the token is refused.
double readToken(const Conversion& c, XIOReadResult* result) {
  double stored = 77;
  // Replaces the function of the call before. It reads the tag 0x01 without interpreting it, then
  // the token with the chosen reader.
  Probe::reader() = [&](XIO& x, Probe&) {
    uint8_t tag;
    if (!x.readTag(&tag)) return false;
    bool ok = false;
    switch (c.reader) {
      case ReadAs::kInt8: {
        uint8_t v = 77;
        ok = x.readInt8(&v);
        // Read as unsigned, so the byte FF gives 255 here but -1 through the wider readers.
        stored = v;
        break;
      }
      case ReadAs::kInt16: {
        uint16_t v = 77;
        ok = x.readInt16(&v);
        // The reader delivers unsigned bits; the cast turns FFFF into the -1 that the cases
        // expect.
        stored = static_cast<int16_t>(v);
        break;
      }
      case ReadAs::kInt32: {
        int32_t v = 77;
        ok = x.readInt32(&v);
        stored = v;
        break;
      }
      case ReadAs::kFloat: {
        float v = 77;
        ok = x.readFloat(&v);
        stored = v;
        break;
      }
      case ReadAs::kDouble: {
        double v = 77;
        ok = x.readDouble(&v);
        stored = v;
        break;
      }
      case ReadAs::kString: {
        char* text = nullptr;
        ok = x.readString(&text);
        // The pointer stays null when the token is refused, which leaves the 77.
        stored = text ? static_cast<double>(x.pendingStringLength()) : 77;
        std::free(text);
        break;
      }
    }
    // A refusal makes the body fail and with it the whole message, so the result's ok flag shows
    // whether the conversion was accepted.
    return ok && x.readTag(&tag);
  };
  *result = readXIOMessage(Bytes{0x03, 0x96, 0x01} + c.token + Bytes{0x00});
  return stored;
}

TEST_F(XIOFormat, TypedReadersConvertOrRefuseEveryKind) {
  using enum ReadAs;
  const Bytes int8ff = {0x00, 0xFF};
  // These sit on either side of the int8 range for wider tokens, 0 to 255: 200 is accepted, -1 and
  // 256 are refused.
  const Bytes int16_200 = {0x01, 0x00, 0xC8}, int16_minus1 = {0x01, 0xFF, 0xFF}, int16_256 = {0x01, 0x01, 0x00};
  const Bytes int32_255 = {0x02, 0, 0, 0, 0xFF}, int32_256 = {0x02, 0, 0, 1, 0};
  // The same border for int16: 65535 is accepted and read as -1, 65536 is refused, and so is an
  // int32 of -1.
  const Bytes int32_65535 = {0x02, 0, 0, 0xFF, 0xFF}, int32_65536 = {0x02, 0, 1, 0, 0};
  const Bytes int32_minus1 = {0x02, 0xFF, 0xFF, 0xFF, 0xFF};
  // Integers convert to floating point, but a float or double token is refused by the integer
  // readers rather than rounded.
  const Bytes float1_5 = {0x03, 0x3F, 0xC0, 0, 0}, double2_5 = {0x04, 0x40, 0x04, 0, 0, 0, 0, 0, 0};
  const Bytes string = {0x1D, 'a', 'b', 'c'}, object = {0xD6, 0x1A, 0x00}, reserved = {0x07};
  // The low three bits name a valid kind, but bit 0x08 is set. The refusals show that a number's
  // whole kind byte is compared.
  const Bytes highBitInt8 = {0x08, 0x05}, highBitInt32 = {0x0A, 0, 0, 0, 5};
  const Conversion cases[] = {
      {int8ff, kInt8, true, 255},          {int8ff, kInt16, true, -1},        {int8ff, kInt32, true, -1},
      {int8ff, kFloat, true, -1},          {int8ff, kDouble, true, -1},       {int8ff, kString, false, 77},
      {int16_200, kInt8, true, 200},       {int16_minus1, kInt8, false, 77},  {int16_256, kInt8, false, 77},
      {int16_minus1, kInt16, true, -1},    {int16_minus1, kInt32, true, -1},  {int16_200, kDouble, true, 200},
      {int16_minus1, kFloat, true, -1},    {int32_255, kInt8, true, 255},     {int32_256, kInt8, false, 77},
      {int32_minus1, kInt8, false, 77},    {int32_65535, kInt16, true, -1},   {int32_65536, kInt16, false, 77},
      {int32_minus1, kInt16, false, 77},   {int32_minus1, kInt32, true, -1},  {int32_65536, kFloat, true, 65536},
      {int32_minus1, kDouble, true, -1},   {float1_5, kInt8, false, 77},      {float1_5, kInt16, false, 77},
      {float1_5, kInt32, false, 77},       {float1_5, kFloat, true, 1.5},     {float1_5, kDouble, true, 1.5},
      {double2_5, kInt8, false, 77},       {double2_5, kInt16, false, 77},    {double2_5, kInt32, false, 77},
      {double2_5, kFloat, true, 2.5},      {double2_5, kDouble, true, 2.5},   {string, kInt32, false, 77},
      {string, kDouble, false, 77},        {string, kString, true, 3},        {object, kInt8, false, 77},
      {object, kFloat, false, 77},         {object, kString, false, 77},      {reserved, kInt8, false, 77},
      {reserved, kDouble, false, 77},      {reserved, kString, false, 77},    {highBitInt8, kInt8, false, 77},
      {highBitInt8, kInt32, false, 77},    {highBitInt8, kDouble, false, 77}, {highBitInt8, kString, false, 77},
      {highBitInt32, kInt32, false, 77},
  };
  // The index is part of each failure message because the tokens have no names of their own.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Conversion& c = cases[i];
    XIOReadResult result;
    const double stored = readToken(c, &result);
    EXPECT_EQ(result.ok, c.accepted) << "case " << i;
    EXPECT_EQ(stored, c.value) << "case " << i;
    if (!c.accepted) {
      EXPECT_EQ(result.statusCode, 0x7020000Au) << "case " << i;
    }
  }
}

TEST_F(XIOFormat, DoubleBeyondFloatRangeNarrowsToInfinity) {
  // The bytes are the largest finite double. Narrowing it counts as a conversion, not as a range
  // error; the final 0 is not compared.
  Conversion c{{0x04, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ReadAs::kFloat, true, 0};
  XIOReadResult result;
  EXPECT_EQ(readToken(c, &result), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(result.ok);
}

TEST_F(XIOFormat, FailuresRecordTheirStatuses) {
  struct Case {
    const char* what;
    Bytes message;
    uint32_t code;
    // Compared with the end of the message alone, since an internal error puts its own text in
    // front.
    const char* messageEnd;
  };
  // Each message breaks one rule. 0x36 asks for type code 3, for which nothing is registered, and
  // E6 01 00 for code 256. Tag 9 falls to the default branch of the probe's reader; tag 2 expects
  // an int32 but meets an empty string, 0x05, or the end of the input.
  const Case cases[] = {
      {"version", {0x04, 0xD6, 0x1A, 0x00}, 0x70200007, "Cannot interpret input data.\nVersions incompatible."},
      {"unregistered code", {0x03, 0x36, 0x00}, 0x70200008, "Attempt to stream a non-streamable object."},
      {"code beyond the registry", {0x03, 0xE6, 0x01, 0x00, 0x00}, 0x70200008,
       "Attempt to stream a non-streamable object."},
      {"unknown tag", {0x03, 0x96, 0x09, 0x00, 0x01, 0x00}, 0x70200009,
       "Attempt to stream a non-streamable attribute."},
      {"wrong kind", {0x03, 0x96, 0x02, 0x05, 0x00}, 0x7020000A,
       "Unknown attribute type streamed or domain/range overflow occured."},
      {"end of input", {0x03, 0x96, 0x02}, 0x70200001, "Failure reading data from file."},
  };
  for (const Case& c : cases) {
    const XIOReadResult read = readXIOMessage(c.message);
    EXPECT_FALSE(read.ok) << c.what;
    // A body that fails half-way must not hand out the partly read object.
    EXPECT_FALSE(read.object) << c.what;
    EXPECT_EQ(read.statusCode, c.code) << c.what;
    EXPECT_THAT(read.statusMessage, EndsWith(c.messageEnd)) << c.what;
  }
  // The marker of an internal error is expanded by the status itself.
  EXPECT_THAT(readXIOMessage(Bytes{0x03, 0x36, 0x00}).statusMessage, testing::StartsWith("Internal error."));
}

TEST_F(XIOFormat, ObjectsThatCannotBeStreamedAreRefusedOnWriting) {
  const Ref<IOBuf> buffer = Ref<IOBuf>::adopt(new IOBuf(16, true));
  // A null pointer is refused with the same status as an object whose class cannot be streamed.
  for (const Object* object : {static_cast<const Object*>(buffer.get()), static_cast<const Object*>(nullptr)}) {
    const XIOWriteResult written = writeXIOMessage(object);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.statusCode, 0x70200008u);
    EXPECT_THAT(written.statusMessage, EndsWith("Attempt to stream a non-streamable object."));
  }
}

// Output table: letters to upper case, '@' to '#', '_' to '-'. Input table: the reverse, and
// '!' to 0.
struct Tables {
  Tables() {
    // Starts both tables as the identity, so bytes not listed below pass unchanged.
    for (int i = 0; i < 256; ++i) output[i] = input[i] = static_cast<uint8_t>(i);
    for (int c = 'a'; c <= 'z'; ++c) {
      output[c] = static_cast<uint8_t>(c - 'a' + 'A');
      input[c - 'a' + 'A'] = static_cast<uint8_t>(c);
    }
    output[uint8_t{'@'}] = '#';
    output[uint8_t{'_'}] = '-';
    input[uint8_t{'#'}] = '@';
    input[uint8_t{'-'}] = '_';
    // Gives the reading test a printable byte that translates to the end marker 0.
    input[uint8_t{'!'}] = 0;
  }
  uint8_t output[256];
  uint8_t input[256];
};

TEST_F(XIOFormat, MappedStringsTranslateExceptTheIdMarker) {
  const Tables tables;
  const auto writeMapped = [&](const std::string& text) {
    auto transport = std::make_unique<MemoryTransport>();
    MemoryTransport& memory = *transport;
    // The input table comes before the output table; exchanging them would still compile, as both
    // are byte pointers.
    XIO xio(std::move(transport), XIO::kServerMode, tables.input, tables.output);
    const Ref<Probe> probe = Ref<Probe>::adopt(new Probe([&](XIO& x) {
      return x.writeTag(4) && x.writeMappedString(reinterpret_cast<const uint8_t*>(text.data()),
                                                  static_cast<uint32_t>(text.size())) &&
             x.writeTag(3) && x.writeString(text.data(), static_cast<int32_t>(text.size())) && x.writeTag(0);
    }));
    EXPECT_TRUE(xio.writeMessage(probe.get(), true, 4096));
    const Bytes sent = memory.sentBytes();
    // The first string's header is byte 3, after version, object header and tag. Its length is in
    // the upper five bits, which holds for texts up to 28 bytes.
    const uint32_t length = sent[3] >> 3;
    // The second text starts at 6 + length: the four bytes before the first text, that text, then
    // one tag and one header.
    return std::pair{std::string(sent.begin() + 4, sent.begin() + 4 + length),
                     std::string(sent.begin() + 6 + length, sent.begin() + 6 + 2 * length)};
  };
  using Sent = std::pair<std::string, std::string>;  // the mapped and the plain copy
  // The marker is exempt only as the complete string. One character more or less, as in the next
  // two lines, and the whole text is translated.
  EXPECT_EQ(writeMapped("@__KQR_ID__"), Sent("@__KQR_ID__", "@__KQR_ID__"));
  EXPECT_EQ(writeMapped("@__KQR_ID__x"), Sent("#--KQR-ID--X", "@__KQR_ID__x"));
  EXPECT_EQ(writeMapped("@__KQR_ID_"), Sent("#--KQR-ID-", "@__KQR_ID_"));

  const auto readMapped = [&](const std::string& text) {
    // Packs the header by hand, so the text has to stay below 29 bytes.
    Bytes message = {0x03, 0x96, 0x04, static_cast<uint8_t>(0x05 | text.size() << 3)};
    message.insert(message.end(), text.begin(), text.end());
    message.push_back(0x00);
    XIO xio(std::make_unique<MemoryTransport>(message), XIO::kServerMode, tables.input, tables.output);
    Object* object = nullptr;
    EXPECT_TRUE(xio.readMessage(&object, 4096)) << xio.statusMessage();
    const Ref<Object> owned = Ref<Object>::adopt(object);
    // The string is copied out before the reference releases the probe that holds it.
    return object ? static_cast<Probe*>(object)->strings.at(0) : std::string();
  };
  // With '#' in front it is not the marker, so it is translated in full: '#' becomes '@', capitals
  // become small, and '_' has no entry of its own.
  EXPECT_EQ(readMapped("#__KQR_ID__"), "@__kqr_id__");
  EXPECT_EQ(readMapped("@__KQR_ID__"), "@__KQR_ID__");
  EXPECT_EQ(readMapped("@__KQR_ID__X"), "@__kqr_id__x");
  // Translation ends at the first byte that translates to 0.
  EXPECT_EQ(readMapped("AB!CD"), std::string("ab\0CD", 5));
}

TEST_F(XIOFormat, PlainStringsAreNeverTranslatedOnReading) {
  const Tables tables;
  // 0x15 is the header of a two-byte string, 2 << 3 | 5. The input table would change both
  // characters, 'A' and '#'.
  const Bytes message = {0x03, 0x96, 0x03, 0x15, 'A', '#', 0x00};
  XIO xio(std::make_unique<MemoryTransport>(message), XIO::kServerMode, tables.input, tables.output);
  Object* object = nullptr;
  ASSERT_TRUE(xio.readMessage(&object, 4096));
  EXPECT_EQ(static_cast<Probe*>(object)->strings.at(0), "A#");
  object->release();
}

}  // namespace

namespace {

// What a reader with storage of its own received: where the bytes went and what they were.
struct Received {
  // True when the reader's own array was used and no heap buffer was handed over.
  bool inStorage = false;
  std::string text;
  // Without the terminator, so one less than the size of the text.
  uint32_t length = 0;
  bool operator==(const Received&) const = default;
};

Received readIntoStorage(const std::string& sent, const uint8_t* inputTable) {
  Received received;
  Probe::reader() = [&](XIO& x, Probe&) {
    uint8_t tag;
    char storage[8];
    // Fills the array with a visible character, so that a missing terminator would show as '?' in
    // the text.
    std::memset(storage, '?', sizeof storage);
    char* heap = nullptr;
    if (!x.readTag(&tag) || !x.readMappedString(&heap, storage)) return false;
    // The pointer left null tells that the bytes went into the array; there is no separate flag.
    received.inStorage = heap == nullptr;
    received.length = x.pendingStringLength();
    // Copies one byte beyond the length to include the terminator, and does so before the buffer
    // is freed and the array goes out of scope.
    received.text.assign(heap ? heap : storage, received.length + 1);
    // The heap buffer belongs to the caller; freeing null does nothing when the array was used.
    std::free(heap);
    return x.readTag(&tag);
  };
  Bytes message = {0x03, 0x96, 0x04, static_cast<uint8_t>(0x05 | sent.size() << 3)};
  message.insert(message.end(), sent.begin(), sent.end());
  message.push_back(0x00);
  XIO xio(std::make_unique<MemoryTransport>(message), XIO::kServerMode, inputTable, nullptr);
  Object* object = nullptr;
  EXPECT_TRUE(xio.readMessage(&object, 4096)) << xio.statusMessage();
  if (object) object->release();
  return received;
}

}  // namespace

// A string whose bytes and terminator fit the reader's storage land there, translated; a longer
// one comes in a heap buffer. The text received includes its terminator.
TEST_F(XIOFormat, ShortStringsAreReadIntoTheReadersStorage) {
  using namespace std::string_literals;
  const Tables tables;
  // The s suffix keeps the written NUL in the expected text, which a plain literal would cut off.
  EXPECT_EQ(readIntoStorage("", nullptr), (Received{true, "\0"s, 0}));
  // Seven characters and the terminator fill the eight bytes exactly; the eighth character in the
  // next case makes nine and moves the text to the heap.
  EXPECT_EQ(readIntoStorage("ABCDEFG", nullptr), (Received{true, "ABCDEFG\0"s, 7}));
  EXPECT_EQ(readIntoStorage("ABCDEFGH", nullptr), (Received{false, "ABCDEFGH\0"s, 8}));
  // Translation in the array stops at the '!' as it does elsewhere, while the length still counts
  // all five bytes.
  EXPECT_EQ(readIntoStorage("AB!CD", tables.input), (Received{true, "ab\0CD\0"s, 5}));
  EXPECT_EQ(readIntoStorage("ABCDEFGHI", tables.input), (Received{false, "abcdefghi\0"s, 9}));
}
