// Listings of the schema read through pragma tables, asked again and again on one connection as
// the catalog's own listings: each answer follows every change, of this connection (committed,
// not yet, or rolled back) or of another; a client's text is never answered from the cache.

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The own schema's tables with their column counts.
constexpr const char* kListing =
    "SELECT name, ncol FROM pragma_table_list "
    "WHERE schema = 'main' AND name IN ('A', 'B', 'C') ORDER BY name";

class ListingCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE A(ID INTEGER PRIMARY KEY);");
  }
  // The dictionary's listings run in its scope.
  Rows listed(const char* sql = kListing) {
    CatalogListingScope own;
    return rows(sql);
  }
};

TEST_F(ListingCacheTest, AnswerFollowsChangesOfEitherConnection) {
  CatalogListingScope own;
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));

  HDBC other = connect();
  HSTMT theirs = statement(other);
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"B", "1"}}));
  ASSERT_EQ(exec("ALTER TABLE B ADD X INTEGER", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"B", "2"}}));
  ASSERT_EQ(exec("DROP TABLE B", theirs), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));

  // This connection's own changes inside a transaction, and their rollback.
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE C(ID INTEGER)"), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"C", "1"}}));
  ASSERT_EQ(exec("ALTER TABLE C ADD X INTEGER"), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}, {"C", "2"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));
}

TEST_F(ListingCacheTest, PreparedListingIsReadAgainAtEachExecute) {
  CatalogListingScope own;
  EXPECT_EQ(rows(kListing), (Rows{{"A", "1"}}));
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
  EXPECT_NE(c.catalog.now(c, later), c.catalog.now(c, later));

  ASSERT_EQ(sqlite3_exec(c.db, "ATTACH ':memory:' AS LATER", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto attached = c.catalog.now(c, later);
  EXPECT_EQ(c.catalog.now(c, later), attached);
  ASSERT_EQ(sqlite3_exec(c.db, "CREATE TABLE LATER.T(X)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(c.catalog.now(c, later), attached);
  c.catalog.clear();
}

// A rolled-back CREATE puts the schema version back, so that the next CREATE reaches the number
// the rolled-back one had: the same version must not answer the listing kept at it. Each kind
// of rollback: Transact, a handler's own savepoint undone by its failure, and a failed statement
// that SQLite rolls back.
TEST_F(ListingCacheTest, ARolledBackChangeIsNeverAnsweredAgain) {
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A", "1"}, {"B", "1"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  ASSERT_EQ(exec("CREATE TABLE C(ID INTEGER)"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A", "1"}, {"C", "1"}}));

  // The view handler makes the view, then finds it broken and rolls its savepoint back.
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  EXPECT_EQ(exec("CREATE VIEW B AS SELECT NOPE FROM A"), kError);
  EXPECT_EQ(listed(), (Rows{{"A", "1"}, {"C", "1"}}));
  ASSERT_EQ(exec("CREATE TABLE B(ID INTEGER)"), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A", "1"}, {"B", "1"}, {"C", "1"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(listed(), (Rows{{"A", "1"}, {"C", "1"}}));
}

TEST_F(ListingCacheTest, AClientTextIsNeverKept) {
  const char* random = "SELECT random() FROM pragma_table_list WHERE name = 'A'";
  const Rows first = rows(random);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(rows(random), first) << "a client's query of the pragma tables runs every time";

  // Manual commit: a row the client's listing read, then rolled back.
  const char* withData = "SELECT ID FROM A, pragma_table_list p WHERE p.name = 'A'";
  ASSERT_EQ(SQLTransact(env_, dbc_, kBegin), kSuccess);
  ASSERT_EQ(exec("INSERT INTO A VALUES (7)"), kSuccess);
  EXPECT_EQ(rows(withData), (Rows{{"7"}}));
  ASSERT_EQ(SQLTransact(env_, dbc_, kRollback), kSuccess);
  EXPECT_EQ(rows(withData), Rows{});
}

TEST_F(ListingCacheTest, TheSwitchTurnsKeepingOff) {
  const char* random = "SELECT random() FROM pragma_table_list WHERE name = 'A'";
  const Rows kept = listed(random);
  EXPECT_EQ(listed(random), kept) << "the catalog's own listing is kept";
  setCachesEnabled(false);
  EXPECT_NE(listed(random), kept);
  setCachesEnabled(true);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Another connection's commit moves this connection's catalog version when it changed a schema
// or a meta table, and only then: a commit of client rows leaves every kept answer standing.
TEST_F(ListingCacheTest, AnotherConnectionsRowsLeaveTheVersionWhereItWas) {
  auto* engine = dynamic_cast<engine::Engine*>(installedBackend());
  ASSERT_NE(engine, nullptr);
  engine::Connection& mine = *engine->connection(dbc_);
  HSTMT theirs = statement(connect());
  const auto before = mine.catalog.now(mine);
  ASSERT_EQ(exec("INSERT INTO A VALUES (5)", theirs), kSuccess);
  EXPECT_EQ(mine.catalog.now(mine), before) << "client rows only";

  ASSERT_EQ(exec("GRANT SELECT ON A TO PUBLIC", theirs), kSuccess);
  const auto granted = mine.catalog.now(mine);
  EXPECT_NE(granted, before) << "a meta row of another connection";
  ASSERT_TRUE(openAccount()->addFile("A", 2).ok);
  const auto filed = mine.catalog.now(mine);
  EXPECT_NE(filed, granted) << "a meta row of the administration tool";
  ASSERT_EQ(exec("CREATE INDEX A_ID ON A (ID)", theirs), kSuccess);
  EXPECT_NE(mine.catalog.now(mine), filed) << "a schema change";
}

}  // namespace
}  // namespace qbx
