// XIO, the channel of tagged-object messages: its tokens, failure codes and the helpers that
// class readers use. Buffers, transports and the type registry are in files of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/ref.h"
#include "object/status.h"
#include "stream/iobuf.h"
#include "stream/xiotransport.h"

class XIOReadIds;
class XIOWriteIds;

// Code words of the channel's failures (facility XIOERR, FATAL).
namespace xiostatus {
inline constexpr uint32_t kFileReadFailed = statuscode::make(7, XIOERR, 1);
inline constexpr uint32_t kFileWriteFailed = statuscode::make(7, XIOERR, 2);
inline constexpr uint32_t kConnectionFailedLocally = statuscode::make(7, XIOERR, 3);
inline constexpr uint32_t kConnectionClosedRemotely = statuscode::make(7, XIOERR, 4);
inline constexpr uint32_t kReceiveTimeout = statuscode::make(7, XIOERR, 5);
inline constexpr uint32_t kLocalSystemError = statuscode::make(7, XIOERR, 6);
inline constexpr uint32_t kVersionsIncompatible = statuscode::make(7, XIOERR, 7);
inline constexpr uint32_t kNonStreamableObject = statuscode::make(7, XIOERR, 8);
inline constexpr uint32_t kNonStreamableAttribute = statuscode::make(7, XIOERR, 9);
inline constexpr uint32_t kBadType = statuscode::make(7, XIOERR, 10);
inline constexpr const char* kBadTypeText =
    "($01$)Unknown attribute type streamed or domain/range overflow occured.";
}  // namespace xiostatus

// One decoded token. It owns the string buffer and the object until a reader hands them over.
struct XIOToken {
  XIOToken() = default;
  XIOToken(const XIOToken&) = delete;
  XIOToken& operator=(const XIOToken&) = delete;
  ~XIOToken() { clear(); }
  // Most tokens hold neither a string nor an object, so only those that do leave the line.
  void clear() {
    if (string || object) releaseHeld();
    header = 0;
    bits = 0;
    length = 0;
    typeCode = 0;
  }

  uint8_t header = 0;
  uint64_t bits = 0;  // the scalar value's bytes, most significant first
  char* string = nullptr;
  uint32_t length = 0;  // string length
  Object* object = nullptr;
  uint32_t typeCode = 0;

 private:
  void releaseHeld();
};

// The bytes of one object's body as a channel wrote them, kept by the object so that the same
// body costs a copy the next time, and what they took of the message's identity table: the
// indexes given out before the body and each shared object the body met, with the index it had
// from before the body or the new one it got. The bytes hold wherever the same channel meets the
// same count of indexes before the body and those objects where they were; whether the body
// itself is the same is for its object to tell.
struct XIOKeptBody {
  struct SharedObject {
    const Object* object;
    int32_t index;
    bool knownBefore;
  };
  uint64_t channel = 0;  // 0: nothing kept
  int32_t indexesBefore = 0;
  std::vector<SharedObject> shared;
  std::vector<uint8_t> bytes;
};

// XIO channel: carries messages of tagged objects over one byte stream. A message is the
// version byte 3 and one object; the token interface below is what every class's
// storeXIO/readXIO uses inside a message.
class XIO {
 public:
  static constexpr uint8_t kVersion = 3;
  static constexpr int32_t kMinBufferSize = 32;
  static constexpr int32_t kMaxBufferSize = 4096;
  // Room past the output buffer's soft end for the header bytes and indexes placed unflushed.
  static constexpr uint32_t kSoftEndReserve = 16;
  // The mode in which objects of type codes 12 to 19 are never written as shared.
  static constexpr int32_t kServerMode = 3;
  // Bounds on what a peer can make the reader do. No well-formed message comes near them.
  static constexpr uint32_t kMaxStringLength = 256u << 20;
  static constexpr uint32_t kStringPiece = 1u << 20;
  static constexpr int32_t kMaxNesting = 64;
  // What reading one message may allocate in all: strings, objects and element arrays.
  static constexpr uint64_t kMaxMessageBytes = uint64_t{256} << 20;

  // Over the byte stream of the transport (makeXIO in transport/commstransport.h picks a comms
  // handle's or a file descriptor's). The tables are borrowed and must outlive the channel;
  // either may be null.
  XIO(std::unique_ptr<XIOTransport> transport, int32_t mode, const uint8_t* inputTable,
      const uint8_t* outputTable);
  XIO(const XIO&) = delete;
  XIO& operator=(const XIO&) = delete;
  ~XIO();

