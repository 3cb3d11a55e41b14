// The test client program driven as a person drives it, its commands on standard input: named
// commands on a cursor it allocates on first use, typos and missing words it refuses before they
// reach the server, values printed exactly, a refused login said in words, and a spawned
// server's start-up read without a login preamble; and --help and the outcome lines of the
// programs beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

// A server listening on a free loopback port (in *port), once it listens: its process.
pid_t listeningServer(const WorkDir& dir, const std::vector<std::string>& options, int* port) {
  serverharness::PortReservation reserved;
  *port = reserved.port();
  std::vector<std::string> words = {"0", "-s" + std::to_string(*port)};
  words.insert(words.end(), options.begin(), options.end());
  const pid_t server = fork();
  if (server == 0) serverharness::execServer(dir, words, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!serverharness::portTaken(*port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return server;
}

TEST(TestClientProgram, NamedCommandsOnACursorOfItsOwnAndTyposRefused) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  int port = 0;
  // -D keeps the log with every request the server received.
  const pid_t server = listeningServer(dir, {"-R6", "-D"}, &port);

  const Captured run =
      runClient(dir,
                {"127.0.0.1", std::to_string(port), serverharness::kUser, "DEMO", "--password-env",
                 kPasswordVariable, "--first-batch", "1", "-R6"},
                {"sql CREATE TABLE T (A INTEGER, D DOUBLE PRECISION)",
                 "sql INSERT INTO T VALUES (1, 100000.5)",
                 "sql INSERT INTO T VALUES (2, 0.1)", "hello", "999", "sql SELECT A FROM T ORDER BY A",
                 "fetch", "fetch", "nativesql SELECT {fn UCASE(A)} FROM T", "help fetch", "info",
                 "raw 999 1", "sql SELECT D FROM T ORDER BY A",
                 "prepare SELECT A FROM T WHERE A = ?", "execute 105", "execute 0 2",
                 "prepare SELECT NOPE FROM T", "fetch"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(childprocess::exitCodeOf(server), 0) << "ends with its client";
  const std::string& out = run.output;
  EXPECT_THAT(out, HasSubstr("Logged in to DEMO as demo: the server answered START OK, "
                             "CAPSULE OK, Protocol: 006\n"));
  // The first statement allocates the client's cursor; every later one uses it.
  EXPECT_THAT(out, HasSubstr("> sql CREATE TABLE T (A INTEGER, D DOUBLE PRECISION)\n"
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
  // Each Fetch names its batch's status: end of data is the server's INFO.
  EXPECT_THAT(out, HasSubstr("Fetch (123) on cursor 0, 1 row asked: SUCCESS\n  A\n  -\n  2\n"));
  EXPECT_THAT(out, HasSubstr("Fetch (123) on cursor 0, 1 row asked: INFO\n  A\n  -\n"
                             "  0 rows, end of data\n"));
  // A value where execute takes its cursor is refused with the line that binds it.
  EXPECT_THAT(out, HasSubstr("> execute 105\nclient: cursor 105 is not allocated (this "
                             "connection holds 0); values come after the cursor: execute 0 105; "
                             "nothing sent\n> execute 0 2\nExecute (121) on cursor 0: SUCCESS; "
                             "a result set of 1 column (A)"));
  // A refused prepare leaves the cursor without a result set: a Fetch's refusal stands under no
  // column names of the result set before.
  EXPECT_THAT(out, HasSubstr("> fetch\nFetch (123) on cursor 0, 1 row asked: ERROR\n  0 rows; "
                             "status "));
  EXPECT_THAT(out, HasSubstr("NativeSQL (118): SUCCESS; in the database's dialect:\n  SELECT"));
  EXPECT_THAT(out, HasSubstr("  SELECT ALL UPPER ( "));
  EXPECT_THAT(out, HasSubstr("  fetch [CURSOR] [COUNT]\n      Fetch (123): "));
  EXPECT_THAT(out, Not(HasSubstr("not currently allocated")));
  // Every command checks its words before anything is sent; a code that names no request is
  // sent by raw and its answer says so.
  EXPECT_THAT(out, HasSubstr("> info\nclient: usage: info TYPE [FLAGS]; nothing sent\n"));
  EXPECT_THAT(out, HasSubstr("> raw 999 1\n(999, not a request of this server): ERROR"));
  // A double prints every digit it holds.
  EXPECT_THAT(out, HasSubstr("  D       \n  --------\n  100000.5\n"));

  const std::vector<std::string> logs = dir.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  std::ifstream in(logs[0]);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr("Request name: ExecDirect"));
  EXPECT_EQ(occurrences(log, "UnrecognizedRequest"), 1u)
      << "typos never reach the server, the one raw 999 does";
}

TEST(TestClientProgram, ARefusedLoginIsSaidInWordsAndAnUnsetPasswordVariableIsRefused) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  int port = 0;
  const pid_t server = listeningServer(dir, {"-R6"}, &port);

  setenv("QD_TEST_WRONG_PASSWORD", "not-the-password", 1);
  const auto start = std::chrono::steady_clock::now();
  const Captured refused = runClient(dir,
                                     {"127.0.0.1", std::to_string(port), serverharness::kUser,
                                      "DEMO", "--password-env", "QD_TEST_WRONG_PASSWORD", "-R6"},
                                     {"info 17"});
  // Said as it arrives: the server keeps the connection five seconds more for its client.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(childprocess::exitCodeOf(server, 60000), 255);
  EXPECT_THAT(refused.output,
              HasSubstr("the server accepted the connection (START OK) and then refused the "
                        "login: Could not login to database DEMO as user invalid username or "
                        "password. (Facility: DBCAPERR, Severity: FATAL, Code: 3, External Code: "
                        "81001)\n"));
  EXPECT_EQ(refused.output.find('\0'), std::string::npos) << "no raw byte on the terminal";
  EXPECT_THAT(refused.output, Not(HasSubstr("> info 17")));

  // Nothing is sent for a variable that is not set: no empty password goes out.
  unsetenv("QD_TEST_UNSET_PASSWORD");
  const Captured unset = runClient(dir,
                                   {"127.0.0.1", "1", serverharness::kUser, "DEMO",
                                    "--password-env", "QD_TEST_UNSET_PASSWORD"},
                                   {});
  EXPECT_EQ(unset.exitCode, 2);
  EXPECT_EQ(unset.output, "qdtestclient: QD_TEST_UNSET_PASSWORD is not set (see --help)\n");
}

// A server that ends while its client waits for a command (here at a terminate signal once it
// answered the first one) fails the client with a line that says so, at the end of the input as
// before a command that would be sent.
TEST(TestClientProgram, AServerThatEndedWhileTheClientWaitedIsSaidAndFailsTheClient) {
  for (const bool another : {false, true}) {
    WorkDir dir;
    ASSERT_TRUE(dir.ready());
    int port = 0;
    // -D logs the end of each answer the server sent.
    const pid_t server = listeningServer(dir, {"-R6", "-D"}, &port);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string first = "info 17\n";
    ASSERT_EQ(write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::thread ender([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto answered = [&] {
        const std::vector<std::string> logs = dir.logFiles();
        if (logs.size() != 1) return false;
        std::ifstream in(logs[0]);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return log.find("Done responding to the request.") != std::string::npos;
      };
      while (!answered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(server, SIGTERM);
      EXPECT_EQ(childprocess::exitCodeOf(server), 15);
      if (another) {
        EXPECT_EQ(write(input[1], first.data(), first.size()), 8);
      }
      close(input[1]);
    });
    const Captured run = childprocess::capture(
        [&] {
          close(input[1]);
          if (dup2(input[0], 0) < 0) _exit(121);
          std::vector<std::string> all = {QD_TESTCLIENT, "127.0.0.1", std::to_string(port),
                                          serverharness::kUser, "DEMO", "--password-env",
                                          kPasswordVariable, "-R6"};
          setenv(kPasswordVariable, serverharness::kPassword, 1);
          serverharness::execProgram(all);
        },
        true, 60000);
    close(input[0]);
    ender.join();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("GetInfo (101): SUCCESS; Quendrix\n"));
    EXPECT_THAT(run.output, testing::EndsWith("client: the server ended the connection while the "
                                              "client waited for a command (its log says why)\n"))
        << "another command: " << another;
    EXPECT_EQ(occurrences(run.output, "GetInfo (101)"), 1u) << run.output;
  }
}

// A port the client would wrap into another is refused before anything is sent.
TEST(TestClientProgram, APortOutOfRangeIsRefusedBeforeConnecting) {
  WorkDir dir;
  ASSERT_TRUE(dir.ready());
  for (const char* port : {"0", "65536", "99999", "5555x", ""}) {
    const Captured run = runClient(dir, {"127.0.0.1", port, serverharness::kUser, "DEMO"}, {});
    EXPECT_EQ(run.exitCode, 2) << port;
    EXPECT_EQ(run.output, std::string("qdtestclient: PORT must be a port from 1 to 65535, not ") +
                              port + " (see --help)\n")
        << port;
  }
}

// A program's run with no input: its exit code, and what it wrote to standard output and
// standard error together, or to standard error alone.
Captured runWithoutInput(const std::vector<std::string>& words, bool withOutput = true) {
  return childprocess::capture(
      [&] {
        if (!freopen("/dev/null", "r", stdin)) _exit(121);
        serverharness::execProgram(words);
      },
      withOutput);
}

TEST(TestClientProgram, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
  const std::vector<std::string> programs[] = {{QD_TESTCLIENT, "--help"},
                                               {QD_SHUTDOWN_TOOL, "--help"}};
  for (const std::vector<std::string>& words : programs) {
    const Captured run = runWithoutInput(words);
    EXPECT_EQ(run.exitCode, 0) << words[0] << ": " << run.output;
    EXPECT_THAT(run.output, HasSubstr("usage: ")) << words[0];
    EXPECT_EQ(runWithoutInput(words, false).output, "") << words[0] << ": nothing on stderr";
  }
}

// A wrong command line is one line, its reason and where the usage is; only no words at all
// get the usage itself.
TEST(TestClientProgram, AWrongCommandLineIsItsReasonAndAPointerToHelp) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{QD_TESTCLIENT, "--bogus"},
       "qdtestclient: --bogus is no option of qdtestclient (see --help)\n"},
      {{QD_TESTCLIENT, "127.0.0.1", "5555"},
       "qdtestclient: HOST PORT USER DATABASE are needed (see --help)\n"},
      {{QD_TESTCLIENT, "127.0.0.1", "5555", "--spawned", "--first-batch", "x"},
       "qdtestclient: --first-batch takes a row count (see --help)\n"},
  };
  for (const auto& c : cases) {
    const Captured run = runWithoutInput(c.words);
    EXPECT_EQ(run.exitCode, 2) << c.said;
    EXPECT_EQ(run.output, c.said);
  }
  const Captured none = runWithoutInput({QD_TESTCLIENT});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.output.rfind("qdtestclient: HOST PORT USER DATABASE are needed\nusage: ", 0), 0u)
      << none.output;
}

