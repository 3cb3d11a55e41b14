// How long a connection waits for another connection's lock: SQLite's busy handler, with one
// budget of the busy time-out for each request of the server's client, so that a request whose
// version reads, listings and statement all meet the same lock waits the time-out once, not once
// for each. A file of its own because the request's bounds come from above the engine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/engine.h"
#include "platform/qbx/session/lockwait.h"
#include "platform/qbx/session/transactionstate.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx {

namespace {

// 0 until the server numbers its requests.
std::atomic<uint64_t> requestCount{0};

}  // namespace

void beginRequest() {
  endRequest();
  requestCount.fetch_add(1, std::memory_order_relaxed);
}
void endRequest() {
  engine::CatalogVersion::endRequest();
  engine::TransactionState::endRequest();
}
void forgetRequests() {
  endRequest();
  requestCount.store(0, std::memory_order_relaxed);
}

namespace engine {

uint64_t currentRequest() { return requestCount.load(std::memory_order_relaxed); }

namespace {

// SQLite's own steps between tries: short at first, so that a lock held briefly costs little.
constexpr std::chrono::milliseconds kSteps[] = {
    std::chrono::milliseconds(1),  std::chrono::milliseconds(2),  std::chrono::milliseconds(5),
    std::chrono::milliseconds(10), std::chrono::milliseconds(15), std::chrono::milliseconds(20),
    std::chrono::milliseconds(25), std::chrono::milliseconds(25), std::chrono::milliseconds(25),
    std::chrono::milliseconds(50), std::chrono::milliseconds(50), std::chrono::milliseconds(100)};

std::chrono::milliseconds stepAfter(int attempts) {
  constexpr int kLast = static_cast<int>(std::size(kSteps)) - 1;
  return kSteps[attempts < kLast ? attempts : kLast];
}

}  // namespace

void LockWait::install(sqlite3* db, int32_t timeoutMs) {
  timeout_ = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  request_ = currentRequest();
  waited_ = {};
  login_ = true;
  sqlite3_busy_handler(db, &LockWait::busy, this);
}

int LockWait::busy(void* self, int attempts) {
  return static_cast<LockWait*>(self)->waitMore(attempts) ? 1 : 0;
}

bool LockWait::waitMore(int attempts) {
  const uint64_t request = currentRequest();
  // Without numbered requests each wait has the whole time-out, as SQLite's own handler gives.
  // The login's waits are one wait, whatever the requests before it.
  if (!login_ && (request != request_ || (request == 0 && attempts == 0))) {
    request_ = request;
    waited_ = {};
  }
  const auto left = timeout_ - waited_;
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  // A lock wait is a wait like any other: a statement that must stop (its client gone, its
  // server told to end) stops waiting too.
  if (interruptRequested()) return false;
  const auto step = std::min<std::chrono::steady_clock::duration>(stepAfter(attempts), left);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(step);
  waited_ += std::chrono::steady_clock::now() - start;
  return true;
}

}  // namespace engine
}  // namespace qbx