  // Hands over the message's object with one reference; null on failure.
  bool readMessage(Object** out, int32_t bufferSize);
  bool writeMessage(const Object* object, bool flush, int32_t bufferSize);
  // One byte outside any message, sent with the next flush.
  bool writeRawByte(uint8_t byte, int32_t bufferSize);
  // One byte outside any message (the sync byte before a request): from what the channel has
  // received ahead, else from one receive, which may take in the message behind it too.
  bool readRawByte(uint8_t* out, int32_t bufferSize);
  // Bytes received ahead and not read yet, such as a request sent before its answer was read.
  uint32_t bufferedInput() const;
  // Moves up to `count` of those bytes out; the count moved.
  uint32_t takeBufferedInput(uint8_t* into, uint32_t count);
  // Sends what the output buffer holds and rewinds it.
  bool flush();
  // Sends a block whole, bypassing the buffer.
  bool writeAll(const uint8_t* bytes, uint32_t count);
  // Makes the output buffer of the clamped size when there is none yet.
  bool setUpOutput(int32_t size);

  // The output buffer (null until output is set up) and the output table, which the row
  // stream borrows for one batch.
  IOBufOut* outputBuffer() const { return outputBuffer_.get(); }
  const uint8_t* outputTable() const { return outputTable_; }

  Status* status() const { return status_.get(); }
  uint32_t statusCode() const { return status_->code(); }
  int32_t statusSeverity() const { return status_->severity(); }
  const char* statusMessage() const { return status_->message(); }

  // Counts an allocation of the message being read against its budget; past the budget the
  // read fails as out of memory. Class readers charge what they allocate beyond their objects.
  bool chargeAllocation(uint64_t bytes) {
    messageBytes_ += bytes;
    return messageBytes_ <= messageByteLimit_ || outOfMemory();
  }
  // A smaller budget, so that tests can reach it with small messages.
  void setMessageByteLimit(uint64_t limit) { messageByteLimit_ = limit; }

  // Set by a Decimal around the byte string it streams.
  void setBytesFlag(int32_t flag) { bytesFlag_ = flag; }

  // Writers: each returns false after a failure recorded as the channel's status.
  bool writeTag(uint8_t tag) {
    return outputReady() && succeeded(outputBuffer_->putByte(tag, flushing()));
  }
  bool writeInt8(uint8_t value);
  bool writeInt16(uint16_t value);
  bool writeInt32(int32_t value);
  bool writeFloat(float value);
  bool writeDouble(double value);
  bool writeString(const char* bytes, int32_t length);
  bool writeCString(const char* text);
  bool writeMappedString(const uint8_t* bytes, uint32_t length);
  bool writeObject(const Object* object);
  // A tag and its int32 token, the same bytes as writeTag and writeInt32: placed at once when
  // they fit short of the soft end (where the two puts would not have flushed either), else put
  // one by one.
  bool writeTaggedInt32(uint8_t tag, int32_t value) {
    return placeInLine(taggedInt32Run<6>(tag, value)) || (writeTag(tag) && writeInt32(value));
  }
  // A body of `tag` with its int32 token and the end tag, the bytes of writeTaggedInt32 and
  // writeTag(0), placed at once in the same way.
  bool writeInt32Body(uint8_t tag, int32_t value) {
    return placeInLine(taggedInt32Run<7>(tag, value)) ||
           (writeTaggedInt32(tag, value) && writeTag(0));
  }

  // A body that keeps its bytes: whether the kept ones hold for this channel here (the object
  // has told that the body is the same), writing them, and writing the body anew while keeping
  // what it writes (kept stays empty where the body was split by a send or met another kept
  // body).
  bool keptBodyHolds(const XIOKeptBody& kept) const;
  bool writeKeptBody(const XIOKeptBody& kept);
  template <class WriteBody>
  bool writeBodyKeeping(XIOKeptBody& kept, WriteBody&& writeBody) {
    kept.channel = 0;
    if (!keepsBodies_ || recorder_ || !outputReady() || !writeIds_) return writeBody();
    beginKeeping(kept);
    const bool ok = writeBody();
    endKeeping(kept, ok);
    return ok;
  }
  // A channel that keeps no bodies writes every one anew: the slow path the tests compare with.
  void setKeepsBodies(bool keeps) { keepsBodies_ = keeps; }
  bool keepsBodies() const { return keepsBodies_; }
  uint64_t keptBodiesWritten() const { return keptBodiesWritten_; }

