// The database cursor on the engine: statements run end to end through prepare, binding,
// execution, description and both fetch modes, with the cursor's own rules (classification,
// statement options, positioned suffix, buffer limits) where the engine shows them.
#include "dbaccess/qdcurs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dbaccess/qdcapsule.h"
#include "object/ref.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "transport/rowstream.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/nildatum.h"

namespace fs = std::filesystem;

namespace {

// Runs SQL through QdCursor on an engine session and checks the values, descriptions, statuses and
// row packets that come back. The fixture makes an account in a temporary directory, connects and
// allocates cursor_; its helpers chain prepare, execute and fetch and take over the references
// these hand out. A statement must be prepared before it is executed and a query executed before
// it is fetched. Tests that need a second open result take another cursor from the same capsule.
// Statement options last on a cursor from one statement to the next.
constexpr const char* kAccount = "SALES-2000";
using Bytes = std::vector<uint8_t>;

uint32_t codeOf(const Ref<Status>& status) { return status ? status->code() : 0; }
// Null and values that are not Text give a marker, so a wrong type shows up as a failed comparison
// and not as a bad cast.
std::string textOf(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value)->chars() : "<not text>";
}

// One parameter row: direction, SQL type, precision, value.
struct Param {
  int16_t direction;
  int16_t sqlType;
  uint32_t precision;
  Datum* value;  // adopted
};

// Builds the four-column table that execute reads, one row for each marker in the order of the
// markers. The table keeps the values alive, since the Ref around each one ends with its
// statement. A Param's value is used up here, so the same raw pointer must not go into a second
// table.
Ref<Table> parameterTable(std::initializer_list<Param> params) {
  auto table = Ref<Table>::adopt(new Table(static_cast<int32_t>(params.size()), 4));
  int32_t row = 0;
  for (const Param& p : params) {
    table->setCell(row, 0, Ref<Number>::adopt(new Number(int32_t{p.direction})).get());
    table->setCell(row, 1, Ref<Number>::adopt(new Number(int32_t{p.sqlType})).get());
    table->setCell(row, 2, Ref<Number>::adopt(new Number(p.precision)).get());
    table->setCell(row, 3, Ref<Datum>::adopt(p.value).get());
    ++row;
  }
  return table;
}

// A nil that carries the null-value status stands for SQL NULL. A plain NilDatum is something
// else: WrongParameterTablesAreRefused shows execute turning it down.
Datum* nullValue() { return new NilDatum(&nullValueStatus()); }

// Holds the parts of an execute result that the tests look at, each empty when the cursor gave
// none. The references keep a description alive after the cursor has moved on to another
// statement, which the tests on shared descriptions rely on.
struct Executed {
  Ref<Status> status;
  Ref<Table> description;
  Ref<Number> rowCount;
  Ref<Table> outputs;
};

class QdCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("qdcurs." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    fs::copy_file(fs::path(QD_FIXTURES) / "../../data/typeinfo.zvs", "typeinfo.zvs");
    ASSERT_TRUE(qbx::Account::create(".", kAccount, {}));
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(".", kAccount, &account));
    ASSERT_TRUE(account->addUser("alice", "secret", false));
    auto a = Ref<Text>::adopt(new Text(kAccount));
    auto u = Ref<Text>::adopt(new Text("alice"));
    auto p = Ref<Text>::adopt(new Text("secret"));
    Ref<Status>::adopt(QdCapsule::create(&capsule_, a.get(), u.get(), p.get(), nullptr, 0, 0));
    ASSERT_TRUE(capsule_);
    cursor_ = newCursor();
  }
  void TearDown() override {
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // The pointer is borrowed from the capsule, which keeps the cursor in its slot, so callers do
  // not release it. It goes with the capsule in TearDown.
  QdCursor* newCursor() {
    uint32_t number = 0;
    EXPECT_EQ(capsule_->allocateCursor(&number), nullptr);
    Cursor* cursor = nullptr;
    EXPECT_EQ(capsule_->getCursor(number, &cursor), nullptr);
    return static_cast<QdCursor*>(cursor);
  }

  // Prepares plain SQL without translator information. Tests of translated statements call the
  // cursor's own prepare with 15 and an information table instead.
  static Ref<Status> prepare(QdCursor* cursor, const std::string& sql) {
    auto text = Ref<Text>::adopt(new Text(sql.c_str()));
    return Ref<Status>::adopt(cursor->prepare(21, nullptr, text.get(), nullptr, nullptr, nullptr));
  }
  static Executed execute(QdCursor* cursor, Table* params = nullptr) {
    Executed out;
    Datum* pd = nullptr;
    Table* rd = nullptr;
    Number* rows = nullptr;
    Number* more = nullptr;
    Number* committed = nullptr;
    Table* outputs = nullptr;
    out.status = Ref<Status>::adopt(
        cursor->execute(&pd, &rd, &rows, &more, &committed, &outputs, params));
    // The results that no test looks at are adopted too, as temporaries that release them at once;
    // dropping the raw pointers would leak them.
    Ref<Datum>::adopt(pd);
    out.description = Ref<Table>::adopt(rd);
    out.rowCount = Ref<Number>::adopt(rows);
    Ref<Number>::adopt(more);
    Ref<Number>::adopt(committed);
    out.outputs = Ref<Table>::adopt(outputs);
    return out;
  }
  // Prepares and executes, expecting a severity below 4 from both, so warnings pass. A failure is
  // recorded with the SQL text but does not stop the test, and the result is returned as it is.
  static Executed run(QdCursor* cursor, const std::string& sql, Table* params = nullptr) {
    Ref<Status> prepared = prepare(cursor, sql);
    EXPECT_LT(prepared ? prepared->severity() : 0, 4)
        << sql << ": " << (prepared ? prepared->message() : "");
    Executed out = execute(cursor, params);
    EXPECT_LT(out.status ? out.status->severity() : 0, 4)
        << sql << ": " << (out.status ? out.status->message() : "");
    return out;
  }
  // A negative row count other than -2 asks for all rows. The status comes back apart from the
  // table, because the end of the data is reported together with the last rows. The table can be
  // empty when the fetch is refused.
  static Ref<Table> fetchTable(QdCursor* cursor, int32_t rows, Ref<Status>* status = nullptr,
                               bool withNames = false) {
    AbsTable* table = nullptr;
    int32_t fetched = -1;
    Ref<Status> s = Ref<Status>::adopt(cursor->fetchIntoTable(rows, &fetched, &table, withNames));
    if (status) *status = s;
    return Ref<Table>::adopt(static_cast<Table*>(table));
  }
  Ref<Table> select(const std::string& sql) { return select(cursor_, sql); }
  static Ref<Table> select(QdCursor* cursor, const std::string& sql) {
    run(cursor, sql);
    return fetchTable(cursor, -1);
  }

  fs::path previous_, dir_;
  QdCapsule* capsule_ = nullptr;
  QdCursor* cursor_ = nullptr;
};

