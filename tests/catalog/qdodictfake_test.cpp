// The procedure protocol through the scripted QBX back end: a failing step of each kind, and the
// reading of result texts (NULL, over two rows, longer than the work buffer, an error sentence,
// a failed read).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "catalog/qdodict.h"
#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/interface/qbx.h"
#include "qbxfake/fake.h"

using namespace catalogtest;

namespace {

// The fake back end is installed before the capsule is created, so connecting and all later calls
// go through it. Tests script single calls with expect() and read the call log afterwards.
class ProtocolOnFake : public testing::Test {
 protected:
  void SetUp() override {
    qbx::resetForTests();
    auto backend = std::make_unique<qbx::FakeBackend>();
    // The raw pointer is taken before ownership moves to the qbx layer; it must not be used once
    // TearDown has reset that layer.
    fake_ = backend.get();
    ASSERT_TRUE(qbx::installBackend(std::move(backend)));
    // The capsule connects through the fake, whose calls all succeed unless scripted.
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("qdodictfake." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    // The type table has to lie in the current directory before the capsule is created, which is
    // why the directory change and this copy come first.
    std::filesystem::copy_file(std::filesystem::path(QD_FIXTURES) / "../../data/typeinfo.zvs",
                               "typeinfo.zvs", std::filesystem::copy_options::overwrite_existing);
    auto account = text("ACCOUNT"), user = text("u"), password = text("p");
    // The status is dropped here; a failed creation shows up as a null capsule in the next check.
    Ref<Status>::adopt(
        QdCapsule::create(&capsule_, account.get(), user.get(), password.get(), nullptr, 0, 0));
    ASSERT_TRUE(capsule_);
    dict_.setCapsule(capsule_);
    env_ = capsule_->getHenv();
    dbc_ = capsule_->getHdbc();
    ASSERT_EQ(qbx::SQLAllocStmt(dbc_, &stmt_), qbx::kSuccess);
    fake_->expect(fetchSucceeds());
  }
  void TearDown() override {
    // The capsule is destroyed while the back end is still installed, because disconnecting calls
    // into it. The null test covers a SetUp that stopped before the capsule existed. Some tests
    // call TearDown and SetUp again within one run; dict_ survives that and is handed the new
    // capsule.
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    capsule_ = nullptr;
    qbx::resetForTests();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static qbx::Expectation fetchSucceeds() {
    qbx::Expectation e{qbx::Function::Fetch};
    e.occurrence = 1;
    return e;
  }

  // Scripts one GetData call. Passing kNullData as the number makes the value SQL NULL, and the
  // records are the diagnostics that go with a return code other than success.
  void getData(int occurrence, std::optional<std::string> text, qbx::RETCODE rc = qbx::kSuccess,
               std::vector<qbx::DiagRecord> records = {}, std::optional<int32_t> number = {}) {
    qbx::Expectation e{qbx::Function::GetData};
    e.occurrence = occurrence;
    e.text = std::move(text);
    e.rc = rc;
    e.records = std::move(records);
    e.number = number;
    fake_->expect(e);
  }
  // Adopting the output replaces the table of an earlier read; it may be null, so callers check it
  // before use.
  Ref<Status> read(Ref<Table>& table) {
    Table* out = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(dict_._fetchBasicResultSet(env_, dbc_, stmt_, "ZV.STAT", &out));
    table = Ref<Table>::adopt(out);
    return status;
  }

  std::filesystem::path previous_, dir_;
  QdCapsule* capsule_ = nullptr;
  qbx::FakeBackend* fake_ = nullptr;
  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
  qbx::HSTMT stmt_ = qbx::kNullHandle;
  QdODBCDict dict_{nullptr, nullptr, 0};
};

TEST_F(ProtocolOnFake, ANullTextGivesNoTableAndNoStatus) {
  getData(0, std::nullopt, qbx::kSuccess, {}, qbx::kNullData);
  Ref<Table> table;
  EXPECT_EQ(read(table).get(), nullptr);
  EXPECT_FALSE(table);
}

TEST_F(ProtocolOnFake, ATextOverTwoRowsIsJoined) {
  // The first piece ends right after a comma and the second goes on with "3,1;". Joined with
  // nothing in between they form one row of five cells: ORDERS, an empty one, PRIMARY, 3 and 1.
  getData(1, "\"ORDERS\",,\"PRIMARY\",");
  getData(1, "3,1;");
  Ref<Table> table;
  EXPECT_EQ(read(table).get(), nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->getNumCols(), 5);
  EXPECT_EQ(cellText(*table, 0, 2), "PRIMARY");
  EXPECT_EQ(cellText(*table, 0, 4), "1");
}

TEST_F(ProtocolOnFake, ATextLongerThanTheBufferIsReadWholeAfterOneEnlargement) {
  // The text has 6005 characters: 6000 for the name, two quotes and ",2;". The first read reports
  // truncation and the second script continues at offset 4095, which is what a 4096-byte buffer
  // holds beside its terminator. Afterwards the work buffer must hold at least 6006 bytes.
  const std::string name(6000, 'N');
  const std::string whole = "\"" + name + "\",2;";
  getData(1, whole, qbx::kSuccessWithInfo, {{"01004", 0, "String data, right truncation"}});
  getData(1, whole.substr(4095));
  Ref<Table> table;
  EXPECT_EQ(read(table).get(), nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(cellText(*table, 0, 0), name);
  EXPECT_EQ(cellText(*table, 0, 1), "2");
  EXPECT_GE(dict_.workBufferCapacity(), whole.size() + 1);
}

TEST_F(ProtocolOnFake, AnErrorSentenceAndAFailedReadAreErrors) {
  // The opening quote is never closed, so the text does not read as a table and is reported word
  // for word as the program's error. The second script is for the second read.
  getData(1, "Cannot open \"ORDERS;");
  getData(1, "x", qbx::kError, {{"S1000", 950020, "read failed"}});
  Ref<Table> table;
  Ref<Status> sentence = read(table);
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->code(), 0x4024003Bu);
  EXPECT_STREQ(sentence->message(),
               "Qd/ODBC BASIC program ZV.STAT reported error: Cannot open \"ORDERS;");
  Ref<Status> failed = read(table);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), 0x40240039u);
  EXPECT_STREQ(failed->message(), "Error fetching BASIC result set: [S1000] read failed");
  // A failed read gives -1 as the external error although its record carries 950020; a failed
  // call, tested below, passes the native number on.
  EXPECT_EQ(failed->externError(), -1);
}

TEST_F(ProtocolOnFake, EachFailingStepOfACallIsReportedAndDropsTheStatement) {
  for (qbx::Function function :
       {qbx::Function::BindParameter, qbx::Function::ExecDirect, qbx::Function::AllocStmt}) {
    SCOPED_TRACE(static_cast<int>(function));
    // Each pass starts from a fresh fixture, so no expectation is left over from the one before.
    // SetUp allocates its own statement before the failure is scripted, so a failing AllocStmt
    // hits the call under test.
    TearDown();
    SetUp();
    qbx::Expectation e{function};
    e.rc = qbx::kError;
    e.records = {{"S1000", 950020, "step failed"}};
    fake_->expect(e);
    // Remembering the length of the log keeps calls made during setup out of the search for the
    // free call.
    const size_t before = fake_->callNames().size();
    Table* stats = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(dict_._callStat(nullptr, text("ORDERS").get(), 0, 0, &stats));
    auto owned = Ref<Table>::adopt(stats);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code(), 0x40240037u);
    EXPECT_STREQ(status->message(),
                 "Qd/ODBC BASIC program ZV.STAT failed to execute: [S1000] step failed");
    EXPECT_EQ(status->externError(), 950020);
    // Even a failed call sets the output to a table, one without rows, so callers may read it
    // without a null check.
    EXPECT_EQ(stats->getNumRows(), 0);
    const auto names = fake_->callNames();
    const bool dropped = std::find(names.begin() + static_cast<std::ptrdiff_t>(before), names.end(),
                                   "SQLFreeStmt(2)") != names.end();
    // When AllocStmt itself fails there is no statement to free; after the other two failures it
    // has to be freed.
    EXPECT_EQ(dropped, function != qbx::Function::AllocStmt);
  }
}

