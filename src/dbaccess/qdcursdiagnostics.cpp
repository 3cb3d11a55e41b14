// The cursor's own reading of QBX diagnostics: the fold of a call's records into the pending
// status, the statement-level SQLSTATE table (the capsule's, with a login row in front and no
// special reading of class 08) and the column context that keeps conversion problems as
// warnings on the fetched value. Apart from the capsule's because the two tables differ.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "dbaccess/dbcapsule.h"
#include "dbaccess/qbxdiagnostics.h"
#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "value/text.h"

namespace {

constexpr const char* kFacilityName = "DBCAPERR";
constexpr uint32_t kConversionCode = 0x30260043;
constexpr uint32_t kOutOfRangeCode = 0x30260045;
constexpr uint32_t kDateTimeOverflowCode = 0x30260046;

// Without a capsule or a database name the status is made with an empty name. A longer name is cut
// to 127 characters.
Status* loginFailure(DBCapsule* capsule, int32_t native) {
  std::string name;
  if (capsule) {
    auto database = Ref<Text>::adopt(capsule->getDatabaseName());
    if (database) name.assign(database->chars(), std::min<uint32_t>(database->getLength(), 127));
  }
  return loginRefusedStatus(name.c_str(), native);
}

Status* conversionWarning(const char* text, int32_t native = 0) {
  // The prefix takes 24 characters and the text at most 128, so with the closing zero 153 of the
  // 160 bytes are used at most.
  char message[160];
  std::snprintf(message, sizeof message, "Data conversion error : %.128s", text);
  return ErrorStatus::create(kConversionCode, true, kFacilityName, message, native);
}

// Timestamps are not included, so an empty one is reported by onSuccess as a conversion problem
// and not as an empty date/time column.
bool isDateOrTime(int16_t sqlType) { return sqlType == qbx::kSqlDate || sqlType == qbx::kSqlTime; }

// Hands the status out through `extra`, or answers the out-of-memory status.
Status* deliver(Status* status, Status** extra) {
  // The two ways out differ in effect: processDiagnostics looks at the returned status first and,
  // from severity 4, stops there, while a status in `extra` is folded in and reading goes on.
  if (status == &outOfMemoryStatus()) {
    *extra = nullptr;
    return status;
  }
  *extra = status;
  return nullptr;
}

}  // namespace

Status& emptyDateTimeStatus() {
  // One shared object for the whole process, so reporting an empty date needs no allocation for
  // each value.
  static ErrorStatus status(0x30260044, true, kFacilityName,
                            "Empty string found in date/time column.");
  return status;
}

// ---- The statement context

void QbxErrorContext::describe() {}

Status* QbxErrorContext::onSuccess(Status** extra) {
  *extra = nullptr;
  return nullptr;
}

Status* QbxErrorContext::mapSqlState(const char* label, bool isError, const char* state,
                                     int32_t native, const char* message, Status** extra) {
  // Tested before the class 08 check, which would otherwise send it to the fallback. Other states
  // of that class, 08003 for example, skip the table and get the fallback status, as does any
  // state the table lacks.
  if (std::strcmp(state, "08001") == 0)
    return deliver(loginFailure(cursor_->capsule(), native), extra);
  if (std::strncmp(state, "08", 2) != 0)
    if (const SqlStateStatus* row = findSqlState(state))
      return deliver(ErrorStatus::create(row->code, true, kFacilityName, row->message, native),
                     extra);
  return deliver(fallbackQbxStatus(isError, label, state, native, message), extra);
}

// ---- The column context

void ColumnErrorContext::describe() {
  std::cerr << "Result set column = " << column_ << " and SQL data type = " << record_->sqlType
            << "." << std::endl;
}

Status* ColumnErrorContext::onSuccess(Status** extra) {
  *extra = nullptr;
  // The call itself succeeded here; the indicator alone shows that the value could not be
  // delivered properly.
  if (record_->indicator != qbx::kNoTotal) return nullptr;
  Status* status = isDateOrTime(record_->sqlType) ? &emptyDateTimeStatus()
                                                  : conversionWarning("QBX_BAD_DATA");
  // A shortage is returned as the context's own status, ahead of the trace, and is not passed off
  // as a warning about the column.
  if (status == &outOfMemoryStatus()) return status;
  if (cursor_->traceLevel()) {
    std::cerr << "QBX SQLGetData() returned QBX_BAD_DATA" << std::endl;
    describe();
    traceStatus(*status);
  }
  *extra = status;
  return nullptr;
}

