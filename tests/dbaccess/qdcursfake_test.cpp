// The database cursor over the scripted fake, where exact return codes and diagnostic records
// are needed: conversion warnings on fetched values in both fetch modes, empty dates, failing
// describes, the cursor's login row and an answer without diagnostics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "object/ref.h"
#include "qbxfake/fake.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "value/nildatum.h"

namespace fs = std::filesystem;
using qbx::Expectation;
using qbx::Function;

namespace {

// A null status counts as plain success and reads as 0. The tests shift a code right by 28 bits
// and ask for less than 4: 0x30260045 gives 3 and passes as a warning, 0x40260020 gives 4 and
// would fail.
uint32_t codeOf(const Ref<Status>& status) { return status ? status->code() : 0; }

struct Column {
  const char* name;
  int16_t sqlType;
};

// Every test runs in its own directory against a fresh fake backend. The usual order is connect(),
// then the scripted answers, then execDirect() or prepare(), because an answer has to be queued
// before the cursor asks for it.
class QdCursorFakeTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("qdcursfake." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover directory of the same name would make copy_file() fail, since it refuses to
    // overwrite an existing target.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    // The target name is relative, so the copy must follow the change of directory. For the same
    // reason QD_FIXTURES has to be an absolute path.
    fs::copy_file(fs::path(QD_FIXTURES) / "../../data/typeinfo.zvs", "typeinfo.zvs");
    qbx::resetForTests();
    auto backend = std::make_unique<qbx::FakeBackend>();
    // The raw pointer is taken before the move below gives ownership away; afterwards it is the
    // only way for a test to script answers and read the call list.
    fake_ = backend.get();
    ASSERT_TRUE(qbx::installBackend(std::move(backend)));
    for (int16_t info : {int16_t{35}, int16_t{34}}) {
      Expectation e{Function::GetInfo};
      e.infoType = info;
      e.number = 32;
      fake_->expect(e);
    }
    Expectation separator{Function::GetInfo};
    separator.infoType = 41;
    separator.text = ".";
    fake_->expect(separator);
  }
  void TearDown() override {
    // The capsule goes first, while the backend it was created under is still installed. The
    // adopted temporary releases the status that destroy() returns.
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    qbx::resetForTests();
    // The process leaves the directory before it is removed; otherwise the next SetUp() would ask
    // for a current path that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // The assertions in this helper end only the helper, not the calling test, so after a failed
  // connection cursor_ is still null when the test goes on.
  void connect(const std::string& database = "SALES") {
    auto a = Ref<Text>::adopt(new Text(database.c_str()));
    auto u = Ref<Text>::adopt(new Text("alice"));
    auto p = Ref<Text>::adopt(new Text("secret"));
    Ref<Status> status = Ref<Status>::adopt(
        QdCapsule::create(&capsule_, a.get(), u.get(), p.get(), nullptr, 0, 0));
    // Success is judged by the capsule that create() hands out; the status serves only for the
    // failure message and may be null.
    ASSERT_TRUE(capsule_) << (status ? status->message() : "");
    uint32_t number = 0;
    ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
    Cursor* cursor = nullptr;
    ASSERT_EQ(capsule_->getCursor(number, &cursor), nullptr);
    cursor_ = static_cast<QdCursor*>(cursor);
  }

  // A query of these columns whose first SQLFetch gives one row.
  void scriptQuery(std::initializer_list<Column> columns) {
    // The answers come in the order count, descriptions, row. For {{"n", 4}, {"v", 12}} the count
    // is 2 and the descriptions are for columns 1 and 2, as ODBC numbers columns from 1.
    Expectation count{Function::NumResultCols};
    count.number = static_cast<int32_t>(columns.size());
    fake_->expect(count);
    int16_t i = 1;
    for (const Column& c : columns) {
      Expectation describe{Function::DescribeCol};
      describe.column = i++;
      describe.text = c.name;
      describe.number = c.sqlType;
      fake_->expect(describe);
    }
    Expectation row{Function::Fetch};
    row.occurrence = 1;
    fake_->expect(row);
  }
  // Scripts the answer for one column, numbered from 1. The return code follows ODBC: 0 is
  // success, 1 is success with diagnostic records and -1 is an error. Text and number stay unset
  // unless given, so a test states just the value its column type needs.
  void getData(int16_t column, qbx::RETCODE rc, std::vector<qbx::DiagRecord> records,
               std::optional<std::string> text = {}, std::optional<int32_t> number = {},
               bool leave = false) {
    Expectation e{Function::GetData};
    e.column = column;
    e.rc = rc;
    e.records = std::move(records);
    e.text = std::move(text);
    e.number = number;
    e.leaveOutputs = leave;
    fake_->expect(e);
  }
  Ref<Status> execDirect(const char* sql) {
    auto text = Ref<Text>::adopt(new Text(sql));
    return Ref<Status>::adopt(cursor_->execDirect(21, nullptr, text.get(), nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  // The status is dropped unless the caller passes a place for it. The returned Ref takes over the
  // table's reference and is null when the fetch made no table, which is why callers check it
  // before reading cells.
  Ref<Table> fetchTable(int32_t rows, Ref<Status>* status = nullptr) {
    AbsTable* table = nullptr;
    Ref<Status> s = Ref<Status>::adopt(cursor_->fetchIntoTable(rows, nullptr, &table, false));
    if (status) *status = s;
    return Ref<Table>::adopt(static_cast<Table*>(table));
  }
  // Names are compared whole, and some carry an option in brackets: "SQLFreeStmt(2)" counts only
  // the calls with option 2.
  int countCalls(const std::string& name) const {
    const auto names = fake_->callNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }

  fs::path previous_, dir_;
  // None of these pointers owns its object through a Ref: the installed backend keeps the fake,
  // TearDown() destroys the capsule, and the cursor is obtained from the capsule and not freed
  // here.
  qbx::FakeBackend* fake_ = nullptr;
  QdCapsule* capsule_ = nullptr;
  QdCursor* cursor_ = nullptr;
};

// Both columns answer with return code 1 and a record. In table mode the fetch itself reports
// nothing, and each warning is found on the cell it belongs to.
TEST_F(QdCursorFakeTest, ConversionWarningsStayOnTheValuesOfATable) {
  connect();
  scriptQuery({{"n", 4}, {"v", 12}});
  getData(1, 1, {{"22003", 950061, "out of range"}}, {}, 2147483647);
  getData(2, 1, {{"01004", 950070, "cut"}}, std::string(300, 'x'));
  ASSERT_LT(codeOf(execDirect("SELECT n, v FROM t")) >> 28, 4u);
  Ref<Status> status;
  Ref<Table> rows = fetchTable(1, &status);
  EXPECT_EQ(status.get(), nullptr) << "warnings on values do not fail the fetch";
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->getNumRows(), 1);
  Datum* number = rows->getCell(0, 0);
  EXPECT_EQ(number->asInt32(), 2147483647);
  EXPECT_EQ(number->getStatus()->code(), 0x30260045u);
  // The text is the cursor's own wording for this state, not the record's "out of range".
  EXPECT_STREQ(number->getStatus()->message(), "SQL numeric value out of range.");
  Datum* text = rows->getCell(0, 1);
  // Of the 300 characters scripted, 255 arrive, and the cell's status tells of the cut.
  EXPECT_EQ(std::string(static_cast<Text*>(text)->chars()), std::string(255, 'x'));
  EXPECT_EQ(text->getStatus()->code(), 0x30260004u);
}

// The same script as in the table test, sent as a packet: the integer's range warning is left out
// and the text's truncation is kept.
TEST_F(QdCursorFakeTest, APacketCarriesOnlyTheTruncationWarning) {
  connect();
  scriptQuery({{"n", 4}, {"v", 12}});
  getData(1, 1, {{"22003", 950061, "out of range"}}, {}, 2147483647);
  getData(2, 1, {{"01004", 950070, "cut"}}, std::string(300, 'x'));
  ASSERT_LT(codeOf(execDirect("SELECT n, v FROM t")) >> 28, 4u);
  auto owned = std::make_unique<MemoryTransport>();
  // The XIO takes over the transport, so this pointer is good only as long as xio lives.
  MemoryTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(4096);
  EXPECT_EQ(cursor_->fetchToXIO(1, nullptr, &xio), nullptr);
  const std::vector<uint8_t> sent = transport->sentBytes();
  // Tag 0x05, then the value with its lowest byte first: FF FF FF 7F is 0x7FFFFFFF, or 2147483647.
  // After a header of 7 bytes it fills offsets 7 to 11, so the next record starts at 12.
  const std::vector<uint8_t> integer = {0x05, 0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_GE(sent.size(), 7 + integer.size());
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 7, sent.begin() + 12), integer)
      << "the integer follows the header at once, with no status record";
  EXPECT_EQ(sent[12], 0x0F) << "the text's truncation warning record";
}

TEST_F(QdCursorFakeTest, AColumnThatFailsEndsTheRowAfterTheColumnsBeforeIt) {
  connect();
  // Column 3 is described but gets no scripted value, because the failure of column 2 must end the
  // row before it is read.
  scriptQuery({{"a", 4}, {"b", 4}, {"c", 4}});
  getData(1, 0, {}, {}, 5);
  getData(2, -1, {{"S1000", 9, "broken"}});
  ASSERT_LT(codeOf(execDirect("SELECT a, b, c FROM t")) >> 28, 4u);
  auto owned = std::make_unique<MemoryTransport>();
  MemoryTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(4096);
  int32_t fetched = 0;
  // Two rows are asked for, yet the count stops at 1, as the error in the first row ends the whole
  // batch.
  Ref<Status> status = Ref<Status>::adopt(cursor_->fetchToXIO(2, &fetched, &xio));
  ASSERT_TRUE(status);
  EXPECT_GE(status->severity(), 4);
  EXPECT_EQ(fetched, 1) << "the failing row is counted";
  EXPECT_EQ(countCalls("SQLGetData"), 2) << "no column is read after the failing one";
  const std::vector<uint8_t> sent = transport->sentBytes();
  ASSERT_GE(sent.size(), 13u);
  // The bytes 05 05 00 00 00 are the tag and the integer 5 of column 1; 0x11 opens the final
  // status right after it, with nothing written for column 2.
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 7, sent.begin() + 13),
            (std::vector<uint8_t>{0x05, 0x05, 0x00, 0x00, 0x00, 0x11}))
      << "the first column's value, then the batch's final status";
  // The mask picks three bits (8 + 4 + 2), and the comparison needs all of them set; the other
  // bits of the byte are not checked.
  EXPECT_EQ(sent[2] & 0x0E, 0x0E) << "final status, last packet and the end flag";
}

