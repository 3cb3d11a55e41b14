// Procedure calls: the CALL syntax the engine accepts, the arguments as SQLite reads them and the
// outputs they fill, and the run of a call: a built-in ZV procedure (zvprocedures.cpp),
// a native procedure of the server's, or the account's own from zv_procedures.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/pipeline/describe.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/getdata.h"
#include "platform/qbx/session/procedures/procedureargs.h"
#include "platform/qbx/session/procedures/procedures.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/session/statementkind.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/versions/procedurecache.h"

namespace qbx::engine {

namespace {

using Kind = Token::Kind;

bool isPunctToken(const Token& t, std::string_view text) {
  return t.kind == Kind::Punct && t.text == text;
}

}  // namespace

bool parseCall(std::string_view text, std::string* name, std::vector<std::string>* args,
               int* markers) {
  std::vector<Token> t;
  RewriteError ignored;
  if (!tokenize(text, &t, &ignored)) return false;
  if (!t.empty() && isPunctToken(t.back(), ";")) t.pop_back();
  size_t i = 0;
  if (t.empty() || !isKeyword(t[i++], "CALL")) return false;
  if (i < t.size() && isPunctToken(t[i], "*")) ++i;
  name->clear();
  *markers = 0;
  args->clear();
  if (i < t.size() && t[i].kind == Kind::Quoted) {
    *name = "\"" + tokenName(t[i++]);
  } else {
    while (i < t.size() && t[i].kind == Kind::Word) {
      *name += t[i++].text;
      if (i < t.size() && isPunctToken(t[i], ".")) {
        *name += '.';
        ++i;
        continue;
      }
      break;
    }
    if (name->empty() || name->back() == '.') return false;
  }
  if (i == t.size()) return true;
  if (!isPunctToken(t[i++], "(")) return false;
  if (i < t.size() && isPunctToken(t[i], ")")) return i + 1 == t.size();
  while (i < t.size()) {
    std::string arg;
    if (t[i].kind == Kind::Marker) {
      arg = "?" + std::to_string(++*markers);
      ++i;
    } else if (t[i].kind == Kind::String || isKeyword(t[i], "NULL")) {
      arg = t[i++].text;
    } else {
      if (isPunctToken(t[i], "-") || isPunctToken(t[i], "+")) arg = t[i++].text;
      if (i >= t.size() || t[i].kind != Kind::Number) return false;
      arg += t[i++].text;
    }
    args->push_back(arg);
    if (i < t.size() && isPunctToken(t[i], ",")) {
      ++i;
      continue;
    }
    return i + 1 == t.size() && isPunctToken(t[i], ")");
  }
  return false;
}

namespace {

// The dictionary's calls are short; a longer text is read again at each use rather than kept.
constexpr size_t kMaxKeptCallText = 512;

}  // namespace

std::shared_ptr<const ParsedCall> ProcedureCache::parsed(std::string_view text) {
  auto kept = calls_.find(text);
  if (kept != calls_.end()) return kept->second;
  auto call = std::make_shared<ParsedCall>();
  if (!parseCall(text, &call->name, &call->args, &call->markers)) return nullptr;
  if (text.size() > kMaxKeptCallText) return call;
  if (calls_.size() >= kMaxCalls) calls_.clear();
  calls_.emplace(std::string(text), call);
  return call;
}

sqlite3_stmt* ProcedureCache::argumentReader(sqlite3* db) {
  if (argumentReader_ == nullptr &&
      sqlite3_prepare_v2(db, "SELECT ?1", -1, &argumentReader_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(argumentReader_);
    argumentReader_ = nullptr;
  }
  return argumentReader_;
}

void ProcedureCache::clear() {
  calls_.clear();
  findItScopes.clear();
  sqlite3_finalize(argumentReader_);
  argumentReader_ = nullptr;
}

Cell textCell(std::string text) {
  Cell cell;
  cell.type = SQLITE_TEXT;
  cell.text = std::move(text);
  return cell;
}

namespace {

// The first column of the row `stmt` stands on; false, with SQLite's failure posted, where its
// text found no memory: a value without its text is not an empty one.
bool readCell(Statement& s, sqlite3_stmt* stmt, ArgValue* out) {
  out->value.type = sqlite3_column_type(stmt, 0);
  out->value.integer = sqlite3_column_int64(stmt, 0);
  out->value.real = sqlite3_column_double(stmt, 0);
  const unsigned char* text = sqlite3_column_text(stmt, 0);
  if (out->value.type != SQLITE_NULL && text == nullptr) {
    postSqlite(s.handle, s.conn->db, SQLITE_NOMEM);
    return false;
  }
  out->value.text.assign(text ? reinterpret_cast<const char*>(text) : "",
                         static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
  return true;
}

// Texts longer than this are read through SQLite, which bounds what it takes.
constexpr size_t kMaxDirectText = 4096;

// The value of an input marker bound as character data of a character type, as SQLite would
// give it back from "SELECT ?1", read without a statement; false where the binding takes another
// road (a number or date type, a length bindValue refuses, a long text), which SQLite then reads.
bool boundText(const ParamBinding& b, ArgValue* out) {
  if (b.paramType == kParamOutput || b.cType != kCChar ||
      (b.sqlType != kSqlChar && b.sqlType != kSqlVarchar))
    return false;
  const int32_t indicator = b.indicator == nullptr ? 0 : *b.indicator;
  if (indicator == kNullData || b.buffer == nullptr) {
    out->value = Cell{};
    return true;
  }
  const std::optional<std::string_view> text = boundCharacters(b);
  if (!text || text->size() > kMaxDirectText) return false;
  out->value = textCell(std::string(*text));
  return true;
}

}  // namespace

bool readArg(Statement& s, const std::string& arg, ArgValue* out, bool textOnly) {
  sqlite3* db = s.conn->db;
  if (arg.front() != '?') {
    std::string sql = "SELECT " + arg;
    SqlStatement select(db, sql);
    if (const int rc = select.step(); rc != SQLITE_ROW) {
      postSqlite(s.handle, db, rc == SQLITE_DONE ? SQLITE_ERROR : rc);
      return false;
    }
    return readCell(s, select.handle(), out);
  }
  // The call's reading made it "?" and a marker's number.
  int number = 0;
  std::from_chars(arg.data() + 1, arg.data() + arg.size(), number);
  auto found = s.bindings.find(static_cast<int16_t>(number));
  if (found == s.bindings.end()) {
    post(s.handle, "07001", 950021, "a parameter marker has no value");
    return false;
  }
  if (found->second.paramType == kParamOutput) {
    out->missing = true;
    return true;
  }
  if (textOnly && boundText(found->second, out)) return true;
  sqlite3_stmt* reader = s.conn->procedures.argumentReader(db);
  if (reader == nullptr) {
    postSqlite(s.handle, db, sqlite3_errcode(db));
    return false;
  }
  bool read = bindValue(s, reader, 1, found->second) == kSuccess;
  if (read) {
    // A value that could not be read is no argument, never an empty one.
    if (const int rc = sqlite3_step(reader); rc != SQLITE_ROW) {
      postSqlite(s.handle, db, rc == SQLITE_DONE ? SQLITE_ERROR : rc);
      read = false;
    } else {
      read = readCell(s, reader, out);
    }
  }
  sqlite3_reset(reader);
  sqlite3_clear_bindings(reader);
  return read;
}

std::string argText(const ArgValue& arg) {
  if (arg.missing || arg.value.type == SQLITE_NULL) return {};
  if (arg.value.type == SQLITE_INTEGER) return std::to_string(arg.value.integer);
  if (arg.value.type == SQLITE_FLOAT) return formatNumber(arg.value.real);
  return arg.value.text;
}

Cell nullCell() { return Cell{}; }

namespace {

// A body's tokens as far as they can be read, for its kind: the verb leads, and a body may number
// its arguments ?1, ?2, which a client's text may not and the tokenizer refuses where it meets
// them. Where the verb is not among them, the kind is the most careful one.
std::vector<Token> bodyTokens(const std::string& body) {
  std::vector<Token> tokens;
  RewriteError ignored;
  tokenize(body, &tokens, &ignored);
  return tokens;
}

}  // namespace

Cell integerCell(int64_t value) {
  Cell cell;
  cell.type = SQLITE_INTEGER;
  cell.integer = value;
  return cell;
}

void setOutput(Statement& s, int marker, const Cell& value) {
  auto found = s.bindings.find(static_cast<int16_t>(marker));
  if (found == s.bindings.end() || found->second.paramType == kParamInput) return;
  writeOutput(found->second, value);
}

void giveResultSet(Statement& s, std::vector<std::string> rows) {
  ColumnDesc column = describeDeclared("VARCHAR(65535)");
  column.name = "ZV_RESULT";
  s.columns = {column};
  s.buffer.clear();
  for (std::string& row : rows) s.buffer.push_back({textCell(std::move(row))});
  s.useBuffer = true;
  s.bufferNext = 0;
  s.hasResult = true;
  s.rowCount = -1;
}

namespace {

constexpr int32_t kNativeProcedureFailed = 950020;

RETCODE runNative(Statement& s, const NativeProcedure& procedure,
                  const std::vector<std::string>& args, int markers) {
  NativeProcedureCall call;
  for (const std::string& arg : args) {
    ArgValue value;
    if (!readArg(s, arg, &value)) return kError;
    bool none = value.missing || value.value.type == SQLITE_NULL;
    call.arguments.push_back(none ? std::nullopt : std::optional<std::string>(argText(value)));
  }
  for (auto& [number, binding] : s.bindings) {
    if (number <= markers && binding.paramType == kParamOutput && binding.indicator != nullptr) {
      *binding.indicator = kNoTotal;
    }
  }
  procedure(call);
  if (!call.failState.empty()) {
    return post(s.handle, call.failState, kNativeProcedureFailed, call.failMessage);
  }
  for (const auto& [position, value] : call.outputs) {
    if (position < 1 || static_cast<size_t>(position) > args.size()) continue;
    const std::string& arg = args[static_cast<size_t>(position) - 1];
    if (arg.front() != '?') continue;
    setOutput(s, std::stoi(arg.substr(1)), value ? textCell(*value) : nullCell());
  }
  s.rowCount = call.rowCount;
  return kSuccess;
}

}  // namespace

RETCODE Engine::runCall(Statement& s) {
  const std::string& name = s.call->name;
  const std::vector<std::string>& args = s.call->args;
  const int markers = s.call->markers;
  RETCODE rc = kSuccess;
  if (runBuiltin(s, name, args, &rc)) return rc;
  Connection& c = *s.conn;
  std::string procName = name.front() == '"' ? name.substr(1) : name;
  auto native = settings_.procedures.find(procName);
  if (native != settings_.procedures.end() && name.front() == '"') {
    releaseRead(c);
    return runNative(s, native->second, args, markers);
  }
  std::string body;
  {
    // Finalized before the body runs: a read left standing would make the body's write a write
    // inside a read begun before it.
    SqlStatement find(c.db,
                      "SELECT param_count, body FROM main.zv_procedures WHERE proc_name = ?1");
    find.bind({procName});
    if (find.step() != SQLITE_ROW) return post(s.handle, "S1000", 950020, "unknown procedure");
    if (static_cast<size_t>(find.integer(0)) != args.size()) {
      return post(s.handle, "07001", 950021, "wrong number of procedure arguments");
    }
    body = find.text(1);
  }
  sqlite3_finalize(s.stmt);
  s.stmt = nullptr;
  // What the account gives the user now, before the authorizer judges the body.
  if (int read = c.refreshAuthority(); read != SQLITE_OK) return postSqlite(s.handle, nullptr, read);
  c.beginClientCall();
  int prc = sqlite3_prepare_v2(c.db, body.c_str(), -1, &s.stmt, nullptr);
  c.endClientCall();
  if (prc != SQLITE_OK) return postSqlite(s.handle, c.db, prc);
  s.kind = kindOf(s.stmt, bodyTokens(body), false);
  StatementTransaction transaction(c, s.kind, false);
  if (const RETCODE bound = bindCallArguments(s); bound != kSuccess) return bound;
  for (auto& [number, binding] : s.bindings) {
    if (number <= markers && binding.paramType == kParamOutput && binding.indicator != nullptr) {
      *binding.indicator = kNoTotal;
    }
  }
  if (const int readied = transaction.beforeStep(); readied != SQLITE_OK) {
    return postSqlite(s.handle, c.db, readied);
  }
  const int64_t changedBefore = sqlite3_total_changes64(c.db);
  const int step = transaction.run(s.stmt, [&] {
    ClientCall call(c);
    return stepProgram(s, false);
  });
  s.afterStep(step);
  if (step == SQLITE_ROW || (step == SQLITE_DONE && s.kind.returnsRows)) {
    s.columns = describeColumns(c, s.stmt, sqlite3_column_count(s.stmt), body);
    s.hasResult = true;
    s.rowPending = step == SQLITE_ROW;
    s.done = step == SQLITE_DONE;
    s.rowCount = -1;
    return kSuccess;
  }
  if (step != SQLITE_DONE) return postSqlite(s.handle, c.db, step);
  s.rowCount = changesOf(c.db, changedBefore);
  return kSuccess;
}

RETCODE Engine::bindCallArguments(Statement& s) {
  const std::vector<std::string>& args = s.call->args;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    int index = static_cast<int>(i) + 1;
    if (arg.front() == '?') {
      auto found = s.bindings.find(static_cast<int16_t>(std::stoi(arg.substr(1))));
      if (found == s.bindings.end()) {
        return post(s.handle, "07001", 950021, "a parameter marker has no value");
      }
      if (found->second.paramType == kParamOutput) {
        sqlite3_bind_null(s.stmt, index);
      } else if (bindValue(s, s.stmt, index, found->second) != kSuccess) {
        return kError;
      }
    } else {
      ArgValue value;
      readArg(s, arg, &value);
      const Cell& cell = value.value;
      if (cell.type == SQLITE_INTEGER) sqlite3_bind_int64(s.stmt, index, cell.integer);
      else if (cell.type == SQLITE_FLOAT) sqlite3_bind_double(s.stmt, index, cell.real);
      else if (cell.type == SQLITE_TEXT)
        sqlite3_bind_text(s.stmt, index, cell.text.data(), static_cast<int>(cell.text.size()),
                          SQLITE_TRANSIENT);
    }
  }
  return kSuccess;
}

}  // namespace qbx::engine
