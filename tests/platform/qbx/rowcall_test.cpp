// The row call on the values of a live result: each storage class SQLite keeps, read into each
// C type the cursor asks for, and the column's text read after the row call has read it as a
// number; both through the column's value object, as a connection without a mutex reads it, and
// through the column calls, as one with a mutex must.

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "enginefixture.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {
namespace {

// One untyped column, so that every value keeps the storage class it was written with.
constexpr const char* kSetup =
    "CREATE TABLE V(K INTEGER PRIMARY KEY, A);"
    "INSERT INTO V VALUES (1, 42), (2, -7000000000), (3, 2.5), (4, 'text'), (5, '17'),"
    " (6, x'00FF10'), (7, NULL), (8, ''), (9, ' 8 ');";

// What one read answered: the return code, the first state when it was not plain success, the
// indicator, and the value (a number as text, or the characters).
struct Read {
  RETCODE rc = kSuccess;
  std::string state;
  int32_t indicator = 0;
  std::string value;
  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& read) {
  return out << "rc " << read.rc << " state '" << read.state << "' indicator " << read.indicator
             << " value '" << read.value << "'";
}

struct Case {
  int key;
  Read asLong;
  Read asDouble;
  Read asText;
};

constexpr int32_t kNull = kNullData;

const Case kCases[] = {
    {1, {kSuccess, "", 4, "42"}, {kSuccess, "", 8, "42"}, {kSuccess, "", 2, "42"}},
    {2,
     {kSuccessWithInfo, "22003", 4, "-2147483648"},
     {kSuccess, "", 8, "-7e+09"},
     {kSuccess, "", 11, "-7000000000"}},
    {3, {kSuccess, "", 4, "2"}, {kSuccess, "", 8, "2.5"}, {kSuccess, "", 3, "2.5"}},
    {4, {kError, "22005", 77, ""}, {kError, "22005", 77, ""}, {kSuccess, "", 4, "text"}},
    {5, {kSuccess, "", 4, "17"}, {kSuccess, "", 8, "17"}, {kSuccess, "", 2, "17"}},
    {6, {kError, "22005", 77, ""}, {kError, "22005", 77, ""}, {kSuccess, "", 6, "00FF10"}},
    {7, {kSuccess, "", kNull, ""}, {kSuccess, "", kNull, ""}, {kSuccess, "", kNull, ""}},
    {8, {kError, "22005", 77, ""}, {kError, "22005", 77, ""}, {kSuccess, "", 0, ""}},
    {9, {kSuccess, "", 4, "8"}, {kSuccess, "", 8, "8"}, {kSuccess, "", 3, " 8 "}},
};

class RowCallTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(kSetup);
  }

  engine::Connection& connection() {
    return *static_cast<engine::Engine*>(installedBackend())->connection(dbc_);
  }
  void readValueObjects(bool yes) { connection().valueObjectsReadable = yes; }

  // Positions a new result on row `key` and reads its one column with the row call.
  Read rowCall(int key, int16_t cType) {
    Read read;
    if (exec("SELECT A FROM V WHERE K = " + std::to_string(key)) != kSuccess) {
      read.state = "no result";
      return read;
    }
    char buffer[32];
    std::memset(buffer, 0x55, sizeof buffer);
    read.indicator = 77;
    const ColumnTarget target{cType, buffer, sizeof buffer, &read.indicator};
    int16_t done = 0;
    read.rc = QBXFetchRow(stmt_, 1, &target, &done);
    finish(read, cType, buffer);
    return read;
  }

  // The column's characters, read after whatever the row call read.
  Read textAfter(int16_t column = 1) {
    Read read;
    char buffer[32];
    read.indicator = 77;
    read.rc = SQLGetData(stmt_, column, kCChar, buffer, sizeof buffer, &read.indicator);
    finish(read, kCChar, buffer);
    return read;
  }

  // Every row of the result as a fetch loop reads it: the row call with the value as a long, a
  // double, characters that fit and characters that do not (the row stops at the first column
  // answered otherwise than plain success), then the rest of the last and the characters of the
  // first, whatever the row call read; and the answer after the last row.
  std::vector<Read> fetchLoop() {
    std::vector<Read> reads;
    int32_t a = 0;
    double b = 0;
    char c[32];
    char d[3];
    int32_t indicators[4] = {};
    const ColumnTarget targets[] = {{kCLong, &a, sizeof a, &indicators[0]},
                                    {kCDouble, &b, sizeof b, &indicators[1]},
                                    {kCChar, c, sizeof c, &indicators[2]},
                                    {kCChar, d, sizeof d, &indicators[3]}};
    for (size_t row = 0; row <= std::size(kCases); ++row) {
      std::memset(c, 0, sizeof c);
      std::memset(d, 0, sizeof d);
      int16_t done = 0;
      Read call;
      call.rc = QBXFetchRow(stmt_, 4, targets, &done);
      if (call.rc != kSuccess) call.state = firstState(stmt_);
      call.indicator = done;
      reads.push_back(call);
      if (call.rc == kNoData) break;
      reads.push_back({kSuccess, "", indicators[0], std::to_string(a)});
      reads.push_back({kSuccess, "", indicators[1], std::to_string(b)});
      reads.push_back({kSuccess, "", indicators[2], c});
      reads.push_back({kSuccess, "", indicators[3], std::string(d, strnlen(d, sizeof d))});
      Read rest = textAfter(4);
      rest.value += "|" + textAfter(1).value;
      reads.push_back(rest);
    }
    return reads;
  }

 private:
  void finish(Read& read, int16_t cType, const char* buffer) {
    if (read.rc != kSuccess) read.state = firstState(stmt_);
    if ((read.rc != kSuccess && read.rc != kSuccessWithInfo) || read.indicator == kNullData) return;
    if (cType == kCChar) {
      read.value = buffer;
    } else if (cType == kCLong) {
      int32_t value = 0;
      std::memcpy(&value, buffer, sizeof value);
      read.value = std::to_string(value);
    } else {
      double value = 0;
      std::memcpy(&value, buffer, sizeof value);
      char text[32];
      std::snprintf(text, sizeof text, "%g", value);
      read.value = text;
    }
  }
};

