// The engine back end's own calls: its environments, connections and statement handles, the
// connection's options, connect, Transact and disconnect, and the catalog version the caches
// above compare. Every stage of a client's statement has its file in pipeline/.

#include "platform/qbx/session/engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/qbx/interface/backend.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/callundo.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/session/lockwait.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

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

Engine::Engine(EngineSettings settings) : settings_(std::move(settings)) {
  CatalogVersion::numberRequestsBy(currentRequest);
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

bool Engine::catalogVersion(HDBC dbc, std::vector<int64_t>* version) {
  Connection* c = connection(dbc);
  if (c == nullptr || c->db == nullptr) return false;
  // Read with the caches switched off too: the read begins the request's one moment. A version
  // not read whole is no version at all to the caches above: they keep nothing at it and forget
  // nothing for it.
  std::vector<int64_t> now;
  if (!c->catalog.readWhole(*c, &now) || !cachesEnabled()) return false;
  *version = std::move(now);
  return true;
}

void Engine::openMoment(HDBC dbc) {
  Connection* c = connection(dbc);
  if (c == nullptr || c->db == nullptr) return;
  // The first whole version read of a numbered request leaves its read standing: the moment.
  // One not read whole opens none, and the request's later reads try again.
  std::vector<int64_t> ignored;
  c->catalog.readWhole(*c, &ignored);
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

RETCODE Engine::transactOne(Connection& c, int16_t type) {
  int32_t target = c.handle;
  if (!c.connected()) return post(target, "08003", 950040, "the connection is not open");
  if (type != kBegin && type != kCommit && type != kRollback) {
    return post(target, "S1009", 950005, "unknown transaction type");
  }
  // BEGIN in the client's transaction, and COMMIT or ROLLBACK outside it, have no effect.
  if ((type == kBegin) == c.transaction.clientOwns()) return kSuccess;
  atTransactionBoundary(c);
  int rc = SQLITE_OK;
  if (type == kBegin) {
    rc = c.transaction.beginClient(c.isolation >= 4);
  } else if (type == kCommit) {
    rc = c.transaction.commitClient();
  } else {
    // ROLLBACK aborts running reads; their result sets end here.
    for (HSTMT h : c.statements) {
      if (Statement* s = statement(h)) s->closeResult();
    }
    rc = c.transaction.rollBackClient();
  }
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
  if (c->transaction.clientOwns()) return post(dbc, "25000", 950041, "a transaction is open");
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

}  // namespace qbx
