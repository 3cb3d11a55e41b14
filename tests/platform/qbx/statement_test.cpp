// Statements through the QBX functions: deferred and immediate texts, parameters, GetData for
// every C type, the SQLSTATEs of SQLite's failures, transactions and two connections.

#include <array>
#include <cfloat>
#include <cstring>

#include "enginefixture.h"

namespace qbx {
namespace {

// The three rows are picked for their edge cases, and the tests rely on the exact values. Row 1 is
// well formed but for BIG, 5000000000, which no 32-bit integer holds. Row 2 has a date with month
// 13, an empty time, a double no float can hold and a NULL. Row 3 has an empty name, a NULL date
// and 'x' for a time. Several tests also count on there being three rows.
constexpr const char* kSetup =
    "CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME VARCHAR(10), AMOUNT NUMERIC(10,2), "
    "D DATE, TM TIME, X DOUBLE, BIG INTEGER);"
    "INSERT INTO T VALUES (1, 'one', 12, '2000-01-31', '12:30:00', 1.5, 5000000000);"
    "INSERT INTO T VALUES (2, 'two', 7.25, '1999-13-45', '', 1e300, NULL);"
    "INSERT INTO T VALUES (3, '', NULL, NULL, 'x', NULL, -7);";

class StatementTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base sets up first, then the account is made from kSetup. GoogleTest runs this before
    // each test, so a test may delete or change rows freely.
    EngineTest::SetUp();
    makeAccount(kSetup);
  }
  // Positions stmt_ on row `id` of T with the columns of `select`.
  void onRow(const std::string& select, int id) {
    // An ASSERT in a helper leaves only the helper. If the statement or fetch fails here, the test
    // is marked failed, but its body still goes on with the next line.
    ASSERT_EQ(exec(select + " FROM T WHERE ID = " + std::to_string(id)), kSuccess);
    ASSERT_EQ(SQLFetch(stmt_), kSuccess);
  }
};

// A prepare replaces the statement whether or not it succeeds: an execute after one refused,
// for its length, its text or its table, runs nothing.
TEST_F(StatementTest, AnExecuteAfterARefusedPrepareRunsNothing) {
  struct Refused {
    const char* text;
    int32_t length;
    const char* state;
  };
  // There is one refusal for each cause: a negative length that is not kNts, a text that breaks
  // off after WHERE, and a table that does not exist.
  const Refused kRefused[] = {{"DELETE FROM T", -5, "S1090"},
                              {"DELETE FROM T WHERE", kNts, "37000"},
                              {"DELETE FROM NO_SUCH_TABLE", kNts, "S0002"}};
  for (const Refused& refused : kRefused) {
    // A good DELETE is prepared first so that a leftover would show. Were it still there after the
    // refused prepare, the execute below would remove row 3 and the count would be 2 rather than
    // 3.
    ASSERT_EQ(SQLPrepare(stmt_, "DELETE FROM T WHERE ID = 3", kNts), kSuccess);
    EXPECT_EQ(SQLPrepare(stmt_, refused.text, refused.length), kError) << refused.text;
    EXPECT_EQ(firstState(stmt_), refused.state) << refused.text;
    EXPECT_EQ(SQLExecute(stmt_), kError) << refused.text;
    EXPECT_EQ(firstState(stmt_), "S1010") << refused.text;
    EXPECT_EQ(rows("SELECT count(*) FROM T")[0][0], "3") << refused.text;
  }
}

