// RowStream: packet framing in the send block. The packet buffer's flush callback opens and
// finishes packets, its direct callback passes the middle of a long item as a direct packet;
// the values that fit the open packet are stored in line by the header.
#include "transport/rowstream.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "stream/iobuf.h"
#include "stream/xio.h"

namespace {

constexpr std::endian kPacketOrder = std::endian::little;
// Header bytes of a direct packet: the flag and the u32 total length.
constexpr uint32_t kDirectHeader = 5;
// Bytes of a short length: one below 254, else a marker byte and a u16 or u32.
constexpr uint64_t kShortLengthU16 = 254;
constexpr uint64_t kShortLengthU32 = 255;
// Counted bytes: the low six bits give the length below 61, else say how it follows.
constexpr uint32_t kCountedU8 = 61;
constexpr uint32_t kCountedU16 = 62;
constexpr uint32_t kCountedU32 = 63;

int32_t severityOf(const Status* status) { return status ? status->severity() : 0; }

}  // namespace

Status& rowStreamSequenceStatus() {
  static ErrorStatus status(statuscode::make(4, OIOERR, 0x1A, true), false, "OIOERR",
                            "($01$)REVU function call sequence error.");
  return status;
}

RowStream::RowStream(XIO* channel)
    : status_(Ref<Status>::share(&successStatus())), channel_(channel) {}

Ref<Status> RowStream::create(RowStream** out, XIO* channel) {
  *out = new (std::nothrow) RowStream(channel);
  if (*out) (*out)->queued_.reset(new (std::nothrow) uint8_t[kSendBlock]);
  if (!*out || !(*out)->queued_) {
    delete *out;
    *out = nullptr;
    return Ref<Status>::share(&outOfMemoryStatus());
  }
  return (*out)->status_;
}

// ---- Batches

Status* RowStream::begin(uint16_t leadingCount) {
  if (failed_) return status_.get();
  if (active_) return &rowStreamSequenceStatus();
  if (!channel_->setUpOutput(XIO::kMaxBufferSize)) {
    takeChannelStatus();
    return status_.get();
  }
  // What the channel holds (the answer before the rows) leaves with the first send block; the
  // block is empty between batches, and holds a channel buffer and a packet with room to spare.
  IOBufOut* held = channel_->outputBuffer();
  std::memcpy(queued_.get(), held->base(), held->position());
  queuedLength_ = held->position();
  held->setCursor(0);
  table_ = channel_->outputTable();
  packets_.moveStorage(queued_.get() + queuedLength_, held->capacity());
  packets_.setDirectThreshold(2 * packets_.capacity());
  active_ = true;
  packetOpen_ = false;
  std::memcpy(packets_.base(), rowpacket::kMarker, sizeof rowpacket::kMarker);
  leadingCount_ = leadingCount == rowpacket::kNoLeadingCount ? -1 : leadingCount;
  // No room: the first byte placed opens the first packet through the flush callback.
  packets_.setWindow(sizeof rowpacket::kMarker, sizeof rowpacket::kMarker);
  return status_.get();
}

Status* RowStream::end(const Status* finalStatus, bool callerEnd) {
  if (failed_) return status_.get();
  if (!active_) return &rowStreamSequenceStatus();
  if (!packetOpen_) openPacket(0);
  const uint8_t endFlag = callerEnd ? rowpacket::kCallerEnd : 0;
  if (severityOf(finalStatus) != 0) {
    if (!recordFits(finalStatus)) return &rowStreamOverflowStatus();
    if (!writeStatusRecord(rowpacket::kFinalRecord, *finalStatus)) return status_.get();
    // Set once the record is placed, so that the flag is on the packet that ends the batch even
    // when the record runs over into it.
    flags_ |= rowpacket::kFinalStatus | endFlag;
  }
  flags_ |= rowpacket::kLastPacket | endFlag;
  if (!sendPacket(0)) return status_.get();
  if (!sendQueued()) {
    fail();
    return status_.get();
  }
  active_ = false;
  packets_.setWindow(0, 0);
  return status_.get();
}

// ---- Values

Status& rowStreamOverflowStatus() {
  static ErrorStatus status(xiostatus::kBadType, false, "XIOERR", xiostatus::kBadTypeText);
  return status;
}

bool RowStream::recordFits(const Status* status) {
  return severityOf(status) == 0 ||
         (fits(std::strlen(status->facilityName())) && fits(std::strlen(status->message())));
}

Status* RowStream::refusal(const Status* status, uint64_t blockLength) const {
  if (failed_) return status_.get();
  if (!active_) return &rowStreamSequenceStatus();
  if (!fits(blockLength) || !recordFits(status)) return &rowStreamOverflowStatus();
  return nullptr;
}

