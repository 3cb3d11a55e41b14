// The call protocol of the catalog procedures: the checks of each QBX step and of the result
// code, the reading of the result texts into the work buffer, and the Statistics procedure.
// Every output area is read up to its indicator, clamped to the area and terminated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "catalog/qdodict.h"
#include "catalog/resultarea.h"
#include "dbaccess/dictionarystatement.h"
#include "dbaccess/qbxdiagnostics.h"
#include "dbaccess/qdcapsule.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "table/tableinitparser.h"

namespace {

constexpr uint32_t kFailedToExecute = 0x40240037;
constexpr uint32_t kReportedError = 0x30240038;
constexpr uint32_t kFetchFailed = 0x40240039;
constexpr uint32_t kNotATable = 0x4024003B;
constexpr int32_t kResultCodeArea = 8;
constexpr int32_t kMessageArea = 256;
// This is 1,048,576 bytes, the limit for one result text including its continuation.
constexpr uint32_t kMaxResultText = 1u << 20;
constexpr int32_t kStatisticsColumns = 13;
constexpr int32_t kStatisticsGrowth = 50;

// The position is the result code, so the order must not change: code 2 is TABLE NOT FOUND and
// code 10 is CANT OPEN VOC, the one that _checkFileInfoResultCode tests for.
constexpr const char* kResultCodeTexts[] = {
    "OK",
    "SCHEMA NOT FOUND",
    "TABLE NOT FOUND",
    "CANT OPEN QDSCHEMA",
    "CANT OPEN QDTABLES",
    "CANT OPEN QDCOLUMNS",
    "CANT OPEN QDASSOC",
    "CANT OPEN QDVIEWS",
    "CANT OPEN TABLE",
    "CANT OPEN FILE",
    "CANT OPEN VOC",
    "CANT OPEN DICT",
    "CANT OPEN ZFA",
    "CANT OPEN CACHE",
    "CANT WRITE CACHE",
    "FILE NOT FOUND",
    "RECORD NOT FOUND",
    "ASSOC NOT FOUND",
    "COLUMN NOT FOUND",
    "VIEW NOT FOUND",
    "STACK ERROR",
    "TABLE IS ASSOC",
};
constexpr int32_t kResultCodeCount = sizeof kResultCodeTexts / sizeof kResultCodeTexts[0];

// The first diagnostic of a handle chain: SQLSTATE, native code and message, terminated.
struct Diagnostic {
  char state[6] = {};
  int32_t native = 0;
  char message[kMessageArea] = {};
  int16_t length = 0;
};

// If no record can be read the result is blank, with an empty state, so callers can compare and
// print it without a further test.
Diagnostic firstDiagnostic(DictionaryStatement& call) {
  Diagnostic d;
  const DictionaryStatement::ReturnCode rc =
      call.firstRecord(d.state, &d.native, d.message, kMessageArea, &d.length);
  if (!DictionaryStatement::succeeded(rc)) return Diagnostic{};
  d.state[5] = '\0';
  // The reported length can exceed what fitted in the area, so it is limited to 0 to 255 before it
  // serves as the index of the terminator.
  d.length =
      static_cast<int16_t>(std::max<int32_t>(0, std::min<int32_t>(d.length, kMessageArea - 1)));
  d.message[d.length] = '\0';
  return d;
}

// A closing semicolon marks a result text as whole; without one, _fetchBasicResultSet looks for
// the remainder.
bool endsWithSemicolon(const char* text, uint32_t length) {
  return length > 0 && text[length - 1] == ';';
}

// Doubles each single quote, so IT'S becomes IT''S. The enclosing quotes are left to the caller,
// and a null text gives an empty string.
std::string quotedLiteral(const Text* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text->chars(); *p; ++p) {
    out += *p;
    if (*p == '\'') out += '\'';
  }
  return out;
}

}  // namespace

const char* QdODBCDict::resultCodeText(int32_t code) {
  return code >= 0 && code < kResultCodeCount ? kResultCodeTexts[code] : "UNKNOWN RESULT CODE";
}

