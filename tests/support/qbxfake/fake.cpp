// The scripted fake back end and the fault injector.

#include "qbxfake/fake.h"

#include <cstring>

namespace qbx {

namespace {

// A text that readText refuses is logged as an empty string instead of failing the call. No
// expectation with a sqlContains can match such a call.
std::string callText(const char* text, int32_t length) {
  std::string_view view;
  return readText(text, length, &view) ? std::string(view) : std::string();
}

// kNoData counts as success here, so an execution scripted to return it still writes its output
// parameters. Any code outside these three is a failure.
bool failed(RETCODE rc) { return rc != kSuccess && rc != kSuccessWithInfo && rc != kNoData; }

}  // namespace

// The names come in call order, matched or not. The option is appended for three functions only,
// because other calls keep a column, parameter number, attribute or information type in the same
// field, and those would clutter the names.
std::vector<std::string> FakeBackend::callNames() const {
  std::vector<std::string> names;
  for (const FakeCall& call : calls_) {
    std::string name = functionName(call.function);
    if (call.function == Function::FreeStmt || call.function == Function::Transact ||
        call.function == Function::SetConnectOption) {
      name += "(" + std::to_string(call.option) + ")";
    }
    names.push_back(name);
  }
  return names;
}

// Every scripted call passes through here before it touches bindings or outputs. The expectations
// are tried in the order they were added and the first that fits wins, so a specific one must be
// added before a general one for the same function.
FakeBackend::Match FakeBackend::enter(FakeCall call, HandleKind kind,
                                      std::optional<int16_t> infoType,
                                      std::optional<int16_t> column,
                                      std::optional<int16_t> cType) {
  Match match;
  for (Scripted& scripted : expectations_) {
    const Expectation& e = scripted.expectation;
    // An unset field matches anything, but a set infoType, column or cType is compared with an
    // optional that is empty when the call has no such value. An expectation for Fetch that sets a
    // column therefore never matches.
    if (e.function != call.function || (e.kind && *e.kind != kind) ||
        (e.option && *e.option != call.option) || (e.infoType && e.infoType != infoType) ||
        (e.column && e.column != column) || (e.cType && e.cType != cType) ||
        (!e.sqlContains.empty() && call.text.find(e.sqlContains) == std::string::npos)) {
      continue;
    }
    // Only calls that reach this expectation are counted, since the loop stops at the first match.
    // Take a Fetch expectation with occurrence 2 followed by one with occurrence 0: call 1 counts
    // 1 in the first and falls to the second, call 2 is taken by the first, and the second has
    // still seen only one call. In the opposite order, the one with occurrence 2 would never be
    // reached.
    ++scripted.seen;
    if (e.occurrence != 0 && scripted.seen != e.occurrence) continue;
    // This points into expectations_, so it holds only until expect() next adds an element. The
    // callers use it within the same call.
    match.expectation = &e;
    break;
  }
  call.matched = match.expectation != nullptr;
  if (match.expectation != nullptr) {
    // The records are posted whatever the return code is, so a success with information can carry
    // them too.
    for (const DiagRecord& record : match.expectation->records) {
      diagnostics().post(call.handle, record);
    }
    match.rc = match.expectation->rc;
  } else if (strict_ && call.function != Function::Error) {
    // Error is exempt from strictness because it is the call that reads the records: an unscripted
    // one must fetch this record, not add another. The call is still logged below, with matched
    // false.
    diagnostics().post(call.handle, "S1000", 0,
                       std::string("unexpected call of ") + functionName(call.function));
    match.rc = kError;
  } else if (call.function == Function::Fetch) {
    // An unscripted fetch reports the end of the rows, so that a caller's fetch loop ends; plain
    // success would keep it running. In strict mode the branch above comes first and the fetch
    // fails instead.
    match.rc = kNoData;
  }
  // The call is moved into the log last, as the handle and function are needed until here.
  calls_.push_back(std::move(call));
  return match;
}

RETCODE FakeBackend::allocEnv(HENV env) {
  return enter({Function::AllocEnv, env}, HandleKind::Env).rc;
}

// The call is logged and its records are posted on the environment, the parent handle, as the new
// connection handle does not yet count as valid when the allocation fails.
RETCODE FakeBackend::allocConnect(HENV env, HDBC dbc) {
  (void)dbc;
  return enter({Function::AllocConnect, env}, HandleKind::Env).rc;
}

// A null text is replaced because a std::string cannot be built from a null pointer. The numeric
// value is not logged, so no expectation can tell two values of one option apart.
RETCODE FakeBackend::setConnectOption(HDBC dbc, int16_t option, int32_t, const char* text) {
  return enter({Function::SetConnectOption, dbc, option, text == nullptr ? "" : text},
               HandleKind::Dbc)
      .rc;
}

// Only the account is logged as the call's text, so a sqlContains on this function is compared
// with the account, not with the server.
RETCODE FakeBackend::connect(HDBC dbc, const char*, int32_t, const char* account,
                             int32_t accountLength) {
  return enter({Function::Connect, dbc, 0, callText(account, accountLength)}, HandleKind::Dbc).rc;
}

// As in connect, the text is the account; the user and the password are left out of the log.
RETCODE FakeBackend::connectAs(HDBC dbc, const char*, int32_t, const char* account,
                               int32_t accountLength, const char*, int32_t, const char*,
                               int32_t) {
  return enter({Function::ConnectAs, dbc, 0, callText(account, accountLength)}, HandleKind::Dbc)
      .rc;
}

RETCODE FakeBackend::allocStmt(HDBC dbc, HSTMT) {
  return enter({Function::AllocStmt, dbc}, HandleKind::Dbc).rc;
}

// The bindings change only if the call does not fail, so a scripted failure leaves the parameters
// bound. Dropping the statement forgets them, which keeps a later statement with the same handle
// number from writing through old pointers. Options other than these two leave them alone.
RETCODE FakeBackend::freeStmt(HSTMT stmt, int16_t option) {
  Match m = enter({Function::FreeStmt, stmt, option}, HandleKind::Stmt);
  if (option == kDrop && !failed(m.rc)) bindings_.erase(stmt);
  if (option == kResetParams && !failed(m.rc)) bindings_[stmt].clear();
  return m.rc;
}

// Writes the scripted output parameters through the pointers stored by bindParameter, which must
// therefore still be valid at execution time. The walk goes over the bound parameters, so a
// scripted output whose number was never bound is ignored.
void FakeBackend::writeOutputs(HSTMT stmt, const Expectation* e) {
  if (e == nullptr || e->leaveOutputs) return;
  for (auto& [number, bound] : bindings_[stmt]) {
    if (bound.paramType == kParamInput) continue;
    auto output = e->outputs.find(number);
    // The parameter is missing from the script or scripted as nullopt. A pure output then gets
    // kNoTotal in its indicator to mark it unset, while an input and output parameter keeps the
    // indicator the caller supplied. The buffer is untouched in both cases.
    if (output == e->outputs.end() || !output->second) {
      if (bound.paramType == kParamOutput && bound.indicator != nullptr) {
        *bound.indicator = kNoTotal;
      }
      continue;
    }
    if (bound.cType == kCChar) {
      putText(*output->second, static_cast<char*>(bound.buffer), bound.bufferLength,
              bound.indicator);
    } else if (bound.cType == kCLong && bound.buffer != nullptr) {
      // Outputs are scripted as text, so an integer is parsed here: "42" bound as kCLong stores
      // the value 42 and sets the indicator to 4, its size in bytes. Text that does not start with
      // a number gives 0. memcpy makes no demand on the buffer's alignment.
      int32_t value = std::atoi(output->second->c_str());
      std::memcpy(bound.buffer, &value, sizeof value);
      if (bound.indicator != nullptr) *bound.indicator = 4;
    }
  }
}

// The text is matched and logged but not kept for the statement. A later execute has an empty
// text, so a sqlContains belongs on the Prepare expectation.
RETCODE FakeBackend::prepare(HSTMT stmt, const char* text, int32_t length) {
  return enter({Function::Prepare, stmt, 0, callText(text, length)}, HandleKind::Stmt).rc;
}

RETCODE FakeBackend::execDirect(HSTMT stmt, const char* text, int32_t length) {
  Match m = enter({Function::ExecDirect, stmt, 0, callText(text, length)}, HandleKind::Stmt);
  // An unmatched call that succeeds has no expectation, and writeOutputs then writes nothing.
  if (!failed(m.rc)) writeOutputs(stmt, m.expectation);
  return m.rc;
}

RETCODE FakeBackend::execute(HSTMT stmt) {
  Match m = enter({Function::Execute, stmt}, HandleKind::Stmt);
  if (!failed(m.rc)) writeOutputs(stmt, m.expectation);
  return m.rc;
}

namespace {

// Leaves the caller's variable as it was unless a number is scripted, so a test can see what the
// code under test does with an output that was never set. The cast narrows to the output's type.
template <class T>
void putNumber(const Expectation* e, T* out) {
  if (e != nullptr && !e->leaveOutputs && e->number && out != nullptr) {
    *out = static_cast<T>(*e->number);
  }
}

}  // namespace

// Unscripted and not strict, this succeeds without writing the count; rowCount and numResultCols
// behave the same way.
RETCODE FakeBackend::numParams(HSTMT stmt, int16_t* count) {
  Match m = enter({Function::NumParams, stmt}, HandleKind::Stmt);
  putNumber(m.expectation, count);
  return m.rc;
}

RETCODE FakeBackend::bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                                   int16_t, uint32_t, int16_t, void* buffer, int32_t bufferLength,
                                   int32_t* indicator) {
  // The parameter number is passed both as the option and as the column, so an expectation can
  // select it by either field.
  Match m = enter({Function::BindParameter, stmt, number}, HandleKind::Stmt, {}, number, cType);
  // Only the pointers are stored, and nothing is read or written until an execution. Binding the
  // same number again replaces the earlier entry.
  if (!failed(m.rc)) bindings_[stmt][number] = Bound{cType, buffer, bufferLength, indicator, paramType};
  return m.rc;
}

