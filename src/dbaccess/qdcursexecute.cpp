// Parameter binding and execution: the client's parameter table bound through parameter
// records (again only where something changed), then the statement run, counted, its output
// parameters read and its result set described.
#include <algorithm>
#include <cstring>

#include "common/servererrors.h"
#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "stream/xio.h"
#include "value/datetime.h"
#include "value/nildatum.h"

namespace {

constexpr const char* kFormat = "standard";

bool isCharacter(int16_t sqlType) { return sqlType == qbx::kSqlChar || sqlType == qbx::kSqlVarchar; }
bool isNumericText(int16_t sqlType) {
  return sqlType == qbx::kSqlNumeric || sqlType == qbx::kSqlDecimal;
}
bool isValidSqlType(int16_t sqlType) {
  return (sqlType >= qbx::kSqlChar && sqlType <= qbx::kSqlTime) || sqlType == qbx::kSqlVarchar;
}
// The NULL value: a NilDatum carrying the shared null status. Any other NilDatum asks for the
// default value.
bool isNullValue(const Datum* value) {
  return !value || (value->isNil() && !static_cast<const NilDatum*>(value)->isNotNullValue());
}
bool isDefaultMarker(const Datum* value) {
  return value && value->isNil() && static_cast<const NilDatum*>(value)->isNotNullValue();
}

uint32_t printLength(const Datum* value) {
  return isNullValue(value) ? 1 : value->printLength(kFormat);
}

Status* argumentOutOfRange() { return &serverError(ServerError::argumentOutOfRange); }

}  // namespace

// ---- Reading the client's rows

Status* QdCursor::checkDefaultValues() const {
  for (int32_t row = 0; row < markerCount_; ++row) {
    const int16_t direction = parameterValues_->getCell(row, 0)->asInt16();
    if ((direction & 1) && isDefaultMarker(parameterValues_->getCell(row, valueColumn_)))
      return ErrorStatus::create(
          0x4024003E, true, "DAZOVUDA",
          "Data source does not support default values of parameters of stored procedures.");
  }
  return nullptr;
}

bool QdCursor::readParameterRow(int32_t row, uint16_t& direction, int16_t& sqlType,
                                uint32_t& precision, Datum*& value) {
  direction = static_cast<uint16_t>(parameterValues_->getCell(row, 0)->asInt16());
  if (direction & 2) ++outputCount_;
  sqlType = parameterValues_->getCell(row, 1)->asInt16();
  if (!isValidSqlType(sqlType)) {
    merge(&serverError(ServerError::invalidParameterType));
    return false;
  }
  precision = parameterValues_->getCell(row, 2)->asUInt32();
  value = parameterValues_->getCell(row, valueColumn_);
  return true;
}

void QdCursor::makeParameterRecords() {
  parameters_.reset(new (std::nothrow) QbxParameterRecord[markerCount_]);
  if (!parameters_) {
    merge(&outOfMemoryStatus());
    return;
  }
  parameterCount_ = markerCount_;
  for (int32_t row = 0; row < markerCount_; ++row) {
    uint16_t direction;
    int16_t sqlType;
    uint32_t precision;
    Datum* value;
    if (!readParameterRow(row, direction, sqlType, precision, value)) return;
    QbxParameterRecord& record = parameters_[row];
    record.direction = direction;
    record.sqlType = sqlType;
    record.size = static_cast<int32_t>(precision);
    value->addRef();
    if (record.value) record.value->release();
    record.value = value;
    record.rebind = 1;
  }
}

void QdCursor::compareParameterRecords() {
  for (int32_t row = 0; row < markerCount_; ++row) {
    uint16_t direction;
    int16_t sqlType;
    uint32_t precision;
    Datum* value;
    if (!readParameterRow(row, direction, sqlType, precision, value)) return;
    QbxParameterRecord& record = parameters_[row];
    if (direction == record.direction && sqlType == record.sqlType &&
        static_cast<int32_t>(precision) == record.size) {
      const bool grows = !isNullValue(value) &&
                         static_cast<int64_t>(printLength(value)) > record.bufferLength;
      const bool variable = isCharacter(sqlType) || isNumericText(sqlType);
      record.rebind = grows && (record.boundNull || variable) ? 1 : 0;
    } else {
      record.direction = direction;
      record.sqlType = sqlType;
      record.size = static_cast<int32_t>(precision);
      record.rebind = 1;
    }
    value->addRef();
    if (record.value) record.value->release();
    record.value = value;
  }
}

