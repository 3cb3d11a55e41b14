// Statements written in ODBC SQL through the real qdodbcsrv, translated on the way to the engine:
// queries, parameters, scalar functions, outer joins, positioned updates, DDL, calls, the file
// access control, the cursor's option bits and the retry as database SQL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::asTable;
using handlertest::cellNumber;
using handlertest::Cells;
using handlertest::inputParameters;
using handlertest::texts;
using testing::HasSubstr;

// Drives a live server over its client protocol to check that statements written in ODBC SQL are
// translated before the engine runs them. A fixture fills a fresh account before the server
// starts; each test then allocates cursors and sends numbered requests: 118 translates only, 119
// prepares, 121 executes what was prepared and 122 does it all at once. Helpers reduce the answers
// to texts and numbers, so that a test compares a statement's effect on known rows, not only its
// status. Severity 4 and above counts as a failure.
constexpr uint32_t kTranslationFailed = 0x40260017;
constexpr uint32_t kTextTruncated = 0x4002000A;
constexpr int32_t kRetryAsDatabaseSQL = 3436;
constexpr int32_t kTranslationOptions = 1952;
constexpr int32_t kRestrictedCapability = 0x20;

// The account the statements run on: customers with orders, a file that may be read but not
// written, and a procedure that adds an order.
class Translated : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    // The account is filled through its own handle, which goes when this method returns, before a
    // test calls start.
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    // Customers and orders are numbered crosswise: order 10 is Bo's and order 11 is Ada's, so a
    // wrong join or sort changes the expected texts. Cy has no order, which the outer join and the
    // inserts for customer 3 rely on.
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER, NOTE VARCHAR(40));"
        "CREATE TABLE PRODUCTS(ID INTEGER PRIMARY KEY, TITLE VARCHAR(30));"
        "INSERT INTO CUSTOMERS VALUES (1, 'Ada'), (2, 'Bo'), (3, 'Cy');"
        "INSERT INTO ORDERS VALUES (10, 2, 'second'), (11, 1, 'first');",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // Level 2 lets a test write to the file. PRODUCTS gets level 1 below, which still allows
    // reading but has an insert refused.
    for (const char* file : {"CUSTOMERS", "ORDERS"}) ASSERT_TRUE(account->addFile(file, 2).ok);
    ASSERT_TRUE(account->addFile("PRODUCTS", 1).ok);
    // The procedure takes two arguments, the order's ID and its customer; the fixed note 'called'
    // marks rows that came through it.
    const qbx::AdminResult procedure =
        account->addProcedure("ADD_ORDER", 2, "INSERT INTO ORDERS VALUES (?1, ?2, 'called')");
    ASSERT_TRUE(procedure.ok) << procedure.message;
  }

  // Flattens the result row by row into one list, so two rows of two columns give four texts. A
  // statement without a result gives a single marker text, which fails the caller's comparison
  // instead of stopping the test.
  std::vector<std::string> rowsOf(int32_t cursor, const char* sql) {
    Ref<Table> result = execDirect(cursor, sql);
    if (!result) return {"<no result>"};
    testclient::RowBatch rows = client().readRows();
    EXPECT_TRUE(rows.ok) << sql << ": " << rows.error;
    return texts(rows);
  }

  // The NativeSQL answer: the translated text, or the failing status's message.
  std::string nativeSQL(const char* sql) {
    // Request 118 carries no cursor, so no cursor's options can affect this translation.
    testclient::Response answer = ask(118, Cells().text(sql));
    if (answer.status && answer.status->severity() >= 4) return answer.status->message();
    return answer.result && answer.result->isKindOf(Text::desc())
               ? static_cast<Text*>(answer.result.get())->chars()
               : "<not a text>";
  }

  // The server inherits the variables; they are gone again once it runs.
  void startWithEnvironment(const std::vector<std::pair<const char*, const char*>>& variables) {
    // Must come before start, as a running server would not see later changes to this process's
    // environment. The last argument, 1, replaces a value that is already set.
    for (const auto& [name, value] : variables) setenv(name, value, 1);
    start("");
    for (const auto& [name, value] : variables) unsetenv(name);
  }

  // Gives -1 for a null or a value that is not a number, so a missing answer cannot pass for an
  // expected 0.
  static int32_t cellNumberOf(const Object* value) {
    return value && value->isKindOf(Number::desc()) ? static_cast<const Datum*>(value)->asInt32()
                                                    : -1;
  }

  testclient::Response prepare(int32_t cursor, const char* sql) {
    return ask(119, Cells().number(cursor).text(sql));
  }
};

