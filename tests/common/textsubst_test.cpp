#include "common/textsubst.h"

#include <gtest/gtest.h>

#include "object/ref.h"
#include "value/text.h"

namespace {

Ref<Text> text(const char* characters) { return Ref<Text>::adopt(new Text(characters)); }

TEST(TextSubstituter, Replacements) {
  struct Case {
    const char* source;
    const char* from;
    const char* to;  // nullptr: no replacement text
    const char* result;
    int32_t count;
  };
  const Case cases[] = {
      {"O'Brien's", "'", "''", "O''Brien''s", 2},
      {"aaa", "aa", "b", "ba", 1},
      {"say \"hi\"", "\"", "\"\"", "say \"\"hi\"\"", 2},
      {"nothing here", "x", "y", "nothing here", 0},
      {"whole", "whole", nullptr, "", 1},
      {"ab", "b", "bb", "abb", 1},  // inserted text is not scanned again
  };
  const TextSubstituter substituter;
  for (const Case& c : cases) {
    Ref<Text> source = text(c.source);
    Ref<Text> to = c.to ? text(c.to) : Ref<Text>();
    Text* result = nullptr;
    EXPECT_EQ(substituter.replaceAll(source.get(), text(c.from).get(), to.get(), &result), c.count)
        << c.source;
    Ref<Text> owned = Ref<Text>::adopt(result);
    ASSERT_TRUE(owned) << c.source;
    EXPECT_NE(owned.get(), source.get());
    EXPECT_STREQ(owned->chars(), c.result);
  }
}

TEST(TextSubstituter, SpecialAnswers) {
  const TextSubstituter substituter;
  Ref<Text> source = text("abc");
  Ref<Text> from = text("b");
  Text* result = reinterpret_cast<Text*>(1);
  EXPECT_EQ(substituter.replaceAll(source.get(), from.get(), nullptr, nullptr), -1);
  EXPECT_EQ(substituter.replaceAll(nullptr, from.get(), nullptr, &result), -1);
  EXPECT_EQ(result, nullptr);

  // A text that carries an error is answered as itself, without scanning.
  Ref<Text> failed = text("a'b");
  failed->setStatus(textCapTruncatedStatus());
  EXPECT_EQ(substituter.replaceAll(failed.get(), text("'").get(), nullptr, &result), 1);
  EXPECT_EQ(result, failed.get());
  result->release();

  EXPECT_EQ(substituter.replaceAll(source.get(), nullptr, nullptr, &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  EXPECT_EQ(substituter.replaceAll(source.get(), text("").get(), nullptr, &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  EXPECT_EQ(source->refCount(), 1);
}

}  // namespace
