// A manual-commit client's transaction through the real qdodbcsrv is the client's to end: where
// SQLite ends it under the client (a constraint or trigger that rolls back), the failing statement
// says so, nothing the client runs next commits before its COMMIT, and its ROLLBACK undoes it; a
// first statement refused before it ran leaves the transaction as new, so that the next write
// waits for another connection's lock.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "handlersession.h"

namespace {

using handlertest::Cells;
using handlertest::PlainHandle;

constexpr int32_t kSetOption = 103;
constexpr int32_t kExecDirect = 122;
constexpr int32_t kTransact = 125;
constexpr int32_t kAutocommit = 102;
constexpr int32_t kCommit = 1;
constexpr int32_t kRollback = 2;
constexpr uint32_t kIntegrityViolation = 0x40260011;

// The ids of RT in order, joined by ','.
std::string idsOf(PlainHandle& plain) {
  return plain.text("SELECT group_concat(ID) FROM (SELECT ID FROM RT ORDER BY ID)");
}

// A statement that SQLite answers by rolling back the whole transaction.
struct EndingCase {
  const char* what;
  const char* setup;    // run on a plain handle before the session starts
  const char* failing;  // run by the client in its transaction
};

constexpr EndingCase kEndings[] = {
    {"INSERT OR ROLLBACK", "",
     "{native 'INSERT OR ROLLBACK INTO RT VALUES (1, ''dup'')'}"},
    {"a RAISE(ROLLBACK) trigger",
     "CREATE TABLE TR (A INTEGER);"
     "CREATE TRIGGER TR_BOOM BEFORE INSERT ON TR BEGIN SELECT RAISE(ROLLBACK, 'boom'); END;",
     "INSERT INTO TR VALUES (1)"},
    {"a UNIQUE ON CONFLICT ROLLBACK column",
     "CREATE TABLE UR (A INTEGER UNIQUE ON CONFLICT ROLLBACK); INSERT INTO UR VALUES (1);",
     "INSERT INTO UR VALUES (1)"},
};

class ClientTransaction : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    plainSql("CREATE TABLE RT (ID INTEGER PRIMARY KEY, V VARCHAR(10)); INSERT INTO RT VALUES (1, 'base');");
  }
  std::string file() const { return dir_.path() + "/DEMO/account.db"; }
  void startManual() {
    start("");
    cursor_ = allocate();
    ASSERT_EQ(ask(kSetOption, Cells().number(kAutocommit).number(0)).status->severity(), 0);
  }
  testclient::Response run(const char* sql) {
    return ask(kExecDirect, Cells().number(cursor_).text(sql).null().number(10));
  }
  void expectRuns(const char* sql) {
    const testclient::Response answer = run(sql);
    ASSERT_TRUE(answer.status);
    EXPECT_EQ(answer.status->severity(), 0) << sql << ": " << answer.status->message();
  }
  testclient::Response transact(int32_t type) {
    return ask(kTransact, Cells().number(0).number(type));
  }
  int32_t cursor_ = 0;
};

TEST_F(ClientTransaction, WhatSqliteRollsBackUnderTheClientCommitsNothingOnItsOwn) {
  for (const EndingCase& ending : kEndings) {
    for (const int32_t end : {kRollback, kCommit}) {
      SCOPED_TRACE(std::string(ending.what) + (end == kRollback ? ", rolled back" : ", committed"));
      plainSql(std::string("DELETE FROM RT WHERE ID > 1;") + ending.setup);
      startManual();
      PlainHandle plain(file());
      expectRuns("INSERT INTO RT VALUES (10, 'A')");
      const testclient::Response failed = run(ending.failing);
      ASSERT_TRUE(failed.status);
      EXPECT_EQ(failed.status->code(), kIntegrityViolation) << failed.status->message();
      // SQLite's rollback took the first INSERT back.
      EXPECT_EQ(idsOf(plain), "1");
      expectRuns("INSERT INTO RT VALUES (11, 'B')");
      EXPECT_EQ(idsOf(plain), "1") << "the write after the rollback committed on its own";
      EXPECT_EQ(transact(end).status->severity(), 0);
      EXPECT_EQ(idsOf(plain), end == kRollback ? "1" : "1,11");
      server_.reset();
      plainSql(std::string("DROP TABLE IF EXISTS TR; DROP TABLE IF EXISTS UR;"));
    }
  }
}

TEST_F(ClientTransaction, AFirstStatementRefusedBeforeItRanLeavesTheNextWriteWaiting) {
  for (const char* refused : {"{native 'SAVEPOINT S1'}", "{native 'CREATE TEMP TABLE X (A)'}"}) {
    SCOPED_TRACE(refused);
    plainSql("DELETE FROM RT WHERE ID > 1;");
    startManual();
    const testclient::Response answer = run(refused);
    ASSERT_TRUE(answer.status);
    EXPECT_GE(answer.status->severity(), 4) << "a client may not run " << refused;
    {
      PlainHandle holder(file());
      ASSERT_EQ(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
      std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        holder.exec("COMMIT");
      });
      const testclient::Response inserted = run("INSERT INTO RT VALUES (20, 'W')");
      release.join();
      ASSERT_TRUE(inserted.status);
      EXPECT_EQ(inserted.status->severity(), 0) << inserted.status->message();
    }
    EXPECT_EQ(transact(kCommit).status->severity(), 0);
    PlainHandle plain(file());
    EXPECT_EQ(idsOf(plain), "1,20");
    server_.reset();
  }
}

}  // namespace
