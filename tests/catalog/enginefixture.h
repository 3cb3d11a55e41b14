/*
 * Gives an engine test a temporary directory of its own as the current directory, with copies of
 * the files the dictionary opens by relative name, so a test can overwrite or delete them freely.
 * SetUp creates the account there, fills it through a handle of its own, and then connects the
 * capsule. The dictionary comes later, on the first call of dict(), and is kept for the rest of
 * the test. TearDown lets go of the dictionary before the capsule it points to, and leaves the
 * directory before deleting it.
 */
#pragma once

// A working directory with the data files, an engine account with a user, and a capsule
// connected to it; a test may fill the account before the connection is made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "catalog/qdodict.h"
#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/accounts/account.h"

namespace catalogtest {

class CatalogEngineTest : public testing::Test {
 protected:
  static constexpr const char* kAccount = "CATALOG";

  virtual void prepareAccount(qbx::Account&) {}

  void SetUp() override {
    namespace fs = std::filesystem;
    previous_ = fs::current_path();
    // The process id keeps parallel runs apart; a directory left under the same name is removed
    // before use.
    dir_ =
        fs::temp_directory_path() / ("qdodict." + std::to_string(::getpid()) + "." +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    const fs::path data = fs::path(QD_FIXTURES) / "../../data";
    fs::copy_file(data / "typeinfo.zvs", "typeinfo.zvs");
    fs::copy_file(fs::path(QD_FIXTURES) / "catalog/getinfo.zvs", "getinfo.zvs");
    std::ifstream in(data / "raduzod.zvs");
    syntax_ = tableOf(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(qbx::Account::create(".", kAccount, {}));
    {
      std::unique_ptr<qbx::Account> account;
      ASSERT_TRUE(qbx::Account::open(".", kAccount, &account));
      ASSERT_TRUE(account->addUser("alice", "secret", false));
      schemaName_ = account->schemaName();
      prepareAccount(*account);
    }
    ::unsetenv("ZV_NAME_MAPPING");
    auto a = text(kAccount), u = text("alice"), p = text("secret");
    Ref<Status> status =
        Ref<Status>::adopt(QdCapsule::create(&capsule_, a.get(), u.get(), p.get(), nullptr, 0, 0));
    ASSERT_TRUE(capsule_) << (status ? status->message() : "");
    // The information table is static, so it outlives a dictionary; without this, values read by
    // one test would answer the next.
    QdODBCDict::forgetInformationTable();
  }
  void TearDown() override {
    QdODBCDict::forgetInformationTable();
    dict_.reset();
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // The argument counts only on the call that makes the dictionary; later calls return the kept
  // one whatever they pass.
  QdODBCDict& dict(Table* syntax = nullptr) {
    if (!dict_) {
      dict_ = std::make_unique<QdODBCDict>(syntax ? syntax : syntax_.get(), nullptr, 0);
      dict_->setCapsule(capsule_);
    }
    return *dict_;
  }

  std::filesystem::path previous_, dir_;
  std::string schemaName_;
  Ref<Table> syntax_;
  QdCapsule* capsule_ = nullptr;
  std::unique_ptr<QdODBCDict> dict_;
};

}  // namespace catalogtest
