// Column buffers and value conversion: one QBX buffer per result column, sized from the result
// description, filled by SQLGetData, and turned into a counted value for a result table or
// written straight into the fetched-row packet stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "transport/rowstream.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr uint32_t kTruncationCode = 0x30260004;

Status* unexpectedResponse() {
  return ErrorStatus::create(0x60270030, true, "DBCAPERR",
                             "($01$)The Quendrix Call Interface has responded in a completly "
                             "unexpected manner.");
}

struct ColumnLayout {
  int16_t cType;
  int64_t bufferLength;  // 0: refused type; -1: refused precision
};

// The buffer of a result column: computed in 64 bits from the database's precision and cut to
// the cap, so that no precision can ask for more.
ColumnLayout columnLayout(int16_t sqlType, int32_t precision) {
  const int64_t fromPrecision = precision < 0 ? -1 : 4 * int64_t{precision} + 1;
  auto capped = [](int64_t n) { return n < 0 ? n : std::min(n, QdCursor::kMaxBufferBytes); };
  switch (sqlType) {
    case qbx::kSqlChar:
    case qbx::kSqlVarchar:
      return {qbx::kCChar, capped(fromPrecision < 0 ? -1 : std::max<int64_t>(fromPrecision, 256))};
    case qbx::kSqlNumeric:
    case qbx::kSqlDecimal:
      return {qbx::kCChar, capped(fromPrecision)};
    case qbx::kSqlInteger:
    case qbx::kSqlSmallint:
      return {qbx::kCLong, 4};
    case qbx::kSqlFloat:
    case qbx::kSqlDouble:
      return {qbx::kCDouble, 8};
    case qbx::kSqlReal:
      return {qbx::kCFloat, 4};
    case qbx::kSqlDate:
      return {qbx::kCDate, 6};
    case qbx::kSqlTime:
      return {qbx::kCTime, 6};
    default:
      return {0, 0};
  }
}

template <class T>
T readBuffer(const QbxColumnRecord& record) {
  T value{};
  std::memcpy(&value, record.buffer, sizeof value);
  return value;
}

// The record's value as a packet value with the given status; a text cut at the maximum length
// goes without it.
// Written in line at both of its callers: the plain value's path is most of a fetch.
[[gnu::always_inline]] inline Ref<Status> putColumnValue(RowStream& stream, QbxColumnRecord& record,
                                                         int32_t maxLength,
                                                         const Status* valueStatus) {
  switch (record.sqlType) {
    case qbx::kSqlChar:
    case qbx::kSqlVarchar: {
      uint32_t length = record.textLength();
      if (maxLength > 0 && record.indicator > maxLength) {
        length = std::min<uint32_t>(length, static_cast<uint32_t>(maxLength));
        if (maxLength < record.bufferLength) record.buffer[maxLength] = '\0';
        valueStatus = nullptr;
      }
      return stream.putText(valueStatus, reinterpret_cast<const uint8_t*>(record.buffer), length);
    }
    case qbx::kSqlNumeric:
    case qbx::kSqlDecimal:
      return stream.putNumericText(valueStatus, record.buffer, record.textLength());
    case qbx::kSqlInteger:
    case qbx::kSqlSmallint:
      return stream.putLong(valueStatus, readBuffer<int32_t>(record));
    case qbx::kSqlFloat:
    case qbx::kSqlDouble:
      return stream.putDouble(valueStatus, readBuffer<double>(record));
    case qbx::kSqlReal:
      return stream.putFloat(valueStatus, readBuffer<float>(record));
    case qbx::kSqlDate: {
      const auto date = readBuffer<qbx::DateStruct>(record);
      return stream.putDate(valueStatus, static_cast<uint16_t>(date.year),
                            static_cast<uint8_t>(date.month), static_cast<uint8_t>(date.day));
    }
    case qbx::kSqlTime: {
      const auto time = readBuffer<qbx::TimeStruct>(record);
      return stream.putTime(valueStatus, static_cast<uint8_t>(time.hour),
                            static_cast<uint8_t>(time.minute), static_cast<uint8_t>(time.second));
    }
    default:
      return Ref<Status>::adopt(unexpectedResponse());
  }
}

}  // namespace

// ---- The record

QbxColumnRecord::~QbxColumnRecord() {
  freeBuffer();
  if (status) status->release();
}

