// The XIO channel: message framing, the header-byte encoding of tokens, escaped values,
// shared objects, and the typed writers and readers over the buffers.
#include "stream/xio.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "object/allocating.h"
#include "object/class.h"
#include "platform/nihcl/nihcl.h"
#include "stream/xioregistry.h"

namespace {

// Channels are numbered from 1 across the process, so that a body kept by one never passes for
// another's, even at the address of one gone.
uint64_t nextChannelSerial() {
  // fetch_add answers the old value, so the first channel gets 1. Relaxed order is enough because
  // only the uniqueness of the number matters; no other data is published through it.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Token kinds: the low three bits of a header byte.
enum Kind : uint8_t {
  // The values are part of the wire format, and 0 to 4 also index the columns of kConversions and
  // the entries of kScalarWidths, so the three must change together.
  kInt8 = 0,
  kInt16 = 1,
  kInt32 = 2,
  kFloat32 = 3,
  kFloat64 = 4,
  kString = 5,
  kObject = 6,
  kReserved = 7,
};
constexpr uint8_t kKindMask = 7;
// An object header keeps its value in bits 4 to 7, which leaves bit 3 for this flag. In a string
// header the same bit is the lowest bit of the length.
constexpr uint8_t kSharedFlag = 0x08;
// Bits of a header byte that carry a string length and an object type code.
constexpr uint32_t kStringValueBits = 5;
constexpr uint32_t kObjectValueBits = 4;
// Type codes that mode 3 never writes as shared.
constexpr int32_t kFirstUnsharedCode = 12;
constexpr int32_t kLastUnsharedCode = 19;

// readScalarValue composes its bytes through bigEndianValue and does not consult this constant, so
// the two have to agree.
constexpr std::endian kWireOrder = std::endian::big;

constexpr const char* kVersionsIncompatibleText =
    "Cannot interpret input data.\nVersions incompatible.";
constexpr const char* kNonStreamableObjectText = "($01$)Attempt to stream a non-streamable object.";
constexpr const char* kNonStreamableAttributeText =
    "($01$)Attempt to stream a non-streamable attribute.";

// What a typed reader does with a scalar token of each kind.
enum class Conversion : uint8_t {
  kRefused,
  kAsIs,
  kInRange,
  kSignExtended,
  kConverted,
  kWidened,
  kNarrowed
};

// The order is that of the rows of kConversions; readerOf turns the type a reader answers with
// into its row.
enum Reader : uint8_t { kReadInt8, kReadInt16, kReadInt32, kReadFloat, kReadDouble };

using enum Conversion;
// Rows: the reader; columns: int8, int16, int32, float32, float64.
constexpr Conversion kConversions[5][5] = {
    {kAsIs, kInRange, kInRange, kRefused, kRefused},
    {kSignExtended, kAsIs, kInRange, kRefused, kRefused},
    {kSignExtended, kSignExtended, kAsIs, kRefused, kRefused},
    {kConverted, kConverted, kConverted, kAsIs, kNarrowed},
    {kConverted, kConverted, kConverted, kWidened, kAsIs},
};

template <class T>
constexpr Reader readerOf() {
  if constexpr (std::is_same_v<T, uint8_t>) return kReadInt8;
  if constexpr (std::is_same_v<T, uint16_t>) return kReadInt16;
  if constexpr (std::is_same_v<T, int32_t>) return kReadInt32;
  if constexpr (std::is_same_v<T, float>) return kReadFloat;
  if constexpr (std::is_same_v<T, double>) return kReadDouble;
}

// The signed value of an integer token.
int64_t integerValue(uint8_t kind, uint64_t bits) {
  // The token holds its bytes without a sign, so the cast to the token's own width brings it back:
  // the int8 bits FF give -1, and the int16 bits 00FF give 255.
  switch (kind) {
    case kInt8:
      return static_cast<int8_t>(bits);
    case kInt16:
      return static_cast<int16_t>(bits);
    default:
      return static_cast<int32_t>(bits);
  }
}

// A double beyond the float range becomes an infinity of its sign, as IEEE narrowing gives.
float narrowed(double value) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The range is tested before the cast because casting a finite double outside the float range is
  // undefined in C++. Infinities and NaNs are not finite and go straight to the cast.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? kInfinity : -kInfinity;
  return static_cast<float>(value);
}

// The form of an escaped value in `width` header bits and the count of bytes that follow.
struct Escape {
  uint32_t form;
  uint32_t extraBytes;
};

constexpr Escape escapeOf(uint32_t value, uint32_t width) {
  // The three highest forms are set aside to announce 1, 2 or 4 bytes that follow. With 5 bits the
  // limit is 29: a value of 28 is its own form, 29 becomes form 29 and one byte, 300 form 30 and
  // two bytes, 70000 form 31 and four bytes. With 4 bits the limit is 13.
  const uint32_t limit = (1u << width) - 3;
  if (value < limit) return {value, 0};
  if (value < 256) return {limit, 1};
  if (value < 65536) return {limit + 1, 2};
  return {limit + 2, 4};
}

}  // namespace

