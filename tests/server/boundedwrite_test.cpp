// The end lines' writes to a terminal on a pseudo-terminal: a held one (its output stopped, as
// by Ctrl-S) takes nothing and keeps the writer no longer than the wait, through a description
// opened anew as through the shared blocking one; a full one whose reader is slow gets the text
// whole.
#include "server/boundedwrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "childprocess.h"

namespace {

using boundedwrite::Put;

// A pseudo-terminal that passes bytes as written; the writer's end blocks.
class Terminal {
 public:
  Terminal() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) master_ = slave_ = -1;
  }
  ~Terminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ready() const { return master_ >= 0; }
  int slave() const { return slave_; }

  // Stops or restarts the terminal's output, as Ctrl-S and Ctrl-Q do.
  void hold(bool held) { tcflow(slave_, held ? TCOOFF : TCOON); }

  // Writes to the terminal until it takes no more: how many bytes went.
  size_t fill() { return childprocess::fillTerminal(ptsname(master_)); }

  // What the terminal shows within `ms`, or until it shows `last` at its end; read `piece` bytes
  // at a time with `pauseMs` between.
  std::string read(int ms, size_t piece = 4096, int pauseMs = 0, const std::string& last = "") {
    std::string shown;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string buffer(piece, '\0');
    while (std::chrono::steady_clock::now() < until && (last.empty() || !shown.ends_with(last))) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 20) != 1) continue;
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) break;
      shown.append(buffer, 0, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return shown;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

const std::string kLine = "Server shutting down: Caught terminate signal\n";

// Both ways to the terminal: the description opened anew, and the shared one where the terminal
// cannot be opened again. Without the bound the second would block until the output flows.
TEST(BoundedWrite, AHeldTerminalTakesNothingAndKeepsTheWriterOnlyForTheWait) {
  const struct {
    const char* way;
    void (*write)(int terminal, std::string_view text);
  } ways[] = {
      {"opened anew",
       [](int terminal, std::string_view text) { boundedwrite::writeToTerminal(terminal, text); }},
      {"the shared blocking description",
       [](int terminal, std::string_view text) {
         boundedwrite::putUntil(terminal, Put::kWriteMayWait, text,
                                boundedwrite::monotonicMs() + boundedwrite::kTerminalWaitMs);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    Terminal terminal;
    ASSERT_TRUE(terminal.ready());
    terminal.hold(true);
    std::chrono::steady_clock::duration took{};
    std::thread writer([&] {
      const auto start = std::chrono::steady_clock::now();
      way.write(terminal.slave(), kLine);
      took = std::chrono::steady_clock::now() - start;
    });
    // A writer that blocks is freed by the output flowing again, so that the test ends.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    terminal.hold(false);
    writer.join();
    EXPECT_LT(took, std::chrono::seconds(2)) << "the writer waited for the terminal";
    EXPECT_GE(took, std::chrono::milliseconds(boundedwrite::kTerminalWaitMs - 20));
    EXPECT_EQ(terminal.read(200), "") << "the line was given up, not left to come later";
  }
}

// A terminal whose buffer the output before filled, read slowly: the line waits for room and
// comes whole after what was there, through both ways.
TEST(BoundedWrite, AFullTerminalWithASlowReaderGetsTheLineWhole) {
  for (const Put way : {Put::kWriteNeverWaits, Put::kWriteMayWait}) {
    SCOPED_TRACE(way == Put::kWriteMayWait ? "the shared blocking description" : "opened anew");
    Terminal terminal;
    ASSERT_TRUE(terminal.ready());
    const size_t filled = terminal.fill();
    ASSERT_GT(filled, 0u);
    std::string shown;
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = terminal.read(5000, 512, 2, kLine);
    });
    if (way == Put::kWriteMayWait)
      boundedwrite::putUntil(terminal.slave(), way, kLine,
                             boundedwrite::monotonicMs() + boundedwrite::kTerminalWaitMs);
    else
      boundedwrite::writeToTerminal(terminal.slave(), kLine);
    reader.join();
    EXPECT_EQ(shown.find_first_not_of('f'), filled) << "what the terminal held before, whole";
    EXPECT_EQ(shown.substr(std::min(filled, shown.size())), kLine);
  }
}

}  // namespace
