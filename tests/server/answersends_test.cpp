// How many sends an answer takes: an execute result and the rows that follow it leave together,
// whatever way the rows end, so that the client is woken once for a short query. The service runs
// in this process over a packet socket pair, where every send arrives as one record: counting the
// records counts the sends.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "inprocesssession.h"
#include "platform/qbx/accounts/account.h"
#include "server/qdosvc.h"
#include "serverharness.h"
#include "stream/xio.h"
#include "testclient.h"
#include "transport/commstransport.h"

namespace {

using handlertest::Cells;

constexpr int32_t kPrepare = 119;
constexpr int32_t kExecute = 121;
constexpr int32_t kExecDirect = 122;

// The service logged in to DEMO over a packet socket pair, whose records are its sends.
class PacketSession : public handlertest::InProcessSession {
 public:
  PacketSession(const serverharness::WorkDir& dir, const char* options)
      : InProcessSession(dir, options, SOCK_SEQPACKET) {
    // Records up to a send block's size and more, so that no send is refused for its length.
    const int room = 4 << 20;
    ::setsockopt(writingEnd(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(readingEnd(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  }

  std::vector<std::string> answer(int32_t code, const Cells& cells) {
    return answerRecords(code, cells);
  }
};

class AnswerSends : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ready());
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), AMOUNT INTEGER);"
        "INSERT INTO ITEMS VALUES (1, 'one', 1), (2, 'two', 0), (3, 'three', 3);"
        "CREATE TABLE WIDE (ID INTEGER PRIMARY KEY, BODY VARCHAR(2000));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
        " INSERT INTO WIDE SELECT i, printf('%.*c', 1500, 'x') FROM n;",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
  }

  serverharness::WorkDir dir_;
};

// What an answer of an execute result and its first batch reads as: "" when whole, the status's
// severity and the batch through the pointers.
std::string readExecuteAndBatch(const std::string& bytes, int32_t* severity,
                                testclient::RowBatch* batch) {
  handlertest::Replay replay(bytes);
  if (!replay.ready()) return "the answer could not be replayed";
  const testclient::Response said = replay.client().readResponse(1000);
  if (!said.ok || !said.status) return "no execute answer: " + said.error;
  *severity = said.status->severity();
  const Table* result = handlertest::asTable(said.result.get());
  if (!result || result->getNumCols() != 6) return "no execute result";
  if (result->getCell(0, 0)->asInt32() != 10) return "no row packets";
  *batch = replay.client().readRows();
  if (!batch->ok) return "no first batch: " + batch->error;
  return replay.client().readUntilClosed(1000).empty() ? "" : "bytes after the batch";
}

TEST_F(AnswerSends, AnExecuteResultAndItsFirstRowsLeaveInOneSend) {
  struct Case {
    const char* name;
    const char* sql;
    int32_t fetchCount;
    int64_t rows;  // in the first batch
    bool failing;  // the batch ends with a failed row
  };
  const Case cases[] = {
      {"one row by key", "SELECT ID, NAME FROM ITEMS WHERE ID = 2", 10, 1, false},
      {"no row", "SELECT ID, NAME FROM ITEMS WHERE ID = 9", 10, 0, false},
      {"fewer rows asked than there are", "SELECT ID, NAME FROM ITEMS", 2, 2, false},
      {"no rows asked", "SELECT ID, NAME FROM ITEMS", 0, 0, false},
      {"a row that fails after the first", "SELECT ID, 6 / AMOUNT FROM ITEMS", 10, 1, true},
  };
  PacketSession session(dir_, "");
  ASSERT_TRUE(session.loggedIn());
  const int32_t cursor = session.newCursor();
  ASSERT_GE(cursor, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> records = session.answer(
        kExecDirect, Cells().number(cursor).text(c.sql).null().number(c.fetchCount));
    ASSERT_EQ(records.size(), 1u);
    int32_t severity = -1;
    testclient::RowBatch batch;
    EXPECT_EQ(readExecuteAndBatch(records[0], &severity, &batch), "");
    EXPECT_EQ(severity, 0);
    if (c.failing) {
      EXPECT_NE(batch.finalCode, 0u);
      EXPECT_GE(batch.values.size(), 2u);
    } else {
      EXPECT_EQ(static_cast<int64_t>(batch.values.size()), 2 * c.rows);
    }
  }

  // A statement prepared once and executed: the same.
  ASSERT_EQ(session
                .answer(kPrepare,
                        Cells().number(cursor).text("SELECT ID, NAME FROM ITEMS WHERE ID > ?"))
                .size(),
            1u);
  const std::vector<std::string> executed = session.answer(
      kExecute,
      Cells()
          .number(cursor)
          .table(handlertest::inputParameters({{4, Ref<Datum>::adopt(new Number(int32_t{1}))}}))
          .number(10)
          .number(0));
  ASSERT_EQ(executed.size(), 1u);
  int32_t severity = -1;
  testclient::RowBatch batch;
  EXPECT_EQ(readExecuteAndBatch(executed[0], &severity, &batch), "");
  EXPECT_EQ(batch.values.size(), 4u);
}

TEST_F(AnswerSends, RowsPastASendBlockFollowTheAnswerInTheirBlocks) {
  PacketSession session(dir_, "");
  ASSERT_TRUE(session.loggedIn());
  const int32_t cursor = session.newCursor();
  ASSERT_GE(cursor, 0);
  const std::vector<std::string> records = session.answer(
      kExecDirect, Cells().number(cursor).text("SELECT ID, BODY FROM WIDE").null().number(400));
  ASSERT_GT(records.size(), 1u);
  std::string whole;
  for (const std::string& record : records) whole += record;
  int32_t severity = -1;
  testclient::RowBatch batch;
  EXPECT_EQ(readExecuteAndBatch(whole, &severity, &batch), "");
  EXPECT_EQ(batch.values.size(), 800u);
}

TEST_F(AnswerSends, RowsAsATableFollowTheAnswerInTheSameSend) {
  PacketSession session(dir_, "-XIO");
  ASSERT_TRUE(session.loggedIn());
  const int32_t cursor = session.newCursor();
  ASSERT_GE(cursor, 0);
  const std::vector<std::string> records = session.answer(
      kExecDirect,
      Cells().number(cursor).text("SELECT ID, NAME FROM ITEMS WHERE ID = 2").null().number(10));
  ASSERT_EQ(records.size(), 1u);
  handlertest::Replay replay(records[0]);
  ASSERT_TRUE(replay.ready());
  const testclient::Response said = replay.client().readResponse(1000);
  ASSERT_TRUE(said.ok) << said.error;
  const Table* result = handlertest::asTable(said.result.get());
  ASSERT_TRUE(result && result->getNumCols() == 6);
  EXPECT_EQ(result->getCell(0, 0)->asInt32(), 2);
  EXPECT_TRUE(replay.client().readMessage());
  EXPECT_TRUE(replay.client().readUntilClosed(1000).empty());
}

}  // namespace
