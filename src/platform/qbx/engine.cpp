// The engine back end: environments, connections, options, transactions and information, and
// the life of a statement from prepare through execute and fetch.

#include "platform/qbx/engine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/qbx/accountdb.h"
#include "platform/qbx/caches.h"
#include "platform/qbx/catalogdescribe.h"
#include "platform/qbx/engineimpl.h"
#include "platform/qbx/literalparams.h"
#include "platform/qbx/sqlitehelp.h"

namespace qbx {

int32_t busyTimeoutFromEnvironment() {
  const char* text = std::getenv("QBX_BUSY_TIMEOUT_MS");
  if (text == nullptr) return kDefaultBusyTimeoutMs;
  const char* end = text + std::strlen(text);
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && stop != text && value >= 0 ? value
                                                                      : kDefaultBusyTimeoutMs;
}

bool literalParametersFromEnvironment() {
  const char* text = std::getenv("QBX_LITERAL_PARAMETERS");
  return text == nullptr || std::strcmp(text, "0") != 0;
}

std::unique_ptr<Backend> makeEngine(EngineSettings settings) {
  return std::make_unique<engine::Engine>(std::move(settings));
}

namespace engine {

namespace {

constexpr int32_t kNativeSequence = 950040;

bool succeeded(RETCODE rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

// Puts back what a call began when an exception leaves it (a statement half prepared, a result
// half read), so that the call the interface then answers with S1001 keeps nothing of it.
template <class Undo>
class UndoOnThrow {
 public:
  explicit UndoOnThrow(Undo undo) : undo_(std::move(undo)) {}
  ~UndoOnThrow() {
    if (std::uncaught_exceptions() > exceptions_) undo_();
  }
  UndoOnThrow(const UndoOnThrow&) = delete;
  UndoOnThrow& operator=(const UndoOnThrow&) = delete;

 private:
  Undo undo_;
  int exceptions_ = std::uncaught_exceptions();
};

bool onlyBlanks(const char* tail) {
  for (; tail != nullptr && *tail != '\0'; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != '\f') {
      return false;
    }
  }
  return true;
}

// The current row's first `width` values, copied out of the statement.
std::vector<Cell> rowOf(sqlite3_stmt* stmt, int width) {
  std::vector<Cell> row(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) {
    Cell& cell = row[static_cast<size_t>(i)];
    cell.type = sqlite3_column_type(stmt, i);
    cell.integer = sqlite3_column_int64(stmt, i);
    cell.real = sqlite3_column_double(stmt, i);
    if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
      const void* bytes = cell.type == SQLITE_TEXT
                              ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                              : sqlite3_column_blob(stmt, i);
      cell.text.assign(static_cast<const char*>(bytes),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
  }
  return row;
}

}  // namespace

int32_t changesOf(sqlite3* db, int64_t changedBefore) {
  return sqlite3_total_changes64(db) == changedBefore ? 0 : sqlite3_changes(db);
}

CellView Statement::cell(int column) const {
  CellView view;
  if (useBuffer) {
    const BufferedRows& all = rows();
    if (bufferNext == 0 || bufferNext > all.size()) return view;
    const std::vector<Cell>& row = all[bufferNext - 1];
    if (column < 0 || static_cast<size_t>(column) >= row.size()) return view;
    const Cell& c = row[static_cast<size_t>(column)];
    view.type = c.type;
    view.integer = c.integer;
    view.real = c.real;
    view.text = c.text.data();
    view.length = static_cast<int32_t>(c.text.size());
    return view;
  }
  // One call into the statement; the value functions below take no lock of their own.
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  view.type = sqlite3_value_type(value);
  switch (view.type) {
    case SQLITE_INTEGER: view.integer = sqlite3_value_int64(value); break;
    case SQLITE_FLOAT: view.real = sqlite3_value_double(value); break;
    case SQLITE_TEXT:
      view.text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      view.length = sqlite3_value_bytes(value);
      break;
    case SQLITE_BLOB:
      view.text = static_cast<const char*>(sqlite3_value_blob(value));
      view.length = sqlite3_value_bytes(value);
      break;
    default: break;
  }
  return view;
}

int Statement::programWidth() const {
  if (!useBuffer) return sqlite3_column_count(stmt);
  const BufferedRows& all = rows();
  return bufferNext == 0 || bufferNext > all.size()
             ? 0
             : static_cast<int>(all[bufferNext - 1].size());
}

std::optional<int64_t> Statement::currentRowid() const {
  if (!onRow || !tracksRowid) return std::nullopt;
  // The hidden column is the program's last; a row of another width than the description's
  // was read by a program the cursor was not described for.
  const int width = programWidth();
  if (width != static_cast<int>(columns.size()) + 1) return std::nullopt;
  CellView hidden = cell(width - 1);
  if (hidden.type != SQLITE_INTEGER) return std::nullopt;
  return hidden.integer;
}

void Statement::closeResult() {
  if (stmt != nullptr) sqlite3_reset(stmt);
  hasResult = rowPending = onRow = done = false;
  useBuffer = false;
  buffer.clear();
  sharedRows.reset();
  bufferNext = 0;
  if (conn != nullptr) {
    std::erase_if(conn->cursorNames, [this](const auto& entry) { return entry.second == handle; });
  }
}

// The description goes with the program only where it was made at the version the program is
// kept at, for the program SQLite runs now.
ProgramDescription Statement::keptDescription() {
  const bool current =
      stmt != nullptr && descriptionNumber != 0 && describedAt == preparedAt &&
      describedPrograms == sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (!current) return {};
  return {std::move(columns), descriptionNumber, describedPrograms, tracksRowid};
}

void Statement::finalize() {
  closeResult();
  if (keepable && conn != nullptr) {
    // Read before preparedAt is handed over, which it compares with.
    ProgramDescription description = keptDescription();
    conn->keptStatements.giveBack(stmt, std::move(preparedAt), lastStepFailed,
                                  std::move(description));
  } else {
    sqlite3_finalize(stmt);
  }
  stmt = nullptr;
  preparedAt.clear();
  prepared = immediate = isCall = tracksRowid = keepable = bindsLiterals = lastStepFailed = false;
  columns.clear();
  describedAt.clear();
  describedInRequest = 0;
  rewrite = Rewrite{};
  names = StatementNames{};
  listing = false;
  call.reset();
  rowCount = -1;
}

Engine::~Engine() {
  statements_.clear();
  connections_.clear();
}

Statement* Engine::statement(HSTMT handle) {
  if (lastStatement_ != nullptr && lastStatement_->handle == handle) return lastStatement_;
  auto found = statements_.find(handle);
  if (found == statements_.end()) return nullptr;
  lastStatement_ = found->second.get();
  return lastStatement_;
}

Connection* Engine::connection(HDBC handle) {
  auto found = connections_.find(handle);
  return found == connections_.end() ? nullptr : found->second.get();
}

RETCODE Engine::allocEnv(HENV env) {
  envs_.insert(env);
  return kSuccess;
}

RETCODE Engine::allocConnect(HENV env, HDBC dbc) {
  connections_[dbc] = std::make_unique<Connection>(*this, env, dbc);
  return kSuccess;
}

RETCODE Engine::setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) {
  Connection* c = connection(dbc);
  switch (option) {
    case kOptIsolation:
      if (value != 1 && value != 2 && value != 4 && value != 8) {
        return post(dbc, "S1009", 950005, "isolation must be 1, 2, 4 or 8");
      }
      c->isolation = value;
      return kSuccess;
    case kOptDm: c->dm = value; return kSuccess;
    case kOptEmptyNull:
      if (value != 0 && value != 1) return post(dbc, "S1009", 950005, "EMPTY_NULL is 0 or 1");
      c->emptyNull = value == 1;
      return kSuccess;
    case kOptNls:
    case kOptLoc: {
      std::string_view given;
      if (!readText(text, kNts, &given)) return post(dbc, "S1009", 950005, "no text given");
      (option == kOptNls ? c->nls : c->loc) = std::string(given.substr(0, 29));
      return kSuccess;
    }
    default: return post(dbc, "S1C00", 950010, "unknown connect option");
  }
}

RETCODE Engine::connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                        int32_t accountLength) {
  return connectCommon(dbc, server, serverLength, account, accountLength, nullptr, {});
}

RETCODE Engine::connectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                          int32_t accountLength, const char* user, int32_t userLength,
                          const char* password, int32_t passwordLength) {
  std::string_view userText;
  std::string_view passwordText;
  if (!readText(user, userLength, &userText) || !readText(password, passwordLength, &passwordText)) {
    return post(dbc, "S1090", 950009, "invalid string length");
  }
  std::string login(userText);
  std::string secret(passwordText);
  RETCODE rc = connectCommon(dbc, server, serverLength, account, accountLength, &login, secret);
  std::fill(secret.begin(), secret.end(), '\0');
  return rc;
}

