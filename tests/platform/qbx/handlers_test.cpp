// The statements the engine carries out itself: grants with their enforcement, drops that take
// storage tables, views and dictionary rows along, qualified index statements, ALTER TABLE and
// the probe of a new view.

#include "enginefixture.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {
namespace {

// Sends GRANT, REVOKE, DROP, index, ALTER TABLE and CREATE VIEW statements through a client
// connection and compares each outcome, as a return code with its SQL state. Every test starts
// from this script plus what SetUp adds to it: a subtable, a select list, an attached schema and
// the user bob. Effects are read back either through a freshly opened account or through the
// client connection itself. Within a test the statements build on each other, so their order
// matters.
constexpr const char* kSetup =
    "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER INTEGER, NOTE VARCHAR(20));"
    "INSERT INTO ORDERS VALUES (1, 10, 'a'), (2, 20, 'b');"
    "CREATE VIEW BIG AS SELECT * FROM ORDERS WHERE ID > 1;"
    "CREATE VIEW BIGGER AS SELECT * FROM BIG;"
    "CREATE TABLE OTHER(X INTEGER);";

class HandlerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(kSetup);
    auto account = openAccount();
    ASSERT_TRUE(account->addSubtable("", "ORDERS", "LINES", SubtableKind::Association,
                                     "QTY INTEGER").ok);
    ASSERT_TRUE(account->addSelectList("ORDERS", "L1").ok);
    ASSERT_TRUE(account->createSchema("SALES", false).ok);
    LoadOptions sales;
    sales.schema = "SALES";
    ASSERT_TRUE(account->load("CREATE TABLE REGIONS(NAME TEXT PRIMARY KEY)", sales).ok);
    ASSERT_TRUE(account->addUser("bob", "pw2", false).ok);
    // The schema attached after connecting is seen only by a new connection.
    SQLFreeStmt(stmt_, kDrop);
    // The members themselves are replaced, because run() falls back to stmt_ when it gets no
    // handle.
    SQLDisconnect(dbc_);
    SQLFreeConnect(dbc_);
    dbc_ = connect();
    ASSERT_NE(dbc_, kNullHandle);
    stmt_ = statement(dbc_);
  }

  // Reads the administration tool's view of the account: a count from a query.
  std::string count(const std::string& sql) {
    // The account is opened anew for each query. The result is text, so numbers are compared as
    // strings, and several rows must be folded into one value with group_concat.
    auto account = openAccount();
    return queryText(account->database(), sql, {}, "?");
  }

  // Gives "ok" for kSuccess alone; any other code comes back with the first state of the same
  // handle, as in "-1 42000".
  std::string run(const std::string& sql, HSTMT stmt = kNullHandle) {
    HSTMT s = stmt == kNullHandle ? stmt_ : stmt;
    RETCODE rc = exec(sql, s);
    if (rc == kSuccess) return "ok";
    return std::to_string(rc) + " " + firstState(s);
  }
};

