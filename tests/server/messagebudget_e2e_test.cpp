// A request message far larger than any client sends, through the real qdodbcsrv: the server
// stops reading it once it has allocated its budget for one message and ends the session, so
// the client cannot hand it more than that.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handlersession.h"
#include "stream/memorychannel.h"

namespace {

using testing::HasSubstr;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint32_t kHugeText = 128 * kMiB;
constexpr int kTexts = 6;
constexpr size_t kPlaceholder = 100;

// One piece of the message: bytes as they are, then `filler` bytes of text.
struct Piece {
  std::vector<uint8_t> bytes;
  uint32_t filler = 0;
};

// The request 1 x 7: the no-operation code and six texts of 128 MiB, as the pieces that carry
// it. The writer makes the message with short texts; each short text's token becomes a token of
// the long length whose bytes are sent as filler.
std::vector<Piece> hugeRequest() {
  std::vector<Ref<Datum>> texts;
  std::vector<Datum*> cells;
  for (int i = 0; i < kTexts; ++i) {
    texts.push_back(Ref<Datum>::adopt(new Text(std::string(kPlaceholder, 'a' + i).c_str())));
    cells.push_back(texts.back().get());
  }
  const XIOWriteResult written = writeXIOMessage(testclient::makeRequest(-1, cells).get());
  std::vector<Piece> pieces(1);
  const std::vector<uint8_t>& bytes = written.bytes;
  for (size_t at = 0; at < bytes.size();) {
    const bool placeholder = at + 2 + kPlaceholder <= bytes.size() && bytes[at] == 0xED &&
                             bytes[at + 1] == kPlaceholder &&
                             std::all_of(&bytes[at + 2], &bytes[at + 2 + kPlaceholder],
                                         [&](uint8_t b) { return b == bytes[at + 2]; });
    if (!placeholder) {
      pieces.back().bytes.push_back(bytes[at++]);
      continue;
    }
    pieces.back().bytes.insert(pieces.back().bytes.end(),
                               {0xFD, kHugeText >> 24, (kHugeText >> 16) & 0xFF,
                                (kHugeText >> 8) & 0xFF, kHugeText & 0xFF});
    pieces.back().filler = kHugeText;
    pieces.emplace_back();
    at += 2 + kPlaceholder;
  }
  return pieces;
}

// Sends the sync token and the pieces until the connection fails; the bytes that went out.
uint64_t sendUntilRefused(int socket, const std::vector<Piece>& pieces) {
  const std::vector<uint8_t> filler(kMiB, 'x');
  uint64_t sent = 0;
  auto sendAll = [&](const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const ssize_t n = ::send(socket, bytes, count, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<uint64_t>(n);
      bytes += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  };
  const uint8_t sync = testclient::kSyncToken;
  if (!sendAll(&sync, 1)) return sent;
  for (const Piece& piece : pieces) {
    if (!sendAll(piece.bytes.data(), piece.bytes.size())) return sent;
    for (uint32_t left = piece.filler; left > 0;) {
      const uint32_t count = std::min<uint32_t>(left, kMiB);
      if (!sendAll(filler.data(), count)) return sent;
      left -= count;
    }
  }
  return sent;
}

class MessageBudget : public handlertest::Handlers {};

TEST_F(MessageBudget, ARequestOfSixHugeTextsIsRefusedAtTheBudget) {
  start("-d");
  const std::vector<Piece> pieces = hugeRequest();
  ASSERT_EQ(pieces.size(), kTexts + 1u);
  const uint64_t sent = sendUntilRefused(client().socket(), pieces);
  // One text of 128 MiB is read whole; beyond the budget only what the sockets' buffers hold got
  // out before the server stopped reading. The whole message is 768 MiB.
  EXPECT_GT(sent, kHugeText);
  EXPECT_LT(sent, 320 * kMiB);
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 255);
  std::string log;
  for (const std::string& file : dir_.logFiles()) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    log += text.str();
  }
  EXPECT_THAT(log, HasSubstr("message = Out of memory."));
  EXPECT_THAT(log, HasSubstr("Server shutting down: New streaming input error"));
}

}  // namespace