// ---- Binding one record

namespace {

struct ParameterLayout {
  int16_t cType;
  int64_t bufferLength;
  int32_t indicator;
};

// Text buffers are computed in 64 bits: an output buffer from the client's precision is cut to
// the cap; an input text longer than the cap is refused (-1). Only a procedure call writes its
// output parameters (`outputsWritten`); in any other statement an output marker holds no more
// than its input, since the precision only cuts a value and nothing is written back there.
ParameterLayout parameterLayout(const QbxParameterRecord& record, bool outputsWritten) {
  const bool null = isNullValue(record.value);
  auto fixed = [&](int16_t cType, int32_t length) {
    return ParameterLayout{cType, length, null ? qbx::kNullData : length};
  };
  switch (record.sqlType) {
    case qbx::kSqlChar:
    case qbx::kSqlVarchar:
    case qbx::kSqlNumeric:
    case qbx::kSqlDecimal: {
      const int64_t input = printLength(record.value);
      int64_t length = input;
      if ((record.direction & 2) && outputsWritten) {
        length = std::max<int64_t>(input, static_cast<uint32_t>(record.size)) * 4 + 1;
        if (isCharacter(record.sqlType)) length = std::max<int64_t>(length, 256);
        length = std::min(length, QdCursor::kMaxBufferBytes);
      }
      if (input > QdCursor::kMaxBufferBytes) length = -1;
      return {qbx::kCChar, length, null ? qbx::kNullData : 0};
    }
    case qbx::kSqlInteger:
    case qbx::kSqlSmallint:
      return fixed(qbx::kCLong, 4);
    case qbx::kSqlFloat:
    case qbx::kSqlDouble:
      return fixed(qbx::kCDouble, 8);
    case qbx::kSqlReal:
      return fixed(qbx::kCFloat, 4);
    case qbx::kSqlDate:
      return fixed(qbx::kCDate, 6);
    default:
      return fixed(qbx::kCTime, 6);
  }
}

}  // namespace

// What SQLite keeps of the bound values while the run reads them: a text's characters and
// terminator, a date's or time's text; a number takes nothing of its own. Only a result outlives
// its request and keeps them longer.
uint64_t QdCursor::engineCopyBytes() const {
  uint64_t total = 0;
  if (!keepsResultOpen()) return total;
  for (int32_t i = 0; i < parameterCount_; ++i) {
    const QbxParameterRecord& record = parameters_[i];
    if (record.direction == 2 || isNullValue(record.value)) continue;
    const ParameterLayout layout = parameterLayout(record, isProcedureType());
    const int16_t cType = layout.cType;
    // A value longer than a parameter takes is refused, and never reaches the engine.
    if (layout.bufferLength < 0) continue;
    if (cType == qbx::kCChar && isCharacter(record.sqlType))
      total += printLength(record.value);
    else if (cType == qbx::kCDate || cType == qbx::kCTime)
      total += sizeof "YYYY-MM-DD";
  }
  return total;
}

bool QdCursor::parameterBuffersWithinBudget() const {
  uint64_t total = engineCopyBytes();
  for (int32_t i = 0; i < parameterCount_; ++i) {
    const QbxParameterRecord& record = parameters_[i];
    const int64_t length = parameterLayout(record, isProcedureType()).bufferLength;
    total += static_cast<uint64_t>(std::max<int64_t>(length, record.allocated)) + 1;
  }
  const uint64_t others = qdCapsule_ ? qdCapsule_->parameterBytes() - parameterBytes_ : 0;
  return others + total <= XIO::kMaxMessageBytes;
}

void QdCursor::countParameterBytes() {
  uint64_t held = engineCopiedBytes_;
  for (int32_t i = 0; i < parameterCount_; ++i)
    if (parameters_[i].buffer) held += QbxColumnRecord::wholeBytes(parameters_[i].allocated);
  if (qdCapsule_) qdCapsule_->changeParameterBytes(parameterBytes_, held);
  parameterBytes_ = held;
}