// A wrong command line names the word that made it wrong, before the usage.
TEST(TestClientProgram, QdshutdownNamesTheWordItCannotTake) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{QD_SHUTDOWN_TOOL, "--bogus"}, "qdshutdown: --bogus is no option of qdshutdown\n"},
      {{QD_SHUTDOWN_TOOL, "create"}, "qdshutdown: create is no option of qdshutdown\n"},
      {{QD_SHUTDOWN_TOOL, "--create", "--clear"},
       "qdshutdown: --clear is a word too many: qdshutdown takes one at most\n"},
  };
  for (const auto& c : cases) {
    const Captured run = runWithoutInput(c.words);
    EXPECT_EQ(run.exitCode, 2) << c.said;
    EXPECT_EQ(run.output.rfind(c.said + "usage: qdshutdown", 0), 0u) << run.output;
  }
}

TEST(TestClientProgram, QdshutdownSaysWhatItDidToWhichEvent) {
  const std::string event = serverharness::shutdownEventName() + "-said";
  setenv("QD_SHUTDOWN_EVENT", event.c_str(), 1);
  const Captured created = runWithoutInput({QD_SHUTDOWN_TOOL, "--create"});
  const Captured signalled = runWithoutInput({QD_SHUTDOWN_TOOL});
  const Captured removed = runWithoutInput({QD_SHUTDOWN_TOOL, "--clear"});
  unsetenv("QD_SHUTDOWN_EVENT");
  EXPECT_EQ(created.exitCode, 0) << created.output;
  EXPECT_THAT(created.output, HasSubstr("qdshutdown: the shutdown event " + event + " is ready"));
  EXPECT_EQ(signalled.exitCode, 0) << signalled.output;
  EXPECT_THAT(signalled.output, HasSubstr("qdshutdown: signalled the shutdown event " + event +
                                          ": every server of this user that watches it stops"));
  EXPECT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_THAT(removed.output, HasSubstr("qdshutdown: removed the shutdown event " + event));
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