// Column 1 succeeds but leaves its outputs untouched, which reads as an empty date. Columns 2 and
// 3 fail with the same state 22005, and the column's type decides the warning: a fixed text for
// type 10, the record's own text for type 12.
TEST_F(QdCursorFakeTest, UnsetAndBadDatesBecomeNullsWithWarnings) {
  connect();
  scriptQuery({{"d", 9}, {"t", 10}, {"v", 12}});
  getData(1, 0, {}, {}, {}, true);
  getData(2, -1, {{"22005", 950062, "not a time"}});
  getData(3, -1, {{"22005", 950062, "not a number"}});
  ASSERT_LT(codeOf(execDirect("SELECT d, t, v FROM x")) >> 28, 4u);
  Ref<Table> rows = fetchTable(1);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->getNumRows(), 1);
  struct Expected {
    uint32_t code;
    const char* message;
  };
  const Expected expected[] = {{0x30260044, "Empty string found in date/time column."},
                               {0x30260046, "Date/Time overflow."},
                               {0x30260043, "Data conversion error : not a number"}};
  for (int32_t c = 0; c < 3; ++c) {
    Datum* value = rows->getCell(0, c);
    EXPECT_TRUE(value->isNil()) << c;
    // A status set on the shared NULL would show up on every other NULL, so a cell with a warning
    // needs an object of its own.
    EXPECT_NE(value, &nullValueNilDatum()) << "shared NULLs never carry a column's status";
    EXPECT_EQ(value->getStatus()->code(), expected[c].code) << c;
    EXPECT_STREQ(value->getStatus()->message(), expected[c].message);
  }
  // Checks from the other side that the shared NULL still has its own status after the fetch.
  EXPECT_EQ(nullValueNilDatum().getStatus(), &nullValueStatus());
}