RETCODE FakeBackend::rowCount(HSTMT stmt, int32_t* count) {
  Match m = enter({Function::RowCount, stmt}, HandleKind::Stmt);
  putNumber(m.expectation, count);
  return m.rc;
}

RETCODE FakeBackend::numResultCols(HSTMT stmt, int16_t* count) {
  Match m = enter({Function::NumResultCols, stmt}, HandleKind::Stmt);
  putNumber(m.expectation, count);
  return m.rc;
}

RETCODE FakeBackend::describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                                 int16_t* nameLength, int16_t* sqlType, uint32_t*, int16_t*,
                                 int16_t*) {
  Match m = enter({Function::DescribeCol, stmt, column}, HandleKind::Stmt, {}, column);
  const Expectation* e = m.expectation;
  // The scripted text becomes the column name and the number its SQL type. Precision, scale and
  // nullability are never written.
  if (e != nullptr && !e->leaveOutputs) {
    if (e->text) putText16(*e->text, name, nameMax, nameLength);
    putNumber(e, sqlType);
  }
  return m.rc;
}

RETCODE FakeBackend::colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                                   int16_t textMax, int16_t* textLength, int32_t* number) {
  // Here the option is the attribute and the column is passed separately, so an expectation can
  // pin both, for example one attribute of column 2.
  Match m = enter({Function::ColAttributes, stmt, attribute}, HandleKind::Stmt, {}, column);
  const Expectation* e = m.expectation;
  if (e != nullptr && !e->leaveOutputs) {
    if (e->text) putText16(*e->text, text, textMax, textLength);
    putNumber(e, number);
  }
  return m.rc;
}

