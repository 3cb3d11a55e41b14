#pragma once

// The scripted fake back end, for tests that must provoke exact return codes, diagnostic
// records and untouched outputs, and the injector that fails the n-th call of one function of
// any back end. A test-support library: the server never runs on a fake, so it ships none.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/interface/backend.h"

namespace qbx {

// What one scripted call matches and what it does. Unset match fields match anything.
struct Expectation {
  explicit Expectation(Function called) : function(called) {}
  Function function;
  std::optional<HandleKind> kind;     // the kind of the call's own handle
  std::optional<int16_t> option;      // SetConnectOption's option, FreeStmt's, Transact's type
  std::optional<int16_t> infoType;    // SQLGetInfo
  std::optional<int16_t> column;      // DescribeCol, ColAttributes, GetData
  std::optional<int16_t> cType;       // GetData, BindParameter
  std::string sqlContains;            // Prepare, ExecDirect: a part of the text
  int occurrence = 0;                 // 0: every matching call; n: only the n-th one

  RETCODE rc = kSuccess;
  std::vector<DiagRecord> records;    // posted on the call's handle
  bool leaveOutputs = false;          // write nothing at all
  std::optional<std::string> text;    // a text output (name, data, information)
  std::optional<int32_t> number;      // a number output (count, indicator, attribute, native)
  // Output parameters written when an execution succeeds: a text, or nullopt for "left unset".
  std::map<int16_t, std::optional<std::string>> outputs;
};

struct FakeCall {
  FakeCall(Function called, int32_t on, int16_t withOption = 0, std::string withText = {})
      : function(called), handle(on), option(withOption), text(std::move(withText)) {}
  Function function;
  int32_t handle;
  int16_t option = 0;
  std::string text;
  bool matched = false;
};

class FakeBackend : public Backend {
 public:
  // Strict: a call no expectation matches fails with S1000 and is logged as unmatched.
  explicit FakeBackend(bool strict = false) : strict_(strict) {}

  void expect(Expectation expectation) { expectations_.push_back({std::move(expectation), 0}); }
  const std::vector<FakeCall>& calls() const { return calls_; }
  // The functions called, in order, as "SQLFreeStmt(2)"-style names with the option.
  std::vector<std::string> callNames() const;

  RETCODE allocEnv(HENV env) override;
  RETCODE allocConnect(HENV env, HDBC dbc) override;
  RETCODE setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) override;
  RETCODE connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                  int32_t accountLength) override;
  RETCODE connectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                    int32_t accountLength, const char* user, int32_t userLength,
                    const char* password, int32_t passwordLength) override;
  RETCODE allocStmt(HDBC dbc, HSTMT stmt) override;
  RETCODE freeStmt(HSTMT stmt, int16_t option) override;
  RETCODE prepare(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execDirect(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execute(HSTMT stmt) override;
  RETCODE numParams(HSTMT stmt, int16_t* count) override;
  RETCODE bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                        int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                        int32_t bufferLength, int32_t* indicator) override;
  RETCODE rowCount(HSTMT stmt, int32_t* count) override;
  RETCODE numResultCols(HSTMT stmt, int16_t* count) override;
  RETCODE describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                      int16_t* nameLength, int16_t* sqlType, uint32_t* precision, int16_t* scale,
                      int16_t* nullable) override;
  RETCODE colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                        int16_t textMax, int16_t* textLength, int32_t* number) override;
  RETCODE fetch(HSTMT stmt) override;
  RETCODE getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                  int32_t* indicator) override;
  RETCODE getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                  int16_t* length) override;
  RETCODE transact(HENV env, HDBC dbc, int16_t type) override;
  RETCODE error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native, char* message,
                int16_t messageMax, int16_t* messageLength) override;
  RETCODE disconnect(HDBC dbc) override;
  RETCODE freeConnect(HDBC dbc) override;
  RETCODE freeEnv(HENV env) override;

 private:
  struct Scripted {
    Expectation expectation;
    int seen;
  };
  struct Match {
    const Expectation* expectation = nullptr;
    RETCODE rc = kSuccess;
  };
  struct Bound {
    int16_t cType;
    void* buffer;
    int32_t bufferLength;
    int32_t* indicator;
    int16_t paramType;
  };
  // Logs the call, finds its expectation and posts its records.
  Match enter(FakeCall call, HandleKind kind, std::optional<int16_t> infoType = {},
              std::optional<int16_t> column = {}, std::optional<int16_t> cType = {});
  void writeOutputs(HSTMT stmt, const Expectation* expectation);

  bool strict_;
  std::vector<Scripted> expectations_;
  std::vector<FakeCall> calls_;
  std::map<HSTMT, std::map<int16_t, Bound>> bindings_;
};

