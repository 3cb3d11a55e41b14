// Requests of the real qdodbcsrv that meet another connection's exclusive lock on an account in
// the rollback-journal mode: each waits about the busy time-out in all, however many statements
// it runs, then answers "Serialization failure."; the session goes on, and once the lock is gone
// every answer is right.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using serverharness::Server;
using serverharness::WorkDir;

constexpr uint32_t kSerializationFailure = 0x40260027;
constexpr int kBusyTimeoutMs = 1500;
constexpr const char* kAccount = "LOCKED";

class LockWait : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ready());
    qbx::AccountSettings settings;
    settings.journal = qbx::JournalMode::Delete;
    ASSERT_TRUE(qbx::Account::create(dir_.path(), kAccount, settings).ok);
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), kAccount, &account).ok);
    ASSERT_TRUE(account->addUser(serverharness::kUser, serverharness::kPassword, true).ok);
    ASSERT_TRUE(account->load("CREATE TABLE P5_K1 (ID INTEGER PRIMARY KEY, V VARCHAR(10));", {}).ok);
    account.reset();

    // The server's engine takes its busy time-out from its environment.
    server_ = listeningServer(dir_);
    ASSERT_TRUE(server_);
    ASSERT_TRUE(server_->client().sendBytes(preamble()));
    ASSERT_EQ(server_->client().readBytes(35, serverharness::kAnswerWaitMs).size(), 35u);
    cursor_ = allocate();
  }
  void TearDown() override {
    if (holder_) sqlite3_close_v2(holder_);
  }

  int32_t allocate() {
    testclient::Response answer = ask(104, {});
    EXPECT_EQ(answer.status->severity(), 0) << answer.status->message();
    return static_cast<Datum*>(answer.result.get())->asInt32();
  }

  testclient::Response ask(int32_t code, const Cells& cells) {
    EXPECT_TRUE(server_->client().sendRequest(*testclient::makeRequest(code, cells.list())));
    testclient::Response answer = testclient::isCatalogRequest(code)
                                      ? server_->client().readCatalogResponse()
                                      : server_->client().readResponse();
    EXPECT_TRUE(answer.ok) << code << ": " << answer.error;
    // A query that ran sends its first rows after its answer.
    if (code == 122 && answer.ok && answer.status->severity() == 0) {
      EXPECT_TRUE(server_->client().readRows().ok);
    }
    return answer;
  }

  // A listening server of the account, started as the fixture's own is, and its login preamble.
  static std::unique_ptr<Server> listeningServer(const WorkDir& dir) {
    setenv("QBX_BUSY_TIMEOUT_MS", std::to_string(kBusyTimeoutMs).c_str(), 1);
    std::unique_ptr<Server> server = Server::listen(dir, {});
    unsetenv("QBX_BUSY_TIMEOUT_MS");
    return server;
  }
  static std::string preamble() {
    std::string bytes(2, '\0');
    return bytes + serverharness::kUser + '\0' + serverharness::kPassword + '\0' +
           "exec qdodbcsrv " + kAccount + " -R6 -P1" + '\0';
  }

  // A plain SQLite handle that holds the account's file locked with a schema change open, as
  // another program would.
  void holdLock() {
    const std::string path = dir_.path() + "/" + kAccount + "/account.db";
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder_,
                           "BEGIN EXCLUSIVE; CREATE TABLE P5_LK (A); ALTER TABLE P5_K1 ADD W",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder_);
  }
  void releaseLock(const char* how) {
    ASSERT_EQ(sqlite3_exec(holder_, how, nullptr, nullptr, nullptr), SQLITE_OK);
  }

  struct Request {
    const char* name;
    int32_t code;
    Cells cells;
    // SpecialColumns answers a failure of its procedure as a warning, and its rows as none.
    bool fails = true;
  };
  std::vector<Request> requests() const {
    return {
        {"Tables", 111, Cells().number(cursor_).text("").null().text("%").null()},
        {"Columns", 112, Cells().number(cursor_).text("").null().text("P5_K1").text("%")},
        {"SpecialColumns", 113,
         Cells().number(cursor_).number(1).text("").null().text("P5_K1").number(2).number(1),
         false},
        {"NativeSQL", 118, Cells().text("SELECT ID, V FROM P5_K1")},
        {"ExecDirect", 122, Cells().number(cursor_).text("SELECT ID, V FROM P5_K1").null().number(10)},
    };
  }

  // The answer of a request that met the lock, wherever in the request it met it.
  static void expectSerializationFailure(const testclient::Response& answer, const char* what) {
    ASSERT_TRUE(answer.status) << what;
    EXPECT_EQ(answer.status->code(), kSerializationFailure)
        << what << ": " << std::hex << answer.status->code() << " " << answer.status->message();
    EXPECT_STREQ(answer.status->message(), "Serialization failure.") << what;
  }

  // The names in column `column` of a catalog answer's rows.
  static std::vector<std::string> names(const testclient::Response& answer, int32_t column) {
    std::vector<std::string> listed;
    const Table* data = asTable(answer.data.get());
    for (int32_t row = 0; data && row < data->getNumRows(); ++row) {
      const auto* name = dynamic_cast<const Text*>(data->getCell(row, column));
      if (name) listed.push_back(name->chars());
    }
    return listed;
  }

  WorkDir dir_;
  std::unique_ptr<Server> server_;
  sqlite3* holder_ = nullptr;
  int32_t cursor_ = 0;
};

