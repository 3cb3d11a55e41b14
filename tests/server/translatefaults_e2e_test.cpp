// What a client sees of names the database would read otherwise than the server, through the
// real qdodbcsrv: correlation names that differ only in case, and the Tables listing of the
// schema that the current qualifier names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using handlertest::texts;
using testing::HasSubstr;

constexpr int32_t kCurrentQualifier = 109;

// Customers with orders in the own schema; two more schemas whose names differ only where a
// search pattern's "_" stands.
class NameFaults : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER, NOTE VARCHAR(40));"
        "INSERT INTO CUSTOMERS VALUES (1, 'Ada'), (2, 'Bo'), (3, 'Cy');"
        "INSERT INTO ORDERS VALUES (10, 2, 'second'), (11, 1, 'first');",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    for (const char* schema : {"A_B", "AXB"}) {
      ASSERT_TRUE(account->createSchema(schema, false).ok) << schema;
      qbx::LoadOptions in;
      in.schema = schema;
      ASSERT_TRUE(account->load(std::string("CREATE TABLE IN_") + schema + "(X INTEGER);", in).ok)
          << schema;
    }
  }

  testclient::Response execDirectAnswer(int32_t cursor, const char* sql) {
    return ask(122, Cells().number(cursor).text(sql).null().number(10));
  }

  // The schema tables that Tables lists for the empty qualifier, as "qualifier.name".
  std::vector<std::string> schemaTablesOfTheCurrentQualifier(int32_t cursor) {
    testclient::Response answer = ask(111, Cells().number(cursor).text("").null().text("%").null());
    EXPECT_LT(answer.status->severity(), 4) << answer.status->message();
    std::vector<std::string> listed;
    const Table* data = asTable(answer.data.get());
    for (int32_t row = 0; data && row < data->getNumRows(); ++row) {
      const auto* qualifier = dynamic_cast<const Text*>(data->getCell(row, 0));
      const auto* name = dynamic_cast<const Text*>(data->getCell(row, 2));
      if (qualifier && name && qualifier->getLength() > 0)
        listed.push_back(std::string(qualifier->chars()) + "." + name->chars());
    }
    return listed;
  }

  void setCurrentQualifier(const char* qualifier) {
    testclient::Response set = ask(103, Cells().number(kCurrentQualifier).text(qualifier));
    EXPECT_EQ(set.status->severity(), 0) << set.status->message();
  }
};

// Such statements ran and bound the outer name to the inner table in the database, giving rows
// other than the ones asked for; they are refused before they reach it.
TEST_F(NameFaults, CorrelationNamesTheDatabaseWouldReadAsOneAreRefused) {
  start("");
  const int32_t cursor = allocate();
  ASSERT_TRUE(execDirect(cursor,
                         "SELECT NAME FROM CUSTOMERS c WHERE EXISTS (SELECT CUSTOMER_ID FROM "
                         "ORDERS WHERE CUSTOMER_ID = c.ID) ORDER BY NAME"));
  testclient::RowBatch rows = client().readRows();
  ASSERT_TRUE(rows.ok) << rows.error;
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"Ada", "Bo"}));

  const struct {
    const char* sql;
    const char* message;
  } refused[] = {
      {"SELECT NAME FROM CUSTOMERS \"orders-zvcorl0\" WHERE EXISTS (SELECT CUSTOMER_ID FROM "
       "ORDERS WHERE CUSTOMER_ID = \"orders-zvcorl0\".ID)",
       "Line 1, column 28 (around \"orders-zvcorl0\"): Table name or correlation name conflicts "
       "with Qd/ODBC's correlation name cookie <ZVCORL>, so cannot be used."},
      {"SELECT NAME FROM CUSTOMERS \"a\" WHERE EXISTS (SELECT CUSTOMER_ID FROM ORDERS \"A\" "
       "WHERE CUSTOMER_ID = \"a\".ID)",
       "Line 1, column 77 (around \"A\"): SQL statement contained ambiguous column reference."},
  };
  for (const auto& statement : refused) {
    SCOPED_TRACE(statement.sql);
    testclient::Response answer = execDirectAnswer(cursor, statement.sql);
    EXPECT_GE(answer.status->severity(), 4);
    EXPECT_THAT(answer.status->message(), HasSubstr(statement.message));
    EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc()));
  }
  EXPECT_EQ(ask(-1).status->severity(), 0) << "the connection goes on";
}

// The schema of the current qualifier A_B, not AXB as well; and without name mapping a
// backslash in it is part of a name, not a bad escape that fails the request.
TEST_F(NameFaults, TablesListsTheSchemaTheCurrentQualifierNames) {
  start("");
  setCurrentQualifier("A_B");
  EXPECT_EQ(schemaTablesOfTheCurrentQualifier(allocate()),
            (std::vector<std::string>{"A_B.IN_A_B"}));
}

TEST_F(NameFaults, ACurrentQualifierWithABackslashNamesNoSchema) {
  setenv("ZV_NAME_MAPPING", "no", 1);
  start("");
  unsetenv("ZV_NAME_MAPPING");
  setCurrentQualifier("A\\B");
  EXPECT_EQ(schemaTablesOfTheCurrentQualifier(allocate()), std::vector<std::string>{});
}

}  // namespace