Status* ColumnErrorContext::mapSqlState(const char* label, bool isError, const char* state,
                                        int32_t native, const char* message, Status** extra) {
  const std::string_view sqlState(state);
  if (sqlState == "22003")
    return deliver(ErrorStatus::create(kOutOfRangeCode, true, kFacilityName,
                                       "SQL numeric value out of range.", native),
                   extra);
  const bool temporal = record_->sqlType == qbx::kSqlDate || record_->sqlType == qbx::kSqlTime ||
                        record_->sqlType == qbx::kSqlTimestamp;
  // State 22005 is read by the column's type: on a date, time or timestamp it counts as an
  // overflow, on any other type as a conversion error carrying the message from QBX.
  if (sqlState == "22008" || (sqlState == "22005" && temporal))
    return deliver(ErrorStatus::create(kDateTimeOverflowCode, true, kFacilityName,
                                       "Date/Time overflow.", native),
                   extra);
  if (sqlState == "22005") return deliver(conversionWarning(message, native), extra);
  // States without a meaning special to columns are read as for the statement, login refusals
  // included.
  return QbxErrorContext::mapSqlState(label, isError, state, native, message, extra);
}

// ---- The fold

void QdCursor::checkReturnCode(const char* label, qbx::HSTMT stmt, qbx::HDBC dbc) {
  // The pending status is handed in as the one held so far and replaced by the result, so it must
  // not be released separately. lastReturnCode_ goes by reference and is back at 0 after any code
  // but plain success.
  pendingStatus_ =
      processDiagnostics(label, stmt, dbc, errorContext_, lastReturnCode_, pendingStatus_);
}

namespace {

// The worse-status rule of the fold: plain success is never taken.
Status* foldWorse(Status* held, Status* fresh) {
  // The fresh status is used up on this path: it is released and the held one stays, even if that
  // is null.
  if (fresh && fresh->severity() == 0) {
    fresh->release();
    return held;
  }
  return keepWorse(held, fresh);
}

}  // namespace

// Turns one return code into a single status, the worst of `current` and what the context makes of
// the call. Plain success asks the context alone; any other code reads the diagnostic records one
// after another. The result takes the place of `current` for the caller.
Status* QdCursor::processDiagnostics(const char* label, qbx::HSTMT stmt, qbx::HDBC dbc,
                                     QbxErrorContext& context, int32_t& returnCode,
                                     Status* current) {
  if (returnCode == qbx::kSuccess) {
    Status* extra = nullptr;
    Status* own = context.onSuccess(&extra);
    // The context's own failure outranks what it handed out, so `extra` is released without being
    // folded.
    if (severityOf(own) >= 4) {
      if (extra) extra->release();
      return foldWorse(current, own);
    }
    if (own) own->release();
    return foldWorse(current, extra);
  }
  // Has to be worked out before the code is reset below, because mapSqlState needs it for every
  // record.
  const bool isError = returnCode != qbx::kSuccessWithInfo;
  if (traceLevel_ > 0) {
    std::cerr << "QBX " << label << " returned " << returnCode << std::endl;
    context.describe();
  }
  returnCode = 0;

  char state[6] = {};
  int32_t native = 0;
  char message[2048] = {};
  int16_t length = 0;
  auto nextRecord = [&] {
    // The limit of 2047 leaves the last byte of the buffer at the zero it was initialised with.
    return qbx::SQLError(qbx::kNullHandle, dbc, stmt, state, &native, message, 2047, &length);
  };
  qbx::RETCODE rc = nextRecord();
  // A code other than plain success must come with at least one record, so finding none, even
  // through kNoData, is itself an unexpected response.
  if (rc != qbx::kSuccess && rc != qbx::kSuccessWithInfo)
    return foldWorse(current, unexpectedQbxResponse());

  Status* collected = current;
  while (rc == qbx::kSuccess || rc == qbx::kSuccessWithInfo) {
    if (traceLevel_) traceQbxRecord(state, native, message);
    Status* extra = nullptr;
    Status* own = context.mapSqlState(label, isError, state, native, message, &extra);
    // A severe status from the context ends the reading at once; later records are not fetched for
    // this call.
    if (severityOf(own) >= 4) {
      if (extra) extra->release();
      return foldWorse(collected, own);
    }
    if (own) own->release();
    // Folded record by record, so a mild record that follows a worse one does not replace it.
    collected = foldWorse(collected, extra);
    rc = nextRecord();
  }
  // Running out of records is the one regular end of the loop; any other code means the reading
  // itself broke off, and that is folded in with what was collected.
  if (rc != qbx::kNoData) return foldWorse(collected, unexpectedQbxResponse());
  if (traceLevel_ && collected) {
    traceStatus(*collected);
    std::cerr << '\n';
  }
  return collected;
}
