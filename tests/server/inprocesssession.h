// The request service run in the test's own process, logged in to an account of a work
// directory, its output on one end of a socket pair: a test hands it requests and reads what it
// wrote, send by send on a packet socket pair. Shared by the tests that look at an answer's bytes
// and sends without a server process between.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handlersession.h"
#include "serverharness.h"
#include "server/qdosvc.h"
#include "stream/xio.h"
#include "testclient.h"
#include "transport/commstransport.h"

namespace handlertest {

// A client reading the bytes of an answer, after which its peer has closed. What the socket
// holds is written before the first read, so that a read never waits for a thread that a loaded
// machine runs late; only the rest of a longer answer is written beside the reading. Every read
// ends at the close, so its waits are bounded by the writer and not by a clock.
class Replay {
 public:
  explicit Replay(std::string bytes) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const size_t written = writeFrom(ends[0], bytes, 0, MSG_DONTWAIT);
    if (written == bytes.size()) {
      ::close(ends[0]);
    } else {
      writer_ = std::thread([end = ends[0], bytes = std::move(bytes), written] {
        writeFrom(end, bytes, written, 0);
        ::close(end);
      });
    }
    client_ = std::make_unique<testclient::Client>(ends[1]);
  }
  ~Replay() {
    client_.reset();
    if (writer_.joinable()) writer_.join();
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;
  bool ready() const { return client_ != nullptr; }
  testclient::Client& client() { return *client_; }
  // True when nothing follows what was read.
  bool atEnd() { return client_->readUntilClosed(kUntilClosedMs).empty(); }

  // Long enough for any writer to close on any machine: reads end at the close.
  static constexpr int kUntilClosedMs = 600000;

 private:
  // The bytes from `done` on, as far as the socket takes them with `flags`; how far that is.
  static size_t writeFrom(int end, const std::string& bytes, size_t done, int flags) {
    while (done < bytes.size()) {
      const ssize_t count =
          ::send(end, bytes.data() + done, bytes.size() - done, flags | MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      done += static_cast<size_t>(count);
    }
    return done;
  }

  std::thread writer_;
  std::unique_ptr<testclient::Client> client_;
};

class InProcessSession {
 public:
  // `socketType` SOCK_SEQPACKET keeps each send a record of its own.
  InProcessSession(const serverharness::WorkDir& dir, const char* options,
                   int socketType = SOCK_STREAM)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    if (::socketpair(AF_UNIX, socketType | SOCK_CLOEXEC, 0, ends_) != 0) return;
    output_ = makeXIO(ends_[0], false, XIO::kServerMode, nullptr, nullptr);
    Ref<Text> database = Ref<Text>::adopt(new Text("DEMO"));
    Ref<Text> user = Ref<Text>::adopt(new Text(serverharness::kUser));
    Ref<Text> password = Ref<Text>::adopt(new Text(serverharness::kPassword));
    Ref<Text> optionText = Ref<Text>::adopt(new Text(options));
    Status* status = nullptr;
    service_ = std::make_unique<ODBCSvc>(database.get(), user.get(), password.get(),
                                         optionText.get(), 0, &status);
    loggedIn_ = !status || status->severity() == 0;
    if (status) status->release();
  }
  ~InProcessSession() {
    service_.reset();
    output_.reset();
    for (int end : ends_)
      if (end >= 0) ::close(end);
    std::filesystem::current_path(previous_);
  }
  InProcessSession(const InProcessSession&) = delete;
  InProcessSession& operator=(const InProcessSession&) = delete;

  bool loggedIn() const { return loggedIn_ && output_; }
  // The reading end's socket, for a test that sizes its buffers.
  int readingEnd() const { return ends_[1]; }
  int writingEnd() const { return ends_[0]; }

  // Hands the request to the service; the bytes it wrote, read back in full.
  std::string answer(int32_t code, const Cells& cells) {
    Ref<Table> request = testclient::makeRequest(code, cells.list());
    handle(request.get());
    return written();
  }
  // The same, each receive kept apart (one send each on a packet socket pair).
  std::vector<std::string> answerRecords(int32_t code, const Cells& cells) {
    Ref<Table> request = testclient::makeRequest(code, cells.list());
    handle(request.get());
    return records();
  }
  // A new cursor's number, -1 where none was given.
  int32_t newCursor() {
    Replay replay(answer(104, Cells()));
    const testclient::Response said = replay.client().readResponse(Replay::kUntilClosedMs);
    const Object* number = said.result.get();
    return number && number->isKindOf(Number::desc()) ? static_cast<const Datum*>(number)->asInt32()
                                                      : -1;
  }
  // The request alone, so that a limit spans the service's work and nothing of the test's.
  void handle(Table* request) {
    Status* status = service_->handleRequest(output_.get(), request);
    if (status) status->release();
  }
  // The bytes written since the last read.
  std::string written() {
    std::string bytes;
    for (const std::string& record : records()) bytes += record;
    return bytes;
  }
  std::vector<std::string> records() {
    std::vector<std::string> received;
    for (;;) {
      const ssize_t count =
          ::recv(ends_[1], receiveBuffer_.data(), receiveBuffer_.size(), MSG_DONTWAIT);
      if (count > 0) {
        received.emplace_back(receiveBuffer_.data(), static_cast<size_t>(count));
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        return received;
      }
    }
  }

 private:
  std::filesystem::path previous_;
  int ends_[2] = {-1, -1};
  std::unique_ptr<XIO> output_;
  std::unique_ptr<ODBCSvc> service_;
  bool loggedIn_ = false;
  // One receive buffer for the session's every answer: a megabyte made and zeroed afresh for each
  // of thousands of answers was most of a test's time, under the address sanitizer above all.
  std::vector<char> receiveBuffer_ = std::vector<char>(size_t{1} << 20);
};

}  // namespace handlertest