// Lets go of what no reader has taken: the malloc'ed string made by readStringBody and one
// reference to an object. readString and readObject null the field as they hand the value over, so
// it is not released a second time here.
void XIOToken::releaseHeld() {
  if (string) {
    std::free(string);
    string = nullptr;
  }
  if (object) object = Object::unref(object);
}

// ---- Channel

XIO::XIO(std::unique_ptr<XIOTransport> transport, int32_t mode, const uint8_t* inputTable,
         const uint8_t* outputTable)
    : status_(Ref<Status>::share(&successStatus())),
      transport_(std::move(transport)),
      mode_(mode),
      outputTable_(outputTable),
      inputTable_(inputTable),
      serial_(nextChannelSerial()) {}

XIO::~XIO() = default;

namespace {

// A size out of range, zero and negative ones included, becomes the maximum and not the nearer
// bound.
uint32_t clampedBufferSize(int32_t size) {
  return static_cast<uint32_t>(
      size < XIO::kMinBufferSize || size > XIO::kMaxBufferSize ? XIO::kMaxBufferSize : size);
}

}  // namespace

// Only the first call's size counts; later calls find the buffer in place. The soft end lies
// kSoftEndReserve bytes before the capacity, so the flush callback runs while there is still room
// behind the cursor.
bool XIO::setUpOutput(int32_t size) {
  if (outputBuffer_) return true;
  const uint32_t capacity = clampedBufferSize(size);
  IOBufOut* buffer;
  Status* status = IOBufOut::create(&buffer, capacity, capacity - kSoftEndReserve, capacity, 0);
  if (!buffer) return fail(Ref<Status>::share(status));
  outputBuffer_ = Ref<IOBufOut>::adopt(buffer);
  return true;
}

// The buffer comes from the calling thread's pool. No spare is asked for, so the channel holds a
// single buffer at a time.
bool XIO::setUpInput(int32_t size) {
  IOBufMgr* pool = IOBufMgr::processPool(clampedBufferSize(size));
  if (!pool) return outOfMemory();
  IOBufList* list;
  Status* status = IOBufList::create(&list, pool, false);
  if (!list) return fail(Ref<Status>::share(status));
  inputQueue_ = Ref<IOBufList>::adopt(list);
  return true;
}