// The cast gives null both for a missing capsule and for one of another kind, and either case
// yields kNoHandle.
int32_t QdODBCDict::environmentHandle() const {
  auto* qd = dynamic_cast<QdCapsule*>(capsule_);
  return qd ? qd->getHenv() : DictionaryStatement::kNoHandle;
}

int32_t QdODBCDict::connectionHandle() const {
  auto* qd = dynamic_cast<QdCapsule*>(capsule_);
  return qd ? qd->getHdbc() : DictionaryStatement::kNoHandle;
}

Status* QdODBCDict::_checkProcedureCall(int32_t env, int32_t dbc, int32_t stmt, int32_t returnCode,
                                        const char* program) {
  if (DictionaryStatement::succeeded(returnCode)) return nullptr;
  DictionaryStatement failed(env, dbc, stmt);
  const Diagnostic d = firstDiagnostic(failed);
  // Lock conflicts are recognised first, so that they keep their own status instead of turning
  // into a general execution failure.
  if (Status* lock = lockConflictStatus(d.state, d.native)) return lock;
  char message[256];
  // The precisions keep the text within the array: 22 + 32 + 21 + 8 + 2 + 128 is 213 characters at
  // most, plus the terminator.
  std::snprintf(message, sizeof message,
                "Qd/ODBC BASIC program %.32s failed to execute: [%.8s] %.128s", program, d.state,
                d.message);
  return ErrorStatus::create(kFailedToExecute, true, "DAZOVUDA", message, d.native);
}

// Text that does not start with a number reads as 0 and counts as success, as do negative codes. A
// code past the table, such as 25, is still an error and is reported as UNKNOWN RESULT CODE.
Status* QdODBCDict::_checkResultCode(const char* resultCode, const char* program) {
  const int32_t code = static_cast<int32_t>(std::strtol(resultCode, nullptr, 10));
  if (code <= 0) return nullptr;
  char message[256];
  std::snprintf(message, sizeof message, "Qd/ODBC BASIC program %.32s reported error: %.128s",
                program, resultCodeText(code));
  return ErrorStatus::create(kReportedError, true, "DAZOVUDA", message, code);
}

// Only code 10 is an error here; any other code passes without a status.
Status* QdODBCDict::_checkFileInfoResultCode(const char* resultCode) {
  if (std::strtol(resultCode, nullptr, 10) != 10) return nullptr;
  return ErrorStatus::create(kReportedError, true, "DAZOVUDA",
                             "Qd/ODBC BASIC program ZV.FILEINFO reported error: CANT OPEN VOC", 0);
}

Status* QdODBCDict::_fetchError(int32_t returnCode, const char* sqlState, const char* message,
                                int32_t messageLength) {
  if (returnCode == 0) return nullptr;
  if (Status* lock = lockConflictStatus(sqlState, returnCode)) return lock;
  // The message is printed by length, not up to a terminator, with the length held between 0 and
  // 128. A null message prints as nothing.
  const int shown = message ? std::min(std::max(messageLength, 0), 128) : 0;
  char formatted[256];
  std::snprintf(formatted, sizeof formatted, "Error fetching BASIC result set: [%.8s] %.*s",
                sqlState ? sqlState : "", shown, message ? message : "");
  return ErrorStatus::create(kFetchFailed, true, "DAZOVUDA", formatted, returnCode);
}

// The buffer only grows, and its old contents are carried over because a partly read text is
// continued in it. Growth moves the buffer, so pointers into it must be taken again afterwards. On
// failure the old buffer stays in place.
Status* QdODBCDict::_growWorkBuffer(uint32_t size) {
  if (size <= workCapacity_) return nullptr;
  std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
  if (!grown) return &outOfMemoryStatus();
  if (workBuffer_) std::memcpy(grown.get(), workBuffer_.get(), workCapacity_);
  workBuffer_ = std::move(grown);
  workCapacity_ = size;
  return nullptr;
}

