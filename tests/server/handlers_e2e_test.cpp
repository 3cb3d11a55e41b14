// The request handlers through the real qdodbcsrv on the engine, driven by the test client:
// statements with parameters, result sets in both row modes, prepared statements, transactions,
// cursor slots and the answers to requests the handlers cannot read.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/servererrors.h"
#include "handlersession.h"
#include "serverharness.h"
#include "value/datetime.h"
#include "value/datetimefields.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using handlertest::cellNumber;
using handlertest::Handlers;
using handlertest::inputParameters;
using handlertest::texts;
using serverharness::Server;
using serverharness::WorkDir;

// The tests compare these codes with status->code(), so a request has to be refused for the
// expected reason and not merely fail.
constexpr uint32_t kNotAllocated = 0x40240006;
constexpr uint32_t kInvalidRequest = 0x40250001;
constexpr uint32_t kNoMoreCursors = 0x40240004;

TEST_F(Handlers, SelectInRowPacketsFirstBatchThenFetchToTheEnd) {
  start("-nativeSQL");
  const int32_t cursor = allocate();
  createAndFill(cursor);

  // The last argument limits the first batch to two rows. Three rows match, so one is left for the
  // fetch further down, and ORDER BY fixes which one it is.
  Ref<Table> selected =
      execDirect(cursor, "SELECT id, name, amount FROM items ORDER BY id", {}, 2);
  ASSERT_TRUE(selected);
  EXPECT_EQ(cellNumber(*selected, 0, 0), 10);
  // Cell 2 describes the result set with one row per result column, so id, name and amount make
  // three.
  const Table* description = asTable(selected->getCell(0, 2));
  ASSERT_TRUE(description);
  EXPECT_EQ(description->getNumRows(), 3);
  EXPECT_EQ(cellNumber(*selected, 0, 3), 0) << "more data";
  // The batch follows the answer as separate data on the connection. It has to be read before the
  // next request, whose answer would otherwise be looked for among these rows.
  testclient::RowBatch first = client().readRows();
  ASSERT_TRUE(first.ok) << first.error;
  // texts() flattens the batch row by row, so two rows of three columns become six strings. The
  // amounts print without trailing zeros.
  EXPECT_EQ(texts(first), (std::vector<std::string>{"1", "one", "1.5", "2", "two", "3"}));

  // Request 123 is sent with send() and read with readRows(), because a successful fetch brings
  // rows and not the status and result that ask() reads. Two rows are requested but only the third
  // is left, so the batch is short.
  ASSERT_TRUE(send(123, Cells().number(cursor).number(2)));
  testclient::RowBatch rest = client().readRows();
  ASSERT_TRUE(rest.ok) << rest.error;
  EXPECT_EQ(texts(rest), (std::vector<std::string>{"3", "three", "4.5"}));
  // Fetching past the last row is no failure: the batch reads well, holds no values and carries a
  // mark of the end. Either form of that mark is accepted below.
  ASSERT_TRUE(send(123, Cells().number(cursor).number(2)));
  testclient::RowBatch end = client().readRows();
  ASSERT_TRUE(end.ok) << end.error;
  EXPECT_TRUE(end.values.empty());
  EXPECT_TRUE(end.callerEnd || end.finalCode != 0);

  // Request 120 answers with one table of two cells. The second is itself a table with a row per
  // result column, and it can still be had after the last row was fetched.
  testclient::Response described = ask(120, Cells().number(cursor));
  const Table* both = asTable(described.result.get());
  ASSERT_TRUE(both);
  EXPECT_EQ(both->getNumCols(), 2);
  ASSERT_TRUE(asTable(both->getCell(0, 1)));
  EXPECT_EQ(asTable(both->getCell(0, 1))->getNumRows(), 3);

  // With the result set used up, 124 still answers with an execute result, but its first cell is 0
  // and cell 2, which held the column description after the SELECT, is nil.
  Ref<Table> more = executeResult(ask(124, Cells().number(cursor).number(2)));
  ASSERT_TRUE(more);
  EXPECT_EQ(cellNumber(*more, 0, 0), 0);
  EXPECT_TRUE(more->getCell(0, 2)->isNil());

  // A Fetch that names no cursor: the status and a NilDatum, no sync byte.
  ASSERT_TRUE(send(123, Cells().number(40).number(2)));
  testclient::RowBatch refused = client().readRows();
  EXPECT_FALSE(refused.ok);
  ASSERT_TRUE(refused.status);
  EXPECT_EQ(refused.status->code(), kNotAllocated);
  ASSERT_TRUE(refused.result);
  EXPECT_TRUE(refused.result->isKindOf(NilDatum::desc()));
  // Request -1 serves as a probe here: if the refusal above had left bytes unread or been read too
  // far, this answer would not come out as a good status.
  EXPECT_EQ(ask(-1).status->severity(), 0);
}

