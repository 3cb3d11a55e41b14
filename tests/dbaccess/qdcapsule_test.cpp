// The database session on the engine: connect with the login check, the schema, cursor slots
// with parking and reuse, connection options and transactions.
#include "dbaccess/qdcapsule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbaccess/cursor.h"
#include "object/ref.h"
#include "platform/qbx/accounts/account.h"
#include "value/nildatum.h"

namespace fs = std::filesystem;

namespace {

// Runs database sessions on the engine, each test with a new account in a temporary directory of
// its own. SetUp makes that directory current, copies the type information into it and creates the
// account with its user. A test then calls connect, which fills capsule_, and works through that
// capsule; the set helpers use capsule_ unchecked, so connect must have succeeded first. TearDown
// destroys the capsule while the directory is still current, then goes back and removes it.
constexpr const char* kAccount = "SALES-2000";

class QdCapsuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // The account and typeinfo.zvs are found by relative path, so the tests depend on the current
    // directory. It belongs to the whole process, which rules out running these tests on parallel
    // threads.
    previous_ = fs::current_path();
    // The process id and the test's name keep test processes that run at the same time apart. A
    // directory left behind under the same name is removed before the new one is made.
    dir_ = fs::temp_directory_path() / ("qdcapsule." + std::to_string(::getpid()) + "." +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    fs::copy_file(fs::path(QD_FIXTURES) / "../../data/typeinfo.zvs", "typeinfo.zvs");
    ASSERT_TRUE(qbx::Account::create(".", kAccount, {}));
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(".", kAccount, &account));
    ASSERT_TRUE(account->addUser("alice", "secret", false));
    ::unsetenv("ZV_NAME_MAPPING");
  }
  void TearDown() override {
    // A refused connect leaves capsule_ null. The status that destroy returns is adopted only to
    // release it.
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // A successful connect may still return a status below severity 4, so tests look at capsule_,
  // not at an empty status, to learn whether the session exists. The three texts are released when
  // this returns.
  Ref<Status> connect(const char* account, const char* user, const char* password) {
    auto a = Ref<Text>::adopt(new Text(account));
    auto u = Ref<Text>::adopt(new Text(user));
    auto p = Ref<Text>::adopt(new Text(password));
    return Ref<Status>::adopt(QdCapsule::create(&capsule_, a.get(), u.get(), p.get(), nullptr, 0, 0));
  }
  // The value in effect comes back as a reference the caller owns. It goes to inEffect when that
  // is given and is released here otherwise.
  Ref<Status> set(int32_t option, Datum* value, Ref<Datum>* inEffect = nullptr) {
    auto number = Ref<Number>::adopt(new Number(option));
    Datum* effect = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(capsule_->setConnectOption(number.get(), value, &effect));
    if (inEffect)
      *inEffect = Ref<Datum>::adopt(effect);
    else if (effect)
      effect->release();
    return status;
  }
  // Values arrive in request tables, so they are counted objects the capsule may keep.
  Ref<Status> set(int32_t option, int32_t value, Ref<Datum>* inEffect = nullptr) {
    // This reference ends with the call, so a capsule that keeps the value needs a reference of
    // its own.
    auto number = Ref<Number>::adopt(new Number(value));
    return set(option, number.get(), inEffect);
  }
  static uint32_t codeOf(const Ref<Status>& status) { return status ? status->code() : 0; }

  fs::path previous_, dir_;
  QdCapsule* capsule_ = nullptr;
};

TEST_F(QdCapsuleTest, ConnectLearnsTheSchemaAndItsIdentifierForm) {
  Ref<Status> status = connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_) << (status ? status->message() : "");
  EXPECT_LT(status ? status->severity() : 0, 4);
  auto schema = Ref<Text>::adopt(capsule_->getSchemaName());
  // The hyphen of the account name SALES-2000 becomes an underscore in the schema name, and the
  // qualifier has the same form.
  EXPECT_STREQ(schema->chars(), "SALES_2000");
  auto qualifier = Ref<Datum>::adopt(capsule_->getCurrentQualifier());
  EXPECT_STREQ(static_cast<Text*>(qualifier.get())->chars(), "SALES_2000");
}

TEST_F(QdCapsuleTest, WrongPasswordAndMissingAccountAreRefused) {
  Ref<Status> login = connect(kAccount, "alice", "wrong");
  EXPECT_EQ(capsule_, nullptr);
  EXPECT_EQ(codeOf(login), 0x70260003u);
  // The second attempt uses the same capsule_, which must still be null after both; TearDown would
  // otherwise destroy a session that never came about.
  Ref<Status> missing = connect("NOSUCH", "alice", "secret");
  EXPECT_EQ(capsule_, nullptr);
  EXPECT_EQ(codeOf(missing), 0x4026004Cu);
  EXPECT_STREQ(missing->message(), "NOSUCH is not a valid Quendrix account or schema.");
}

