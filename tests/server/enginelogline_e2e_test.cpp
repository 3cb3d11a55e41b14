// The debug log's lines made from the engine's messages, through the real qdodbcsrv: a message
// that repeats a client's name holding a line end stays on its one line, so no client forges a
// line of the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using testing::HasSubstr;

class EngineLogLines : public handlertest::Handlers {
 protected:
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const std::string& file : dir_.logFiles()) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(EngineLogLines, AnEngineMessageWithAClientsLineEndStaysOnItsLine) {
  start("-d");
  const int32_t cursor = allocate();
  const testclient::Response answer =
      ask(122, handlertest::Cells()
                   .number(cursor)
                   .text("{native 'SELECT * FROM \"Y\nServer shutting down: forged\"'}")
                   .null()
                   .number(10));
  ASSERT_GE(answer.status->severity(), 4);
  client().close();
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 0);

  const std::vector<std::string> lines = logLines();
  int traced = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SQLSTATE : ", 0) != 0) continue;
    ++traced;
    EXPECT_THAT(lines[i], HasSubstr("no such table: Y\\x0aServer shutting down: forged"));
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i + 1].find("Server shutting down: forged"), std::string::npos)
          << lines[i + 1];
    }
  }
  EXPECT_GT(traced, 0) << "no trace line of the engine's record";
  // The status made from the record, as the trace prints it, stays on its line too.
  for (const std::string& line : lines) {
    if (line.find("no such table: Y") != std::string::npos) {
      EXPECT_THAT(line, HasSubstr("\\x0aServer shutting down: forged")) << line;
    }
  }
}

}  // namespace
