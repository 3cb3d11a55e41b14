// A statement's parameters as the client binds them: how many its text marks, and each one's
// binding, checked at the call and kept until the execute reads it through the conversions
// (getdata.cpp). A file of its own because the binding is a stage of its own between the prepare
// and the execute, and reads nothing of SQLite.

#include <algorithm>
#include <iterator>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/statement.h"

namespace qbx::engine {

RETCODE Engine::numParams(HSTMT stmt, int16_t* count) {
  Statement* s = statement(stmt);
  if (count != nullptr) *count = static_cast<int16_t>(s->rewrite.markerCount);
  return kSuccess;
}

RETCODE Engine::bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                              int16_t sqlType, uint32_t, int16_t, void* buffer,
                              int32_t bufferLength, int32_t* indicator) {
  if (number < 1) return post(stmt, "S1093", 950008, "invalid parameter number");
  if (paramType != kParamInput && paramType != kParamInputOutput && paramType != kParamOutput) {
    return post(stmt, "S1105", 950004, "invalid parameter type");
  }
  static constexpr int16_t kCTypes[] = {kCChar, kCFloat, kCDouble, kCDate, kCTime, kCLong};
  if (std::find(std::begin(kCTypes), std::end(kCTypes), cType) == std::end(kCTypes)) {
    return post(stmt, "S1003", 950006, "invalid C type");
  }
  if (!((sqlType >= kSqlChar && sqlType <= kSqlVarchar))) {
    return post(stmt, "S1004", 950007, "invalid SQL type");
  }
  if (bufferLength < 0) return post(stmt, "S1090", 950009, "invalid buffer length");
  statement(stmt)->bindings.set(
      number, ParamBinding{paramType, cType, sqlType, buffer, bufferLength, indicator});
  return kSuccess;
}

}  // namespace qbx::engine
