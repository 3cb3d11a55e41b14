// Who may change a schema, through the real qdodbcsrv: in an account that enforces grants, the
// tables, views and indexes are made, altered and dropped by administrators only, and any other
// user gets the answer of a refused read ("User does not have permission ..."); an open account
// lets every user do it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::Cells;

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-Secret-12";

class SchemaChangesUnderGrants : public handlertest::Handlers {
 protected:
  void prepare(bool enforce) {
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    ASSERT_TRUE(account->setEnforceGrants(enforce).ok);
    ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, NOTE VARCHAR(40));"
        "INSERT INTO ORDERS VALUES (1, 'one');"
        "CREATE INDEX ORDERS_BY_NOTE ON ORDERS (NOTE);"
        "CREATE VIEW ORDER_NOTES AS SELECT NOTE FROM ORDERS;",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
  }

  // Logs in as the user and allocates a cursor.
  void startAs(const std::string& user, const std::string& password) {
    server_ = handlertest::Server::listen(dir_, {});
    ASSERT_TRUE(server_);
    std::string preamble(2, '\0');
    preamble += user + '\0' + password + '\0' + "exec qdodbcsrv DEMO -R6 -P1" + '\0';
    ASSERT_TRUE(client().sendBytes(preamble));
    ASSERT_EQ(client().readBytes(35, serverharness::kAnswerWaitMs).size(), 35u);
    cursor_ = allocate();
  }

  testclient::Response direct(const char* sql) {
    return ask(122, Cells().number(cursor_).text(sql).null().number(10));
  }

  int32_t cursor_ = 0;
};

constexpr const char* kSchemaChanges[] = {
    "ALTER TABLE ORDERS ADD ZZ INTEGER",
    "CREATE TABLE CLERK_NOTES (ID INTEGER, NOTE VARCHAR(10))",
    "DROP INDEX ORDERS.ORDERS_BY_NOTE",
    "DROP VIEW ORDER_NOTES",
    "DROP TABLE ORDERS",
};

TEST_F(SchemaChangesUnderGrants, AUserWithoutGrantsIsRefusedAsForARead) {
  prepare(true);
  startAs(kClerk, kClerkPassword);
  const testclient::Response read = direct("SELECT * FROM ORDERS");
  ASSERT_GE(read.status->severity(), 4) << "clerk may not read ORDERS";
  for (const char* sql : kSchemaChanges) {
    SCOPED_TRACE(sql);
    const testclient::Response refused = direct(sql);
    EXPECT_EQ(refused.status->code(), read.status->code()) << refused.status->message();
    EXPECT_EQ(std::string(refused.status->message()), read.status->message());
  }
}

TEST_F(SchemaChangesUnderGrants, AnAdministratorStillMay) {
  prepare(true);
  startAs(serverharness::kUser, serverharness::kPassword);
  for (const char* sql : kSchemaChanges) {
    const testclient::Response done = direct(sql);
    EXPECT_EQ(done.status->severity(), 0) << sql << ": " << done.status->message();
  }
}

TEST_F(SchemaChangesUnderGrants, InAnOpenAccountEveryUserMay) {
  prepare(false);
  startAs(kClerk, kClerkPassword);
  for (const char* sql : kSchemaChanges) {
    const testclient::Response done = direct(sql);
    EXPECT_EQ(done.status->severity(), 0) << sql << ": " << done.status->message();
  }
}

}  // namespace