TEST_F(Translated, QueriesJoinsAndScalarFunctions) {
  start("");
  const int32_t cursor = allocate();
  EXPECT_EQ(rowsOf(cursor,
                   "SELECT c.NAME, o.NOTE FROM CUSTOMERS c, ORDERS o "
                   "WHERE c.ID = o.CUSTOMER_ID ORDER BY o.NOTE DESC"),
            (std::vector<std::string>{"Bo", "second", "Ada", "first"}));
  // The notes in ID order are 'second' and 'first'; their last three characters are 'ond' and
  // 'rst'.
  EXPECT_EQ(rowsOf(cursor, "SELECT {fn RIGHT(NOTE, 3)} FROM ORDERS ORDER BY ID"),
            (std::vector<std::string>{"ond", "rst"}));
  // Cy matches no order but stays in the outer join, with the missing ID shown as "NULL".
  EXPECT_EQ(rowsOf(cursor,
                   "SELECT c.NAME, o.ID FROM {oj CUSTOMERS c LEFT OUTER JOIN ORDERS o "
                   "ON c.ID = o.CUSTOMER_ID} ORDER BY c.ID"),
            (std::vector<std::string>{"Ada", "11", "Bo", "10", "Cy", "NULL"}));
}

TEST_F(Translated, PreparedInsertTakesItsMarkerCountFromTheTranslation) {
  start("");
  const int32_t cursor = allocate();
  testclient::Response prepared =
      prepare(cursor, "INSERT INTO ORDERS (ID, CUSTOMER_ID, NOTE) VALUES (?, ?, ?)");
  ASSERT_EQ(prepared.status->severity(), 0) << prepared.status->message();
  const Table* answer = asTable(prepared.result.get());
  ASSERT_TRUE(answer);
  // The first cell of a prepare's answer is the number of parameter markers, here the three in
  // VALUES.
  EXPECT_EQ(cellNumber(*answer, 0, 0), 3);
  // Each pair is a type code and a value, in the order of the markers: ID 12, customer 3, note
  // 'third'.
  Ref<Table> parameters = inputParameters({{4, Ref<Datum>::adopt(new Number(int32_t{12}))},
                                           {4, Ref<Datum>::adopt(new Number(int32_t{3}))},
                                           {12, Ref<Datum>::adopt(new Text("third"))}});
  Ref<Table> executed = executeResult(
      ask(121, Cells().number(cursor).table(std::move(parameters)).number(10).number(0)));
  ASSERT_TRUE(executed);
  // Column 2 of the first row of an execute answer holds the number of rows changed.
  EXPECT_EQ(cellNumber(*executed, 0, 2), 1) << "one row inserted";
  EXPECT_EQ(rowsOf(cursor, "SELECT NOTE FROM ORDERS WHERE CUSTOMER_ID = 3"),
            (std::vector<std::string>{"third"}));
}

TEST_F(Translated, PositionedUpdateThroughANamedCursor) {
  start("");
  const int32_t reader = allocate();
  const int32_t writer = allocate();
  ASSERT_TRUE(
      execDirect(reader, "SELECT ID, NOTE FROM ORDERS ORDER BY ID FOR UPDATE OF NOTE", {}, 1));
  // The rows come over the same connection as the answers, so they are read before the next
  // request goes out.
  ASSERT_TRUE(client().readRows().ok);
  // Names the reader's open cursor; this must precede the update, which finds its row through that
  // name from another cursor.
  EXPECT_EQ(ask(108, Cells().number(reader).text("mine")).status->severity(), 0);
  Ref<Table> updated =
      execDirect(writer, "UPDATE ORDERS SET NOTE = 'changed' WHERE CURRENT OF mine");
  ASSERT_TRUE(updated);
  EXPECT_EQ(cellNumber(*updated, 0, 2), 1);
  // The reader stood on its first row, order 10, so 'second' became 'changed' and order 11 kept
  // its note.
  EXPECT_EQ(rowsOf(writer, "SELECT NOTE FROM ORDERS ORDER BY ID"),
            (std::vector<std::string>{"changed", "first"}));
}