TEST_F(HandlerTest, GrantsWriteRowsAndAreEnforced) {
  ASSERT_TRUE(openAccount()->setEnforceGrants(true).ok);
  // Two privileges for two grantees make four rows. The column list belongs to UPDATE alone, so
  // the SELECT rows have an empty column_name.
  EXPECT_EQ(run("GRANT SELECT, UPDATE ( \"NOTE\" ) ON \"ORDERS\" TO \"bob\", PUBLIC"), "ok");
  EXPECT_EQ(count("SELECT group_concat(grantee || ':' || privilege || ':' || column_name || ':' "
                  "|| grantor, ' ') FROM (SELECT * FROM zv_grants ORDER BY 1, 2, 3, 4, 5)"),
            "bob:SELECT::admin bob:UPDATE:NOTE:admin PUBLIC:SELECT::admin "
            "PUBLIC:UPDATE:NOTE:admin");
  EXPECT_EQ(run("GRANT ALL PRIVILEGES ON \"OTHER\" TO \"bob\""), "ok");
  EXPECT_EQ(run("GRANT SELECT ON \"ORDERS\"_\"LINES\" TO \"bob\""), "ok");
  // ALL PRIVILEGES is stored as one row per privilege, five for the single grantee.
  EXPECT_EQ(count("SELECT count(*) FROM zv_grants WHERE table_name = 'OTHER'"), "5");

  HDBC bob = connect("bob", "pw2");
  ASSERT_NE(bob, kNullHandle);
  HSTMT b = statement(bob);
  EXPECT_EQ(run("SELECT * FROM ORDERS", b), "ok");
  EXPECT_EQ(run("SELECT * FROM \"ORDERS\"_\"LINES\"", b), "ok");
  EXPECT_EQ(run("SELECT * FROM OTHER", b), "ok");
  EXPECT_EQ(run("UPDATE ORDERS SET NOTE = 'n' WHERE ID = 1", b), "ok");
  // The UPDATE grant names only NOTE, so the same row that took a new NOTE above refuses a new
  // CUSTOMER.
  EXPECT_EQ(run("UPDATE ORDERS SET CUSTOMER = 1 WHERE ID = 1", b), "-1 42000");
  EXPECT_EQ(run("DELETE FROM ORDERS", b), "-1 42000");
  EXPECT_EQ(run("GRANT DELETE ON ORDERS TO \"bob\"", b), "-1 42000");
  // PUBLIC does hold SELECT here, but from admin; bob's attempt to revoke it answers 01006 instead
  // of 42000.
  EXPECT_EQ(run("REVOKE SELECT ON ORDERS FROM PUBLIC", b), "-1 01006");

  // Another connection's REVOKE reaches bob's cache through the data version.
  EXPECT_EQ(run("REVOKE SELECT, UPDATE ON \"ORDERS\" FROM \"bob\", PUBLIC CASCADE"), "ok");
  // Runs on the handle opened before the REVOKE, without reconnecting.
  EXPECT_EQ(run("SELECT * FROM ORDERS", b), "-1 42000");
  // Revoking what the grantee never held succeeds.
  EXPECT_EQ(run("REVOKE DELETE ON ORDERS FROM \"nobody\""), "ok");
  EXPECT_EQ(run("GRANT SELECT ON NOSUCH TO \"bob\""), "-1 S0002");
  // A dictionary table is reported like a missing one, whereas dropping it answers 42000.
  EXPECT_EQ(run("GRANT SELECT ON zv_users TO \"bob\""), "-1 S0002");
  EXPECT_EQ(run("GRANT SELECT ON ORDERS TO"), "-1 37000");
  EXPECT_EQ(run("GRANT SELECT ON \"SALES\".\"REGIONS\" TO \"bob\""), "ok");
  EXPECT_EQ(count("SELECT db FROM zv_grants WHERE table_name = 'REGIONS'"), "SALES");
}

TEST_F(HandlerTest, DropTakesStorageTablesViewsAndDictionaryRowsAlong) {
  // Puts a row in zv_grants, so that the zero expected after the drop proves something.
  EXPECT_EQ(run("GRANT SELECT ON ORDERS TO PUBLIC"), "ok");
  EXPECT_EQ(run("DROP TABLE \"ORDERS\" RESTRICT"), "-1 S1000");
  EXPECT_EQ(run("DROP TABLE \"ORDERS\"_\"LINES\""), "-1 42000");  // the administrator's
  EXPECT_EQ(run("DROP VIEW \"BIG\" RESTRICT"), "-1 S1000");
  // BIGGER reads BIG, so RESTRICT refuses, and both views must still be there.
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name IN ('BIG', 'BIGGER')"), "2");
  EXPECT_EQ(run("DROP TABLE \"ORDERS\" CASCADE"), "ok");
  // The ^ makes the underscore literal; a bare _ in LIKE matches any character.
  EXPECT_EQ(count("SELECT group_concat(name) FROM sqlite_schema WHERE type IN ('table', 'view') "
                  "AND name NOT LIKE 'zv^_%' ESCAPE '^'"),
            "OTHER");
  // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM zv_subtables) + (SELECT count(*) FROM "
                  "zv_select_lists) + (SELECT count(*) FROM zv_grants)"),
            "0");
  // Nothing broken is left behind to fail a later change.
  EXPECT_EQ(run("ALTER TABLE \"OTHER\" DROP \"X\" CASCADE"), "-1 S1000");  // its only column
  // With Y added, X is no longer the only column and the next DROP can succeed.
  EXPECT_EQ(run("ALTER TABLE \"OTHER\" ADD \"Y\" INTEGER"), "ok");
  EXPECT_EQ(run("ALTER TABLE \"OTHER\" DROP \"X\" RESTRICT"), "ok");
  EXPECT_EQ(run("DROP TABLE \"zv_users\""), "-1 42000");
  EXPECT_EQ(run("DROP TABLE \"NOSUCH\""), "-1 S0002");
}