RETCODE Engine::connectCommon(HDBC dbc, const char* server, int32_t serverLength,
                              const char* account, int32_t accountLength, const std::string* user,
                              std::string_view password) {
  Connection* c = connection(dbc);
  std::string_view serverText;
  std::string_view accountText;
  if (!readText(server, serverLength, &serverText) ||
      !readText(account, accountLength, &accountText)) {
    return post(dbc, "S1090", 950009, "invalid string length");
  }
  if (c->connected()) return post(dbc, "08002", 950041, "the connection is already open");
  // Only the open this call begins is undone: a connection open before stays open.
  const UndoOnThrow undo([c]() noexcept { c->close(); });
  return c->connect(accountText, user, password);
}

RETCODE Engine::allocStmt(HDBC dbc, HSTMT stmt) {
  const UndoOnThrow undo([&]() noexcept { dropStatement(stmt); });
  Connection* c = connection(dbc);
  if (!c->connected()) return post(dbc, "08003", 950040, "the connection is not open");
  auto s = std::make_unique<Statement>();
  s->handle = stmt;
  s->conn = c;
  statements_[stmt] = std::move(s);
  c->statements.insert(stmt);
  return kSuccess;
}

void Engine::dropStatement(HSTMT handle) {
  Statement* s = statement(handle);
  if (s == nullptr) return;
  s->finalize();
  s->conn->statements.erase(handle);
  if (lastStatement_ == s) lastStatement_ = nullptr;
  statements_.erase(handle);
}

RETCODE Engine::freeStmt(HSTMT stmt, int16_t option) {
  Statement* s = statement(stmt);
  switch (option) {
    case kClose: s->closeResult(); return kSuccess;
    case kDrop: dropStatement(stmt); return kSuccess;
    case kUnbind: return kSuccess;
    case kResetParams: s->bindings.clear(); return kSuccess;
    default: return post(stmt, "S1009", 950005, "unknown SQLFreeStmt option");
  }
}

RETCODE Engine::prepare(HSTMT stmt, const char* text, int32_t length) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->finalize(); });
  std::string_view statementText;
  // A prepare replaces the statement whether or not it succeeds: an execute after a refused one
  // runs nothing.
  statement(stmt)->finalize();
  if (!readText(text, length, &statementText)) {
    return post(stmt, "S1090", 950009, "invalid string length");
  }
  Statement& s = *statement(stmt);
  CatalogVersion::SharedRead shared(s.conn->catalog, false);
  return prepareText(s, statementText, false, shared);
}

