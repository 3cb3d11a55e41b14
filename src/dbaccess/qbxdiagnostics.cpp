// The SQLSTATE table and the routine that folds QBX diagnostics into the held status.
#include "dbaccess/qbxdiagnostics.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/logtext.h"
#include "object/allocating.h"
#include "object/ref.h"
#include "object/worsestatus.h"
#include "value/text.h"

namespace {

constexpr uint32_t kFacility = 19;  // DBCAPERR
constexpr const char* kFacilityName = "DBCAPERR";

// Builds a status code in this facility; code(3, 4) is severity 3, number 4. Callers in the
// capsule treat severity 4 and above as failure, so choosing 3 or 4 here decides whether a connect
// goes on.
constexpr uint32_t code(uint32_t severity, uint32_t id, bool internal = false) {
  return statuscode::make(severity, kFacility, id, internal);
}

// Shared by 01004 and 22001, which also share the code (3, 4): truncation reads the same whichever
// state reports it.
constexpr const char* kTruncated = "Data truncated entering or leaving the database.";

// The array size must equal the number of rows: a larger size would leave rows with a null state,
// which findSqlState cannot compare. Class 08 has no row because statusOfRecord handles it before
// looking here. The 40001 row must stay, since lockConflictStatus and isLockConflict use it
// without a null check.
constexpr std::array<SqlStateStatus, 36> kSqlStates{{
    {"01004", code(3, 4), kTruncated},
    {"01006", code(4, 5), "SQL REVOKE failed because of insufficient privilege."},
    {"01S02", code(3, 6),
     "Connection or statement option was set to a value other than that specified."},
    {"01S03", code(4, 7), "A positioned UPDATE or DELETE failed to modify any rows."},
    {"01S04", code(4, 8), "A positioned UPDATE or DELETE modified more than 1 row."},
    {"21S01", code(4, 9),
     "An INSERT statement contained the wrong number of values for the target table."},
    {"21S02", code(4, 10),
     "A CREATE VIEW statement's name list did not correspond to the query defining the view."},
    {"22001", code(3, 4), kTruncated},
    {"22003", code(4, 12), "SQL numeric value out of range."},
    {"22005", code(4, 13), "Data type conflict."},
    {"22008", code(4, 14), "Date/Time overflow."},
    {"22012", code(4, 15), "Divide by zero error."},
    {"22026", code(4, 16), "String data/length mismatch."},
    {"23000", code(4, 17), "Database table integrity constraint violation."},
    {"24000", code(4, 18), "The requested operation was inapplicable to the specified cursor."},
    {"25000", code(4, 19), "Disconnection failed because a COMMIT or ROLLBACK was in progress."},
    {"34000", code(4, 20), "No cursor of the specified name."},
    {"37000", code(4, 21), "SQL Syntax error."},
    {"3C000", code(4, 22), "Duplicate cursor name."},
    {"42000", code(4, 23), "User does not have permission to execute this SQL statement."},
    {"70100", code(4, 24), "An operation in progress could not be canceled."},
    {"IM001", code(4, 25), "The server does not support the requested function."},
    {"S0001", code(4, 26),
     "CREATE TABLE/VIEW failed because a table or view with that name already exists."},
    {"S0002", code(4, 27), "SQL statement referenced a nonexistent table or view."},
    {"S0011", code(4, 28), "CREATE INDEX failed because the specified index already exists."},
    {"S0012", code(4, 29), "SQL statement referenced a nonexistent index."},
    {"S0021", code(4, 30),
     "ADDing a column to a table failed because there is already a column with the specified "
     "name."},
    {"S0022", code(4, 31), "SQL statement referenced a nonexistent column in a table or view."},
    {"S1002", code(4, 32), "Column number out of bounds."},
    {"S1C00", code(4, 33),
     "The Qd/ODBC server or the underlying database do not provide the requested feature."},
    {"S1105", code(4, 38), "An invalid parameter type has been specified."},
    {"40001", code(4, 39), "Serialization failure."},
    {"S1109", code(4, 40), "Invalid cursor position."},
    {"07001", code(4, 41), "Wrong number of input parameters to SQL statement."},
    {"S1009", code(4, 43), "Invalid connection or statement option value."},
    {"S1008", code(4, 44), "Operation canceled."},
}};

// The codes below belong to statuses made outside the table: a refused login has severity 7, an
// unexpected answer 6, and a state without a row 4 or 3, depending on whether the call failed or
// only warned.
constexpr uint32_t kAccountCode = code(4, 76);
constexpr uint32_t kLoginCode = code(7, 3);
constexpr uint32_t kFallbackErrorCode = code(4, 46);
constexpr uint32_t kFallbackWarningCode = code(3, 47);
constexpr uint32_t kUnexpectedCode = code(6, 48, true);

constexpr std::array<int32_t, 2> kDaemonNatives{81016, 81018};
constexpr std::array<int32_t, 3> kAccountNatives{930127, 930133, 930137};

// The slot owns one reference to the name, taken and given back by setDiagnosticDatabaseName; it
// is null while no capsule has set it.
Text*& databaseName() {
  static Text* name = nullptr;
  return name;
}

// The name as the messages show it: at most 127 characters. A status made while memory runs
// out must not need memory of its own beyond the status.
struct NameText {
  // Zeroed, and at most 127 bytes are copied in, so the last byte always ends the string.
  char chars[128] = {};
};
NameText databaseNameText() {
  NameText text;
  if (const Text* name = databaseName())
    std::memcpy(text.chars, name->chars(), std::min<size_t>(name->getLength(), 127));
  return text;
}

// One static object, made on first use and handed out by address, so reporting this needs no new
// status. It carries no native code of its own.
ErrorStatus& daemonStatus() {
  static ErrorStatus status(code(4, 71), true, kFacilityName,
                            "Quendrix's Tamra RPC daemon is not running. Start this daemon before "
                            "attempting to use Qd/ODBC.");
  return status;
}

template <size_t N>
bool contains(const std::array<int32_t, N>& natives, int32_t native) {
  for (int32_t n : natives)
    if (n == native) return true;
  return false;
}

// Class 08: the connection failed; the native code tells why.
Status* connectionFailure(int32_t native) {
  // The daemon codes are tested first, then the account codes, and whatever is left counts as a
  // refused login. For example, native 81016 answers the daemon status, 930133 the account status
  // with code (4, 76), and a code in neither list the login status with code (7, 3).
  if (contains(kDaemonNatives, native)) return &daemonStatus();
  const NameText name = databaseNameText();
  char message[256];
  if (contains(kAccountNatives, native)) {
    std::snprintf(message, sizeof message, "%.128s is not a valid Quendrix account or schema.",
                  name.chars);
    return ErrorStatus::create(kAccountCode, true, kFacilityName, message, native);
  }
  return loginRefusedStatus(name.chars, native);
}

// The order matters: class 08 goes by its native code, then the table is tried, then the fallback.
// The call's label, text and isError reach only the fallback, so a state with a row keeps the
// row's severity: 22001 gives severity 3 even when the call itself returned an error.
Status* statusOfRecord(bool isError, const char* label, const char* state, int32_t native,
                       const char* text) {
  if (std::strncmp(state, "08", 2) == 0) return connectionFailure(native);
  if (const SqlStateStatus* row = findSqlState(state))
    return ErrorStatus::create(row->code, true, kFacilityName, row->message, native);
  return fallbackQbxStatus(isError, label, state, native, text);
}

// kNoData is not an answered record; mapQbxResult tests for it separately as the normal end of the
// records.
bool answeredRecord(qbx::RETCODE rc) { return rc == qbx::kSuccess || rc == qbx::kSuccessWithInfo; }

}  // namespace

