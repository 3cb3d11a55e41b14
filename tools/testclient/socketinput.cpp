// SocketInput: the held bytes first, then reads of the socket.
#include "socketinput.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace testclient {

// Held bytes go out alone, without a socket read to fill the rest: with 10 held and a capacity of
// 4096, the call gives 10. With nothing held, the read goes straight into the caller's buffer and
// storage_ stays untouched.
Ref<Status> SocketInput::receive(uint8_t* into, uint32_t capacity, uint32_t* received) {
  if (held() == 0) {
    const ssize_t count = readSocket(into, capacity);
    // The transport's own read gives the failure its status (the peer has closed or failed).
    if (count <= 0) return file_.receive(into, capacity, received);
    *received = static_cast<uint32_t>(count);
    return {};
  }
  *received = static_cast<uint32_t>(takeHeld(into, capacity));
  return {};
}

Ref<Status> SocketInput::send(const uint8_t* bytes, uint32_t count) {
  return file_.send(bytes, count);
}

size_t SocketInput::takeHeld(uint8_t* into, size_t count) {
  const size_t taken = std::min(count, held());
  if (taken > 0) std::memcpy(into, storage_.data() + begin_, taken);
  begin_ += taken;
  return taken;
}

bool SocketInput::read(uint8_t* into, size_t count) {
  for (;;) {
    // The first pass may cover the request from held bytes alone. A refill happens only after
    // takeHeld has emptied the store, which refill relies on because it overwrites storage_ from
    // the start.
    const size_t taken = takeHeld(into, count);
    into += taken;
    count -= taken;
    if (count == 0) return true;
    if (!refill()) return false;
  }
}

void SocketInput::putBack(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  // Room left by bytes already taken is reused. With begin_ 10 and end_ 50, putting back 4 moves
  // begin_ to 6 and leaves 44 held; putting back 20 does not fit, so a new buffer of 20 + 40 = 60
  // bytes is built.
  if (count <= begin_) {
    begin_ -= count;
    std::memcpy(storage_.data() + begin_, bytes, count);
    return;
  }
  std::vector<uint8_t> joined(bytes, bytes + count);
  joined.insert(joined.end(), storage_.begin() + static_cast<ptrdiff_t>(begin_),
                storage_.begin() + static_cast<ptrdiff_t>(end_));
  begin_ = 0;
  end_ = joined.size();
  joined.resize(std::max(end_, kBlock));
  storage_.swap(joined);
}

// Called with nothing held: one read of up to a block.
bool SocketInput::refill() {
  if (storage_.size() < kBlock) storage_.resize(kBlock);
  const ssize_t count = readSocket(storage_.data(), storage_.size());
  // After a failed read or a close, both marks are 0, so held() is 0 and no stale bytes are given
  // out.
  begin_ = 0;
  end_ = count > 0 ? static_cast<size_t>(count) : 0;
  return count > 0;
}

ssize_t SocketInput::readSocket(uint8_t* into, size_t capacity) {
  ssize_t count;
  do {
    count = ::read(socket_, into, capacity);
  } while (count < 0 && (errno == EINTR || (receiveTimeoutMs_ > 0 && errno == EAGAIN)));
  return count;
}

// The time-out is set only when it changes: an answer's wait then costs the read alone.
bool SocketInput::setReceiveTimeout(int timeoutMs) {
  if (timeoutMs == receiveTimeoutMs_) return true;
  // The microsecond field takes just the part below a second: 1500 ms becomes 1 s and 500000 us.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return false;
  receiveTimeoutMs_ = timeoutMs;
  return true;
}

bool SocketInput::awaitInput(int timeoutMs) {
  if (held() > 0) return true;
  if (storage_.size() < kBlock) storage_.resize(kBlock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (int left = timeoutMs;;) {
    const bool wait = left > 0;
    // A zero SO_RCVTIMEO means no limit, so a spent or zero wait must not be set as a time-out; it
    // takes the MSG_DONTWAIT read instead.
    if (wait && !setReceiveTimeout(left)) return false;
    const ssize_t count =
        ::recv(socket_, storage_.data(), storage_.size(), wait ? 0 : MSG_DONTWAIT);
    if (count > 0) {
      begin_ = 0;
      end_ = static_cast<size_t>(count);
      return true;
    }
    if (count == 0 || errno != EINTR) return false;
    // A signal must not restart the full wait, so what is left is counted from the fixed deadline.
    // If that has passed, one last read without waiting decides.
    left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                deadline - std::chrono::steady_clock::now())
                                .count());
  }
}

}  // namespace testclient