RETCODE FakeBackend::fetch(HSTMT stmt) { return enter({Function::Fetch, stmt}, HandleKind::Stmt).rc; }

RETCODE FakeBackend::getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer,
                             int32_t bufferLength, int32_t* indicator) {
  Match m = enter({Function::GetData, stmt, column}, HandleKind::Stmt, {}, column, cType);
  const Expectation* e = m.expectation;
  if (e != nullptr && !e->leaveOutputs) {
    // One expectation can hold both a text and a number: a read as kCChar then gets the text and a
    // read as kCLong the number.
    if (e->text && cType == kCChar) {
      putText(*e->text, static_cast<char*>(buffer), bufferLength, indicator);
    }
    if (e->number && cType == kCLong && buffer != nullptr) {
      std::memcpy(buffer, &*e->number, sizeof(int32_t));
      if (indicator != nullptr) *indicator = 4;
    }
    // A number without a text sets only the indicator of a character read. With number 5000 the
    // caller sees an indicator of 5000 and an untouched buffer, which lets a test script special
    // indicator values.
    if (e->number && cType == kCChar && !e->text && indicator != nullptr) *indicator = *e->number;
  }
  return m.rc;
}

RETCODE FakeBackend::getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                             int16_t* length) {
  Match m = enter({Function::GetInfo, dbc, infoType}, HandleKind::Dbc, infoType);
  const Expectation* e = m.expectation;
  if (e != nullptr && !e->leaveOutputs) {
    if (e->text) putText16(*e->text, static_cast<char*>(buffer), bufferMax, length);
    // The number is stored as a 16-bit value and only if the buffer holds two bytes. It goes into
    // the same buffer after the text, so with both set it overwrites the first two bytes and the
    // length becomes 2.
    if (e->number && buffer != nullptr && bufferMax >= 2) {
      auto value = static_cast<int16_t>(*e->number);
      std::memcpy(buffer, &value, 2);
      if (length != nullptr) *length = 2;
    }
  }
  return m.rc;
}