RETCODE Engine::execDirect(HSTMT stmt, const char* text, int32_t length) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->finalize(); });
  std::string_view statementText;
  statement(stmt)->finalize();
  if (!readText(text, length, &statementText)) {
    return post(stmt, "S1090", 950009, "invalid string length");
  }
  Statement& s = *statement(stmt);
  // Declared before the prepare: the step below reads in the transaction the prepare's version
  // read began, where the statement only reads.
  CatalogVersion::SharedRead shared(s.conn->catalog, false);
  RETCODE rc = prepareText(s, statementText, true, shared);
  if (!succeeded(rc) || s.immediate) return rc;
  RETCODE ran = executeStatement(s, true);
  return ran == kSuccess ? rc : ran;
}

namespace {

bool isCallText(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\r\n\f\v");
  if (i == std::string_view::npos || text.size() - i < 4) return false;
  if (!sameNameIgnoringCase(text.substr(i, 4), "CALL")) return false;
  return text.size() == i + 4 || text[i + 4] == ' ' || text[i + 4] == '\t' ||
         text[i + 4] == '\n' || text[i + 4] == '\r' || text[i + 4] == '*';
}

}  // namespace

RETCODE Engine::prepareText(Statement& s, std::string_view text, bool runAlways,
                            CatalogVersion::SharedRead& shared) {
  s.finalize();
  Connection& c = *s.conn;
  // Read once where it is asked twice: for the deferral and for the statement cache below.
  const bool deferredText = isDeferredStatement(text);
  bool deferred = runAlways || deferredText;
  if (isCallText(text)) {
    s.call = c.procedures.parsed(text);
    if (!s.call) return post(s.handle, "37000", 950011, "not a valid procedure call");
    s.isCall = true;
    s.rewrite.markerCount = s.call->markers;
    s.rewrite.firstWord = "CALL";
    s.prepared = true;
    if (!deferred) {
      RETCODE rc = executeStatement(s);
      s.prepared = false;
      s.immediate = true;
      return rc;
    }
    return kSuccess;
  }
  RewriteError error;
  bool rewritten = rewriteStatement(text, c, &s.rewrite, &error);
  // The rewriter's questions of the account are the first reads of a schema another connection
  // changed: where SQLite read it untrusted, it is read trusted and the text rewritten again.
  if (!rewritten && c.readSchemasTrustedAfter(error.sqliteCode)) {
    s.rewrite = Rewrite{};
    error = RewriteError{};
    rewritten = rewriteStatement(text, c, &s.rewrite, &error);
  }
  if (!rewritten) {
    if (error.sqliteCode != SQLITE_OK) {
      // The schema could not be read; the failure may have rolled back.
      c.catalog.afterStatement(nullptr, error.sqliteCode);
      return postSqlite(s.handle, c.db, error.sqliteCode);
    }
    return post(s.handle, error.state, error.native, error.message);
  }
  const Rewrite& rw = s.rewrite;
  s.names = namesOf(rw.tokens);
  // What the account gives the user now, before the handlers or the authorizer judge the text (a
  // call is judged where it runs: only a client procedure's body meets the authorizer); a text
  // refused as written needs none. A listing reads it at the version its cache is asked at.
  s.listing = deferred && ListingCache::keeps(rw);
  // A SELECT meets no handler and writes nothing before its prepare shows whether it writes at
  // all; one that writes leaves the shared read below, before it could step.
  if (rw.firstWord == "SELECT" && !rw.positioned) shared.begin();
  CatalogVersion::Version now = s.listing ? c.catalog.now(c) : CatalogVersion::Version{};
  if (int read = s.listing ? c.refreshAuthority(now) : c.refreshAuthority(); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  RETCODE handled = kSuccess;
  if (runStatementHandler(s, &handled)) {
    // Each handler changes a schema or the meta tables, or undid what it began.
    c.catalog.move();
    s.finalize();
    s.immediate = succeeded(handled);
    s.rowCount = 0;
    return handled;
  }
  if (s.listing) {
    if (const ListingCache::Answer* kept = c.listings.find(rw, now)) {
      s.columns = kept->columns;
      s.descriptionNumber = ++descriptionCounter_;
      s.prepared = true;
      return kSuccess;
    }
  }
  ClientCall call(c, &s.names);
  const char* tail = nullptr;
  int rc = SQLITE_ERROR;
  // A client's SELECT, INSERT, UPDATE or DELETE may be prepared from the connection's kept
  // statements; a listing's never, since its answers are the listing cache's. Only where the
  // authority's version covers every schema of the connection: a kept statement of an attached
  // schema that another connection changed would otherwise describe the columns it had. Never
  // the dictionary's describe of a table: its reads were judged as an administrator's, and a
  // client's statement of the same text taken from the cache would skip its own judgement.
  const bool keepable = !s.listing && c.versionCoversEverySchema() &&
                        !CatalogDescribeScope::open() && deferredText;
  ProgramDescription keptDescription;
  auto prepareSql = [&](const std::string& sql) {
    if (!keepable) return sqlite3_prepare_v2(c.db, sql.c_str(), -1, &s.stmt, &tail);
    s.keepable = true;
    s.preparedAt = c.authorityVersion();
    return c.keptStatements.prepare(c.db, sql, s.preparedAt, &s.stmt, &tail, &keptDescription);
  };
  // A kept statement is prepared from the text with its literals bound (literalparams.h), so
  // that texts differing only in those share it. A kept form that does not prepare leaves the
  // text as written to answer the failure; with the caches off every text runs as written.
  if (keepable && cachesEnabled() && settings().literalParameters &&
      !c.namesExpressionIndexed(rw.tokens)) {
    parameterizeLiterals(&s.rewrite);
  }
  // Nor where the statement reads a table with an index on an expression: SQLite matches such an
  // index only against the literal it was made with, so that a parameter would change the plan.
  // A kept form taken from the cache was prepared at the same version, and judged so then.
  auto prepareForm = [&](const std::string& kept, const std::string& sql) {
    if (!kept.empty()) {
      const bool viewReached = c.viewReached;
      c.readsExpressionIndex = false;
      if (int keptRc = prepareSql(kept); keptRc == SQLITE_OK && !c.readsExpressionIndex) {
        s.bindsLiterals = true;
        return keptRc;
      }
      sqlite3_finalize(s.stmt);
      s.stmt = nullptr;
      c.viewReached = viewReached;  // the text as written is judged as if alone
    }
    return prepareSql(sql);
  };
  if (deferred && !rw.trackedSql.empty()) {
    rc = prepareForm(rw.keptTrackedSql, rw.trackedSql);
    if (rc == SQLITE_OK && s.stmt != nullptr) {
      s.tracksRowid = true;
    } else {
      sqlite3_finalize(s.stmt);
      s.stmt = nullptr;
      s.bindsLiterals = false;
    }
  }
  if (!s.tracksRowid) rc = prepareForm(rw.keptSql, rw.sql);
  if (rc != SQLITE_OK && c.readSchemasTrustedAfter(rc)) rc = prepareForm(rw.keptSql, rw.sql);
  if (rc != SQLITE_OK) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    s.finalize();
    return posted;
  }
  if (!onlyBlanks(tail)) {
    s.finalize();
    return post(s.handle, "37000", 950011, "only one statement may be sent");
  }
  if (s.stmt == nullptr) {  // an empty text
    s.immediate = true;
    return kSuccess;
  }
  // A write begun inside a read begun before it fails at once where another connection holds the
  // write lock or committed since, rather than wait as one that begins its own transaction.
  if (!sqlite3_stmt_readonly(s.stmt)) shared.end();
  if (!takeDescription(s, std::move(keptDescription), c.authorityVersion()))
    describeProgram(s, c.authorityVersion());
  if (deferred) {
    s.prepared = true;
    return kSuccess;
  }
  // Immediate: runs to the end here and keeps no rows.
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) {
    s.finalize();
    return bound;
  }
  const int64_t changedBefore = sqlite3_total_changes64(c.db);
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
  }
  c.catalog.afterStatement(s.stmt, rc);
  if (rc != SQLITE_DONE) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    s.finalize();
    return posted;
  }
  int32_t changes = changesOf(c.db, changedBefore);
  s.finalize();
  s.immediate = true;
  s.rowCount = changes;
  return kSuccess;
}

