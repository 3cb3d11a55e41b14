// Fetching rows in batches: as fetched-row packets written straight into the output channel,
// or as one result table per batch. Both share the batch loop, the end-of-data handling and the
// moves of the cursor's state.
#include "common/servererrors.h"
#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "transport/rowstream.h"

namespace {

Status& endOfData() { return serverError(ServerError::endOfData); }
Status& outOfSequence() { return serverError(ServerError::outOfSequenceRequest); }
bool isEndOfData(const Status* status) { return status && status->code() == endOfData().code(); }

}  // namespace

void QdCursor::endOfDataReached() {
  // The run has ended, and the engine's copies of its values with it.
  noteEngineCopies(0);
  lastReturnCode_ = 0;
  state_ = kEndOfData;
  if (pendingStatus_) pendingStatus_->release();
  pendingStatus_ = &endOfData();
  merge(capsule_->statementCompleted(this, nullptr));
}

// After the batch: reaching the maximum row count ends the result set as QBX's end would.
void QdCursor::checkMaxRows() {
  if (maxRows_ <= 0 || rowsFetched_ < maxRows_) return;
  state_ = kEndOfData;
  if (!failed()) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &endOfData();
  }
  merge(capsule_->statementCompleted(this, nullptr));
}

template <class Deliver>
bool QdCursor::readRow(int32_t alreadyRead, Deliver&& deliver) {
  for (int32_t c = 0, end = alreadyRead;; end = readRowColumns(c)) {
    for (; c < end; ++c) {
      QbxColumnRecord& record = columns_[c];
      record.noteValueWritten();
      // Only the last column read can have answered more than plain success.
      int32_t plainSuccess = qbx::kSuccess;
      int32_t& returnCode = c + 1 == end ? lastReturnCode_ : plainSuccess;
      if (!answeredPlainly(record, returnCode)) {
        readColumnDiagnostics(c + 1, record, returnCode);
        if (failed()) return false;
      }
      deliver(record, c);
      if (failed()) return false;
    }
    if (c >= columnCount_) return true;
  }
}

// Fetches up to `count` rows; `putColumns(row, read)` delivers the current row's columns, of
// which the first `read` came with the fetch when `withColumns` asks for that. Answers the rows of
// the batch.
template <class PutColumns>
int32_t QdCursor::fetchLoop(int32_t count, const char* label, bool withColumns,
                            PutColumns&& putColumns) {
  int32_t batch = 0;
  // A client's request for every row (-1) is not cut by the sizing rule, so the maximum row
  // count is also watched here. The dictionary's own listings always read to the end.
  const bool watchMaxRows = maxRows_ > 0 && !(capsule_ && capsule_->internalUse());
  while (count > 0 && !(watchMaxRows && rowsFetched_ >= maxRows_)) {
    int32_t read = 0;
    if (withColumns)
      read = fetchWithColumns();
    else
      lastReturnCode_ = qbx::SQLFetch(statementHandle_);
    // Columns read with the fetch mean that the fetch itself answered plain success.
    if (read == 0) {
      if (lastReturnCode_ == qbx::kNoData) {
        endOfDataReached();
        break;
      }
      // Plain success leaves nothing for the statement's diagnostics to read.
      if (lastReturnCode_ != qbx::kSuccess)
        checkReturnCode(label, statementHandle_, qbx::kNullHandle);
      if (failed()) break;
    }
    const bool stop = !putColumns(batch, read);
    ++rowsFetched_;
    ++batch;
    --count;
    if (stop) break;
  }
  return batch;
}

