// Folding QBX diagnostic records into statuses: the SQLSTATE table, class 08, the fallbacks and
// the worse-status rule, with records posted on a real environment handle.
#include "dbaccess/qbxdiagnostics.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "object/ref.h"
#include "platform/qbx/interface/backend.h"
#include "value/text.h"

namespace {

// Posts diagnostic records on a real environment handle and checks the single status that
// mapQbxResult folds them into. A test fills the handle through post and then calls map, which
// hands over a return code and perhaps a held status and takes ownership of the answer. Records
// gather on env_ until a map call uses them up, so each post must come before the map it is meant
// for. The database name shown in login messages is kept outside the fixture, so TearDown sets it
// back to null.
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
  // Maps as if SQLConnect had returned returnCode. Only the environment handle is given, so the
  // records have to come from env_. A held status is given up to the mapping, and the returned Ref
  // owns whatever comes back.
  Ref<Status> map(int32_t returnCode, Status* held = nullptr) {
    // The mapping changes the return code it is given, so it gets a copy. The check below expects
    // 0 afterwards for success, warning and error alike.
    int32_t rc = returnCode;
    Status* status = mapQbxResult("SQLConnect()", rc, held, env_, qbx::kNullHandle,
                                  qbx::kNullHandle, 0);
    EXPECT_EQ(rc, 0);
    return Ref<Status>::adopt(status);
  }

  qbx::HENV env_ = qbx::kNullHandle;
};

TEST_F(QbxDiagnosticsTest, SuccessKeepsTheHeldStatus) {
  // The one reference made here passes through map into status, so nothing else releases it.
  // Comparing pointers shows that the very object comes back; an equal copy would fail.
  Status* warning = ErrorStatus::create(0x30260006, true, "DBCAPERR", "earlier");
  Ref<Status> status = map(0, warning);
  EXPECT_EQ(status.get(), warning);
}

