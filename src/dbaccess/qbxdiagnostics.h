// Turning a QBX call's return code and diagnostic records into a status: the one place that
// decides which SQLSTATE becomes which message, severity and number, and tells a failed login
// from a missing RPC daemon or an unknown account.
#pragma once

#include <cstdint>

#include "object/status.h"
#include "platform/qbx/qbx.h"

class Text;

// One row of the SQLSTATE table.
struct SqlStateStatus {
  const char* state;
  uint32_t code;
  const char* message;
};

// The SQLSTATE table, in its order; the lookup compares whole five-character states.
const SqlStateStatus* findSqlState(const char* state);

// The database name that the account and login messages show. The capsule sets it to its
// account name when it is made and clears it (null) when it ends; one capsule per process.
void setDiagnosticDatabaseName(Text* name);

// Folds the diagnostics of a checked call into `held` (whose reference it takes over) and
// answers the new held status (a reference for the caller), or null for none. `returnCode` is
// set to 0 once the diagnostics are read. A non-zero trace level writes each step to standard
// error. `stmt` is kNullHandle for connection-level calls.
Status* mapQbxResult(const char* label, int32_t& returnCode, Status* held, qbx::HENV env,
                     qbx::HDBC dbc, qbx::HSTMT stmt, int32_t traceLevel);
