// Every kind of write through the real qdodbcsrv answers as a write, whatever its first word or
// form: beside a plain SQLite handle that holds the account's write lock a while, each waits for
// it, lands once, answers the rows it changed and, in autocommit mode, is committed when its
// answer comes (a plain handle sees it and takes the lock at once); beside one that commits over
// and over, no schema change is refused for a commit it could not have seen.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using handlertest::cellNumber;
using handlertest::PlainHandle;

constexpr int32_t kAutocommit = 102;
constexpr int32_t kCommit = 1;
constexpr int32_t kRowCountKind = 1;
constexpr int kHoldMs = 300;

// How a statement reaches the engine: run directly, or prepared and then executed.
enum class Way { kDirect, kPrepared };

struct WriteCase {
  const char* what;
  const char* sql;
  Way way;
  int32_t count;      // the rows it changes
  const char* check;  // a count that is 1 once the write landed, and stays 1
};

// Each case leaves its own mark, so that one landing twice or not at all shows.
constexpr WriteCase kWrites[] = {
    {"INSERT", "INSERT INTO P (K, V) VALUES (1, 'i')", Way::kDirect, 1,
     "SELECT count(*) FROM P WHERE K = 1"},
    {"REPLACE run directly", "{native 'REPLACE INTO P (K, V) VALUES (2, ''r'')'}", Way::kDirect, 1,
     "SELECT count(*) FROM P WHERE K = 2"},
    {"REPLACE prepared", "{native 'REPLACE INTO P (K, V) VALUES (3, ''r'')'}", Way::kPrepared, 1,
     "SELECT count(*) FROM P WHERE K = 3"},
    {"INSERT ... RETURNING",
     "{native 'INSERT INTO P (K, V) VALUES (4, ''a''), (5, ''b'') RETURNING K'}", Way::kDirect, 2,
     "SELECT count(*) = 2 FROM P WHERE K IN (4, 5)"},
    {"UPDATE ... RETURNING prepared",
     "{native 'UPDATE P SET V = ''u'' WHERE K IN (4, 5) RETURNING V'}", Way::kPrepared, 2,
     "SELECT count(*) = 2 FROM P WHERE V = 'u'"},
    {"a CALL of a writing procedure", "{call ADDP}", Way::kDirect, 1,
     "SELECT count(*) FROM P WHERE V = 'y'"},
    {"WITH ... INSERT",
     "{native 'WITH N(X) AS (SELECT 6) INSERT INTO P (K, V) SELECT X, ''w'' FROM N'}",
     Way::kDirect, 1, "SELECT count(*) FROM P WHERE K = 6"},
    {"DROP TABLE", "DROP TABLE D1", Way::kDirect, 0,
     "SELECT count(*) = 0 FROM sqlite_master WHERE name = 'D1'"},
    {"DROP VIEW", "DROP VIEW W1", Way::kDirect, 0,
     "SELECT count(*) = 0 FROM sqlite_master WHERE name = 'W1'"},
    {"CREATE TABLE", "CREATE TABLE C1 (A INTEGER)", Way::kDirect, 0,
     "SELECT count(*) FROM sqlite_master WHERE name = 'C1'"},
    {"ALTER TABLE", "ALTER TABLE A1 ADD B INTEGER", Way::kDirect, 0,
     "SELECT count(*) FROM pragma_table_info('A1') WHERE name = 'B'"},
};

// Holds the write lock from its making for a while, then lets it go with nothing written.
class LockHolder {
 public:
  explicit LockHolder(const std::string& file) : handle_(file) {
    held_ = handle_.exec("BEGIN IMMEDIATE") == SQLITE_OK;
    thread_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
      released_ = true;
      handle_.exec("COMMIT");
    });
  }
  ~LockHolder() { thread_.join(); }
  bool held() const { return held_; }
  bool released() const { return released_; }

 private:
  PlainHandle handle_;
  bool held_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