void QbxColumnRecord::freeBuffer() {
  std::free(buffer);
  buffer = nullptr;
  dirtyLength = -1;
}

// A column described at the engine's widest text is a quarter megabyte, of which a row reads a
// few bytes: the buffer is not zero-filled, only its head (the room of any fixed-size value and
// of a short text) and its terminator, and every later read stops at what the engine wrote, so
// the rest is never touched and never faulted in.
bool QbxColumnRecord::allocate(int32_t length) {
  freeBuffer();
  char* made = static_cast<char*>(std::malloc(wholeBytes(length)));
  if (!made) return false;
  adopt(made, length);
  return true;
}

// What a value wrote beyond the head is left as a new buffer's bytes are: every read stops at
// what the engine wrote for the value itself.
void QbxColumnRecord::adopt(char* given, int32_t length) {
  freeBuffer();
  buffer = given;
  std::memset(buffer, 0, kHeadBytes);
  buffer[length] = '\0';
  dirtyLength = 0;
}

char* QbxColumnRecord::giveUpBuffer() {
  dirtyLength = -1;
  return std::exchange(buffer, nullptr);
}

void QbxColumnRecord::clearWritten() {
  const int32_t whole = bufferLength + 1;
  const int32_t dirty = dirtyLength < 0 ? whole : std::min(dirtyLength, whole);
  if (buffer) std::memset(buffer, 0, static_cast<size_t>(dirty));
  dirtyLength = dirtyLength < 0 ? -1 : 0;
}

void QbxColumnRecord::releaseStatus() {
  status->release();
  status = nullptr;
}

uint32_t QbxColumnRecord::textLength() const {
  if (!buffer || bufferLength <= 0) return 0;
  return static_cast<uint32_t>(strnlen(buffer, static_cast<size_t>(bufferLength)));
}

// ---- Making and dropping the records

namespace {

// A text column described at the engine's widest is a quarter megabyte: given back and asked for
// again on every statement (a catalog request runs several, one after another), such buffers
// shrink and grow the heap's top and fault its pages in anew. The wide buffers a result gives
// back wait here for a later result's column of the same length, whichever cursor asks; one
// pool per thread, so that the memory kept stays within its bound however many cursors there
// are. A smaller buffer the allocator's own free lists serve again at no such cost.
class SpareBuffers {
 public:
  SpareBuffers() = default;
  SpareBuffers(const SpareBuffers&) = delete;
  SpareBuffers& operator=(const SpareBuffers&) = delete;
  // A cursor freed later in the thread's end (one held by another thread-local object) finds
  // the pool empty and closed: its buffers go with its records.
  ~SpareBuffers() {
    for (size_t i = 0; i < count_; ++i) std::free(spares_[i].buffer);
    count_ = 0;
    bytes_ = 0;
    closed_ = true;
  }

  void keep(QbxColumnRecord& record) {
    const size_t whole = QbxColumnRecord::wholeBytes(record.bufferLength);
    if (closed_ || !record.buffer || whole < kMinBytes || whole > kMaxBytes) return;
    // The oldest make room, so that a width no later result asks for does not stay for good.
    while (count_ == kMaxBuffers || whole > kMaxBytes - bytes_) drop(0);
    spares_[count_++] = {record.bufferLength, record.giveUpBuffer()};
    bytes_ += whole;
  }

  // A kept buffer of `length`, now the caller's; null when none is kept.
  char* take(int32_t length) {
    for (size_t i = 0; i < count_; ++i) {
      if (spares_[i].length != length) continue;
      char* taken = std::exchange(spares_[i].buffer, nullptr);
      drop(i);
      return taken;
    }
    return nullptr;
  }

 private:
  struct Spare {
    int32_t length = 0;
    char* buffer = nullptr;
  };
  static constexpr size_t kMaxBuffers = 16;
  static constexpr size_t kMinBytes = size_t{64} * 1024;
  static constexpr size_t kMaxBytes = size_t{2} * 1024 * 1024;

  // Frees the spare at `index` (none once taken) and closes the gap, oldest first.
  void drop(size_t index) {
    std::free(spares_[index].buffer);
    bytes_ -= QbxColumnRecord::wholeBytes(spares_[index].length);
    std::move(spares_ + index + 1, spares_ + count_, spares_ + index);
    --count_;
  }

