// The comms library's time-outs under a wall clock that is set back while they run: this test
// binary defines the C library's time() itself, so that the library's waits see such a clock
// if they read it. A file of its own because the stand-in clock is the whole binary's.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <future>
#include <vector>

#include "transport/comms.h"
#include "transport/sockets.h"

namespace {

// While set, every reading of the wall clock is an hour earlier than the one before.
std::atomic<bool> clockStepsBack{false};
std::atomic<int64_t> stepsTaken{0};

}  // namespace

extern "C" time_t time(time_t* into) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  if (clockStepsBack) seconds -= 3600 * stepsTaken.fetch_add(1);
  if (into) *into = seconds;
  return seconds;
}

namespace {

// Room for a loaded machine; a wait that follows the wall clock here never ends by itself.
constexpr auto kLongEnough = std::chrono::seconds(20);

struct SteppedBackClock {
  SteppedBackClock() {
    stepsTaken = 0;
    clockStepsBack = true;
  }
  ~SteppedBackClock() { clockStepsBack = false; }
};

struct Pair {
  Pair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    int kind = 0, error = 0;
    handle = comms_open_socket(0, ends[0], &kind, &error);
    EXPECT_GE(handle, 0);
  }
  ~Pair() {
    comms_close(handle);
    ::close(ends[1]);
  }
  int ends[2] = {-1, -1};
  int handle = -1;
};

TEST(SteadyWaits, TimeOutsFireWhileTheWallClockIsSetBack) {
  const SteppedBackClock clock;
  {
    SCOPED_TRACE("a send that the peer never takes");
    Pair pair;
    const std::vector<char> large(8 << 20, 'x');
    auto sending = std::async(std::launch::async, [&] {
      int kind = 0, error = 0;
      const int sent = comms_send_within(pair.handle, large.data(), static_cast<int>(large.size()),
                                         &kind, &error, 0, 1);
      return sent == -1 && kind == commserror::kFailedLocally && error == ETIMEDOUT;
    });
    const bool ended = sending.wait_for(kLongEnough) == std::future_status::ready;
    EXPECT_TRUE(ended) << "still sending";
    if (!ended) ::shutdown(pair.ends[1], SHUT_RDWR);  // lets the send fail, so the test ends
    const bool timedOut = sending.get();
    if (ended) {
      EXPECT_TRUE(timedOut);
    }
  }
  {
    SCOPED_TRACE("a receive from a peer that sends nothing");
    Pair pair;
    ASSERT_EQ(sockets::setNonBlocking(comms_socket_from_handle(pair.handle, nullptr, nullptr), true),
              0);
    auto receiving = std::async(std::launch::async, [&] {
      char byte = 0;
      int kind = 0, error = 0;
      return comms_receive(pair.handle, &byte, 1, &kind, &error, 1) == 0 &&
             kind == commserror::kReceiveTimeout;
    });
    const bool ended = receiving.wait_for(kLongEnough) == std::future_status::ready;
    EXPECT_TRUE(ended) << "still receiving";
    if (!ended) {
      EXPECT_EQ(::write(pair.ends[1], "!", 1), 1);
    }
    const bool timedOut = receiving.get();
    if (ended) {
      EXPECT_TRUE(timedOut);
    }
  }
}

}  // namespace