TEST_F(ProtocolOnFake, TheStatisticsCallQuotesItsLiterals) {
  Table* stats = nullptr;
  Ref<Status> status =
      Ref<Status>::adopt(dict_._callStat(text("Q'S").get(), text("O'NEIL").get(), 1, 0, &stats));
  auto owned = Ref<Table>::adopt(stats);
  // Without this flag the test would pass if the loop met no ZV.STAT call at all.
  bool seen = false;
  for (const qbx::FakeCall& call : fake_->calls())
    if (call.function == qbx::Function::ExecDirect &&
        call.text.find("ZV.STAT") != std::string::npos) {
      seen = true;
      // Quotes inside a literal are doubled, so O'NEIL becomes 'O''NEIL'; the two numbers go in
      // unquoted, and the leading "?" stays a bound parameter.
      EXPECT_EQ(call.text, "CALL *ZV.STAT(?,'Q''S','O''NEIL',1,0)");
    }
  EXPECT_TRUE(seen);
}

}  // namespace

namespace {

// Scripts the output parameters of one ZV.FINDIT call and turns what the dictionary makes of them
// into plain values, so that the test has no references to release.
class FindItOnFake : public ProtocolOnFake {
 protected:
  Ref<Status> findIt(std::optional<std::string> typeCode, std::optional<std::string> view,
                     bool* found, int32_t* kind, std::string* type) {
    qbx::Expectation e{qbx::Function::ExecDirect};
    // Matching on the SQL text keeps the script from being used up by another statement.
    e.sqlContains = "ZV.FINDIT";
    // Each pair is a parameter number and its text, with nullopt standing for SQL NULL. Parameters
    // 7 and 8, the type code and the view mark, are the ones the cases vary.
    e.outputs = {{1, "0"},          {4, "CUSTOMERS"}, {5, std::nullopt},
                 {6, std::nullopt}, {7, typeCode},    {8, view}};
    fake_->expect(e);
    // The fixture's dict_ was built without a syntax table, so a separate dictionary is made that
    // has the call's template.
    auto syntax = tableOf("\"CallZV_FINDIT\", \"CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)\";");
    QdODBCDict dict(syntax.get(), nullptr, 0);
    dict.setCapsule(capsule_);
    Text* tableType = nullptr;
    Number* access = nullptr;
    Text* second = nullptr;
    Ref<Status> status = Ref<Status>::adopt(
        dict._callFindIt(dict.localTableMap(), text("CUSTOMERS").get(), found, nullptr, &second,
                         nullptr, &tableType, &access, nullptr, nullptr));
    *kind = access ? access->asInt32() : -1;
    *type = tableType ? tableType->chars() : "<none>";
    // A name part that the program leaves NULL comes back as an empty text and not as a null
    // pointer.
    EXPECT_TRUE(second && second->getLength() == 0);
    // The outputs arrive with a reference that the caller must give up; this happens after their
    // values were copied out above.
    for (Object* o : std::initializer_list<Object*>{tableType, access, second})
      if (o) o->release();
    return status;
  }
};

// Type code 2 gives access 7 and code 1 with view mark "V" gives 3 and VIEW. Code 5 and NULL give
// access 0 and TABLE, yet the table still counts as found.
TEST_F(FindItOnFake, TypeCodesOutsideTheTableAndNullRecordNoAccess) {
  const struct {
    std::optional<std::string> typeCode, view;
    int32_t kind;
    const char* type;
  } cases[] = {{"2", std::nullopt, 7, "TABLE"},
               {"1", "V", 3, "VIEW"},
               {"5", "T", 0, "TABLE"},
               {std::nullopt, std::nullopt, 0, "TABLE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeCode.value_or("NULL"));
    TearDown();
    SetUp();
    bool found = false;
    // The start value -2 differs from every expected kind and from the -1 that findIt stores when
    // no access number came back.
    int32_t kind = -2;
    std::string type;
    Ref<Status> status = findIt(c.typeCode, c.view, &found, &kind, &type);
    EXPECT_EQ(status.get(), nullptr) << status->message();
    EXPECT_TRUE(found);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(type, c.type);
  }
}

}  // namespace
