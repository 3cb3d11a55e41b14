// The fetched-row packet stream: batches of result values written straight into the output
// channel's buffer as compact little-endian packets; full packets gather in a send block that
// leaves when it is full and at the end of every batch.
#pragma once

#include <cstdint>
#include <memory>

#include "object/ref.h"
#include "object/status.h"

class IOBuf;
class IOBufOut;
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
  // refused with rowStreamOverflowStatus(), nothing written.
  Ref<Status> putText(const Status* status, const uint8_t* bytes, uint32_t length);
  // Trailing zeros after the point (and a point left last) are cut from `text` in place.
  Ref<Status> putNumericText(const Status* status, char* text, uint32_t length);
  Ref<Status> putLong(const Status* status, int32_t value);
  Ref<Status> putFloat(const Status* status, float value);
  Ref<Status> putDouble(const Status* status, double value);
  Ref<Status> putDate(const Status* status, uint16_t year, uint8_t month, uint8_t day);
  Ref<Status> putTime(const Status* status, uint8_t hour, uint8_t minute, uint8_t second);
  Ref<Status> putNull(const Status* status);

  // Ends the batch with the final status (may be null; written as a record unless it is
  // success) and sends its last packet. Answers the stream's status (borrowed).
  Status* end(const Status* finalStatus, bool callerEnd);

  Status* status() const { return status_.get(); }
  bool isActive() const { return active_; }

  // Bytes of finished packets that one send carries at most: a system call per 4,096-byte
  // packet cost more than encoding the packet.
  static constexpr uint32_t kSendBlock = 64 * 1024;

 private:
  explicit RowStream(XIO* channel);

  // The shortened length of a numeric text.
  static uint32_t trimNumericText(char* text, uint32_t length);

  // Every length a packet carries fits a u32, a direct packet's five header bytes included.
  static constexpr uint64_t kLongestBlock = UINT32_MAX - 5;
  static bool fits(uint64_t blockLength) { return blockLength <= kLongestBlock; }
  static bool recordFits(const Status* status);
  // Why a value operation may not write (a failed stream, no batch, a length that cannot be
  // framed); null when it may. The common case, a plain value in a healthy batch, is decided
  // here.
  Status* refusal(const Status* status, uint64_t blockLength) const {
    if (!failed_ && active_ && fits(blockLength) && !status) return nullptr;
    return refusalOf(status, blockLength);
  }
  Status* refusalOf(const Status* status, uint64_t blockLength) const;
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
  // Adds finished bytes to the send block, sending it first when they do not fit; a block at
  // least as long as the send block goes out on its own.
  bool queue(const uint8_t* bytes, uint32_t count);
  bool sendQueued();
  // Takes the channel's status as the stream's and gives the buffer back to the channel.
  bool fail();
  void takeChannelStatus();
  void restoreBuffer();

  static int32_t flushCallback(IOBuf** buffer, void* context, uint32_t remaining);
  static int32_t directCallback(const uint8_t* bytes, uint32_t count, uint32_t* done,
                                uint32_t remaining, void* context);

  Ref<Status> status_;
  // The status is a failure: kept apart so that every value does not ask the status.
  bool failed_ = false;
  XIO* channel_;
  std::unique_ptr<uint8_t[]> queued_;
  uint32_t queuedLength_ = 0;
  uint8_t flags_ = 0;
  // The count still to be written into the next packet header; -1 for none.
  int32_t leadingCount_ = -1;
  IOBufOut* buffer_ = nullptr;
  bool active_ = false;
  uint32_t savedLimit_ = 0;
  uint32_t savedSoftEnd_ = 0;
  uint32_t savedThreshold_ = 0;
  bool packetOpen_ = false;
  uint32_t lengthPosition_ = 0;
  uint32_t packetStart_ = 0;
};
