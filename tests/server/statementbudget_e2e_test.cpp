// A statement within the length limit that makes more parse objects than one statement may,
// through the real qdodbcsrv: it is refused as too large, an error and not a fatal one, and the
// server's one parser translates the connection's next statement as usual.

#include <gtest/gtest.h>

#include <string>

#include "handlersession.h"

namespace {

using handlertest::Cells;

constexpr uint32_t kStatementTooLarge = 0x40240021;
constexpr int32_t kNativeSQL = 118;
constexpr int32_t kPrepare = 119;
constexpr int32_t kExecDirect = 122;

// About 43,700 characters, well under the length limit, and past the parse-object budget.
std::string overBudgetInList() {
  std::string statement = "SELECT ID FROM ORDERS WHERE ID IN (1";
  for (int item = 1; item < 21850; ++item) statement += ",1";
  return statement + ")";
}

class StatementBudget : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    ASSERT_NO_FATAL_FAILURE(loadWithFile(
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE VARCHAR(40));"
        "INSERT INTO ORDERS VALUES (1, 'one'), (101, 'hundred and one');",
        "ORDERS"));
  }
};

TEST_F(StatementBudget, AnOverBudgetStatementIsRefusedAndTheNextIsTranslated) {
  start("");
  const int32_t cursor = allocate();
  const std::string big = overBudgetInList();
  ASSERT_LT(big.size(), 63949u);
  // Each request's cells for a statement.
  const struct {
    int32_t code;
    Cells (*cells)(int32_t cursor, const char* sql);
  } requests[] = {
      {kNativeSQL, [](int32_t, const char* sql) { return Cells().text(sql); }},
      {kPrepare, [](int32_t c, const char* sql) { return Cells().number(c).text(sql); }},
      {kExecDirect,
       [](int32_t c, const char* sql) { return Cells().number(c).text(sql).null().number(10); }},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.code);
    const testclient::Response refused = ask(request.code, request.cells(cursor, big.c_str()));
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(refused.status->code(), kStatementTooLarge) << refused.status->message();
    EXPECT_EQ(refused.status->severity(), 4);
    EXPECT_NE(std::string(refused.status->message()).find("Statement too large"),
              std::string::npos)
        << refused.status->message();

    const testclient::Response plain =
        ask(request.code, request.cells(cursor, "SELECT ID FROM ORDERS WHERE ID = 101"));
    ASSERT_TRUE(plain.status);
    EXPECT_EQ(plain.status->severity(), 0) << plain.status->message();
    if (request.code == kNativeSQL) {
      ASSERT_TRUE(plain.result && plain.result->isKindOf(Text::desc()));
      EXPECT_STREQ(static_cast<const Text*>(plain.result.get())->chars(),
                   "SELECT ALL \"ORDERS-ZVCORL0\".\"ID\" FROM \"ORDERS\" \"ORDERS-ZVCORL0\" "
                   "WHERE ( \"ORDERS-ZVCORL0\".\"ID\" ) = ( 101 )");
    }
  }
}

}  // namespace
