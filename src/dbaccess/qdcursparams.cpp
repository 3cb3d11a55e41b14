// Parameter records, the output parameters of a procedure call read back from them, and the
// QBX statement handle's allocation and reset: what a statement leaves behind between runs.
#include <cstdio>
#include <cstring>

#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "value/nildatum.h"

// Direction is a pair of bits, 1 for input and 2 for output, so 3 takes the default branch, as
// does any value other than 1 or 2.
int16_t qbxParameterType(uint16_t direction) {
  switch (direction) {
    case 1:
      return qbx::kParamInput;
    case 2:
      return qbx::kParamOutput;
    default:
      return qbx::kParamInputOutput;
  }
}

// The record owns one reference to its value; forgetBoundValues nulls the pointer after releasing
// it, so nothing is released twice.
QbxParameterRecord::~QbxParameterRecord() {
  if (value) value->release();
  value = nullptr;
}

void QbxParameterRecord::reset() {
  if (status) status->release();
  status = nullptr;
  // bindParameters calls this after the values are written, so a record with a direction must keep
  // its buffer and indicator for the run to read.
  if (direction == 0) {
    if (buffer) std::memset(buffer, 0, static_cast<size_t>(bufferLength));
    indicator = qbx::kNoTotal;
  }
}

// With the count at 0, the recount charges the capsule only for the engine's copies.
void QdCursor::freeParameterRecords() {
  parameters_.reset();
  parameterCount_ = 0;
  countParameterBytes();
}

// Bytes arrive by value, so noteCopiesOfRun can pass boundCopyBytes_ itself although it is cleared
// here.
void QdCursor::noteEngineCopies(uint64_t bytes) {
  engineCopiedBytes_ = bytes;
  boundCopyBytes_ = 0;
  countParameterBytes();
}

void QdCursor::allocateStatement() {
  if (statementHandle_ != qbx::kNullHandle) return;
  lastReturnCode_ = qbx::SQLAllocStmt(qdCapsule_->getHdbc(), &statementHandle_);
  checkReturnCode("SQLAllocStmt()", statementHandle_, qdCapsule_->getHdbc());
}

Status* QdCursor::resetStatement() {
  if (statementHandle_ != qbx::kNullHandle) {
    const struct {
      int16_t option;
      const char* label;
    } steps[] = {
        {qbx::kClose, "SQLFreeStmt(QBX_CLOSE)"},
        {qbx::kResetParams, "SQLFreeStmt(QBX_RESET_PARAMS)"},
        {qbx::kUnbind, "SQLFreeStmt(QBX_UNBIND)"},
    };
    for (const auto& step : steps) call(qbx::SQLFreeStmt(statementHandle_, step.option), step.label);
    // A statement that will not close is dropped; the next use makes a new one.
    if (failed()) {
      qbx::SQLFreeStmt(statementHandle_, qbx::kDrop);
      statementHandle_ = qbx::kNullHandle;
    }
  }
  freeColumnRecords();
  // Closed or dropped, the statement keeps no copy of a value.
  engineCopiedBytes_ = 0;
  // Both counters are set before freeParameterRecords, whose recount then brings this cursor's
  // share to zero.
  boundCopyBytes_ = 0;
  freeParameterRecords();
  selectListNames_ = {};
  namedProgram_.clear();
  lastReturnCode_ = 0;
  // Failures met while closing are dropped here, so the caller always gets null.
  if (Status* status = takePending()) status->release();
  return nullptr;
}

void QdCursor::outputParameterValue(QbxParameterRecord& record, Datum** out) {
  Status* warning = nullptr;
  if (record.indicator == qbx::kNoTotal) {
    warning = ErrorStatus::create(0x30260043, true, "DBCAPERR",
                                  "Data conversion error : QBX_BAD_DATA");
  } else if (record.indicator > record.bufferLength ||
             (record.cType == qbx::kCChar && record.indicator == record.bufferLength)) {
    // Text needs room for its terminator: in a 401-byte buffer an indicator of 400 fits and 401
    // counts as truncated, while a 4-byte integer with indicator 4 is whole.
    warning = ErrorStatus::create(0x30260004, true, "DBCAPERR",
                                  "Data truncated entering or leaving the database.");
  }
  if (record.status) record.status->release();
  record.status = warning;
  // Creating the warning can itself run out of memory; that becomes the cursor's failure, and the
  // output stays unset.
  if (warning == &outOfMemoryStatus()) {
    record.status = nullptr;
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &outOfMemoryStatus();
    return;
  }
  columnToDatum(record, out);
}

void QdCursor::collectOutputParameters() {
  if (!isProcedureType() || outputCount_ == 0 || failed() || !outputParameters_) return;
  // A failure part way blanks the whole row, so no partial outputs remain.
  auto clearOutputs = [&] {
    for (int32_t k = 0; k < outputParameters_->getNumCols(); ++k)
      outputParameters_->setCell(0, k, &nilDatum());
  };
  int32_t k = 0;
  for (int32_t i = 0; i < markerCount_ && i < parameterCount_; ++i) {
    QbxParameterRecord& record = parameters_[i];
    if (!(record.direction & 2)) continue;
    Datum* value = nullptr;
    outputParameterValue(record, &value);
    if (failed()) {
      if (value) value->release();
      clearOutputs();
      return;
    }
    merge(Ref<Status>::share(outputParameters_->setCell(0, k, value)).leak());
    if (value) value->release();
    if (failed()) {
      clearOutputs();
      return;
    }
    // Columns count output markers only: directions 1, 2, 3 fill column 0 from the second marker
    // and column 1 from the third.
    ++k;
  }
}
