// The row call on the values of a live result: each storage class SQLite keeps, read into each
// C type the cursor asks for, and the column's text read after the row call has read it as a
// number.

#include <cmath>
#include <cstring>
#include <string>

#include "enginefixture.h"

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
  Read textAfter() {
    Read read;
    char buffer[32];
    read.indicator = 77;
    read.rc = SQLGetData(stmt_, 1, kCChar, buffer, sizeof buffer, &read.indicator);
    finish(read, kCChar, buffer);
    return read;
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

TEST_F(RowCallTest, ReadsEachStorageClassIntoEachCType) {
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
TEST_F(RowCallTest, ALongTextContinuesAfterTheRowCall) {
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

}  // namespace
}  // namespace qbx
