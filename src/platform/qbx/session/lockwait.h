#pragma once

// How long a connection waits for another connection's lock, within the budget of the server's
// current request. A header of its own because the request's bounds come from above the engine
// (beginRequest) and every connection installs its wait at the login.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

namespace qbx::engine {

// The number of the server's current request (beginRequest); 0 where nothing numbers them.
uint64_t currentRequest();

// How long the connection waits for another connection's lock: SQLite's busy handler, with the
// busy time-out for each request of the server's client in all (beginRequest), so that a request
// whose version reads, listings and statement meet the same lock waits it once; without
// numbered requests each wait has its own.
class LockWait {
 public:
  LockWait() = default;
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Installed as the login opens the account, which is one wait of its own: its waits share one
  // time-out until loggedIn().
  void install(sqlite3* db, int32_t timeoutMs);
  void loggedIn() { login_ = false; }

 private:
  static int busy(void* self, int attempts);
  // Sleeps a step and answers true while the request's wait has time left.
  bool waitMore(int attempts);
  std::chrono::milliseconds timeout_{0};
  uint64_t request_ = 0;
  std::chrono::steady_clock::duration waited_{};
  bool login_ = false;
};

}  // namespace qbx::engine