TEST_F(QdCapsuleTest, MissingTypeInformationMakesNoCapsule) {
  // The type information is read while connecting, so removing it after SetUp is early enough to
  // make the connect fail.
  fs::remove("typeinfo.zvs");
  Ref<Status> status = connect(kAccount, "alice", "secret");
  EXPECT_EQ(capsule_, nullptr);
  ASSERT_TRUE(status);
  EXPECT_GE(status->severity(), 4);
}

TEST_F(QdCapsuleTest, SlotsGiveTheLowestFreeNumberAndParkedCursorsComeBack) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  Cursor* none = nullptr;
  EXPECT_EQ(codeOf(Ref<Status>::share(capsule_->getCursor(0, &none))), 0x40240006u);
  uint32_t number = 99;
  // The session has 64 slots, handed out as 0 to 63 in order. The 65th request, after the loop, is
  // refused.
  for (uint32_t i = 0; i < 64; ++i) {
    ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
    EXPECT_EQ(number, i);
  }
  EXPECT_EQ(codeOf(Ref<Status>::share(capsule_->allocateCursor(&number))), 0x40240004u);
  Cursor* second = nullptr;
  ASSERT_EQ(capsule_->getCursor(2, &second), nullptr);
  // Freeing parks the cursor: getCursor no longer finds number 2, but the object lives on. Slot 2
  // is then the only free one, so the next allocation must return both the number and the same
  // pointer.
  EXPECT_EQ(capsule_->freeCursor(2u), nullptr);
  EXPECT_EQ(codeOf(Ref<Status>::share(capsule_->getCursor(2, &none))), 0x40240006u);
  EXPECT_EQ(capsule_->freeCursor(200u), nullptr) << "a number naming no cursor";
  ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
  EXPECT_EQ(number, 2u);
  Cursor* again = nullptr;
  ASSERT_EQ(capsule_->getCursor(2, &again), nullptr);
  EXPECT_EQ(again, second) << "the parked cursor is handed out again";
}

// Freeing before anything was allocated once made a parked-cursor table of one entry, which the
// next allocations then read past (AddressSanitizer shows it).
TEST_F(QdCapsuleTest, FreeingBeforeTheFirstAllocationLeavesAllocationWhole) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  EXPECT_EQ(capsule_->freeCursor(0u), nullptr);
  uint32_t number = 99;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
    EXPECT_EQ(number, i);
  }
  // Slot 1 lies between two used slots. It must be handed out again before 3, the lowest number
  // not used so far.
  EXPECT_EQ(capsule_->freeCursor(1u), nullptr);
  ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
  EXPECT_EQ(number, 1u);
}

TEST_F(QdCapsuleTest, OptionTableHasTenRowsAndGrowsByKey) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  IndexedTable* table = nullptr;
  ASSERT_EQ(capsule_->getConnectOptions(&table), nullptr);
  auto options = Ref<IndexedTable>::adopt(table);
  ASSERT_EQ(options->getNumRows(), 10);
  // The order of the rows is fixed but not sorted, and the checks below go by row: row 4 is option
  // 108 and row 8 is option 3437, which starts out nil.
  const int32_t keys[] = {101, 102, 109, 112, 108, 3435, 3436, 3439, 3437, 3438};
  for (int32_t row = 0; row < 10; ++row) EXPECT_EQ(options->getCell(row, 0)->asInt32(), keys[row]);
  EXPECT_EQ(options->getCell(8, 1), &nilDatum());
  EXPECT_EQ(options->getCell(4, 1)->asInt32(), 1) << "connect sets isolation 1";
  // Option 1 has no row at first, so setting it appends row 10 with the key and the value.
  EXPECT_FALSE(set(1, 100));
  EXPECT_EQ(options->getNumRows(), 11);
  EXPECT_EQ(options->getCell(10, 0)->asInt32(), 1);
  EXPECT_EQ(options->getCell(10, 1)->asInt32(), 100);
}

