/*
 * Pins the byte form in which number, text, nil and constraint objects travel, and how the reader
 * answers damaged forms. Expected bodies are written by hand and wrapped by message(), then
 * compared with what bytesOf() gets from the writer. Round trips send an object through writer and
 * reader and check that value, representation and status survive. Refusal tests skip the writer
 * and feed crafted bytes to readXIOMessage(), then look at the status code. As the bodies are
 * literal bytes, a change to a tag or token shows up here even when writer and reader still agree
 * with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "object/ref.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "valuetest.h"
#include "value/extdatumfile.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/numberconstraint.h"
#include "value/text.h"
#include "value/textconstraint.h"

using valuetest::message;
using valuetest::roundTrip;

namespace {

// Expected when a body holds an attribute tag its class does not define.
constexpr uint32_t kBadAttribute = 0x70200009;
// Expected when tag 1, which announces a status object, is followed by an object of another class.
constexpr uint32_t kBadType = 0x7020000A;

// Compares descriptor addresses, so the match is on the exact class: a derived object fails here
// even though the cast would be valid. The reference is borrowed from the Ref; with a temporary,
// as in as<Number>(roundTrip(*small)), it is good only until the end of that full expression.
template <class T>
T& as(const Ref<Object>& object) {
  EXPECT_TRUE(object && object->isA() == &T::desc()) << (object ? object->className() : "null");
  return static_cast<T&>(*object);
}

// The result is the whole message, not just the body: for a Number, byte 0 is the version, byte 1
// the class byte 0x46 and byte 2 the first attribute tag, which is why tests look at bytes[2] for
// a status.
std::vector<uint8_t> bytesOf(const Object& object) {
  XIOWriteResult written = writeXIOMessage(&object);
  EXPECT_TRUE(written.ok) << written.statusMessage;
  return written.bytes;
}

TEST(NumberXIO, BodiesByRepresentation) {
  // After the class byte comes an attribute tag (3 signed, 6 unsigned, 5 double), then a typed
  // token with its value in big-endian order, then 0 to end the body. Thus -2 travels as FF FF FF
  // FE and 4000000000 as EE 6B 28 00.
  EXPECT_EQ(bytesOf(*Ref<Number>::adopt(new Number(int32_t{42}))),
            message({0x46, 3, 0x02, 0, 0, 0, 42, 0}));
  EXPECT_EQ(bytesOf(*Ref<Number>::adopt(new Number(int32_t{-2}))),
            message({0x46, 3, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0}));
  EXPECT_EQ(bytesOf(*Ref<Number>::adopt(new Number(uint32_t{4000000000u}))),
            message({0x46, 6, 0x02, 0xEE, 0x6B, 0x28, 0x00, 0}));
  // An unsigned 5 fits a signed int32, so it goes out under tag 3; 4000000000 is above 2147483647
  // and needs tag 6. The representation is therefore chosen by value, not by the type passed to
  // set().
  auto small = Ref<Number>::adopt(new Number);
  small->set(uint32_t{5});
  EXPECT_EQ(bytesOf(*small), message({0x46, 3, 0x02, 0, 0, 0, 5, 0}));
  EXPECT_EQ(bytesOf(*Ref<Number>::adopt(new Number(0.5))),
            message({0x46, 5, 0x04, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(NumberXIO, RoundTrips) {
  // The loop body adopts each raw pointer, which gives it an owner. 2.0 / 3.0 has no exact short
  // form, so comparing equal shows that all eight bytes of the double were kept.
  for (Number* n : {new Number(int32_t{-7}), new Number(uint32_t{4000000000u}), new Number(2.0 / 3.0)}) {
    auto value = Ref<Number>::adopt(n);
    Ref<Object> read = roundTrip(*value);
    EXPECT_EQ(as<Number>(read).numberType(), value->numberType());
    EXPECT_EQ(as<Number>(read).compare(*value), 0);
    EXPECT_EQ(as<Number>(read).getStatus()->code(), 0u);
  }
  auto small = Ref<Number>::adopt(new Number);
  small->set(uint32_t{5});
  EXPECT_EQ(as<Number>(roundTrip(*small)).numberType(), Number::kSigned);

  // The overflow leaves the number holding kFloatLimit and counting as null at once. Both facts
  // must arrive, so the value has to be sent even though isNull() is true.
  auto warned = Ref<Number>::adopt(new Number("1e39", 3));
  const std::vector<uint8_t> bytes = bytesOf(*warned);
  EXPECT_EQ(bytes[2], 1);  // the status comes first
  Ref<Object> read = roundTrip(*warned);
  EXPECT_EQ(as<Number>(read).statusCode(), overflowStatus().code());
  EXPECT_TRUE(as<Number>(read).isNull());
  EXPECT_EQ(as<Number>(read).asDouble(), kFloatLimit);
}

TEST(NumberXIO, ReaderTagsAndRefusals) {
  // Tags 2 and 4 are narrower forms that the reader accepts. FF FE is sign-extended to -2, and the
  // float 3F C0 00 00 is 1.5, which is held as a double afterwards.
  XIOReadResult short16 = readXIOMessage(message({0x46, 2, 0x01, 0xFF, 0xFE, 0}));
  ASSERT_TRUE(short16.ok) << short16.statusMessage;
  EXPECT_EQ(as<Number>(short16.object).asInt32(), -2);
  XIOReadResult asFloat = readXIOMessage(message({0x46, 4, 0x03, 0x3F, 0xC0, 0, 0, 0}));
  ASSERT_TRUE(asFloat.ok) << asFloat.statusMessage;
  EXPECT_EQ(as<Number>(asFloat.object).asDouble(), 1.5);
  EXPECT_EQ(as<Number>(asFloat.object).numberType(), Number::kDouble);

  XIOReadResult badTag = readXIOMessage(message({0x46, 7, 0}));
  EXPECT_FALSE(badTag.ok);
  EXPECT_EQ(badTag.statusCode, kBadAttribute);
  // A value where the status object belongs.
  XIOReadResult notStatus = readXIOMessage(message({0x46, 1, 0x46, 0, 0}));
  EXPECT_FALSE(notStatus.ok);
  EXPECT_EQ(notStatus.statusCode, kBadType);
  // Tag 3 is valid here but its token is not a number. Just the refusal is pinned, not the status
  // code.
  XIOReadResult stringForInt = readXIOMessage(message({0x46, 3, 0x0D, 'x', 0}));
  EXPECT_FALSE(stringForInt.ok);
}

// The body of one signed int32 is taken in one look where the receive holds it whole; every other
// body, and one split between receives, is read token by token, to the same number.
TEST(NumberXIO, BodiesReadAlikeInOneLookAndTokenByToken) {
  // The body starts after the class byte and includes the closing 0. A double can hold the
  // expected value for every case, since int32 and uint32 values fit it exactly.
  struct Case {
    std::vector<uint8_t> body;
    Number::Type type;
    double value;
  };
  const Case cases[] = {
      {{3, 0x02, 0, 0, 0, 42, 0}, Number::kSigned, 42},
      {{3, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0}, Number::kSigned, -2},
      {{6, 0x02, 0xEE, 0x6B, 0x28, 0x00, 0}, Number::kUnsigned, 4000000000.0},
      // A second attribute overrides the first: not the one-look form.
      {{3, 0x02, 0, 0, 0, 1, 3, 0x02, 0, 0, 0, 9, 0}, Number::kSigned, 9},
      // An int16 token under the int32 tag, and the int16 tag.
      {{3, 0x01, 0, 7, 0}, Number::kSigned, 7},
      {{2, 0x01, 0xFF, 0xFE, 0}, Number::kSigned, -2},
      {{5, 0x04, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0}, Number::kDouble, 0.5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes{XIO::kVersion, 0x46};
    bytes.insert(bytes.end(), c.body.begin(), c.body.end());
    // The limits move the split through the message. The first case is 9 bytes with version and
    // class byte, so a limit of 8 leaves just the closing 0 for a later receive, while 1 splits
    // inside the integer itself.
    for (uint32_t limit : {0u, 1u, 2u, 3u, 5u, 8u}) {
      auto owned = std::make_unique<MemoryTransport>(bytes);
      // Must be set before the transport is moved into the XIO, after which this pointer is empty.
      owned->setReceiveLimit(limit);
      XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
      Object* object = nullptr;
      // The assertion leaves the test on failure, so the pointer is adopted only after a
      // successful read.
      ASSERT_TRUE(xio.readMessage(&object, XIO::kMaxBufferSize)) << xio.statusMessage();
      const Ref<Object> read = Ref<Object>::adopt(object);
      EXPECT_EQ(as<Number>(read).numberType(), c.type) << limit;
      EXPECT_EQ(as<Number>(read).asDouble(), c.value) << limit;
      EXPECT_EQ(as<Number>(read).getStatus()->code(), 0u);
    }
  }
}

TEST(TextXIO, BodiesAndEmptyTexts) {
  EXPECT_EQ(bytesOf(*Ref<Text>::adopt(new Text("abc"))), message({0x06, 2, 0x1D, 'a', 'b', 'c', 0}));
  // An empty text with the success status is the single tag 0 and arrives NULL.
  auto empty = Ref<Text>::adopt(new Text(""));
  EXPECT_EQ(bytesOf(*empty), message({0x06, 0}));
  Ref<Object> read = roundTrip(*empty);
  EXPECT_TRUE(as<Text>(read).isNull());
  // Addresses are compared: the reader must point at the shared null status, and a copy with the
  // same code would fail.
  EXPECT_EQ(as<Text>(read).getStatus(), &nullStatus());
}

TEST(TextXIO, RoundTrips) {
  const char bytes[] = {'n', '\0', 'u', 'l'};
  auto withNul = Ref<Text>::adopt(new Text);
  // The length is passed because the second byte is a NUL; measured as a C string the text would
  // be one character long.
  withNul->set(bytes, sizeof bytes);
  Ref<Object> read = roundTrip(*withNul);
  EXPECT_TRUE(as<Text>(read).isEqual(*withNul));
  EXPECT_EQ(as<Text>(read).getStatus(), &successStatus());

  // Capacity is chosen by the reader: 5 characters arrive with capacity 8, while the 100000 below
  // arrive with 100001.
  auto five = Ref<Text>::adopt(new Text("fives"));
  EXPECT_EQ(as<Text>(roundTrip(*five)).capacity(), 8u);

  const std::string big(100000, 'b');
  auto large = Ref<Text>::adopt(new Text(uint32_t{100001}));
  large->append(big.c_str());
  Ref<Object> bigRead = roundTrip(*large);
  EXPECT_EQ(as<Text>(bigRead).getLength(), 100000u);
  EXPECT_EQ(as<Text>(bigRead).capacity(), 100001u);

  // This constructor cuts 70000 characters to 63949. The cut does not come from the transfer, as
  // the 100000 characters above arrive whole.
  auto cut = Ref<Text>::adopt(new Text(std::string(70000, 'c').c_str()));
  Ref<Object> cutRead = roundTrip(*cut);
  EXPECT_EQ(as<Text>(cutRead).statusCode(), textCapTruncatedStatus().code());
  EXPECT_TRUE(as<Text>(cutRead).isNull());  // a truncated text reads as NULL
  EXPECT_EQ(as<Text>(cutRead).getLength(), 63949u);

  auto null = Ref<Text>::adopt(new Text);
  EXPECT_TRUE(as<Text>(roundTrip(*null)).isNull());
}

TEST(TextXIO, ReaderRefusals) {
  // Tags are numbered per class: 3 is a signed value for a Number but unknown to a Text.
  XIOReadResult badTag = readXIOMessage(message({0x06, 3, 0}));
  EXPECT_FALSE(badTag.ok);
  EXPECT_EQ(badTag.statusCode, kBadAttribute);
  XIOReadResult notStatus = readXIOMessage(message({0x06, 1, 0x06, 0, 0}));
  EXPECT_FALSE(notStatus.ok);
  EXPECT_EQ(notStatus.statusCode, kBadType);
}

TEST(ExtDatumFileXIO, ArrivesAsBaseClasses) {
  // The reader builds a plain Text and a plain TextConstraint from these, which as() proves by its
  // exact class match.
  auto file = Ref<ExtDatumFile>::adopt(new ExtDatumFile("/tmp/a"));
  file->setStatus(textTruncatedStatus());
  Ref<Object> read = roundTrip(*file);
  EXPECT_STREQ(as<Text>(read).chars(), "/tmp/a");
  EXPECT_EQ(as<Text>(read).statusCode(), textTruncatedStatus().code());

  auto constraint = Ref<ExtDatumFileConstraint>::adopt(new ExtDatumFileConstraint(260));
  EXPECT_EQ(as<TextConstraint>(roundTrip(*constraint)).maxLength(), 260u);
}

TEST(NilDatumXIO, BodiesAndStatus) {
  EXPECT_EQ(bytesOf(*Ref<NilDatum>::adopt(new NilDatum)), message({0x26, 0}));
  Ref<Object> plain = roundTrip(*Ref<NilDatum>::adopt(new NilDatum));
  EXPECT_EQ(as<NilDatum>(plain).getStatus()->code(), 0u);

  // A status other than success adds tag 1; the default datum above has nothing between its class
  // byte and the closing 0.
  auto nullValue = Ref<NilDatum>::adopt(new NilDatum(&nullValueStatus()));
  const std::vector<uint8_t> bytes = bytesOf(*nullValue);
  EXPECT_EQ(bytes[2], 1);
  Ref<Object> read = roundTrip(*nullValue);
  EXPECT_EQ(as<NilDatum>(read).statusCode(), 0x0002002Au);
  EXPECT_EQ(as<NilDatum>(read).compare(nilDatum()), -1);

  // The shared one is uncounted: it travels as a shared object.
  EXPECT_TRUE(as<NilDatum>(roundTrip(nilDatum())).isNil());

  XIOReadResult badTag = readXIOMessage(message({0x26, 2, 0}));
  EXPECT_FALSE(badTag.ok);
  EXPECT_EQ(badTag.statusCode, kBadAttribute);
}

TEST(NumberConstraintXIO, TypeCodeTag) {
  // The default type code -1 is written out as the int16 FF FF, while 0 is written as no
  // attribute. A body without the attribute reads as -1, so 0 and -1 arrive alike.
  EXPECT_EQ(bytesOf(*Ref<NumberConstraint>::adopt(new NumberConstraint)),
            message({0xD6, 21, 2, 0x01, 0xFF, 0xFF, 0}));
  EXPECT_EQ(bytesOf(*Ref<NumberConstraint>::adopt(new NumberConstraint(0))), message({0xD6, 21, 0}));
  XIOReadResult zero = readXIOMessage(message({0xD6, 21, 0}));
  ASSERT_TRUE(zero.ok) << zero.statusMessage;
  EXPECT_EQ(as<NumberConstraint>(zero.object).typeCode(), -1);
  EXPECT_EQ(as<NumberConstraint>(roundTrip(*Ref<NumberConstraint>::adopt(new NumberConstraint(4)))).typeCode(), 4);
  XIOReadResult badTag = readXIOMessage(message({0xD6, 21, 3, 0}));
  EXPECT_EQ(badTag.statusCode, kBadAttribute);
}

TEST(TextConstraintXIO, MaxLengthTag) {
  // Here the default is the value left out, and a set limit such as 10 is sent as an int32 under
  // tag 2.
  EXPECT_EQ(bytesOf(*Ref<TextConstraint>::adopt(new TextConstraint)), message({0xD6, 20, 0}));
  EXPECT_EQ(bytesOf(*Ref<TextConstraint>::adopt(new TextConstraint(10))),
            message({0xD6, 20, 2, 0x02, 0, 0, 0, 10, 0}));
  auto warned = Ref<TextConstraint>::adopt(new TextConstraint(3));
  warned->setStatus(textTruncatedStatus());
  Ref<Object> read = roundTrip(*warned);
  EXPECT_EQ(as<TextConstraint>(read).maxLength(), 3u);
  EXPECT_EQ(as<TextConstraint>(read).statusCode(), textTruncatedStatus().code());
  XIOReadResult badTag = readXIOMessage(message({0xD6, 20, 5, 0}));
  EXPECT_EQ(badTag.statusCode, kBadAttribute);
}

}  // namespace
