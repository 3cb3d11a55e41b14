// Folding QBX diagnostic records into statuses: the SQLSTATE table, class 08, the fallbacks and
// the worse-status rule, with records posted on a real environment handle.
#include "dbaccess/qbxdiagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "object/ref.h"
#include "platform/qbx/backend.h"
#include "value/text.h"

namespace {

class QbxDiagnosticsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qbx::SQLAllocEnv(&env_), qbx::kSuccess); }
  void TearDown() override {
    qbx::SQLFreeEnv(env_);
    setDiagnosticDatabaseName(nullptr);
  }

  void post(const char* state, int32_t native, const char* message = "engine text") {
    qbx::diagnostics().post(env_, state, native, message);
  }
  Ref<Status> map(int32_t returnCode, Status* held = nullptr) {
    int32_t rc = returnCode;
    Status* status = mapQbxResult("SQLConnect()", rc, held, env_, qbx::kNullHandle,
                                  qbx::kNullHandle, 0);
    EXPECT_EQ(rc, 0);
    return Ref<Status>::adopt(status);
  }

  qbx::HENV env_ = qbx::kNullHandle;
};

TEST_F(QbxDiagnosticsTest, SuccessKeepsTheHeldStatus) {
  Status* warning = ErrorStatus::create(0x30260006, true, "DBCAPERR", "earlier");
  Ref<Status> status = map(0, warning);
  EXPECT_EQ(status.get(), warning);
}

TEST_F(QbxDiagnosticsTest, TableRowsGiveTheirStatusWhateverTheReturnCode) {
  const struct {
    const char* state;
    int32_t returnCode;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"01S02", 1, 0x30260006,
       "Connection or statement option was set to a value other than that specified."},
      {"01S02", -1, 0x30260006,
       "Connection or statement option was set to a value other than that specified."},
      {"22001", -1, 0x30260004, "Data truncated entering or leaving the database."},
      {"01004", 1, 0x30260004, "Data truncated entering or leaving the database."},
      {"22003", -1, 0x4026000C, "SQL numeric value out of range."},
      {"42000", -1, 0x40260017, "User does not have permission to execute this SQL statement."},
      {"S0002", -1, 0x4026001B, "SQL statement referenced a nonexistent table or view."},
      {"07001", -1, 0x40260029, "Wrong number of input parameters to SQL statement."},
      {"S1008", -1, 0x4026002C, "Operation canceled."},
  };
  for (const auto& c : cases) {
    post(c.state, 77);
    Ref<Status> status = map(c.returnCode);
    ASSERT_TRUE(status) << c.state;
    EXPECT_EQ(status->code(), c.code) << c.state;
    EXPECT_STREQ(status->message(), c.message) << c.state;
    EXPECT_STREQ(status->facilityName(), "DBCAPERR");
    EXPECT_TRUE(status->isNull());
    EXPECT_EQ(status->externError(), 77);
  }
}

TEST_F(QbxDiagnosticsTest, ConnectionClassTellsDaemonAccountAndLoginApart) {
  auto name = Ref<Text>::adopt(new Text("SALES"));
  setDiagnosticDatabaseName(name.get());

  post("08001", 81016);
  Ref<Status> daemon = map(-1);
  EXPECT_EQ(daemon->code(), 0x40260047u);
  EXPECT_EQ(daemon.get(), map((post("08001", 81018), -1)).get()) << "one static daemon status";

  post("08001", 930133);
  Ref<Status> account = map(-1);
  EXPECT_EQ(account->code(), 0x4026004Cu);
  EXPECT_STREQ(account->message(), "SALES is not a valid Quendrix account or schema.");

  post("08004", 5);
  Ref<Status> login = map(-1);
  EXPECT_EQ(login->code(), 0x70260003u);
  EXPECT_STREQ(login->message(),
               "Could not login to database SALES as user invalid username or password.");
}

TEST_F(QbxDiagnosticsTest, LongDatabaseNameShowsItsLast63Characters) {
  const std::string name = std::string(7, 'A') + std::string(63, 'b');
  auto text = Ref<Text>::adopt(new Text(name.c_str()));
  setDiagnosticDatabaseName(text.get());
  post("08001", 1);
  Ref<Status> login = map(-1);
  EXPECT_EQ(std::string(login->message()),
            "Could not login to database " + std::string(63, 'b') +
                " as user invalid username or password.");
}

TEST_F(QbxDiagnosticsTest, UnknownStateFallsBackByReturnCode) {
  post("HY000", 12, "disk I/O");
  Ref<Status> error = map(-1);
  EXPECT_EQ(error->code(), 0x4026002Eu);
  EXPECT_STREQ(error->message(),
               "QBX Error. Func: SQLConnect(); State: HY000; Quendrix code: 12; Msg: disk I/O.");
  post("HY000", 12, "disk I/O");
  Ref<Status> warning = map(1);
  EXPECT_EQ(warning->code(), 0x3026002Fu);
  EXPECT_STREQ(warning->message(),
               "QBX Warning. Func: SQLConnect(); State: HY000; Quendrix code: 12; Msg: disk I/O.");
}

TEST_F(QbxDiagnosticsTest, FailureWithoutRecordIsTheUnexpectedResponse) {
  Ref<Status> status = map(-1);
  EXPECT_EQ(status->code(), 0x60270030u);
  EXPECT_TRUE(status->isInternal());
  EXPECT_EQ(std::string(status->message()).rfind("Internal error.", 0), 0u);
}

TEST_F(QbxDiagnosticsTest, ErrorWinsOverWarningInEitherOrder) {
  post("01004", 0);
  post("22003", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu);
  post("22003", 0);
  post("01004", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu);
  post("22003", 0);
  post("22005", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu) << "of two errors the first stays";
}

}  // namespace