TEST_F(LockWait, EachRequestWaitsOneTimeOutInAllThenTheSessionGoesOn) {
  // A session that has worked before the lock is taken.
  for (const Request& request : requests())
    EXPECT_LT(ask(request.code, request.cells).status->severity(), 4) << request.name;
  holdLock();
  for (const Request& request : requests()) {
    const auto start = std::chrono::steady_clock::now();
    testclient::Response answer = ask(request.code, request.cells);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(answer.ok) << request.name;
    if (request.fails) expectSerializationFailure(answer, request.name);
    EXPECT_LT(waited.count(), 2 * kBusyTimeoutMs) << request.name;
  }

  // The schema change committed: what was read while it was locked is not answered again.
  releaseLock("COMMIT");
  const std::vector<std::string> tables = names(ask(111, requests()[0].cells), 2);
  EXPECT_NE(std::find(tables.begin(), tables.end(), "P5_LK"), tables.end());
  EXPECT_EQ(names(ask(112, requests()[1].cells), 3),
            (std::vector<std::string>{"ID", "V", "W"}));
  testclient::Response selected = ask(122, requests()[4].cells);
  EXPECT_EQ(selected.status->severity(), 0) << selected.status->message();
}

// A session's first statements look their tables up in the dictionary's procedures
// (ZV.FILEINFO, ZV.FINDIT) before they run: a lock met there is the statement's.
TEST_F(LockWait, ALockMetInTheDictionarysLookupsIsASerializationFailure) {
  holdLock();
  const Request firsts[] = {
      {"INSERT", 122,
       Cells().number(cursor_).text("INSERT INTO P5_K1 VALUES (1, 'a')").null().number(0)},
      {"SELECT", 122, requests()[4].cells},
      {"Prepare", 119, Cells().number(cursor_).text("SELECT V FROM P5_K1 WHERE ID = 1")},
  };
  for (const Request& request : firsts)
    expectSerializationFailure(ask(request.code, request.cells), request.name);
  releaseLock("ROLLBACK");
  EXPECT_EQ(ask(firsts[1].code, firsts[1].cells).status->severity(), 0);
}

// A request that spent its whole wait leaves the next one a wait of its own: a lock that ends half
// a time-out after the first request's answer is waited out by the next, which then succeeds.
TEST_F(LockWait, TheNextRequestWaitsAfreshAndSucceedsOnceTheLockEnds) {
  const Request select = requests()[4];
  holdLock();
  const testclient::Response spent = ask(select.code, select.cells);
  ASSERT_TRUE(spent.ok);
  // Met by the statement or by one of the dictionary's procedures before it.
  expectSerializationFailure(spent, "the first SELECT");

  const auto answered = std::chrono::steady_clock::now();
  std::thread releaser([&] {
    std::this_thread::sleep_until(answered + std::chrono::milliseconds(kBusyTimeoutMs / 2));
    releaseLock("ROLLBACK");
  });
  const testclient::Response next = ask(select.code, select.cells);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - answered);
  releaser.join();
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(next.status->severity(), 0) << std::hex << next.status->code() << " "
                                         << next.status->message();
  EXPECT_GE(waited.count(), kBusyTimeoutMs / 2) << "the request did not wait for the lock";
}

// A login that meets the lock waits one time-out in all, as a request does, and is refused with
// the lock's reason (the server then waits its few seconds before it closes).
TEST_F(LockWait, ALoginUnderTheLockWaitsOneTimeOutAndSaysItMetALock) {
  holdLock();
  std::unique_ptr<Server> second = listeningServer(dir_);
  ASSERT_TRUE(second);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(second->client().sendBytes(preamble()));
  const std::string started = second->client().readBytes(10, serverharness::kAnswerWaitMs);
  ASSERT_EQ(started, std::string("\0START OK\n", 10));
  const std::string first = second->client().readBytes(1, serverharness::kAnswerWaitMs);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string refusal =
      first + second->client().readUntilClosed(serverharness::kAnswerWaitMs);
  EXPECT_NE(refusal.find("Serialization failure."), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("daemon"), std::string::npos) << refusal;
  EXPECT_GE(waited.count(), kBusyTimeoutMs) << "the login did not wait for the lock";
  EXPECT_LT(waited.count(), 2 * kBusyTimeoutMs);
  EXPECT_EQ(second->waitExit(serverharness::kAnswerWaitMs), 255);
}

}  // namespace
