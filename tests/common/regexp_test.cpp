// The Regexp module: statuses and sub-match tables of its matches, patterns that fail, escaped
// characters as the catalog writes them, the work bound as a status, and the pair and path helpers.
#include "common/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/module.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// Internal errors open with this sentence, so expected messages are built as this prefix plus the
// module's own text.
constexpr const char* kSupport =
    "Internal error.  Please report details to your Zeltovane Support contact:\n";

// Both references are held here, so a test can still look at the status and the table after the
// call.
struct MatchResult {
  Ref<Status> status;
  Ref<Datum> table;
  // Column 0 of the table, "<nil>" for an empty cell.
  std::vector<std::string> rows;
};

// Runs the module on one subject and copies the rows out as strings. A null subject is passed on
// as a null Text, and when no table comes back rows stays empty. Cells that are not nil are read
// as Text without a check of their kind.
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
  // Line breaks are allowed before the word but not after it, where a blank or tab must follow.
  // That blank or tab is part of the match, hence "select " with its space.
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
  // Row 0 is the whole match and row n is group n: group 2 is ":b" with its colon, group 3 the "b"
  // inside it.
  EXPECT_EQ(match(pair, "a:b").rows, (Rows{"a:b", "a", ":b", "b"}));
  // Trailing groups that took no part make no rows.
  EXPECT_EQ(match(pair, "a").rows, (Rows{"a", "a"}));
  // A group that took no part before one that did is an empty cell.
  Regexp middle("(a)(b)?(c)");
  // The match starts at the a, so the leading x is not in row 0. Group 2 keeps its row so that "c"
  // stays at index 3.
  EXPECT_EQ(match(middle, "xac").rows, (Rows{"ac", "a", "<nil>", "c"}));
  // An empty match is a row with an empty text.
  Regexp anything("x*");
  // x* already matches nothing at the start of "abc", which counts as found and not as a missing
  // match.
  const auto result = match(anything, "abc");
  EXPECT_EQ(result.status.get(), &foundMatchStatus());
  EXPECT_EQ(result.rows, Rows{""});
}

TEST(Regexp, TwentyPositionsAreRecorded) {
  std::string pattern;
  // Nineteen groups and the whole match make 20 rows. The subject has 21 characters, of which the
  // pattern takes the first 19, a to s.
  for (int i = 0; i < 19; ++i) pattern += "(.)";
  Regexp module(pattern.c_str());
  const auto result = match(module, "abcdefghijklmnopqrstu");
  ASSERT_EQ(result.rows.size(), 20u);
  EXPECT_EQ(result.rows[0], "abcdefghijklmnopqrs");
  EXPECT_EQ(result.rows[19], "s");
}

// The catalog hands the matcher names turned into patterns with a backslash before every
// character that stands for itself; none of them may take another meaning.
TEST(Regexp, EscapedCharactersStandForThemselves) {
  // Several of these, such as \<, \w and \{2\}, have a special meaning in other dialects of
  // regular expressions. In the fifth pair only the backslash is escaped, and the .* after it
  // still matches "xyz".
  const std::pair<const char*, const char*> cases[] = {
      {"A\\.B", "A.B"},      {"A\\*", "A*"},
      {"A\\[1\\]", "A[1]"},  {"\\<\\w\\{2\\}\\>", "<w{2}>"},
      {"A\\\\.*", "A\\xyz"}, {"\\(\\$\\&\\-\\|\\^\\)", "($&-|^)"},
  };
  for (const auto& [pattern, name] : cases) {
    Regexp module(pattern);
    // Row 0 must equal the full name, so a pattern that matched only a part of it would fail here.
    EXPECT_EQ(match(module, name).rows, Rows{name}) << pattern;
  }
  Regexp dot("A\\.B");
  EXPECT_EQ(match(dot, "AxB").status.get(), &noMatchFoundStatus());
}