// The same kind of select as in the row packet test, but with -XIO each batch arrives as one Table
// object, read with readMessage() in place of readRows().
TEST_F(Handlers, SelectInTablesWithXIO) {
  start("-nativeSQL -XIO");
  const int32_t cursor = allocate();
  createAndFill(cursor);
  Ref<Table> selected = execDirect(cursor, "SELECT id, name FROM items ORDER BY id", {}, 2);
  ASSERT_TRUE(selected);
  // Under -XIO this cell holds 2, while the row packet test finds 10 in the same place for the
  // same batch size.
  EXPECT_EQ(cellNumber(*selected, 0, 0), 2);
  Ref<Object> first = client().readMessage();
  const Table* rows = asTable(first.get());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->getNumRows(), 2);
  EXPECT_EQ(cellNumber(*rows, 1, 0), 2);

  // Five rows are requested and one is left, so the table has a single row and is not padded to
  // the requested size.
  ASSERT_TRUE(send(123, Cells().number(cursor).number(5)));
  Ref<Object> rest = client().readMessage();
  ASSERT_TRUE(asTable(rest.get()));
  ASSERT_EQ(asTable(rest.get())->getNumRows(), 1);
  std::ostringstream name;
  asTable(rest.get())->getCell(0, 1)->printOn(name);
  EXPECT_EQ(name.str(), "three");
}

TEST_F(Handlers, ManualCommitRollbackAndAutocommit) {
  start("");
  const int32_t writer = allocate();
  const int32_t reader = allocate();
  ASSERT_TRUE(execDirect(writer, "CREATE TABLE t (n INTEGER)"));
  // Counts through the second cursor of the same connection, so it would also see uncommitted
  // rows; a count that drops after a rollback therefore proves the undo. The "?" for an empty
  // batch makes the comparison fail instead of indexing an empty vector.
  auto count = [&] {
    Ref<Table> selected = execDirect(reader, "SELECT COUNT(*) FROM t");
    testclient::RowBatch batch = client().readRows();
    EXPECT_TRUE(batch.ok) << batch.error;
    return batch.values.empty() ? std::string("?") : batch.values[0].text;
  };

  // Autocommit (the default): each statement reports its work committed.
  Ref<Table> committed = execDirect(writer, "INSERT INTO t VALUES (1)");
  ASSERT_TRUE(committed);
  // Cell 4 tells whether the statement's work was committed: 1 here in autocommit mode, 0 for the
  // insert made after autocommit is turned off.
  EXPECT_EQ(cellNumber(*committed, 0, 4), 1);

  // Option 102 set to 0 turns autocommit off. From here on, work stays pending until a request 125
  // ends the transaction.
  testclient::Response manual = ask(103, Cells().number(102).number(0));
  ASSERT_EQ(manual.status->severity(), 0) << manual.status->message();
  Ref<Table> pending = execDirect(writer, "INSERT INTO t VALUES (2)");
  ASSERT_TRUE(pending);
  EXPECT_EQ(cellNumber(*pending, 0, 4), 0);
  EXPECT_EQ(static_cast<Datum*>(ask(126).result.get())->asInt32(), 0) << "uncommitted work";
  // In request 125 the second number chooses the outcome: 2 rolls back and 1 commits. The row with
  // 2 is undone, so only the row with 1 is counted.
  testclient::Response rolledBack = ask(125, Cells().number(0).number(2));
  EXPECT_EQ(rolledBack.status->severity(), 0) << rolledBack.status->message();
  EXPECT_TRUE(rolledBack.result->isKindOf(NilDatum::desc()));
  EXPECT_EQ(count(), "1");

  // The row with 3 is committed, so 126 changes from 0 to 1 and the rollback after it finds
  // nothing to undo. Rows 1 and 3 remain, which gives the count of 2.
  ASSERT_TRUE(execDirect(writer, "INSERT INTO t VALUES (3)"));
  EXPECT_EQ(ask(125, Cells().number(0).number(1)).status->severity(), 0);
  EXPECT_EQ(static_cast<Datum*>(ask(126).result.get())->asInt32(), 1);
  EXPECT_EQ(ask(125, Cells().number(0).number(2)).status->severity(), 0);
  EXPECT_EQ(count(), "2");
}