TEST_F(Translated, CreateUseAndDropATable) {
  start("");
  const int32_t cursor = allocate();
  // NOTES is never registered with addFile, yet the session that creates it may fill, read and
  // drop it.
  ASSERT_TRUE(execDirect(cursor, "CREATE TABLE NOTES (ID INTEGER, BODY VARCHAR(20))"));
  ASSERT_TRUE(execDirect(cursor, "INSERT INTO NOTES VALUES (1, 'kept')"));
  EXPECT_EQ(rowsOf(cursor, "SELECT BODY FROM NOTES"), (std::vector<std::string>{"kept"}));
  ASSERT_TRUE(execDirect(cursor, "DROP TABLE NOTES"));
  testclient::Response gone =
      ask(122, Cells().number(cursor).text("SELECT BODY FROM NOTES").null().number(10));
  EXPECT_GE(gone.status->severity(), 4) << "the table is gone";
}

TEST_F(Translated, CallOfAProcedureWithArguments) {
  start("");
  const int32_t cursor = allocate();
  Ref<Table> arguments = inputParameters({{4, Ref<Datum>::adopt(new Number(int32_t{13}))}});
  // The marker supplies 13 for the procedure's ?1 and the literal 3 goes to ?2, which makes the
  // order (13, 3, 'called').
  ASSERT_TRUE(execDirect(cursor, "{call \"ADD_ORDER\"(?, 3)}", std::move(arguments)));
  EXPECT_EQ(rowsOf(cursor, "SELECT ID, NOTE FROM ORDERS WHERE CUSTOMER_ID = 3"),
            (std::vector<std::string>{"13", "called"}));
}

// The refusal waits for the preparation: NativeSQL still shows the translation.
TEST_F(Translated, WritingAReadOnlyFileIsRefusedAtPrepare) {
  start("");
  const int32_t cursor = allocate();
  EXPECT_THAT(nativeSQL("INSERT INTO PRODUCTS VALUES (1, 'x')"), HasSubstr("INSERT INTO"));
  testclient::Response refused = prepare(cursor, "INSERT INTO PRODUCTS VALUES (1, 'x')");
  EXPECT_EQ(refused.status->code(), kTranslationFailed);
  EXPECT_THAT(refused.status->message(),
              HasSubstr("Qd/ODBC's file access control prevents writing to this file."));
  // A failed request still carries a result object, a nil value, not a null pointer.
  EXPECT_TRUE(refused.result->isKindOf(NilDatum::desc()));
  // Reading the file stays allowed, and the count of 0 shows that the refused insert left nothing
  // behind.
  EXPECT_EQ(rowsOf(cursor, "SELECT COUNT(*) FROM PRODUCTS"), (std::vector<std::string>{"0"}));
}

// Prepare and ExecDirect translate with the cursor's option bits, NativeSQL with none.
TEST_F(Translated, TheCursorsOptionBitsReachTheTranslator) {
  start("");
  const int32_t cursor = allocate();
  const char* intersect = "SELECT ID FROM ORDERS INTERSECT SELECT ID FROM ORDERS";
  // Request 110 sets an option on one cursor only; with this bit set, the translator refuses
  // INTERSECT.
  EXPECT_EQ(
      ask(110, Cells().number(cursor).number(kTranslationOptions).number(kRestrictedCapability))
          .status->severity(),
      0);
  testclient::Response refused = prepare(cursor, intersect);
  EXPECT_THAT(refused.status->message(), HasSubstr("Data source not capable."));
  EXPECT_TRUE(refused.result->isKindOf(NilDatum::desc()));
  testclient::Response direct = ask(122, Cells().number(cursor).text(intersect).null().number(10));
  EXPECT_THAT(direct.status->message(), HasSubstr("Data source not capable."));
  EXPECT_THAT(nativeSQL(intersect), HasSubstr("INTERSECT"));

  const int32_t plain = allocate();
  // A second cursor, which never had the bit set, runs the same statement, so the refusal belongs
  // to the first cursor and not to the connection.
  EXPECT_EQ(rowsOf(plain, intersect), (std::vector<std::string>{"10", "11"}));
}

