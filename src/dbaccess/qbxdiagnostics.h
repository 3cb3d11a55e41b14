// Turning a QBX call's return code and diagnostic records into a status: the one place that
// decides which SQLSTATE becomes which message, severity and number, and tells a failed login
// from a missing RPC daemon or an unknown account.
#pragma once

#include <cstdint>

#include "object/status.h"
#include "platform/qbx/interface/qbx.h"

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

// The statuses both readers of diagnostics make: the capsule's and the cursor's.
// "($01$)The Quendrix Call Interface has responded in a completly unexpected manner."
Status* unexpectedQbxResponse();
// The FATAL login refusal, naming the database by at most its last 63 characters.
Status* loginRefusedStatus(const char* databaseName, int32_t native);
// A record whose SQLSTATE has no row: the error (or, for a call that returned 1, the warning)
// made from the call's label, the state, the native code and the message.
Status* fallbackQbxStatus(bool isError, const char* label, const char* state, int32_t native,
                          const char* text);

// Another writer's lock, met anywhere in a request (the client's statement, the dictionary's own
// procedures and probes), is the one status the client retries on: "Serialization failure." for a
// record of SQLSTATE 40001, null for any other state; and whether a status is that failure.
Status* lockConflictStatus(const char* state, int32_t native);
bool isLockConflict(const Status* status);

// The trace's lines of an engine's record and of a status made from records: the engine's
// message repeats names a client chose, so its control bytes show as \xNN and it keeps its line.
void traceQbxRecord(const char* state, int32_t native, const char* message);
void traceStatus(const Status& status);

// Folds the diagnostics of a checked call into `held` (whose reference it takes over) and
// answers the new held status (a reference for the caller), or null for none. `returnCode` is
// set to 0 once the diagnostics are read. A non-zero trace level writes each step to standard
// error. `stmt` is kNullHandle for connection-level calls.
Status* mapQbxResult(const char* label, int32_t& returnCode, Status* held, qbx::HENV env,
                     qbx::HDBC dbc, qbx::HSTMT stmt, int32_t traceLevel);
