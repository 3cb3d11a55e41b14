/*
 * Checks how TableInitParser turns initializer text into a table, what it reports for bad text and
 * which class a cell value gets. Fixture files pass through readFixture() to readText(), while
 * short inputs go to readText() directly. The result holds a table and a status, and describe()
 * renders the table as one line to compare with the expected text. The typing tests call the
 * parser's static value functions without a stream, so they check a value apart from the reading
 * of rows and groups.
 */
#include "table/tableinitparser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/module.h"
#include "tableinittest.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using tableinittest::describe;
using tableinittest::fixturePath;
using tableinittest::readFile;
using tableinittest::ReadOptions;
using tableinittest::readText;

// Names are relative to the tableinit fixture directory, so the error tests put "errors/" in front
// of theirs.
tableinittest::ReadResult readFixture(const std::string& name, const ReadOptions& options) {
  return readText(readFile(fixturePath("tableinit/" + name)), options);
}

// With the defaults the first row is data, empty rows stay in the table and no braces are
// expected.
constexpr ReadOptions kKept{};
constexpr ReadOptions kDropped{.dropEmptyRows = true};
constexpr ReadOptions kFirstRowNames{.firstRowIsData = false, .dropEmptyRows = true};
constexpr ReadOptions kBraces{.braces = true};

struct FixtureCase {
  const char* file;
  ReadOptions options;
  // Expected output of describe(): title and names if there are any, rows x columns, then the
  // cells with ',' between columns and ';' between rows. A nil cell is shown as _.
  const char* table;
};

TEST(TableInitParser, ReadsTheFixtureFiles) {
  // Several files appear twice to show what dropping empty rows changes. A separator after the
  // last row opens one more, empty row, so trailing_separator.zvs gives 3 rows or 2, and an empty
  // input gives one nil cell or no cells at all.
  const FixtureCase cases[] = {
      {"plain_rows.zvs", kKept, "2x2: 1,2;3,4"},
      {"trailing_separator.zvs", kKept, "3x2: 1,2;3,4;_,_"},
      {"trailing_separator.zvs", kDropped, "2x2: 1,2;3,4"},
      {"empty_rows.zvs", kKept, "3x1: 'a';_;'b'"},
      {"empty_rows.zvs", kDropped, "2x1: 'a';'b'"},
      {"ragged_rows.zvs", kKept, "4x4: 'a',_,'b',_;'c',_,_,_;'d','e','f','g';'h','i',_,_"},
      {"spaces_and_quotes.zvs", kKept, "1x7: 'abc','  x  ','a,b;c()','it's','say \"hi\"','42',''"},
      {"escapes.zvs", kKept, "1x8: 'AA','\xff','q','a,b;c','()\\','tab\there','\"q\"','JJ'"},
      {"comments.zvs", kDropped, "2x2: 'abcd',1;2,'two'"},
      {"nested_tables.zvs", kKept,
       "2x3: Table(2x2: 1,2;3,4),5,_;Table(1x1: Table(1x1: 'deep')),Table(1x1: _),6"},
      {"nested_tables.zvs", kDropped,
       "2x3: Table(2x2: 1,2;3,4),5,_;Table(1x1: Table(1x1: 'deep')),Table(0x0:),6"},
      {"columns_title.zvs", kDropped, "title(Types) names(id,name) 2x2: 1,'one';2,'two'"},
      {"columns_title.zvs", kKept, "title(Types) names(id,name) 4x2: _,_;_,_;1,'one';2,'two'"},
      {"title_row.zvs", kFirstRowNames, "names(id,name) 1x2: 1,2"},
      {"value_groups.zvs", kKept,
       "1x11: '42',1.5,7,Decimal(12.5),Money($3),DateTime(12/25/99),DateTime(13:45:30),"
       "Interval(3 12:30:15),_,' padded ',''"},
      {"braces.zvs", kBraces, "1x2: 1,2"},
      {"no_brace.zvs", kBraces, "0x0:"},
      {"empty.zvs", kKept, "1x1: _"},
      {"empty.zvs", kDropped, "0x0:"},
  };
  for (const auto& c : cases) {
    const auto result = readFixture(c.file, c.options);
    // An assertion, since the lines below dereference the table and a null one would end the whole
    // test program.
    ASSERT_TRUE(result.table) << c.file;
    EXPECT_EQ(describe(*result.table), c.table) << c.file;
    EXPECT_EQ(result.status->severity(), 0) << c.file << ": " << result.status->message();
    // Both must be the same object, so a caller may take the outcome from the result or from the
    // table.
    EXPECT_EQ(result.status.get(), result.table->getStatus()) << c.file;
  }
}