  // Readers.
  bool readTag(uint8_t* tag) { return getByte(tag); }
  bool readInt8(uint8_t* out);
  bool readInt16(uint16_t* out);
  bool readInt32(int32_t* out);
  bool readFloat(float* out);
  bool readDouble(double* out);
  // Hands over a NUL-terminated buffer from malloc; the caller frees it with free().
  bool readString(char** out);
  // The same string token's bytes (NULs included) as a std::string.
  bool readString(std::string& out);
  bool readMappedString(char** out);
  bool readMappedString(std::string& out);
  // For a reader that keeps short strings in storage of its own: a string whose bytes and
  // terminating NUL fit `storage` are read there and *out stays null; a longer one is handed over
  // in a heap buffer as above. Either way the length is pendingStringLength().
  bool readString(char** out, std::span<char> storage);
  bool readMappedString(char** out, std::span<char> storage);
  // A body that is `tag` with an int32 token and then the end tag (the common form of a small
  // integer value): its value, taken at once when the window holds those seven bytes whole;
  // false, nothing taken, for any other form or a body split across buffers, which the class
  // reader then reads token by token.
  bool takeInt32Body(uint8_t tag, int32_t* value) {
    constexpr uint32_t kBodySize = 7;
    IOBufIn* in = inputQueue_ ? inputQueue_->current() : nullptr;
    if (!in || in->room() < kBodySize) return false;
    const uint8_t* at = in->base() + in->position();
    if (at[0] != tag || at[1] != kInt32Header || at[kBodySize - 1] != 0) return false;
    *value = static_cast<int32_t>(uint32_t{at[2]} << 24 | uint32_t{at[3]} << 16 |
                                  uint32_t{at[4]} << 8 | at[5]);
    in->setCursor(in->position() + kBodySize);
    return true;
  }
  // Length of the current token when it is a string (the one just read), else 0.
  uint32_t pendingStringLength() const;
  // Hands over the object with one reference that the caller owns.
  bool readObject(Object** out);

  // Record the failure and answer false.
  bool badAttribute();
  bool badType();
  bool outOfMemory();

