// Statements far longer than a statement may be, through the real qdodbcsrv: every request that
// translates answers "Text truncated." without scanning them, and the connection goes on. The
// statements that make the most parse objects, at the length limit, are refused as too large.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlersession.h"

namespace {

constexpr uint32_t kTextTruncated = 0x4002000A;
constexpr uint32_t kStatementTooLarge = 0x40240021;
constexpr size_t kStatementLimit = 63949;
constexpr int32_t kNativeSQL = 118;
constexpr int32_t kPrepare = 119;
constexpr int32_t kExecDirect = 122;
// Only "answers at all": a refusal that scanned the text first took minutes.
constexpr int kGenerousMs = 60000;

class StatementSize : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        loadWithFile("CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE VARCHAR(40));", "ORDERS"));
  }

 public:
  testclient::Response askWith(int32_t code, const std::vector<Datum*>& cells) {
    EXPECT_TRUE(client().sendRequest(*testclient::makeRequest(code, cells)));
    testclient::Response answer = client().readResponse(kGenerousMs);
    EXPECT_TRUE(answer.ok) << code << ": " << answer.error;
    return answer;
  }
};

// A literal statement of exactly `length` characters.
std::string statementOfLength(size_t length) {
  const std::string head = "SELECT '", tail = "' FROM ORDERS";
  return head + std::string(length - head.size() - tail.size(), 'a') + tail;
}

// NativeSQL, Prepare and ExecDirect of each statement on one cursor all answer "Text
// truncated.", and the connection goes on.
void expectEachRequestRefusesAsTruncated(StatementSize& session, int32_t cursor,
                                         const std::vector<std::string>& statements);

TEST_F(StatementSize, StatementsOfManyMebibytesAreRefusedAsTruncated) {
  start("");
  constexpr size_t kMiB = 1024 * 1024;
  expectEachRequestRefusesAsTruncated(
      *this, allocate(),
      {std::string(4 * kMiB, ' ') + "SELECT 1 FROM ORDERS",
       "SELECT '" + std::string(16 * kMiB, 'x') + "' FROM ORDERS"});
}

// A native statement goes to the engine untranslated; the length limit still holds for it,
// with the same answer, and a statement at the limit still runs.
TEST_F(StatementSize, NativeStatementsPastTheLimitAreRefusedAsTruncated) {
  start("-nativeSQL");
  const int32_t cursor = allocate();
  expectEachRequestRefusesAsTruncated(
      *this, cursor, {statementOfLength(kStatementLimit + 1), std::string(4 << 20, ' ') + "SELECT 1"});

  const Ref<Datum> atLimit = Ref<Datum>::adopt(new Text(statementOfLength(kStatementLimit).c_str()));
  const testclient::Response echoed = askWith(kNativeSQL, {atLimit.get()});
  ASSERT_TRUE(echoed.status);
  EXPECT_EQ(echoed.status->severity(), 0) << echoed.status->message();
  const Ref<Datum> number = Ref<Datum>::adopt(new Number(cursor));
  const Ref<Datum> fetchCount = Ref<Datum>::adopt(new Number(int32_t{10}));
  const testclient::Response ran =
      askWith(kExecDirect, {number.get(), atLimit.get(), &nilDatum(), fetchCount.get()});
  ASSERT_TRUE(ran.status);
  EXPECT_LT(ran.status->severity(), 4) << ran.status->message();
}

void expectEachRequestRefusesAsTruncated(StatementSize& session, int32_t cursor,
                                         const std::vector<std::string>& statements) {
  Ref<Datum> number = Ref<Datum>::adopt(new Number(cursor));
  Ref<Datum> fetchCount = Ref<Datum>::adopt(new Number(int32_t{10}));
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement.size());
    const Ref<Text> held = handlertest::longText(statement);
    const Ref<Datum> text = Ref<Datum>::share(held.get());
    const std::vector<std::pair<int32_t, std::vector<Datum*>>> requests = {
        {kNativeSQL, {text.get()}},
        {kPrepare, {number.get(), text.get()}},
        {kExecDirect, {number.get(), text.get(), &nilDatum(), fetchCount.get()}},
    };
    for (const auto& [code, cells] : requests) {
      SCOPED_TRACE(code);
      const testclient::Response answer = session.askWith(code, cells);
      ASSERT_TRUE(answer.status);
      EXPECT_EQ(answer.status->code(), kTextTruncated);
      EXPECT_EQ(answer.status->severity(), 4);
      EXPECT_STREQ(answer.status->message(), "Text truncated.");
      ASSERT_TRUE(answer.result);
      EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc()));
    }
  }
  EXPECT_EQ(session.askWith(-1, {}).status->severity(), 0) << "the connection goes on";
}

std::string repeatedUpToTheLimit(const std::string& head, const std::string& piece,
                                 const std::string& tail) {
  std::string statement = head;
  while (statement.size() + piece.size() + tail.size() <= kStatementLimit) statement += piece;
  return statement + tail;
}

// Each in a server of its own, so that each is the first statement its parser sees.
TEST_F(StatementSize, TheCostliestStatementsAtTheLimitAreRefusedAsTooLarge) {
  const struct {
    const char* name;
    std::string statement;
  } cases[] = {
      {"a long sum", repeatedUpToTheLimit("SELECT 1", "+1", " FROM ORDERS")},
      {"a long IN list", repeatedUpToTheLimit("SELECT ID FROM ORDERS WHERE ID IN (1", ",1", ")")},
      {"an OR chain", repeatedUpToTheLimit("SELECT ID FROM ORDERS WHERE ID=1", " OR ID=1", "")},
      {"a long select list", repeatedUpToTheLimit("SELECT ID", ",ID", " FROM ORDERS")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start("");
    const Ref<Datum> text = Ref<Datum>::adopt(new Text(c.statement.c_str()));
    const testclient::Response answer = askWith(kNativeSQL, {text.get()});
    ASSERT_TRUE(answer.status);
    EXPECT_EQ(answer.status->code(), kStatementTooLarge) << answer.status->message();
  }
}

}  // namespace
