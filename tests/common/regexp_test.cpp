#include "common/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/module.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr const char* kSupport =
    "Internal error.  Please report details to your Zeltovane Support contact:\n";

struct MatchResult {
  Ref<Status> status;
  Ref<Datum> table;
  // Column 0 of the table, "<nil>" for an empty cell.
  std::vector<std::string> rows;
};

MatchResult match(Regexp& module, const char* subject) {
  MatchResult result;
  Ref<Text> text = subject ? Ref<Text>::adopt(new Text(subject)) : Ref<Text>();
  Datum* out = nullptr;
  result.status = Ref<Status>::adopt(Regexp::match(module, text.get(), &out));
  result.table = Ref<Datum>::adopt(out);
  if (out) {
    const auto& table = static_cast<const AbsTable&>(*out);
    for (int32_t row = 0; row < table.getNumRows(); ++row) {
      const Datum* cell = table.getCell(row, 0);
      result.rows.push_back(cell->isNil() ? "<nil>" : static_cast<const Text*>(cell)->chars());
    }
  }
  return result;
}

using Rows = std::vector<std::string>;

TEST(Regexp, StatementPrefix) {
  Regexp selectPrefix("^[ \t\n\r]*[Ss][Ee][Ll][Ee][Cc][Tt][ \t]+");
  auto result = match(selectPrefix, "select * from t");
  EXPECT_EQ(result.status.get(), &foundMatchStatus());
  EXPECT_EQ(result.status->code(), 0x00170004u);
  EXPECT_EQ(result.rows, Rows{"select "});
  result = match(selectPrefix, "\n\tSELECT\tx");
  EXPECT_EQ(result.rows, Rows{"\n\tSELECT\t"});

  // No match is a success with an empty table.
  result = match(selectPrefix, "update t");
  EXPECT_EQ(result.status.get(), &noMatchFoundStatus());
  EXPECT_EQ(result.status->severity(), 0);
  ASSERT_TRUE(result.table);
  EXPECT_EQ(static_cast<AbsTable&>(*result.table).getNumRows(), 0);
}

TEST(Regexp, SubMatchesOfOptionalGroups) {
  Regexp pair("([^:]+)(:(.+))?");
  EXPECT_EQ(match(pair, "a:b").rows, (Rows{"a:b", "a", ":b", "b"}));
  // Trailing groups that took no part make no rows.
  EXPECT_EQ(match(pair, "a").rows, (Rows{"a", "a"}));
  // A group that took no part before one that did is an empty cell.
  Regexp middle("(a)(b)?(c)");
  EXPECT_EQ(match(middle, "xac").rows, (Rows{"ac", "a", "<nil>", "c"}));
  // An empty match is a row with an empty text.
  Regexp anything("x*");
  const auto result = match(anything, "abc");
  EXPECT_EQ(result.status.get(), &foundMatchStatus());
  EXPECT_EQ(result.rows, Rows{""});
}

TEST(Regexp, TwentyPositionsAreRecorded) {
  std::string pattern;
  for (int i = 0; i < 21; ++i) pattern += "(.)";
  Regexp module(pattern.c_str());
  const auto result = match(module, "abcdefghijklmnopqrstu");
  ASSERT_EQ(result.rows.size(), 20u);
  EXPECT_EQ(result.rows[0], "abcdefghijklmnopqrstu");
  EXPECT_EQ(result.rows[19], "s");
}

TEST(Regexp, NullSubjectRunsNothing) {
  Regexp module("a");
  Datum* out = nullptr;
  EXPECT_EQ(Regexp::match(module, nullptr, &out), &noMatchFoundStatus());
  EXPECT_EQ(out, nullptr);
}

TEST(Regexp, NoPattern) {
  Regexp module(static_cast<const char*>(nullptr));
  const auto result = match(module, "abc");
  EXPECT_EQ(result.status.get(), &noRegularExpressionStatus());
  EXPECT_EQ(result.status->code(), 0x40170001u);
  ASSERT_TRUE(result.table);
  EXPECT_EQ(result.table->getStatus(), result.status.get());
  EXPECT_EQ(static_cast<AbsTable&>(*result.table).getNumCols(), 0);
}

TEST(Regexp, PatternThatDoesNotCompile) {
  Regexp module("a(");
  // The constructor's failure leaves no program: every match answers no match.
  EXPECT_EQ(match(module, "a(").status.get(), &noMatchFoundStatus());

  // A pattern brought by the call is compiled, and its failure is reported.
  Ref<Table> input = Ref<Table>::adopt(new Table(1, 2));
  input->setCell(0, 0, "a");
  input->setCell(0, 1, "a(");
  Datum* out = nullptr;
  Ref<Status> status = Ref<Status>::adopt(Regexp("x").run(input.get(), &out));
  Ref<Datum> table = Ref<Datum>::adopt(out);
  EXPECT_EQ(status->code(), 0x40170003u);
  EXPECT_STREQ(status->facilityName(), "REXPERR");
  EXPECT_EQ(std::string(status->message()), std::string(kSupport) + "Regexp: unmatched ().");
  EXPECT_EQ(table->getStatus(), status.get());

  const std::pair<const char*, const char*> cases[] = {
      {"[z-a]", "Regexp: invalid [] range."},
      {"*a", "Regexp: ?+* follows nothing."},
      {"a\\", "Regexp: trailing \\."},
      {"[[:foo:]]", "Regexp: Invalid character class name."},
  };
  for (const auto& [pattern, message] : cases) {
    input->setCell(0, 1, pattern);
    Regexp module2(static_cast<const char*>(nullptr));
    Datum* result = nullptr;
    Ref<Status> st = Ref<Status>::adopt(module2.run(input.get(), &result));
    Ref<Datum>::adopt(result);
    EXPECT_EQ(st->code(), 0x40170003u) << pattern;
    EXPECT_EQ(std::string(st->message()), std::string(kSupport) + message) << pattern;
  }
}

TEST(Regexp, PatternInTheInputReplacesTheModulesPattern) {
  Regexp module("a+");
  Ref<Table> input = Ref<Table>::adopt(new Table(1, 2));
  input->setCell(0, 0, "xbbby");
  input->setCell(0, 1, "b+");
  Datum* out = nullptr;
  Ref<Status> status = Ref<Status>::adopt(module.run(input.get(), &out));
  Ref<Datum> table = Ref<Datum>::adopt(out);
  EXPECT_EQ(status.get(), &foundMatchStatus());
  // The new pattern stays for later calls.
  EXPECT_EQ(match(module, "abbb").rows, Rows{"bbb"});
}

TEST(Regexp, InputThatIsNoTable) {
  Regexp module("a");
  EXPECT_EQ(module.parse(nullptr), &invalidArgumentStatus3());
  Number number(int32_t{1});
  EXPECT_EQ(module.parse(&number), &invalidArgumentStatus());
}

TEST(Regexp, SubjectOf60000Characters) {
  const std::string subject = std::string(59994, 'x') + "select";
  Regexp module("^(x*)(s[a-z]+)$");
  const auto result = match(module, subject.c_str());
  EXPECT_EQ(result.status.get(), &foundMatchStatus());
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[0], subject);
  EXPECT_EQ(result.rows[1].size(), 59994u);
  EXPECT_EQ(result.rows[2], "select");
}

}  // namespace