TEST_F(StatementTest, DeferredAndImmediateTexts) {
  ASSERT_EQ(SQLPrepare(stmt_, "SELECT ID FROM T ORDER BY ID", kNts), kSuccess);
  int16_t count = 0;
  // The column count is already known after the prepare, before anything has been executed.
  ASSERT_EQ(SQLNumResultCols(stmt_, &count), kSuccess);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(SQLExecute(stmt_), kSuccess);
  int32_t rowCount = 0;
  SQLRowCount(stmt_, &rowCount);
  // A SELECT gives -1 here, as the number of its rows is not known; the count of changed rows is
  // for statements such as the INSERT tested further down.
  EXPECT_EQ(rowCount, -1);
  int fetched = 0;
  while (SQLFetch(stmt_) == kSuccess) ++fetched;
  EXPECT_EQ(fetched, 3);
  // The loop above already took one kNoData to end; a further fetch past the end must answer the
  // same rather than fail.
  EXPECT_EQ(SQLFetch(stmt_), kNoData);

  // A comment first makes the text immediate: it runs at prepare, as the cursor expects.
  ASSERT_EQ(SQLPrepare(stmt_, "/* c */ DELETE FROM T WHERE ID = 3", kNts), kSuccess);
  EXPECT_EQ(SQLNumResultCols(stmt_, &count), kSuccess);
  EXPECT_EQ(count, 0);
  // The DELETE ran at its prepare, so nothing is left to execute and the call is out of sequence.
  // The count of 2 below shows that it ran once, at the prepare.
  EXPECT_EQ(SQLExecute(stmt_), kError);
  EXPECT_EQ(firstState(stmt_), "S1010");
  EXPECT_EQ(rows("SELECT count(*) FROM T")[0][0], "2");

  // Leading blanks and lower case do not make a text immediate, unlike the leading comment above:
  // this UPDATE stays deferred.
  ASSERT_EQ(SQLPrepare(stmt_, "  update T SET NAME = 'x' WHERE ID = 2", kNts), kSuccess);
  // The name is read through a second handle, so that the UPDATE prepared on stmt_ is still there
  // to be executed.
  HSTMT other = statement();
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 2", other)[0][0], "two");  // waits for execute
  ASSERT_EQ(SQLExecute(stmt_), kSuccess);
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 2", other)[0][0], "x");

  // A text may hold only one statement, yet a single trailing semicolon is accepted, as the next
  // call shows.
  EXPECT_EQ(exec("SELECT 1; SELECT 2"), kError);
  EXPECT_EQ(firstState(stmt_), "37000");
  EXPECT_EQ(exec("SELECT 1;"), kSuccess);
  EXPECT_EQ(SQLFreeStmt(stmt_, 9), kError);
  EXPECT_EQ(firstState(stmt_), "S1009");
  // Closing ends the cursor that \"SELECT 1;\" opened, so the fetch after it finds no open cursor
  // and answers 24000.
  SQLFreeStmt(stmt_, kClose);
  EXPECT_EQ(SQLFetch(stmt_), kError);
  EXPECT_EQ(firstState(stmt_), "24000");
}

