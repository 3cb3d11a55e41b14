// A key column's description (a rowid alias is never NULL and counts up by itself), and the
// refusal of a NULL written into a rowid alias declared NOT NULL, follow the table's key through
// changes of this connection and of another, although describes and the rewriter keep what they
// learnt of each table's key.

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"

namespace qbx {
namespace {

class DescribeKeys : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE T(ID INTEGER PRIMARY KEY, X INTEGER);");
  }
  std::pair<int32_t, int32_t> idColumn() { return firstColumnKeyShape("SELECT ID FROM T"); }
};

TEST_F(DescribeKeys, KeyOfATableRemadeByEitherConnectionIsReadAgain) {
  using Shape = std::pair<int32_t, int32_t>;
  const Shape rowidAlias{0, 1}, keyPart{1, 0};
  EXPECT_EQ(idColumn(), rowidAlias);
  EXPECT_EQ(idColumn(), rowidAlias);

  HSTMT theirs = statement(connect());
  ASSERT_EQ(exec("DROP TABLE T", theirs), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE T(ID INTEGER, X INTEGER, PRIMARY KEY(ID, X))", theirs), kSuccess);
  EXPECT_EQ(idColumn(), keyPart);

  ASSERT_EQ(exec("DROP TABLE T"), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, X INTEGER)"), kSuccess);
  EXPECT_EQ(idColumn(), rowidAlias);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// A NULL written into a rowid alias declared NOT NULL is refused, where SQLite would give it a
// new rowid: the rewriter's question about the key is kept, and follows the table through
// changes of this connection and of another, with the caches on and off.
class NotNullKeys : public EngineTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setCachesEnabled(GetParam());
    makeAccount("CREATE TABLE K(ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);");
  }
  void TearDown() override {
    setCachesEnabled(true);
    EngineTest::TearDown();
  }
  // Whether a NULL key is refused; the row is written and taken away again otherwise.
  bool refusesNull() {
    const bool refused = exec("INSERT INTO K VALUES (NULL, 1)") == kError;
    if (!refused) {
      EXPECT_EQ(exec("DELETE FROM K"), kSuccess);
    }
    return refused;
  }
};

TEST_P(NotNullKeys, TheKeyIsReadAgainWhereEitherConnectionRemadeTheTable) {
  EXPECT_TRUE(refusesNull());
  EXPECT_TRUE(refusesNull());
  HSTMT theirs = statement(connect());
  ASSERT_EQ(exec("DROP TABLE K", theirs), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE K(ID INTEGER PRIMARY KEY, X INTEGER)", theirs), kSuccess);
  EXPECT_FALSE(refusesNull());
  EXPECT_FALSE(refusesNull());
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("DROP TABLE K"), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE K(ID INTEGER NOT NULL PRIMARY KEY, X INTEGER)"), kSuccess);
  EXPECT_TRUE(refusesNull());
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_FALSE(refusesNull());
  // Inside numbered requests, as the server runs them.
  beginRequest();
  EXPECT_FALSE(refusesNull());
  ASSERT_EQ(exec("DROP TABLE K", theirs), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE K(ID INTEGER NOT NULL PRIMARY KEY, X INTEGER)", theirs), kSuccess);
  beginRequest();
  EXPECT_TRUE(refusesNull());
}

INSTANTIATE_TEST_SUITE_P(CachesOnAndOff, NotNullKeys, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Cached" : "Uncached");
                         });

}  // namespace
}  // namespace qbx
