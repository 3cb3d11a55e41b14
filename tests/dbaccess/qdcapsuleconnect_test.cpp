// Connecting and disconnecting through the scripted back end: each connect step failing in turn,
// with the label its status names and the clean-up calls that follow, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dbaccess/qdcapsule.h"
#include "object/ref.h"
#include "qbxfake/fake.h"
#include "value/number.h"

namespace fs = std::filesystem;

namespace {

using qbx::Expectation;
using qbx::Function;

// Drives QdCapsule's create and destroy against a fake back end that records the calls and fails
// the one it is told to. kSteps lists connect calls in their order, each with the label its error
// must show and the clean-up calls that must follow; the first test installs a new fake for each
// row and compares the log after the failing call. The other two tests let the login succeed and
// look at the password and at a commit refused on disconnecting. The installed back end is shared
// state, so resetForTests comes before each install.
struct ConnectStep {
  Function function;
  int16_t option;  // SetConnectOption's option, FreeStmt's; 0 for none
  const char* label;
  std::vector<std::string> cleanup;
};

// Handles are given back in the reverse order of their making, and a session that is logged in
// disconnects before its connection handle is freed.
const std::vector<std::string> kAfterLogin{"SQLDisconnect", "SQLFreeConnect", "SQLFreeEnv"};
const std::vector<std::string> kBeforeLogin{"SQLFreeConnect", "SQLFreeEnv"};
const std::vector<std::string> kStatementThenLogin{"SQLFreeStmt(2)", "SQLDisconnect",
                                                    "SQLFreeConnect", "SQLFreeEnv"};

// The clean-up covers just what exists when the step fails. A failed SQLAllocEnv leaves nothing to
// free, a failed SQLAllocStmt has no statement to drop, and a failed drop is not tried again.
const ConnectStep kSteps[] = {
    {Function::AllocEnv, 0, "SQLAllocEnv()", {}},
    {Function::AllocConnect, 0, "SQLAllocConnect()", {"SQLFreeEnv"}},
    {Function::SetConnectOption, 1002, "SQLSetConnectOption(DM)", kBeforeLogin},
    {Function::SetConnectOption, 108, "SQLSetConnectOption(TI)", kBeforeLogin},
    {Function::SetConnectOption, 1003, "SQLSetConnectOption(EMPTY_NULL)", kBeforeLogin},
    {Function::ConnectAs, 0, "SQLConnect()", kBeforeLogin},
    {Function::AllocStmt, 0, "SQLAllocStmt()", kAfterLogin},
    {Function::BindParameter, 0, "SQLBindParameter()", kStatementThenLogin},
    {Function::ExecDirect, 0, "SQLExecDirect()", kStatementThenLogin},
    {Function::FreeStmt, 2, "SQLFreeStmt(QBX_DROP)", kAfterLogin},
};

class QdCapsuleConnectTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("qdcapsuleconnect." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    // Connecting reads the type information even with the fake in place; without this copy the
    // connects that should succeed would be refused.
    fs::copy_file(fs::path(QD_FIXTURES) / "../../data/typeinfo.zvs", "typeinfo.zvs");
  }
  void TearDown() override {
    qbx::resetForTests();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // Installs a fake whose given step fails with a record no table row names.
  qbx::FakeBackend* failing(const ConnectStep& step) {
    qbx::resetForTests();
    auto backend = std::make_unique<qbx::FakeBackend>();
    // Taken before the move gives the fake away. The pointer is good only while that back end
    // stays installed.
    qbx::FakeBackend* fake = backend.get();
    Expectation failure{step.function};
    // Three rows fail the same function, SetConnectOption, so the option must be set to pick the
    // right call. A row with 0 leaves the expectation's option at its default.
    if (step.option) failure.option = step.option;
    failure.rc = qbx::kError;
    // HY000 gives the general error, whose message names the call; a state with a table row would
    // hide the label under its own message.
    failure.records.push_back({"HY000", 7, "refused"});
    fake->expect(failure);
    EXPECT_TRUE(qbx::installBackend(std::move(backend)));
    return fake;
  }

  fs::path previous_, dir_;
};

// The calls after the failing one, without the diagnostic reads.
std::vector<std::string> callsAfter(const qbx::FakeBackend& fake, const ConnectStep& step) {
  std::vector<std::string> names = fake.callNames();
  // Reading the diagnostics after a failure adds SQLError calls that are no part of the clean-up.
  names.erase(std::remove(names.begin(), names.end(), "SQLError"), names.end());
  std::string failed = qbx::functionName(step.function);
  // The log writes these calls with their option, as in SQLSetConnectOption(108), so the name
  // searched for must have the same form.
  if (step.function == Function::SetConnectOption || step.function == Function::FreeStmt ||
      step.function == Function::Transact)
    failed += "(" + std::to_string(step.option) + ")";
  const auto at = std::find(names.begin(), names.end(), failed);
  // When the failing call was never made, the whole log is returned, so the failed comparison
  // shows what was called instead.
  return at == names.end() ? names : std::vector<std::string>(at + 1, names.end());
}

TEST_F(QdCapsuleConnectTest, EachFailingStepNamesItsCallAndCleansUpInOrder) {
  for (const ConnectStep& step : kSteps) {
    qbx::FakeBackend* fake = failing(step);
    QdCapsule* capsule = nullptr;
    // One Text serves as account, user and password. A login wipes its password text, so the Text
    // is made anew for each step.
    auto name = Ref<Text>::adopt(new Text("SALES"));
    Ref<Status> status = Ref<Status>::adopt(
        QdCapsule::create(&capsule, name.get(), name.get(), name.get(), nullptr, 0, 0));
    EXPECT_EQ(capsule, nullptr) << step.label;
    ASSERT_TRUE(status) << step.label;
    EXPECT_EQ(status->code(), 0x4026002Eu) << step.label;
    const std::string expected = std::string("QBX Error. Func: ") + step.label +
                                 "; State: HY000; Quendrix code: 7; Msg: refused.";
    EXPECT_EQ(status->message(), expected);
    EXPECT_EQ(callsAfter(*fake, step), step.cleanup) << step.label;
  }
}

TEST_F(QdCapsuleConnectTest, LoginGoesThroughTheUserCheckAndWipesThePassword) {
  qbx::resetForTests();
  auto backend = std::make_unique<qbx::FakeBackend>();
  qbx::FakeBackend* fake = backend.get();
  ASSERT_TRUE(qbx::installBackend(std::move(backend)));
  QdCapsule* capsule = nullptr;
  auto account = Ref<Text>::adopt(new Text("SALES"));
  auto user = Ref<Text>::adopt(new Text("alice"));
  auto password = Ref<Text>::adopt(new Text("secret"));
  Ref<Status> status = Ref<Status>::adopt(
      QdCapsule::create(&capsule, account.get(), user.get(), password.get(), nullptr, 0, 0));
  ASSERT_TRUE(capsule) << (status ? status->message() : "");
  const std::vector<std::string> names = fake->callNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "QBXConnectAs"), names.end());
  // The caller's own Text is emptied in place, so a caller that wants to connect again must supply
  // the password again.
  EXPECT_EQ(std::string(password->chars()), "") << "the password is wiped after the login";
  Ref<Status>::adopt(DBCapsule::destroy(capsule));
}