  Spare spares_[kMaxBuffers];
  size_t count_ = 0;
  size_t bytes_ = 0;
  // Kept apart from the pool, with nothing to destroy, so that it is still readable after the
  // pool's end.
  static constinit inline thread_local bool closed_ = false;
};

thread_local SpareBuffers spareBuffers;

}  // namespace

void QdCursor::freeColumnRecords() {
  for (int32_t i = 0; i < columnCount_; ++i) spareBuffers.keep(columns_[i]);
  columnTargets_.reset();
  columns_.reset();
  columnCount_ = 0;
}

void QdCursor::releaseColumnBuffers() { freeColumnRecords(); }

void QdCursor::allocateColumnBuffers() {
  const int32_t n = resultDescription_ ? resultDescription_->getNumRows() : 0;
  std::unique_ptr<QbxColumnRecord[]> records(new (std::nothrow) QbxColumnRecord[n]);
  std::unique_ptr<qbx::ColumnTarget[]> targets(new (std::nothrow) qbx::ColumnTarget[n]);
  if (!records || !targets) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &outOfMemoryStatus();
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    QbxColumnRecord& record = records[i];
    record.sqlType = static_cast<int16_t>(resultDescription_->getCell(i, 2)->asInt32());
    const ColumnLayout layout =
        columnLayout(record.sqlType, resultDescription_->getCell(i, 4)->asInt32());
    if (layout.bufferLength <= 0) {
      merge(unexpectedResponse());
      return;
    }
    record.cType = layout.cType;
    record.bufferLength = static_cast<int32_t>(layout.bufferLength);
    if (char* spare = spareBuffers.take(record.bufferLength)) {
      record.adopt(spare, record.bufferLength);
    } else if (!record.allocate(record.bufferLength)) {
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = &outOfMemoryStatus();
      return;
    }
    targets[i] = {record.cType, record.buffer, record.bufferLength, &record.indicator};
  }
  columnCount_ = n;
  columns_ = std::move(records);
  columnTargets_ = std::move(targets);
}

void QdCursor::prepareColumnBuffers() {
  describeResultSet();
  if (!failed() && !columns_) allocateColumnBuffers();
}

// ---- Reading one column

void QdCursor::getColumnData(int32_t column, QbxColumnRecord& record) {
  record.reset();
  lastReturnCode_ = qbx::SQLGetData(statementHandle_, static_cast<int16_t>(column),
                                    record.cType, record.buffer, record.bufferLength,
                                    &record.indicator);
  record.noteValueWritten();
  if (!answeredPlainly(record, lastReturnCode_))
    readColumnDiagnostics(column, record, lastReturnCode_);
}

// What a column's SQLGetData answered beyond plain success, read into its record or the pending
// status.
void QdCursor::readColumnDiagnostics(int32_t column, QbxColumnRecord& record, int32_t& returnCode) {
  ColumnErrorContext context(this, &record, column);
  Status* status = processDiagnostics("SQLGetData()", statementHandle_, qbx::kNullHandle,
                                      context, returnCode, nullptr);
  if (severityOf(status) >= 4)
    merge(status);
  else
    record.status = keepWorse(record.status, status);
}

// Reads the columns from `first` (counted from 0) in one call, which stops after the first that
// answers more than plain success; answers the end of the columns read, the last of which
// answered lastReturnCode_.
int32_t QdCursor::fetchWithColumns() {
  for (int32_t c = 0; c < columnCount_; ++c) columns_[c].reset();
  int16_t done = 0;
  lastReturnCode_ = qbx::QBXFetchRow(statementHandle_, static_cast<int16_t>(columnCount_),
                                     columnTargets_.get(), &done);
  return done;
}

int32_t QdCursor::readRowColumns(int32_t first) {
  for (int32_t c = first; c < columnCount_; ++c) columns_[c].reset();
  int16_t done = 0;
  lastReturnCode_ =
      qbx::QBXGetRow(statementHandle_, static_cast<int16_t>(first + 1),
                     static_cast<int16_t>(columnCount_ - first), &columnTargets_[first], &done);
  // A call refused as a whole answers for its first column.
  return first + std::max<int32_t>(done, 1);
}

