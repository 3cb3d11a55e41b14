// FileTransport: one read and one whole-block write per call on a borrowed file descriptor.
#include "stream/xiotransport.h"

#include <unistd.h>

#include <cerrno>

#include "stream/xio.h"

namespace {

// An errorNumber of 0 means the system reported no error: end of file in receive, a short write in
// send.
Ref<Status> fileFailure(uint32_t code, const char* message, int32_t errorNumber) {
  return Ref<Status>::adopt(ErrorStatus::create(code, false, "XIOERR", message, errorNumber));
}

}  // namespace

Ref<Status> FileTransport::receive(uint8_t* into, uint32_t capacity, uint32_t* received) {
  *received = 0;
  ssize_t count;
  do {
    count = ::read(fileDescriptor_, into, capacity);
  } while (count < 0 && errno == EINTR);
  // End of file is a failure too, because success promises at least 1 byte; *received then stays
  // 0.
  if (count <= 0)
    return fileFailure(xiostatus::kFileReadFailed, "Failure reading data from file.",
                       count == 0 ? 0 : errno);
  *received = static_cast<uint32_t>(count);
  return {};
}

Ref<Status> FileTransport::send(const uint8_t* bytes, uint32_t count) {
  ssize_t written;
  do {
    written = ::write(fileDescriptor_, bytes, count);
  } while (written < 0 && errno == EINTR);
  // A short write is not continued: 1000 bytes written of 4096 fail the call with error number 0.
  if (written != static_cast<ssize_t>(count))
    return fileFailure(xiostatus::kFileWriteFailed, "Failure writing data to file.",
                       written < 0 ? errno : 0);
  return {};
}