TEST_F(StatementTest, ParametersAreReadAtExecute) {
  char name[16] = "new";
  int32_t id = 9;
  int32_t nameIndicator = kNts;
  int32_t idIndicator = 0;
  // The bind hands over addresses, not values, so id and idIndicator must outlive every execute
  // that uses them. It is done before the prepare on purpose: the binding has to survive it.
  ASSERT_EQ(SQLBindParameter(stmt_, 1, kParamInput, kCLong, kSqlInteger, 0, 0, &id, 0,
                             &idIndicator),
            kSuccess);
  ASSERT_EQ(SQLPrepare(stmt_, "INSERT INTO T(ID, NAME) VALUES (?, ?)", kNts), kSuccess);
  int16_t markers = 0;
  SQLNumParams(stmt_, &markers);
  EXPECT_EQ(markers, 2);
  // Marker 1 is bound and marker 2 is not, so the execute is refused with 07001. The same prepared
  // text runs once the second bind is made, with no new prepare.
  EXPECT_EQ(SQLExecute(stmt_), kError);
  EXPECT_EQ(firstState(stmt_), "07001");
  ASSERT_EQ(SQLBindParameter(stmt_, 2, kParamInput, kCChar, kSqlVarchar, 0, 0, name, 16,
                             &nameIndicator),
            kSuccess);
  ASSERT_EQ(SQLExecute(stmt_), kSuccess);
  int32_t changed = 0;
  SQLRowCount(stmt_, &changed);
  EXPECT_EQ(changed, 1);
  // Only the variables change here, with no new bind or prepare. The second execute must therefore
  // read them afresh and insert (10, 'later'), where a copy taken at the bind would insert ID 9
  // again.
  id = 10;
  std::strcpy(name, "later");
  ASSERT_EQ(SQLExecute(stmt_), kSuccess);
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 10")[0][0], "later");

  HSTMT other = statement();
  char text[8] = "abc";
  int32_t indicator = kNts;
  // The bind itself succeeds, since it does not look at the text. That 'abc' is no integer comes
  // out only at the execute, as 22005; bound again as a date, the same text gives 22008.
  ASSERT_EQ(SQLBindParameter(other, 1, kParamInput, kCChar, kSqlInteger, 0, 0, text, 8, &indicator),
            kSuccess);
  EXPECT_EQ(SQLExecDirect(other, "SELECT ?", kNts), kError);
  EXPECT_EQ(firstState(other), "22005");
  ASSERT_EQ(SQLBindParameter(other, 1, kParamInput, kCChar, kSqlDate, 0, 0, text, 8, &indicator),
            kSuccess);
  EXPECT_EQ(SQLExecDirect(other, "SELECT ?", kNts), kError);
  EXPECT_EQ(firstState(other), "22008");
  // From here on the arguments themselves are wrong, and the bind refuses them at once: parameter
  // number 0, then direction 3, C type 99 and SQL type 99, each with a state of its own.
  EXPECT_EQ(SQLBindParameter(other, 0, kParamInput, kCChar, kSqlChar, 0, 0, text, 8, &indicator),
            kError);
  EXPECT_EQ(firstState(other), "S1093");
  EXPECT_EQ(SQLBindParameter(other, 1, 3, kCChar, kSqlChar, 0, 0, text, 8, &indicator), kError);
  EXPECT_EQ(firstState(other), "S1105");
  EXPECT_EQ(SQLBindParameter(other, 1, 1, 99, kSqlChar, 0, 0, text, 8, &indicator), kError);
  EXPECT_EQ(firstState(other), "S1003");
  EXPECT_EQ(SQLBindParameter(other, 1, 1, kCChar, 99, 0, 0, text, 8, &indicator), kError);
  EXPECT_EQ(firstState(other), "S1004");
}

TEST_F(StatementTest, CharacterDataContinuesBehindTheCut) {
  onRow("SELECT NAME, AMOUNT, X, BIG", 1);
  // Three bytes take two characters and the terminator. The first read of 'one' gives \"on\" with
  // indicator 3, the length before the cut; the second gives \"e\" with indicator 1, what was
  // still left; the third has nothing more and answers kNoData.
  char piece[3];
  int32_t indicator = 0;
  EXPECT_EQ(SQLGetData(stmt_, 1, kCChar, piece, sizeof piece, &indicator), kSuccessWithInfo);
  EXPECT_EQ(firstState(stmt_), "01004");
  EXPECT_STREQ(piece, "on");
  EXPECT_EQ(indicator, 3);
  EXPECT_EQ(SQLGetData(stmt_, 1, kCChar, piece, sizeof piece, &indicator), kSuccess);
  EXPECT_STREQ(piece, "e");
  EXPECT_EQ(indicator, 1);
  EXPECT_EQ(SQLGetData(stmt_, 1, kCChar, piece, sizeof piece, &indicator), kNoData);
  char text[32];
  SQLGetData(stmt_, 2, kCChar, text, sizeof text, &indicator);
  EXPECT_STREQ(text, "12.00");  // NUMERIC(10,2) keeps its scale
  SQLGetData(stmt_, 3, kCChar, text, sizeof text, &indicator);
  EXPECT_STREQ(text, "1.5");
  SQLGetData(stmt_, 4, kCChar, text, sizeof text, &indicator);
  EXPECT_STREQ(text, "5000000000");
  // The select has four columns, so 5 lies past the last one; column 0 below is refused as well.
  EXPECT_EQ(SQLGetData(stmt_, 5, kCChar, text, sizeof text, &indicator), kError);
  EXPECT_EQ(firstState(stmt_), "S1002");
  EXPECT_EQ(SQLGetData(stmt_, 0, kCChar, text, sizeof text, &indicator), kError);

  // EMPTY_NULL: an empty character result comes back NULL.
  ASSERT_EQ(SQLSetConnectOption(dbc_, kOptEmptyNull, 1, nullptr), kSuccess);
  // The row is selected again after the option is set, and row 3 is the one whose NAME is an empty
  // string.
  onRow("SELECT NAME", 3);
  EXPECT_EQ(SQLGetData(stmt_, 1, kCChar, text, sizeof text, &indicator), kSuccess);
  EXPECT_EQ(indicator, kNullData);
}

