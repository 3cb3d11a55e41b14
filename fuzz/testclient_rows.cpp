// Reads arbitrary bytes as a server's answer to the test client, the way the client reads row
// packets: once byte by byte through decodeRows, once from a socket in blocks, with the
// batches that follow and an answer after them.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/nihcl/nihcl.h"
#include "testclient.h"

namespace {

void readFromBytes(const uint8_t* data, size_t size) {
  size_t at = 0;
  const testclient::RowBatch batch = testclient::decodeRows([&](uint8_t* byte) {
    if (at >= size) return false;
    *byte = data[at++];
    return true;
  });
  testclient::formatRows(batch, 3);
}

// The bytes wait whole in the socket, its far end closed, so that every read ends.
void readFromSocket(const uint8_t* data, size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const int buffer = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  const bool sent = ::send(ends[1], data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  ::close(ends[1]);
  if (!sent) {
    ::close(ends[0]);
    return;
  }
  testclient::Client client(ends[0]);
  testclient::RowBatch batch;
  for (int i = 0; i < 4; ++i) {
    client.readRowsInto(&batch);
    if (!batch.ok || batch.callerEnd) break;
  }
  client.readResponse(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  readFromBytes(data, size);
  readFromSocket(data, size);
  return 0;
}