TEST(TableInitParser, NewlineRowsSkipCommentAndGroupLines) {
  const auto result =
      tableinittest::readNewlineRows(readFile(fixturePath("tableinit/charmap.zvs")));
  // In this mode lines with only a comment or a Title or Columns group give no row, even though
  // empty rows are not what is being dropped. The next test shows the opposite for semicolons.
  EXPECT_EQ(describe(*result.table), "title(map) names(from,to) 3x2: 'a','b';'A','B';''','\"'");
  EXPECT_EQ(result.status->severity(), 0);
}

TEST(TableInitParser, SemicolonRowsKeepCommentAndGroupRowsAsEmptyRows) {
  // The semicolon ends a row that holds only a comment, so that row counts and is filled with nil.
  EXPECT_EQ(describe(*readText("/* c */;1", kKept).table), "2x1: _;1");
  // The group sets the title and its row still remains as an empty one.
  EXPECT_EQ(describe(*readText("Title('t');1", kKept).table), "title(t) 2x1: _;1");
  EXPECT_EQ(describe(*readText("/* c */;1", kDropped).table), "1x1: 1");
}

TEST(TableInitParser, SmallTexts) {
  // An empty field becomes nil, also after the last separator. A Title group with a bare number
  // sets no title, and the bare 7 among the column names is passed over without taking a column,
  // so 'b' names the second one.
  const std::pair<const char*, const char*> cases[] = {
      {"a,,b", "1x3: 'a',_,'b'"},
      {"a,b,", "1x3: 'a','b',_"},
      {"Table(1,2;3,4),5", "1x2: Table(2x2: 1,2;3,4),5"},
      {"Title(5);1", "2x1: _;1"},
      {"Columns('a', 7, 'b')", "names(a,b) 1x2: _,_"},
      {"Text(a)/* c */ ,x", "1x2: 'a','x'"},
  };
  for (const auto& [text, table] : cases) EXPECT_EQ(describe(*readText(text).table), table) << text;
  // A NUL byte is text, and the cell's value ends at it.
  EXPECT_EQ(describe(*readText(std::string("ab\0cd,'e\0f'", 11)).table), "1x2: 'ab','e'");
  // A raw 0xFF byte is the end of the input, also inside quotes.
  EXPECT_EQ(describe(*readText("1\xff,2").table), "1x1: 1");
  // The end of the input inside quotes is an error. Characters are counted from 1: the quote is 1,
  // the letter 2 and the 0xFF byte 3, where the end is reported.
  EXPECT_STREQ(
      readText("'a\xff'").status->message(),
      "Format error in parsing a table initializer string: \"Unbalanced quotes\" near line "
      "1 character 3 '<EOF>'.");
}

struct ErrorCase {
  const char* file;
  ReadOptions options;
  uint32_t code;
  const char* message;
};