// What one read of a column left: the answer, the buffer, the indicator and the first state.
struct ColumnRead {
  RETCODE rc = kSuccess;
  // Eight bytes fit the largest target used below. The whole array is compared, so bytes a read
  // left untouched count as much as those it wrote.
  std::array<unsigned char, 8> bytes{};
  int32_t indicator = 0;
  std::string state;
  bool operator==(const ColumnRead&) const = default;
};

// GoogleTest prints a mismatch through this operator. The bytes are not part of the output, so two
// reads that differ only there print alike.
std::ostream& operator<<(std::ostream& out, const ColumnRead& read) {
  return out << "rc " << read.rc << ", indicator " << read.indicator << ", state '" << read.state
             << "'";
}

TEST_F(StatementTest, ARowCallAnswersAsGetDataDoesColumnByColumn) {
  const std::string select = "SELECT ID, NAME, AMOUNT, D, TM, X, BIG, NAME";
  // The name's buffer is too short for "one" and "two", the last column clamps 5000000000; the
  // name again, into a buffer it fits, is read whole in the row call.
  const int16_t cTypes[] = {kCLong, kCChar, kCChar, kCDate, kCTime, kCDouble, kCLong, kCChar};
  // Each length belongs to the C type at the same place above. With 3 bytes the name is cut to
  // \"on\"; with 8 in the last column it fits, as does \"12.00\" for AMOUNT.
  const int32_t lengths[] = {4, 3, 8, 6, 6, 8, 4, 8};
  constexpr int16_t kColumns = 8;
  // One SQLGetData of each column: the first read of the row, or the one after it.
  auto readEach = [&](std::array<ColumnRead, kColumns>& reads) {
    for (int16_t c = 0; c < kColumns; ++c) {
      ColumnRead& read = reads[static_cast<size_t>(c)];
      // The fill and the 77 are marks: a call that leaves the buffer or the indicator alone can be
      // told from one that writes to it, and both ways of reading must agree on that too.
      read.bytes.fill(0x55);
      read.indicator = 77;
      read.rc = SQLGetData(stmt_, static_cast<int16_t>(c + 1), cTypes[c], read.bytes.data(),
                           lengths[c], &read.indicator);
      // The state is fetched before the next column is read, while the handle still reports on
      // this call.
      if (read.rc != kSuccess) read.state = firstState(stmt_);
    }
  };
  std::array<ColumnTarget, kColumns> targets;
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    std::array<ColumnRead, kColumns> expected;
    std::array<ColumnRead, kColumns> expectedAgain;
    onRow(select, id);
    readEach(expected);
    // The second round records what a column gives when read again, such as \"e\" for the cut
    // name. Both rounds must be done before stmt_ is executed again for the row calls.
    readEach(expectedAgain);
    std::array<ColumnRead, kColumns> actual;
    std::array<ColumnRead, kColumns> actualAgain;
    for (int16_t c = 0; c < kColumns; ++c) {
      ColumnRead& read = actual[static_cast<size_t>(c)];
      read.bytes.fill(0x55);
      read.indicator = 77;
      // The targets point straight into this row's `actual`, so the row calls fill the very
      // structs that are compared afterwards.
      targets[static_cast<size_t>(c)] = {cTypes[c], read.bytes.data(), lengths[c],
                                         &read.indicator};
    }
    // The fetch and the first row call in one, then row calls from the column after the last
    // one read.
    ASSERT_EQ(exec(select + " FROM T WHERE ID = " + std::to_string(id)), kSuccess);
    // A row call stops at the first column that does not answer kSuccess and counts it in `done`.
    // For row 1 the first call stops at the cut name with done 2, so first becomes 3; the next
    // stops at the clamped BIG, column 7, with done 5, so first becomes 8; the last call reads
    // column 8 alone.
    for (int16_t first = 1; first <= kColumns;) {
      int16_t done = 0;
      const auto rest = static_cast<int16_t>(kColumns - first + 1);
      ColumnTarget* from = &targets[static_cast<size_t>(first - 1)];
      // Only the first call may be QBXFetchRow, because it moves the cursor; the later ones go on
      // within the same row.
      const RETCODE rc = first == 1 ? QBXFetchRow(stmt_, rest, from, &done)
                                    : QBXGetRow(stmt_, first, rest, from, &done);
      // Without progress `first` would never pass kColumns and the loop would not end.
      ASSERT_GE(done, 1);
      first = static_cast<int16_t>(first + done);
      // `first` has already moved on, so the last column read is number first - 1, at index first
      // - 2. The answer and state belong to that column; those before it keep the default
      // kSuccess, which is what let the call go past them.
      ColumnRead& last = actual[static_cast<size_t>(first - 2)];
      last.rc = rc;
      if (rc != kSuccess) last.state = firstState(stmt_);
    }
    // SQLGetData must carry on where the row calls left each column, just as it does after its own
    // first read.
    readEach(actualAgain);
    for (size_t c = 0; c < kColumns; ++c) {
      EXPECT_EQ(actual[c], expected[c]) << "column " << c + 1;
      EXPECT_EQ(actualAgain[c], expectedAgain[c]) << "column " << c + 1 << " read again";
    }
    EXPECT_EQ(actualAgain[kColumns - 1].rc, kNoData) << "a text read whole has no more to give";
    // The 7 is a mark, so that the 0 expected below must have been written by the call. The WHERE
    // on ID yields one row, so this second fetch is past the end.
    int16_t done = 7;
    EXPECT_EQ(QBXFetchRow(stmt_, kColumns, targets.data(), &done), kNoData) << "past the row";
    EXPECT_EQ(done, 0);
  }
  int16_t done = 7;
  ASSERT_EQ(exec("CREATE TABLE U(A INTEGER)"), kSuccess);
  EXPECT_EQ(QBXFetchRow(stmt_, 1, targets.data(), &done), kError) << "no result set";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(firstState(stmt_), "24000");
  ASSERT_EQ(exec(select + " FROM T"), kSuccess);
  done = 0;
  // The statement has run but no row has been fetched. Here `done` is 1 although the column
  // failed, since the column a call stops at is counted.
  const ColumnTarget any{kCLong, nullptr, 4, nullptr};
  EXPECT_EQ(QBXGetRow(stmt_, 1, 1, &any, &done), kError)
      << "before the first fetch";
  EXPECT_EQ(done, 1);
  EXPECT_EQ(firstState(stmt_), "24000");
}