// Only the third column fails, after two have been described, so a half-built description must be
// dropped and not handed out.
TEST_F(QdCursorFakeTest, AFailingDescribeLeavesNoDescriptionAndIsAskedAgain) {
  connect();
  Expectation count{Function::NumResultCols};
  count.number = 3;
  fake_->expect(count);
  Expectation third{Function::DescribeCol};
  third.column = 3;
  third.rc = -1;
  third.records = {{"S1002", 950003, "column"}};
  fake_->expect(third);
  auto text = Ref<Text>::adopt(new Text("SELECT a, b, c FROM t"));
  ASSERT_EQ(cursor_->prepare(21, nullptr, text.get(), nullptr, nullptr, nullptr), nullptr);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    Table* description = nullptr;
    Ref<Status> status = Ref<Status>::adopt(cursor_->describe(nullptr, &description));
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(codeOf(status), 0x40260020u);
    EXPECT_STREQ(status->message(), "Column number out of bounds.");
    // One call per attempt shows two things: prepare() did not ask for the column count, and a
    // failed describe() is not remembered as an answer.
    EXPECT_EQ(countCalls("SQLNumResultCols"), attempt);
  }
}

TEST_F(QdCursorFakeTest, TheLoginRowShowsTheLastCharactersOfALongDatabaseName) {
  const std::string name(70, 'a');
  // The database name is 7 times 'a' and 63 times 'b', 70 characters in all. The message keeps the
  // last 63, so no 'a' may appear in it.
  connect(name.substr(0, 7) + std::string(63, 'b'));
  Expectation prepare{Function::Prepare};
  prepare.rc = -1;
  prepare.records = {{"08001", 5, "login"}};
  fake_->expect(prepare);
  Ref<Status> status = execDirect("SELECT 1");
  EXPECT_EQ(codeOf(status), 0x70260003u);
  EXPECT_EQ(std::string(status->message()),
            "Could not login to database " + std::string(63, 'b') +
                " as user invalid username or password.");
}

