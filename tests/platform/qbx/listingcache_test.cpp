// Listings of the schema read through pragma tables, asked again and again on one connection:
// each answer follows every change, of this connection (committed or not) or of another.

#include "enginefixture.h"
#include "platform/qbx/engineimpl.h"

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

// A database whose versions cannot be read (not attached yet, or a probe refused) must not
// keep one version that a kept answer would match for ever after.
TEST(ListingCacheVersion, AVersionThatCannotBeReadNeverRepeats) {
  engine::Engine engine(EngineSettings{});
  engine::Connection c(engine, 1, 1);
  ASSERT_EQ(sqlite3_open(":memory:", &c.db), SQLITE_OK);
  const std::string later = "LATER";
  EXPECT_NE(c.listings.version(c, later), c.listings.version(c, later));

  ASSERT_EQ(sqlite3_exec(c.db, "ATTACH ':memory:' AS LATER", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto attached = c.listings.version(c, later);
  EXPECT_EQ(c.listings.version(c, later), attached);
  ASSERT_EQ(sqlite3_exec(c.db, "CREATE TABLE LATER.T(X)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(c.listings.version(c, later), attached);
}

}  // namespace
}  // namespace qbx