TEST_F(QdCursorTest, ParametersOfEveryTypeGoInAndComeBackAsTheirValues) {
  run(cursor_,
      "CREATE TABLE t (c CHAR(10), v VARCHAR(20), n NUMERIC(10,2), d DECIMAL(8,3), i INTEGER, "
      "s SMALLINT, f FLOAT, r REAL, db DOUBLE, dt DATE, tm TIME)");
  // The first field, 1, marks an input parameter. The NUMERIC and DECIMAL values go in as text
  // here; the third insert sends a Number and a Decimal to the same columns.
  auto row = parameterTable({
      {1, 1, 10, new Text("abc")},
      {1, 12, 20, new Text("hello")},
      {1, 2, 10, new Text("12.50")},
      {1, 3, 8, new Text("-3.125")},
      {1, 4, 10, new Number(int32_t{-42})},
      {1, 5, 5, new Number(int32_t{7})},
      {1, 6, 15, new Number(2.5)},
      {1, 7, 7, new Number(0.25)},
      {1, 8, 15, new Number(-1e10)},
      {1, 9, 10, new DateTime(1999, 12, 31, 0, 0, 0, 0, 0, 0, 1, 3, 0)},
      {1, 10, 8, new DateTime(0, 0, 0, 23, 59, 58, 0, 0, 0, 4, 6, 0)},
  });
  const std::string insert = "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?,?)";
  Executed inserted = run(cursor_, insert, row.get());
  ASSERT_TRUE(inserted.rowCount);
  EXPECT_EQ(inserted.rowCount->asInt32(), 1);
  auto nulls = parameterTable({{1, 1, 10, nullValue()}, {1, 12, 20, nullValue()},
                               {1, 2, 10, nullValue()}, {1, 3, 8, nullValue()},
                               {1, 4, 10, nullValue()}, {1, 5, 5, nullValue()},
                               {1, 6, 15, nullValue()}, {1, 7, 7, nullValue()},
                               {1, 8, 15, nullValue()}, {1, 9, 10, nullValue()},
                               {1, 10, 8, nullValue()}});
  run(cursor_, insert, nulls.get());
  // Numbers and decimals go to NUMERIC and DECIMAL parameters as their standard text.
  row->setCell(0, 3, Ref<Number>::adopt(new Number(12.5)).get());
  row->setCell(3, 3, Ref<Decimal>::adopt(new Decimal("-3.125", nullptr)).get());
  // Cell 3 of row 0 now holds the Number 12.5, and row 2 gets that same object. One value thus
  // goes to a CHAR and to a NUMERIC column, and comes back as the text 12.5 from the first and as
  // a number from the other.
  row->setCell(2, 3, row->getCell(0, 3));
  run(cursor_, insert, row.get());

  Ref<Status> status;
  run(cursor_, "SELECT * FROM t");
  // Five rows are asked for and three exist, so the end of the data is reported with the rows
  // themselves, both as the returned status and on the table.
  Ref<Table> rows = fetchTable(cursor_, 5, &status);
  ASSERT_TRUE(rows);
  EXPECT_EQ(codeOf(status), 0x1024000Au) << "End of data encountered.";
  ASSERT_EQ(rows->getNumRows(), 3);
  EXPECT_EQ(textOf(rows->getCell(2, 0)), "12.5");
  EXPECT_DOUBLE_EQ(rows->getCell(2, 2)->asDouble(), 12.5);
  EXPECT_DOUBLE_EQ(rows->getCell(2, 3)->asDouble(), -3.125);
  ASSERT_EQ(rows->getNumCols(), 11);
  EXPECT_EQ(textOf(rows->getCell(0, 0)), "abc");
  EXPECT_EQ(textOf(rows->getCell(0, 1)), "hello");
  // The value went in as text, but the NUMERIC column gives back a Decimal, so its type does not
  // depend on how it was supplied.
  ASSERT_TRUE(rows->getCell(0, 2)->isKindOf(Decimal::desc()));
  EXPECT_DOUBLE_EQ(rows->getCell(0, 2)->asDouble(), 12.5);
  EXPECT_DOUBLE_EQ(rows->getCell(0, 3)->asDouble(), -3.125);
  EXPECT_EQ(rows->getCell(0, 4)->asInt32(), -42);
  EXPECT_EQ(rows->getCell(0, 5)->asInt32(), 7);
  EXPECT_DOUBLE_EQ(rows->getCell(0, 6)->asDouble(), 2.5);
  EXPECT_DOUBLE_EQ(rows->getCell(0, 7)->asDouble(), 0.25);
  EXPECT_DOUBLE_EQ(rows->getCell(0, 8)->asDouble(), -1e10);
  ASSERT_TRUE(rows->getCell(0, 9)->isKindOf(DateTime::desc()));
  auto* date = static_cast<DateTime*>(rows->getCell(0, 9));
  EXPECT_EQ(date->getYear(), 1999);
  EXPECT_EQ(date->getMonth(), 12);
  EXPECT_EQ(date->getDay(), 31);
  auto* time = static_cast<DateTime*>(rows->getCell(0, 10));
  EXPECT_EQ(time->getHour(), 23);
  EXPECT_EQ(time->getMinute(), 59);
  EXPECT_EQ(time->getSecond(), 58);
  for (int32_t c = 0; c < 11; ++c)
    EXPECT_EQ(rows->getCell(1, c), &nullValueNilDatum()) << "column " << c;
  EXPECT_EQ(rows->getStatus()->code(), 0x1024000Au);

  // Fetching again after the end is no error. It repeats the status and gives a table with neither
  // rows nor columns.
  Ref<Table> after = fetchTable(cursor_, 5, &status);
  EXPECT_EQ(codeOf(status), 0x1024000Au);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->getNumRows(), 0);
  EXPECT_EQ(after->getNumCols(), 0);
}

TEST_F(QdCursorTest, DescriptionFixesLengthsAndScalesAndIsBuiltOnce) {
  run(cursor_, "CREATE TABLE t (n NUMERIC(10,2), i INTEGER, v VARCHAR(30), dt DATE, ts TIMESTAMP)");
  // The top hex digit of a code is its severity, so shifting by 28 lets success and warnings pass
  // and stops the test at 4 and above.
  ASSERT_LT(codeOf(prepare(cursor_, "SELECT n, i, v, dt, ts FROM t")) >> 28, 4u);
  Table* description = nullptr;
  Datum* parameters = nullptr;
  ASSERT_EQ(cursor_->describe(&parameters, &description), nullptr);
  auto d = Ref<Table>::adopt(description);
  Ref<Datum>::adopt(parameters);
  ASSERT_EQ(d->getNumRows(), 5);
  ASSERT_EQ(d->getNumCols(), 19);
  struct Expected {
    const char* name;
    int32_t type, length, precision, scale;
    const char* typeName;
  };
  // NUMERIC(10,2) has length 12, two more than its precision, as a sign and a decimal point need.
  // The precisions of dt and ts are the lengths of their written forms: 10 for yyyy-mm-dd and 19
  // with hh:mm:ss added. The TIMESTAMP column gets an empty type name.
  const Expected expected[] = {{"n", 2, 12, 10, 2, "NUMERIC"},
                               {"i", 4, 4, 10, 0, "INTEGER"},
                               {"v", 12, 30, 30, 0, "VARCHAR"},
                               {"dt", 9, 6, 10, 0, "DATE"},
                               {"ts", 11, 16, 19, 0, ""}};
  for (int32_t i = 0; i < 5; ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(d->getCell(i, 0), &nilDatum()) << i;
    EXPECT_EQ(textOf(d->getCell(i, 1)), e.name);
    EXPECT_EQ(d->getCell(i, 2)->asInt32(), e.type) << i;
    EXPECT_EQ(d->getCell(i, 3)->asInt32(), e.length) << i;
    EXPECT_EQ(d->getCell(i, 4)->asInt32(), e.precision) << i;
    EXPECT_EQ(d->getCell(i, 5)->asInt32(), e.scale) << i;
    EXPECT_EQ(d->getCell(i, 9)->asInt32(), 0);
    EXPECT_EQ(textOf(d->getCell(i, 14)), e.typeName) << i;
    EXPECT_EQ(textOf(d->getCell(i, 15)), "t");
    EXPECT_EQ(textOf(d->getCell(i, 16)), "");
    EXPECT_EQ(textOf(d->getCell(i, 18)), e.name);
  }
  Table* again = nullptr;
  // A null first argument means that the parameter description is not wanted. The call hands out
  // one more reference to the kept table, which is why again is released separately from d.
  ASSERT_EQ(cursor_->describe(nullptr, &again), nullptr);
  EXPECT_EQ(again, d.get()) << "the same table, QBX not asked again";
  Ref<Table>::adopt(again);

  // The TIMESTAMP column is described but cannot be fetched.
  execute(cursor_);
  Ref<Status> status;
  // One column that cannot be fetched refuses the whole result: no table comes back, not even one
  // without that column.
  EXPECT_FALSE(fetchTable(cursor_, 1, &status));
  EXPECT_EQ(codeOf(status), 0x60270030u);
}

