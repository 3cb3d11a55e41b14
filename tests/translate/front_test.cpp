// The translator front objects: pass-through classification, the parser made once and reused
// after an error, the retry as database SQL.
#include <gtest/gtest.h>

#include "catalog/qdodict.h"
#include "translate/odbcqd.h"
#include "translatefixture.h"
#include "value/number.h"

namespace translatetest {
namespace {

// Drives SQLTranslator bare and through the fixture. One built on null pointers hands the
// statement back in both text slots and merely classifies it, so its tests need no fixture. The
// fixture's translator has no parser until its first translate call and keeps that one for later
// statements. Several out parameters start as junk such as 1 or 99, so a slot left unwritten fails
// the test.
TEST(PassThrough, ClassifiesByTheFirstWordFollowedByABlankOrTab) {
  const struct {
    const char* statement;
    // 15 for SELECT, 13 for BEGIN, otherwise -1. Line breaks before the word are skipped, but one
    // right after it does not end it: "SELECT\na" gives -1.
    int32_t kind;
  } cases[] = {
      {"   select a from t", 15}, {"\tBEGIN x", 13},        {"select* from t", -1},
      {"SELECT\na from t", -1},   {"SeLeCt\ta from t", 15}, {"\n\r BEGIN\tcall", 13},
      {"UPDATE t SET a = 1", -1},
  };
  SQLTranslator pass(nullptr, nullptr, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    auto statement = Ref<Text>::adopt(new Text(c.statement));
    Cursor* cursor = reinterpret_cast<Cursor*>(1);
    int32_t kind = 99;
    Table* info = reinterpret_cast<Table*>(1);
    Text* text = nullptr;
    Text* second = nullptr;
    EXPECT_EQ(pass.translate(statement.get(), nullptr, nullptr, 0x20, &cursor, &kind, &info, &text,
                             &second),
              nullptr);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(text, statement.get());
    EXPECT_EQ(second, statement.get());
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(info, nullptr);
    // Each output slot carries its own reference, besides the one that statement holds.
    text->release();
    second->release();
  }
}

TEST(PassThrough, WithoutAStatementHandsOutNothing) {
  SQLTranslator pass(nullptr, nullptr, 0, 0);
  int32_t kind = 7;
  Text* text = reinterpret_cast<Text*>(1);
  EXPECT_EQ(pass.translate(nullptr, nullptr, nullptr, 0, nullptr, &kind, nullptr, &text, nullptr),
            nullptr);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(text, nullptr);
}

class FrontTest : public TranslateFixture {};

TEST_F(FrontTest, KeepsItsParserAndForgetsTheLastStatementsError) {
  EXPECT_EQ(translator_->parser(), nullptr);
  Translation first = translate("SELECT , FROM t");
  QdODBCParser* parser = translator_->parser();
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(first.code(), 0x4024001Du);
  // "SELECT " fills columns 1 to 7, so the comma stands in column 8.
  EXPECT_EQ(first.message().rfind("Line 1, column 8", 0), 0u) << first.message();
  EXPECT_FALSE(first.text);
  EXPECT_FALSE(first.info);
  EXPECT_EQ(first.kind, -1);

  // The comma follows a line feed and two blanks, so a position carried over from the first
  // statement would show.
  Translation second = translate("DROP TABLE\n  ,");
  EXPECT_EQ(translator_->parser(), parser);
  EXPECT_EQ(second.code(), 0x4024001Du);
  EXPECT_EQ(second.message().rfind("Line 2, column 3", 0), 0u) << second.message();
}

TEST_F(FrontTest, RetriesAFailedStatementAsDatabaseSql) {
  reconnect(false, false);
  Number option(int32_t{3436});
  Number on(int32_t{1});
  Datum* inEffect = nullptr;
  Ref<Status>::adopt(capsule().setConnectOption(&option, &on, &inEffect));
  if (inEffect) inEffect->release();
  // Without the option in effect the statement below would fail to parse, as it does in the test
  // above.
  ASSERT_EQ(capsule().getRetryAsDatabaseSQL(), 1);

  Translation t = translate("SELECT , FROM t", 0, true);
  EXPECT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(t.kind, 21);
  EXPECT_EQ(t.sql(), "SELECT , FROM t");
  EXPECT_FALSE(t.info);
  EXPECT_FALSE(t.second);
}

}  // namespace
}  // namespace translatetest