void Engine::describeProgram(Statement& s, CatalogVersion::Version at, bool keysAtThatVersion) {
  const int count = sqlite3_column_count(s.stmt) - (s.tracksRowid ? 1 : 0);
  s.columns = describeColumns(*s.conn, s.stmt, count, s.rewrite.sql,
                              keysAtThatVersion ? &at : nullptr);
  s.describedAt = std::move(at);
  s.describedPrograms = sqlite3_stmt_status(s.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  s.describedInRequest = currentRequest();
  s.descriptionNumber = ++descriptionCounter_;
}

// A kept program's description holds for the texts that share the program, since their select
// lists are alike (literals are bound elsewhere only), while SQLite has not prepared it again.
bool Engine::takeDescription(Statement& s, ProgramDescription kept, CatalogVersion::Version at) {
  if (kept.number == 0 || kept.tracksRowid != s.tracksRowid ||
      kept.programs != sqlite3_stmt_status(s.stmt, SQLITE_STMTSTATUS_REPREPARE, 0)) {
    return false;
  }
  s.columns = std::move(kept.columns);
  s.describedAt = std::move(at);
  s.describedPrograms = kept.programs;
  s.describedInRequest = currentRequest();
  s.descriptionNumber = kept.number;
  return true;
}

RETCODE Engine::describeWhereMoved(Statement& s, const CatalogVersion::Version& now,
                                   bool stepped) {
  s.describedInRequest = currentRequest();
  // A program just stepped is the one SQLite prepared for the tables as they are: it was
  // described unless SQLite prepared it again since. One not stepped is prepared again where
  // the version moved, since SQLite would.
  const bool reprepared =
      sqlite3_stmt_status(s.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != s.describedPrograms;
  const bool moved = reprepared || (!stepped && (s.describedAt.empty() || now != s.describedAt));
  if (!moved) return kSuccess;
  if (!stepped) {
    // SQLite prepares a program again only at its step; a statement not stepped since the change
    // is prepared again here, judged as its step would be.
    Connection& c = *s.conn;
    ClientCall call(c, &s.names);
    sqlite3_stmt* current = nullptr;
    const int rc = sqlite3_prepare_v2(c.db, sqlite3_sql(s.stmt), -1, &current, nullptr);
    if (rc != SQLITE_OK || current == nullptr) {
      sqlite3_finalize(current);
      return postSqlite(s.handle, c.db, rc == SQLITE_OK ? SQLITE_ERROR : rc);
    }
    sqlite3_finalize(s.stmt);
    s.stmt = current;
    if (s.keepable) s.preparedAt = c.authorityVersion();
  }
  // The version read for the execute serves the description's key questions too: a statement
  // described again reads no version beside the execute's own.
  describeProgram(s, now, true);
  return kSuccess;
}

RETCODE Engine::describeCurrent(Statement& s) {
  // A running statement is described as it runs; a statement found current in this request (its
  // prepare, its execute) is current still, the version being the request's.
  if (!s.prepared || s.stmt == nullptr || s.hasResult || s.isCall || s.listing ||
      sqlite3_column_count(s.stmt) == 0)
    return kSuccess;
  const uint64_t request = currentRequest();
  if (request != 0 && s.describedInRequest == request) return kSuccess;
  Connection& c = *s.conn;
  const CatalogVersion::Version now = c.catalog.now(c);
  if (int read = c.refreshAuthority(now); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  return describeWhereMoved(s, now, false);
}

RETCODE Engine::descriptionNumber(HSTMT stmt, uint64_t* number) {
  Statement& s = *statement(stmt);
  const RETCODE rc = describeCurrent(s);
  *number = s.descriptionNumber;
  return rc;
}

RETCODE Engine::bindInputs(Statement& s) {
  sqlite3_clear_bindings(s.stmt);
  for (int k = 1; k <= s.rewrite.markerCount; ++k) {
    auto found = s.bindings.find(static_cast<int16_t>(k));
    if (found == s.bindings.end()) {
      return post(s.handle, "07001", 950021, "a parameter marker has no value");
    }
    if (found->second.paramType == kParamOutput) continue;
    RETCODE rc = bindValue(s, s.stmt, k, found->second);
    if (rc != kSuccess) return rc;
  }
  int index = s.rewrite.markerCount;
  for (const std::string& value : s.rewrite.engineArgs) {
    const int rc = sqlite3_bind_text(s.stmt, ++index, value.data(),
                                     static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return postSqlite(s.handle, s.conn->db, rc);
  }
  if (!s.bindsLiterals) return kSuccess;
  for (const LiteralArg& arg : s.rewrite.literalArgs) {
    const int rc = arg.integer ? sqlite3_bind_int64(s.stmt, ++index, arg.value)
                               : sqlite3_bind_text(s.stmt, ++index, arg.text.data(),
                                                   static_cast<int>(arg.text.size()),
                                                   SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return postSqlite(s.handle, s.conn->db, rc);
  }
  return kSuccess;
}

namespace {

void markUnsetOutputs(Statement& s) {
  for (auto& [number, binding] : s.bindings) {
    if (number <= s.rewrite.markerCount && binding.paramType == kParamOutput &&
        binding.indicator != nullptr) {
      *binding.indicator = kNoTotal;
    }
  }
}

}  // namespace

RETCODE Engine::execute(HSTMT stmt) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->closeResult(); });
  return executeStatement(*statement(stmt));
}

RETCODE Engine::executeStatement(Statement& s, bool judged) {
  if (!s.prepared) return post(s.handle, "S1010", kNativeSequence, "function sequence error");
  s.closeResult();
  if (s.isCall) return executeCall(s);
  if (s.listing) return executeListing(s, judged);
  Connection& c = *s.conn;
  // A statement that writes nothing steps in the read transaction its version read began. Not
  // one that writes: in a read begun before it, a write fails at once where another connection
  // committed since or holds the write lock (SQLite waits only in a transaction it begins
  // itself), and a read held through the write's commit holds back the checkpoint that commit
  // runs, so that the log would never start again from its beginning. The probes are reset as
  // the call returns, after a failure's message was read: a reset clears SQLite's.
  CatalogVersion::SharedRead shared(
      c.catalog, !judged && !s.rewrite.positioned && sqlite3_stmt_readonly(s.stmt) != 0);
  // Every execution is judged on what the account gives now: where that changed, the statement
  // is prepared again under the authorizer at its step below. The one version read of the
  // execution serves the description too; a text run as it is prepared was described at the
  // version its prepare read.
  CatalogVersion::Version read;
  if (!judged) read = c.catalog.now(c);
  const CatalogVersion::Version& now = judged ? s.describedAt : read;
  if (int refused = judged ? SQLITE_OK : c.refreshAuthority(now); refused != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, refused);
  }
  if (s.rewrite.positioned) return executePositioned(s);
  ClientCall call(c, &s.names);
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) return bound;
  const int64_t changedBefore = sqlite3_total_changes64(c.db);
  int rc = sqlite3_step(s.stmt);
  // SQLite prepares the statement again at its step after a schema change; where it read the
  // schema untrusted for that, the schema is read trusted and the step made once more.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && c.readSchemasTrustedAfter(rc)) {
    sqlite3_reset(s.stmt);
    rc = sqlite3_step(s.stmt);
  }
  s.stepped(rc);
  c.catalog.afterStatement(s.stmt, rc);
  markUnsetOutputs(s);
  // SQLite ran the program as it prepared it for the tables now: the answer is described so.
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) describeWhereMoved(s, now, true);
  if (rc == SQLITE_ROW) {
    s.hasResult = true;
    s.rowPending = true;
    s.rowCount = -1;
    return kSuccess;
  }
  if (rc != SQLITE_DONE) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    sqlite3_reset(s.stmt);
    return posted;
  }
  if (sqlite3_column_count(s.stmt) > 0) {
    s.hasResult = true;
    s.done = true;
    s.rowCount = -1;
  } else {
    s.rowCount = changesOf(c.db, changedBefore);
  }
  return kSuccess;
}