TEST_F(QdCapsuleTest, OptionValuesAndTheirStatuses) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  const struct {
    int32_t option, value;
    uint32_t code;
    int32_t inEffect;  // -100: none
  } cases[] = {
      {108, 16, 0x30260006, 8},  {108, 4, 0, 4},          {108, 3, 0x4026002B, -100},
      {1952, 0x80, 0x4026002B, -100}, {1952, 0x7F, 0, 0x7F}, {1, -5, 0x4026002B, -100},
      {112, 4096, 0, 4096},      {112, 512, 0x30260006, 4096}, {101, 1, 0x30260006, 0},
      {101, 2, 0x4026002B, -100}, {4, 0, 0x40260021, -100}, {11, 0, 0x40260021, -100},
      {3436, 1, 0x30260006, 0},  {3435, -1, 0, -1},       {3435, 0, 0, 0},
      {3436, 1, 0, 1},           {2, 1, 0x30260006, 0},
  };
  // The cases share one capsule and their order matters. 3436 = 1 is first answered with 0 in
  // effect; after 3435 has been set to -1 and then 0, the same request is accepted. A refusal
  // gives no value, while 0x30260006 reports the value used instead, as 108 = 16 gives 8.
  for (const auto& c : cases) {
    Ref<Datum> effect;
    Ref<Status> status = set(c.option, c.value, &effect);
    EXPECT_EQ(codeOf(status), c.code) << c.option << "=" << c.value;
    if (c.inEffect == -100) {
      EXPECT_FALSE(effect) << c.option << "=" << c.value;
    } else {
      ASSERT_TRUE(effect) << c.option << "=" << c.value;
      EXPECT_EQ(effect->asInt32(), c.inEffect) << c.option << "=" << c.value;
    }
  }
  uint32_t number = 0;
  ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
  Ref<Datum> effect;
  // The last case that set 3435 left it at 0, and that is the value reported as still in effect.
  EXPECT_EQ(codeOf(set(3435, 1, &effect)), 0x30260006u) << "fixed once a cursor exists";
  EXPECT_EQ(effect->asInt32(), 0);
}

TEST_F(QdCapsuleTest, LongLocaleTextIsKeptWhole) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  auto text = Ref<Text>::adopt(new Text(std::string(40, 'x').c_str()));
  Ref<Datum> effect;
  Ref<Status> status = set(3438, text.get(), &effect);
  EXPECT_LT(status ? status->severity() : 0, 4);
  // The same object comes back, so the 40 characters were neither cut nor copied.
  EXPECT_EQ(effect.get(), text.get());
  EXPECT_EQ(codeOf(set(3437, 1)), 0x4026002Bu);
}

TEST_F(QdCapsuleTest, ManualCommitTracksPendingWorkAndRefusesIsolationInATransaction) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  EXPECT_FALSE(set(102, 0));
  // Turning autocommit off leaves the session at a transaction boundary. Clearing the boundary and
  // beginning a transaction then makes the change of option 108 fail.
  EXPECT_TRUE(capsule_->boundarySet());
  capsule_->clearBoundary();
  ASSERT_EQ(capsule_->beginTransaction(), nullptr);
  EXPECT_EQ(codeOf(set(108, 2)), 0x40260048u);
  uint32_t number = 0;
  ASSERT_EQ(capsule_->allocateCursor(&number), nullptr);
  Cursor* cursor = nullptr;
  ASSERT_EQ(capsule_->getCursor(number, &cursor), nullptr);
  Number* committed = nullptr;
  // Under manual commit a finished statement is still pending, so the answer is 0 here and from
  // getTransactState, until transact below ends the transaction and the state becomes 1.
  EXPECT_EQ(capsule_->statementCompleted(cursor, &committed), nullptr);
  EXPECT_EQ(committed->asInt32(), 0);
  Number* state = nullptr;
  EXPECT_EQ(capsule_->getTransactState(&state), nullptr);
  EXPECT_EQ(Ref<Number>::adopt(state)->asInt32(), 0);
  EXPECT_EQ(capsule_->transact(0, 1), nullptr);
  EXPECT_TRUE(capsule_->boundarySet());
  EXPECT_EQ(capsule_->getTransactState(&state), nullptr);
  EXPECT_EQ(Ref<Number>::adopt(state)->asInt32(), 1);
  EXPECT_FALSE(set(108, 2)) << "no transaction open after Transact";
}

TEST_F(QdCapsuleTest, AutocommitAnswersCommittedAndTransactDoesNothing) {
  connect(kAccount, "alice", "secret");
  ASSERT_TRUE(capsule_);
  Number* committed = nullptr;
  // Autocommit is on without being set. A finished statement then counts as committed, and no
  // cursor is needed to say so.
  EXPECT_EQ(capsule_->statementCompleted(nullptr, &committed), nullptr);
  EXPECT_EQ(committed->asInt32(), 1);
  EXPECT_EQ(capsule_->transact(0, 2), nullptr);
  Number* state = nullptr;
  EXPECT_EQ(capsule_->getTransactState(&state), nullptr);
  EXPECT_EQ(Ref<Number>::adopt(state)->asInt32(), 1);
}

}  // namespace