TEST_F(Handlers, CursorSlotsNamesAndUnreadableRequests) {
  start("-nativeSQL");
  std::vector<int32_t> numbers;
  // Takes all 64 slots, numbered 0 to 63, so that the next allocation must be refused. Filling
  // them also means that a freed number is the only one that can be handed out again.
  for (int i = 0; i < 64; ++i) numbers.push_back(allocate());
  testclient::Response full = ask(104);
  EXPECT_EQ(full.status->code(), kNoMoreCursors);
  EXPECT_TRUE(full.result->isKindOf(NilDatum::desc()));
  EXPECT_EQ(ask(106, Cells().number(5)).status->severity(), 0);
  EXPECT_EQ(allocate(), 5) << "the freed number is handed out again";
  // Slot 7 is freed and stays free for the rest of the test, since the loop below needs a number
  // that is in range but not allocated.
  EXPECT_EQ(ask(106, Cells().number(7)).status->severity(), 0);
  EXPECT_EQ(ask(106, Cells().number(7)).status->severity(), 0) << "freeing twice is no error";

  // Numbers that name no cursor, for each request that looks one up.
  for (int32_t code : {105, 107, 108, 109, 110, 119, 120, 121, 122, 124, 111, 117})
    for (int32_t number : {-1, 64, 7}) {
      // The numbers -1 and 64 lie just outside the slots, and 7 was freed above. Only the cursor
      // cell is sent, so the lookup has to come before the check of the other cells: 119 answers
      // "not allocated" here, but "invalid request" below, where cursor 0 is good and the next
      // cell is wrong.
      testclient::Response answer = ask(code, Cells().number(number));
      EXPECT_EQ(answer.status->code(), kNotAllocated) << code << " " << number;
      EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc()));
    }
  // Cells of a class the handler does not read.
  struct Case {
    int32_t code;
    Cells cells;
  };
  // Where a cursor number comes first it is 0, which is allocated, so the refusal can only come
  // from a cell of the wrong class. In the 122 case, for example, the text "params" stands where
  // the other tests pass null or a parameter table.
  Case cases[] = {{105, Cells().text("0")},
                  {106, Cells().text("0")},
                  {119, Cells().number(0).number(5)},
                  {122, Cells().number(0).text("SELECT 1").text("params").number(1)},
                  {121, Cells().number(0).number(1).number(1).number(0)},
                  {118, Cells().number(1)},
                  {125, Cells().number(0).text("commit")},
                  {100, Cells().text("options").null()}};
  for (const Case& c : cases) {
    testclient::Response answer = ask(c.code, c.cells);
    EXPECT_EQ(answer.status->code(), kInvalidRequest) << c.code;
  }
  // A request that is no table at all.
  ASSERT_TRUE(client().sendRequest(Number(int32_t{104})));
  // The request went out as a bare Number, without the table that ask() builds from cells, so its
  // answer is read by hand. The server must still answer and keep the connection usable.
  testclient::Response notTable = client().readResponse();
  ASSERT_TRUE(notTable.ok) << notTable.error;
  EXPECT_EQ(notTable.status->code(), kInvalidRequest);

  // Request 103 reports a wrong cell class in another way: the test asks only for a nonzero code
  // and a message containing "Assertion", not for kInvalidRequest.
  testclient::Response notNumber = ask(103, Cells().text("102").number(0));
  EXPECT_NE(notNumber.status->code(), 0u);
  EXPECT_TRUE(std::string(notNumber.status->message()).find("Assertion") != std::string::npos)
      << notNumber.status->message();

  // The default name sticks; a blank name gives it back.
  auto nameOf = [&](int32_t number) {
    std::ostringstream out;
    ask(107, Cells().number(number)).result->printOn(out);
    return out.str();
  };
  EXPECT_EQ(nameOf(3), "SQL_CUR_3");
  // A cursor without a statement cannot describe, yet answers both cells.
  testclient::Response described = ask(120, Cells().number(3));
  ASSERT_TRUE(asTable(described.result.get()));
  // This differs from the refusals above, where the result is a NilDatum: cursor 3 is allocated,
  // so the two-cell table comes back even with nothing to describe.
  EXPECT_EQ(asTable(described.result.get())->getNumCols(), 2);
  EXPECT_EQ(static_cast<Datum*>(ask(126).result.get())->asInt32(), 1) << "native SQL: 1";
  // Three spaces count as no name, so the cursor keeps the default made from its slot number. The
  // name "picked" then replaces it.
  EXPECT_EQ(ask(108, Cells().number(3).text("   ")).status->severity(), 0);
  EXPECT_EQ(nameOf(3), "SQL_CUR_3");
  EXPECT_EQ(ask(108, Cells().number(3).text("picked")).status->severity(), 0);
  EXPECT_EQ(nameOf(3), "picked");

  testclient::Response codes = ask(100, Cells().null().null());
  const Table* result = asTable(codes.result.get());
  ASSERT_TRUE(result && asTable(result->getCell(0, 0)));
  const Table& list = *asTable(result->getCell(0, 0));
  // Rows count from 0, so 27 and 28 are the last two of the 29. A request code added to or removed
  // from the server's list changes this count.
  ASSERT_EQ(list.getNumRows(), 29);
  EXPECT_EQ(cellNumber(list, 0, 0), 1);
  EXPECT_EQ(cellNumber(list, 27, 0), -1);
  EXPECT_EQ(cellNumber(list, 28, 0), 126);

  // Every catalog code takes the one path to the dictionary: a refusal comes alone, an answer
  // brings its description and its data table, and the next answer is framed as ever.
  for (int32_t code = 111; code <= 117; ++code) {
    // Cursor 0 is used for all seven codes in turn. The probe after each one would fail if a data
    // table had been left unread or been awaited when none was sent.
    testclient::Response answer = ask(code, Cells().number(0).null().null().text("T"));
    if (answer.status->severity() >= 4) {
      EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc())) << code;
      EXPECT_FALSE(answer.data) << code;
    } else {
      EXPECT_TRUE(asTable(answer.result.get())) << code;
      EXPECT_TRUE(asTable(answer.data.get())) << code;
    }
    EXPECT_EQ(ask(-1).status->severity(), 0) << code;
  }

  // With -nativeSQL the text comes back unchanged, with the braces of the ODBC escape still in it.
  testclient::Response native = ask(118, Cells().text("SELECT {fn NOW()}"));
  std::ostringstream text;
  native.result->printOn(text);
  EXPECT_EQ(text.str(), "SELECT {fn NOW()}");
  EXPECT_EQ(ask(-1).status->severity(), 0);
}

}  // namespace

