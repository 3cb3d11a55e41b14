// The QBX calls of qbxadmin: connecting, running a statement, reading every row as text and
// turning QBX diagnostics into messages for people.

#include "qbxsession.h"

#include <cstring>

#include "terminal.h"

namespace qbxadmin {

namespace {

// Turns the engine's handle-based call interface into plain strings, optionals and result structs.
// A session allocates an environment and a connection in connect, and the destructor releases
// whatever was obtained, even after a failed connect. Each run uses a statement handle of its own:
// bind, execute, describe the columns, then fetch row by row with fetchCell collecting each value.
// Failures pass through diagnostics, which must read the records while their handle still exists.
constexpr int32_t kChunk = 4096;

bool succeeded(qbx::RETCODE rc) { return rc == qbx::kSuccess || rc == qbx::kSuccessWithInfo; }

}  // namespace

Parameter Parameter::input(std::string text) {
  Parameter parameter;
  parameter.buffer.assign(text.begin(), text.end());
  parameter.buffer.push_back('\0');
  // The length comes from the terminator appended above, not from the buffer's size.
  parameter.indicator = qbx::kNts;
  return parameter;
}

Parameter Parameter::output(int32_t bytes) {
  Parameter parameter;
  parameter.direction = qbx::kParamOutput;
  // Zero-filled, so value() reads an empty text if the engine writes nothing.
  parameter.buffer.assign(static_cast<size_t>(bytes), '\0');
  return parameter;
}

Parameter Parameter::outputInteger() {
  Parameter parameter;
  parameter.direction = qbx::kParamOutput;
  parameter.cType = qbx::kCLong;
  parameter.buffer.assign(sizeof(int32_t), '\0');
  return parameter;
}

std::optional<std::string> Parameter::value() const {
  if (indicator == qbx::kNullData || indicator == qbx::kNoTotal) return std::nullopt;
  if (cType == qbx::kCLong) {
    int32_t number;
    // Copied out because a char buffer may not be read directly as an int32_t.
    std::memcpy(&number, buffer.data(), sizeof number);
    return std::to_string(number);
  }
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// Releases child before parent: the link, the connection handle, then the environment. Each test
// covers a connect that stopped early or never ran.
QbxSession::~QbxSession() {
  if (connected_) qbx::SQLDisconnect(dbc_);
  if (dbc_ != qbx::kNullHandle) qbx::SQLFreeConnect(dbc_);
  if (env_ != qbx::kNullHandle) qbx::SQLFreeEnv(env_);
}

std::string QbxSession::connect(const std::string& account, const std::string& user,
                                std::string_view password) {
  if (!succeeded(qbx::SQLAllocEnv(&env_))) return "the database engine cannot start";
  if (!succeeded(qbx::SQLAllocConnect(env_, &dbc_))) return diagnostics(qbx::kNullHandle);
  const auto length = [](std::string_view text) { return static_cast<int32_t>(text.size()); };
  // Without a user the password is ignored. Lengths are passed explicitly, so the views need no
  // terminator.
  const qbx::RETCODE rc =
      user.empty()
          ? qbx::SQLConnect(dbc_, "", 0, account.data(), length(account))
          : qbx::QBXConnectAs(dbc_, "", 0, account.data(), length(account), user.data(),
                              length(user), password.data(), length(password));
  if (!succeeded(rc)) return diagnostics(qbx::kNullHandle);
  connected_ = true;
  return {};
}

// Each SQLError call moves on to the next record, so a second call for the same failure would find
// the records gone.
std::string QbxSession::diagnostics(qbx::HSTMT stmt, int32_t* firstNative) const {
  std::string text;
  char state[6];
  char message[1024];
  int32_t native = 0;
  int16_t length = 0;
  while (succeeded(qbx::SQLError(env_, dbc_, stmt, state, &native, message, sizeof message,
                                 &length))) {
    // An empty text marks the first record; later ones leave the code alone.
    if (text.empty() && firstNative) *firstNative = native;
    if (!text.empty()) text += "\n";
    // The message may repeat a name of the account, whose line end must not begin a line.
    text += "[" + std::string(state, strnlen(state, 5)) + "] " +
            terminalText(std::string_view(message, strnlen(message, sizeof message)));
  }
  // Never empty, since connect's callers take an empty string for success.
  return text.empty() ? "the engine gave no diagnostic" : text;
}

// Reads one value in pieces until one arrives uncut. For 5000 bytes the first call reports 5000
// and yields 4095, the second reports 905 and ends the loop. On failure the error is already in
// *result.
bool QbxSession::fetchCell(qbx::HSTMT stmt, int16_t column, Cell* cell,
                           StatementResult* result) {
  std::string text;
  char buffer[kChunk];
  for (;;) {
    int32_t indicator = 0;
    const qbx::RETCODE rc =
        qbx::SQLGetData(stmt, column, qbx::kCChar, buffer, sizeof buffer, &indicator);
    if (rc == qbx::kNoData) break;
    if (!succeeded(rc)) {
      result->error = diagnostics(stmt, &result->native);
      return false;
    }
    if (indicator == qbx::kNullData) {
      *cell = std::nullopt;
      return true;
    }
    // A cut piece holds kChunk - 1 bytes and reports what was still to come.
    const bool cut = rc == qbx::kSuccessWithInfo && indicator >= kChunk;
    // The last byte of a full buffer is the terminator, which must not enter the text.
    text.append(buffer, cut ? kChunk - 1 : strnlen(buffer, sizeof buffer));
    if (!cut) break;
  }
  *cell = std::move(text);
  return true;
}

StatementResult QbxSession::run(const std::string& sql, std::vector<Parameter>* parameters) {
  StatementResult result;
  qbx::HSTMT stmt = qbx::kNullHandle;
  if (!succeeded(qbx::SQLAllocStmt(dbc_, &stmt))) {
    result.error = diagnostics(qbx::kNullHandle);
    return result;
  }
  // Reads the diagnostics before dropping the statement that holds them. Columns and rows gathered
  // so far stay in the result, with ok false.
  const auto fail = [&] {
    result.error = diagnostics(stmt, &result.native);
    qbx::SQLFreeStmt(stmt, qbx::kDrop);
    return result;
  };
  if (parameters) {
    int16_t number = 0;
    for (Parameter& p : *parameters) {
      const int16_t sqlType = p.cType == qbx::kCLong ? qbx::kSqlInteger : qbx::kSqlVarchar;
      // Binding hands over the addresses of the buffer and indicator, so the caller's vector must
      // not be resized before the statement is finished. Parameter numbers start at 1.
      if (!succeeded(qbx::SQLBindParameter(stmt, ++number, p.direction, p.cType, sqlType, 0, 0,
                                           p.buffer.data(),
                                           static_cast<int32_t>(p.buffer.size()), &p.indicator)))
        return fail();
    }
  }
  qbx::RETCODE rc = qbx::SQLExecDirect(stmt, sql.data(), static_cast<int32_t>(sql.size()));
  if (!succeeded(rc)) return fail();
  if (rc == qbx::kSuccessWithInfo) result.warnings.push_back(diagnostics(stmt));
  int16_t columns = 0;
  if (!succeeded(qbx::SQLNumResultCols(stmt, &columns))) return fail();
  for (int16_t column = 1; column <= columns; ++column) {
    char name[256];
    int16_t nameLength = 0, type = 0, scale = 0, nullable = 0;
    uint32_t precision = 0;
    if (!succeeded(qbx::SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type,
                                       &precision, &scale, &nullable)))
      return fail();
    result.columns.emplace_back(name);
  }
  // A statement without a result set skips fetching, and rc keeps the value from the execution.
  while (columns > 0 && succeeded(rc = qbx::SQLFetch(stmt))) {
    std::vector<Cell> row(static_cast<size_t>(columns));
    for (int16_t column = 1; column <= columns; ++column)
      if (!fetchCell(stmt, column, &row[static_cast<size_t>(column - 1)], &result)) {
        // Not fail(): fetchCell has already consumed the diagnostics, and reading again would
        // replace them with the fallback text.
        qbx::SQLFreeStmt(stmt, qbx::kDrop);
        return result;
      }
    result.rows.push_back(std::move(row));
  }
  // Running out of rows is the only normal end of the loop.
  if (columns > 0 && rc != qbx::kNoData) return fail();
  qbx::SQLRowCount(stmt, &result.rowCount);
  qbx::SQLFreeStmt(stmt, qbx::kDrop);
  result.ok = true;
  return result;
}

}  // namespace qbxadmin
