// A script loaded in SQLite's dialect while a clerk's session is open in the real qdodbcsrv: the
// load is one transaction of the loader's, which the script can neither end (COMMIT, END,
// ROLLBACK) nor hide from the session by putting SQLite's schema_version back, so the session
// never reads through a name it was granted what the script put under that name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::Cells;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-Secret-56";

class ALoadUnderAnOpenSession : public handlertest::Handlers {
 protected:
  // The clerk may read and insert into T1 only; SECRET is nobody's but the administrator's.
  void SetUp() override {
    Handlers::SetUp();
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE T1 (A VARCHAR(10)); INSERT INTO T1 VALUES ('clerks');"
        "CREATE TABLE SECRET (S VARCHAR(10)); INSERT INTO SECRET VALUES ('secret');",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(account->setEnforceGrants(true).ok);
    for (const char* privilege : {"SELECT", "INSERT"})
      ASSERT_TRUE(account->grant("", "T1", kClerk, privilege, "", "demo").ok);
    startAs(kClerk, kClerkPassword);
    cursor_ = allocate();
    ASSERT_THAT(read("SELECT A FROM T1"), ElementsAre("clerks"));
    ASSERT_THAT(read("SELECT S FROM SECRET"), ElementsAre("refused"));
  }

  std::unique_ptr<qbx::Account> open() {
    std::unique_ptr<qbx::Account> account;
    EXPECT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    return account;
  }

  int64_t plainNumber(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    int64_t number = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      number = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return number;
  }

  // The values of the first batch of the clerk's query, or "refused" for an answer of 42000 and
  // "failed" for any other failure.
  std::vector<std::string> read(const std::string& sql) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(10));
    if (!answer.status) return {"no status"};
    if (answer.status->severity() >= 4) {
      return {std::string(answer.status->message()) ==
                      "User does not have permission to execute this SQL statement."
                  ? "refused"
                  : "failed"};
    }
    const Table* result = handlertest::asTable(answer.result.get());
    if (!result || result->getNumCols() != 6) return {"no execute result"};
    const int32_t kind = handlertest::cellNumber(*result, 0, 0);
    if (kind != 2 && kind != 10) return {"no rows"};
    testclient::RowBatch batch = client().readRows();
    EXPECT_TRUE(batch.ok) << batch.error;
    return handlertest::texts(batch);
  }

  // Whether the clerk's statement that returns no rows ran.
  bool ran(const std::string& sql) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(10));
    return answer.status && answer.status->severity() < 4;
  }

  // A script that drops T1, puts SECRET's row in a table made on T1's freed page, and sets
  // SQLite's schema_version back to what the clerk's session read, `between` coming before the
  // pragma: the load's answer.
  qbx::AdminResult loadTheSwap(const std::string& between) {
    const int64_t version = plainNumber("PRAGMA schema_version");
    return open()->load("DROP TABLE T1; CREATE TABLE T1B (A VARCHAR(10));"
                        "INSERT INTO T1B SELECT S FROM SECRET;" +
                            between + "PRAGMA schema_version = " + std::to_string(version) + ";",
                        {});
  }

  // The clerk reads T1 as it was and writes `value` into it, and the script left nothing.
  void expectNothingKept(const std::string& value = "by-clerk") {
    EXPECT_THAT(read("SELECT A FROM T1"), AllOf(Contains("clerks"), Not(Contains("secret"))));
    EXPECT_TRUE(ran("INSERT INTO T1 VALUES ('" + value + "')"));
    EXPECT_EQ(plainNumber("SELECT count(*) FROM T1 WHERE A = '" + value + "'"), 1);
    EXPECT_EQ(plainNumber("SELECT count(*) FROM sqlite_master WHERE name = 'T1B'"), 0);
    EXPECT_THAT(read("SELECT S FROM SECRET"), ElementsAre("refused"));
  }

  int32_t cursor_ = 0;
};

TEST_F(ALoadUnderAnOpenSession, ASchemaVersionPutBackIsRefusedAndKeepsNothing) {
  const qbx::AdminResult loaded = loadTheSwap("");
  EXPECT_FALSE(loaded.ok);
  EXPECT_THAT(loaded.message, HasSubstr("not authorized"));
  expectNothingKept();
}

// Before the guard held the transaction, this load answered as failed (the loader's own COMMIT
// found none open) and kept all of it, the schema_version put back included.
TEST_F(ALoadUnderAnOpenSession, AScriptsCommitIsRefusedAndKeepsNothing) {
  int attempt = 0;
  for (const char* ending : {"COMMIT;", "END;", "COMMIT; BEGIN;", "ROLLBACK; BEGIN;"}) {
    SCOPED_TRACE(ending);
    const qbx::AdminResult loaded = loadTheSwap(ending);
    EXPECT_FALSE(loaded.ok);
    EXPECT_THAT(loaded.message, HasSubstr("not authorized"));
    expectNothingKept("by-clerk-" + std::to_string(++attempt));
  }
}

// The same change loaded as a whole moves the schema version: the clerk's session then finds no
// T1, and reads nothing of SECRET through the name it was granted.
TEST_F(ALoadUnderAnOpenSession, TheSameChangeLoadedWholeIsSeenAsAChange) {
  const qbx::AdminResult loaded =
      open()->load("DROP TABLE T1; CREATE TABLE T1B (A VARCHAR(10));"
                   "INSERT INTO T1B SELECT S FROM SECRET;",
                   {});
  ASSERT_TRUE(loaded.ok) << loaded.message;
  EXPECT_THAT(read("SELECT A FROM T1"), ElementsAre("failed"));
  EXPECT_FALSE(ran("INSERT INTO T1 VALUES ('by-clerk')"));
  EXPECT_EQ(plainNumber("SELECT count(*) FROM T1B WHERE A = 'by-clerk'"), 0);
  EXPECT_THAT(read("SELECT A FROM T1B"), ElementsAre("refused"));
}

}  // namespace