void QdCursor::bindRecord(int32_t number, QbxParameterRecord& record) {
  const ParameterLayout layout = parameterLayout(record, isProcedureType());
  if (layout.bufferLength < 0) {
    merge(argumentOutOfRange());
    return;
  }
  record.indicator = layout.indicator;
  record.bufferLength = static_cast<int32_t>(layout.bufferLength);
  if (record.bufferLength > record.allocated) record.rebind = 1;
  if (record.rebind) {
    record.cType = layout.cType;
    if (!record.allocate(record.bufferLength)) {
      merge(&outOfMemoryStatus());
      return;
    }
    record.allocated = record.bufferLength;
    call(qbx::SQLBindParameter(statementHandle_, static_cast<int16_t>(number),
                               qbxParameterType(record.direction), record.cType, record.sqlType,
                               0, 0, record.buffer, record.bufferLength, &record.indicator),
         "SQLBindParameter()");
    if (failed()) return;
  }
  writeParameterValue(record);
}

void QdCursor::writeParameterValue(QbxParameterRecord& record) {
  const Datum* value = record.value;
  const bool null = isNullValue(value);
  record.boundNull = null;
  // Only the head is cleared: every reader of the buffer, the engine's and ours, stops at the
  // value's terminator or indicator, and an output buffer sized for the longest value takes
  // memory only for what the engine writes back into it.
  std::memset(record.buffer, 0, QbxColumnRecord::kHeadBytes);
  if (null) return;
  switch (record.cType) {
    case qbx::kCChar:
      value->asString(record.buffer, static_cast<uint32_t>(record.bufferLength), kFormat);
      break;
    case qbx::kCLong: {
      const int32_t n = value->asInt32();
      std::memcpy(record.buffer, &n, sizeof n);
      break;
    }
    case qbx::kCDouble: {
      const double d = value->asDouble();
      std::memcpy(record.buffer, &d, sizeof d);
      break;
    }
    case qbx::kCFloat: {
      const float f = value->asFloat();
      std::memcpy(record.buffer, &f, sizeof f);
      break;
    }
    case qbx::kCDate:
    case qbx::kCTime: {
      // A value of another class has no date fields to give.
      if (!value->isKindOf(DateTime::desc())) {
        merge(&serverError(ServerError::invalidParameterType));
        return;
      }
      const auto* dt = static_cast<const DateTime*>(value);
      uint16_t fields[3];
      if (record.cType == qbx::kCDate) {
        fields[0] = static_cast<uint16_t>(dt->getYear());
        fields[1] = static_cast<uint16_t>(dt->getMonth());
        fields[2] = static_cast<uint16_t>(dt->getDay());
      } else {
        fields[0] = static_cast<uint16_t>(dt->getHour());
        fields[1] = static_cast<uint16_t>(dt->getMinute());
        fields[2] = static_cast<uint16_t>(dt->getSecond());
      }
      std::memcpy(record.buffer, fields, sizeof fields);
      break;
    }
    default:
      break;
  }
}

void QdCursor::prepareOutputTable() {
  if (!outputParameters_) {
    outputParameters_ = Ref<Table>::adopt(new Table(1, outputCount_));
    if (!outputParameters_ || outputParameters_->getNumCols() != outputCount_) {
      outputParameters_ = {};
      merge(&outOfMemoryStatus());
    }
    return;
  }
  for (int32_t k = 0; k < outputParameters_->getNumCols(); ++k)
    outputParameters_->setCell(0, k, &nilDatum());
}