// Wraps a back end and overrides the n-th call (from 1) of one function with a return code and
// a record on the call's handle; every other call goes through.
class Injector : public Backend {
 public:
  Injector(std::unique_ptr<Backend> inner, Function function, int nth, RETCODE rc,
           DiagRecord record)
      : inner_(std::move(inner)), function_(function), nth_(nth), rc_(rc),
        record_(std::move(record)) {}
  Backend& inner() { return *inner_; }

  RETCODE allocEnv(HENV env) override;
  RETCODE allocConnect(HENV env, HDBC dbc) override;
  RETCODE setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) override;
  RETCODE connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                  int32_t accountLength) override;
  RETCODE connectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                    int32_t accountLength, const char* user, int32_t userLength,
                    const char* password, int32_t passwordLength) override;
  RETCODE allocStmt(HDBC dbc, HSTMT stmt) override;
  RETCODE freeStmt(HSTMT stmt, int16_t option) override;
  RETCODE prepare(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execDirect(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execute(HSTMT stmt) override;
  RETCODE numParams(HSTMT stmt, int16_t* count) override;
  RETCODE bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                        int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                        int32_t bufferLength, int32_t* indicator) override;
  RETCODE rowCount(HSTMT stmt, int32_t* count) override;
  RETCODE numResultCols(HSTMT stmt, int16_t* count) override;
  RETCODE describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                      int16_t* nameLength, int16_t* sqlType, uint32_t* precision, int16_t* scale,
                      int16_t* nullable) override;
  RETCODE colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                        int16_t textMax, int16_t* textLength, int32_t* number) override;
  RETCODE fetch(HSTMT stmt) override;
  RETCODE getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                  int32_t* indicator) override;
  RETCODE descriptionNumber(HSTMT stmt, uint64_t* number) override;
  RETCODE getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                  int16_t* length) override;
  RETCODE transact(HENV env, HDBC dbc, int16_t type) override;
  RETCODE error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native, char* message,
                int16_t messageMax, int16_t* messageLength) override;
  RETCODE disconnect(HDBC dbc) override;
  RETCODE freeConnect(HDBC dbc) override;
  RETCODE freeEnv(HENV env) override;

 private:
  // True when this call is the one to fail; the record is then posted on `handle`.
  bool strikes(Function function, int32_t handle);

  std::unique_ptr<Backend> inner_;
  Function function_;
  int nth_;
  RETCODE rc_;
  DiagRecord record_;
  int count_ = 0;
};

// The fake with the expectations of a file in the table-initializer notation (defined with
// the file reader); null with the reason in `why` when the file cannot be used. A test that
// chooses the fake through QBX_BACKEND registers it first (registerFakeLoader).
//
// The first row names the columns, in any order; an empty or missing cell leaves its field
// unset. Each further row is one expectation:
//   function     "SQLExecDirect", "QBXConnectAs", ... (as the call log names them), or
//                "strict" for a row that only makes the fake strict
//   kind         "env", "dbc" or "stmt"
//   option, info, column, ctype, occurrence   numbers matched as in Expectation
//   sql          a part of the statement text
//   rc           the return code
//   state, native, message   one record posted on the call's handle
//   leave        1: write no output
//   text, number the outputs of the call
//   out1..out32  an output parameter's text after a successful execution
//   unset        output parameters left unset, as "1,4"
std::unique_ptr<Backend> loadFakeBackend(const std::string& path, std::string* why);

}  // namespace qbx