TEST_F(QdCursorTest, ATranslatedQueryTakesItsNamesFromTheSelectList) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  // One row for each result column, holding its qualifier, table, column and label. The checks
  // below compare pointers, so the description must take over these very cells and not texts that
  // merely read the same.
  auto names = Ref<Table>::adopt(new Table(1, 4));
  const char* cells[] = {"QUAL", "TABLE_T", "COLUMN_I", "LABEL_I"};
  for (int32_t c = 0; c < 4; ++c) names->setCell(0, c, Ref<Text>::adopt(new Text(cells[c])).get());
  auto information = Ref<Table>::adopt(new Table(1, 3));
  // In the tests here this first cell equals the number of markers in the text: 0 for this query,
  // and 1 where the text ends in k = ?. The second cell can carry a deferred status and the third
  // holds the names.
  information->setCell(0, 0, Ref<Number>::adopt(new Number(int32_t{0})).get());
  information->setCell(0, 1, Ref<Number>::adopt(new Number(int32_t{0})).get());
  information->setCell(0, 2, names.get());
  auto text = Ref<Text>::adopt(new Text("SELECT i FROM t"));
  ASSERT_EQ(cursor_->prepare(15, information.get(), text.get(), nullptr, nullptr, nullptr), nullptr);
  Table* description = nullptr;
  ASSERT_EQ(cursor_->describe(nullptr, &description), nullptr);
  auto d = Ref<Table>::adopt(description);
  EXPECT_EQ(d->getCell(0, 1), names->getCell(0, 2));
  EXPECT_EQ(d->getCell(0, 15), names->getCell(0, 1));
  EXPECT_EQ(d->getCell(0, 17), names->getCell(0, 0));
  EXPECT_EQ(d->getCell(0, 18), names->getCell(0, 3));

  // A deferred translator status of any severity refuses the statement with its message.
  auto deferred = Ref<Number>::adopt(new Number(int32_t{0}));
  deferred->setStatus(Ref<Status>::adopt(ErrorStatus::create(0x30240001, false, "DAZOVUDA",
                                                             "odd escape")).get());
  information->setCell(0, 1, deferred.get());
  Ref<Status> refused = Ref<Status>::adopt(
      cursor_->prepare(15, information.get(), text.get(), nullptr, nullptr, nullptr));
  // The warning's own code, 0x30240001, is replaced by the code for a refused statement, and only
  // its message is kept. The cursor falls back to kAllocated, so the earlier successful prepare no
  // longer counts.
  EXPECT_EQ(codeOf(refused), 0x40260017u);
  EXPECT_STREQ(refused->message(), "odd escape");
  EXPECT_EQ(cursor_->state(), Cursor::kAllocated);
}

TEST_F(QdCursorTest, StatementsWithoutResultShareTheEmptyDescription) {
  Executed created = run(cursor_, "CREATE TABLE t (i INTEGER)");
  // Statements without a result point at one shared object, so the comparison is by address. Their
  // row count is still given, 0 for CREATE TABLE.
  EXPECT_EQ(created.description.get(), &Cursor::emptyDescription());
  ASSERT_TRUE(created.rowCount);
  EXPECT_EQ(created.rowCount->asInt32(), 0);
  Executed inserted = run(cursor_, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(inserted.description.get(), &Cursor::emptyDescription());
  Executed selected = run(cursor_, "SELECT i FROM t");
  EXPECT_FALSE(selected.rowCount) << "a query reports no row count";
}

TEST_F(QdCursorTest, APreparedInsertRunsAgainWithLongerAndShorterValues) {
  run(cursor_, "CREATE TABLE t (v VARCHAR(20), i INTEGER)");
  ASSERT_LT(codeOf(prepare(cursor_, "INSERT INTO t VALUES (?, ?)")) >> 28, 4u);
  // The lengths 2, 12 and 1 make the bound value grow and then shrink without a new prepare. If
  // the length of the second value stayed in force, the third would read back as x followed by
  // leftovers.
  for (const char* value : {"ab", "abcdefghijkl", "x"}) {
    auto params = parameterTable({{1, 12, 20, new Text(value)}, {1, 4, 10, new Number(int32_t{1})}});
    Executed e = execute(cursor_, params.get());
    EXPECT_EQ(e.status.get(), nullptr) << (e.status ? e.status->message() : "");
  }
  // The same prepared statement now gets a NULL where it had text, and a Number made from a double
  // for its INTEGER parameter, which reads back as 2.
  auto params = parameterTable({{1, 12, 20, nullValue()}, {1, 4, 10, new Number(2.0)}});
  execute(cursor_, params.get());
  Ref<Table> rows = select("SELECT v, i FROM t");
  ASSERT_EQ(rows->getNumRows(), 4);
  EXPECT_EQ(textOf(rows->getCell(0, 0)), "ab");
  EXPECT_EQ(textOf(rows->getCell(1, 0)), "abcdefghijkl");
  EXPECT_EQ(textOf(rows->getCell(2, 0)), "x");
  EXPECT_TRUE(rows->getCell(3, 0)->isNull());
  EXPECT_EQ(rows->getCell(3, 1)->asInt32(), 2);
}

// The wide buffers of a result go to a later result's columns of the same widths, on this cursor
// or another, written full by the values before (a result refused midway among them): each value
// reads as written, empty and NULL values included.
TEST_F(QdCursorTest, BuffersOfAnEarlierResultHoldNothingOfItsValues) {
  run(cursor_, "CREATE TABLE t (k INTEGER, a VARCHAR(100), b TEXT)");
  const std::string wide(100, 'w');
  const std::string longText(3000, 'z');
  run(cursor_, "INSERT INTO t VALUES (1, '" + wide + "', '" + longText + "')");
  run(cursor_, "INSERT INTO t VALUES (2, '', '')");
  run(cursor_, "INSERT INTO t VALUES (3, NULL, NULL)");
  run(cursor_, "INSERT INTO t VALUES (4, 'ab', 'c')");
  run(cursor_, "INSERT INTO t VALUES (5, '" + std::string(70, 'q') + "', 'de')");
  // The wide row fills all three columns, with 100, 3000 and 100 characters. The narrower rows
  // then use the same columns with shorter, empty and NULL values, so bytes left over from the
  // wide row would show.
  const char* wideRow = "SELECT a, b, a || '' FROM t WHERE k = 1";
  const char* narrower = "SELECT a, b, a || '' FROM t WHERE k > 1 ORDER BY k";
  // An empty character value reads as NULL, as on a cursor's new buffers.
  const std::vector<std::vector<std::optional<std::string>>> expected = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"ab", "c", "ab"},
      {std::string(70, 'q'), "de", std::string(70, 'q')}};
  auto expectNarrowerRows = [&](QdCursor* reader, const char* after) {
    run(reader, narrower);
    Ref<Table> rows = fetchTable(reader, -1);
    ASSERT_TRUE(rows) << after;
    ASSERT_EQ(rows->getNumRows(), static_cast<int32_t>(expected.size())) << after;
    for (int32_t r = 0; r < rows->getNumRows(); ++r) {
      for (int32_t c = 0; c < 3; ++c) {
        Datum* got = rows->getCell(r, c);
        const auto& want = expected[static_cast<size_t>(r)][static_cast<size_t>(c)];
        ASSERT_EQ(got->isNull(), !want.has_value()) << after << " " << r << "," << c;
        if (want) {
          EXPECT_EQ(textOf(got), *want) << after << " " << r << "," << c;
        }
      }
    }
  };

  QdCursor* other = newCursor();
  // SELECT k has no wide columns, so with it the buffers are given back and then taken again. The
  // wide query in its place makes the next result follow one that has just filled them.
  for (const char* between : {"SELECT k FROM t", wideRow}) {
    Ref<Table> full = select(wideRow);
    ASSERT_TRUE(full);
    EXPECT_EQ(textOf(full->getCell(0, 1)), longText);
    ASSERT_TRUE(select(between));
    expectNarrowerRows(cursor_, between);
    ASSERT_TRUE(select(wideRow));
    expectNarrowerRows(other, between);
  }

  // A result refused midway (the overflow at its third row) gives its buffers back too.
  run(cursor_,
      "SELECT a, b, a || '', abs(CASE WHEN k = 3 THEN -9223372036854775807 - 1 ELSE k END) "
      "FROM t");
  // For k = 3 the expression makes the smallest 64-bit integer, whose absolute value does not fit
  // into 64 bits. Rows 1 and 2 are read before it, so the buffers hold the wide values when the
  // fetch breaks off.
  Ref<Status> refused;
  fetchTable(cursor_, -1, &refused);
  ASSERT_TRUE(refused);
  EXPECT_GE(refused->severity(), 4);
  expectNarrowerRows(cursor_, "a result refused midway");
  expectNarrowerRows(other, "a result refused midway");
}