// Return code -1 with an empty record list leaves nothing to translate, so the cursor falls back
// to one fixed status.
TEST_F(QdCursorFakeTest, AFailureWithoutRecordsIsTheUnexpectedResponse) {
  connect();
  Expectation prepare{Function::Prepare};
  prepare.rc = -1;
  fake_->expect(prepare);
  Ref<Status> status = execDirect("DELETE FROM t");
  EXPECT_EQ(codeOf(status), 0x60270030u);
  // The search text has to match the message letter for letter, spelling included.
  EXPECT_NE(std::string(status->message()).find("completly unexpected manner"),
            std::string::npos);
}

TEST_F(QdCursorFakeTest, AResetWhoseCloseFailsDropsTheHandle) {
  connect();
  ASSERT_EQ(execDirect("SELECT 1").get(), nullptr);
  // Scripted only after the first statement has run, so that it meets the close made when the next
  // prepare() resets the cursor.
  Expectation close{Function::FreeStmt};
  close.option = qbx::kClose;
  close.rc = -1;
  close.records = {{"S1000", 1, "stuck"}};
  fake_->expect(close);
  // Both counts are taken just before the reset; the connection and the first statement have
  // already made calls of their own.
  const int allocations = countCalls("SQLAllocStmt");
  const int drops = countCalls("SQLFreeStmt(2)");
  auto text = Ref<Text>::adopt(new Text("SELECT 2"));
  EXPECT_EQ(cursor_->prepare(21, nullptr, text.get(), nullptr, nullptr, nullptr), nullptr)
      << "a reset reports nothing";
  EXPECT_EQ(countCalls("SQLFreeStmt(2)"), drops + 1);
  EXPECT_EQ(countCalls("SQLAllocStmt"), allocations + 1);
}