TEST_F(StatementTest, NumericCTypesConvertAndClamp) {
  onRow("SELECT BIG, X, NAME, AMOUNT, ID", 1);
  int32_t value = 0;
  int32_t indicator = 0;
  EXPECT_EQ(SQLGetData(stmt_, 1, kCLong, &value, 4, &indicator), kSuccessWithInfo);
  // 5000000000 is above 2147483647, so the value is clamped to that limit and 22003 comes as a
  // warning with kSuccessWithInfo, not as an error.
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_EQ(firstState(stmt_), "22003");
  double real = 0;
  EXPECT_EQ(SQLGetData(stmt_, 2, kCDouble, &real, 8, &indicator), kSuccess);
  EXPECT_EQ(real, 1.5);
  EXPECT_EQ(indicator, 8);
  EXPECT_EQ(SQLGetData(stmt_, 2, kCLong, &value, 4, &indicator), kSuccess);
  // Dropping the fraction of 1.5 is no cause for a warning; only a value out of range is.
  EXPECT_EQ(value, 1);
  // The mark shows that a failed conversion, here of 'one' to an integer, leaves the indicator as
  // it was.
  indicator = 77;
  EXPECT_EQ(SQLGetData(stmt_, 3, kCLong, &value, 4, &indicator), kError);
  EXPECT_EQ(firstState(stmt_), "22005");
  EXPECT_EQ(indicator, 77);
  float single = 0;
  EXPECT_EQ(SQLGetData(stmt_, 4, kCFloat, &single, 4, &indicator), kSuccess);
  EXPECT_EQ(single, 12.0f);
  EXPECT_EQ(indicator, 4);
  onRow("SELECT X, BIG", 2);
  EXPECT_EQ(SQLGetData(stmt_, 1, kCFloat, &single, 4, &indicator), kSuccessWithInfo);
  // 1e300 is far above the largest float, about 3.4e38, so it is clamped to FLT_MAX rather than
  // turned into infinity.
  EXPECT_EQ(single, FLT_MAX);
  EXPECT_EQ(SQLGetData(stmt_, 2, kCLong, &value, 4, &indicator), kSuccess);
  EXPECT_EQ(indicator, kNullData);
}