// A cursor freed at its thread's end after the thread's pool of wide buffers is gone (a
// thread-local object holding it, made before the pool's first use) frees its own buffers once,
// and the pool's, freed at the pool's end, are not freed again.
TEST_F(QdCursorTest, ACursorFreedAfterItsThreadsPoolFreesEachBufferOnce) {
  run(cursor_, "CREATE TABLE t (k INTEGER, b TEXT)");
  run(cursor_, "INSERT INTO t VALUES (1, 'x')");
  struct FreedAtThreadEnd {
    QdCapsule* capsule = nullptr;
    uint32_t number = 0;
    // Runs while the thread's thread-local objects are being destroyed. The null check covers a
    // thread that ended before it got its capsule.
    ~FreedAtThreadEnd() {
      if (capsule) Ref<Status>::adopt(capsule->freeCursor(number));
    }
  };
  // The thread is joined at once, so the capsule is still used by one thread at a time. An ASSERT
  // inside the lambda leaves only the lambda, not the test.
  std::thread([this] {
    // Thread-local objects are destroyed in the reverse order of their construction. This one must
    // therefore be built before the first select on the thread; declared after it, it would go
    // before the pool and the test would show nothing.
    static thread_local FreedAtThreadEnd holder;
    holder.capsule = capsule_;
    EXPECT_EQ(capsule_->allocateCursor(&holder.number), nullptr);
    Cursor* held = nullptr;
    EXPECT_EQ(capsule_->getCursor(holder.number, &held), nullptr);
    ASSERT_TRUE(select(static_cast<QdCursor*>(held), "SELECT b FROM t"));
    // Another cursor's eight wide buffers fill the pool to its bound, so that the held
    // cursor's buffer would push the oldest out.
    QdCursor* filler = newCursor();
    ASSERT_TRUE(select(filler, "SELECT b, b, b, b, b, b, b, b FROM t"));
    // A result without wide columns replaces the one before it, which is when filler gives up its
    // eight buffers.
    ASSERT_TRUE(select(filler, "SELECT k FROM t"));
  }).join();
}

TEST_F(QdCursorTest, WrongParameterTablesAreRefused) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  ASSERT_LT(codeOf(prepare(cursor_, "INSERT INTO t VALUES (?)")) >> 28, 4u);
  // The statement has one marker and gets no parameter table at all. The next two refusals come
  // from a row with SQL type 11 and from a nil without the null-value status.
  EXPECT_EQ(codeOf(execute(cursor_).status), 0x40260029u);
  auto badType = parameterTable({{1, 11, 10, new Number(int32_t{1})}});
  EXPECT_EQ(codeOf(execute(cursor_, badType.get()).status), 0x40260026u);
  auto defaulted = parameterTable({{1, 4, 10, new NilDatum()}});
  EXPECT_EQ(codeOf(execute(cursor_, defaulted.get()).status), 0x4024003Eu);
  auto good = parameterTable({{1, 4, 10, new Number(int32_t{5})}});
  // None of the three refusals undid the prepare: a proper table now runs the same statement.
  EXPECT_EQ(execute(cursor_, good.get()).status.get(), nullptr);
}

TEST_F(QdCursorTest, AProcedureHandsBackItsOutputParameter) {
  ASSERT_LT(codeOf(prepare(cursor_, "CALL *ZV.SCHEMA(?)")) >> 28, 4u);
  EXPECT_EQ(cursor_->getStatementType(), 15);
  bool isCall = false;
  cursor_->isProcedureCall(&isCall);
  EXPECT_TRUE(isCall);
  // What a procedure returns is not known before it has run, so describe must refuse here and not
  // answer with an empty description.
  Table* description = nullptr;
  EXPECT_EQ(codeOf(Ref<Status>::adopt(cursor_->describe(nullptr, &description))), 0x4024003Fu)
      << "an unexecuted procedure is not described";
  // A precision no buffer can have: the buffer is capped, not wrapped to a few bytes.
  auto params = parameterTable({{2, 12, 0xFFFFFFFFu, nullValue()}});
  Executed e = execute(cursor_, params.get());
  EXPECT_LT(e.status ? e.status->severity() : 0, 4) << (e.status ? e.status->message() : "");
  ASSERT_TRUE(e.outputs);
  // Direction 2 marks an output parameter. It went in as NULL, and the outputs table has a single
  // column for it, filled by the procedure with the schema name.
  ASSERT_EQ(e.outputs->getNumCols(), 1);
  EXPECT_EQ(textOf(e.outputs->getCell(0, 0)), "SALES_2000");
}

TEST_F(QdCursorTest, LongTextsAreCutWithAWarningOrByMaxLengthWithout) {
  run(cursor_, "CREATE TABLE t (v VARCHAR(10))");
  // The column is declared VARCHAR(10), yet 300 characters go in and 255 come back, so the
  // declared length limits neither the stored value nor the buffer that reads it.
  const std::string longText(300, 'q');
  auto params = parameterTable({{1, 12, 10, new Text(longText.c_str())}});
  run(cursor_, "INSERT INTO t VALUES (?)", params.get());

  Ref<Table> rows = select("SELECT v FROM t");
  ASSERT_EQ(rows->getNumRows(), 1);
  Datum* value = rows->getCell(0, 0);
  EXPECT_EQ(textOf(value), std::string(255, 'q')) << "filled to its length, read within it";
  // The warning sits on the value itself, so a caller must look at a cell's status to notice that
  // the text was cut.
  EXPECT_EQ(value->getStatus()->code(), 0x30260004u);

  // Option 3 limits the length of the texts read. Five characters are then what the caller asked
  // for, so the shortened value carries no warning.
  auto option = Ref<Number>::adopt(new Number(int32_t{3}));
  auto five = Ref<Number>::adopt(new Number(int32_t{5}));
  EXPECT_EQ(cursor_->setStmtOption(option.get(), five.get(), nullptr), nullptr);
  rows = select("SELECT v FROM t");
  EXPECT_EQ(textOf(rows->getCell(0, 0)), "qqqqq");
  EXPECT_EQ(rows->getCell(0, 0)->getStatus()->severity(), 0);
}