TEST_F(QdCapsuleConnectTest, ACommitFailingAtDisconnectIsReportedAndTheHandlesAreFreed) {
  qbx::resetForTests();
  auto backend = std::make_unique<qbx::FakeBackend>();
  qbx::FakeBackend* fake = backend.get();
  Expectation refused{Function::Transact};
  refused.option = 1;  // commit
  refused.rc = qbx::kError;
  refused.records.push_back({"HY000", 9, "commit refused"});
  // Set before connecting, the failure waits until destroy commits.
  fake->expect(refused);
  ASSERT_TRUE(qbx::installBackend(std::move(backend)));
  QdCapsule* capsule = nullptr;
  auto name = Ref<Text>::adopt(new Text("SALES"));
  Ref<Status> created = Ref<Status>::adopt(
      QdCapsule::create(&capsule, name.get(), name.get(), name.get(), nullptr, 0, 0));
  ASSERT_TRUE(capsule) << (created ? created->message() : "");
  // Manual commit with a transaction open, as after a statement.
  auto autocommit = Ref<Number>::adopt(new Number(int32_t{102}));
  auto off = Ref<Number>::adopt(new Number(int32_t{0}));
  ASSERT_EQ(capsule->setConnectOption(autocommit.get(), off.get(), nullptr), nullptr);
  // Turning autocommit off set the boundary. Clearing it makes a transaction look open without
  // running a statement, which gives destroy something to commit.
  capsule->clearBoundary();

  Ref<Status> status = Ref<Status>::adopt(DBCapsule::destroy(capsule));
  ASSERT_TRUE(status);
  EXPECT_EQ(std::string(status->message()),
            "QBX Error. Func: SQLTransact(COMMIT); State: HY000; Quendrix code: 9; Msg: commit "
            "refused.");
  // The refused commit does not stop the clean-up: the disconnect and both frees follow directly.
  EXPECT_EQ(callsAfter(*fake, {Function::Transact, 1, "", {}}), kAfterLogin);
}

}  // namespace