TEST(Regexp, SubjectIsMatchedOverItsWholeLength) {
  Regexp cookie(".*-ZVCORL[0-9]+$");
  Ref<Text> name = Ref<Text>::adopt(new Text());
  // The length is given because the text holds a null character: 3 letters, the null and 8 more
  // characters make 12. A matcher that stopped at the null would see only "ABC" and find nothing.
  name->set("ABC\0-ZVCORL1", 12);
  Datum* out = nullptr;
  Ref<Status> status = Ref<Status>::adopt(Regexp::match(cookie, name.get(), &out));
  Ref<Datum> table = Ref<Datum>::adopt(out);
  EXPECT_EQ(status.get(), &foundMatchStatus());
  const auto* whole = static_cast<const Text*>(static_cast<AbsTable&>(*table).getCell(0, 0));
  EXPECT_TRUE(whole->isEqual(*name));
}

TEST(Regexp, RunawayMatchIsAnErrorOfItsOwn) {
  // Each a can be taken by either branch and no b ever follows, so 40 characters allow about 2^40
  // ways to try before giving up.
  Regexp module("(a|a)*b");
  const auto result = match(module, std::string(40, 'a').c_str());
  EXPECT_EQ(result.status->code(), 0x40170003u);
  EXPECT_EQ(std::string(result.status->message()),
            std::string(kSupport) + "Regexp: match too complex.");
  EXPECT_EQ(result.table->getStatus(), result.status.get());
  // The program stays: the next subject is matched as usual.
  EXPECT_EQ(match(module, "aab").rows, (Rows{"aab", "a"}));
}

struct Parts {
  Ref<Status> status;
  std::vector<std::string> parts;  // "<null>" for a part handed out as null
};

// Takes over the caller's reference. The characters are copied into the returned string before the
// Ref lets go of the part.
std::string partText(Text* part) {
  Ref<Text> owned = Ref<Text>::adopt(part);
  return part ? part->chars() : "<null>";
}

Parts splitPair(const char* text) {
  Ref<Text> subject = Ref<Text>::adopt(new Text(text));
  // Both start as null, so a part that the split does not set reads as "<null>".
  Text* before = nullptr;
  Text* after = nullptr;
  Parts result;
  result.status = Ref<Status>::adopt(Regexp::splitPair(subject.get(), &before, &after));
  result.parts = {partText(before), partText(after)};
  return result;
}

Parts splitPath(const char* path) {
  Ref<Text> subject = Ref<Text>::adopt(new Text(path));
  Text* out[4] = {};
  Parts result;
  result.status =
      Ref<Status>::adopt(Regexp::splitPath(subject.get(), &out[0], &out[1], &out[2], &out[3]));
  for (Text* part : out) result.parts.push_back(partText(part));
  return result;
}

TEST(Regexp, SplitPair) {
  EXPECT_EQ(splitPair("host:1521").parts, (Rows{"host", "1521"}));
  // The first colon splits, and later ones stay in the second part.
  EXPECT_EQ(splitPair("a:b:c").parts, (Rows{"a", "b:c"}));
  EXPECT_EQ(splitPair("host").parts, (Rows{"host", "<null>"}));
  // Nothing after the colon gives a null second part, not an empty text.
  EXPECT_EQ(splitPair("host:").parts, (Rows{"host", "<null>"}));
  const auto none = splitPair(":");
  EXPECT_EQ(none.status.get(), &noMatchFoundStatus());
  EXPECT_EQ(none.parts, (Rows{"<null>", "<null>"}));
}

