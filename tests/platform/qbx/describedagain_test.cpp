// The number that names a held statement's description (QBXDescriptionNumber): new only where the
// program SQLite runs has another shape than the one described, never where SQLite prepared the
// program again for a value bound in its LIKE pattern or where another table changed; and a
// description that could not be made again counts as made for no request.

#include <cstdint>
#include <string>

#include "enginefixture.h"
#include "platform/qbx/interface/backend.h"

namespace qbx {
namespace {

class DescribedAgain : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), X INTEGER);"
        "CREATE INDEX T_NAME ON T (NAME);"
        "INSERT INTO T VALUES (1, 'abc', 1), (2, 'abd', 2), (3, 'xyz', 3);");
    theirs_ = statement(connect());
  }
  uint64_t numberOf(HSTMT stmt) {
    uint64_t number = 0;
    EXPECT_EQ(QBXDescriptionNumber(stmt, &number), kSuccess);
    return number;
  }
  // One request: the Execute with `pattern` bound to the first marker (none where empty), the
  // rows read to their end, and the number the description has then.
  uint64_t executed(HSTMT held, const std::string& pattern = "") {
    beginRequest();
    int32_t length = static_cast<int32_t>(pattern.size());
    if (!pattern.empty()) {
      EXPECT_EQ(SQLBindParameter(held, 1, kParamInput, kCChar, kSqlVarchar, 10, 0,
                                 const_cast<char*>(pattern.c_str()), length, &length),
                kSuccess);
    }
    EXPECT_EQ(SQLExecute(held), kSuccess);
    while (SQLFetch(held) == kSuccess) {
    }
    const uint64_t number = numberOf(held);
    SQLFreeStmt(held, kClose);
    return number;
  }
  HSTMT theirs_ = kNullHandle;
};

TEST_F(DescribedAgain, ALikePatternBoundOrWrittenKeepsOneDescriptionOverExecutes) {
  for (const char* text : {"SELECT NAME FROM T WHERE NAME LIKE 'ab%'",
                           "SELECT NAME FROM T WHERE NAME GLOB 'ab*'",
                           "SELECT NAME FROM T WHERE NAME LIKE ?"}) {
    SCOPED_TRACE(text);
    HSTMT held = statement();
    ASSERT_EQ(SQLPrepare(held, text, kNts), kSuccess);
    const uint64_t first = numberOf(held);
    for (const char* pattern : {"ab%", "x%", "ab%", "%"}) {
      EXPECT_EQ(executed(held, std::string(text).find('?') == std::string::npos ? "" : pattern),
                first);
    }
    SQLFreeStmt(held, kDrop);
  }
}

// Another connection's table made, and a column added to the table where the select list names
// its columns: the program's columns are the same, and so is the description. A column added
// where the select list is `*` gives the program another shape.
TEST_F(DescribedAgain, OnlyAnotherShapeOfTheProgramIsANewDescription) {
  HSTMT named = statement();
  HSTMT star = statement();
  ASSERT_EQ(SQLPrepare(named, "SELECT ID, NAME FROM T WHERE ID = 1", kNts), kSuccess);
  ASSERT_EQ(SQLPrepare(star, "SELECT * FROM T WHERE ID = 1", kNts), kSuccess);
  const uint64_t namedFirst = numberOf(named);
  const uint64_t starFirst = numberOf(star);
  ASSERT_EQ(exec("CREATE TABLE UNRELATED (X INTEGER)", theirs_), kSuccess);
  EXPECT_EQ(executed(named), namedFirst);
  beginRequest();
  EXPECT_EQ(numberOf(star), starFirst) << "a Describe of the held statement";
  ASSERT_EQ(exec("ALTER TABLE T ADD COLUMN Z INTEGER", theirs_), kSuccess);
  EXPECT_EQ(executed(named), namedFirst);
  const uint64_t starNow = executed(star);
  EXPECT_NE(starNow, starFirst);
  EXPECT_EQ(executed(star), starNow);
}

// The column the held statement names is dropped by another connection: in one request the
// number fails, and so does every later question of the description, never answered from the
// columns the statement had.
TEST_F(DescribedAgain, ADescriptionThatCannotBeMadeAgainIsNotCurrent) {
  HSTMT held = statement();
  ASSERT_EQ(SQLPrepare(held, "SELECT X FROM T", kNts), kSuccess);
  ASSERT_EQ(exec("ALTER TABLE T DROP COLUMN X", theirs_), kSuccess);
  beginRequest();
  uint64_t number = 0;
  EXPECT_NE(QBXDescriptionNumber(held, &number), kSuccess);
  int16_t count = 0;
  EXPECT_NE(SQLNumResultCols(held, &count), kSuccess);
  char name[32] = {};
  int16_t nameLength = 0, type = 0, scale = 0, nullable = 0;
  uint32_t precision = 0;
  const RETCODE describedColumn =
      SQLDescribeCol(held, 1, name, sizeof name, &nameLength, &type, &precision, &scale, &nullable);
  EXPECT_TRUE(describedColumn != kSuccess || std::string(name) != "X") << name;
  EXPECT_NE(QBXDescriptionNumber(held, &number), kSuccess) << "asked again in the request";
}

}  // namespace
}  // namespace qbx
