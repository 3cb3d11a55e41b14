// Loading where the engine cannot go: ZV.FILEINFO's result codes, failures and long results
// through the scripted QBX back end, a schema name that is no identifier, and a first load that
// stops at a consistency check and is retried, through a capsule of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "accountfixture.h"
#include "catalog/qdodict.h"
#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/interface/qbx.h"
#include "qbxfake/fake.h"

using namespace catalogtest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kAssertion = 0x40050008;

Ref<Table> readSyntax() {
  std::ifstream in(fs::path(QD_FIXTURES) / "../../data/raduzod.zvs");
  return tableOf(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A working directory with the type information and the account directory "ACCOUNT".
class InDirectory : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("qdodictloadfake." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ACCOUNT");
    fs::current_path(dir_);
    fs::copy_file(fs::path(QD_FIXTURES) / "../../data/typeinfo.zvs", "typeinfo.zvs");
  }
  void TearDown() override {
    ::unsetenv("ZV_USE_FILEINFO");
    ::unsetenv("ZV_NAME_MAPPING");
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path previous_, dir_;
};

// A capsule connected through the scripted back end.
class LoadOnFake : public InDirectory {
 protected:
  void SetUp() override {
    InDirectory::SetUp();
    qbx::resetForTests();
    auto backend = std::make_unique<qbx::FakeBackend>();
    fake_ = backend.get();
    ASSERT_TRUE(qbx::installBackend(std::move(backend)));
  }
  void TearDown() override {
    dict_.reset();
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    capsule_ = nullptr;
    qbx::resetForTests();
    InDirectory::TearDown();
  }
  void connect(const char* schemaName = nullptr) {
    if (schemaName) {
      qbx::Expectation schema{qbx::Function::ExecDirect};
      schema.sqlContains = "ZV.SCHEMA";
      schema.outputs[1] = schemaName;
      fake_->expect(schema);
    }
    auto account = text("ACCOUNT"), user = text("u"), password = text("p");
    Ref<Status>::adopt(
        QdCapsule::create(&capsule_, account.get(), user.get(), password.get(), nullptr, 0, 0));
    ASSERT_TRUE(capsule_);
    syntax_ = readSyntax();
    dict_ = std::make_unique<QdODBCDict>(syntax_.get(), nullptr, 0);
    dict_->setCapsule(capsule_);
  }
  // ZV.FILEINFO answers `code` and `rows` copies of one entry.
  void scriptFileInfo(const char* code, int rows, qbx::RETCODE execRc = qbx::kSuccess) {
    qbx::Expectation exec{qbx::Function::ExecDirect};
    exec.sqlContains = "ZV.FILEINFO";
    exec.rc = execRc;
    if (execRc != qbx::kSuccess) exec.records = {{"S1000", 7, "engine failed"}};
    exec.outputs[1] = code;
    fake_->expect(exec);
    // Fetches 1 to rows succeed and the next ends the result; later statements' fetches find no
    // row. Later occurrences first: an expectation counts only the calls that reach it.
    for (int occurrence = rows + 1; occurrence >= 1; --occurrence) {
      qbx::Expectation fetch{qbx::Function::Fetch};
      fetch.occurrence = occurrence;
      fetch.rc = occurrence > rows ? qbx::kNoData : qbx::kSuccess;
      fake_->expect(fetch);
    }
    qbx::Expectation entry{qbx::Function::GetData};
    entry.text = "\"F\",\"CUSTOMERS\",\"main\",\"\",,2;";
    fake_->expect(entry);
  }
  qbx::FakeBackend* fake_ = nullptr;
  QdCapsule* capsule_ = nullptr;
  Ref<Table> syntax_;
  std::unique_ptr<QdODBCDict> dict_;
};

TEST_F(LoadOnFake, FileInfoResultCodesAndFailures) {
  struct Case {
    const char* name;
    const char* code;
    int rows;
    qbx::RETCODE execRc;
    uint32_t status;
    const char* message;
    int32_t mapRows;
  };
  const Case cases[] = {
      {"code 10 warns and keeps the rows", "10", 2, qbx::kSuccess, 0x30240038,
       "Qd/ODBC BASIC program ZV.FILEINFO reported error: CANT OPEN VOC", 2},
      {"code 15 says nothing", "15", 1, qbx::kSuccess, 0, nullptr, 1},
      {"120 entries", "0", 120, qbx::kSuccess, 0, nullptr, 120},
      {"failed execution leaves an empty map", "0", 3, qbx::kError, 0x40240037,
       "Qd/ODBC BASIC program ZV.FILEINFO failed to execute: [S1000] engine failed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    scriptFileInfo(c.code, c.rows, c.execRc);
    connect();
    Ref<Status> status = Ref<Status>::adopt(dict_->_callFileInfo());
    EXPECT_EQ(codeOf(status.get()), c.status);
    if (c.message) {
      EXPECT_STREQ(status->message(), c.message);
    }
    EXPECT_EQ(dict_->localTableMap()->getNumRows(), c.mapRows);
    if (c.mapRows > 0) {
      EXPECT_EQ(cellText(*dict_->localTableMap(), 0, 1), "CUSTOMERS");
      EXPECT_EQ(dict_->localTableMap()->getCell(0, 5)->asInt32(), 7);
    }
  }
}

// The warning of code 10 does not stop loading and reaches the caller; the entries are named.
TEST_F(LoadOnFake, FirstLoadGoesOnAfterTheFileInfoWarning) {
  scriptFileInfo("10", 2);
  connect();
  Ref<Status> status = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
  EXPECT_TRUE(dict_->loaded());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code(), 0x30240038u) << status->message();
  EXPECT_EQ(cellText(*dict_->localTableMap(), 0, 0), "CUSTOMERS");
  EXPECT_EQ(cellText(*dict_->localTableMap(), 1, 0), "CUSTOMERS_1");
  EXPECT_TRUE(dict_->localSchemaTableMap());
}

// Without the template the procedure does not run and the local map becomes empty.
TEST_F(LoadOnFake, MissingFileInfoTemplateEmptiesTheLocalMap) {
  scriptFileInfo("0", 2);
  connect();
  ASSERT_EQ(codeOf(Ref<Status>::adopt(dict_->_callFileInfo()).get()), 0u);
  ASSERT_EQ(dict_->localTableMap()->getNumRows(), 2);
  Ref<Status>::adopt(syntax_->setCell(syntax_->findRow(0, *text("CallZV_FILEINFO")), 0, "Gone"));
  Ref<Status> status = Ref<Status>::adopt(dict_->_callFileInfo());
  EXPECT_EQ(codeOf(status.get()), 0x700E00DEu);
  EXPECT_EQ(dict_->localTableMap()->getNumRows(), 0);
}

// With a schema name that is no identifier the owner is its identifier form only with name
// mapping on, so the checks hold and the first load finishes either way.
TEST_F(LoadOnFake, SchemaNameThatIsNoIdentifier) {
  for (const bool mapping : {true, false}) {
    SCOPED_TRACE(mapping ? "mapping on" : "mapping off");
    TearDown();
    SetUp();
    ::setenv("ZV_NAME_MAPPING", mapping ? "yes" : "no", 1);
    ::setenv("ZV_USE_FILEINFO", "yes", 1);
    writeCacheFile("ACCOUNT/.zv_fileinfo", {});
    connect("MY SCHEMA");
    auto owner = Ref<Text>::adopt(capsule_->getCurrentOwner());
    const char* odbcName = mapping ? "MY_SCHEMA" : "MY SCHEMA";
    EXPECT_STREQ(owner->chars(), odbcName);
    Ref<Status> status = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
    EXPECT_NE(codeOf(status.get()), kAssertion) << status->message();
    EXPECT_TRUE(dict_->loaded());
    EXPECT_STREQ(dict_->localSchemaName()->chars(), "MY SCHEMA");
    ASSERT_EQ(dict_->schemaMap()->getNumRows(), 1);
    EXPECT_EQ(cellText(*dict_->schemaMap(), 0, 0), odbcName);
    EXPECT_EQ(dict_->localSchemaTableMap(), dict_->schemaMap()->getCell(0, 2));
  }
}

// A capsule whose current owner the test sets; its cursors answer empty results.
class OwnCapsule : public QdCapsule {
 public:
  OwnCapsule() : QdCapsule(text("ACCOUNT").get(), nullptr, nullptr, nullptr, 0, 0, nullptr) {}
  Text* getSchemaName() const override { return new Text("LOCAL"); }
  Text* getCurrentOwner() override { return new Text(owner.c_str()); }
  uint32_t getMaxCursors() override { return 4; }
  Cursor* newCursor() override { return new ScriptedCursor; }
  Status* allocateCursor(uint32_t* number) override { return DBCapsule::allocateCursor(number); }
  Status* freeCursor(uint32_t number) override { return DBCapsule::freeCursor(number); }
  std::string owner = "LOCAL";
};

class LoadOnOwnCapsule : public InDirectory {
 protected:
  void SetUp() override {
    InDirectory::SetUp();
    ::setenv("ZV_USE_FILEINFO", "yes", 1);
    writeCacheFile("ACCOUNT/.zv_fileinfo", {});
    capsule_ = new OwnCapsule;
    syntax_ = readSyntax();
    dict_ = std::make_unique<QdODBCDict>(syntax_.get(), nullptr, 0);
    dict_->setCapsule(capsule_);
  }
  void TearDown() override {
    dict_.reset();
    Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    InDirectory::TearDown();
  }
  OwnCapsule* capsule_ = nullptr;
  Ref<Table> syntax_;
  std::unique_ptr<QdODBCDict> dict_;
};

// A failed check leaves the dictionary unloaded; the retry accepts the local schema's row that
// the failed attempt added, so loading finishes once the owner agrees.
TEST_F(LoadOnOwnCapsule, RetryAfterAFailedCheckFinishes) {
  capsule_->owner = "SOMEONE_ELSE";
  Ref<Status> failed = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
  EXPECT_EQ(codeOf(failed.get()), kAssertion);
  EXPECT_FALSE(dict_->loaded());
  ASSERT_EQ(dict_->schemaMap()->getNumRows(), 1);

  capsule_->owner = "LOCAL";
  Ref<Status> retried = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
  EXPECT_EQ(codeOf(retried.get()), 0u) << retried->message();
  EXPECT_TRUE(dict_->loaded());
  EXPECT_TRUE(dict_->localSchemaTableMap());
}

// A local schema row that was there before the first attempt still fails the first check.
TEST_F(LoadOnOwnCapsule, LocalSchemaAlreadyInTheMapFailsTheFirstCheck) {
  auto local = text("LOCAL");
  Ref<Status>::adopt(dict_->_addSchema(local.get(), nullptr, nullptr, nullptr));
  testing::internal::CaptureStderr();
  Ref<Status> failed = Ref<Status>::adopt(dict_->_loadDictionary(nullptr));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(codeOf(failed.get()), kAssertion);
  EXPECT_NE(log.find("! lbFound"), std::string::npos);
  EXPECT_NE(log.find("qdodict"), std::string::npos);
  EXPECT_FALSE(dict_->loaded());
}

}  // namespace