TEST(Regexp, SplitPath) {
  const auto full = splitPath("c:\\dir\\sub/file.txt");
  EXPECT_EQ(full.status.get(), &foundMatchStatus());
  // The directory keeps its closing separator, either slash counts as one, and the extension is
  // also part of the name.
  EXPECT_EQ(full.parts, (Rows{"c:", "\\dir\\sub/", "file.txt", ".txt"}));
  // The extension runs from the first point of the name, so it is ".tar.gz" and not ".gz".
  EXPECT_EQ(splitPath("archive.tar.gz").parts,
            (Rows{"<null>", "<null>", "archive.tar.gz", ".tar.gz"}));
  EXPECT_EQ(splitPath("D:/data/").parts, (Rows{"D:", "/data/", "<null>", "<null>"}));
  // A point in the directory does not start an extension.
  EXPECT_EQ(splitPath("a.b/README").parts, (Rows{"<null>", "a.b/", "README", "<null>"}));
  // A name must begin with something other than a point.
  EXPECT_EQ(splitPath(".profile").status.get(), &noMatchFoundStatus());
}

TEST(Regexp, NullSubjectRunsNothing) {
  Regexp module("a");
  Datum* out = nullptr;
  // The status is the one for a subject that does not match, but no table is made, so callers must
  // check the output for null.
  EXPECT_EQ(Regexp::match(module, nullptr, &out), &noMatchFoundStatus());
  EXPECT_EQ(out, nullptr);
}

TEST(Regexp, NoPattern) {
  Regexp module(static_cast<const char*>(nullptr));
  const auto result = match(module, "abc");
  // Having no pattern is an error with its own code, unlike a constructor pattern that failed to
  // compile, which answers no match.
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
  // Column 0 holds the subject and column 1 the pattern to use in place of the module's own.
  input->setCell(0, 0, "a");
  input->setCell(0, 1, "a(");
  Datum* out = nullptr;
  // The module is a temporary that is gone after this statement, so the status and table must not
  // depend on it.
  Ref<Status> status = Ref<Status>::adopt(Regexp("x").run(input.get(), &out));
  Ref<Datum> table = Ref<Datum>::adopt(out);
  // This is also the code of the match that grew too complex; only the message tells the two
  // apart.
  EXPECT_EQ(status->code(), 0x40170003u);
  EXPECT_STREQ(status->facilityName(), "REXPERR");
  EXPECT_EQ(std::string(status->message()), std::string(kSupport) + "Regexp: unmatched ().");
  EXPECT_EQ(table->getStatus(), status.get());

  const std::pair<const char*, const char*> cases[] = {
      {"[z-a]", "Regexp: invalid [] range."},
      {"*a", "Regexp: ?+* follows nothing."},
      {"a\\", "Regexp: trailing \\."},
      {"a**", "Regexp: nested *?+."},
      {"(a*)+", "Regexp: *+ operand could be empty."},
      {"[a", "Regexp: unmatched []."},
  };
  for (const auto& [pattern, message] : cases) {
    input->setCell(0, 1, pattern);
    // A fresh module for each pattern keeps an earlier one from having any effect; the input table
    // is reused with only its pattern cell replaced.
    Regexp module2(static_cast<const char*>(nullptr));
    Datum* result = nullptr;
    Ref<Status> st = Ref<Status>::adopt(module2.run(input.get(), &result));
    // Adopting into an unnamed Ref releases the table at once.
    Ref<Datum>::adopt(result);
    EXPECT_EQ(st->code(), 0x40170003u) << pattern;
    EXPECT_EQ(std::string(st->message()), std::string(kSupport) + message) << pattern;
  }
}

TEST(Regexp, PatternInTheInputReplacesTheModulesPattern) {
  Regexp module("a+");
  Ref<Table> input = Ref<Table>::adopt(new Table(1, 2));
  // The subject has no a, so a match can only come from the pattern in the input.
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
  // Null and a value of the wrong kind answer different statuses, which share their text but not
  // their code.
  EXPECT_EQ(module.parse(nullptr), &invalidArgumentStatus3());
  Number number(int32_t{1});
  EXPECT_EQ(module.parse(&number), &invalidArgumentStatus());
}

TEST(Regexp, SubjectOf60000Characters) {
  // 59994 x and the 6 letters of "select" make 60000. Length alone must not run into the bound
  // that stops a runaway match.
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