TEST_F(StatementTest, DatesAndTimes) {
  onRow("SELECT D, TM", 1);
  DateStruct date{};
  TimeStruct time{};
  int32_t indicator = 0;
  ASSERT_EQ(SQLGetData(stmt_, 1, kCDate, &date, 6, &indicator), kSuccess);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 1u);
  EXPECT_EQ(date.day, 31u);
  EXPECT_EQ(indicator, 6);
  ASSERT_EQ(SQLGetData(stmt_, 2, kCTime, &time, 6, &indicator), kSuccess);
  EXPECT_EQ(time.hour, 12u);
  EXPECT_EQ(time.minute, 30u);
  onRow("SELECT D, TM", 2);
  // This mark serves both reads of row 2. Month 13 fails with 22008 and leaves it, and the empty
  // time succeeds yet writes no indicator either, so it is 55 after both.
  indicator = 55;
  EXPECT_EQ(SQLGetData(stmt_, 1, kCDate, &date, 6, &indicator), kError);
  EXPECT_EQ(firstState(stmt_), "22008");
  EXPECT_EQ(indicator, 55);
  EXPECT_EQ(SQLGetData(stmt_, 2, kCTime, &time, 6, &indicator), kSuccess);  // '' is left alone
  EXPECT_EQ(indicator, 55);
  onRow("SELECT D, TM", 3);
  EXPECT_EQ(SQLGetData(stmt_, 1, kCDate, &date, 6, &indicator), kSuccess);
  EXPECT_EQ(indicator, kNullData);
  // 'x' is no time and fails, unlike the empty string in row 2.
  EXPECT_EQ(SQLGetData(stmt_, 2, kCTime, &time, 6, &indicator), kError);
}