template <class Ids>
bool XIO::makeIds(std::unique_ptr<Ids>* ids) {
  // Turns the exception of a failed allocation into the channel's status, since the callers report
  // failure by answering false.
  try {
    *ids = std::make_unique<Ids>();
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
  return true;
}

// Takes the version byte and then one object. The caller owns the reference in *out, which stays
// null on failure because readObject sets its result only when it succeeds.
bool XIO::readMessage(Object** out, int32_t bufferSize) {
  *out = nullptr;
  if (!inputQueue_ && !setUpInput(bufferSize)) return false;
  if (!readIds_ && !makeIds(&readIds_)) return false;
  // Indexes of shared objects are numbered within one message, so the table and the counters that
  // readObjectToken and readNewObject test against start afresh here.
  readIds_->clear();
  objectTokensBegun_ = 0;
  nesting_ = 0;
  messageBytes_ = 0;
  uint8_t version;
  bool ok = readTag(&version);
  if (ok && version != kVersion)
    ok = fail(xiostatus::kVersionsIncompatible, kVersionsIncompatibleText);
  Object* object = nullptr;
  if (ok) {
    // A failure of an earlier message stays visible until this message's version byte arrived.
    resetStatus();
    ok = readObject(&object);
  }
  messageToken_.clear();
  // The message's objects go back to their readers now; the table stays for the next message.
  readIds_->clear();
  *out = object;
  return ok;
}

// Without `flush` the end of the message may stay in the buffer, so that several messages can go
// out in one send; a later flush or a put that reaches the soft end sends it.
bool XIO::writeMessage(const Object* object, bool flush, int32_t bufferSize) {
  if (!outputBuffer_ && !setUpOutput(bufferSize)) return false;
  if (!writeIds_ && !makeIds(&writeIds_)) return false;
  // The numbering of shared objects starts again with each message, as it does in readMessage.
  writeIds_->clear();
  resetStatus();
  bool ok = writeTag(kVersion) && writeObject(object);
  if (ok && flush) ok = this->flush();
  // No address of this message may name an object of the next.
  writeIds_->clear();
  return ok;
}

bool XIO::writeRawByte(uint8_t byte, int32_t bufferSize) {
  if (!outputBuffer_ && !setUpOutput(bufferSize)) return false;
  resetStatus();
  return writeTag(byte);
}

bool XIO::readRawByte(uint8_t* out, int32_t bufferSize) {
  if (!inputQueue_ && !setUpInput(bufferSize)) return false;
  return getByte(out);
}

uint32_t XIO::bufferedInput() const {
  const IOBufIn* in = inputQueue_ ? inputQueue_->current() : nullptr;
  return in ? in->room() : 0;
}

// Hands over bytes already received without asking the transport for more, so the answer may be
// less than `count`, or 0 when the window is empty or no input has been set up.
uint32_t XIO::takeBufferedInput(uint8_t* into, uint32_t count) {
  const uint32_t taken = std::min(count, bufferedInput());
  if (taken == 0) return 0;
  IOBufIn& in = *inputQueue_->current();
  std::memcpy(into, in.base() + in.position(), taken);
  in.setCursor(in.position() + taken);
  return taken;
}

// Serves both the caller's explicit flush and the soft end, through flushCallback. The cursor goes
// back to 0 only after the send succeeded; with nothing in the buffer no send is made.
bool XIO::flush() {
  if (!outputBuffer_ || outputBuffer_->position() == 0) return true;
  if (!writeAll(outputBuffer_->base(), outputBuffer_->position())) return false;
  outputBuffer_->setCursor(0);
  return true;
}

bool XIO::writeAll(const uint8_t* bytes, uint32_t count) {
  if (count == 0) return true;
  // Buffer flushes and direct writes both pass here, so a changed count tells endKeeping that
  // bytes have left the buffer since beginKeeping.
  ++sends_;
  if (Ref<Status> failure = transport_->send(bytes, count)) return fail(std::move(failure));
  return true;
}

// Fills the buffer from its start and overwrites what was there. The window is then cut to the
// bytes that arrived, which may be fewer than the capacity.
bool XIO::receive(IOBuf* into) {
  uint32_t received = 0;
  if (Ref<Status> failure = transport_->receive(into->base(), into->capacity(), &received))
    return fail(std::move(failure));
  into->setWindow(0, received);
  return true;
}

// Repeats short receives until the block is whole: 10 bytes may come as 4, 4 and 2. The loop
// depends on the transport failing at the end of its data, because a success with 0 bytes would
// never bring it to an end.
bool XIO::receiveExactly(uint8_t* into, uint32_t count) {
  for (uint32_t got = 0; got < count;) {
    uint32_t received = 0;
    if (Ref<Status> failure = transport_->receive(into + got, count - got, &received))
      return fail(std::move(failure));
    got += received;
  }
  return true;
}

// The buffer learns only that its callback failed; the reason is already in the channel's status,
// set by fail. The same holds for the three callbacks below.
int32_t XIO::flushCallback(IOBuf**, void* context, uint32_t) {
  return static_cast<XIO*>(context)->flush() ? IOBuf::kDone : IOBuf::kCallbackFailed;
}

int32_t XIO::refillCallback(IOBuf** buffer, void* context, uint32_t) {
  auto* xio = static_cast<XIO*>(context);
  // The list chooses the buffer to fill, and *buffer is changed only after the receive succeeded,
  // so the interrupted get goes on in a window that holds new data.
  IOBufIn* next = xio->inputQueue_->next();
  if (!xio->receive(next)) return IOBuf::kCallbackFailed;
  *buffer = next;
  return IOBuf::kDone;
}

// Long blocks reach the transport from here without a copy into the buffer. Bytes put earlier must
// have been flushed by then, or the peer would get them out of order.
int32_t XIO::directWrite(const uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t,
                         void* context) {
  if (!static_cast<XIO*>(context)->writeAll(bytes, count)) return IOBuf::kCallbackFailed;
  *done = count;
  return IOBuf::kDone;
}

int32_t XIO::directRead(uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t, void* context) {
  if (!static_cast<XIO*>(context)->receiveExactly(bytes, count)) return IOBuf::kCallbackFailed;
  *done = count;
  return IOBuf::kDone;
}

// ---- Status

bool XIO::fail(Ref<Status> status) {
  // Always answers false, so that a caller can record the status and leave in one statement. A
  // later failure replaces an earlier one.
  status_ = std::move(status);
  return false;
}

bool XIO::fail(uint32_t code, const char* message) {
  return fail(Ref<Status>::adopt(ErrorStatus::create(code, false, "XIOERR", message)));
}

void XIO::resetStatus() { status_ = Ref<Status>::share(&successStatus()); }

bool XIO::badAttribute() {
  return fail(xiostatus::kNonStreamableAttribute, kNonStreamableAttributeText);
}

bool XIO::badType() { return fail(xiostatus::kBadType, xiostatus::kBadTypeText); }

bool XIO::outOfMemory() { return fail(Ref<Status>::share(&outOfMemoryStatus())); }

// ---- Writers

bool XIO::putEscapedHeader(uint8_t kind, uint32_t value, uint32_t width, uint8_t extraBits) {
  if (!outputReady()) return false;
  const Escape escape = escapeOf(value, width);
  // The form sits at the top of the byte and the kind at the bottom. A string of 5 bytes gives 5 |
  // 5 << 3 = 2D; one of 300 bytes gives F5 followed by 01 2C; an object of type code 20 gives D6
  // followed by 14.
  const auto header = static_cast<uint8_t>(kind | extraBits | escape.form << (8 - width));
  IOBufOut& out = *outputBuffer_;
  if (!succeeded(out.putByte(header, flushing()))) return false;
  switch (escape.extraBytes) {
    case 1:
      return succeeded(out.putByte(static_cast<uint8_t>(value), flushing()));
    case 2:
      return succeeded(out.putInt16(static_cast<uint16_t>(value), flushing(), kWireOrder));
    case 4:
      return succeeded(out.putInt32(value, flushing(), kWireOrder));
    default:
      return true;
  }
}

bool XIO::writeInt8(uint8_t value) { return writeTag(kInt8) && writeTag(value); }

bool XIO::writeInt16(uint16_t value) {
  return writeTag(kInt16) && succeeded(outputBuffer_->putInt16(value, flushing(), kWireOrder));
}

// The width follows the method and not the value: writeInt32(5) sends 02 00 00 00 05. It is the
// readers that convert between widths, in convertToken.
bool XIO::writeInt32(int32_t value) {
  static_assert(kInt32Header == kInt32);
  return writeTag(kInt32) &&
         succeeded(outputBuffer_->putInt32(static_cast<uint32_t>(value), flushing(), kWireOrder));
}

// The IEEE bits go out unchanged, high byte first: 1.0f is sent as 03 3F 80 00 00.
bool XIO::writeFloat(float value) {
  return writeTag(kFloat32) && succeeded(outputBuffer_->putFloat(value, flushing(), kWireOrder));
}

bool XIO::writeDouble(double value) {
  return writeTag(kFloat64) && succeeded(outputBuffer_->putDouble(value, flushing(), kWireOrder));
}

// The length goes out first and no terminator follows; readStringBody adds one at the other end. A
// table replaces byte for byte, so the length also holds for the translated text.
bool XIO::writeStringToken(const uint8_t* bytes, uint32_t length, const uint8_t* table) {
  return putHeaderWithValue(kString, length, kStringValueBits, 0) && putBytes(bytes, length, table);
}

bool XIO::writeString(const char* bytes, int32_t length) {
  // Refused before the cast, which would turn -1 into a length of 4294967295.
  if (length < 0) return badType();
  return writeStringToken(reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length),
                          nullptr);
}