TEST_F(QdCursorTest, AHugeDeclaredPrecisionGivesACappedBuffer) {
  run(cursor_, "CREATE TABLE t (n NUMERIC(2000000000))");
  run(cursor_, "INSERT INTO t VALUES (12)");
  Ref<Status> status;
  Ref<Table> rows = select("SELECT n FROM t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->getNumRows(), 1);
  // The value must come through whole although its buffer is far smaller than the two billion
  // digits declared.
  EXPECT_DOUBLE_EQ(rows->getCell(0, 0)->asDouble(), 12.0);

  // A precision beyond 2^31 reads as negative: no buffer is sized from it.
  run(cursor_, "CREATE TABLE u (n NUMERIC(3000000000))");
  // Preparing and executing still succeed; only the fetch, which needs a buffer, refuses the
  // column. The largest signed 32-bit value is 2147483647, and 3000000000 lies above it.
  run(cursor_, "SELECT n FROM u");
  EXPECT_FALSE(fetchTable(cursor_, 1, &status));
  EXPECT_EQ(codeOf(status), 0x60270030u);
}

TEST_F(QdCursorTest, RowPacketsCarryEachBatchAndTheEnd) {
  run(cursor_, "CREATE TABLE t (i INTEGER, v VARCHAR(5))");
  run(cursor_, "INSERT INTO t VALUES (1, 'ab'), (2, NULL), (3, 'c')");
  run(cursor_, "SELECT i, v FROM t");
  auto owned = std::make_unique<MemoryTransport>();
  // Taken before the transport is moved into the XIO, which owns it from then on. The pointer is
  // good while xio lives.
  MemoryTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(4096);

  int32_t fetched = 0;
  // Two of the three rows are sent and one remains, so no status comes back.
  EXPECT_EQ(cursor_->fetchToXIO(2, &fetched, &xio), nullptr);
  EXPECT_EQ(fetched, 2);
  // The first packet is compared byte for byte. Its 21 bytes are also the offset at which the
  // second packet starts in the checks below.
  EXPECT_EQ(transport->sentBytes(),
            (Bytes{0xBD, 0x05, 0x05, 0x13, 0x00, 0x02, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x42,
                   'a', 'b', 0x05, 0x02, 0x00, 0x00, 0x00, 0x0E}));

  Ref<Status> end = Ref<Status>::adopt(cursor_->fetchToXIO(5, &fetched, &xio));
  EXPECT_EQ(codeOf(end), 0x1024000Au);
  EXPECT_EQ(fetched, 1);
  const Bytes sent = transport->sentBytes();
  ASSERT_GT(sent.size(), 21u + 3u);
  // The transport keeps both packets one after the other, so the second begins at 21 and its flags
  // are in its third byte.
  EXPECT_NE(sent[21 + 2] & rowpacket::kCallerEnd, 0) << "the end flag";
  EXPECT_EQ(cursor_->state(), Cursor::kEndOfData);

  EXPECT_EQ(codeOf(Ref<Status>::adopt(cursor_->fetchToXIO(5, &fetched, &xio))), 0x1024000Au);
  EXPECT_EQ(fetched, 0);
}

TEST_F(QdCursorTest, ABatchAfterItsFirstChannelIsGoneGoesIntoTheNewOne) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "INSERT INTO t VALUES (1), (2)");
  run(cursor_, "SELECT i FROM t");
  int32_t fetched = 0;
  {
    XIO first(std::make_unique<MemoryTransport>(), XIO::kServerMode, nullptr, nullptr);
    first.setUpOutput(4096);
    // This channel is destroyed at the end of the block while the result stays open. The cursor
    // must not go on writing through anything it kept from it.
    EXPECT_EQ(cursor_->fetchToXIO(1, &fetched, &first), nullptr);
  }
  auto owned = std::make_unique<MemoryTransport>();
  MemoryTransport* transport = owned.get();
  XIO second(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  second.setUpOutput(4096);
  EXPECT_EQ(cursor_->fetchToXIO(1, &fetched, &second), nullptr);
  // The second row arrives through the new channel, so the result goes on where the first batch
  // stopped.
  EXPECT_EQ(fetched, 1);
  EXPECT_FALSE(transport->sentBytes().empty());
}

TEST_F(QdCursorTest, ABatchLongerThanTheChannelBufferGoesOutInSeveralPackets) {
  run(cursor_, "CREATE TABLE t (i INTEGER, j INTEGER, d DOUBLE, v VARCHAR(32))");
  // Each of the 500 rows has a text of 32 characters. The texts alone make 16000 bytes, nearly
  // four times the output buffer of 4096, so the batch cannot fit into one packet.
  run(cursor_,
      "INSERT INTO t WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 500) "
      "SELECT k, k * 7, k / 3.0, printf('%032d', k) FROM n");
  run(cursor_, "SELECT i, j, d, v FROM t");
  auto owned = std::make_unique<MemoryTransport>();
  MemoryTransport* transport = owned.get();
  XIO xio(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(4096);
  int32_t fetched = 0;
  // Exactly as many rows are asked for as exist. The batch comes back without a status, and only
  // the next fetch finds the end of the data.
  EXPECT_EQ(cursor_->fetchToXIO(500, &fetched, &xio), nullptr);
  EXPECT_EQ(fetched, 500);
  // The first packet is full and not the last: the stream carries several.
  const std::vector<uint8_t>& sent = transport->sentBytes();
  ASSERT_GT(sent.size(), 4096u);
  // The two bytes hold the packet's length, low byte first. The shift binds tighter than the
  // bitwise or, so no brackets are needed. A full packet says 4094, two less than the buffer of
  // 4096.
  EXPECT_EQ(sent[3] | sent[4] << 8, 4094);
  EXPECT_EQ(sent[2] & rowpacket::kLastPacket, 0);
  EXPECT_EQ(codeOf(Ref<Status>::adopt(cursor_->fetchToXIO(500, &fetched, &xio))), 0x1024000Au);
}

TEST_F(QdCursorTest, FetchesOutOfOrderAreRefused) {
  Ref<Status> status;
  // Nothing has been executed on this cursor yet. The refusal still brings a table, which carries
  // the same status as the call.
  Ref<Table> table = fetchTable(cursor_, 1, &status);
  EXPECT_EQ(codeOf(status), 0x4024002Fu);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->getStatus()->code(), 0x4024002Fu);

  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "SELECT i FROM t");
  // -2 asks for as many rows as the fetch before. No fetch has been made on this result, so there
  // is no number to repeat and no table comes back.
  EXPECT_FALSE(fetchTable(cursor_, -2, &status));
  EXPECT_EQ(codeOf(status), 0x4024000Bu);
}

TEST_F(QdCursorTest, MaxRowsEndsTheResultWithoutAnotherFetch) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "INSERT INTO t VALUES (1), (2), (3)");
  auto option = Ref<Number>::adopt(new Number(int32_t{1}));
  auto two = Ref<Number>::adopt(new Number(int32_t{2}));
  EXPECT_EQ(cursor_->setStmtOption(option.get(), two.get(), nullptr), nullptr);
  run(cursor_, "SELECT i FROM t");
  Ref<Status> status;
  // Five rows are asked for, and the maximum of 2 ends the batch. The end of the data is reported
  // with those rows although a third one exists. The last argument asks for column names as well.
  Ref<Table> rows = fetchTable(cursor_, 5, &status, true);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->getNumRows(), 2);
  EXPECT_EQ(codeOf(status), 0x1024000Au);
  Text* name = rows->getColumnName(0, 0);
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->chars(), "i");
}

TEST_F(QdCursorTest, APositionedUpdateChangesTheFetchedRow) {
  run(cursor_, "CREATE TABLE t (i INTEGER, v VARCHAR(10))");
  run(cursor_, "INSERT INTO t VALUES (1, 'one'), (2, 'two')");
  // The name is given before the query runs, so the result is already open as C1 when the update
  // refers to it.
  auto name = Ref<Text>::adopt(new Text("C1"));
  cursor_->setCursorName(name.get());
  run(cursor_, "SELECT i, v FROM t");
  // Fetching one row places the cursor on it. The query has no ORDER BY, so the test remembers
  // which row it got and does not assume that it is the first one inserted.
  Ref<Table> first = fetchTable(cursor_, 1);
  ASSERT_EQ(first->getNumRows(), 1);
  const int32_t key = first->getCell(0, 0)->asInt32();

  Text* suffix = nullptr;
  ASSERT_EQ(cursor_->positionedSuffix(&suffix), nullptr);
  auto owned = Ref<Text>::adopt(suffix);
  EXPECT_STREQ(suffix->chars(), "WHERE CURRENT OF C1");
  // The update needs a cursor of its own. Run on cursor_, it would replace the open result whose
  // position it refers to.
  QdCursor* updater = newCursor();
  Executed updated = run(updater, std::string("UPDATE t SET v = 'changed' ") + suffix->chars());
  ASSERT_TRUE(updated.rowCount);
  EXPECT_EQ(updated.rowCount->asInt32(), 1);

  Ref<Table> rows = select("SELECT i, v FROM t WHERE v = 'changed'");
  ASSERT_EQ(rows->getNumRows(), 1);
  EXPECT_EQ(rows->getCell(0, 0)->asInt32(), key);
}

TEST_F(QdCursorTest, OnlyAnIdentifierNameIsAppendedToAPositionedStatement) {
  // The suffix is pasted into SQL text, so a name has to be a plain identifier. The second one
  // would add a DROP TABLE to the statement; the empty name, the blank and the quotes must be
  // turned down too.
  for (const char* bad : {"", "c1; DROP TABLE t", "a b", "\"q\""}) {
    auto name = Ref<Text>::adopt(new Text(bad));
    cursor_->setCursorName(name.get());
    Text* suffix = nullptr;
    Ref<Status> status = Ref<Status>::adopt(cursor_->positionedSuffix(&suffix));
    EXPECT_EQ(suffix, nullptr) << bad;
    EXPECT_EQ(codeOf(status), 0x40260014u) << bad;
    ASSERT_TRUE(status);
    EXPECT_STREQ(status->message(), "No cursor of the specified name.");
  }
}

