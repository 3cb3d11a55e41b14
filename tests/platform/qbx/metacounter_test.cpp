// Meta rows and tables written by a program outside the engine (an older tool, the SQLite shell,
// a restore) while a session is connected: a meta table made without its counting triggers still
// has its later changes reach what the session keeps, as a changed type code of a file reaches
// ZV.FINDIT's kept candidates; once the triggers are there a commit of client rows moves nothing;
// a walk of the schema that could not be read is made again; grants stored in another spelling
// than a statement's hold as the engine's own.

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "enginefixture.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx {
namespace {

class MetaCounter : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount("CREATE TABLE STAFF(ID INTEGER PRIMARY KEY);");
    ASSERT_TRUE(openAccount()->addFile("STAFF", 2).ok);
    ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &shell_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(shell_);
    EngineTest::TearDown();
  }

  bool shell(const std::string& sql) {
    return sqlite3_exec(shell_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // ZV.FINDIT's type code for a file, or "error <state>".
  std::string fileType(const char* name) {
    HSTMT s = statement();
    char texts[9][32] = {};
    int32_t indicators[9] = {};
    for (int16_t k = 1; k <= 8; ++k) {
      const bool input = k == 2 || k == 3;
      if (k == 3) std::snprintf(texts[k], sizeof texts[k], "%s", name);
      indicators[k] = input ? kNts : 0;
      SQLBindParameter(s, k, input ? kParamInput : kParamOutput, kCChar, kSqlVarchar, 0, 0,
                       texts[k], sizeof texts[k], &indicators[k]);
    }
    if (SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts) != kSuccess)
      return "error " + firstState(s);
    SQLFreeStmt(s, kDrop);
    return texts[7];
  }

  // The connection behind the session's handle, whose catalog version a test reads.
  engine::Connection& session(HDBC dbc) {
    return *dynamic_cast<engine::Engine&>(*installedBackend()).connection(dbc);
  }

  sqlite3* shell_ = nullptr;
};

TEST_F(MetaCounter, AMetaTableMadeWithoutItsTriggersIsCountedFromItsMaking) {
  EXPECT_EQ(fileType("STAFF"), "2");
  // The files' table made again as a restore would, without the triggers that count its rows.
  sqlite3_stmt* made = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(shell_, "SELECT sql FROM sqlite_schema WHERE name = 'zv_files'",
                               -1, &made, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(made), SQLITE_ROW);
  const std::string create = reinterpret_cast<const char*>(sqlite3_column_text(made, 0));
  sqlite3_finalize(made);
  ASSERT_TRUE(shell("BEGIN; CREATE TEMP TABLE kept AS SELECT * FROM zv_files; DROP TABLE zv_files; " +
                    create + "; INSERT INTO zv_files SELECT * FROM kept; COMMIT"));
  EXPECT_EQ(fileType("STAFF"), "2");

  // Each later change of its rows alone, no schema moving with it.
  for (const char* type : {"1", "0"}) {
    ASSERT_TRUE(shell(std::string("UPDATE zv_files SET type_code = ") + type));
    EXPECT_EQ(fileType("STAFF"), type);
    EXPECT_EQ(fileType("STAFF"), type);
  }

  // Once a connection has made its triggers again, the counter alone tells the changes: a
  // commit of client rows leaves what the session keeps kept, where main's data version would
  // have moved.
  const HDBC later = connect();
  ASSERT_NE(later, kNullHandle);
  ASSERT_TRUE(shell("UPDATE zv_files SET type_code = 2"));
  EXPECT_EQ(fileType("STAFF"), "2");
  engine::Connection& mine = session(dbc_);
  const engine::CatalogVersion::Version kept = mine.catalog.now(mine);
  ASSERT_TRUE(shell("INSERT INTO STAFF VALUES (7)"));
  EXPECT_EQ(mine.catalog.now(mine), kept);
  EXPECT_EQ(fileType("STAFF"), "2");
}

// Refuses every read of the schema table, as another connection's lock or a want of memory
// would stop the walk of it; the version's probes read no table of it.
int refuseSchemaTable(void*, int action, const char* table, const char*, const char*,
                      const char*) {
  const bool schema = action == SQLITE_READ && table != nullptr &&
                      (sameNameIgnoringCase(table, "sqlite_master") ||
                       sameNameIgnoringCase(table, "sqlite_schema"));
  return schema ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(MetaCounter, AWalkOfTheSchemaThatFailedIsMadeAgain) {
  engine::Engine engine(EngineSettings{});
  engine::Connection c(engine, 1, 1);
  ASSERT_EQ(sqlite3_open((root() + "/ACCT/account.db").c_str(), &c.db), SQLITE_OK);
  c.countsMetaChanges = true;
  sqlite3_set_authorizer(c.db, refuseSchemaTable, nullptr);
  c.catalog.now(c);
  sqlite3_set_authorizer(c.db, nullptr, nullptr);
  // The next version walks the schema whole and finds every meta table counted, so that a
  // commit of client rows moves nothing.
  const engine::CatalogVersion::Version read = c.catalog.now(c);
  ASSERT_TRUE(shell("INSERT INTO STAFF VALUES (8)"));
  EXPECT_EQ(c.catalog.now(c), read);
}

// Grants written in another spelling than the statement's, by a tool outside the engine: names
// and privileges compare without regard to case, as the meta tables compare them.
TEST_F(MetaCounter, GrantsHoldInAnySpelling) {
  ASSERT_TRUE(openAccount()->addUser("clerk", "pw", false).ok);
  ASSERT_TRUE(openAccount()->setEnforceGrants(true).ok);
  const HDBC clerk = connect("clerk", "pw");
  ASSERT_NE(clerk, kNullHandle);
  const HSTMT s = statement(clerk);
  struct Case {
    const char* db;
    const char* table;
    const char* privilege;
    const char* column;
    const char* sql;
    const char* answer;
  } cases[] = {
      {"MAIN", "staff", "select", "", "SELECT ID FROM STAFF", "ok"},
      {"main", "Staff", "Select", "", "SELECT ID FROM \"STAFF\"", "ok"},
      {"Main", "STAFF", "update", "id", "UPDATE staff SET ID = 1 WHERE 0", "ok"},
      {"main", "STAFF", "update", "NAME", "UPDATE STAFF SET ID = 1 WHERE 0", "42000"},
      {"main", "STAFFS", "select", "", "SELECT ID FROM STAFF", "42000"},
      {"main", "staff", "insert", "", "SELECT ID FROM STAFF", "42000"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(shell(std::string("DELETE FROM zv_grants; INSERT INTO zv_grants (db, table_name, "
                                  "grantee, privilege, column_name, grantor) VALUES ('") +
                      c.db + "', '" + c.table + "', 'clerk', '" + c.privilege + "', '" +
                      c.column + "', 'admin')"));
    const RETCODE rc = exec(c.sql, s);
    EXPECT_EQ(rc == kSuccess ? "ok" : firstState(s), c.answer)
        << c.db << "." << c.table << " " << c.privilege << " " << c.column << ": " << c.sql;
  }
}

}  // namespace
}  // namespace qbx