void Engine::handOutRows(Statement& s, std::shared_ptr<const BufferedRows> rows) {
  s.sharedRows = std::move(rows);
  s.useBuffer = true;
  s.bufferNext = 0;
  s.hasResult = true;
  s.rowCount = -1;
}

RETCODE Engine::executeListing(Statement& s, bool judged) {
  Connection& c = *s.conn;
  CatalogVersion::Version now = c.catalog.now(c);
  if (int read = judged ? SQLITE_OK : c.refreshAuthority(now); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  if (const ListingCache::Answer* kept = c.listings.find(s.rewrite, now)) {
    handOutRows(s, kept->rows);
    return kSuccess;
  }
  ClientCall call(c, &s.names);
  if (s.stmt == nullptr) {
    int prepared = sqlite3_prepare_v2(c.db, s.rewrite.sql.c_str(), -1, &s.stmt, nullptr);
    if (prepared != SQLITE_OK) return postSqlite(s.handle, c.db, prepared);
    describeProgram(s, now);
  }
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) return bound;
  return readListing(s, sqlite3_step(s.stmt), std::move(now));
}

// Reads a listing to its end, keeps it in the connection's cache and hands it out from there;
// `rc` is the first step's code.
RETCODE Engine::readListing(Statement& s, int rc, CatalogVersion::Version at) {
  Connection& c = *s.conn;
  auto rows = std::make_shared<BufferedRows>();
  const int count = static_cast<int>(s.columns.size());
  for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
    rows->push_back(rowOf(s.stmt, count));
  }
  c.catalog.afterStatement(s.stmt, rc);
  if (rc != SQLITE_DONE) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    sqlite3_reset(s.stmt);
    return posted;
  }
  sqlite3_reset(s.stmt);
  if (sqlite3_stmt_readonly(s.stmt)) c.listings.store(s.rewrite, std::move(at), {s.columns, rows});
  handOutRows(s, std::move(rows));
  return kSuccess;
}