class WriteKinds : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    plainSql(
        "CREATE TABLE P (K INTEGER PRIMARY KEY, V VARCHAR(10)); CREATE TABLE D1 (A INTEGER);"
        "CREATE TABLE A1 (A INTEGER); CREATE TABLE Q (A INTEGER); CREATE VIEW W1 AS SELECT K FROM P;");
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    ASSERT_TRUE(account->addProcedure("ADDP", 0, "INSERT INTO P (K, V) VALUES (7, 'y')").ok);
    account.reset();
    start("");
    cursor_ = allocate();
  }
  std::string file() const { return dir_.path() + "/DEMO/account.db"; }

  // The answer to the write, run its way.
  testclient::Response run(const WriteCase& write) {
    if (write.way == Way::kDirect) {
      return ask(122, Cells().number(cursor_).text(write.sql).null().number(100));
    }
    testclient::Response prepared = ask(119, Cells().number(cursor_).text(write.sql));
    if (!prepared.status || prepared.status->severity() >= 4) return prepared;
    return ask(121, Cells().number(cursor_).null().number(100).number(0));
  }
  void expectCounted(const testclient::Response& answer, const WriteCase& write) {
    ASSERT_TRUE(answer.status);
    ASSERT_EQ(answer.status->severity(), 0) << answer.status->message();
    const Table* result = asTable(answer.result.get());
    ASSERT_TRUE(result && result->getNumCols() == 6);
    EXPECT_EQ(cellNumber(*result, 0, 0), kRowCountKind) << "a row count and no result set";
    if (cellNumber(*result, 0, 0) == kRowCountKind) {
      EXPECT_EQ(cellNumber(*result, 0, 2), write.count);
    }
  }
  // The write landed once, and nothing of the session holds the lock: a plain handle that waits
  // for nothing takes it.
  void expectLandedAndUnlocked(const WriteCase& write) {
    PlainHandle plain(file());
    EXPECT_EQ(plain.number(write.check), 1) << "landed once and committed";
    EXPECT_EQ(plain.exec("BEGIN IMMEDIATE"), SQLITE_OK) << "the session holds no lock";
    plain.exec("ROLLBACK");
  }
  void eachWriteWaitsForTheLock(bool manualCommit);

  int32_t cursor_ = 0;
};

void WriteKinds::eachWriteWaitsForTheLock(bool manualCommit) {
  if (manualCommit) {
    testclient::Response manual = ask(103, Cells().number(kAutocommit).number(0));
    ASSERT_EQ(manual.status->severity(), 0) << manual.status->message();
  }
  for (const WriteCase& write : kWrites) {
    SCOPED_TRACE(write.what);
    testclient::Response answer;
    {
      LockHolder holder(file());
      ASSERT_TRUE(holder.held());
      answer = run(write);
      EXPECT_TRUE(holder.released()) << "answered before the lock was let go";
    }
    expectCounted(answer, write);
    if (manualCommit) {
      testclient::Response committed = ask(125, Cells().number(0).number(kCommit));
      EXPECT_EQ(committed.status->severity(), 0) << committed.status->message();
    }
    expectLandedAndUnlocked(write);
  }
}

TEST_F(WriteKinds, InAutocommitEachWriteWaitsLandsOnceCountsItsRowsAndIsCommittedWithItsAnswer) {
  eachWriteWaitsForTheLock(false);
}

TEST_F(WriteKinds, InManualCommitEachWriteWaitsLandsOnceAndCountsItsRows) {
  eachWriteWaitsForTheLock(true);
}

// A plain handle commits again and again, between any request's read and its step: no schema
// change of the session is refused for it, since each gives up its read before it writes.
TEST_F(WriteKinds, SchemaChangesBesideAnotherConnectionsCommitsAreNeverRefused) {
  std::atomic<bool> stop{false};
  std::thread committer([&] {
    PlainHandle plain(file());
    plain.exec("PRAGMA synchronous = OFF");
    for (int n = 0; !stop; ++n) {
      plain.exec("INSERT INTO Q VALUES (" + std::to_string(n) + ")");
      std::this_thread::sleep_for(std::chrono::microseconds(500 + n % 7 * 300));
    }
  });
  int refused = 0;
  for (int round = 0; round < 15 && refused < 5; ++round) {
    const std::string n = std::to_string(round);
    for (const std::string& sql :
         {"CREATE TABLE T" + n + " (A INTEGER)", "ALTER TABLE T" + n + " ADD B INTEGER",
          "CREATE VIEW V" + n + " AS SELECT A FROM T" + n, "DROP VIEW V" + n, "DROP TABLE T" + n}) {
      testclient::Response answer = ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(100));
      if (answer.status && answer.status->severity() >= 4) {
        ++refused;
        ADD_FAILURE() << sql << ": " << answer.status->message();
      }
    }
  }
  stop = true;
  committer.join();
}

}  // namespace
