// Listings of the schema read through pragma tables, asked again and again on one connection:
// each answer follows every change, of this connection (committed or not) or of another.

#include "enginefixture.h"

namespace qbx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The own schema's tables, each with its row count, so that the answer depends on both the
// schema and the rows.
constexpr const char* kListing =
    "SELECT name, (SELECT count(*) FROM A) FROM pragma_table_list "
    "WHERE schema = 'main' AND name IN ('A', 'B', 'C') ORDER BY name";

class ListingCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE A(ID INTEGER PRIMARY KEY);");
  }
};

TEST_F(ListingCacheTest, AnswerFollowsChangesOfEitherConnection) {
  EXPECT_EQ(rows(kListing), (Rows{{"A", "0"}}));
  EXPECT_EQ(rows(kListing), (Rows{{"A", "0"}}));

  HDBC other = connect();
  HSTMT theirs = statement(other);
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "0"}, {"B", "0"}}));
  ASSERT_EQ(exec("INSERT INTO A VALUES (1)", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"B", "1"}}));
  ASSERT_EQ(exec("DROP TABLE B", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));

  // This connection's own changes inside a transaction, and their rollback.
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE C(ID INTEGER)"), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"C", "1"}}));
  ASSERT_EQ(exec("INSERT INTO A VALUES (2)"), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "2"}, {"C", "2"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));
}

TEST_F(ListingCacheTest, PreparedListingIsReadAgainAtEachExecute) {
  EXPECT_EQ(rows(kListing), (Rows{{"A", "0"}}));
  HSTMT mine = statement();
  ASSERT_EQ(SQLPrepare(mine, kListing, kNts), kSuccess);
  auto executed = [&] {
    EXPECT_EQ(SQLExecute(mine), kSuccess);
    int fetched = 0;
    while (SQLFetch(mine) == kSuccess) ++fetched;
    return fetched;
  };
  EXPECT_EQ(executed(), 1);
  HSTMT theirs = statement(connect());
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)", theirs), kSuccess);
  EXPECT_EQ(executed(), 2);
  EXPECT_EQ(executed(), 2);
}

}  // namespace
}  // namespace qbx