RETCODE FakeBackend::transact(HENV env, HDBC dbc, int16_t type) {
  // The connection is the call's handle when one is given, otherwise the environment; the kind
  // must follow the same choice for an expectation's kind to match.
  return enter({Function::Transact, dbc != kNullHandle ? dbc : env, type},
               dbc != kNullHandle ? HandleKind::Dbc : HandleKind::Env)
      .rc;
}

RETCODE FakeBackend::error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native,
                           char* message, int16_t messageMax, int16_t* messageLength) {
  int32_t target = errorTarget(env, dbc, stmt);
  // The most specific handle given decides the kind: statement, then connection, then environment.
  HandleKind kind = stmt != kNullHandle ? HandleKind::Stmt
                    : dbc != kNullHandle ? HandleKind::Dbc
                                         : HandleKind::Env;
  Match m = enter({Function::Error, target}, kind);
  // Without an expectation the base class answers from the posted records, so scripted failures
  // can be read back normally. The call has been logged already.
  if (m.expectation == nullptr) {
    return Backend::error(env, dbc, stmt, state, native, message, messageMax, messageLength);
  }
  const Expectation* e = m.expectation;
  // Only the message and the native code can be scripted here; the state buffer stays as the
  // caller left it.
  if (!e->leaveOutputs) {
    if (e->text) putText16(*e->text, message, messageMax, messageLength);
    putNumber(e, native);
  }
  return m.rc;
}

RETCODE FakeBackend::disconnect(HDBC dbc) {
  return enter({Function::Disconnect, dbc}, HandleKind::Dbc).rc;
}

RETCODE FakeBackend::freeConnect(HDBC dbc) {
  return enter({Function::FreeConnect, dbc}, HandleKind::Dbc).rc;
}

RETCODE FakeBackend::freeEnv(HENV env) { return enter({Function::FreeEnv, env}, HandleKind::Env).rc; }

bool Injector::strikes(Function function, int32_t handle) {
  // The function is compared first, so only calls of that function advance the counter, over all
  // handles together. With nth 3, calls 1 and 2 pass, call 3 strikes and call 4 passes again. An
  // nth of 0 does not strike, as the count is already 1 at the first comparison.
  if (function != function_ || ++count_ != nth_) return false;
  diagnostics().post(handle, record_);
  return true;
}