// Every error text with its position, and the empty table that carries it.
TEST(TableInitParser, ErrorFixturesGiveTheirPositionedTexts) {
  // Bad quotes, comments and escapes give the format code, bad structure such as parentheses or
  // nesting the syntax code, and an unknown group name the class code.
  constexpr uint32_t kFormat = 0x4004000A;
  constexpr uint32_t kSyntax = 0x40040009;
  constexpr uint32_t kClass = 0x4004000B;
  // The last two cases fail inside a value group. They carry the value's own code and message,
  // which has no line or character in it.
  const ErrorCase cases[] = {
      {"open_comment.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Unbalanced comment enclosure\" near "
       "line 3 character 0 '<EOF>'."},
      {"open_quote.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Unbalanced quotes\" near line 3 "
       "character 0 '<EOF>'."},
      {"text_before_quote.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Extra characters before initial "
       "quote\" near line 1 character 2 '''."},
      {"text_after_quote.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Extra character(s) after closing "
       "quote\" near line 1 character 5 'x'."},
      {"bad_hex_escape.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near line "
       "1 character 5 'g'."},
      {"bad_octal_escape.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near line "
       "1 character 3 '8'."},
      {"null_hex_escape.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Null escape sequence \\x00 not "
       "allowed\" near line 1 character 4 '0'."},
      {"null_octal_escape.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Null escape sequence \\000 not "
       "allowed\" near line 1 character 4 '0'."},
      {"octal_400.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Null escape sequence \\000 not "
       "allowed\" near line 1 character 4 '0'."},
      {"escape_at_end.zvs", kKept, kFormat,
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near line "
       "1 character 3 '<EOF>'."},
      {"text_after_value.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Extra character(s) after value\" "
       "near line 1 character 9 'b'."},
      {"unclosed_group.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Unbalanced parentheses\" near line "
       "1 character 7 ','."},
      {"stray_close.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Unbalanced parentheses\" near line "
       "1 character 2 ')'."},
      {"null_class_name.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Null class name\" near line 2 "
       "character 2 '('."},
      {"unclosed_table.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Unbalanced parentheses\" near line "
       "1 character 9 '<EOF>'."},
      {"too_deep.zvs", kKept, kSyntax,
       "Syntax error in parsing a table initializer string: \"Tables nested too deeply\" near "
       "line 1 character 198 '('."},
      {"second_brace.zvs", kBraces, kSyntax,
       "Syntax error in parsing a table initializer string: \"Should never happen\" near line 1 "
       "character 5 '{'."},
      {"invalid_class.zvs", kKept, kClass,
       "Invalid class name \"Foo\" while parsing a table initializer string near line 2, "
       "character 6"},
      {"nested_failure.zvs", kKept, kClass,
       "Invalid class name \"Foo\" while parsing a table initializer string near line 1, "
       "character 14"},
      {"money_group_without_unit.zvs", kKept, 0x40020027, "Invalid monetary unit 12.50"},
      {"number_group_not_a_number.zvs", kKept, 0x40020017, "Incorrectly formatted number."},
  };
  for (const auto& c : cases) {
    const auto result = readFixture("errors/" + std::string(c.file), c.options);
    ASSERT_TRUE(result.table) << c.file;
    EXPECT_EQ(result.status->code(), c.code) << c.file;
    EXPECT_STREQ(result.status->message(), c.message) << c.file;
    // An error status counts as null, so isNull() tells it from a status that came with a usable
    // table.
    EXPECT_TRUE(result.status->isNull()) << c.file;
    EXPECT_EQ(result.table->getStatus(), result.status.get()) << c.file;
    // Whatever was read before the error is discarded; the caller gets an empty table and never a
    // partial one in these cases.
    EXPECT_EQ(describe(*result.table), "0x0:") << c.file;
  }
}

TEST(TableInitParser, NestingUpToTheBoundIsRead) {
  const int32_t depth = TableInitParser::kMaxNesting;
  // Builds "Table(" depth times, then 1, then as many closing parentheses. The lambda is called on
  // the spot to make the opening part.
  const std::string text = std::string() + [&] {
    std::string open;
    for (int32_t i = 0; i < depth; ++i) open += "Table(";
    return open;
  }() + "1" + std::string(depth, ')');
  const auto result = readText(text);
  EXPECT_EQ(result.status->severity(), 0) << result.status->message();
  const AbsTable* table = result.table.get();
  // Each level is a 1 x 1 table whose only cell is the next table, so the cast holds for exactly
  // depth steps and the walk ends at the innermost table.
  for (int32_t i = 0; i < depth; ++i) table = static_cast<const AbsTable*>(table->getCell(0, 0));
  EXPECT_EQ(describe(*table), "1x1: 1");
}

// A value that fails for another reason than its format stops the reading of its table: the
// table stays as it was at that moment.
TEST(TableInitParser, FailedCellValueEndsTheTableAsItStands) {
  const auto result = readFixture("errors/decimal_overflow.zvs", kKept);
  EXPECT_EQ(result.status->code(), 0x40020018u);
  // The cells before the failure stay, and the failed value itself is stored as Decimal(0). This
  // differs from the positioned errors above, which empty the table.
  EXPECT_EQ(describe(*result.table), "2x2: 1,2;3,Decimal(0)");
  EXPECT_EQ(result.table->getStatus(), result.status.get());
  // Nested, the enclosing table fails and is emptied.
  const auto nested = readText("1,Table(1e200)");
  EXPECT_EQ(nested.status->code(), 0x40020018u);
  // The 1 that was read before the nested table is lost as well.
  EXPECT_EQ(describe(*nested.table), "0x0:");
}