template <class WriteItem>
Ref<Status> RowStream::putValue(const Status* status, uint64_t blockLength, WriteItem&& writeItem) {
  if (Status* refused = refusal(status, blockLength)) return Ref<Status>::share(refused);
  if (writeValueStatus(status) && severityOf(status) < kFailureSeverity) writeItem();
  return status_;
}

// The values that the header could not store in line: the item goes through the packet
// buffer's puts, which open and send packets on the way.
Ref<Status> RowStream::putTextSlowly(const Status* status, const uint8_t* bytes, uint32_t length) {
  return putValue(status, length, [&] { writeCounted(rowpacket::kText, bytes, length, table_); });
}

Ref<Status> RowStream::putNumericText(const Status* status, char* text, uint32_t length) {
  return putValue(status, length, [&] {
    length = trimNumericText(text, length);
    writeCounted(rowpacket::kNumericText, reinterpret_cast<const uint8_t*>(text), length, nullptr);
  });
}

Ref<Status> RowStream::putLongSlowly(const Status* status, int32_t value) {
  return putValue(status, 0,
                  [&] { putByte(rowpacket::kInt32) && put32(static_cast<uint32_t>(value)); });
}

Ref<Status> RowStream::putFloatSlowly(const Status* status, float value) {
  return putValue(status, 0,
                  [&] { putByte(rowpacket::kFloat) && put32(std::bit_cast<uint32_t>(value)); });
}

Ref<Status> RowStream::putDoubleSlowly(const Status* status, double value) {
  return putValue(status, 0, [&] {
    putByte(rowpacket::kDouble) &&
        done(packets_.putDouble(value, {&RowStream::flushCallback, this}, kPacketOrder));
  });
}

Ref<Status> RowStream::putDateSlowly(const Status* status, uint16_t year, uint8_t month,
                                     uint8_t day) {
  return putValue(status, 0, [&] {
    putByte(rowpacket::kDate) && put16(year) && putByte(month) && putByte(day);
  });
}

Ref<Status> RowStream::putTimeSlowly(const Status* status, uint8_t hour, uint8_t minute,
                                     uint8_t second) {
  return putValue(status, 0, [&] {
    putByte(rowpacket::kTime) && putByte(hour) && putByte(minute) && putByte(second);
  });
}

Ref<Status> RowStream::putNullSlowly(const Status* status) {
  return putValue(status, 0, [&] { putByte(rowpacket::kNull); });
}

uint32_t RowStream::trimNumericText(char* text, uint32_t length) {
  const char* point = static_cast<const char*>(std::memchr(text, '.', length));
  if (!point) return length;
  const auto pointAt = static_cast<uint32_t>(point - text);
  // Only a plain fraction is trimmed: the zeros of an exponent are not trailing zeros.
  for (uint32_t i = pointAt + 1; i < length; ++i)
    if (text[i] < '0' || text[i] > '9') return length;
  uint32_t kept = length;
  while (kept > pointAt + 1 && text[kept - 1] == '0') --kept;
  if (kept == pointAt + 1) kept = pointAt;
  if (kept < length) text[kept] = '\0';
  return kept;
}

// ---- Items

bool RowStream::writeValueStatus(const Status* status) {
  const int32_t severity = severityOf(status);
  if (severity == 0) return true;
  return writeStatusRecord(
      severity >= kFailureSeverity ? rowpacket::kErrorRecord : rowpacket::kWarningRecord,
      *status);
}

bool RowStream::writeStatusRecord(uint8_t tag, const Status& status) {
  const char* facility = status.facilityName();
  const char* message = status.message();
  const auto facilityLength = static_cast<uint32_t>(std::strlen(facility));
  const auto messageLength = static_cast<uint32_t>(std::strlen(message));
  return putByte(tag) && put32(status.code()) && put32(static_cast<uint32_t>(status.externError())) &&
         writeShortLength(facilityLength) &&
         putBlock(reinterpret_cast<const uint8_t*>(facility), facilityLength, nullptr) &&
         writeShortLength(messageLength) &&
         putBlock(reinterpret_cast<const uint8_t*>(message), messageLength, nullptr);
}

bool RowStream::writeShortLength(uint64_t length) {
  if (length < kShortLengthU16) return putByte(static_cast<uint8_t>(length));
  if (length < 65536)
    return putByte(kShortLengthU16) && put16(static_cast<uint16_t>(length));
  return putByte(kShortLengthU32) && put32(static_cast<uint32_t>(length));
}

bool RowStream::writeCounted(uint8_t kind, const uint8_t* bytes, uint32_t length,
                             const uint8_t* table) {
  bool placed;
  if (length < kCountedU8)
    placed = putByte(static_cast<uint8_t>(kind + length));
  else if (length < 256)
    placed = putByte(kind + kCountedU8) && putByte(static_cast<uint8_t>(length));
  else if (length < 65536)
    placed = putByte(kind + kCountedU16) && put16(static_cast<uint16_t>(length));
  else
    placed = putByte(kind + kCountedU32) && put32(length);
  return placed && putBlock(bytes, length, table);
}