TEST_F(QdCursorTest, StatementOptionsAreCheckedAndReported) {
  struct Case {
    int32_t option;
    int32_t value;
    uint32_t code;
    int32_t inEffect;
  };
  // A value out of range is either replaced with a warning, as 5 becomes 8 for option 1953, or
  // refused, as 128 is for 1952. The refused 128 is still handed back as the value, unlike a
  // refusal on the connection, which gives none.
  const Case cases[] = {
      {1953, 5, 0x30260006, 8},     {1953, 4000, 0, 4000}, {1952, 128, 0x4026002B, 128},
      {1952, 40, 0, 40},            {7, 2, 0, 2},          {7, 3, 0x30260006, 2},
      {5, 1, 0x40260021, -1},       {1, -1, 0x4026002B, -1},
  };
  for (const Case& c : cases) {
    auto option = Ref<Number>::adopt(new Number(c.option));
    auto value = Ref<Number>::adopt(new Number(c.value));
    Datum* effect = nullptr;
    Ref<Status> status =
        Ref<Status>::adopt(cursor_->setStmtOption(option.get(), value.get(), &effect));
    auto held = Ref<Datum>::adopt(effect);
    EXPECT_EQ(codeOf(status), c.code) << c.option << " = " << c.value;
    // -1 marks the cases where the value handed back is not looked at.
    if (c.inEffect >= 0) {
      ASSERT_TRUE(held) << c.option;
      EXPECT_EQ(held->asInt32(), c.inEffect) << c.option;
    }
  }
  Table* report = nullptr;
  ASSERT_EQ(cursor_->getStmtOptions(&report), nullptr);
  auto table = Ref<Table>::adopt(report);
  // Rows 6 and 7 of the report belong to options 1952 and 1953. The translation options read below
  // are the value of 1952.
  EXPECT_EQ(table->getCell(6, 1)->asInt32(), 40) << "1952 kept its last good value";
  EXPECT_EQ(table->getCell(7, 1)->asInt32(), 4000);
  EXPECT_EQ(cursor_->getTranslationOptions(), 40);
}

TEST(QdCursorClassification, TheFirstWordDecides) {
  // The match is loose: case and leading blanks do not count, and Selected, sel and even blank
  // text are classed with select. A first word it does not know, such as UPSERT, gives 22, and so
  // does a call in braces, while a bare CALL gives 25.
  const std::pair<const char*, int32_t> cases[] = {
      {"select 1", 24}, {"  SELECT 1", 24}, {"Selected", 24}, {"sel", 24},
      {"delete from t", 23}, {"{call p}", 22}, {"CALL p", 25}, {"UPSERT", 22},
      {"   ", 24}, {"\tinsert into t", 23}, {"CREATE TABLE t (i INTEGER)", 22},
  };
  for (const auto& [text, type] : cases)
    EXPECT_EQ(QdCursor::classifyStatement(text, static_cast<uint32_t>(std::strlen(text))), type)
        << text;
}

TEST(QdCursorMarkers, QuotedQuestionMarksAreNotMarkers) {
  // Four of the six question marks are inside quotes. A doubled quote does not end the quoted
  // part, so the marks after the doubled quotes in the second and third items stay hidden as well.
  auto text = Ref<Text>::adopt(new Text("SELECT '?', \"a?\"\"?\", 'it''s ?' FROM t WHERE a = ? AND b = ?"));
  Number* count = nullptr;
  ASSERT_EQ(QdCursor::countMarkers(text.get(), &count), nullptr);
  EXPECT_EQ(Ref<Number>::adopt(count)->asInt32(), 2);
}

TEST(QdCursorParameters, DirectionsGiveTheirQbxParameterTypes) {
  // The numbers do not carry over one to one: ODBC writes output as 4 and input-output as 2, so
  // directions 2 and 3 become 4 and 2. Direction 0 is treated as input-output.
  EXPECT_EQ(qbxParameterType(1), 1);
  EXPECT_EQ(qbxParameterType(2), 4);
  EXPECT_EQ(qbxParameterType(3), 2);
  EXPECT_EQ(qbxParameterType(0), 2);
}

TEST_F(QdCursorTest, BatchSizingFollowsTheRequestAndTheMaximumRowCount) {
  // The first buffer holds the rows asked for but at most 64, so 65 gives 64. A negative request
  // has no known size and starts at 64 too.
  const std::pair<int32_t, int32_t> first[] = {{10, 10}, {0, 0},   {64, 64},
                                               {65, 64}, {-1, 64}, {-2, 64}, {-5, 64}};
  for (const auto& [requested, capacity] : first)
    EXPECT_EQ(cursor_->initialRowCapacity(requested, 3), capacity) << requested;

  // The buffer doubles, with a floor of 64 and the request as ceiling: 64 doubles to 128 and is
  // cut to 100, and 10 doubles to 20 and is raised to 64. With -1 there is no ceiling, so 512
  // becomes 1024.
  const std::tuple<int32_t, int32_t, int32_t> growth[] = {
      {64, 100, 100}, {64, 1000, 128}, {10, 1000, 64}, {512, -1, 1024}, {300, -1, 600}};
  for (const auto& [current, requested, next] : growth)
    EXPECT_EQ(cursor_->nextBufferSize(current, requested, 3), next) << current << ", " << requested;

  struct Case {
    int32_t requested, last, fetched, maxRows, count;
  };
  // What is left of the maximum caps the request: with 8 of 10 rows fetched, a request for 5 gives
  // 2. A maximum of 0 sets no limit, and -1 rows fetched counts as none. A request for all rows
  // stays INT32_MAX here, so whoever uses the count must apply the maximum itself.
  const Case cases[] = {
      {5, -2, 8, 10, 2},          {-1, -2, 8, 10, INT32_MAX}, {0, -2, 8, 10, 0},
      {-2, 7, 0, 0, 7},           {-2, 7, 8, 10, 2},          {5, -2, -1, 3, 3},
      {5, -2, 20, 10, 0},  // the maximum was lowered below the rows already fetched
  };
  for (const Case& c : cases) {
    int32_t count = -7;
    EXPECT_EQ(cursor_->rowsToFetch(c.requested, c.last, c.fetched, c.maxRows, &count), nullptr);
    EXPECT_EQ(count, c.count) << c.requested << " after " << c.fetched << " of " << c.maxRows;
  }
  int32_t untouched = -7;
  // -2 as the last count means that no fetch came before, so there is nothing to repeat. The
  // output keeps its old value on this refusal.
  EXPECT_EQ(codeOf(Ref<Status>::adopt(cursor_->rowsToFetch(-2, -2, 0, 0, &untouched))),
            0x4024000Bu);
  EXPECT_EQ(untouched, -7);
}