bool XIO::writeCString(const char* text) {
  return writeStringToken(reinterpret_cast<const uint8_t*>(text),
                          static_cast<uint32_t>(std::strlen(text)), nullptr);
}

bool XIO::writeMappedString(const uint8_t* bytes, uint32_t length) {
  return writeStringToken(bytes, length, outputTable_);
}

// Most objects of a message are held once and go out plainly; the identity table is asked only
// for the others, on a way of its own.
bool XIO::writeObject(const Object* object) {
  if (!object) return fail(xiostatus::kNonStreamableObject, kNonStreamableObjectText);
  const int32_t code = object->xioTypeCode();
  if (code < 0) return fail(xiostatus::kNonStreamableObject, kNonStreamableObjectText);
  // In this mode codes 12 to 19 go out whole at each occurrence, whatever the reference count, and
  // take no index in the identity table.
  const bool neverShared =
      mode_ == kServerMode && code >= kFirstUnsharedCode && code <= kLastUnsharedCode;
  if (object->refCount() != 1 && !neverShared) return writeSharedObject(object, code);
  // The object writes its own body after the header, and may come back to writeObject for the
  // objects it holds.
  return putHeaderWithValue(kObject, static_cast<uint32_t>(code), kObjectValueBits, 0) &&
         object->storeXIO(*this);
}