bool RowStream::done(int32_t result) const { return result == IOBuf::kDone; }

bool RowStream::putByte(uint8_t value) {
  return done(packets_.putByte(value, {&RowStream::flushCallback, this}));
}

bool RowStream::put16(uint16_t value) {
  return done(packets_.putInt16(value, {&RowStream::flushCallback, this}, kPacketOrder));
}

bool RowStream::put32(uint32_t value) {
  return done(packets_.putInt32(value, {&RowStream::flushCallback, this}, kPacketOrder));
}

bool RowStream::putBlock(const uint8_t* bytes, uint32_t count, const uint8_t* table) {
  if (count == 0) return true;
  return done(packets_.putBlock(bytes, count, {&RowStream::flushCallback, this},
                                {&RowStream::directCallback, this}, table));
}

// ---- Packets

void RowStream::openPacket(uint32_t continuation) {
  const uint32_t start = packets_.position();
  packets_.setWindow(start, packets_.capacity());
  uint8_t* base = packets_.base();
  packetStart_ = start;
  lengthPosition_ = start + 1;
  flags_ = 0;
  uint32_t at = start + 3;
  if (leadingCount_ >= 0) {
    flags_ |= rowpacket::kLeadingCount;
    storeInOrder(base + at, static_cast<uint16_t>(leadingCount_), kPacketOrder);
    at += 2;
    leadingCount_ = -1;
  }
  if (continuation != 0) {
    flags_ |= rowpacket::kContinuation;
    storeInOrder(base + at, static_cast<uint16_t>(continuation), kPacketOrder);
    at += 2;
  }
  packets_.setCursor(at);
  packetOpen_ = true;
}

bool RowStream::sendPacket(uint32_t remaining) {
  uint8_t* base = packets_.base();
  const uint32_t end = packets_.position();
  base[packetStart_] = flags_;
  storeInOrder(base + lengthPosition_, static_cast<uint16_t>(end - packetStart_), kPacketOrder);
  // The packet is finished where it stands in the send block.
  queuedLength_ += end;
  if (!startPacketBuffer()) return fail();
  packetOpen_ = false;
  // Else nothing is open: the next byte placed opens a packet without a continuation count.
  if (remaining != 0 && remaining < packets_.directThreshold()) openPacket(remaining);
  return true;
}

bool RowStream::sendDirect(const uint8_t* bytes, uint32_t count, uint32_t remaining) {
  uint8_t header[kDirectHeader] = {rowpacket::kDirect};
  storeInOrder(header + 1, count + kDirectHeader, kPacketOrder);
  if (!queue(header, sizeof header) || !queue(bytes, count) || !startPacketBuffer()) return fail();
  if (remaining > count) openPacket(remaining - count);
  return true;
}

bool RowStream::startPacketBuffer() {
  const uint32_t packetSize = packets_.capacity();
  if (kSendBlock - queuedLength_ < packetSize && !sendQueued()) return false;
  packets_.moveStorage(queued_.get() + queuedLength_, packetSize);
  packets_.setDirectThreshold(2 * packetSize);
  return true;
}

bool RowStream::queue(const uint8_t* bytes, uint32_t count) {
  if (count > kSendBlock - queuedLength_ && !sendQueued()) return false;
  if (count >= kSendBlock) return channel_->writeAll(bytes, count);
  std::memcpy(queued_.get() + queuedLength_, bytes, count);
  queuedLength_ += count;
  return true;
}

bool RowStream::sendQueued() {
  const uint32_t length = std::exchange(queuedLength_, 0);
  return length == 0 || channel_->writeAll(queued_.get(), length);
}

int32_t RowStream::flushCallback(IOBuf**, void* context, uint32_t remaining) {
  auto* stream = static_cast<RowStream*>(context);
  if (!stream->packetOpen_) {
    stream->openPacket(0);
    return IOBuf::kDone;
  }
  return stream->sendPacket(remaining) ? IOBuf::kDone : IOBuf::kCallbackFailed;
}

int32_t RowStream::directCallback(const uint8_t* bytes, uint32_t count, uint32_t* done,
                                  uint32_t remaining, void* context) {
  auto* stream = static_cast<RowStream*>(context);
  if (!stream->sendDirect(bytes, count, remaining)) return IOBuf::kCallbackFailed;
  *done = count;
  return IOBuf::kDone;
}

void RowStream::takeChannelStatus() {
  status_ = Ref<Status>::share(channel_->status());
  failed_ = status_->isFailure();
}

bool RowStream::fail() {
  takeChannelStatus();
  packetOpen_ = false;
  active_ = false;
  queuedLength_ = 0;
  packets_.setWindow(0, 0);
  return false;
}