namespace {

TEST_F(Handlers, NamedCursorServesAPositionedUpdate) {
  start("-nativeSQL");
  const int32_t reader = allocate();
  const int32_t writer = allocate();
  ASSERT_TRUE(execDirect(writer, "CREATE TABLE y (a INTEGER, b VARCHAR(8))"));
  ASSERT_TRUE(execDirect(writer, "INSERT INTO y VALUES (1, 'p')"));
  ASSERT_TRUE(execDirect(writer, "INSERT INTO y VALUES (2, 'q')"));
  // A batch size of 1 leaves the reader positioned on the row with a = 1 while the result set is
  // still open. The positioned update depends on this: a larger first batch would move the current
  // row.
  ASSERT_TRUE(execDirect(reader, "SELECT a, b FROM y ORDER BY a", {}, 1));
  ASSERT_TRUE(client().readRows().ok);
  // The name is given after the SELECT was executed, so naming a cursor must also work while its
  // result set is open.
  EXPECT_EQ(ask(108, Cells().number(reader).text("mine")).status->severity(), 0);
  Ref<Table> updated = execDirect(writer, "UPDATE y SET b = 'z' WHERE CURRENT OF mine");
  ASSERT_TRUE(updated);
  // Cell 2 is the number of rows changed. Only the reader's current row gets 'z', so the select
  // below finds "z" and then the untouched "q".
  EXPECT_EQ(cellNumber(*updated, 0, 2), 1);

  ASSERT_TRUE(execDirect(writer, "SELECT b FROM y ORDER BY a"));
  testclient::RowBatch rows = client().readRows();
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"z", "q"}));
}

