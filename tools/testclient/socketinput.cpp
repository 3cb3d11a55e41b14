// SocketInput: the held bytes first, then reads of the socket.
#include "socketinput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testclient {

Ref<Status> SocketInput::receive(uint8_t* into, uint32_t capacity, uint32_t* received) {
  if (held() == 0) return file_.receive(into, capacity, received);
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
    const size_t taken = takeHeld(into, count);
    into += taken;
    count -= taken;
    if (count == 0) return true;
    if (!refill()) return false;
  }
}

void SocketInput::putBack(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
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
  ssize_t count;
  do {
    count = ::read(socket_, storage_.data(), storage_.size());
  } while (count < 0 && errno == EINTR);
  begin_ = 0;
  end_ = count > 0 ? static_cast<size_t>(count) : 0;
  return count > 0;
}

}  // namespace testclient