// A statement the grammar refuses fails with its position; name mapping, on by default, keeps
// the retry off.
TEST_F(Translated, NameMappingHoldsTheRetryOff) {
  start("");
  const char* native = "SELECT NOTE FROM ORDERS ORDER BY ID LIMIT 1";
  // Columns count from 1: the 36 characters up to and including the space after "ID" put LIMIT at
  // column 37.
  EXPECT_THAT(nativeSQL(native), HasSubstr("Line 1, column 37 (around \"LIMIT\")"));

  // The dictionary's cursor already exists, so name mapping can no longer be switched off.
  testclient::Response refusedRetry = ask(103, Cells().number(kRetryAsDatabaseSQL).number(1));
  // Severity 3 is below a failure: the request is answered, but with the value 0 where 1 was asked
  // for.
  EXPECT_EQ(refusedRetry.status->severity(), 3);
  EXPECT_EQ(cellNumberOf(refusedRetry.result.get()), 0);
  const int32_t cursor = allocate();
  EXPECT_GE(ask(122, Cells().number(cursor).text(native).null().number(10)).status->severity(), 4);
}

// Started with name mapping off, the connection takes the retry option: the statement runs as
// written and NativeSQL hands it back unchanged.
TEST_F(Translated, RetryRunsAnUntranslatableStatementAsWritten) {
  // Name mapping has to be off from the start, because the option below is not accepted while it
  // is on.
  startWithEnvironment({{"ZV_NAME_MAPPING", "no"}});
  const char* native = "SELECT NOTE FROM ORDERS ORDER BY ID LIMIT 1";
  testclient::Response retry = ask(103, Cells().number(kRetryAsDatabaseSQL).number(1));
  EXPECT_EQ(retry.status->severity(), 0) << retry.status->message();
  const int32_t cursor = allocate();
  // LIMIT 1 keeps only the lowest ID, order 10, whose note is 'second'.
  EXPECT_EQ(rowsOf(cursor, native), (std::vector<std::string>{"second"}));
  EXPECT_EQ(nativeSQL(native), native);
  testclient::Response prepared = prepare(cursor, native);
  ASSERT_EQ(prepared.status->severity(), 0) << prepared.status->message();
  EXPECT_EQ(cellNumber(*asTable(prepared.result.get()), 0, 0), 0) << "the engine counts markers";
}

TEST_F(Translated, NativeSQLAnswersTheTranslationOrTheFailure) {
  start("");
  // The translation spells out ALL, turns UCASE into UPPER, quotes the names and gives the table a
  // generated correlation name that qualifies the column.
  EXPECT_EQ(nativeSQL("SELECT {fn UCASE(NAME)} FROM CUSTOMERS"),
            "SELECT ALL UPPER ( \"CUSTOMERS-ZVCORL0\".\"NAME\" ) FROM \"CUSTOMERS\" "
            "\"CUSTOMERS-ZVCORL0\"");
  testclient::Response failed = ask(118, Cells().text("SELECT FROM"));
  EXPECT_GE(failed.status->severity(), 4);
  EXPECT_TRUE(failed.result->isKindOf(NilDatum::desc()));
  // A request that does nothing still gets a clean status after the failed translation.
  EXPECT_EQ(ask(-1).status->severity(), 0) << "the connection goes on";
}

// A translation past the output cap fails: no cut statement reaches the cursor or the answer.
TEST_F(Translated, AnOutputPastTheCapIsAnsweredAsAFailure) {
  start("");
  const int32_t cursor = allocate();
  std::string right = "NOTE";
  // Each pass wraps the expression once more: NOTE, then {fn RIGHT(NOTE, 1)}, and so on to 60
  // levels. A pass adds 15 characters, so the whole statement is only 923 long and it is the
  // translation that outgrows the cap.
  for (int i = 0; i < 60; ++i) right = "{fn RIGHT(" + right + ", 1)}";
  const std::string sql = "SELECT " + right + " FROM ORDERS";
  // The braced list is evaluated from left to right, so all three requests are sent and answered
  // before the first check runs.
  for (const testclient::Response& answer :
       {ask(118, Cells().text(sql.c_str())), prepare(cursor, sql.c_str()),
        ask(122, Cells().number(cursor).text(sql.c_str()).null().number(10))}) {
    EXPECT_EQ(answer.status->code(), kTextTruncated);
    EXPECT_STREQ(answer.status->message(), "Text truncated.");
    EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc()));
  }
  // One level of the same function still works on the cursor that was just refused: 'second' gives
  // 'd' and 'first' gives 't'.
  EXPECT_EQ(rowsOf(cursor, "SELECT {fn RIGHT(NOTE, 1)} FROM ORDERS ORDER BY ID"),
            (std::vector<std::string>{"d", "t"}))
      << "the connection goes on";
}

}  // namespace