// One row of every SQL type the parameters bind, read back through row packets.
TEST_F(Handlers, ParametersOfEveryTypeRoundTrip) {
  start("-nativeSQL");
  const int32_t cursor = allocate();
  ASSERT_TRUE(execDirect(cursor,
                         "CREATE TABLE v (c CHAR(4), n NUMERIC(8,2), d DECIMAL(8,2), i INTEGER, "
                         "s SMALLINT, f FLOAT, r REAL, x DOUBLE, dt DATE, tm TIME, vc VARCHAR(9))"));
  // adopt() takes over the reference that a new object starts with, so the Ref frees it. The
  // shared null datum below is wrapped with share(), because the test does not own it.
  auto number = [](double value) { return Ref<Datum>::adopt(new Number(value)); };
  auto text = [](const char* value) { return Ref<Datum>::adopt(new Text(value)); };
  // The first number of each pair is the ODBC type code, in the order of the table's columns: 1
  // for CHAR up to 10 for TIME, then 12 for VARCHAR. NUMERIC and DECIMAL values travel as text.
  // The DATE carries only the fields from year to day and the TIME only those from hour to second.
  Ref<Table> values = inputParameters({{1, text("abcd")},
                                       {2, text("12.50")},
                                       {3, text("3.25")},
                                       {4, Ref<Datum>::adopt(new Number(int32_t{-7}))},
                                       {5, Ref<Datum>::adopt(new Number(int32_t{12}))},
                                       {6, number(0.5)},
                                       {7, number(2.5)},
                                       {8, number(-1.25)},
                                       {9, Ref<Datum>::adopt(new DateTime(
                                               2024, 2, 29, 0, 0, 0, 0, -24, 0,
                                               precision::kYear, precision::kDay, 0))},
                                       {10, Ref<Datum>::adopt(new DateTime(
                                               0, 0, 0, 13, 45, 30, 0, -24, 0,
                                               precision::kHour, precision::kSecond, 0))},
                                       {12, Ref<Datum>::share(&nullValueNilDatum())}});
  Ref<Table> inserted =
      execDirect(cursor, "INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", values);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(cellNumber(*inserted, 0, 2), 1);

  ASSERT_TRUE(execDirect(cursor, "SELECT c, n, d, i, s, f, r, x, dt, tm, vc FROM v"));
  testclient::RowBatch rows = client().readRows();
  ASSERT_TRUE(rows.ok) << rows.error;
  // Values come back in normal form, not as they were sent: "12.50" returns as "12.5", and the
  // null prints as "NULL".
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"abcd", "12.5", "3.25", "-7", "12", "0.5",
                                                   "2.5", "-1.25", "2024-02-29", "13:45:30",
                                                   "NULL"}));
}

