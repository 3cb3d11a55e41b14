// The fetched-row packet stream: batches of result values written straight into a send block
// as compact little-endian packets of the output channel's buffer size; the block leaves
// through the channel when it is full and at the end of every batch.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "object/ref.h"
#include "object/status.h"
#include "stream/iobuf.h"

class XIO;

// Bytes of the packet stream.
namespace rowpacket {
inline constexpr uint8_t kMarker[2] = {0xBD, 0x05};

// Packet flags.
inline constexpr uint8_t kLeadingCount = 0x01;
inline constexpr uint8_t kFinalStatus = 0x02;
inline constexpr uint8_t kLastPacket = 0x04;
inline constexpr uint8_t kCallerEnd = 0x08;
inline constexpr uint8_t kContinuation = 0x10;
inline constexpr uint8_t kDirect = 0x20;

// First bytes of the items.
inline constexpr uint8_t kInt32 = 0x05;
inline constexpr uint8_t kFloat = 0x09;
inline constexpr uint8_t kDouble = 0x0A;
inline constexpr uint8_t kDate = 0x0B;
inline constexpr uint8_t kTime = 0x0C;
inline constexpr uint8_t kNull = 0x0E;
inline constexpr uint8_t kWarningRecord = 0x0F;
inline constexpr uint8_t kErrorRecord = 0x10;
inline constexpr uint8_t kFinalRecord = 0x11;
inline constexpr uint8_t kText = 0x40;
inline constexpr uint8_t kNumericText = 0xC0;

// The leading count that means none.
inline constexpr uint16_t kNoLeadingCount = 0xFFFF;
}  // namespace rowpacket

// 0x4015001A "($01$)REVU function call sequence error." (OIOERR, ERROR, internal): a batch begun
// twice, or a value or an end outside a batch.
Status& rowStreamSequenceStatus();
// 0x7020000A, the range-overflow status of XIO: a length that no packet field can carry.
Status& rowStreamOverflowStatus();

// Writes batches of values to the output channel it borrows. A batch is begin(), the values
// column by column and row by row, end(). The only failure of the stream is a failed send: it
// takes the channel's status, and every later operation answers it without writing.
class RowStream {
 public:
  // The new stream in *out and its status with a reference for the caller; on allocation
  // failure *out is null and the shared out-of-memory status is answered.
  static Ref<Status> create(RowStream** out, XIO* channel);
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;
  // The channel the stream writes into, fixed when it is made.
  bool writesInto(const XIO* channel) const { return channel_ == channel; }

  // Starts a batch; the count goes into the first packet unless it is kNoLeadingCount. Answers
  // the stream's status (borrowed), or the sequence status during a batch.
  Status* begin(uint16_t leadingCount);

  // Each takes the value's own status (may be null) and answers the stream's status with a
  // reference for the caller: a value status other than success is written as a record before
  // the value, and a value in error is not written. An item whose length cannot be framed is
  // refused with rowStreamOverflowStatus(), nothing written. A plain value whose item fits the
  // open packet is stored here in line; everything else takes the way through the packets.
  Ref<Status> putText(const Status* status, const uint8_t* bytes, uint32_t length) {
    if (length < kCountedInLine && !table_ && placePlain(status, 1 + length, [&](uint8_t* at) {
          at[0] = static_cast<uint8_t>(rowpacket::kText + length);
          copyShort(at + 1, bytes, length);
        }))
      return answer();
    return putTextSlowly(status, bytes, length);
  }
  // Trailing zeros after the point (and a point left last) are cut from `text` in place.
  Ref<Status> putNumericText(const Status* status, char* text, uint32_t length);
  Ref<Status> putLong(const Status* status, int32_t value) {
    if (placeNumber(status, rowpacket::kInt32, static_cast<uint32_t>(value))) return answer();
    return putLongSlowly(status, value);
  }
  Ref<Status> putFloat(const Status* status, float value) {
    if (placeNumber(status, rowpacket::kFloat, std::bit_cast<uint32_t>(value))) return answer();
    return putFloatSlowly(status, value);
  }
  Ref<Status> putDouble(const Status* status, double value) {
    if (placeNumber(status, rowpacket::kDouble, std::bit_cast<uint64_t>(value))) return answer();
    return putDoubleSlowly(status, value);
  }
  Ref<Status> putDate(const Status* status, uint16_t year, uint8_t month, uint8_t day) {
    if (placePlain(status, 5, [&](uint8_t* at) {
          at[0] = rowpacket::kDate;
          storeLittle(at + 1, year);
          at[3] = month;
          at[4] = day;
        }))
      return answer();
    return putDateSlowly(status, year, month, day);
  }
  Ref<Status> putTime(const Status* status, uint8_t hour, uint8_t minute, uint8_t second) {
    if (placePlain(status, 4, [&](uint8_t* at) {
          at[0] = rowpacket::kTime;
          at[1] = hour;
          at[2] = minute;
          at[3] = second;
        }))
      return answer();
    return putTimeSlowly(status, hour, minute, second);
  }
  Ref<Status> putNull(const Status* status) {
    if (placePlain(status, 1, [](uint8_t* at) { at[0] = rowpacket::kNull; })) return answer();
    return putNullSlowly(status);
  }

  // Ends the batch with the final status (may be null; written as a record unless it is
  // success) and sends its last packet. Answers the stream's status (borrowed).
  Status* end(const Status* finalStatus, bool callerEnd);

  Status* status() const { return status_.get(); }
  bool isActive() const { return active_; }

  // Bytes that one send carries at most: packets are framed one after the other in a block of
  // this size, which leaves when it cannot take another whole packet and at the end of every
  // batch, as a system call per 4,096-byte packet cost more than encoding the packet.
  static constexpr uint32_t kSendBlock = 64 * 1024;