Status* QdCursor::bindParameters() {
  if (!parameterValues_ || markerCount_ <= 0) return takePending();
  if (Status* refused = checkDefaultValues()) return refused;
  outputCount_ = 0;
  if (!parameters_)
    makeParameterRecords();
  else
    compareParameterRecords();
  // The buffers a statement's parameters hold are bounded as one message is, with the budget's
  // answer; the session goes on.
  if (!failed() && !parameterBuffersWithinBudget()) merge(&outOfMemoryStatus());
  for (int32_t i = 0; i < parameterCount_ && !failed(); ++i) bindRecord(i + 1, parameters_[i]);
  if (failed()) {
    freeParameterRecords();
    return takePending();
  }
  boundCopyBytes_ = engineCopyBytes();
  forgetBoundValues();
  countParameterBytes();
  for (int32_t i = 0; i < parameterCount_; ++i) parameters_[i].reset();
  if (isProcedureType() && outputCount_ > 0) {
    prepareOutputTable();
    if (failed()) freeParameterRecords();
  }
  return takePending();
}

void QdCursor::forgetBoundValues() {
  for (int32_t i = 0; i < parameterCount_; ++i) {
    QbxParameterRecord& record = parameters_[i];
    if (record.value) record.value->release();
    record.value = nullptr;
  }
}

// ---- Running the statement

void QdCursor::noteCopiesOfRun() {
  // A failed run may have stopped between its binding and its step: its close drops what the
  // engine copied (its result is closed already).
  if (failed()) qbx::SQLFreeStmt(statementHandle_, qbx::kClose);
  noteEngineCopies(failed() ? 0 : boundCopyBytes_);
}

Status* QdCursor::executeStatement() {
  Status* status = runStatement();
  if (isProcedureType()) releaseCallParameters();
  return status;
}

void QdCursor::releaseCallParameters() {
  if (!parameters_) return;
  // The engine keeps the buffers' addresses until it is told to forget them.
  if (statementHandle_ != qbx::kNullHandle) qbx::SQLFreeStmt(statementHandle_, qbx::kResetParams);
  freeParameterRecords();
}

// A statement of no DML type that the prepare ran changed rows only where the database says so
// (a REPLACE, a WITH ... INSERT): its count is theirs, and any other's 0.
int32_t QdCursor::rowsChangedByPrepare() {
  int32_t count = 0;
  if (qbx::SQLRowCount(statementHandle_, &count) != qbx::kSuccess || count < 0) return 0;
  return count;
}

Status* QdCursor::runStatement() {
  rowsAffected_ = -1;
  rowsFetched_ = -1;
  if (qdCapsule_->boundarySet()) {
    qdCapsule_->clearBoundary();
    merge(qdCapsule_->beginTransaction());
    if (failed()) return takePending();
  }
  const char* text = statementText_ ? statementText_->chars() : "";
  const int32_t length = statementText_ ? static_cast<int32_t>(statementText_->getLength()) : 0;
  if (isNotDmlType(statementType_)) {
    call(qbx::SQLPrepare(statementHandle_, text, length), "SQLPrepare(non-DML)");
    // The prepare replaced the program, and its copies of the values with it.
    noteEngineCopies(0);
    if (failed()) return takePending();
    rowsFetched_ = -1;
    rowsAffected_ = rowsChangedByPrepare();
  } else {
    call(qbx::SQLExecute(statementHandle_), "SQLExecute()");
    noteCopiesOfRun();
    if (!failed()) collectOutputParameters();
    if (!failed() && !isProcedureType()) followDatabaseDescription();
    if (failed()) return takePending();
    if (isQueryType()) {
      rowsFetched_ = 0;
      rowsAffected_ = -1;
    } else {
      int32_t count = 0;
      call(qbx::SQLRowCount(statementHandle_, &count), "SQLRowCount()");
      if (failed()) return takePending();
      rowsFetched_ = isProcedureType() ? 0 : -1;
      rowsAffected_ = count;
    }
  }
  if (isProcedureType()) {
    releaseResultDescription();
    releaseColumnBuffers();
  }
  describeResultSet();
  return takePending();
}

Status* QdCursor::getOutputParameters(Table** out, bool take) {
  if (!take) return &serverError(ServerError::functionNotImplemented);
  auto table = Ref<Table>::adopt(new Table(1, outputCount_));
  if (!table || table->getNumCols() != outputCount_) return &outOfMemoryStatus();
  for (int32_t k = 0; k < outputCount_; ++k) table->setCell(0, k, &nullValueNilDatum());
  outputCount_ = 0;
  statementType_ = savedStatementType_;
  if (out) *out = table.leak();
  return nullptr;
}