TEST(TableInitParser, WarningsStayOnTheirTables) {
  // The outermost table's status is the finishing status: the outcome of the last store.
  auto result = readText("1, 12/25/99 13:45;\n2, 3");
  // The timestamp without seconds gives a warning, but 2 and 3 are stored after it with success,
  // so the outer status ends as success. The warning can still be read from the cell.
  EXPECT_EQ(result.status->severity(), 0);
  EXPECT_EQ(result.table->getCell(0, 1)->statusCode(), 0x30020013u);
  result = readText("1, 12/25/99 13:45");
  // Here the same token is the last store, so its warning becomes the status of the table.
  EXPECT_EQ(result.status->code(), 0x30020013u);
  // A nested table keeps the warning of any of its cells.
  result = readText("Table(12/25/99 13:45, 1), 2");
  EXPECT_EQ(result.status->severity(), 0);
  // The warning is on the first of two cells and still marks the nested table, where the outermost
  // table would have lost it.
  EXPECT_EQ(result.table->getCell(0, 0)->statusCode(), 0x30020013u);
}

TEST(TableInitParser, RefusedDelimitersAnswerWithoutReading) {
  // Applies one change to the default delimiters, tries to read with them and answers whether the
  // shared invalid-argument status came back. The parameter is a plain function pointer, so the
  // lambdas passed in must not capture anything.
  const auto refused = [](void (*change)(TableInitDelimiters&), bool reserved = false) {
    std::istringstream in("1,2");
    TableInitDelimiters chars;
    change(chars);
    TableInitParser parser(in, true, reserved, false, chars);
    auto result = tableinittest::readWith(parser);
    EXPECT_EQ(describe(*result.table), "0x0:");
    EXPECT_EQ(result.table->getStatus(), result.status.get());
    // The stream still stands at its start, so the delimiters are refused before any character is
    // taken and the caller can read the same input again.
    EXPECT_EQ(in.tellg(), 0);
    return result.status.get() == &invalidArgumentStatus();
  };
  // The default delimiters are refused when this constructor flag is set, so the flag alone is the
  // cause.
  EXPECT_TRUE(refused([](TableInitDelimiters&) {}, true));
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.escape = '\0'; }));
  // The 0xFF byte already marks the end of the input and cannot serve as a delimiter too.
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.openParen = '\xff'; }));
  // This and the next three cases make two delimiters with different roles equal: a quote or
  // parenthesis with the escape, the row with the column separator, and the column separator with
  // a quote.
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.quote2 = '\\'; }));
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.rowDelim = ','; }));
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.colDelim = '"'; }));
  EXPECT_TRUE(refused([](TableInitDelimiters& c) { c.closeParen = '\\'; }));

  // Equal quotes are allowed.
  std::istringstream in("'a'");
  TableInitDelimiters chars;
  // The two quotes have the same role, so sharing one character leaves no doubt about its meaning.
  chars.quote2 = chars.quote1 = '\'';
  TableInitParser parser(in, true, false, false, chars);
  EXPECT_EQ(describe(*tableinittest::readWith(parser).table), "1x1: 'a'");
}

TEST(TableInitParser, ManyRowsGrowAndTrim) {
  std::string text;
  constexpr int32_t kRows = 40000;
  // Every row ends with a semicolon, so the text ends in one more empty row. It has to be dropped
  // for the count to be exactly 40000.
  for (int32_t i = 0; i < kRows; ++i) text += std::to_string(i) + ",x;\n";
  const auto result = readText(text, kDropped);
  ASSERT_EQ(result.table->getNumRows(), kRows);
  EXPECT_EQ(result.table->getNumCols(), 2);
  // Each row holds its own index, so 39999 in the last row shows that growing and trimming did not
  // shift it.
  EXPECT_EQ(result.table->getCell(kRows - 1, 0)->asInt32(), kRows - 1);
}

// ---- Typing of cell values

struct TypingCase {
  const char* token;
  const char* cell;
  // Status code of the value itself; 0 means success.
  uint32_t code;
};

