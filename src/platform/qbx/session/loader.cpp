// The loader of a script in the server's dialect into an account, which the administration tool
// runs: the engine's own session on the account, as its administrator, one statement after
// another in one transaction. A file of its own because it drives the engine from outside the
// call interface. A script in SQLite's own dialect is loaded past the engine, straight into the
// account's database (accounts/accountloader.cpp).

#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/backend.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/tokens.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/engine.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx {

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
