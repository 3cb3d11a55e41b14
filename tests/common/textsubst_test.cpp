/*
 * Exercises TextSubstituter, which replaces substrings by a single from/to pair, by a table of
 * pairs, or throughout a value with nested tables. Each method returns a count, or -1 when the
 * source is null, and hands its answer through an out pointer. That answer carries a reference of
 * its own even when it is the source object itself, so the tests either adopt it into a Ref or
 * call release() on it.
 */
#include "common/textsubst.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "object/ref.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// The returned Ref is the sole owner, so a text created inside a call's arguments lives until that
// whole statement ends.
Ref<Text> text(const char* characters) { return Ref<Text>::adopt(new Text(characters)); }

TEST(TextSubstituter, Replacements) {
  struct Case {
    const char* source;
    const char* from;
    const char* to;  // nullptr: no replacement text
    const char* result;
    int32_t count;
  };
  // The scan runs left to right without overlap: in "aaa" the match for "aa" takes the first two
  // characters and leaves one "a" that cannot match, hence "ba" and 1.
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
    // Even a scan without a match, as for "nothing here", answers with a new object.
    EXPECT_NE(owned.get(), source.get());
    EXPECT_STREQ(owned->chars(), c.result);
  }
}

TEST(TextSubstituter, SpecialAnswers) {
  const TextSubstituter substituter;
  Ref<Text> source = text("abc");
  Ref<Text> from = text("b");
  // Starts as a bogus non-null pointer, so the null check below proves that the call wrote to it.
  Text* result = reinterpret_cast<Text*>(1);
  EXPECT_EQ(substituter.replaceAll(source.get(), from.get(), nullptr, nullptr), -1);
  EXPECT_EQ(substituter.replaceAll(nullptr, from.get(), nullptr, &result), -1);
  EXPECT_EQ(result, nullptr);

  // A text that carries an error is answered as itself, without scanning.
  Ref<Text> failed = text("a'b");
  failed->setStatus(textCapTruncatedStatus());
  // A real scan would count 1 here as well; the pointer comparison is what shows that the text
  // itself came back.
  EXPECT_EQ(substituter.replaceAll(failed.get(), text("'").get(), nullptr, &result), 1);
  EXPECT_EQ(result, failed.get());
  result->release();

  EXPECT_EQ(substituter.replaceAll(source.get(), nullptr, nullptr, &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  EXPECT_EQ(substituter.replaceAll(source.get(), text("").get(), nullptr, &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  // One reference left means that each answer that was the source added exactly one, which
  // release() gave back.
  EXPECT_EQ(source->refCount(), 1);
}

// A table of (from, to) pairs with the columns named "from" and "to"; a null "to" leaves the
// cell empty.
Ref<Table> pairs(std::initializer_list<std::pair<const char*, const char*>> rows) {
  Ref<Table> table = Ref<Table>::adopt(new Table(static_cast<int32_t>(rows.size()), 2));
  // replaceByTable needs the column names: the unnamed table further down yields no replacements.
  table->setColumnName(0, "from");
  table->setColumnName(1, "to");
  int32_t row = 0;
  for (const auto& [from, to] : rows) {
    table->setCell(row, 0, from);
    table->setCell(row++, 1, to);
  }
  return table;
}

TEST(TextSubstituter, ReplacementsByTable) {
  struct Case {
    const char* source;
    const char* result;
    int32_t count;
  };
  // One scan: at each position the first row whose text begins there wins, and what replaced
  // it is not scanned again; a row without a "from" text takes no part.
  Ref<Table> table = pairs({{"'", "''"}, {"ab", "x"}, {"a", "y"}, {"\"", nullptr}, {nullptr, "z"}});
  // Row order matters: in "aab" position 0 fits only "a" and gives "y", then position 1 fits "ab"
  // first and gives "x". With "a" listed before "ab" the result would be "yyb".
  const Case cases[] = {
      {"O'Brien", "O''Brien", 1},
      {"aab", "yx", 2},
      {"do \"b\"", "do b", 2},
      {"none", "none", 0},
      {"", "", 0},
  };
  const TextSubstituter substituter;
  for (const Case& c : cases) {
    Text* result = nullptr;
    EXPECT_EQ(substituter.replaceByTable(text(c.source).get(), table.get(), &result), c.count)
        << c.source;
    Ref<Text> owned = Ref<Text>::adopt(result);
    ASSERT_TRUE(owned);
    EXPECT_STREQ(owned->chars(), c.result);
  }

  // Without a "from" column, or without a table, the source itself.
  Ref<Text> source = text("abc");
  Ref<Table> unnamed = Ref<Table>::adopt(new Table(1, 2));
  Text* result = nullptr;
  EXPECT_EQ(substituter.replaceByTable(source.get(), unnamed.get(), &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  EXPECT_EQ(substituter.replaceByTable(source.get(), nullptr, &result), 0);
  EXPECT_EQ(result, source.get());
  result->release();
  EXPECT_EQ(substituter.replaceByTable(nullptr, table.get(), &result), -1);
  EXPECT_EQ(result, nullptr);
}

TEST(TextSubstituter, ReplacementsInValues) {
  const TextSubstituter substituter;
  Ref<Table> table = pairs({{"'", "''"}});
  Ref<Table> nested = Ref<Table>::adopt(new Table(1, 1));
  nested->setCell(0, 0, "it's");
  Ref<Table> value = Ref<Table>::adopt(new Table(2, 2));
  value->setCell(0, 0, "a'b'c");
  value->setCell(0, 1, int32_t{7});
  value->setCell(1, 0, nested.get());

  Datum* result = nullptr;
  // Two quotes in "a'b'c" and one in the nested "it's" make 3, so the count spans both levels.
  EXPECT_EQ(substituter.replaceInValue(value.get(), table.get(), &result), 3);
  Ref<Datum> owned = Ref<Datum>::adopt(result);
  ASSERT_TRUE(owned && owned->isKindOf(AbsTable::desc()));
  const auto& replaced = static_cast<const AbsTable&>(*owned);
  EXPECT_NE(&replaced, value.get());
  EXPECT_EQ(replaced.getNumRows(), 2);
  EXPECT_EQ(replaced.getNumCols(), 2);
  EXPECT_STREQ(static_cast<const Text*>(replaced.getCell(0, 0))->chars(), "a''b''c");
  EXPECT_EQ(replaced.getCell(0, 1), value->getCell(0, 1));  // any other value as itself
  EXPECT_TRUE(replaced.getCell(1, 1)->isNil());
  const auto* replacedNested = static_cast<const AbsTable*>(replaced.getCell(1, 0));
  EXPECT_STREQ(static_cast<const Text*>(replacedNested->getCell(0, 0))->chars(), "it''s");
  // The nested table is copied rather than edited in place, so the caller's data keeps its single
  // quote.
  EXPECT_STREQ(static_cast<const Text*>(nested->getCell(0, 0))->chars(), "it's");

  Ref<Number> number = Ref<Number>::adopt(new Number(int32_t{5}));
  // Overwriting result loses nothing, because owned already holds the earlier reference.
  EXPECT_EQ(substituter.replaceInValue(number.get(), table.get(), &result), 0);
  EXPECT_EQ(result, number.get());
  result->release();
  EXPECT_EQ(substituter.replaceInValue(nullptr, table.get(), &result), -1);
  EXPECT_EQ(substituter.replaceInValue(number.get(), table.get(), nullptr), -1);
}

}  // namespace