// The engine's connections have no mutex, so their rows are read through the value objects; a
// connection with one is read through the column calls.
TEST_F(RowCallTest, ValueObjectsAreReadOnlyWithoutAMutex) {
  EXPECT_TRUE(connection().valueObjectsReadable);
  const std::string file = root() + "/ACCT/account.db";
  for (const auto& [mode, readable] : {std::pair{SQLITE_OPEN_NOMUTEX, true},
                                       std::pair{SQLITE_OPEN_FULLMUTEX, false}}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | mode, nullptr),
              SQLITE_OK);
    EXPECT_EQ(unprotectedValuesReadable(db), readable) << "open mode " << mode;
    sqlite3_close_v2(db);
  }
}

TEST_F(RowCallTest, BothWaysReadTheSameRows) {
  constexpr const char* kQuery = "SELECT A, A, A, A FROM V ORDER BY K";
  readValueObjects(true);
  ASSERT_EQ(exec(kQuery), kSuccess);
  const std::vector<Read> objects = fetchLoop();
  readValueObjects(false);
  ASSERT_EQ(exec(kQuery), kSuccess);
  const std::vector<Read> calls = fetchLoop();
  EXPECT_EQ(objects.size(), std::size(kCases) * 6 + 1);
  EXPECT_EQ(objects, calls);
}

// Each way alone, against the expected answers.
class RowCallEachWay : public RowCallTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RowCallTest::SetUp();
    readValueObjects(GetParam());
  }
};

TEST_P(RowCallEachWay, ReadsEachStorageClassIntoEachCType) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("row " + std::to_string(c.key));
    EXPECT_EQ(rowCall(c.key, kCLong), c.asLong) << "as a long";
    if (c.asLong.rc != kError) {
      EXPECT_EQ(textAfter(), c.asText) << "the text after the long";
    }
    EXPECT_EQ(rowCall(c.key, kCDouble), c.asDouble) << "as a double";
    if (c.asDouble.rc != kError) {
      EXPECT_EQ(textAfter(), c.asText) << "the text after the double";
    }
    EXPECT_EQ(rowCall(c.key, kCChar), c.asText) << "as characters";
  }
}

// A text longer than its buffer is cut by the row call and continued by SQLGetData, as a text
// read by SQLGetData alone would be.
TEST_P(RowCallEachWay, ALongTextContinuesAfterTheRowCall) {
  ASSERT_EQ(exec("SELECT 'abcdefghij' FROM V WHERE K = 1"), kSuccess);
  char buffer[5];
  int32_t indicator = 0;
  const ColumnTarget target{kCChar, buffer, sizeof buffer, &indicator};
  int16_t done = 0;
  ASSERT_EQ(QBXFetchRow(stmt_, 1, &target, &done), kSuccessWithInfo);
  EXPECT_EQ(firstState(stmt_), "01004");
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(indicator, 10);
  char rest[16];
  ASSERT_EQ(SQLGetData(stmt_, 1, kCChar, rest, sizeof rest, &indicator), kSuccess);
  EXPECT_STREQ(rest, "efghij");
  EXPECT_EQ(indicator, 6);
}

INSTANTIATE_TEST_SUITE_P(Ways, RowCallEachWay, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ValueObjects" : "ColumnCalls";
                         });

}  // namespace
}  // namespace qbx