TEST_F(HandlerTest, IndexesOfOtherSchemas) {
  EXPECT_EQ(run("CREATE INDEX \"BY_NAME\" ON \"SALES\".\"REGIONS\" ( \"NAME\" DESC )"), "ok");
  EXPECT_EQ(run("CREATE INDEX \"BY_NOTE\" ON \"ORDERS\" ( \"NOTE\" ASC )"), "ok");
  // BY_NAME and the index SQLite makes itself for the TEXT primary key; the latter is the 1 left
  // after the drop. ORDERS has none of its own, since its INTEGER PRIMARY KEY is the rowid.
  EXPECT_EQ(rows("SELECT count(*) FROM pragma_index_list('REGIONS', 'SALES')")[0][0], "2");
  // The qualifier is the index's table: BY_NAME exists, but on REGIONS.
  EXPECT_EQ(run("DROP INDEX \"ORDERS\".\"BY_NAME\""), "-1 S0012");
  EXPECT_EQ(run("DROP INDEX \"REGIONS\".\"BY_NAME\""), "ok");
  EXPECT_EQ(run("DROP INDEX \"ACCT\".\"ORDERS\".\"BY_NOTE\""), "ok");
  EXPECT_EQ(rows("SELECT count(*) FROM pragma_index_list('REGIONS', 'SALES')")[0][0], "1");
  EXPECT_EQ(rows("SELECT count(*) FROM pragma_index_list('ORDERS', 'main')")[0][0], "0");
}

TEST_F(HandlerTest, AlterTableAddsSeveralColumnsWholeOrNot) {
  EXPECT_EQ(run("ALTER TABLE \"OTHER\" ADD ( \"A\" INTEGER, \"B\" VARCHAR ( 10 ) )"), "ok");
  // C alone would be fine, but A exists already; the column list below shows that C was not added
  // either.
  EXPECT_EQ(run("ALTER TABLE \"OTHER\" ADD ( \"C\" INTEGER, \"A\" INTEGER )"), "-1 S0021");
  EXPECT_EQ(rows("SELECT group_concat(name) FROM pragma_table_info('OTHER')")[0][0], "X,A,B");
  EXPECT_EQ(run("ALTER TABLE \"ORDERS\" RENAME TO \"zv_mine\""), "-1 42000");
  EXPECT_EQ(run("ALTER TABLE \"ORDERS\" RENAME TO \"SALES_ORDERS\""), "ok");
  // The subtable's storage table is named after its parent, so the rename must carry it along.
  EXPECT_EQ(count("SELECT group_concat(name) FROM sqlite_schema WHERE name LIKE 'SALES^_%' "
                  "ESCAPE '^' AND type = 'table'"),
            "SALES_ORDERS,SALES_ORDERS@LINES");
  // A missing row in either table would make the whole concatenation NULL.
  EXPECT_EQ(count("SELECT (SELECT table_name FROM zv_subtables) || ' ' || (SELECT table_name "
                  "FROM zv_select_lists)"),
            "SALES_ORDERS SALES_ORDERS");
}

// SQLite accepts a view over missing tables or columns and fails only when it is read, so these
// errors have to come from probing the view at creation. V1 names two columns for a SELECT that
// yields one.
TEST_F(HandlerTest, ANewViewIsProbed) {
  struct Case {
    const char* sql;
    const char* outcome;
  } cases[] = {
      {"CREATE VIEW \"V1\" ( \"A\", \"B\" ) AS SELECT \"ID\" FROM \"ORDERS\"", "-1 21S02"},
      {"CREATE VIEW \"V2\" AS SELECT \"NOPE\" FROM \"ORDERS\"", "-1 S0022"},
      {"CREATE VIEW \"V3\" AS SELECT * FROM \"MISSING\"", "-1 S0002"},
      {"CREATE VIEW \"V4\" AS SELECT * FROM \"SALES\".\"REGIONS\"", "-1 S1C00"},
      {"CREATE VIEW \"V5\" ( \"A\" ) AS SELECT \"ID\" FROM \"ORDERS\"", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.sql), c.outcome) << c.sql;
  // V_ matches V and exactly one more character, so a refused view left behind would show up
  // beside V5.
  EXPECT_EQ(count("SELECT group_concat(name) FROM sqlite_schema WHERE name LIKE 'V_'"), "V5");
}

}  // namespace
}  // namespace qbx