TEST_F(Handlers, TwoClientsOnOneAccountAtOnce) {
  std::vector<std::unique_ptr<Server>> servers;
  // Two server processes run on the same work directory and data source, each with its own client,
  // so this test does not use the fixture's start().
  for (int i = 0; i < 2; ++i) {
    servers.push_back(Server::spawn(dir_, {serverharness::kUser, serverharness::kPassword, "x",
                                           "DEMO", "-R6", "-P1", "-nativeSQL"}));
    ASSERT_TRUE(servers.back());
    // Each server sends 34 bytes before any request is made. They must be consumed here, or the
    // first readResponse() would begin in the middle of them.
    ASSERT_EQ(servers.back()->client().readBytes(9 + 25, serverharness::kAnswerWaitMs).size(), 34u);
  }
  // Executes on the given server's own connection. The rows flag must be true just for a SELECT:
  // its rows have to be read off the connection, while other statements send none to wait for.
  auto run = [&](Server& server, const char* sql, bool rows) {
    testclient::Client& client = server.client();
    Cells cells;
    cells.number(0).text(sql).null().number(10);
    EXPECT_TRUE(client.sendRequest(*testclient::makeRequest(122, cells.list())));
    testclient::Response answer = client.readResponse();
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status->severity(), 0) << answer.status->message();
    return rows ? texts(client.readRows()) : std::vector<std::string>{};
  };
  // Each process numbers its own cursors, so the first allocation gives both clients the cursor 0
  // that run() uses.
  for (auto& server : servers) {
    EXPECT_TRUE(server->client().sendRequest(*testclient::makeRequest(104)));
    EXPECT_TRUE(server->client().readResponse().ok);
  }
  // One process creates the table, the other fills it and the first reads it back. This works
  // because autocommit makes each change visible to the other connection at once.
  run(*servers[0], "CREATE TABLE shared (n INTEGER)", false);
  run(*servers[1], "INSERT INTO shared VALUES (41)", false);
  EXPECT_EQ(run(*servers[0], "SELECT n FROM shared", true), (std::vector<std::string>{"41"}));
}

}  // namespace

namespace {

TEST_F(Handlers, ProcedureOutputParameterAndAutocommitClosingOtherCursors) {
  start("-nativeSQL");
  const int32_t reader = allocate();
  const int32_t writer = allocate();

  // The schema procedure's one output marker comes back in the output-parameter table.
  Ref<Table> output = Ref<Table>::adopt(new Table(1, 4));
  const Ref<Datum> marker[] = {Ref<Datum>::adopt(new Number(int32_t{2})),
                               Ref<Datum>::adopt(new Number(int32_t{12})),
                               Ref<Datum>::adopt(new Number(int32_t{512})),
                               Ref<Datum>::share(&nullValueNilDatum())};
  // setCell() returns a Status only when it has something to report, and the caller then owns it
  // and must release it.
  for (int32_t col = 0; col < 4; ++col)
    if (Status* status = output->setCell(0, col, marker[col].get())) status->release();
  Ref<Table> called = execDirect(writer, "CALL *ZV.SCHEMA(?)", output);
  ASSERT_TRUE(called);
  // Cell 5 of the execute result holds the output values, one column per output marker, so the
  // single "?" gives one column.
  const Table* outputs = asTable(called->getCell(0, 5));
  ASSERT_TRUE(outputs);
  ASSERT_EQ(outputs->getNumCols(), 1);
  std::ostringstream schema;
  outputs->getCell(0, 0)->printOn(schema);
  EXPECT_EQ(schema.str(), "DEMO");
  EXPECT_FALSE(called->getCell(0, 1)->isNil()) << "a call carries its parameter description";

  // A statement committed in autocommit mode closes the reader's open result set.
  ASSERT_TRUE(execDirect(writer, "CREATE TABLE z (n INTEGER)"));
  ASSERT_TRUE(execDirect(writer, "INSERT INTO z VALUES (1)"));
  ASSERT_TRUE(execDirect(writer, "INSERT INTO z VALUES (2)"));
  // Fetches one row of two, so the reader's result set is still open with a row waiting when the
  // writer commits.
  ASSERT_TRUE(execDirect(reader, "SELECT n FROM z ORDER BY n", {}, 1));
  EXPECT_EQ(texts(client().readRows()), std::vector<std::string>{"1"});
  Ref<Table> committed = execDirect(writer, "INSERT INTO z VALUES (3)");
  ASSERT_TRUE(committed);
  EXPECT_EQ(cellNumber(*committed, 0, 4), 1);
  // Had the cursor stayed open, this would return at least the row with 2. The fetch still answers
  // in the form of a row batch, but it is empty and its final code is not 0.
  ASSERT_TRUE(send(123, Cells().number(reader).number(5)));
  testclient::RowBatch after = client().readRows();
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_TRUE(after.values.empty()) << "no rows from a closed cursor";
  EXPECT_NE(after.finalCode, 0u);
  EXPECT_EQ(ask(-1).status->severity(), 0);
}

}  // namespace