// Sends the header with the shared flag, a four-byte index, and the body at the first occurrence
// only. An object of type code 20 that gets index 1 starts with DE 14 00 00 00 01; when it comes
// again those six bytes are all that is sent.
bool XIO::writeSharedObject(const Object* object, int32_t code) {
  bool alreadySent = false;
  int32_t index = 0;
  if (!writeIds_ && !makeIds(&writeIds_)) return false;
  // The index is given before the body is written, so an object has a lower index than the shared
  // objects first met inside it.
  if (!writeIds_->lookupOrInsert(object, &alreadySent, &index)) return outOfMemory();
  if (recorder_) noteSharedObject(object, alreadySent, index);
  if (!putHeaderWithValue(kObject, static_cast<uint32_t>(code), kObjectValueBits, kSharedFlag))
    return false;
  if (!succeeded(outputBuffer_->putInt32(static_cast<uint32_t>(index), flushing(), kWireOrder)))
    return false;
  return alreadySent || object->storeXIO(*this);
}

// ---- Kept bodies

bool XIO::keptBodyHolds(const XIOKeptBody& kept) const {
  // A kept body has shared-object indexes written into its bytes, so it fits only where the
  // numbering stands as it did then: same channel, same count of indexes. It is not used while
  // another body is being recorded, because writeKeptBody does not note its objects with the
  // recorder.
  if (kept.channel != serial_ || recorder_ || !writeIds_ ||
      writeIds_->count() != kept.indexesBefore)
    return false;
  // An object known before the body must still have its old index, and one first sent inside it
  // must still be unknown, for which find gives 0. With two indexes given before, a noted index 1
  // must be found as 1, while the object noted with 3 must not be found.
  for (const XIOKeptBody::SharedObject& shared : kept.shared)
    if (writeIds_->find(shared.object) != (shared.knownBefore ? shared.index : 0)) return false;
  return true;
}

// To be called only when keptBodyHolds has just answered true for this body. The bytes are put
// without a table because any translation was done when they were first written.
bool XIO::writeKeptBody(const XIOKeptBody& kept) {
  if (!putBytes(kept.bytes.data(), static_cast<uint32_t>(kept.bytes.size()), nullptr))
    return false;
  // The objects the body gave indexes to take them again, in the same order, for the
  // back-references of what follows in the message.
  for (const XIOKeptBody::SharedObject& shared : kept.shared) {
    // Its index was given earlier in the message, so it is in the table already.
    if (shared.knownBefore) continue;
    bool alreadySent = false;
    int32_t index = 0;
    if (!writeIds_->lookupOrInsert(shared.object, &alreadySent, &index)) return outOfMemory();
  }
  ++keptBodiesWritten_;
  return true;
}

// Needs the identity table and the output buffer to exist. Until endKeeping, writeSharedObject
// reports to `kept`; the cursor and the count of sends are remembered so that the body's bytes can
// be found in the buffer afterwards.
void XIO::beginKeeping(XIOKeptBody& kept) {
  kept.indexesBefore = writeIds_->count();
  kept.shared.clear();
  kept.bytes.clear();
  recorder_ = &kept;
  recordStart_ = outputBuffer_->position();
  recordSends_ = sends_;
  recordLost_ = false;
}

// Where memory fails the body is simply not kept: its bytes went out as they were written, and
// the next write makes them anew.
void XIO::endKeeping(XIOKeptBody& kept, bool written) {
  recorder_ = nullptr;
  // The body can be copied out of the buffer only if it is still there in one piece. Any send
  // since beginKeeping, by a flush or a direct write, has taken part of it away.
  if (!written || recordLost_ || sends_ != recordSends_ ||
      outputBuffer_->position() < recordStart_)
    return;
  const uint8_t* base = outputBuffer_->base();
  if (allocating([&] { kept.bytes.assign(base + recordStart_, base + outputBuffer_->position()); }))
    return;
  kept.channel = serial_;
}

void XIO::noteSharedObject(const Object* object, bool alreadySent, int32_t index) {
  XIOKeptBody& kept = *recorder_;
  // Indexes up to indexesBefore were given out before the body began. With indexesBefore at 2,
  // index 2 belongs to an earlier object and index 3 to one first sent inside this body.
  const bool knownBefore = alreadySent && index <= kept.indexesBefore;
  if (alreadySent && !knownBefore) return;  // given its index in this body, noted then
  if (knownBefore)
    for (const XIOKeptBody::SharedObject& shared : kept.shared)
      if (shared.object == object) return;
  if (allocating([&] { kept.shared.push_back({object, index, knownBefore}); }))
    recordLost_ = true;  // a body whose objects are not all noted cannot be written again
}

