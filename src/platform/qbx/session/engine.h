#pragma once

// The database engine: the back end that keeps accounts on disk in SQLite databases and runs
// the server's dialect on them. The one header of the engine that the layers above it include to
// make and configure it; its inner classes have headers of their own.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/interface/backend.h"

namespace qbx {

// One call of a procedure written in C++: the arguments as text (nullopt for NULL and for an
// output marker), and what the procedure answers.
struct NativeProcedureCall {
  std::vector<std::optional<std::string>> arguments;
  // By argument position from 1: the value an output or in-out marker receives (nullopt NULL).
  // A marker the procedure leaves out reads as "nothing returned", an in-out one keeps its input.
  std::map<int, std::optional<std::string>> outputs;
  int32_t rowCount = 0;
  // A failure: the SQLSTATE and message of its record.
  std::string failState;
  std::string failMessage;
};
using NativeProcedure = std::function<void(NativeProcedureCall&)>;

// How long a request waits in all for another connection's lock, unless told otherwise.
inline constexpr int32_t kDefaultBusyTimeoutMs = 10 * 1000;

// QBX_BUSY_TIMEOUT_MS when it holds a number of milliseconds from 0 on, else the default: read
// once, where the process chooses its back end.
int32_t busyTimeoutFromEnvironment();
// False where QBX_LITERAL_PARAMETERS is "0"; read once, with the busy time-out.
bool literalParametersFromEnvironment();

struct EngineSettings {
  std::string root;                // where the accounts lie; empty: the working directory
  int32_t timeBoundMs = 5 * 60 * 1000;  // a client statement's call is interrupted past this
  int32_t busyTimeoutMs = kDefaultBusyTimeoutMs;
  // Whether a kept statement may bind a client's literals as parameters (literalparams.h); off,
  // every text is prepared and kept as written. For the benchmark that sets one beside the other.
  bool literalParameters = true;
  // Procedures called as CALL "name", looked up before the account's own; for tests that need
  // a procedure with outputs, which an SQL body cannot set.
  std::map<std::string, NativeProcedure> procedures;
};

std::unique_ptr<Backend> makeEngine(EngineSettings settings);

}  // namespace qbx
