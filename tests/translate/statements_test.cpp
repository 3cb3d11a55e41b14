// The statement bodies that the golden tables cannot show: positioned statements on an open,
// named cursor of the capsule.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace translatetest