namespace {

// A null object gives an empty string, so a missing result shows up as a failed comparison and not
// as a crash.
std::string printed(const Object* object) {
  std::ostringstream out;
  if (object) object->printOn(out);
  return out.str();
}

// The first code is expected for information types the dictionary does not know, the second for
// type 1000, which it knows but has no value for.
constexpr uint32_t kOutOfRange = 0x4024002D;
constexpr uint32_t kNotAvailable = 0x4024002E;

// GetInfo answered by the dictionary from "getinfo.zvs", the capsule and the engine.
TEST_F(Handlers, InformationValuesOfTheDictionary) {
  start("");
  auto info = [&](int32_t type, int32_t flags = 0) {
    return ask(101, Cells().number(type).number(flags));
  };
  struct Case {
    int32_t type;
    std::string value;
  };
  // The dictionary adjusts some values on the way out: type 30 is 128 in the file and is answered
  // as 128 * 4 = 512, while type 31 keeps its 32.
  const Case expected[] = {
      {30, "512"},       // the file's 128, times 4
      {31, "32"},        // cursor names: not multiplied
      {1, "64"},         // the engine allows any number: the capsule's 64 slots
      {17, "Quendrix"},  // the file's text
      {1013, "1.0"},     // asked of QBX
      {1014, "SQLITE"},
  };
  for (const Case& c : expected) {
    testclient::Response answer = info(c.type);
    EXPECT_EQ(answer.status->severity(), 0) << c.type << ": " << answer.status->message();
    EXPECT_EQ(printed(answer.result.get()), c.value) << c.type;
  }
  // Asks for type 30 a second time. If the factor were applied to the stored value on every
  // request, this would print 2048.
  EXPECT_EQ(printed(info(30).result.get()), "512") << "multiplied once";
  // rfind() with position 0 tests for a prefix, so the part after "1.0.3." may differ from build
  // to build.
  EXPECT_EQ(printed(info(18).result.get()).rfind("1.0.3.", 0), 0u)
      << "the version template's answer: " << printed(info(18).result.get());
  EXPECT_EQ(printed(info(16).result.get()), "DEMO") << "the current qualifier";

  // 1018 is asked each time: the isolation level set in between shows.
  EXPECT_EQ(printed(info(1018).result.get()), "1");
  // Option 108 sets the isolation level. The next answer must be 8, which a value remembered from
  // the first request would not give.
  EXPECT_EQ(ask(103, Cells().number(108).number(8)).status->severity(), 0);
  EXPECT_EQ(printed(info(1018).result.get()), "8");

  // The value field has another use here: empty means that kOutOfRange is expected, and "na" means
  // kNotAvailable.
  for (const Case& c : {Case{500, ""}, Case{-1, ""}, Case{1000, "na"}, Case{1019, ""}}) {
    testclient::Response answer = info(c.type);
    EXPECT_EQ(answer.status->code(), c.value.empty() ? kOutOfRange : kNotAvailable) << c.type;
    EXPECT_TRUE(answer.result->isKindOf(NilDatum::desc())) << c.type;
  }

  // The whole table: rows as prepared, an empty table beside them.
  testclient::Response whole = info(0, 1);
  EXPECT_EQ(whole.status->severity(), 0);
  const Table* pair = asTable(whole.result.get());
  ASSERT_TRUE(pair);
  ASSERT_EQ(pair->getNumCols(), 2);
  const Table* values = asTable(pair->getCell(0, 0));
  const Table* empty = asTable(pair->getCell(0, 1));
  ASSERT_TRUE(values && empty);
  // Low types sit at the row of their own number, as 1 and 30 do. Types above 1000 cannot, since
  // there are only 121 rows, so a row index must not be taken for a type in general.
  EXPECT_EQ(values->getNumRows(), 121);
  EXPECT_EQ(cellNumber(*values, 30, 0), 512);
  EXPECT_EQ(cellNumber(*values, 1, 0), 64);
  EXPECT_EQ(printed(values->getCell(115, 0)), "1.0") << "the last value asked of QBX";
  EXPECT_EQ(empty->getNumRows(), 0);
}

// Procedures, ProcedureColumns and GetTypeInfo: the description of the result columns, then the
// rows, on a cursor of the client's.
TEST_F(Handlers, ProceduresAndTypeInformationOfTheDictionary) {
  start("");
  const int32_t cursor = allocate();
  struct Case {
    int32_t code;
    int32_t columns;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{115, 8, "PROCEDURE_QUALIFIER", "PROCEDURE_TYPE"},
                        Case{116, 13, "PROCEDURE_QUALIFIER", "REMARKS"}}) {
    // The description and the data table both come with the answer itself, so no readRows()
    // follows as it does after a SELECT.
    testclient::Response answer = ask(c.code, Cells().number(cursor).null().null().text("T"));
    ASSERT_TRUE(answer.ok) << c.code << ": " << answer.error;
    EXPECT_EQ(answer.status->severity(), 0) << c.code;
    const Table* description = asTable(answer.result.get());
    const Table* data = asTable(answer.data.get());
    ASSERT_TRUE(description && data) << c.code;
    ASSERT_EQ(description->getNumRows(), c.columns) << c.code;
    EXPECT_EQ(description->getNumCols(), 19);
    EXPECT_EQ(printed(description->getCell(0, 1)), c.first);
    EXPECT_EQ(printed(description->getCell(c.columns - 1, 1)), c.last);
    // There are no procedures to list, yet the empty table must still have all its columns, in the
    // same number as the description has rows.
    EXPECT_EQ(data->getNumRows(), 0) << c.code;
    EXPECT_EQ(data->getNumCols(), c.columns) << c.code;
  }

