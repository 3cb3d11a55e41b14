// The dictionary's own QBX statement: each member one call of the call interface.
#include "dbaccess/dictionarystatement.h"

#include "platform/qbx/interface/qbx.h"

// The numbers the dictionary compares are the call interface's own.
static_assert(DictionaryStatement::kNoHandle == qbx::kNullHandle);
static_assert(DictionaryStatement::kSuccess == qbx::kSuccess);
static_assert(DictionaryStatement::kSuccessWithInfo == qbx::kSuccessWithInfo);
static_assert(DictionaryStatement::kNoData == qbx::kNoData);
static_assert(DictionaryStatement::kNullData == qbx::kNullData);
static_assert(DictionaryStatement::kNoTotal == qbx::kNoTotal);

// Ownership follows the handle, not the return code: if stmt_ holds anything but kNoHandle after
// the call, allocated_ is set and drop() will free it.
auto DictionaryStatement::allocate() -> ReturnCode {
  const ReturnCode rc = qbx::SQLAllocStmt(dbc_, &stmt_);
  allocated_ = stmt_ != kNoHandle;
  return rc;
}

auto DictionaryStatement::bindTextInput(int16_t marker, const char* text, int32_t bufferLength,
                                        int32_t* indicator) -> ReturnCode {
  // An input is only read: the call interface's one parameter buffer type is not const.
  return qbx::SQLBindParameter(stmt_, marker, qbx::kParamInput, qbx::kCChar, qbx::kSqlVarchar, 0, 0,
                               const_cast<char*>(text), bufferLength, indicator);
}

// The area and the indicator are bound by address and filled when execDirect runs the statement,
// so both must still exist at that point.
auto DictionaryStatement::bindTextOutput(int16_t marker, char* area, int32_t areaSize,
                                         int32_t* indicator) -> ReturnCode {
  return qbx::SQLBindParameter(stmt_, marker, qbx::kParamOutput, qbx::kCChar, qbx::kSqlVarchar, 0,
                               0, area, areaSize, indicator);
}

auto DictionaryStatement::bindLongOutput(int16_t marker, void* area, int32_t areaSize,
                                         int32_t* indicator) -> ReturnCode {
  return qbx::SQLBindParameter(stmt_, marker, qbx::kParamOutput, qbx::kCLong, qbx::kSqlInteger, 0,
                               0, area, areaSize, indicator);
}

auto DictionaryStatement::execDirect(const char* text, int32_t length) -> ReturnCode {
  return qbx::SQLExecDirect(stmt_, text, length);
}

auto DictionaryStatement::fetch() -> ReturnCode { return qbx::SQLFetch(stmt_); }

// The indicator can hold kNullData or kNoTotal instead of a length, so test it for both before
// using it as a byte count.
auto DictionaryStatement::getText(int16_t column, char* buffer, int32_t bufferSize,
                                  int32_t* indicator) -> ReturnCode {
  return qbx::SQLGetData(stmt_, column, qbx::kCChar, buffer, bufferSize, indicator);
}

// Each call takes the next waiting record, so a second call does not repeat the first one's
// answer. With stmt_ still kNoHandle, as after a failed allocate, the records come from the
// connection level.
auto DictionaryStatement::firstRecord(char* state, int32_t* native, char* message,
                                      int16_t messageMax, int16_t* messageLength) -> ReturnCode {
  return qbx::SQLError(env_, dbc_, stmt_, state, native, message, messageMax, messageLength);
}

void DictionaryStatement::drop() {
  // A handle passed to the constructor never sets allocated_, so it is left for its owner to free.
  if (!allocated_) return;
  // Cleared before the free, so that a later drop() or the destructor does nothing even if this
  // free is refused. stmt_ keeps its old number, which handle() still returns.
  allocated_ = false;
  qbx::SQLFreeStmt(stmt_, qbx::kDrop);
}
