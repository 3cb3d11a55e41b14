// Answers of a session as a client that reads them strictly sees them, through the real
// qdodbcsrv: a fatal status ends a standard response and is followed by the NilDatum in a failure
// answer, the option table shows the values in effect, and a port is listened on again at once
// after a session on it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "handlersession.h"
#include "serverharness.h"

namespace {

using handlertest::Cells;
using handlertest::Handlers;

constexpr uint32_t kParserStackOverflow = 0x7025001F;
constexpr uint32_t kMissingTemplate = 0x700E00DE;

class FatalAnswers : public Handlers {
 protected:
  // The answer holds the status `code`, then the NilDatum when it is a failure answer (which
  // carries it after every status) and nothing when it is a standard response: the no-operation
  // request that follows must find its own sync byte first.
  void expectFatal(int32_t request, const Cells& cells, uint32_t code, bool failureAnswer) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(send(request, cells));
    const testclient::Response answer = testclient::isCatalogRequest(request)
                                            ? client().readCatalogResponse()
                                            : client().readResponse();
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status->code(), code) << answer.status->message();
    EXPECT_EQ(answer.result && static_cast<const Datum*>(answer.result.get())->isNil(),
              failureAnswer);
    const testclient::Response next = ask(-1);
    ASSERT_TRUE(next.ok) << "bytes after the fatal status: " << next.error;
    EXPECT_EQ(next.status->severity(), 0);
  }
};

TEST_F(FatalAnswers, AParserStackOverflowIsAnsweredWholeOnEveryStatementPath) {
  start("");
  const int32_t cursor = allocate();
  ASSERT_TRUE(execDirect(cursor, "CREATE TABLE T (A INTEGER)"));
  const std::string deep = "SELECT A FROM T WHERE A = " + std::string(500, '(');
  expectFatal(118, Cells().text(deep.c_str()), kParserStackOverflow, false);
  // The parser keeps its fatal status: every later statement on the connection meets it, in
  // the standard answer of NativeSQL and in the failure answers of Prepare and ExecDirect.
  expectFatal(118, Cells().text("SELECT A FROM T"), kParserStackOverflow, false);
  expectFatal(119, Cells().number(cursor).text("SELECT A FROM T"), kParserStackOverflow, true);
  expectFatal(122, Cells().number(cursor).text("SELECT A FROM T").null().number(10),
              kParserStackOverflow, true);
}

TEST_F(FatalAnswers, AMissingCatalogTemplateIsAnsweredWithTheFailureAnswer) {
  // The syntax file of this session names its table-listing template differently.
  const std::string syntaxFile = dir_.path() + "/raduzod.zvs";
  std::string templates;
  {
    std::ifstream in(syntaxFile);
    templates.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string listing = "\"TablesAssocs\",";
  const size_t at = templates.find(listing);
  ASSERT_NE(at, std::string::npos);
  templates.replace(at, listing.size(), "\"TablesAssocsElsewhere\",");
  std::ofstream(syntaxFile) << templates;

  start("");
  const int32_t cursor = allocate();
  expectFatal(111, Cells().number(cursor).null().null().null().null(), kMissingTemplate, true);
}

// The flag options' rows of the option table show the flag in effect, whatever was asked.
TEST_F(Handlers, TheOptionTableShowsTheNameMappingInEffect) {
  start("");
  auto shownFlag = [&] {
    const testclient::Response options = ask(102);
    const Table* table = handlertest::asTable(options.result.get());
    return table ? handlertest::cellNumber(*table, 5, 1) : -100;
  };
  auto answerTo = [&](double value, int32_t severity) {
    const testclient::Response set = ask(103, Cells().number(3435).real(value));
    EXPECT_EQ(set.status->severity(), severity) << value << ": " << set.status->message();
    return set.result ? static_cast<Datum*>(set.result.get())->asInt32() : -100;
  };
  ASSERT_EQ(shownFlag(), 1) << "name mapping is on unless the environment says otherwise";
  EXPECT_EQ(answerTo(4294967295.0, 0), -1) << "a value that changes nothing is answered as given";
  EXPECT_EQ(shownFlag(), 1);
  EXPECT_EQ(answerTo(0, 0), 0);
  EXPECT_EQ(shownFlag(), 0);
  allocate();
  EXPECT_EQ(answerTo(1, 3), 0) << "fixed once a cursor exists";
  EXPECT_EQ(answerTo(4294967295.0, 0), -1);
  EXPECT_EQ(shownFlag(), 0);
}

// A port that is free now.
int freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(probe);
  return bound ? ntohs(address.sin_port) : -1;
}

// qdodbcsrv listening on a port the test chose, killed at the end unless it ended.
class ListeningServer {
 public:
  ListeningServer(const serverharness::WorkDir& dir, int port) : port_(port) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(dir.path().c_str()) != 0) _exit(121);
    setenv("TEMP", dir.logDir().c_str(), 1);
    const std::string listen = "-s" + std::to_string(port);
    execl(QD_SERVER, QD_SERVER, "0", listen.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  ~ListeningServer() {
    if (pid_ <= 0 || exitCode_ >= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The exit code once the process has ended, else -1.
  int exitCode() {
    int status = 0;
    if (exitCode_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_)
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
  }
  // A client connected once the server listens; none when it ended first or took too long.
  std::unique_ptr<testclient::Client> connect() {
    std::unique_ptr<testclient::Client> client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client && exitCode() < 0 && std::chrono::steady_clock::now() < deadline) {
      client = testclient::Client::connectTcp("127.0.0.1", port_, nullptr);
      if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return client;
  }
  int waitExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (exitCode() < 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exitCode();
  }

 private:
  int port_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// A server that ends its session closes the connection first, which then waits out TIME-WAIT
// on the port; the next server on the port listens all the same.
TEST(ListeningPort, AServerListensAtOnceOnThePortOfASessionJustEnded) {
  const serverharness::WorkDir dir;
  ASSERT_TRUE(dir.ready());
  const int port = freePort();
  ASSERT_GT(port, 0);
  {
    ListeningServer refusing(dir, port);
    auto client = refusing.connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->sendPreamble(serverharness::kUser, "not-the-password",
                                     "exec qdodbcsrv DEMO -R6"));
    EXPECT_FALSE(client->readUntilClosed(20000).empty()) << "the failure's text";
    EXPECT_EQ(refusing.waitExit(), 255);
  }

  ListeningServer next(dir, port);
  auto client = next.connect();
  ASSERT_TRUE(client) << "no listener; the server's exit code: " << next.exitCode();
  ASSERT_TRUE(client->sendPreamble(serverharness::kUser, serverharness::kPassword,
                                   "exec qdodbcsrv DEMO -R6"));
  EXPECT_EQ(client->readBytes(10 + 25, 15000).substr(0, 10), std::string("\0START OK\n", 10));
  client->close();
  EXPECT_EQ(next.waitExit(), 0) << "a clean disconnect";
}

}  // namespace