  // A null pointer sends a null cell, meaning no type is requested. The checks inside are EXPECTs
  // because GoogleTest's ASSERT macros work only in functions that return void.
  auto typeRows = [&](Datum* type) {
    Cells cells;
    cells.number(cursor);
    if (type)
      cells.number(type->asInt32());
    else
      cells.null();
    testclient::Response answer = ask(117, cells);
    EXPECT_EQ(answer.status->severity(), 0);
    const Table* description = asTable(answer.result.get());
    EXPECT_TRUE(description && description->getNumRows() == 15);
    if (description) {
      EXPECT_EQ(cellNumber(*description, 1, 2), 5) << "DATA_TYPE is SMALLINT";
    }
    const Table* data = asTable(answer.data.get());
    // The answer is destroyed when the lambda returns, so share() takes a reference of its own to
    // keep the table alive for the caller. The cast is needed because asTable() gives a const
    // pointer.
    return data ? Ref<Table>::share(const_cast<Table*>(data)) : Ref<Table>();
  };
  Ref<Table> all = typeRows(nullptr);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->getNumCols(), 15) << "the translator's columns stay at home";
  ASSERT_GE(all->getNumRows(), 11);
  EXPECT_EQ(printed(all->getCell(0, 0)), "CHAR") << "the file's order";
  EXPECT_EQ(cellNumber(*all, 0, 1), 1);
  EXPECT_EQ(printed(all->getCell(3, 0)), "INTEGER");
  // This Number lives on the stack and must not be given to a Ref. The lambda only reads its
  // value, 12, the code for VARCHAR.
  Number varchar(int32_t{12});
  Ref<Table> one = typeRows(&varchar);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->getNumRows(), all->getNumRows()) << "the requested type is not consulted";

  // No cursor: the lookup's refusal alone, and the framing holds.
  testclient::Response unknown = ask(117, Cells().number(cursor + 1));
  // The number after the only allocated cursor names no cursor, so no description or data may
  // follow the status. The last probe would fail if any had been sent.
  EXPECT_EQ(unknown.status->code(), kNotAllocated);
  EXPECT_FALSE(unknown.data);
  EXPECT_EQ(ask(-1).status->severity(), 0);
}

}  // namespace