TEST_F(StatementTest, DescribeFromDeclaredTypesAndHints) {
  // The statement is never executed in this test: everything below has to be answered from the
  // prepare alone.
  ASSERT_EQ(SQLPrepare(stmt_,
                       "SELECT ID, NAME, AMOUNT, D, COUNT(*), CAST(NAME AS CHAR), 1 + 1 FROM T",
                       kNts),
            kSuccess);
  struct Expected {
    int16_t type;
    uint32_t precision;
    int16_t scale;
    int16_t nullable;
  };
  // Declared columns give their own type, size and scale, and only the primary key is not
  // nullable. COUNT(*) has no declared type but is known to be an integer, the CAST gives CHAR,
  // and 1 + 1, with nothing to go by, falls back to VARCHAR of 254.
  const Expected expected[] = {{kSqlInteger, 10, 0, 0},  {kSqlVarchar, 10, 0, 1},
                               {kSqlNumeric, 10, 2, 1},  {kSqlDate, 10, 0, 1},
                               {kSqlInteger, 10, 0, 1},  {kSqlChar, 254, 0, 1},
                               {kSqlVarchar, 254, 0, 1}};
  for (int16_t c = 1; c <= 7; ++c) {
    char name[64];
    int16_t length = 0, type = 0, scale = 0, nullable = 0;
    uint32_t precision = 0;
    ASSERT_EQ(SQLDescribeCol(stmt_, c, name, sizeof name, &length, &type, &precision, &scale,
                             &nullable),
              kSuccess);
    const Expected& e = expected[c - 1];
    EXPECT_EQ(type, e.type) << c;
    EXPECT_EQ(precision, e.precision) << c;
    EXPECT_EQ(scale, e.scale) << c;
    EXPECT_EQ(nullable, e.nullable) << c;
  }
  int32_t number = 0;
  char text[32];
  int16_t length = 0;
  EXPECT_EQ(SQLColAttributes(stmt_, 1, kColAutoIncrement, nullptr, 0, nullptr, &number), kSuccess);
  // ID is an INTEGER PRIMARY KEY, which SQLite fills by itself when an insert leaves it out, so it
  // counts as auto-increment.
  EXPECT_EQ(number, 1);
  EXPECT_EQ(SQLColAttributes(stmt_, 2, kColTableName, text, sizeof text, &length, &number),
            kSuccess);
  EXPECT_STREQ(text, "T");
  EXPECT_EQ(SQLColAttributes(stmt_, 2, kColSearchable, nullptr, 0, nullptr, &number), kSuccess);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(SQLColAttributes(stmt_, 1, 20, nullptr, 0, nullptr, &number), kError);
  EXPECT_EQ(firstState(stmt_), "S1091");
}

struct StateCase {
  const char* sql;
  // An empty state means that the statement must succeed.
  const char* state;
};

TEST_F(StatementTest, SqliteFailuresMapToTheirStates) {
  // The cases run in order on one database, and some prepare others: I1 must be created before its
  // duplicate is refused, V before the insert into it, and ST before it is given a text. SQLite
  // turns 9223372036854775807 + 1 into a floating-point value, so that succeeds, while abs() of
  // the smallest 64-bit integer has no such way out and gives 22003.
  const StateCase cases[] = {
      {"INSERT INTO T(ID) VALUES (1)", "23000"},
      {"SELECT * FROM NOPE", "S0002"},
      {"SELECT NOPE FROM T", "S0022"},
      {"INSERT INTO T(NOPE) VALUES (1)", "S0022"},
      {"DROP INDEX NOPE", "S0012"},
      {"CREATE TABLE T(A)", "S0001"},
      {"CREATE INDEX I1 ON T(NAME)", ""},
      {"CREATE INDEX I1 ON T(NAME)", "S0011"},
      {"ALTER TABLE T ADD NAME INTEGER", "S0021"},
      {"SELEC 1", "37000"},
      {"SELECT nofunc(1)", "37000"},
      {"INSERT INTO T(ID, NAME) VALUES (1)", "21S01"},
      {"SELECT 9223372036854775807 + 1", ""},
      {"SELECT abs(-9223372036854775807 - 1)", "22003"},
      {"SELECT * FROM zv_saved_lists", "S0002"},
      {"CREATE VIEW V AS SELECT ID FROM T", ""},
      {"INSERT INTO V VALUES (1)", "42000"},
      {"SELECT password_hash FROM zv_users", "42000"},
      {"SELECT count(*) FROM zv_users", "42000"},
      {"DELETE FROM zv_files", "42000"},
      {"ATTACH DATABASE 'x.db' AS X", "42000"},
      {"PRAGMA journal_mode = DELETE", "42000"},
      {"PRAGMA table_info(T)", ""},
      {"BEGIN", "42000"},
      {"CREATE TEMP TABLE TT(A)", "42000"},
      {"CREATE TABLE zv_mine(A)", "42000"},
      {"SELECT fts3_tokenizer('simple')", "42000"},
      {"VACUUM INTO 'copy.db'", "42000"},
      {"CREATE TABLE ST(A INTEGER) STRICT", ""},
      {"INSERT INTO ST VALUES ('x')", "22005"},
      {"SELECT ( 1 ) / ( 0 )", "22012"},
      {"CREATE VIEW W(A, B) AS SELECT ID FROM T", "21S02"},
      {"SELECT ID FROM T UNION SELECT ID, NAME FROM T", "37000"},
      {"CREATE TABLE T2(A, A)", "S0021"},
      {"SELECT zeroblob(20000000)", "S1000"},
      {"SELECT :name", "37000"},
      {"SELECT ?1", "37000"},
      {"SELECT @x", "37000"},
  };
  for (const StateCase& c : cases) {
    RETCODE rc = exec(c.sql);
    if (*c.state == '\0') {
      EXPECT_EQ(rc, kSuccess) << c.sql << " " << firstState(stmt_);
    } else {
      EXPECT_EQ(rc, kError) << c.sql;
      EXPECT_EQ(firstState(stmt_), c.state) << c.sql;
    }
  }
  // The failure is repeated because the loop left stmt_ with the outcome of its last case. Exactly
  // one record is expected, and it carries a native code besides the state.
  exec("SELECT * FROM zv_saved_lists");
  auto records = errors(kNullHandle, kNullHandle, stmt_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].native, 950390);
}

