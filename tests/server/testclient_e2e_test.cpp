// The test client program driven as a person drives it, its commands on standard input: named
// commands on a cursor it allocates on first use, typos it refuses before they reach the server,
// and a spawned server's start-up read without a login preamble.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "serverharness.h"

namespace {

using serverharness::WorkDir;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kPasswordVariable = "QD_TEST_CLIENT_PASSWORD";

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using childprocess::Captured;

// qdtestclient with `words` and the lines as its standard input: its output and exit code.
Captured runClient(const WorkDir& dir, const std::vector<std::string>& words,
                   const std::vector<std::string>& lines) {
  const std::string input = dir.path() + "/client-input";
  {
    std::ofstream out(input);
    for (const std::string& line : lines) out << line << '\n';
  }
  return childprocess::capture(
      [&] {
        if (!freopen(input.c_str(), "r", stdin)) _exit(121);
        setenv(kPasswordVariable, serverharness::kPassword, 1);
        std::vector<std::string> all = {QD_TESTCLIENT};
        all.insert(all.end(), words.begin(), words.end());
        serverharness::execProgram(all);
      },
      true, 60000);
}

TEST(TestClientProgram, NamedCommandsOnACursorOfItsOwnAndTyposRefused) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  serverharness::PortReservation reserved;
  const int port = reserved.port();
  const pid_t server = fork();
  // -D keeps the log with every request the server received.
  if (server == 0)
    serverharness::execServer(dir, {"0", "-s" + std::to_string(port), "-R6", "-D"}, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!serverharness::portTaken(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reserved.release();

  const Captured run =
      runClient(dir,
                {"127.0.0.1", std::to_string(port), serverharness::kUser, "DEMO", "--password-env",
                 kPasswordVariable, "--first-batch", "1", "-R6"},
                {"sql CREATE TABLE T (A INTEGER)", "sql INSERT INTO T VALUES (1)",
                 "sql INSERT INTO T VALUES (2)", "hello", "999", "sql SELECT A FROM T ORDER BY A",
                 "fetch", "nativesql SELECT {fn UCASE(A)} FROM T", "help fetch"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(childprocess::exitCodeOf(server), 0) << "ends with its client";
  const std::string& out = run.output;
  EXPECT_THAT(out, HasSubstr("Logged in to DEMO as demo: the server answered START OK, "
                             "CAPSULE OK, Protocol: 006\n"));
  // The first statement allocates the client's cursor; every later one uses it.
  EXPECT_THAT(out, HasSubstr("> sql CREATE TABLE T (A INTEGER)\n"
                             "(the cursor's first use: allocating one)\n"
                             "AllocateCursor (104): SUCCESS; cursor 0\n"
                             "ExecDirect (122) on cursor 0: SUCCESS; 0 rows affected"));
  EXPECT_EQ(occurrences(out, "AllocateCursor (104)"), 1u) << out;
  EXPECT_THAT(out, HasSubstr("ExecDirect (122) on cursor 0: SUCCESS; 1 row affected"));
  EXPECT_THAT(out, HasSubstr("client: unknown command \"hello\" (help lists the commands); "
                             "nothing sent\n"));
  EXPECT_THAT(out, HasSubstr("client: 999 is not a request code"));
  // A first batch of one row leaves the second to fetch.
  EXPECT_THAT(out, HasSubstr("ExecDirect (122) on cursor 0: SUCCESS; a result set of 1 column "
                             "(A), the first batch follows"));
  EXPECT_THAT(out, HasSubstr("  A\n  -\n  1\n  1 row; fetch asks for more\n"));
  EXPECT_THAT(out, HasSubstr("Fetch (123) on cursor 0, 1 row asked:\n  A\n  -\n  2\n"));
  EXPECT_THAT(out, HasSubstr("NativeSQL (118): SUCCESS; in the database's dialect:\n  SELECT"));
  EXPECT_THAT(out, HasSubstr("  SELECT ALL UPPER ( "));
  EXPECT_THAT(out, HasSubstr("  fetch [CURSOR] [COUNT]\n      Fetch (123): "));
  EXPECT_THAT(out, Not(HasSubstr("not currently allocated")));

  const std::vector<std::string> logs = dir.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  std::ifstream in(logs[0]);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr("Request name: ExecDirect"));
  EXPECT_THAT(log, Not(HasSubstr("UnrecognizedRequest"))) << "typos never reach the server";
}

// The client against a server that inherits the accepted connection, as from a spawning
// service; the server's exit code in `*serverExit`.
Captured spawnedRun(const WorkDir& dir, std::vector<std::string> words, int* serverExit) {
  childprocess::LoopbackPort listener;
  words.insert(words.begin(), {"127.0.0.1", std::to_string(listener.port())});
  Captured run;
  std::thread client([&] { run = runClient(dir, words, {"info 17"}); });
  const int accepted = accept(listener.socket(), nullptr, nullptr);
  pid_t server = -1;
  if (accepted >= 0) {
    server = fork();
    if (server == 0)
      serverharness::execServer(dir,
                                {std::to_string(accepted), serverharness::kUser,
                                 serverharness::kPassword, "unused", "DEMO", "-R6"},
                                true);
    close(accepted);
  }
  client.join();
  *serverExit = server > 0 ? childprocess::exitCodeOf(server) : -1;
  return run;
}

TEST(TestClientProgram, ASpawnedServerIsReadWithoutAPreamble) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  int serverExit = -1;
  const Captured run = spawnedRun(dir, {"--spawned"}, &serverExit);
  EXPECT_EQ(serverExit, 0);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Connected to a spawned server: the server answered START OK, "
                                    "CAPSULE OK, Protocol: 006\n> info 17\n"
                                    "GetInfo (101): SUCCESS; Quendrix\n"));

  // A login preamble is what a spawned server cannot read; the client names the way out.
  const Captured preamble = spawnedRun(
      dir, {serverharness::kUser, "DEMO", "--password-env", kPasswordVariable}, &serverExit);
  EXPECT_EQ(serverExit, 255);
  EXPECT_EQ(preamble.exitCode, 1);
  EXPECT_THAT(preamble.output, HasSubstr("try --spawned"));
}

}  // namespace