TEST_F(QdCursorTest, FetchingAllRowsStopsAtTheMaximumRowCount) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "INSERT INTO t VALUES (1), (2), (3), (4)");
  auto maxRows = Ref<Number>::adopt(new Number(int32_t{1}));
  auto setMaxRows = [&](int32_t value) {
    auto number = Ref<Number>::adopt(new Number(value));
    EXPECT_EQ(cursor_->setStmtOption(maxRows.get(), number.get(), nullptr), nullptr);
  };
  struct Case {
    int32_t maxBefore, firstBatch, maxAfter, request, rows;
  };
  // In the second case one row is read without a limit, then the maximum becomes 2, and a request
  // for all rows gets the single row still allowed. The table has four rows, so each count of 0 or
  // 1 comes from the maximum and not from the data running out.
  const Case cases[] = {
      {2, -1, 2, -1, 0},  // all rows at once: only the first two
      {0, 1, 2, -1, 1},   // a maximum set during the result counts the rows already fetched
      {0, 2, 1, 5, 0},    // a maximum below the rows already fetched allows no more
      {0, 2, 1, -1, 0},
  };
  for (const Case& c : cases) {
    // Set before the query runs, because options stay on the cursor and the case before has left
    // its own maximum. 0 lifts the limit.
    setMaxRows(c.maxBefore);
    run(cursor_, "SELECT i FROM t");
    Ref<Status> status;
    Ref<Table> first = fetchTable(cursor_, c.firstBatch, &status);
    ASSERT_TRUE(first);
    // Taking maxBefore as the expected count works only because the one case that first asks for
    // all rows has a maximum of 2. With 0, which sets no limit, all four rows would come.
    const int32_t expectedFirst = c.firstBatch == -1 ? c.maxBefore : c.firstBatch;
    EXPECT_EQ(first->getNumRows(), expectedFirst) << c.maxBefore << "/" << c.firstBatch;
    if (c.firstBatch == -1) {
      EXPECT_EQ(codeOf(status), 0x1024000Au);
      continue;
    }
    setMaxRows(c.maxAfter);
    Ref<Table> rest = fetchTable(cursor_, c.request, &status);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->getNumRows(), c.rows) << c.maxAfter << " after " << c.firstBatch;
    EXPECT_EQ(codeOf(status), 0x1024000Au);
  }
  setMaxRows(2);
  run(cursor_, "SELECT i FROM t");
  XIO xio(std::make_unique<MemoryTransport>(), XIO::kServerMode, nullptr, nullptr);
  xio.setUpOutput(4096);
  int32_t fetched = -1;
  EXPECT_EQ(codeOf(Ref<Status>::adopt(cursor_->fetchToXIO(-1, &fetched, &xio))), 0x1024000Au);
  EXPECT_EQ(fetched, 2) << "row packets honour the maximum too";

  run(cursor_, "SELECT i FROM t");
  // The maximum is still 2 here, but internal use sets it aside for the fetch. leaveInternalUse
  // must follow, or later fetches would not be limited either.
  capsule_->enterInternalUse();
  Ref<Table> listing = fetchTable(cursor_, -1);
  capsule_->leaveInternalUse();
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->getNumRows(), 4) << "the dictionary's own reading is not cut";
}

TEST_F(QdCursorTest, CursorsAreFoundByNameInSlotOrderAndStatementsRunImmediately) {
  // This cursor has slot 1 and cursor_ has slot 0. It is also named first, so the search finding
  // cursor_ shows that the slot decides and not the order of naming.
  QdCursor* second = newCursor();
  auto name = Ref<Text>::adopt(new Text("shared"));
  second->setCursorName(name.get());
  cursor_->setCursorName(name.get());
  Cursor* found = nullptr;
  EXPECT_EQ(capsule_->findCursorByName(name.get(), &found), nullptr);
  EXPECT_EQ(found, cursor_) << "the lower slot wins";
  // Names are compared with their case, so Shared does not find shared. A failed search also
  // clears the pointer that the successful one had set.
  auto other = Ref<Text>::adopt(new Text("Shared"));
  EXPECT_EQ(codeOf(Ref<Status>::adopt(capsule_->findCursorByName(other.get(), &found))),
            0x40240005u);
  EXPECT_EQ(found, nullptr);

  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "INSERT INTO t VALUES (1), (2)");
  auto good = Ref<Text>::adopt(new Text("SELECT i FROM t"));
  Table* rows = nullptr;
  // The statement runs on a temporary cursor of the capsule, and the table of rows must outlive
  // it, as the row count is read afterwards.
  Ref<Status> status = Ref<Status>::adopt(capsule_->executeImmediate(good.get(), nullptr, &rows));
  EXPECT_LT(status ? status->severity() : 0, 4);
  ASSERT_TRUE(rows);
  EXPECT_EQ(Ref<Table>::adopt(rows)->getNumRows(), 2);
  auto bad = Ref<Text>::adopt(new Text("SELECT nothing FROM nowhere"));
  // The table was released when the check above let go of it. The pointer is cleared so that the
  // null check after the failing statement does not see the old address.
  rows = nullptr;
  status = Ref<Status>::adopt(capsule_->executeImmediate(bad.get(), nullptr, &rows));
  EXPECT_GE(status ? status->severity() : 0, 4);
  EXPECT_EQ(rows, nullptr);
  Cursor* leftover = nullptr;
  // Slots 0 and 1 are taken, so the temporary cursor had number 2. That number naming no cursor
  // shows it was freed after the failing statement as well as after the good one.
  EXPECT_EQ(codeOf(Ref<Status>::adopt(capsule_->getCursor(2, &leftover))), 0x40240006u)
      << "the temporary cursor went back";
}

TEST_F(QdCursorTest, MoreResultsOffersNoFurtherResultSet) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "SELECT i FROM t");
  Table* description = nullptr;
  Number* rowCount = nullptr;
  Number* more = nullptr;
  Number* committed = nullptr;
  Table* outputs = reinterpret_cast<Table*>(&description);  // must be overwritten
  EXPECT_EQ(cursor_->moreResults(&description, &rowCount, &more, &committed, &outputs), nullptr);
  ASSERT_TRUE(description);
  EXPECT_EQ(description, &Cursor::emptyDescription());
  EXPECT_EQ(rowCount, nullptr);
  ASSERT_TRUE(more && committed);
  EXPECT_EQ(more->asInt32(), 0);
  EXPECT_EQ(committed->asInt32(), 0);
  EXPECT_EQ(outputs, nullptr);
  // The call also changes the cursor's statement type, although the last statement was a SELECT.
  EXPECT_EQ(cursor_->getStatementType(), 13);
  // Even the shared empty description comes with a reference that the caller must release.
  Ref<Table>::adopt(description);
  Ref<Number>::adopt(more);
  Ref<Number>::adopt(committed);
}

TEST_F(QdCursorTest, ANegativeFetchCountReadsEveryRow) {
  run(cursor_, "CREATE TABLE t (i INTEGER)");
  run(cursor_, "INSERT INTO t VALUES (1), (2), (3)");
  // -1 means all rows and -2 repeats the last count; other negative numbers also read everything.
  // INT32_MIN is tried because it has no positive counterpart in 32 bits, so code that negates the
  // request would go wrong on it.
  for (int32_t request : {-5, INT32_MIN}) {
    run(cursor_, "SELECT i FROM t");
    Ref<Status> status;
    Ref<Table> rows = fetchTable(cursor_, request, &status);
    ASSERT_TRUE(rows) << request;
    EXPECT_EQ(rows->getNumRows(), 3) << request;
    EXPECT_EQ(codeOf(status), 0x1024000Au) << request;
  }
}

}  // namespace