TEST_F(StatementTest, TransactionsAndTwoConnections) {
  HDBC reader = connect();
  ASSERT_NE(reader, kNullHandle);
  HSTMT read = statement(reader);
  // Autocommit: a change is visible to the other connection at once.
  ASSERT_EQ(exec("UPDATE T SET NAME = 'auto' WHERE ID = 1"), kSuccess);
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 1", read)[0][0], "auto");
  // A begun transaction is seen only after its commit; a rollback undoes.
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("UPDATE T SET NAME = 'txn' WHERE ID = 1"), kSuccess);
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 1", read)[0][0], "auto");
  // A connection with an open transaction refuses to disconnect, and the refusal must leave the
  // transaction intact: the commit that follows still publishes 'txn'.
  EXPECT_EQ(SQLDisconnect(dbc_), kError);
  EXPECT_EQ(firstDbcState(dbc_), "25000");
  ASSERT_EQ(SQLTransact(env_, dbc_, kCommit), kSuccess);
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 1", read)[0][0], "txn");
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("DELETE FROM T"), kSuccess);
  // With no connection named, the call works through the environment and must still reach the
  // transaction open on dbc_; the count of 3 shows that the DELETE was undone.
  ASSERT_EQ(SQLTransact(env_, kNullHandle, kRollback), kSuccess);
  EXPECT_EQ(rows("SELECT count(*) FROM T")[0][0], "3");
  EXPECT_EQ(SQLTransact(env_, dbc_, kCommit), kSuccess);  // nothing open: no effect

  // A writer holding the write lock makes the other writer wait, then fail with 40001.
  ASSERT_EQ(SQLSetConnectOption(reader, kOptIsolation, 8, nullptr), kSuccess);
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("UPDATE T SET NAME = 'held' WHERE ID = 2"), kSuccess);
  // dbc_ has changed row 2 and not committed, so this second writer cannot get the lock. A plain
  // read on the same connection still works and sees 'two', the last committed name.
  EXPECT_EQ(exec("UPDATE T SET NAME = 'blocked' WHERE ID = 2", read), kError);
  EXPECT_EQ(firstState(read), "40001");
  EXPECT_EQ(rows("SELECT NAME FROM T WHERE ID = 2", read)[0][0], "two");  // readers still read
  ASSERT_EQ(SQLTransact(env_, dbc_, kCommit), kSuccess);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Behind the server's own bound on a client text, SQLite itself refuses a statement longer than
// the engine lets it parse, before spending its memory on it.
TEST_F(StatementTest, SqliteRefusesAStatementPastTheEnginesLengthBound) {
  // The text is nine characters longer than `bytes`: eight before the literal and the closing
  // quote. The bound thus has to lie between 200009, which runs, and 300009, which is refused.
  auto literal = [](size_t bytes) { return "SELECT '" + std::string(bytes, 'a') + "'"; };
  EXPECT_EQ(exec(literal(200000)), kSuccess);
  EXPECT_EQ(exec(literal(300000)), kError);
  EXPECT_EQ(firstState(stmt_), "S1000");
}

}  // namespace
}  // namespace qbx