 private:
  bool fail(uint32_t code, const char* message);
  bool fail(Ref<Status> status);
  void resetStatus();
  bool setUpInput(int32_t size);
  // The identity tables, made at the first message and kept for all later ones.
  template <class Ids>
  bool makeIds(std::unique_ptr<Ids>* ids);
  bool outputReady() { return outputBuffer_ || setUpOutput(kMaxBufferSize); }
  bool inputReady() { return inputQueue_ || setUpInput(kMaxBufferSize); }
  bool succeeded(int32_t result) const { return result == IOBuf::kDone; }
  // The header byte of an int32 token.
  static constexpr uint8_t kInt32Header = 2;
  // Places the bytes when all of them fit short of the soft end; false, nothing placed, else.
  template <size_t kCount>
  bool placeInLine(const std::array<uint8_t, kCount>& bytes) {
    return outputBuffer_ && outputBuffer_->fillInLine(
                                kCount, [&](uint8_t* at) { std::memcpy(at, bytes.data(), kCount); });
  }
  // A tag and its int32 token, then zeros (end tags) up to kCount bytes.
  template <size_t kCount>
  static constexpr std::array<uint8_t, kCount> taggedInt32Run(uint8_t tag, int32_t value) {
    static_assert(kCount >= 6);
    const auto bits = static_cast<uint32_t>(value);
    std::array<uint8_t, kCount> run{};
    run[0] = tag;
    run[1] = kInt32Header;
    for (size_t i = 0; i < 4; ++i) run[2 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    return run;
  }

  // A value below the escape limit of its `width` header bits travels in the header byte alone,
  // which is written in line.
  bool putHeaderWithValue(uint8_t kind, uint32_t value, uint32_t width, uint8_t extraBits) {
    if (value < (1u << width) - 3)
      return writeTag(static_cast<uint8_t>(kind | extraBits | value << (8 - width)));
    return putEscapedHeader(kind, value, width, extraBits);
  }
  bool putEscapedHeader(uint8_t kind, uint32_t value, uint32_t width, uint8_t extraBits);
  bool putBytes(const uint8_t* bytes, uint32_t count, const uint8_t* table) {
    return outputReady() && succeeded(outputBuffer_->putBlock(bytes, count, flushing(),
                                                              {&XIO::directWrite, this}, table));
  }
  bool writeStringToken(const uint8_t* bytes, uint32_t length, const uint8_t* table);
  // An object held more than once: its identity index, and its body the first time only.
  [[gnu::noinline]] bool writeSharedObject(const Object* object, int32_t code);

  bool getByte(uint8_t* out) {
    return inputReady() && succeeded(inputQueue_->current()->getByte(out, refilling()));
  }
  bool getUnsigned(uint32_t width, uint32_t* out);
  bool getBits(uint32_t width, uint64_t* out);
  bool readToken(std::span<char> stringStorage = {});
  bool readScalarValue(uint8_t kind, uint64_t* bits);
  bool readEscaped(uint32_t form, uint32_t limit, uint32_t* value);
  bool readStringBody(std::span<char> storage);
  bool readStringBytes(char* into, uint32_t count);
  void translateInput(char* bytes, uint32_t length) const;
  bool readObjectToken();
  bool readNewObject(bool shared, int32_t index);
  // The current token's value as a number of the reader's kind; false when it is refused.
  template <class T>
  bool convertToken(T* out);

  bool receive(IOBuf* into);
  bool receiveExactly(uint8_t* into, uint32_t count);
  static int32_t flushCallback(IOBuf** buffer, void* context, uint32_t remaining);
  static int32_t refillCallback(IOBuf** buffer, void* context, uint32_t remaining);
  static int32_t directWrite(const uint8_t* bytes, uint32_t count, uint32_t* done,
                             uint32_t remaining, void* context);
  static int32_t directRead(uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t remaining,
                            void* context);
  IOBufCallback flushing() { return {&XIO::flushCallback, this}; }
  IOBufCallback refilling() { return {&XIO::refillCallback, this}; }

  void beginKeeping(XIOKeptBody& kept);
  void endKeeping(XIOKeptBody& kept, bool written);
  void noteSharedObject(const Object* object, bool alreadySent, int32_t index);

  Ref<Status> status_;
  std::unique_ptr<XIOTransport> transport_;
  Ref<IOBufList> inputQueue_;
  Ref<IOBufOut> outputBuffer_;
  int32_t mode_;
  std::unique_ptr<XIOWriteIds> writeIds_;
  std::unique_ptr<XIOReadIds> readIds_;
  const uint8_t* outputTable_;
  const uint8_t* inputTable_;
  XIOToken messageToken_;
  XIOToken* currentToken_ = &messageToken_;
  // Object tokens begun and object bodies open in the message being read.
  uint32_t objectTokensBegun_ = 0;
  int32_t nesting_ = 0;
  // Bytes allocated so far by the message being read, and its budget.
  uint64_t messageBytes_ = 0;
  uint64_t messageByteLimit_ = kMaxMessageBytes;
  int32_t bytesFlag_ = 0;
  // This channel's number among all channels, which kept bodies name; sends so far.
  uint64_t serial_;
  uint64_t sends_ = 0;
  bool keepsBodies_ = true;
  // The body being kept while it is written, where its bytes began, and whether what it met
  // could not all be noted (memory failed).
  XIOKeptBody* recorder_ = nullptr;
  uint32_t recordStart_ = 0;
  uint64_t recordSends_ = 0;
  bool recordLost_ = false;
  uint64_t keptBodiesWritten_ = 0;
};

// Reads an object's body: (tag, token) pairs until the end tag 0. Each other tag goes to
// `readAttribute`, which reads its token and answers false on failure (a tag it does not define
// answers xio.badAttribute()).
template <class ReadAttribute>
bool readXIOBody(XIO& xio, ReadAttribute&& readAttribute) {
  for (;;) {
    uint8_t tag;
    if (!xio.readTag(&tag)) return false;
    if (tag == 0) return true;
    if (!readAttribute(tag)) return false;
  }
}

// Reads an object token that must hold a T (anything else gets the bad-type report) and hands
// over its reference.
template <class T>
bool readXIOObject(XIO& xio, Ref<T>* out) {
  Object* object = nullptr;
  if (!xio.readObject(&object)) return false;
  if (!object || !object->isKindOf(T::desc())) {
    if (object) object->release();
    return xio.badType();
  }
  *out = Ref<T>::adopt(static_cast<T*>(object));
  return true;
}
