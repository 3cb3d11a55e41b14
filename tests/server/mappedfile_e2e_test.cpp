// A database file cut short by another process while the real qdodbcsrv reads it through its
// mapping: the server ends with its own exit status and says why, naming the file in its log and
// the account to its client, instead of dying of the bus error without a word.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "handlersession.h"
#include "platform/qbx/accounts/accountdb.h"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr int kExitDatabaseFileTruncated = 3;
constexpr int32_t kFetch = 123;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class MappedFile : public handlertest::Handlers {
 protected:
  // BIG: 20,000 rows of 300 characters, about 6 MiB of pages in the schema's file.
  void SetUp() override {
    Handlers::SetUp();
    // The account is closed when this returns: its journal is folded in and gone.
    loadWithFile(
        "CREATE TABLE BIG(ID INTEGER PRIMARY KEY, S VARCHAR(300));"
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 20000) "
        "INSERT INTO BIG SELECT I, printf('%0300d', I) FROM N;",
        "BIG");
    ASSERT_FALSE(HasFatalFailure());
    bigFile_ =
        std::filesystem::canonical(largestFileIn(qbx::accountDirectory(dir_.path(), "DEMO")))
            .string();
  }

  static std::string largestFileIn(const std::string& directory) {
    std::string largest;
    uintmax_t size = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
      if (std::error_code error;
          entry.is_regular_file() && entry.file_size(error) > size && !error) {
        size = entry.file_size(error);
        largest = entry.path().string();
      }
    return largest;
  }

  std::string bigFile_;
};

const std::string kClientText =
    "A database file of the account DEMO is shorter than the server's mapping of it: it was "
    "truncated or copied over while in use.";

// The handler's lines: the file's path stays in the log. They add no empty line of their own.
std::string handlerLines(const std::string& file) {
  return "server: bus error reading the mapped database file " + file +
         "\nServer shutting down: " + kClientText + "\n";
}

// The port of the log's "Listening on port N..." line.
std::string listeningPort(const std::string& log) {
  const std::string line = "Listening on port ";
  const size_t at = log.find(line);
  return at == std::string::npos
             ? ""
             : log.substr(at + line.size(), log.find('.', at) - at - line.size());
}

testclient::Response askOn(testclient::Client& client, int32_t code,
                           const handlertest::Cells& cells) {
  EXPECT_TRUE(client.sendRequest(*testclient::makeRequest(code, cells.list())));
  return client.readResponse(serverharness::kAnswerWaitMs);
}

// Logs in and allocates a cursor: its number, or -1.
int32_t cursorAfterLogin(testclient::Client& client) {
  std::string preamble(2, '\0');
  preamble += std::string(serverharness::kUser) + '\0' + serverharness::kPassword + '\0' +
              "exec qdodbcsrv DEMO -R6" + '\0';
  EXPECT_TRUE(client.sendBytes(preamble));
  EXPECT_EQ(client.readBytes(35, serverharness::kAnswerWaitMs).size(), 35u);
  const testclient::Response cursor = askOn(client, 104, {});
  EXPECT_TRUE(cursor.ok) << cursor.error;
  return cursor.ok ? static_cast<Datum*>(cursor.result.get())->asInt32() : -1;
}

// Logs in, reads the first 100 rows of BIG, cuts the file to `size` and asks for the rest.
void truncateAndFetch(testclient::Client& client, const std::string& file, off_t size) {
  const int32_t number = cursorAfterLogin(client);
  ASSERT_GE(number, 0);
  const testclient::Response selected = askOn(
      client, 122, handlertest::Cells().number(number).text("SELECT * FROM BIG").null().number(100));
  EXPECT_TRUE(selected.ok && selected.status->severity() == 0) << selected.error;
  const testclient::RowBatch first = client.readRows();
  EXPECT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.values.size(), 200u);

  EXPECT_EQ(::truncate(file.c_str(), size), 0);
  EXPECT_TRUE(client.sendRequest(
      *testclient::makeRequest(kFetch, handlertest::Cells().number(number).number(20000).list())));
}

// What the client received after the Fetch of the rest, the file cut to 1 MiB.
std::string truncateWhileReading(testclient::Client& client, const std::string& file) {
  truncateAndFetch(client, file, 1 << 20);
  return client.readUntilClosed(serverharness::kAnswerWaitMs);
}