// ---- Readers

bool XIO::getUnsigned(uint32_t width, uint32_t* out) {
  // Answers the value widened without a sign. Widths other than 1 and 2 are read as 4; the
  // buffer's own getters refill when the value runs across the end of the window.
  if (!inputReady()) return false;
  IOBufIn& in = *inputQueue_->current();
  switch (width) {
    case 1: {
      uint8_t byte;
      if (!succeeded(in.getByte(&byte, refilling()))) return false;
      *out = byte;
      return true;
    }
    case 2: {
      uint16_t word;
      if (!succeeded(in.getInt16(&word, refilling(), kWireOrder))) return false;
      *out = word;
      return true;
    }
    default:
      return succeeded(in.getInt32(out, refilling(), kWireOrder));
  }
}

bool XIO::getBits(uint32_t width, uint64_t* out) {
  if (width <= 4) {
    uint32_t value;
    if (!getUnsigned(width, &value)) return false;
    *out = value;
    return true;
  }
  // Eight bytes are fetched through the buffer's double getter, and the bits are taken back
  // unchanged by the cast.
  double value;
  if (!succeeded(inputQueue_->current()->getDouble(&value, refilling(), kWireOrder))) return false;
  *out = std::bit_cast<uint64_t>(value);
  return true;
}

// Undoes escapeOf. A form below the limit is the value itself; with a limit of 29, form 30 picks
// the second width and reads two bytes. The form has only as many bits as the header gives it, so
// it is at most limit + 2 and the index stays within the table.
bool XIO::readEscaped(uint32_t form, uint32_t limit, uint32_t* value) {
  if (form < limit) {
    *value = form;
    return true;
  }
  constexpr uint32_t kWidths[] = {1, 2, 4};
  return getUnsigned(kWidths[form - limit], value);
}

