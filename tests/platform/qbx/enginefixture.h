#pragma once

// An account in a temporary root with the engine installed, and small helpers that drive it
// through the QBX functions only.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/engine.h"
#include "qbxfixture.h"

namespace qbx {

struct Diag {
  std::string state;
  int32_t native = 0;
  std::string message;
};

class EngineTest : public TempRoot {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the account ACCT with the administrator "admin" (password "pw") and runs `setup`
  // (SQLite's dialect) in it.
  void makeAccount(const std::string& setup, LoginMode login = LoginMode::Required);
  std::unique_ptr<Account> openAccount();
  // A new connection logged in as admin; -1 on failure.
  HDBC connect(const std::string& user = "admin", const std::string& password = "pw");
  HSTMT statement(HDBC dbc = kNullHandle);

  // Runs a text with SQLExecDirect; answers its return code.
  RETCODE exec(const std::string& sql, HSTMT stmt = kNullHandle);
  // Runs a query and reads every column of every row as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql, HSTMT stmt = kNullHandle);
  // Every record of the handle SQLError reads for these arguments.
  std::vector<Diag> errors(HENV env, HDBC dbc, HSTMT stmt);
  std::string firstState(HSTMT stmt);
  // Nullable and auto-increment of column 1 of `sql` as prepared.
  std::pair<int32_t, int32_t> firstColumnKeyShape(const std::string& sql);
  std::string firstDbcState(HDBC dbc);

  HENV env_ = kNullHandle;
  HDBC dbc_ = kNullHandle;
  HSTMT stmt_ = kNullHandle;
};

}  // namespace qbx