Status* QdCursor::fetchToXIO(int32_t rows, int32_t* fetched, XIO* channel) {
  if (fetched) *fetched = 0;
  // A cursor outlives the channel it first fetched into when its service is handed a new one.
  if (rowStream_ && !rowStream_->writesInto(channel)) {
    delete rowStream_;
    rowStream_ = nullptr;
  }
  if (!rowStream_) {
    RowStream* stream = nullptr;
    merge(RowStream::create(&stream, channel).leak());
    rowStream_ = stream;
    if (failed() || !rowStream_) return takePending();
  }
  if (state_ < kExecuted || state_ == kEndOfData) {
    merge(state_ == kEndOfData ? &endOfData() : &outOfSequence());
    rowStream_->begin(0);
    rowStream_->end(pendingStatus_, true);
    return takePending();
  }
  prepareColumnBuffers();
  int32_t count = 0;
  if (!failed()) merge(rowsToFetch(rows, lastFetchRequest_, rowsFetched_, maxRows_, &count));
  if (failed()) {
    rowStream_->begin(rowpacket::kNoLeadingCount);
    rowStream_->end(pendingStatus_, true);
    return takePending();
  }
  if (rows != -2) lastFetchRequest_ = rows;
  rowStream_->begin(static_cast<uint16_t>(resultDescription_->getNumRows()));

  // Each row's columns come with its fetch, in one QBX call.
  const int32_t batch = fetchLoop(count, "SQLFetch(XIO)", true, [&](int32_t, int32_t read) {
    return readRow(read, [&](QbxColumnRecord& record, int32_t) { columnToRowStream(record); });
  });
  checkMaxRows();
  if (fetched) *fetched = batch;
  if (!pendingStatus_)
    rowStream_->end(nullptr, false);
  else if (!failed())
    rowStream_->end(pendingStatus_, isEndOfData(pendingStatus_));
  else
    rowStream_->end(pendingStatus_, true);
  return takePending();
}

Status* QdCursor::putRowToTable(Table& table, int32_t row) {
  readRow(0, [&](QbxColumnRecord& record, int32_t c) {
    Datum* value = nullptr;
    columnToDatum(record, &value);
    if (!failed()) merge(Ref<Status>::share(table.setCell(row, c, value)).leak());
    if (value) value->release();
  });
  return nullptr;
}

Status* QdCursor::fetchIntoTable(int32_t rows, int32_t* fetched, AbsTable** out,
                                 bool withNames) {
  *out = nullptr;
  if (fetched) *fetched = 0;
  if (state_ < kExecuted || state_ == kEndOfData) {
    Status& status = state_ == kEndOfData ? endOfData() : outOfSequence();
    auto* table = new Table(0, 0);
    if (!table) return &outOfMemoryStatus();
    table->setStatus(status);
    *out = table;
    return &status;
  }
  prepareColumnBuffers();
  if (failed()) return takePending();
  const int32_t n = resultDescription_->getNumRows();
  int32_t capacity = initialRowCapacity(rows, n);
  auto table = Ref<Table>::adopt(new Table(capacity, n));
  if (!table || table->getStatus()->severity() >= 4) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &outOfMemoryStatus();
    return takePending();
  }
  if (withNames)
    for (int32_t c = 0; c < n; ++c)
      if (auto* name = resultDescription_->getCell(c, 1); name->isKindOf(Text::desc()))
        table->setColumnName(c, *static_cast<Text*>(name));

  int32_t count = 0;
  merge(rowsToFetch(rows, lastFetchRequest_, rowsFetched_, maxRows_, &count));
  if (rows != -2 && !failed()) lastFetchRequest_ = rows;
  if (failed()) return takePending();

  // The table may have to grow before a row is read, so the fetch comes alone.
  const int32_t batch = fetchLoop(count, "SQLFetch(XIO)", false, [&](int32_t row, int32_t) {
    if (row + 1 > capacity) {
      capacity = nextBufferSize(capacity, rows, n);
      merge(Ref<Status>::share(table->resize(capacity, n)).leak());
      if (failed()) return false;
    }
    putRowToTable(*table, row);
    return !failed();
  });
  checkMaxRows();
  if (fetched) *fetched = batch;
  merge(Ref<Status>::share(table->resize(batch, n)).leak());
  if (pendingStatus_ && pendingStatus_->severity() > table->getStatus()->severity())
    table->setStatus(pendingStatus_);
  *out = table.leak();
  return takePending();
}