void QdCursor::columnToDatum(QbxColumnRecord& record, Datum** out) {
  Ref<Datum> value;
  bool cut = false;
  if (severityOf(record.status) >= 4 || record.indicator == qbx::kNoTotal ||
      record.indicator == qbx::kNullData) {
    value = Ref<Datum>::share(&nullValueNilDatum());
  } else {
    switch (record.sqlType) {
      case qbx::kSqlChar:
      case qbx::kSqlVarchar: {
        uint32_t length = record.textLength();
        if (maxLength_ > 0 && record.indicator > maxLength_) {
          cut = true;
          length = std::min<uint32_t>(length, static_cast<uint32_t>(maxLength_));
          if (maxLength_ < record.bufferLength) record.buffer[maxLength_] = '\0';
        }
        value = Ref<Datum>::adopt(new Text(record.buffer, length, true));
        break;
      }
      case qbx::kSqlNumeric:
      case qbx::kSqlDecimal:
        value = Ref<Datum>::adopt(new Decimal(record.buffer, nullptr, 38, 0, 2, 128, 0));
        break;
      case qbx::kSqlInteger:
      case qbx::kSqlSmallint:
        value = Ref<Datum>::adopt(new Number(readBuffer<int32_t>(record)));
        break;
      case qbx::kSqlFloat:
      case qbx::kSqlDouble:
        value = Ref<Datum>::adopt(new Number(readBuffer<double>(record)));
        break;
      case qbx::kSqlReal:
        value = Ref<Datum>::adopt(new Number(static_cast<double>(readBuffer<float>(record))));
        break;
      case qbx::kSqlDate: {
        const auto date = readBuffer<qbx::DateStruct>(record);
        value = Ref<Datum>::adopt(new DateTime(date.year, static_cast<int16_t>(date.month),
                                               static_cast<int16_t>(date.day), 0, 0, 0, 0, 0, 0,
                                               1, 3, 0));
        break;
      }
      case qbx::kSqlTime: {
        const auto time = readBuffer<qbx::TimeStruct>(record);
        value = Ref<Datum>::adopt(new DateTime(0, 0, 0, static_cast<int16_t>(time.hour),
                                               static_cast<int16_t>(time.minute),
                                               static_cast<int16_t>(time.second), 0, 0, 0, 4, 6,
                                               0));
        break;
      }
      default:
        merge(unexpectedResponse());
        return;
    }
    if (!value) {
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = &outOfMemoryStatus();
      return;
    }
  }

  if (record.status) {
    Status* columnStatus = std::exchange(record.status, nullptr);
    const bool dropped = cut && columnStatus->code() == kTruncationCode;
    if (!dropped && columnStatus->severity() > 0 &&
        columnStatus->severity() > value->getStatus()->severity()) {
      // The shared NULL values never carry a column's status.
      if (value.get() == &nullValueNilDatum()) value = Ref<Datum>::adopt(new NilDatum());
      if (value) value->setStatus(columnStatus);
    }
    columnStatus->release();
    if (!value) {
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = &outOfMemoryStatus();
      return;
    }
  }
  if (!failed() && out) *out = value.leak();
}

// A column with a status or without a value: the NULL of a failed or unset column carries the
// column's status, a value only the truncation warning.
Ref<Status> QdCursor::putMarkedColumn(QbxColumnRecord& record) {
  if (severityOf(record.status) >= 4 || record.indicator == qbx::kNoTotal)
    return rowStream_->putNull(record.status);
  if (record.indicator == qbx::kNullData) return rowStream_->putNull(nullptr);
  const bool truncated = record.status && record.status->code() == kTruncationCode;
  const Ref<Status> valueStatus = truncated ? Ref<Status>::share(record.status) : Ref<Status>();
  return putColumnValue(*rowStream_, record, maxLength_, valueStatus.get());
}

void QdCursor::columnToRowStream(QbxColumnRecord& record) {
  // A value read in plain success, nearly every one, has no status to look at.
  Ref<Status> written = !record.status && record.indicator >= 0
                            ? putColumnValue(*rowStream_, record, maxLength_, nullptr)
                            : putMarkedColumn(record);
  // The stream's plain success, its answer to nearly every value, changes nothing held.
  if (severityOf(written.get()) != 0) merge(written.leak());
}
