#pragma once

// The database engine: the back end that keeps accounts on disk in SQLite databases and runs
// the server's dialect on them.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qbx/backend.h"

namespace qbx {

struct EngineSettings {
  std::string root;                // where the accounts lie; empty: the working directory
  int32_t timeBoundMs = 5 * 60 * 1000;  // a client statement's call is interrupted past this
  int32_t busyTimeoutMs = 10 * 1000;
};

std::unique_ptr<Backend> makeEngine(EngineSettings settings);

}  // namespace qbx
