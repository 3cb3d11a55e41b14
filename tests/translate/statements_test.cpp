// The statement bodies that the golden tables cannot show: positioned statements on an open,
// named cursor of the capsule, and type names mapped through a type-information table whose
// names differ from the ODBC ones.
#include <gtest/gtest.h>

#include <fstream>

#include "translatefixture.h"

namespace translatetest {
namespace {

class PositionedStatements : public TranslateFixture {
 protected:
  // A cursor of the capsule named C1.
  Cursor* openNamedCursor() {
    uint32_t number = 0;
    Ref<Status>::adopt(capsule().allocateCursor(&number));
    Cursor* cursor = nullptr;
    Ref<Status>::adopt(capsule().getCursor(number, &cursor));
    if (!cursor) return nullptr;
    // The cursor keeps the name, so it is a counted one.
    auto name = Ref<Text>::adopt(new Text("C1"));
    Ref<Status> named = Ref<Status>::adopt(cursor->setCursorName(name.get()));
    EXPECT_TRUE(!named || named->severity() < 4);
    return cursor;
  }
};

TEST_F(PositionedStatements, EndWithTheCursorsOwnSuffixAndHandItBack) {
  Cursor* cursor = openNamedCursor();
  ASSERT_NE(cursor, nullptr);
  struct Case {
    const char* sql;
    const char* text;
    int32_t kind;
  } cases[] = {
      {"DELETE FROM ORDERS WHERE CURRENT OF C1", "DELETE FROM \"ORDERS\" WHERE CURRENT OF C1", 5},
      {"UPDATE ORDERS SET NOTE = ?, ID = ID + 1 WHERE CURRENT OF C1",
       "UPDATE \"ORDERS\" SET \"NOTE\" = ?, \"ID\" = ( \"ID\" ) + ( 1 ) WHERE CURRENT OF C1", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Translation t = translate(c.sql);
    ASSERT_TRUE(t.ok()) << t.message();
    EXPECT_EQ(t.sql(), c.text);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.positionedCursor, cursor);
  }
  // Another name still finds no cursor, and the statement hands none back.
  Translation other = translate("DELETE FROM ORDERS WHERE CURRENT OF C2");
  EXPECT_EQ(other.code(), 0x40240005u) << other.message();
  EXPECT_EQ(other.positionedCursor, nullptr);
}

// The shipped type table writes every type under its own name, so it cannot tell a mapped name
// from the word as written. This one renames INTEGER and VARCHAR, leaves CHAR unnamed, keeps
// VARCHAR away from the row its type number points at and has no DATE row.
class MappedTypeNames : public TranslateFixture {
 protected:
  void SetUp() override {
    TranslateFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream types("typeinfo.zvs", std::ios::trunc);
    types << R"("CHAR", 1, 254, , , , 1, 1, 3, , 0, , "CHAR", , , , ;
"NUMERIC", 2, 15, , , , 1, 0, 2, 0, 0, 0, "NUMERIC", 0, 15, "NUMERIC", "NUMERIC";
"DECIMAL", 3, 15, , , , 1, 0, 2, 0, 0, 0, "DECIMAL", 0, 15, "DECIMAL", "DECIMAL";
"INTEGER", 4, 10, , , , 1, 0, 2, 0, 0, 0, "INTEGER", 0, 0, "INT4", "NUMBER";
"VARCHAR", 12, 65535, , , , 1, 1, 3, , 0, , "VARCHAR", , , "TEXTLINE", "STRING")";
  }
};

TEST_F(MappedTypeNames, ColumnDefinitionsAndCastsWriteTheDatabaseNames) {
  const std::string create =
      "CREATE TABLE t (a integer, b varchar, c char, d varchar(5), e \"integer\")";
  Translation mapped = translate(create);
  ASSERT_TRUE(mapped.ok()) << mapped.message();
  EXPECT_EQ(mapped.sql(),
            "CREATE TABLE \"t\" ( \"a\" INT4 NOT NULL PRIMARY KEY, \"b\" TEXTLINE, \"c\" CHAR, "
            "\"d\" VARCHAR ( 5 ), \"e\" \"integer\" )");
  Translation unmapped = translate(create, 0x40);
  ASSERT_TRUE(unmapped.ok()) << unmapped.message();
  EXPECT_EQ(unmapped.sql(),
            "CREATE TABLE \"t\" ( \"a\" INTEGER NOT NULL PRIMARY KEY, \"b\" VARCHAR, \"c\" CHAR, "
            "\"d\" VARCHAR ( 5 ), \"e\" \"integer\" )");

  Translation casts = translate(
      "SELECT {fn CONVERT(ID, SQL_INTEGER)}, {fn CONVERT(NOTE, SQL_VARCHAR)}, "
      "{fn CONVERT(ID, SQL_CHAR)} FROM ORDERS o");
  ASSERT_TRUE(casts.ok()) << casts.message();
  EXPECT_EQ(casts.sql(),
            "SELECT ALL CAST ( \"o\".\"ID\" AS NUMBER ), CAST ( \"o\".\"NOTE\" AS STRING ), "
            "CAST ( \"o\".\"ID\" AS CHAR ) FROM \"ORDERS\" \"o\"");
  Translation noRow = translate("SELECT {fn CONVERT(ID, SQL_DATE)} FROM ORDERS");
  EXPECT_EQ(noRow.code(), 0x40240024u) << noRow.message();
}

}  // namespace
}  // namespace translatetest
