// A first statement refused before its parse, through the real qdodbcsrv: each request that
// translates answers "Text truncated.", and the next statement on the connection, naming a
// table, runs as on a connection of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::Cells;
using handlertest::texts;

constexpr uint32_t kTextTruncated = 0x4002000A;
constexpr int32_t kNativeSQL = 118;
constexpr int32_t kPrepare = 119;
constexpr int32_t kExecDirect = 122;

// One character past the longest statement, in a text of its own storage as a client sends it.
Ref<Text> overlongStatement() {
  return handlertest::longText("SELECT '" + std::string(63929, 'a') + "' FROM ORDERS");
}

class RefusedFirst : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    ASSERT_NO_FATAL_FAILURE(loadWithFile(
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE VARCHAR(40));"
        "INSERT INTO ORDERS VALUES (1, 'one'), (2, 'two'), (3, 'three');",
        "ORDERS"));
  }
};

// Each in a server of its own, so that the refused statement is the parser's first.
TEST_F(RefusedFirst, TheStatementAfterARefusedFirstOneRuns) {
  const Ref<Text> statement = overlongStatement();
  for (const int32_t code : {kNativeSQL, kPrepare, kExecDirect}) {
    SCOPED_TRACE(code);
    start("");
    const int32_t cursor = allocate();
    const Ref<Datum> text = Ref<Datum>::share(statement.get());
    const Ref<Datum> number = Ref<Datum>::adopt(new Number(cursor));
    const Ref<Datum> fetchCount = Ref<Datum>::adopt(new Number(int32_t{10}));
    std::vector<Datum*> cells;
    if (code == kNativeSQL) cells = {text.get()};
    if (code == kPrepare) cells = {number.get(), text.get()};
    if (code == kExecDirect) cells = {number.get(), text.get(), &nilDatum(), fetchCount.get()};
    ASSERT_TRUE(client().sendRequest(*testclient::makeRequest(code, cells)));
    const testclient::Response refused = client().readResponse();
    ASSERT_TRUE(refused.ok) << refused.error;
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(refused.status->code(), kTextTruncated);
    EXPECT_STREQ(refused.status->message(), "Text truncated.");

    ASSERT_TRUE(send(kExecDirect, Cells()
                                      .number(cursor)
                                      .text("SELECT COUNT(*) FROM ORDERS")
                                      .null()
                                      .number(10)));
    const testclient::Response next = client().readResponse();
    EXPECT_TRUE(next.ok && next.status) << "the server answers the next statement: " << next.error;
    if (!next.ok || !next.status) continue;
    EXPECT_EQ(next.status->severity(), 0) << next.status->message();
    const testclient::RowBatch rows = client().readRows();
    ASSERT_TRUE(rows.ok) << rows.error;
    EXPECT_EQ(texts(rows), std::vector<std::string>{"3"});
  }
}

}  // namespace