RETCODE Engine::executePositioned(Statement& s) {
  Connection& c = *s.conn;
  const Rewrite& rw = s.rewrite;
  auto standsOnTarget = [&](const Statement& other) {
    if (&other == &s || other.conn != &c || !other.currentRowid()) {
      return false;
    }
    int hidden = static_cast<int>(other.columns.size());
    const char* table = sqlite3_column_table_name(other.stmt, hidden);
    const char* db = sqlite3_column_database_name(other.stmt, hidden);
    return table != nullptr && db != nullptr && sameNameIgnoringCase(table, rw.targetTable) &&
           sameNameIgnoringCase(db, rw.targetDb);
  };
  Statement* chosen = nullptr;
  auto name = c.cursorNames.find(rw.cursorName);
  Statement* bound = name == c.cursorNames.end() ? nullptr : statement(name->second);
  if (bound != nullptr) {
    if (!standsOnTarget(*bound)) return post(s.handle, "24000", 950031, "the cursor is not on a row");
    chosen = bound;
  } else {
    std::vector<Statement*> candidates;
    bool moved = false;  // a cursor stands on a row its description does not name
    for (HSTMT h : c.statements) {
      Statement* other = statement(h);
      if (other == nullptr) continue;
      if (standsOnTarget(*other)) candidates.push_back(other);
      else if (other != &s && other->onRow && other->tracksRowid &&
               other->programWidth() != static_cast<int>(other->columns.size()) + 1)
        moved = true;
    }
    if (candidates.empty() && moved) {
      return post(s.handle, "24000", 950031, "the cursor's columns moved since it fetched");
    }
    std::vector<Statement*> forUpdate;
    for (Statement* candidate : candidates) {
      if (candidate->rewrite.forUpdate) forUpdate.push_back(candidate);
    }
    if (candidates.size() == 1) chosen = candidates[0];
    else if (forUpdate.size() == 1) chosen = forUpdate[0];
    if (chosen == nullptr) return post(s.handle, "34000", 950030, "no single cursor stands on a row");
  }
  // The chosen cursor's remaining rows are read first, so that the change cannot disturb its scan.
  if (!chosen->useBuffer) {
    int width = sqlite3_column_count(chosen->stmt);
    auto readRow = [&]() { return rowOf(chosen->stmt, width); };
    chosen->buffer.push_back(readRow());
    ClientCall call(c, &chosen->names);
    int rc;
    while ((rc = sqlite3_step(chosen->stmt)) == SQLITE_ROW) chosen->buffer.push_back(readRow());
    chosen->stepped(rc);
    c.catalog.afterStatement(chosen->stmt, rc);
    if (rc != SQLITE_DONE) return postSqlite(s.handle, c.db, rc);
    chosen->useBuffer = true;
    chosen->bufferNext = 1;
  }
  c.cursorNames[rw.cursorName] = chosen->handle;
  const int64_t rowid = *chosen->currentRowid();
  ClientCall call(c, &s.names);
  RETCODE boundRc = bindInputs(s);
  if (boundRc != kSuccess) return boundRc;
  sqlite3_bind_int64(s.stmt, rw.rowidParam, rowid);
  int rc = sqlite3_step(s.stmt);
  s.stepped(rc);
  c.catalog.afterStatement(s.stmt, rc);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    sqlite3_reset(s.stmt);
    return posted;
  }
  sqlite3_reset(s.stmt);
  s.rowCount = sqlite3_changes(c.db);
  if (s.rowCount == 0) {
    return post(s.handle, "01S03", 950032, "the positioned statement changed no row",
                kSuccessWithInfo);
  }
  return kSuccess;
}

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

RETCODE Engine::rowCount(HSTMT stmt, int32_t* count) {
  if (count != nullptr) *count = statement(stmt)->rowCount;
  return kSuccess;
}

RETCODE Engine::numResultCols(HSTMT stmt, int16_t* count) {
  Statement* s = statement(stmt);
  const RETCODE rc = describeCurrent(*s);
  if (count != nullptr) *count = static_cast<int16_t>(s->prepared ? s->columns.size() : 0);
  return rc;
}

