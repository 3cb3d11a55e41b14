// The test client's wait for an answer over a socket pair: the answer's time-out bounds the wait
// for the sync token alone, and what the wait read ahead serves the reads after it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stream/memorychannel.h"
#include "testclient.h"
#include "value/nildatum.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> message(const Object& object) { return writeXIOMessage(&object).bytes; }

class ClientAnswerWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    client_ = std::make_unique<testclient::Client>(ends_[0]);
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    if (ends_[1] >= 0) ::close(ends_[1]);
  }
  void send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The sync token and the status message now, the result message after `delay`.
  void answerInTwoParts(std::chrono::milliseconds delay) {
    std::vector<uint8_t> head{testclient::kSyncToken};
    const std::vector<uint8_t> status = message(successStatus());
    head.insert(head.end(), status.begin(), status.end());
    send(head);
    writer_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      send(message(nilDatum()));
    });
  }

  int ends_[2] = {-1, -1};
  std::unique_ptr<testclient::Client> client_;
  std::thread writer_;
};

TEST_F(ClientAnswerWait, NothingInTimeIsNoSyncTokenAndTheLaterAnswerIsStillRead) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_->readResponse(50).error, "no sync token");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the wait ends at its time-out";
  EXPECT_EQ(client_->readResponse(0).error, "no sync token");

  answerInTwoParts(0ms);
  writer_.join();
  const testclient::Response answer = client_->readResponse(0);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.result && static_cast<const Datum*>(answer.result.get())->isNil());
}

TEST_F(ClientAnswerWait, TheTimeOutDoesNotCutTheMessagesAfterTheSyncToken) {
  answerInTwoParts(300ms);
  const testclient::Response answer = client_->readResponse(50);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.status->severity(), 0);
}

// A ping the client did not take as urgent data lies among the ordinary bytes before the answer.
TEST_F(ClientAnswerWait, PingsAmongTheBytesBeforeTheSyncTokenAreSkipped) {
  send({testclient::kPing, testclient::kPing});
  answerInTwoParts(0ms);
  const testclient::Response answer = client_->readResponse(1000);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.status->severity(), 0);
}

TEST_F(ClientAnswerWait, AnotherFirstByteOrAClosedPeerIsNoAnswer) {
  send({0x00});
  EXPECT_EQ(client_->readResponse(1000).error, "unexpected byte before the answer");
  ::close(ends_[1]);
  ends_[1] = -1;
  EXPECT_EQ(client_->readResponse(60000).error, "no sync token");
}

}  // namespace