// The pattern of the methods below: a struck call returns the injected code without reaching the
// inner back end, so its state does not change and the caller's outputs stay untouched, even if
// the injected code is a success.
RETCODE Injector::allocEnv(HENV env) {
  return strikes(Function::AllocEnv, env) ? rc_ : inner_->allocEnv(env);
}
// The record goes on the environment, the same parent handle the fake uses for this call.
RETCODE Injector::allocConnect(HENV env, HDBC dbc) {
  return strikes(Function::AllocConnect, env) ? rc_ : inner_->allocConnect(env, dbc);
}
RETCODE Injector::setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) {
  return strikes(Function::SetConnectOption, dbc) ? rc_
                                                  : inner_->setConnectOption(dbc, option, value, text);
}
RETCODE Injector::connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                          int32_t accountLength) {
  return strikes(Function::Connect, dbc)
             ? rc_
             : inner_->connect(dbc, server, serverLength, account, accountLength);
}
RETCODE Injector::connectAs(HDBC dbc, const char* server, int32_t serverLength,
                            const char* account, int32_t accountLength, const char* user,
                            int32_t userLength, const char* password, int32_t passwordLength) {
  return strikes(Function::ConnectAs, dbc)
             ? rc_
             : inner_->connectAs(dbc, server, serverLength, account, accountLength, user,
                                 userLength, password, passwordLength);
}
RETCODE Injector::allocStmt(HDBC dbc, HSTMT stmt) {
  return strikes(Function::AllocStmt, dbc) ? rc_ : inner_->allocStmt(dbc, stmt);
}
// A struck call frees nothing: the inner statement keeps its cursor and bindings until a later
// call gets through.
RETCODE Injector::freeStmt(HSTMT stmt, int16_t option) {
  return strikes(Function::FreeStmt, stmt) ? rc_ : inner_->freeStmt(stmt, option);
}
RETCODE Injector::prepare(HSTMT stmt, const char* text, int32_t length) {
  return strikes(Function::Prepare, stmt) ? rc_ : inner_->prepare(stmt, text, length);
}
RETCODE Injector::execDirect(HSTMT stmt, const char* text, int32_t length) {
  return strikes(Function::ExecDirect, stmt) ? rc_ : inner_->execDirect(stmt, text, length);
}
RETCODE Injector::execute(HSTMT stmt) {
  return strikes(Function::Execute, stmt) ? rc_ : inner_->execute(stmt);
}
RETCODE Injector::numParams(HSTMT stmt, int16_t* count) {
  return strikes(Function::NumParams, stmt) ? rc_ : inner_->numParams(stmt, count);
}
RETCODE Injector::bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                                int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                                int32_t bufferLength, int32_t* indicator) {
  return strikes(Function::BindParameter, stmt)
             ? rc_
             : inner_->bindParameter(stmt, number, paramType, cType, sqlType, precision, scale,
                                     buffer, bufferLength, indicator);
}
RETCODE Injector::rowCount(HSTMT stmt, int32_t* count) {
  return strikes(Function::RowCount, stmt) ? rc_ : inner_->rowCount(stmt, count);
}
RETCODE Injector::numResultCols(HSTMT stmt, int16_t* count) {
  return strikes(Function::NumResultCols, stmt) ? rc_ : inner_->numResultCols(stmt, count);
}
RETCODE Injector::describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                              int16_t* nameLength, int16_t* sqlType, uint32_t* precision,
                              int16_t* scale, int16_t* nullable) {
  return strikes(Function::DescribeCol, stmt)
             ? rc_
             : inner_->describeCol(stmt, column, name, nameMax, nameLength, sqlType, precision,
                                   scale, nullable);
}
RETCODE Injector::colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                                int16_t textMax, int16_t* textLength, int32_t* number) {
  return strikes(Function::ColAttributes, stmt)
             ? rc_
             : inner_->colAttributes(stmt, column, attribute, text, textMax, textLength, number);
}
// A struck fetch does not advance the inner cursor, so the next fetch returns the row this one
// would have returned.
RETCODE Injector::fetch(HSTMT stmt) {
  return strikes(Function::Fetch, stmt) ? rc_ : inner_->fetch(stmt);
}
RETCODE Injector::getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer,
                          int32_t bufferLength, int32_t* indicator) {
  return strikes(Function::GetData, stmt)
             ? rc_
             : inner_->getData(stmt, column, cType, buffer, bufferLength, indicator);
}
// Nothing to inject: the number is no call of the interface the fake scripts.
RETCODE Injector::descriptionNumber(HSTMT stmt, uint64_t* number) {
  return inner_->descriptionNumber(stmt, number);
}
RETCODE Injector::getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                          int16_t* length) {
  return strikes(Function::GetInfo, dbc) ? rc_
                                         : inner_->getInfo(dbc, infoType, buffer, bufferMax, length);
}
RETCODE Injector::transact(HENV env, HDBC dbc, int16_t type) {
  // The record must go on the handle the caller will ask about, so the choice is the same as in
  // FakeBackend::transact.
  return strikes(Function::Transact, dbc != kNullHandle ? dbc : env) ? rc_
                                                                     : inner_->transact(env, dbc, type);
}
RETCODE Injector::error(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native,
                        char* message, int16_t messageMax, int16_t* messageLength) {
  // This counts as strikes does but posts no record, since a call that reads records should not
  // add one. Only the return code is injected, and record_ stays unused.
  if (function_ == Function::Error && ++count_ == nth_) return rc_;
  return inner_->error(env, dbc, stmt, state, native, message, messageMax, messageLength);
}
RETCODE Injector::disconnect(HDBC dbc) {
  return strikes(Function::Disconnect, dbc) ? rc_ : inner_->disconnect(dbc);
}
RETCODE Injector::freeConnect(HDBC dbc) {
  return strikes(Function::FreeConnect, dbc) ? rc_ : inner_->freeConnect(dbc);
}
RETCODE Injector::freeEnv(HENV env) {
  return strikes(Function::FreeEnv, env) ? rc_ : inner_->freeEnv(env);
}

}  // namespace qbx