Status* unexpectedQbxResponse() {
  return ErrorStatus::create(kUnexpectedCode, true, kFacilityName,
                             "($01$)The Quendrix Call Interface has responded in a completly "
                             "unexpected manner.");
}

Status* loginRefusedStatus(const char* databaseName, int32_t native) {
  // A null name is treated as empty. A name of 100 characters starts at offset 37 and shows its
  // last 63; one of 63 or fewer shows whole.
  const std::string_view name(databaseName ? databaseName : "");
  // A long name shows by its last 63 characters.
  const char* shown = name.data() + (name.size() > 63 ? name.size() - 63 : 0);
  char message[256];
  std::snprintf(message, sizeof message, "Could not login to database %.64s as user %.64s.",
                shown, "invalid username or password");
  return ErrorStatus::create(kLoginCode, true, kFacilityName, message, native);
}

Status* fallbackQbxStatus(bool isError, const char* label, const char* state, int32_t native,
                          const char* text) {
  const char* format = isError
                           ? "QBX Error. Func: %.32s; State: %.5s; Quendrix code: %ld; Msg: %.2048s."
                           : "QBX Warning. Func: %.32s; State: %.5s; Quendrix code: %ld; Msg: %.2048s.";
  // On the stack: this status is often made where memory has just run out.
  char message[2200];
  // The precisions bound the text: 2048 for the message, 32 for the label, 5 for the state and at
  // most 11 for the number, with about 53 fixed characters, stay under 2200. Raising a precision
  // means raising the buffer too.
  std::snprintf(message, sizeof message, format, label, state, static_cast<long>(native), text);
  return ErrorStatus::create(isError ? kFallbackErrorCode : kFallbackWarningCode, true,
                             kFacilityName, message, native);
}