namespace {

constexpr uint32_t kScalarWidths[] = {1, 2, 4, 4, 8};

template <uint32_t kSize>
uint64_t bigEndianValue(const uint8_t* bytes) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < kSize; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

// A scalar's value bytes are mostly in the window whole, and are taken at once; a value split
// across buffers takes the general way.
bool XIO::readScalarValue(uint8_t kind, uint64_t* bits) {
  // `kind` must be 0 to 4, which readToken makes sure of by sending strings, objects and the
  // reserved kind elsewhere.
  const uint32_t width = kScalarWidths[kind];
  IOBufIn& in = *inputQueue_->current();
  const uint8_t* at = in.takeInLine(width);
  if (!at) return getBits(width, bits);
  switch (width) {
    case 1:
      *bits = bigEndianValue<1>(at);
      return true;
    case 2:
      *bits = bigEndianValue<2>(at);
      return true;
    case 4:
      *bits = bigEndianValue<4>(at);
      return true;
    default:
      *bits = bigEndianValue<8>(at);
      return true;
  }
}

// Reads one whole token, body included, into *currentToken_. The typed readers look at its kind
// only afterwards, so a token of the wrong kind has been consumed by the time it is refused.
bool XIO::readToken(std::span<char> stringStorage) {
  XIOToken& token = *currentToken_;
  token.clear();
  if (!getByte(&token.header)) return false;
  switch (const uint8_t kind = token.header & kKindMask; kind) {
    case kString:
      return readStringBody(stringStorage);
    case kObject:
      return readObjectToken();
    case kReserved:
      // Nothing more is read for this kind. The refusal comes from the reader that asked:
      // convertToken, readString and readObject each answer badType for it.
      return true;
    default:
      return readScalarValue(kind, &token.bits);
  }
}

bool XIO::readStringBytes(char* into, uint32_t count) {
  if (const uint8_t* bytes = inputQueue_->current()->takeInLine(count)) {
    std::memcpy(into, bytes, count);
    return true;
  }
  // One getBlock may deliver only part of the bytes, hence the loop. The current buffer is asked
  // for again on each turn because a refill may have put another in its place.
  for (uint32_t got = 0; got < count;) {
    uint32_t done = 0;
    if (!succeeded(inputQueue_->current()->getBlock(reinterpret_cast<uint8_t*>(into) + got,
                                                    count - got, &done, refilling(),
                                                    {&XIO::directRead, this})))
      return false;
    got += done;
  }
  return true;
}

// A string that fits the reader's own storage goes there; any other gets a buffer of its own.
bool XIO::readStringBody(std::span<char> storage) {
  XIOToken& token = *currentToken_;
  uint32_t length;
  if (!readEscaped(token.header >> (8 - kStringValueBits), (1u << kStringValueBits) - 3, &length))
    return false;
  // Strictly less, to leave a byte for the terminator: 16 bytes of storage take strings up to 15.
  // token.string stays null here, which tells the caller to look in the storage. Empty storage
  // never qualifies, not even for an empty string.
  if (length < storage.size()) {
    if (!readStringBytes(storage.data(), length)) return false;
    storage[length] = '\0';
    token.length = length;
    return true;
  }
  // A length no peer sends is refused; below that, a long string's buffer grows as its bytes
  // arrive, so that a length alone never allocates more than the first piece.
  if (length > kMaxStringLength) return outOfMemory();
  uint32_t capacity = std::min(length, kStringPiece);
  // Each allocation is charged before it is made. The first charge includes the terminator and
  // later ones only the growth, so a finished string has been charged length + 1 in all.
  if (!chargeAllocation(capacity + 1)) return false;
  auto* buffer = static_cast<char*>(std::malloc(capacity + 1));
  if (!buffer) return outOfMemory();
  for (uint32_t got = 0; got < length;) {
    if (got == capacity) {
      // Doubles up to the length: a string of three pieces gets room for one, then two, then
      // three. Each turn fills the whole capacity, so `got` equals it whenever another turn
      // begins.
      const uint32_t grownCapacity = std::min(length, 2 * capacity);
      if (!chargeAllocation(grownCapacity - capacity)) {
        std::free(buffer);
        return false;
      }
      capacity = grownCapacity;
      auto* grown = static_cast<char*>(std::realloc(buffer, capacity + 1));
      if (!grown) {
        // A failed realloc leaves the old block allocated, so it has to be freed here.
        std::free(buffer);
        return outOfMemory();
      }
      buffer = grown;
    }
    if (!readStringBytes(buffer + got, capacity - got)) {
      std::free(buffer);
      return false;
    }
    got = capacity;
  }
  buffer[length] = '\0';
  token.string = buffer;
  token.length = length;
  return true;
}

bool XIO::readObjectToken() {
  XIOToken& token = *currentToken_;
  // Counted before the index is tested, and for unshared objects too, so that the first token of a
  // message may carry index 1.
  ++objectTokensBegun_;
  if (!readEscaped(token.header >> (8 - kObjectValueBits), (1u << kObjectValueBits) - 3,
                   &token.typeCode))
    return false;
  const bool shared = (token.header & kSharedFlag) != 0;
  if (!shared) return readNewObject(false, 0);
  uint32_t rawIndex;
  if (!getUnsigned(4, &rawIndex)) return false;
  const auto index = static_cast<int32_t>(rawIndex);
  if (!readIds_ && !makeIds(&readIds_)) return false;
  // A well-formed writer numbers its shared objects in order of first occurrence, so an index
  // is never negative nor beyond the object tokens begun so far.
  if (index < 0) return badType();
  // A back-reference: no body follows, and the token gets a reference of its own beside the
  // table's.
  if (index < readIds_->count()) {
    token.object = readIds_->get(index)->ref();
    return true;
  }
  // With one object token begun, index 1 is accepted and 2 refused. This also keeps a single token
  // from asking the table for a slot far beyond the objects read.
  if (rawIndex > objectTokensBegun_) return badType();
  return readNewObject(true, index);
}

// Makes an empty instance from the prototype registered for the type code and lets it read its own
// body, which can lead back here for nested objects.
bool XIO::readNewObject(bool shared, int32_t index) {
  XIOToken& token = *currentToken_;
  const XIORegistry::Entry* entry = XIORegistry::find(token.typeCode);
  if (!entry) return fail(xiostatus::kNonStreamableObject, kNonStreamableObjectText);
  // Every level of nesting uses up call stack, so the depth is bounded before the body is entered.
  if (nesting_ >= kMaxNesting) return badType();
  // The instance, the allocator's header and the object's slot in the identity table.
  constexpr uint64_t kPerObjectOverhead = 24;
  if (!chargeAllocation(entry->instanceSize + kPerObjectOverhead)) return false;
  Object* object = entry->prototype->newForXIO();
  if (!object) return outOfMemory();
  // The body's readers fill this token, so the outer one keeps its header and type code.
  // currentToken_ is set back on failure as well, before the result is tested, since bodyToken
  // ends with this call.
  XIOToken bodyToken;
  currentToken_ = &bodyToken;
  ++nesting_;
  const bool ok = object->readXIO(*this);
  --nesting_;
  currentToken_ = &token;
  if (!ok) {
    // The object was not handed to the token yet, so its only reference here must be given up.
    object->release();
    return false;
  }
  if (shared && !readIds_->put(object, index)) {
    object->release();
    return outOfMemory();
  }
  token.object = object;
  return true;
}

template <class T>
bool XIO::convertToken(T* out) {
  const XIOToken& token = *currentToken_;
  // A scalar header with any high bit set is accepted by no reader.
  if (token.header > kFloat64) return badType();
  // Means nothing for a float kind; the conversions chosen for those columns do not use it.
  const int64_t integer = integerValue(token.header, token.bits);
  // The header is 0 to 4 by now, so it serves directly as the column.
  switch (kConversions[readerOf<T>()][token.header]) {
    case kRefused:
      return badType();
    case kAsIs:
      if constexpr (std::is_same_v<T, float>)
        *out = std::bit_cast<float>(static_cast<uint32_t>(token.bits));
      else if constexpr (std::is_same_v<T, double>)
        *out = std::bit_cast<double>(token.bits);
      else
        *out = static_cast<T>(token.bits);
      return true;
    case kInRange:
      // readInt8 takes an int16 token of 200 but refuses 256 and -1. The targets are unsigned, so
      // readInt16 accepts an int32 token up to 65535.
      if (integer < 0 || integer > std::numeric_limits<T>::max()) return badType();
      *out = static_cast<T>(integer);
      return true;
    // The int8 token FF becomes FFFF for readInt16, -1 for readInt32 and -1.0 for the floating
    // readers.
    case kSignExtended:
    case kConverted:
      *out = static_cast<T>(integer);
      return true;
    case kWidened:
      *out = static_cast<T>(std::bit_cast<float>(static_cast<uint32_t>(token.bits)));
      return true;
    case kNarrowed:
      *out = static_cast<T>(narrowed(std::bit_cast<double>(token.bits)));
      return true;
  }
  return badType();
}

bool XIO::readInt8(uint8_t* out) { return readToken() && convertToken(out); }

bool XIO::readInt16(uint16_t* out) { return readToken() && convertToken(out); }

bool XIO::readInt32(int32_t* out) { return readToken() && convertToken(out); }

bool XIO::readFloat(float* out) { return readToken() && convertToken(out); }

bool XIO::readDouble(double* out) { return readToken() && convertToken(out); }

bool XIO::readString(char** out) { return readString(out, {}); }

// On success *out is null when the string went into `storage`; otherwise it is a malloc'ed buffer
// that the caller must free.
bool XIO::readString(char** out, std::span<char> storage) {
  if (!readToken(storage)) return false;
  XIOToken& token = *currentToken_;
  if ((token.header & kKindMask) != kString) return badType();
  *out = token.string;
  token.string = nullptr;
  return true;
}

bool XIO::readString(std::string& out) {
  char* buffer = nullptr;
  if (!readString(&buffer)) return false;
  // Assigned by length, so zero bytes inside the string are kept. The buffer is never null here
  // because no storage was offered.
  out.assign(buffer, currentToken_->length);
  std::free(buffer);
  return true;
}

// Translation stops at the first byte the table makes 0: the input table maps nothing else to 0,
// so that is the terminator.
void XIO::translateInput(char* text, uint32_t length) const {
  auto* bytes = reinterpret_cast<uint8_t*>(text);
  if (!inputTable_ || isKqrIdMarker(bytes, length)) return;
  for (uint32_t i = 0; i < length; ++i) {
    // Done in place and byte for byte, so the length stays as received; bytes after a terminator
    // are left untranslated.
    bytes[i] = inputTable_[bytes[i]];
    if (bytes[i] == 0) break;
  }
}

bool XIO::readMappedString(char** out) {
  if (!readString(out)) return false;
  translateInput(*out, currentToken_->length);
  return true;
}

bool XIO::readMappedString(char** out, std::span<char> storage) {
  if (!readString(out, storage)) return false;
  // A null *out means the string is in the caller's storage.
  translateInput(*out ? *out : storage.data(), currentToken_->length);
  return true;
}

bool XIO::readMappedString(std::string& out) {
  char* buffer = nullptr;
  if (!readMappedString(&buffer)) return false;
  out.assign(buffer, currentToken_->length);
  std::free(buffer);
  return true;
}

// The length of the string just read, still in the current token after readString has handed the
// bytes over; 0 when the last token was of another kind.
uint32_t XIO::pendingStringLength() const {
  return (currentToken_->header & kKindMask) == kString ? currentToken_->length : 0;
}

// Passes the token's reference on to the caller. On failure *out is left as it was, and an object
// of a refused token stays with the token.
bool XIO::readObject(Object** out) {
  if (!readToken()) return false;
  XIOToken& token = *currentToken_;
  if ((token.header & kKindMask) != kObject) return badType();
  *out = token.object;
  token.object = nullptr;
  return true;
}