// Reads column 1 of the current row as text and parses it into a table. A null column returns no
// status and no table, so callers must test the table too. Reading a continuation row advances the
// cursor of the statement.
Status* QdODBCDict::_fetchBasicResultSet(int32_t env, int32_t dbc, int32_t stmt,
                                         const char* program, Table** table) {
  *table = nullptr;
  DictionaryStatement call(env, dbc, stmt);
  if (Status* status = _growWorkBuffer(kWorkBufferSize)) return status;
  int32_t indicator = 0;
  DictionaryStatement::ReturnCode rc =
      call.getText(1, workBuffer_.get(), static_cast<int32_t>(workCapacity_), &indicator);
  if (indicator == DictionaryStatement::kNullData && DictionaryStatement::succeeded(rc))
    return nullptr;
  // One byte is kept for the terminator, and a negative indicator counts as no text.
  uint32_t length = indicator < 0 ? 0 : std::min<uint32_t>(indicator, workCapacity_ - 1);
  const bool complete =
      rc == DictionaryStatement::kSuccess && endsWithSemicolon(workBuffer_.get(), length);

  if (!complete) {
    if (!DictionaryStatement::succeeded(rc)) {
      const Diagnostic d = firstDiagnostic(call);
      return _fetchError(rc, d.state, d.message, d.length);
    }
    const Diagnostic d =
        rc == DictionaryStatement::kSuccessWithInfo ? firstDiagnostic(call) : Diagnostic{};
    const bool truncated = std::strcmp(d.state, "01004") == 0;
    if (!truncated && endsWithSemicolon(workBuffer_.get(), length))
      return _fetchError(rc, d.state, d.message, d.length);
    if (truncated) {
      // The whole text is `indicator` bytes; the rest follows the part already received.
      if (static_cast<uint32_t>(indicator) > kMaxResultText)
        return _fetchError(rc, d.state, "Result text longer than 1 MiB.", 30);
      // With a capacity of 1000 and an indicator of 2500, 999 bytes are already here. The buffer
      // grows to 2501, and the second read puts the other 1501 bytes at offset 999, over the old
      // terminator.
      if (Status* status = _growWorkBuffer(static_cast<uint32_t>(indicator) + 1)) return status;
      int32_t rest = 0;
      rc = call.getText(1, workBuffer_.get() + length, static_cast<int32_t>(workCapacity_ - length),
                        &rest);
      if (rc != DictionaryStatement::kSuccess) {
        const Diagnostic again = firstDiagnostic(call);
        return _fetchError(rc, again.state, again.message, again.length);
      }
      length += std::min<uint32_t>(std::max(rest, 0), workCapacity_ - 1 - length);
    } else {
      // One continuation row at most, in a buffer grown to hold it whole.
      rc = call.fetch();
      if (rc != DictionaryStatement::kSuccess) {
        const Diagnostic again = firstDiagnostic(call);
        return _fetchError(rc, again.state, again.message, again.length);
      }
      int32_t next = 0;
      rc = call.getText(1, workBuffer_.get() + length, static_cast<int32_t>(workCapacity_ - length),
                        &next);
      if (rc == DictionaryStatement::kSuccessWithInfo && next > 0) {
        // The bytes of the continuation row that fitted. With capacity 1000, length 600 and next
        // 700, room is 399; the buffer grows to 1301 and the last 301 bytes go to offset 999.
        const uint32_t room = workCapacity_ - length - 1;
        if (length + static_cast<uint32_t>(next) > kMaxResultText)
          return _fetchError(rc, "01004", "Result text longer than 1 MiB.", 30);
        if (Status* status = _growWorkBuffer(length + static_cast<uint32_t>(next) + 1))
          return status;
        int32_t rest = 0;
        rc = call.getText(1, workBuffer_.get() + length + room,
                          static_cast<int32_t>(workCapacity_ - length - room), &rest);
      }
      if (!DictionaryStatement::succeeded(rc)) {
        const Diagnostic again = firstDiagnostic(call);
        return _fetchError(rc, again.state, again.message, again.length);
      }
      if (next > 0) length += std::min<uint32_t>(next, workCapacity_ - 1 - length);
    }
  }
  // The parser gets an explicit length, but the error message below prints the buffer as a C
  // string and needs this terminator.
  workBuffer_[length] = '\0';

  Table* parsed = nullptr;
  Status* status = nullptr;
  if (Status* failed = allocating([&] {
        std::istringstream in(std::string(workBuffer_.get(), length));
        TableInitParser parser(in, true, false, false, false);
        status = parser.parse(&parsed);
      }))
    return failed;
  auto owned = Ref<Table>::adopt(parsed);
  // Text that does not parse as a table is taken as the program's own message, and its first 128
  // characters are put into the error.
  if (severityOf(status) >= 4) {
    status->release();
    char message[256];
    std::snprintf(message, sizeof message, "Qd/ODBC BASIC program %.32s reported error: %.128s",
                  program, workBuffer_.get());
    return ErrorStatus::create(kNotATable, true, "DAZOVUDA", message, 0);
  }
  *table = owned.leak();
  return successAsNone(status);
}