namespace {

// Writes two lower-case digits for each byte, the high half first, so 14 becomes 0e. The fixed
// width keeps the place of a byte in the text at twice its index.
std::string hexOf(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace

// The description's bytes as an execute result carries them: the table the cursor keeps is
// shared, so it travels with an identity index, and so do the cells a translated statement's
// names share with the select list; the numbers made for each column travel plainly.
TEST_F(QdCursorTest, AnExecutedQuerysDescriptionKeepsItsBytes) {
  run(cursor_, "CREATE TABLE keyed (k INTEGER, b VARCHAR(30), c DOUBLE, d DATE)");
  // Kept until the bytes have been written: the Executed holds its own reference to the
  // description.
  const Executed plain = run(cursor_, "SELECT k, b, c, d FROM keyed WHERE k = 123");
  ASSERT_TRUE(plain.description);
  const XIOWriteResult plainBytes = writeXIOMessage(plain.description.get());
  ASSERT_TRUE(plainBytes.ok);
  EXPECT_EQ(
      hexOf(plainBytes.bytes),
      "031e000000010201000f05020000000406020000001307c601020000004c022e00000002000206020d6b0002"
      "4603020000000400024603020000000400024603020000000a00024603020000000000024603020000000b00"
      "024603020000000100024603020000000000024e000000030302000000000002460302000000010002460302"
      "0000000000024603020000000000024603020000000200020e00000004023d494e5445474552000206022d6b"
      "6579656400020e0000000500020e000000050206020d6b00022e000000020206020d6200024603020000000c"
      "00024603020000001e00024603020000001e00024603020000000000024603020000001e0002460302000000"
      "0100024603020000000100024e00000003024603020000000100024603020000000000024603020000000100"
      "024603020000000300020e00000006023d56415243484152000206022d6b6579656400020e00000005020e00"
      "0000050206020d6200022e000000020206020d63000246030200000008000246030200000008000246030200"
      "00000f00024603020000000000024603020000001600024603020000000100024603020000000000024e0000"
      "0003024603020000000100024603020000000000024603020000000000024603020000000200020e00000007"
      "0235444f55424c45000206022d6b6579656400020e00000005020e000000050206020d6300022e0000000202"
      "06020d6400024603020000000900024603020000000600024603020000000a00024603020000000000024603"
      "020000000a00024603020000000100024603020000000100024e000000030246030200000001000246030200"
      "00000000024603020000000000024603020000000200020e00000008022544415445000206022d6b65796564"
      "00020e00000005020e000000050206020d64000000");

  // A second cursor runs the translated form, so neither its names nor its description mix with
  // those of the plain query.
  QdCursor* translated = newCursor();
  auto names = Ref<Table>::adopt(new Table(2, 4));
  // The names are in capitals while the table was created in small letters. The bytes therefore
  // show whether a name came from this list or from the engine.
  const char* cells[2][4] = {{"", "KEYED", "K", "K"}, {"", "KEYED", "B", "LABEL B"}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c)
      names->setCell(r, c, Ref<Text>::adopt(new Text(cells[r][c])).get());
  auto information = Ref<Table>::adopt(new Table(1, 3));
  information->setCell(0, 0, Ref<Number>::adopt(new Number(int32_t{1})).get());
  information->setCell(0, 1, Ref<Number>::adopt(new Number(int32_t{0})).get());
  information->setCell(0, 2, names.get());
  auto text = Ref<Text>::adopt(new Text("SELECT k, b FROM keyed WHERE k = ?"));
  ASSERT_EQ(translated->prepare(15, information.get(), text.get(), nullptr, nullptr, nullptr),
            nullptr);
  // The translated text has one marker, so it needs this one-row table before it can run.
  auto key = parameterTable({{1, qbx::kSqlInteger, 10, new Number(int32_t{123})}});
  const Executed held = execute(translated, key.get());
  ASSERT_TRUE(held.description) << (held.status ? held.status->message() : "");
  const XIOWriteResult heldBytes = writeXIOMessage(held.description.get());
  ASSERT_TRUE(heldBytes.ok);
  EXPECT_EQ(
      hexOf(heldBytes.bytes),
      "031e000000010201000f05020000000206020000001307c6010200000026022e0000000200020e0000000302"
      "0d4b00024603020000000400024603020000000400024603020000000a000246030200000000000246030200"
      "00000b00024603020000000100024603020000000000024e0000000403020000000000024603020000000100"
      "024603020000000000024603020000000000024603020000000200020e00000005023d494e54454745520002"
      "0e00000006022d4b4559454400020e0000000700020e0000000800020e00000009020d4b00022e0000000202"
      "0e0000000a020d4200024603020000000c00024603020000001e00024603020000001e000246030200000000"
      "00024603020000001e00024603020000000100024603020000000100024e0000000402460302000000010002"
      "4603020000000000024603020000000100024603020000000300020e0000000b023d5641524348415200020e"
      "0000000c022d4b4559454400020e00000007020e0000000d00020e0000000e023d4c4142454c2042000000");
}

// Texts that differ only in their literals run one program of the engine, described once: the
// second statement takes the first one's description, as the same bytes, until the table changes
// under it; a translated text's names are its own each time.
TEST_F(QdCursorTest, TextsSharingAProgramShareItsDescriptionUntilTheTableChanges) {
  run(cursor_, "CREATE TABLE keyed (k INTEGER, b VARCHAR(30))");
  run(cursor_, "INSERT INTO keyed VALUES (1, 'one')");
  run(cursor_, "INSERT INTO keyed VALUES (2, 'two')");
  // Answers the second column of the only row, or a question mark when the shape is not the one
  // expected. The column count is checked because a description kept too long after the table
  // changed would give a result of the old width.
  auto firstRow = [&](int32_t columns) {
    Ref<Table> rows = fetchTable(cursor_, -1);
    if (!rows || rows->getNumRows() != 1 || rows->getNumCols() != columns) return std::string("?");
    return textOf(rows->getCell(0, 1));
  };
  Executed first = run(cursor_, "SELECT * FROM keyed WHERE k = 1");
  ASSERT_TRUE(first.description);
  // The bytes are taken now, because first is emptied further down.
  const XIOWriteResult firstBytes = writeXIOMessage(first.description.get());
  EXPECT_EQ(firstRow(2), "one");
  const Executed second = run(cursor_, "SELECT * FROM keyed WHERE k = 2");
  EXPECT_EQ(second.description.get(), first.description.get()) << "described again";
  // Drops this reference to the shared description. The bytes written next come through second
  // alone and must still equal those taken before.
  first = {};
  EXPECT_EQ(hexOf(writeXIOMessage(second.description.get()).bytes), hexOf(firstBytes.bytes));
  EXPECT_EQ(firstRow(2), "two");

  run(cursor_, "ALTER TABLE keyed ADD COLUMN c DOUBLE");
  // The same text as the first statement, so only the change to the table can make it be described
  // anew: three rows where there were two.
  const Executed widened = run(cursor_, "SELECT * FROM keyed WHERE k = 1");
  ASSERT_TRUE(widened.description);
  EXPECT_EQ(widened.description->getNumRows(), 3);
  EXPECT_EQ(textOf(widened.description->getCell(2, 1)), "c");
  EXPECT_EQ(firstRow(3), "one");

  // Two calls differ only in the label of the second column. Each call makes new Text objects, so
  // a comparison of pointers tells the two lists apart even where their words agree.
  auto namesOf = [](const char* label) {
    auto names = Ref<Table>::adopt(new Table(2, 4));
    const char* cells[2][4] = {{"", "KEYED", "K", "K"}, {"", "KEYED", "B", label}};
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 4; ++c)
        names->setCell(r, c, Ref<Text>::adopt(new Text(cells[r][c])).get());
    return names;
  };
  auto prepareNamed = [&](Table* names) {
    auto information = Ref<Table>::adopt(new Table(1, 3));
    information->setCell(0, 0, Ref<Number>::adopt(new Number(int32_t{1})).get());
    information->setCell(0, 1, Ref<Number>::adopt(new Number(int32_t{0})).get());
    information->setCell(0, 2, names);
    auto text = Ref<Text>::adopt(new Text("SELECT k, b FROM keyed WHERE k = ?"));
    return Ref<Status>::adopt(
        cursor_->prepare(15, information.get(), text.get(), nullptr, nullptr, nullptr));
  };
  auto key = parameterTable({{1, qbx::kSqlInteger, 10, new Number(int32_t{2})}});
  Ref<Table> names = namesOf("LABEL ONE");
  ASSERT_EQ(codeOf(prepareNamed(names.get())), 0u);
  const Executed firstNamed = execute(cursor_, key.get());
  ASSERT_TRUE(firstNamed.description);
  EXPECT_EQ(firstRow(2), "two");
  names = namesOf("LABEL TWO");
  ASSERT_EQ(codeOf(prepareNamed(names.get())), 0u);
  const Executed named = execute(cursor_, key.get());
  // The description is the same object as before although the names have changed, so whoever still
  // holds the earlier reference sees the new names in it.
  ASSERT_EQ(named.description.get(), firstNamed.description.get()) << "described again";
  // Each pair gives a cell of the description and the column of the names list that fills it: the
  // column name goes to 1, the label to 18, the table to 15 and the qualifier to 17. The check is
  // by address, so names kept from the first list would fail.
  for (const auto& [cell, name] : {std::pair{1, 2}, {18, 3}, {15, 1}, {17, 0}})
    for (int32_t r = 0; r < 2; ++r)
      EXPECT_EQ(named.description->getCell(r, cell), names->getCell(r, name)) << cell;
  EXPECT_EQ(firstRow(2), "two");
}
