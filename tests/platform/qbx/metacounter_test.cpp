// A meta table made while a session is connected, by a program that makes no counting triggers
// (an older tool, the SQLite shell, a restore): its later changes still reach what the session
// keeps, as a changed type code of a file reaches ZV.FINDIT's kept candidates.

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "enginefixture.h"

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

  // Once a connection has made its triggers again, the counter alone tells the changes.
  const HDBC later = connect();
  ASSERT_NE(later, kNullHandle);
  ASSERT_TRUE(shell("UPDATE zv_files SET type_code = 2"));
  EXPECT_EQ(fileType("STAFF"), "2");
}

}  // namespace
}  // namespace qbx