 private:
  explicit RowStream(XIO* channel);

  // Texts shorter than this have their length in the item byte.
  static constexpr uint32_t kCountedInLine = 61;

  template <class Unsigned>
  static void storeLittle(uint8_t* at, Unsigned value) {
    storeInOrder(at, value, std::endian::little);
  }
  // Fills the `size` bytes of a plain value's item in the open packet when they fit short of its
  // end; false when the value carries a status or they do not fit. Between batches and after a
  // failure the packet window is closed, so nothing fits and the slow ways answer.
  template <class Fill>
  bool placePlain(const Status* status, uint32_t size, Fill&& fill) {
    return !status && packets_.fillInLine(size, fill);
  }
  // A plain number's item byte and bits, when they fit as placePlain says.
  template <class Unsigned>
  bool placeNumber(const Status* status, uint8_t kind, Unsigned bits) {
    return placePlain(status, 1 + sizeof bits, [&](uint8_t* at) {
      at[0] = kind;
      storeLittle(at + 1, bits);
    });
  }
  // The stream always holds a status.
  Ref<Status> answer() const { return Ref<Status>::share(*status_); }
  // Copies fewer than 64 bytes in at most two fixed-size moves that may overlap: a call of
  // memcpy costs more than such a copy.
  static void copyShort(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (count >= 32) return copyOverlapping<32>(to, from, count);
    if (count >= 16) return copyOverlapping<16>(to, from, count);
    if (count >= 8) return copyOverlapping<8>(to, from, count);
    if (count >= 4) return copyOverlapping<4>(to, from, count);
    if (count == 0) return;
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
  // The first and the last `kMove` bytes of `count`, which is kMove to 2 kMove; the two may
  // overlap in `to`, never with `from`.
  template <uint32_t kMove>
  static void copyOverlapping(uint8_t* to, const uint8_t* from, uint32_t count) {
    std::memcpy(to, from, kMove);
    std::memcpy(to + count - kMove, from + count - kMove, kMove);
  }

  Ref<Status> putTextSlowly(const Status* status, const uint8_t* bytes, uint32_t length);
  Ref<Status> putLongSlowly(const Status* status, int32_t value);
  Ref<Status> putFloatSlowly(const Status* status, float value);
  Ref<Status> putDoubleSlowly(const Status* status, double value);
  Ref<Status> putDateSlowly(const Status* status, uint16_t year, uint8_t month, uint8_t day);
  Ref<Status> putTimeSlowly(const Status* status, uint8_t hour, uint8_t minute, uint8_t second);
  Ref<Status> putNullSlowly(const Status* status);

  // The shortened length of a numeric text.
  static uint32_t trimNumericText(char* text, uint32_t length);

  // Every length a packet carries fits a u32, a direct packet's five header bytes included.
  static constexpr uint64_t kLongestBlock = UINT32_MAX - 5;
  static bool fits(uint64_t blockLength) { return blockLength <= kLongestBlock; }
  static bool recordFits(const Status* status);
  // Why a value operation may not write (a failed stream, no batch, a length that cannot be
  // framed); null when it may.
  Status* refusal(const Status* status, uint64_t blockLength) const;
  template <class WriteItem>
  Ref<Status> putValue(const Status* status, uint64_t blockLength, WriteItem&& writeItem);
  bool writeValueStatus(const Status* status);
  bool writeStatusRecord(uint8_t tag, const Status& status);
  bool writeCounted(uint8_t kind, const uint8_t* bytes, uint32_t length, const uint8_t* table);
  bool writeShortLength(uint64_t length);
  bool putByte(uint8_t value);
  bool put16(uint16_t value);
  bool put32(uint32_t value);
  bool putBlock(const uint8_t* bytes, uint32_t count, const uint8_t* table);
  bool done(int32_t result) const;

  void openPacket(uint32_t continuation);
  bool sendPacket(uint32_t remaining);
  bool sendDirect(const uint8_t* bytes, uint32_t count, uint32_t remaining);
  // Puts the packet buffer over the send block right after what it holds, sending the block
  // first when a whole packet would not fit behind it.
  bool startPacketBuffer();
  // Adds bytes to the send block, sending it first when they do not fit; bytes at least as long
  // as the send block go out on their own.
  bool queue(const uint8_t* bytes, uint32_t count);
  bool sendQueued();
  // Takes the channel's status as the stream's and closes the packet window.
  bool fail();
  void takeChannelStatus();

  static int32_t flushCallback(IOBuf** buffer, void* context, uint32_t remaining);
  static int32_t directCallback(const uint8_t* bytes, uint32_t count, uint32_t* done,
                                uint32_t remaining, void* context);

  Ref<Status> status_;
  // The status is a failure: kept apart so that every value does not ask the status.
  bool failed_ = false;
  XIO* channel_;
  // The channel's output table during a batch.
  const uint8_t* table_ = nullptr;
  std::unique_ptr<uint8_t[]> queued_;
  // Bytes of the send block that are finished: the channel's bytes before the batch, whole
  // packets and direct packets.
  uint32_t queuedLength_ = 0;
  // The packet being built, over the send block behind its finished bytes; its capacity is the
  // channel buffer's, which fixes the packet size.
  IOBufOut packets_{nullptr, 0};
  uint8_t flags_ = 0;
  // The count still to be written into the next packet header; -1 for none.
  int32_t leadingCount_ = -1;
  bool active_ = false;
  bool packetOpen_ = false;
  uint32_t lengthPosition_ = 0;
  uint32_t packetStart_ = 0;
};