// Every row of the SQLSTATE table, in its order; the row's status whatever the return code.
TEST_F(QbxDiagnosticsTest, EveryTableRowGivesItsStatusWhateverTheReturnCode) {
  const struct {
    const char* state;
    // The top hex digit is the severity and the low 16 bits are the id: 0x40260011 has severity 4
    // and id 0x11, which is 17.
    uint32_t code;
    uint32_t id;
    const char* message;
  } rows[] = {
      {"01004", 0x30260004, 4, "Data truncated entering or leaving the database."},
      {"01006", 0x40260005, 5, "SQL REVOKE failed because of insufficient privilege."},
      {"01S02", 0x30260006, 6, "Connection or statement option was set to a value other than that specified."},
      {"01S03", 0x40260007, 7, "A positioned UPDATE or DELETE failed to modify any rows."},
      {"01S04", 0x40260008, 8, "A positioned UPDATE or DELETE modified more than 1 row."},
      {"21S01", 0x40260009, 9, "An INSERT statement contained the wrong number of values for the target table."},
      {"21S02", 0x4026000A, 10, "A CREATE VIEW statement's name list did not correspond to the query defining the view."},
      {"22001", 0x30260004, 4, "Data truncated entering or leaving the database."},
      {"22003", 0x4026000C, 12, "SQL numeric value out of range."},
      {"22005", 0x4026000D, 13, "Data type conflict."},
      {"22008", 0x4026000E, 14, "Date/Time overflow."},
      {"22012", 0x4026000F, 15, "Divide by zero error."},
      {"22026", 0x40260010, 16, "String data/length mismatch."},
      {"23000", 0x40260011, 17, "Database table integrity constraint violation."},
      {"24000", 0x40260012, 18, "The requested operation was inapplicable to the specified cursor."},
      {"25000", 0x40260013, 19, "Disconnection failed because a COMMIT or ROLLBACK was in progress."},
      {"34000", 0x40260014, 20, "No cursor of the specified name."},
      {"37000", 0x40260015, 21, "SQL Syntax error."},
      {"3C000", 0x40260016, 22, "Duplicate cursor name."},
      {"42000", 0x40260017, 23, "User does not have permission to execute this SQL statement."},
      {"70100", 0x40260018, 24, "An operation in progress could not be canceled."},
      {"IM001", 0x40260019, 25, "The server does not support the requested function."},
      {"S0001", 0x4026001A, 26, "CREATE TABLE/VIEW failed because a table or view with that name already exists."},
      {"S0002", 0x4026001B, 27, "SQL statement referenced a nonexistent table or view."},
      {"S0011", 0x4026001C, 28, "CREATE INDEX failed because the specified index already exists."},
      {"S0012", 0x4026001D, 29, "SQL statement referenced a nonexistent index."},
      {"S0021", 0x4026001E, 30, "ADDing a column to a table failed because there is already a column with the specified name."},
      {"S0022", 0x4026001F, 31, "SQL statement referenced a nonexistent column in a table or view."},
      {"S1002", 0x40260020, 32, "Column number out of bounds."},
      {"S1C00", 0x40260021, 33, "The Qd/ODBC server or the underlying database do not provide the requested feature."},
      {"S1105", 0x40260026, 38, "An invalid parameter type has been specified."},
      {"40001", 0x40260027, 39, "Serialization failure."},
      {"S1109", 0x40260028, 40, "Invalid cursor position."},
      {"07001", 0x40260029, 41, "Wrong number of input parameters to SQL statement."},
      {"S1009", 0x4026002B, 43, "Invalid connection or statement option value."},
      {"S1008", 0x4026002C, 44, "Operation canceled."},
  };
  // A row lost from this list would otherwise just go unchecked.
  ASSERT_EQ(std::size(rows), 36u);
  for (const auto& row : rows)
    for (int32_t returnCode : {-1, 1}) {
      // Posted anew for each return code, because the map call before used the record up. 01004
      // must stay a warning even after -1, and 22012 an error even after 1.
      post(row.state, 77);
      Ref<Status> status = map(returnCode);
      ASSERT_TRUE(status) << row.state;
      EXPECT_EQ(status->code(), row.code) << row.state << " after " << returnCode;
      EXPECT_EQ(status->code() & 0xFFFFu, row.id) << row.state;
      EXPECT_EQ(status->severity(), (row.code >> 28) == 3 ? 3 : 4) << row.state;
      EXPECT_STREQ(status->message(), row.message) << row.state;
      EXPECT_STREQ(status->facilityName(), "DBCAPERR");
      EXPECT_TRUE(status->isNull());
      // The native code goes into the status unchanged.
      EXPECT_EQ(status->externError(), 77);
    }
  // Whole states only: the start of a row's state is no row of the table.
  for (const char* state : {"0100", "S100", "S1"}) {
    // 0100 begins both 01004 and 01006, and S100 begins S1002, S1008 and S1009, so a comparison by
    // prefix would find a row. These states must get the general error instead.
    post(state, 5, "engine text");
    EXPECT_EQ(map(-1)->code(), 0x4026002Eu) << state;
  }
}

// Within class 08 the native code picks the status: 81016 and 81018 give the daemon status, 930133
// the account status, and the other codes tried here the refused login.
TEST_F(QbxDiagnosticsTest, ConnectionClassTellsDaemonAccountAndLoginApart) {
  auto name = Ref<Text>::adopt(new Text("SALES"));
  setDiagnosticDatabaseName(name.get());

  post("08001", 81016);
  Ref<Status> daemon = map(-1);
  EXPECT_EQ(daemon->code(), 0x40260047u);
  // The comma operator posts the second record before map runs in the same expression. The
  // pointers agree although the native codes differ, so callers share this status and must not
  // change it.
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
  // The name has 70 characters. The seven A's at the front are dropped and the 63 b's stay, which
  // shows that the end of a long name is kept.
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
  // HY000 has no row in the table, so the return code decides: -1 gives the error and 1 the
  // warning. Both messages name the call, the state, the native code and the engine's text.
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
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(std::string(status->message()).rfind("Internal error.", 0), 0u);
}

TEST_F(QbxDiagnosticsTest, ErrorWinsOverWarningInEitherOrder) {
  // With the warning first, the later error must replace it; with the order turned round below,
  // the later warning must not replace the error.
  post("01004", 0);
  post("22003", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu);
  post("22003", 0);
  post("01004", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu);
  // Neither error is worse than the other, so 22003 with id 12 stays and 22005 with id 13 is
  // dropped.
  post("22003", 0);
  post("22005", 0);
  EXPECT_EQ(map(-1)->code(), 0x4026000Cu) << "of two errors the first stays";
}

}  // namespace
