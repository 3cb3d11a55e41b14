// The scalar functions that the golden tables cannot show: DATABASE() over a qualifier the
// client set, and nested RIGHT and INSERT, whose arguments stand twice in the output.
#include <gtest/gtest.h>

#include <string>

#include "translatefixture.h"
#include "value/number.h"

namespace translatetest {
namespace {

class ScalarFunctions : public TranslateFixture {
 protected:
  void setQualifier(const char* qualifier) {
    // The capsule keeps the value, so it is a counted one.
    auto option = Ref<Number>::adopt(new Number(int32_t{109}));
    auto value = Ref<Text>::adopt(new Text(qualifier));
    Datum* inEffect = nullptr;
    Ref<Status> set =
        Ref<Status>::adopt(capsule().setConnectOption(option.get(), value.get(), &inEffect));
    if (inEffect) inEffect->release();
    ASSERT_TRUE(!set || set->severity() < 4) << set->message();
  }
};

// The qualifier comes from the client: its quotes are doubled so that it stays one literal.
TEST_F(ScalarFunctions, DatabaseWritesTheQualifierAsOneLiteral) {
  setQualifier("it's' OR '1'='1");
  // The qualifier is also the schema of unqualified names, so the table is named with its own.
  Translation t = translate("SELECT ID FROM FIXTURE.ORDERS WHERE NOTE = {fn DATABASE()}");
  ASSERT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(t.sql(),
            "SELECT ALL \"ORDERS-ZVCORL0\".\"ID\" FROM \"ORDERS\" \"ORDERS-ZVCORL0\" WHERE ( "
            "\"ORDERS-ZVCORL0\".\"NOTE\" ) = ( 'it''s'' OR ''1''=''1' )");
  Ref<Status> prepared = prepare(t);
  EXPECT_TRUE(!prepared || prepared->severity() < 4) << prepared->message();
}

// The function nested `levels` deep in a WHERE clause, or as a select item, which the result
// description also renders.
std::string nested(const char* function, const char* rest, int levels, bool inSelectList = false) {
  std::string s = "NOTE";
  for (int i = 0; i < levels; ++i) s = std::string("{fn ") + function + "(" + s + rest + ")}";
  if (inSelectList) return "SELECT " + s + " FROM ORDERS";
  return "SELECT ID FROM ORDERS WHERE " + s + " = 'x'";
}

// Each level doubles the text: deep nesting fails at the output cap instead of running on, and
// a "?" deep inside is still found.
TEST_F(ScalarFunctions, NestedRightAndInsertFailAtTheCap) {
  for (const std::string& sql : {nested("RIGHT", ", 1", 60), nested("INSERT", ", 1, 1, 'x'", 40),
                                 nested("RIGHT", ", 1", 60, true)}) {
    Translation t = translate(sql);
    EXPECT_FALSE(t.ok()) << t.sql().substr(0, 200);
    EXPECT_STREQ(t.message().c_str(), "Text truncated.");
    EXPECT_FALSE(t.text);
  }
  Translation shallow = translate(nested("RIGHT", ", 1", 3));
  EXPECT_TRUE(shallow.ok()) << shallow.message();
  Translation marker = translate(nested("RIGHT", ", ?", 40));
  EXPECT_EQ(marker.code(), 0x4024002Bu) << marker.message();
}

}  // namespace
}  // namespace translatetest