// In order: integer, hexadecimal, decimal, money, date, time of day, timestamp, interval, text.
TEST(TableInitParser, BareTokensTakeTheFirstClassThatAccepts) {
  // A class accepts a token by its form, not by its value: 1e200 is taken as a decimal and fails
  // there instead of becoming text. 2147483648 is one above the largest int32_t and moves on to
  // Decimal, while the too large hexadecimal number is held at 2147483647. 010 is ten, not octal,
  // and 0x without digits stays text.
  const TypingCase cases[] = {
      {"42", "42", 0},
      {"-7", "-7", 0},
      {"010", "10", 0},
      {"0x1F", "31", 0},
      {"0x1f", "31", 0},
      {"0xFFFFFFFFFF", "2147483647", 0},
      {"2147483648", "Decimal(2147483648)", 0},
      {"1.5", "Decimal(1.5)", 0},
      {"12.50", "Decimal(12.5)", 0},
      {"1e200", "Decimal(0)", 0x40020018},
      {"$12.50", "Money($12.5)", 0},
      {"DM12", "Money(DM12)", 0},
      {"AUS$5", "Money(AUS$5)", 0},
      {"F12", "Money(F12)", 0},
      {"$1e200", "Money($0)", 0x40020018},
      {"12/25/99", "DateTime(12/25/99)", 0},
      {"13:45:30", "DateTime(13:45:30)", 0},
      {"12/25/99 13:45:30", "DateTime(12/25/99 13:45:30)", 0},
      {"12/25/99 13:45", "DateTime(12/25/99 13:45:00)", 0x30020013},
      {"3 12:30:15", "Interval(3 12:30:15)", 0},
      {"-3 12:30:15", "Interval(-3 12:30:15)", 0},
      {"13/45/99", "'13/45/99'", 0},
      {"0x", "'0x'", 0},
      {"abc", "'abc'", 0},
      {"5 days", "'5 days'", 0},
  };
  for (const auto& c : cases) {
    // The caller owns the returned value, so adopt() takes it over without counting it again.
    Ref<Datum> value = Ref<Datum>::adopt(TableInitParser::makeBareValue(c.token));
    ASSERT_TRUE(value) << c.token;
    EXPECT_EQ(tableinittest::describeCell(*value), c.cell) << c.token;
    EXPECT_EQ(value->statusCode(), c.code) << c.token;
  }
  // A quoted token is always a Text.
  EXPECT_EQ(describe(*readText("'42', \"12/25/99\"").table), "1x2: '42','12/25/99'");
}

TEST(TableInitParser, ValueClassGroupsNameTheClass) {
  // A group fixes the class, so no other class is tried: 1.5 stays a Number, where the bare token
  // becomes a Decimal, and abc in a Number group fails instead of becoming text.
  const struct {
    const char* name;
    const char* token;
    const char* cell;
    uint32_t code;
  } cases[] = {
      {"Text", "42", "'42'", 0},
      {"Text", "", "''", 0},
      {"Number", "42", "42", 0},
      {"Number", "1.5", "1.5", 0},
      {"Number", "abc", "0", 0x40020017},
      {"Decimal", "12.50", "Decimal(12.5)", 0},
      {"Money", "$12.50", "Money($12.5)", 0},
      {"Money", "  12.50", "_", 0x40020027},
      {"DateTime", "12/25/99", "DateTime(12/25/99)", 0},
      {"DateTime", "13:45:30", "DateTime(13:45:30)", 0},
      {"DateTime", "12/25/99 13:45:30", "DateTime(12/25/99 13:45:30)", 0},
      {"Interval", "3 12:30:15", "Interval(3 12:30:15)", 0},
      {"NilDatum", "anything", "_", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(TableInitParser::isValueClassName(c.name));
    Ref<Datum> value = Ref<Datum>::adopt(TableInitParser::makeClassValue(c.name, c.token));
    EXPECT_EQ(tableinittest::describeCell(*value), c.cell) << c.name << " " << c.token;
    // A failed conversion still returns an object. The amount without a unit is described as nil
    // but carries the error code, so the code must be checked and not only the cell.
    EXPECT_EQ(value->statusCode(), c.code) << c.name << " " << c.token;
  }
  Ref<Datum> money = Ref<Datum>::adopt(TableInitParser::makeClassValue("Money", "  12.50"));
  // The message shows the token without its leading blanks.
  EXPECT_STREQ(money->statusMessage(), "Invalid monetary unit 12.50");
  // This is the shared nil object, not a new one.
  EXPECT_EQ(TableInitParser::makeClassValue("NilDatum", ""), &nilDatum());
  // Table and Columns may head a group but do not name a value class. The lower-case "text" shows
  // that case matters.
  for (const char* name : {"Table", "Columns", "text", "Foo", ""}) {
    EXPECT_FALSE(TableInitParser::isValueClassName(name)) << name;
  }
}

}  // namespace