// `state` must not be null. The comparison covers the whole string, so a prefix such as "40" finds
// nothing. The row returned lives in the static table and needs no release.
const SqlStateStatus* findSqlState(const char* state) {
  const std::string_view wanted(state);
  for (const SqlStateStatus& row : kSqlStates)
    if (wanted == row.state) return &row;
  return nullptr;
}

Status* lockConflictStatus(const char* state, int32_t native) {
  constexpr std::string_view kLockConflict = "40001";
  // A null state is accepted here and answers null, unlike in findSqlState.
  if (!state || kLockConflict != state) return nullptr;
  const SqlStateStatus* row = findSqlState(state);
  return ErrorStatus::create(row->code, true, kFacilityName, row->message, native);
}

// Only the code is compared, so the message and native code play no part; a null status is not a
// conflict.
bool isLockConflict(const Status* status) {
  return status && status->code() == findSqlState("40001")->code;
}

void setDiagnosticDatabaseName(Text* name) {
  Text*& held = databaseName();
  // The new reference is taken before the old one is released, so setting the name already held
  // cannot free it in between.
  if (name) name->addRef();
  if (held) held->release();
  held = name;
}

Status* mapQbxResult(const char* label, int32_t& returnCode, Status* held, qbx::HENV env,
                     qbx::HDBC dbc, qbx::HSTMT stmt, int32_t traceLevel) {
  // A plain success reads no records and hands `held` back unchanged.
  if (returnCode == qbx::kSuccess) return held;
  // Whatever is neither success nor success with information counts as an error here, kNoData
  // included, so a caller that expects the end of rows must test for it before calling.
  const bool isError = returnCode != qbx::kSuccessWithInfo;
  if (traceLevel) std::cerr << "QBX " << label << " returned " << returnCode << std::endl;
  // Cleared before the records are read, so every later return leaves it at 0. Callers must
  // therefore judge the call by the severity of the status, not by this code.
  returnCode = 0;

  // Five characters of SQLSTATE and the terminator.
  char state[6] = {};
  int32_t native = 0;
  char message[2048] = {};
  int16_t length = 0;
  auto nextRecord = [&] {
    // One byte less than the buffer is offered, so the zeroed last byte still ends the text.
    return qbx::SQLError(env, dbc, stmt, state, &native, message, 2047, &length);
  };
  qbx::RETCODE rc = nextRecord();
  // A call that did not plainly succeed but has no first record to show also lands here, since
  // kNoData is not an answered record.
  if (!answeredRecord(rc)) return keepWorse(held, unexpectedQbxResponse());

  // The buffers are reused for each record, so a status must be made from them before the next
  // read. keepWorse folds it into `held` and takes over both references.
  while (rc != qbx::kNoData) {
    if (traceLevel) traceQbxRecord(state, native, message);
    Status* status = statusOfRecord(isError, label, state, native, message);
    // Compared by address, since it is one shared object. With memory gone the remaining records
    // are left unread, and the status held so far is released because this one replaces it.
    if (status == &outOfMemoryStatus()) {
      if (held) held->release();
      return status;
    }
    held = keepWorse(held, status);
    rc = nextRecord();
    // A read that fails midway ends the loop, but what the earlier records gave stays in the fold.
    if (rc != qbx::kNoData && !answeredRecord(rc)) return keepWorse(held, unexpectedQbxResponse());
  }
  if (traceLevel && held) {
    traceStatus(*held);
    std::cerr << '\n';
  }
  return held;
}

// A trace line that finds no memory for its text is left out: the answer it traces goes on.
void traceQbxRecord(const char* state, int32_t native, const char* message) {
  allocating([&] {
    std::cerr << "SQLSTATE : " << state << "  Native Error : " << native << "  "
              << readableInLog(message) << std::endl;
  });
}

// The status is printed to a string first because readableInLog needs the whole text before it
// reaches the log.
void traceStatus(const Status& status) {
  allocating([&] {
    std::ostringstream printed;  // the message may name the client's account, user and tables
    printed << status;
    std::cerr << readableInLog(printed.str()) << '\n';
  });
}