// Fills one row per record that the procedure returns. The table is handed out even with a severe
// status, holding the rows read so far, so the caller must release it in either case.
Status* QdODBCDict::_callStat(Text* qualifier, Text* name1, int32_t unique, int32_t accuracy,
                              Table** statistics) {
  *statistics = nullptr;
  auto table = Ref<Table>::adopt(new Table(10, kStatisticsColumns));
  if (!table) return &outOfMemoryStatus();
  std::string text;
  if (Status* failed = allocating([&] {
        // For qualifier Q, name T, unique 0 and accuracy 1 the text is CALL
        // *ZV.STAT(?,'Q','T',0,1). The question mark is the result code, bound to the code area
        // before execution.
        text = "CALL *ZV.STAT(?,'" + quotedLiteral(qualifier) + "','" + quotedLiteral(name1) +
               "'," + std::to_string(unique) + "," + std::to_string(accuracy) + ")";
      }))
    return failed;
  constexpr const char* kProgram = "ZV.STAT";
  const int32_t env = environmentHandle();
  const int32_t dbc = connectionHandle();
  DictionaryStatement call(env, dbc);
  char code[kResultCodeArea] = {};
  int32_t codeIndicator = 0;
  int32_t rows = 0;
  Status* held = nullptr;
  // Keeps the worst status so far and returns false from severity 4 on, which stops the chain of
  // calls below at the first severe failure.
  auto step = [&](DictionaryStatement::ReturnCode rc) {
    held = keepWorse(held, _checkProcedureCall(env, dbc, call.handle(), rc, kProgram));
    return severityOf(held) < 4;
  };

  if (step(call.allocate()) &&
      step(call.bindTextOutput(1, code, kResultCodeArea, &codeIndicator)) &&
      step(call.execDirect(text.c_str(), static_cast<int32_t>(text.size()) + 1))) {
    Status* warning =
        _checkResultCode(resultarea::text(code, codeIndicator, kResultCodeArea), kProgram);
    if (warning) {
      warning->release();  // no record is read after a result code above 0
    } else {
      DictionaryStatement::ReturnCode rc = DictionaryStatement::kSuccess;
      while ((rc = call.fetch()) == DictionaryStatement::kSuccess) {
        // The table starts with 10 rows. The eleventh record enlarges it to 60 and the sixty-first
        // to 110; the resize at the end cuts the unused rows off.
        if (rows >= table->getNumRows())
          Ref<Status>::adopt(table->resize(rows + kStatisticsGrowth, kStatisticsColumns));
        Table* record = nullptr;
        held = keepWorse(held, _fetchBasicResultSet(env, dbc, call.handle(), kProgram, &record));
        auto owned = Ref<Table>::adopt(record);
        if (severityOf(held) >= 4) break;
        // A null or empty record takes up no row, because the counter moves only after a row has
        // been filled.
        if (!record || record->getNumRows() == 0) continue;
        for (int32_t col = 0; col < kStatisticsColumns; ++col)
          Ref<Status>::adopt(table->setCell(rows, col, record->getCell(0, col)));
        ++rows;
      }
      // No more data is the normal end of the loop. The severity is tested first because a break
      // leaves rc at success, with its error already held.
      if (severityOf(held) < 4 && rc != DictionaryStatement::kNoData) {
        const Diagnostic d = firstDiagnostic(call);
        held = keepWorse(held, _fetchError(rc, d.state, d.message, d.length));
      }
    }
  }
  Ref<Status>::adopt(table->resize(rows, kStatisticsColumns));
  call.drop();
  *statistics = table.leak();
  return held;
}