TEST_F(MappedFile, AFileTruncatedUnderTheServerEndsItWithTheFileNamed) {
  ASSERT_FALSE(bigFile_.empty());
  ASSERT_GT(std::filesystem::file_size(bigFile_), 4u << 20);
  server_ = serverharness::Server::listen(dir_, {});
  ASSERT_TRUE(server_);
  const std::string received = truncateWhileReading(client(), bigFile_);
  EXPECT_THAT(received, HasSubstr(kClientText));
  EXPECT_THAT(received, Not(HasSubstr(dir_.path()))) << "no path of the server's machine";
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), kExitDatabaseFileTruncated);
  ASSERT_EQ(dir_.logFiles().size(), 1u) << "the log stays as the record of why";
  // A request's lines wait until its answer has left: the Fetch's still wait when the server ends.
  const std::string request =
      "Reading request...read.\nResponding to the request...\n\nDone responding to the "
      "request.\n\n";
  const std::string log = readFile(dir_.logFiles()[0]);
  EXPECT_EQ(
      log,
      "Qd/ODBC Server Version 3.7\nA server of ODBC connections to the Quendrix database.\n\n\n"
      "Listening on port " +
          listeningPort(log) + "...\n" + request + request + handlerLines(bigFile_));
}

// Started by hand, the server says it on its terminal as well.
TEST_F(MappedFile, OnATerminalTheLinesReachItToo) {
  ASSERT_FALSE(bigFile_.empty());
  serverharness::PortReservation reserved;
  const int port = reserved.port();
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) serverharness::execServer(dir_, {"0", "-s" + std::to_string(port)}, false);
  ASSERT_GT(child, 0);
  reserved.release();
  std::unique_ptr<testclient::Client> client;
  for (int attempt = 0; attempt < 3000 && !client; ++attempt) {
    client = testclient::Client::connectTcp("127.0.0.1", port, nullptr);
    if (!client) usleep(10000);
  }
  ASSERT_TRUE(client);
  truncateWhileReading(*client, bigFile_);
  std::string shown;
  for (char c : childprocess::drain(master))
    if (c != '\r') shown += c;
  EXPECT_EQ(childprocess::exitCodeOf(child), kExitDatabaseFileTruncated);
  ::close(master);
  EXPECT_THAT(shown, HasSubstr(handlerLines(bigFile_)));
}

// Mid-fetch the rows before the fault may fill the send buffer, the client taking them slowly: the
// text waits for room and arrives whole after them. Whether the buffer is full when the fault
// comes is the kernel's to say, however small the client's receive buffer: the server reads the
// next rows (and faults) only once the socket has taken its last send, and the socket's last
// segment then has room for a short text more often than not. BusFault's test of the same name
// fills the buffer to the last byte first.
TEST_F(MappedFile, TheTextWaitsForRoomInAFullSendBuffer) {
  ASSERT_FALSE(bigFile_.empty());
  server_ = serverharness::Server::listen(dir_, {});
  ASSERT_TRUE(server_);
  truncateAndFetch(client(), bigFile_, 4 << 20);
  // 16 KiB every 20 ms, far slower than the server fetches.
  std::string received;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(serverharness::kAnswerWaitMs);
  char piece[16384];
  for (ssize_t got = 1; got > 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = ::recv(client().socket(), piece, sizeof piece, MSG_DONTWAIT);
    if (got > 0) received.append(piece, static_cast<size_t>(got));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) got = 1;
  }
  EXPECT_GT(received.size(), 3u << 20) << "the rows before the cut";
  EXPECT_THAT(received, testing::EndsWith(kClientText));
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), kExitDatabaseFileTruncated);
}

// The shared index of a WAL database is mapped too: cut under a connected server, it ends the
// server as a cut database file does, with the index named in the log.
TEST_F(MappedFile, ACutSharedIndexEndsTheServerAsACutDatabaseFileDoes) {
  server_ = serverharness::Server::listen(dir_, {});
  ASSERT_TRUE(server_);
  const int32_t cursor = cursorAfterLogin(client());
  ASSERT_GE(cursor, 0);
  const handlertest::Cells select =
      handlertest::Cells().number(cursor).text("SELECT COUNT(*) FROM BIG").null().number(10);
  const testclient::Response counted = askOn(client(), 122, select);
  ASSERT_TRUE(counted.ok && counted.status->severity() == 0) << counted.error;
  ASSERT_TRUE(client().readRows().ok);

  std::vector<std::string> indexes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           qbx::accountDirectory(dir_.path(), "DEMO")))
    if (entry.path().string().ends_with("-shm")) {
      indexes.push_back(std::filesystem::canonical(entry.path()).string());
      EXPECT_EQ(::truncate(indexes.back().c_str(), 0), 0);
    }
  ASSERT_FALSE(indexes.empty()) << "the account is in WAL mode";
  ASSERT_TRUE(client().sendRequest(*testclient::makeRequest(122, select.list())));
  EXPECT_THAT(client().readUntilClosed(serverharness::kAnswerWaitMs), HasSubstr(kClientText));
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), kExitDatabaseFileTruncated);
  ASSERT_EQ(dir_.logFiles().size(), 1u);
  const std::string log = readFile(dir_.logFiles()[0]);
  const bool named = std::any_of(indexes.begin(), indexes.end(), [&](const std::string& index) {
    return log.ends_with(handlerLines(index));
  });
  EXPECT_TRUE(named) << log;
}

}  // namespace
