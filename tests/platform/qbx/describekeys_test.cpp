// A key column's description (a rowid alias is never NULL and counts up by itself) follows the
// table's key through changes of this connection and of another, although describes keep what
// they learnt of each table's key.

#include "enginefixture.h"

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