// The buffer bound for "ab" is too small for "abcdef", which forces a second bind. The shorter
// "ab" then fits the larger buffer and needs none, and changing the type from 1 to 12 forces the
// third although the value still fits.
TEST_F(QdCursorFakeTest, AParameterIsBoundAgainOnlyWhenItNoLongerFitsOrChangesType) {
  connect();
  Expectation markers{Function::NumParams};
  markers.number = 1;
  fake_->expect(markers);
  auto text = Ref<Text>::adopt(new Text("INSERT INTO t VALUES (?)"));
  ASSERT_EQ(cursor_->prepare(21, nullptr, text.get(), nullptr, nullptr, nullptr), nullptr);
  const int before = countCalls("SQLBindParameter");
  struct Run {
    int16_t sqlType;
    const char* value;
    int bindsSoFar;
  };
  for (const Run& run : {Run{1, "ab", 1}, Run{1, "abcdef", 2}, Run{1, "ab", 2}, Run{12, "ab", 3}}) {
    // One row for the one marker. Only cells 1 (the SQL type) and 3 (the value) differ between
    // runs, so a new bind can come from nothing else.
    auto params = Ref<Table>::adopt(new Table(1, 4));
    params->setCell(0, 0, Ref<Number>::adopt(new Number(int32_t{1})).get());
    params->setCell(0, 1, Ref<Number>::adopt(new Number(int32_t{run.sqlType})).get());
    params->setCell(0, 2, Ref<Number>::adopt(new Number(int32_t{10})).get());
    params->setCell(0, 3, Ref<Text>::adopt(new Text(run.value)).get());
    Datum* pd = nullptr;
    Table* rd = nullptr;
    Ref<Status> status = Ref<Status>::adopt(cursor_->execute(&pd, &rd, nullptr, nullptr, nullptr,
                                                             nullptr, params.get()));
    // Adopting the two results releases whatever execute() handed back before the next run.
    Ref<Datum>::adopt(pd);
    Ref<Table>::adopt(rd);
    EXPECT_EQ(status.get(), nullptr) << run.value;
    EXPECT_EQ(countCalls("SQLBindParameter") - before, run.bindsSoFar) << run.value;
  }
}

TEST_F(QdCursorFakeTest, ManualCommitBeginsATransactionBeforeTheFirstStatementOnly) {
  connect();
  auto autocommit = Ref<Number>::adopt(new Number(int32_t{102}));
  auto off = Ref<Number>::adopt(new Number(int32_t{0}));
  Datum* effect = nullptr;
  Ref<Status>::adopt(capsule_->setConnectOption(autocommit.get(), off.get(), &effect));
  Ref<Datum>::adopt(effect);
  // Read after the option is set, so a call made by the switch itself would not be counted.
  const int begins = countCalls("SQLTransact(3)");
  ASSERT_EQ(execDirect("DELETE FROM t").get(), nullptr);
  EXPECT_EQ(countCalls("SQLTransact(3)"), begins + 1);
  ASSERT_EQ(execDirect("DELETE FROM u").get(), nullptr);
  // The second statement joins the transaction that the first one opened, so the count stands
  // still.
  EXPECT_EQ(countCalls("SQLTransact(3)"), begins + 1);
}

}  // namespace