RETCODE Engine::describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                            int16_t* nameLength, int16_t* sqlType, uint32_t* precision,
                            int16_t* scale, int16_t* nullable) {
  Statement* s = statement(stmt);
  if (column < 1 || static_cast<size_t>(column) > s->columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  const ColumnDesc& d = s->columns[static_cast<size_t>(column) - 1];
  bool whole = putText16(d.name, name, nameMax, nameLength);
  if (sqlType != nullptr) *sqlType = d.sqlType;
  if (precision != nullptr) *precision = d.precision;
  if (scale != nullptr) *scale = d.scale;
  if (nullable != nullptr) *nullable = d.nullable;
  if (!whole) return post(stmt, "01004", 950070, "data truncated", kSuccessWithInfo);
  return kSuccess;
}

RETCODE Engine::colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                              int16_t textMax, int16_t* textLength, int32_t* number) {
  Statement* s = statement(stmt);
  if (attribute < kColCount || attribute > kColLabel) {
    return post(stmt, "S1091", 950012, "invalid column attribute");
  }
  if (attribute == kColCount) {
    if (number != nullptr) *number = static_cast<int32_t>(s->columns.size());
    return kSuccess;
  }
  if (column < 1 || static_cast<size_t>(column) > s->columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  const ColumnDesc& d = s->columns[static_cast<size_t>(column) - 1];
  std::string_view value;
  bool isText = true;
  int32_t n = 0;
  switch (attribute) {
    case kColName:
    case kColLabel: value = d.name; break;
    case kColTypeName: value = d.typeName; break;
    case kColTableName: value = d.table; break;
    case kColOwnerName:
    case kColQualifierName: value = ""; break;
    default: isText = false;
  }
  if (isText) {
    bool whole = putText16(value, text, textMax, textLength);
    if (!whole) return post(stmt, "01004", 950070, "data truncated", kSuccessWithInfo);
    return kSuccess;
  }
  bool characters = d.sqlType == kSqlChar || d.sqlType == kSqlVarchar;
  switch (attribute) {
    case kColType: n = d.sqlType; break;
    case kColLength: n = d.length; break;
    case kColPrecision: n = static_cast<int32_t>(d.precision); break;
    case kColScale: n = d.scale; break;
    case kColDisplaySize: n = d.display; break;
    case kColNullable: n = d.nullable; break;
    case kColUnsigned:
      n = characters || d.sqlType == kSqlDate || d.sqlType == kSqlTime ||
                  d.sqlType == kSqlTimestamp
              ? 1
              : 0;
      break;
    case kColMoney: n = 0; break;
    case kColUpdatable: n = d.updatable ? 1 : 0; break;
    case kColAutoIncrement: n = d.autoIncrement ? 1 : 0; break;
    case kColCaseSensitive: n = characters ? 1 : 0; break;
    case kColSearchable: n = characters ? 3 : 2; break;
    default: break;
  }
  if (number != nullptr) *number = n;
  return kSuccess;
}

RETCODE Engine::fetch(HSTMT stmt) {
  Statement& s = *statement(stmt);
  if (!s.hasResult) return post(stmt, "24000", 950042, "no result set");
  // The row's read offsets have their room before the row is stepped to: a fetch that fails
  // for memory has moved nothing, and its retry delivers the same row.
  s.readOffset.reserve(s.columns.size());
  s.onRow = false;
  bool row = false;
  if (s.useBuffer) {
    row = s.bufferNext < s.rows().size();
    ++s.bufferNext;
  } else if (s.rowPending) {
    s.rowPending = false;
    row = true;
  } else if (!s.done) {
    ClientCall call(*s.conn, &s.names);
    int rc = sqlite3_step(s.stmt);
    s.stepped(rc);
    s.conn->catalog.afterStatement(s.stmt, rc);
    if (rc == SQLITE_ROW) {
      row = true;
    } else if (rc != SQLITE_DONE) {
      s.done = true;
      return postSqlite(stmt, s.conn->db, rc);
    }
  }
  if (!row) {
    s.done = true;
    return kNoData;
  }
  s.onRow = true;
  s.readOffset.assign(s.columns.size(), -1);
  s.fetchNumber = nextFetchNumber();
  return kSuccess;
}

RETCODE Engine::getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer,
                        int32_t bufferLength, int32_t* indicator) {
  Statement& s = *statement(stmt);
  if (!s.onRow) return post(stmt, "24000", 950042, "the statement is not on a row");
  if (column < 1 || static_cast<size_t>(column) > s.columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  if (bufferLength < 0) return post(stmt, "S1090", 950009, "invalid buffer length");
  return getColumnData(s, column - 1, cType, buffer, bufferLength, indicator);
}

namespace {

RETCODE putInfoNumber(int16_t value, void* buffer, int16_t max, int16_t* length) {
  if (length != nullptr) *length = 2;
  if (buffer != nullptr && max >= 2) std::memcpy(buffer, &value, 2);
  return kSuccess;
}

RETCODE putInfoText(HDBC dbc, std::string_view value, void* buffer, int16_t max,
                    int16_t* length) {
  if (!putText16(value, static_cast<char*>(buffer), max, length)) {
    return post(dbc, "01004", 950070, "data truncated", kSuccessWithInfo);
  }
  return kSuccess;
}

}  // namespace

RETCODE Engine::getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                        int16_t* length) {
  Connection* c = connection(dbc);
  switch (infoType) {
    case 1: return putInfoNumber(0, buffer, bufferMax, length);
    case 34:
    case 35: return putInfoNumber(128, buffer, bufferMax, length);
    case 41: return putInfoText(dbc, ".", buffer, bufferMax, length);
    case 1013: return putInfoText(dbc, "1.0", buffer, bufferMax, length);
    case 1014: return putInfoText(dbc, "SQLITE", buffer, bufferMax, length);
    case 1015:
      return putInfoText(dbc, std::string(sqlite3_libversion()).substr(0, 9), buffer, bufferMax,
                         length);
    case 1016: return putInfoText(dbc, c->nls.substr(0, 9), buffer, bufferMax, length);
    case 1017: return putInfoText(dbc, c->loc.substr(0, 9), buffer, bufferMax, length);
    case 1018: return putInfoText(dbc, std::to_string(c->isolation), buffer, bufferMax, length);
    default: return post(dbc, "S1096", 950080, "unknown information type");
  }
}

