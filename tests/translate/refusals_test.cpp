// A statement the parser refuses before it parses (at its making or at its reset) and what that
// leaves to the next statement on the same translator: the next one, naming a table, is
// translated as on a translator of its own.
#include <gtest/gtest.h>

#include <string>

#include "catalog/qdodict.h"
#include "translate/odbcqd.h"
#include "translatefixture.h"

namespace translatetest {
namespace {

constexpr uint32_t kTextTruncated = 0x4002000A;

// One character past the longest statement the parser takes.
std::string overlong() { return "SELECT '" + std::string(63929, 'a') + "' FROM ORDERS"; }

class RefusalsTest : public TranslateFixture {
 protected:
  // The statement in a text of its own storage, as a client may send it (longer than texts
  // built from characters may be), translated with the given dictionary or none.
  Translation translateAsSent(const std::string& sql, QdODBCDict* dictionary) {
    Translation t;
    auto statement = Ref<Text>::adopt(new Text(static_cast<uint32_t>(sql.size()) + 1));
    statement->set(sql.c_str(), static_cast<uint32_t>(sql.size()));
    Table* info = nullptr;
    Text* text = nullptr;
    t.status = Ref<Status>::adopt(translator_->translate(statement.get(), &capsule(), dictionary,
                                                         0, &t.positionedCursor, &t.kind, &info,
                                                         &text, nullptr));
    t.info = Ref<Table>::adopt(info);
    t.text = Ref<Text>::adopt(text);
    return t;
  }

  // The statement on a translator that has seen nothing before it.
  std::string freshTranslation(const std::string& sql) {
    auto kept = std::move(translator_);
    translator_ = std::make_unique<ODBCSQLTranslator>(syntax_.get(), nullptr, 0, 0);
    Translation t = translate(sql);
    translator_ = std::move(kept);
    EXPECT_TRUE(t.ok()) << t.message();
    return t.sql();
  }
};

TEST_F(RefusalsTest, ARefusedStatementLeavesTheParserWholeForTheNext) {
  const std::string plain = "SELECT COUNT(*) FROM ORDERS";
  const std::string named = "SELECT o.ID, NOTE FROM ORDERS o WHERE o.ID = 1";
  struct Case {
    const char* name;
    bool earlierStatement;  // a translated statement first, so that the refusal is a reset's
    bool withoutDictionary;
    std::string refused;
    uint32_t code;
  };
  const Case cases[] = {
      {"too long, first", false, false, overlong(), kTextTruncated},
      {"too long, after another", true, false, overlong(), kTextTruncated},
      {"no dictionary, first", false, true, plain, 0},
  };
  const std::string expectedPlain = freshTranslation(plain);
  const std::string expectedNamed = freshTranslation(named);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    translator_ = std::make_unique<ODBCSQLTranslator>(syntax_.get(), nullptr, 0, 0);
    if (c.earlierStatement) {
      ASSERT_TRUE(translate(named).ok());
    }
    Translation refused = translateAsSent(c.refused, c.withoutDictionary ? nullptr : &dict());
    EXPECT_FALSE(refused.ok());
    if (c.code) {
      EXPECT_EQ(refused.code(), c.code) << refused.message();
    }
    EXPECT_FALSE(refused.text);

    Translation next = translate(plain);
    EXPECT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(next.sql(), expectedPlain);
    Translation after = translate(named);
    EXPECT_TRUE(after.ok()) << after.message();
    EXPECT_EQ(after.sql(), expectedNamed);
  }
}

}  // namespace
}  // namespace translatetest