RETCODE Engine::transactOne(Connection& c, int16_t type) {
  int32_t target = c.handle;
  if (!c.connected()) return post(target, "08003", 950040, "the connection is not open");
  bool open = c.inTransaction();
  const char* sql = nullptr;
  switch (type) {
    case kBegin:
      if (!open) sql = c.isolation >= 4 ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
      break;
    case kCommit:
      if (open) sql = "COMMIT";
      break;
    case kRollback:
      if (open) sql = "ROLLBACK";
      break;
    default: return post(target, "S1009", 950005, "unknown transaction type");
  }
  if (sql == nullptr) return kSuccess;
  if (type == kRollback) {
    // ROLLBACK aborts running reads; their result sets end here.
    for (HSTMT h : c.statements) {
      if (Statement* s = statement(h)) s->closeResult();
    }
  }
  int rc = execSql(c.db, sql);
  // A rollback puts the schema versions back, and a failed COMMIT may have rolled back.
  if (type == kRollback || rc != SQLITE_OK) c.catalog.move();
  if (rc != SQLITE_OK) return postSqlite(target, c.db, rc);
  return kSuccess;
}

RETCODE Engine::transact(HENV env, HDBC dbc, int16_t type) {
  if (dbc != kNullHandle) return transactOne(*connection(dbc), type);
  RETCODE worst = kSuccess;
  for (auto& [handle, c] : connections_) {
    if (c->env != env || !c->connected()) continue;
    RETCODE rc = transactOne(*c, type);
    if (rc == kError) {
      // The record belongs to the environment the call named.
      DiagRecord record;
      while (diagnostics().take(handle, &record)) diagnostics().post(env, record);
      worst = kError;
    }
  }
  return worst;
}

RETCODE Engine::disconnect(HDBC dbc) {
  Connection* c = connection(dbc);
  if (!c->connected()) return post(dbc, "08003", 950040, "the connection is not open");
  if (c->inTransaction()) return post(dbc, "25000", 950041, "a transaction is open");
  // One by one without a copy of the set: nothing here needs memory, so no failure leaves the
  // connection half closed.
  while (!c->statements.empty()) dropStatement(*c->statements.begin());
  c->close();
  return kSuccess;
}

RETCODE Engine::freeConnect(HDBC dbc) {
  Connection* c = connection(dbc);
  while (!c->statements.empty()) dropStatement(*c->statements.begin());
  c->close();
  connections_.erase(dbc);
  return kSuccess;
}

RETCODE Engine::freeEnv(HENV env) {
  std::vector<HDBC> owned;
  for (auto& [handle, c] : connections_) {
    if (c->env == env) owned.push_back(handle);
  }
  for (HDBC dbc : owned) freeConnect(dbc);
  envs_.erase(env);
  return kSuccess;
}

}  // namespace engine

namespace {

AdminResult loadScript(const std::string& root, const std::string& name, std::string_view sql,
                       const std::string& schema) {
  if (!schema.empty()) {
    return AdminResult::failure("the quendrix dialect loads into the own schema only");
  }
  std::vector<Token> tokens;
  RewriteError error;
  if (!tokenize(sql, &tokens, &error)) return AdminResult::failure(error.message);
  EngineSettings settings;
  settings.root = root;
  engine::Engine engine(settings);
  constexpr HENV kEnv = -100;
  constexpr HDBC kDbc = -101;
  constexpr HSTMT kStmt = -102;
  engine.allocEnv(kEnv);
  engine.allocConnect(kEnv, kDbc);
  engine::Connection* c = engine.connection(kDbc);
  // The loader is the administrator and needs no login.
  c->trustedLoader = true;
  RETCODE rc = c->connect(name, nullptr, {});
  if (rc != kSuccess) {
    DiagRecord record;
    diagnostics().take(kDbc, &record);
    diagnostics().clear(kDbc);
    return AdminResult::failure("cannot connect: " + record.message);
  }
  engine.allocStmt(kDbc, kStmt);
  engine.transact(kEnv, kDbc, kBegin);
  size_t start = 0;
  for (size_t i = 0; i <= tokens.size(); ++i) {
    bool end = i == tokens.size();
    if (!end && !(tokens[i].kind == Token::Kind::Punct && tokens[i].text == ";" &&
                  tokens[i].depth == 0)) {
      continue;
    }
    size_t from = start < tokens.size() ? tokens[start].offset : sql.size();
    size_t to = end ? sql.size() : tokens[i].offset;
    start = i + 1;
    std::string_view text = sql.substr(from, to - from);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    RETCODE ran = engine.execDirect(kStmt, text.data(), static_cast<int32_t>(text.size()));
    if (ran == kError) {
      DiagRecord record;
      diagnostics().take(kStmt, &record);
      diagnostics().clear(kStmt);
      engine.transact(kEnv, kDbc, kRollback);
      return AdminResult::failure(record.state + ": " + record.message);
    }
    diagnostics().clear(kStmt);
  }
  if (engine.transact(kEnv, kDbc, kCommit) != kSuccess) {
    diagnostics().clear(kDbc);
    return AdminResult::failure("commit failed");
  }
  return AdminResult::success();
}

}  // namespace

// The loader calls the engine's methods itself, past the interface's guard.
AdminResult loadThroughEngine(const std::string& root, const std::string& name,
                              std::string_view sql, const std::string& schema) {
  try {
    return loadScript(root, name, sql, schema);
  } catch (const std::bad_alloc&) {
    return AdminResult::failure("out of memory");
  }
}

}  // namespace qbx
