/*
 * Compares the text that TableStream prints for a table with exact expected strings, and reads
 * printed tables back through TableInitParser. Most tests build a small table and pass it to
 * print, which runs printTable with a settings number and optional delimiters. The round trip goes
 * from everyValueClass through print to readBack, and describe turns the tables before and after
 * into strings that can be compared. Small subclasses of Table and Number supply row statuses,
 * column attributes and a failing value that ordinary objects do not give.
 */
#include "table/tablestream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "table/table.h"
#include "tableinittest.h"
#include "value/binary.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/numberconstraint.h"
#include "value/text.h"

namespace {

using tableinittest::describe;

Ref<Table> newTable(int32_t rows, int32_t cols) { return Ref<Table>::adopt(new Table(rows, cols)); }

// Stores a new counted value in the cell, the table taking its own reference.
void put(Table& table, int32_t row, int32_t col, Datum* value) {
  // The table's reference is the one that remains after the release, so a caller that needs the
  // value again fetches it with getCell.
  table.setCell(row, col, value);
  value->release();
}

Ref<Table> letters() {
  Ref<Table> table = newTable(2, 2);
  table->setCell(0, 0, "a");
  table->setCell(0, 1, "b");
  table->setCell(1, 0, "c");
  table->setCell(1, 1, "d");
  return table;
}

// The settings are bits that add up. In the expected texts 1 adds the header, 2 the statuses, 4
// the reference counts, 8 drops the titles row, 0x10 puts a carriage return before each newline,
// 0x20 drops the group names and 0x100 drops the headers of nested tables.
std::string print(const Datum* table, int32_t settings, const char* delimiters = nullptr,
                  bool* printed = nullptr) {
  TableStream stream("test");
  std::ostringstream out;
  Number setting(settings);
  // Without delimiters the Ref stays empty and printTable gets a null pointer, which selects comma
  // and newline.
  Ref<Text> delimiterSetting = delimiters ? Ref<Text>::adopt(new Text(delimiters)) : Ref<Text>();
  const bool ok = stream.printTable(table, out, delimiterSetting.get(), &setting);
  if (printed) *printed = ok;
  return out.str();
}

TEST(TableStream, PlainSettingsPrintTitlesRowThenQuotedCells) {
  // Neither column has a name, so the titles row is two empty titles with one comma between them.
  EXPECT_EQ(print(letters().get(), 0), ",\n\"a\",\"b\"\n\"c\",\"d\"\n");
}

TEST(TableStream, RequestLoggerSettingsPrintTheTypeLineAndTheRows) {
  EXPECT_EQ(print(letters().get(), 9),
            "/*Type: Table(2 rows, 2 cols)\n*/\n\"a\",\"b\"\n\"c\",\"d\"\n");
}

TEST(TableStream, HeaderWithTitleAliasesAndNote) {
  Ref<Table> table = newTable(1, 2);
  table->setTitle("My (title)");
  // All three names go to column 0. The titles row shows the first in name order, "a", and the
  // header lists the others as its aliases, also in name order and not in the order added.
  for (const char* name : {"c", "a", "b"}) table->setColumnName(0, name);
  table->setColumnName(1, "z");
  table->setCell(0, 0, int32_t{1});
  EXPECT_EQ(print(table.get(), 1),
            "Title(\"My \\(title\\)\")\n"
            "/*Type: Table(1 rows, 2 cols)\n"
            "Column Attributes:\n"
            "a: Aliases: b,c\n"
            "Note: The first line is the column titles.\n"
            "*/\n"
            "\"a\",\"z\"\n"
            "1,\n");
}

TEST(TableStream, EmptyTablesNullCellsAndMissingTables) {
  Ref<Table> empty = newTable(0, 2);
  empty->setColumnName(1, "x");
  // A table without rows still prints its titles row, with an empty place for the unnamed column
  // 0, and a comment stands in for the cells.
  EXPECT_EQ(print(empty.get(), 0), ",\"x\"\n/* The table has no cells */\n");

  Ref<Table> holes = newTable(1, 3);
  holes->setCell(0, 0, int32_t{1});
  holes->setCell(0, 2, int32_t{3});
  EXPECT_EQ(print(holes.get(), 8), "1,,3\n");

  bool printed = true;
  EXPECT_EQ(print(nullptr, 1, nullptr, &printed), "/* The table pointer is NULL */\n");
  EXPECT_FALSE(printed);
  // A nil datum counts as printed and returns true, while a null pointer returns false. Their
  // comments belong to the header, so with settings 0 the nil datum leaves just the line end.
  EXPECT_EQ(print(&nilDatum(), 1, nullptr, &printed),
            "/* The table is actually a nil/null datum */\n");
  EXPECT_TRUE(printed);
  EXPECT_EQ(print(&nilDatum(), 0), "\n");
}

TEST(TableStream, TextsAreEscaped) {
  Ref<Table> table = newTable(1, 1);
  table->setCell(0, 0, "q\"b\\p(x)\tn\nc\x01\xe9'");
  // Characters with a short escape use it, as \t and \n do; the bytes 01 and e9 become \x and two
  // hex digits. The apostrophe stays plain because the quote is the double one.
  EXPECT_EQ(print(table.get(), 8), "\"q\\\"b\\\\p\\(x\\)\\tn\\nc\\x01\\xe9'\"\n");
  // With other delimiters the quote and escape change; the delimiters need no escape.
  EXPECT_EQ(print(table.get(), 8, ";|'/"), "'q\"b\\p/(x/)/tn/nc/x01/xe9/''|\n");
}

TEST(TableStream, OtherDelimitersAndCarriageReturns) {
  // Two characters replace only the column and row delimiters, and the quote stays as it was. A
  // row delimiter other than newline is still followed by one.
  EXPECT_EQ(print(letters().get(), 0, ";|"), ";|\n\"a\";\"b\"|\n\"c\";\"d\"|\n");
  EXPECT_EQ(print(letters().get(), 0x19),
            "/*Type: Table(2 rows, 2 cols)\r\n*/\r\n\"a\",\"b\"\r\n\"c\",\"d\"\r\n");
  EXPECT_EQ(print(letters().get(), 0x18, ";|"), "\"a\";\"b\"|\r\n\"c\";\"d\"|\r\n");
}

TEST(TableStream, ValuesOfOtherClassesAreGroups) {
  Ref<Table> table = newTable(1, 5);
  put(*table, 0, 0, new Decimal("12.50", nullptr));
  put(*table, 0, 1, new Money("$3", nullptr));
  put(*table, 0, 2, new Number(1.5));
  put(*table, 0, 3, new NumberConstraint);
  put(*table, 0, 4, new DateTime("12/25/99", nullptr, 1, 3, 0));
  // The constraint's own text is taken from the cell, so this test depends only on its being
  // wrapped in a comment.
  const std::string constraint = tableinittest::valueText(*table->getCell(0, 3));
  // Decimal, money and date values are wrapped in a group that names their class, a plain Number
  // is printed bare, and the constraint appears only as a comment.
  EXPECT_EQ(print(table.get(), 8),
            "Decimal(12.5),Money($3),1.5,/* " + constraint + " */,DateTime(12/25/99)\n");
  EXPECT_EQ(print(table.get(), 0x28), "12.5,$3,1.5,/* " + constraint + " */,12/25/99\n");
}

TEST(TableStream, NestedTablesAreIndentedWithTheirOwnHeader) {
  Ref<Table> table = newTable(1, 2);
  table->setColumnName(0, "sub");
  table->setColumnName(1, "n");
  Ref<Table> nested = newTable(2, 1);
  nested->setCell(0, 0, int32_t{1});
  nested->setCell(1, 0, int32_t{2});
  table->setCell(0, 0, nested.get());
  table->setCell(0, 1, int32_t{5});
  // The nested table has no title, so the header implies one from the column name and the row. Its
  // single column has no name either, which leaves its titles row as a line of nothing but the
  // indent.
  EXPECT_EQ(print(table.get(), 1),
            "/*Type: Table(1 rows, 2 cols)\n"
            "Note: The first line is the column titles.\n"
            "*/\n"
            "\"sub\",\"n\"\n"
            "Table(/*Implied Title: Contents of sub column, row 0\n"
            "    Type: Table(2 rows, 1 cols)\n"
            "    Note: The first line is the column titles.\n"
            "    */\n"
            "    \n"
            "    1\n"
            "    2\n"
            "),5\n");
  // 0x109 is 0x100, 8 and 1: the outer header stays, while the nested table loses its header but
  // keeps its group name and the indent of its rows.
  EXPECT_EQ(print(table.get(), 0x109),
            "/*Type: Table(1 rows, 2 cols)\n*/\n"
            "Table(    1\n    2\n),5\n");
  EXPECT_EQ(print(table.get(), 0x28), "\n    1\n    2\n,5\n");
}

// Row statuses come only from the stream form; this table makes one up for row 1.
class TableWithRowStatus : public Table {
 public:
  using Table::Table;
  Status* getRowStatus(int32_t row) const override {
    return row == 1 ? &outOfMemoryStatus() : &successStatus();
  }
};

TEST(TableStream, StatusesAndReferenceCountsAsComments) {
  Ref<Table> table = Ref<Table>::adopt(new TableWithRowStatus(2, 2));
  table->setStatus(outOfMemoryStatus());
  table->setCell(0, 0, "a");
  // The text "x" is no integer, so the number holds 0 and an error status. The cell then prints as
  // 0 with the status message behind it.
  put(*table, 0, 1, new Number("x", numbertarget::kLong));
  // This status is printed as the short mark WS and not as its message.
  Ref<ErrorStatus> suppressed =
      Ref<ErrorStatus>::adopt(new ErrorStatus(0x10030025, false, "DATUMERR", "ws"));
  put(*table, 1, 0, new Number(int32_t{3}));
  table->getCell(1, 0)->setStatus(suppressed.get());
  EXPECT_EQ(print(table.get(), 0x0A),
            "/*Table Status: Facility: MEMERR Severity: FATAL Error ID: 1 Extern error: 0 Message: "
            "Out of memory.\n"
            "*/\n"
            "\"a\",0/* Cell Status: Incorrectly formatted integer. */\n"
            "/* Row Status: Out of memory. */\n"
            "3/*WS*/,\n");
  // Values that only the table refers to show a count of 1. The empty cell shows -1, the count of
  // the shared nil datum.
  EXPECT_EQ(print(table.get(), 0x0C), "/*1*/\"a\",/*1*/0\n/*1*/3,/*-1*/\n");
}

TEST(TableStream, DiagnosticPrinterPrintsHeadersAndStatuses) {
  EXPECT_STREQ(diagnosticTableStream().name(), "TableStream");
  EXPECT_EQ(diagnosticPrintSetting().asInt32(), 67);
  Ref<Table> table = newTable(1, 1);
  table->setStatus(tableResizeFailedStatus());
  std::ostringstream status;
  // The expected text is taken from the status itself, so the test does not depend on the wording
  // of the message.
  tableResizeFailedStatus().printOn(status);
  std::ostringstream out;
  ASSERT_TRUE(diagnosticTableStream().printTable(table.get(), out, nullptr,
                                                 &diagnosticPrintSetting()));
  // The one column has no name and the one cell is nil, so the titles row and the cell row both
  // print as blank lines.
  EXPECT_EQ(out.str(), "/*Type: Table(1 rows, 1 cols)\nTable Status: " + status.str() +
                           "\nNote: The first line is the column titles.\n*/\n\n\n");
}

TEST(TableStream, EchoReceivesTheTable) {
  TableStream stream("a name longer than the sixty-three characters that the printer keeps of it");
  EXPECT_EQ(std::string(stream.name()).size(), 63u);
  Ref<Table> table = letters();
  std::ostringstream out;
  Datum* echo = nullptr;
  ASSERT_TRUE(stream.printTable(table.get(), out, nullptr, nullptr, &echo));
  EXPECT_EQ(echo, table.get());
  // The echo comes with a reference of its own, which makes two with the test's, and the caller
  // has to release it.
  EXPECT_EQ(table->refCount(), 2);
  echo->release();
}

// ---- Print, then read back

Ref<Table> readBack(const std::string& printed) {
  std::istringstream in(printed);
  TableInitDelimiters chars;
  // The printer ends rows with a newline by default, so the parser must be given the same
  // character to find them.
  chars.rowDelim = '\n';
  TableInitParser parser(in, false, false, true, chars);
  auto result = tableinittest::readWith(parser);
  EXPECT_EQ(result.status->severity(), 0) << result.status->message() << "\n" << printed;
  return result.table;
}

Ref<Table> everyValueClass() {
  Ref<Table> table = newTable(2, 10);
  table->setTitle("All \"values\"");
  const char* names[] = {"text", "int",   "dec",  "money", "date",
                         "time", "stamp", "ival", "nil",   "sub"};
  for (int32_t col = 0; col < 10; ++col) table->setColumnName(col, names[col]);
  // The text holds quotes, parentheses, a tab, the delimiter used in the second round trip and a
  // final backslash, which must not escape the closing quote.
  table->setCell(0, 0, "it's (a) \"text\",\twith; delimiters\\");
  table->setCell(0, 1, int32_t{-42});
  // These 31 digits are more than a double can hold, so the value returns intact only if it is
  // never turned into one.
  put(*table, 0, 2, new Decimal("-123456789012345678901234567890.5", nullptr));
  put(*table, 0, 3, new Money("DM12.5", nullptr));
  put(*table, 0, 4, new DateTime("12/25/99", nullptr, 1, 3, 0));
  put(*table, 0, 5, new DateTime("13:45:30", nullptr, 4, 6, 0));
  put(*table, 0, 6, new DateTime("12/25/99 13:45:30", nullptr, 1, 6, 0));
  put(*table, 0, 7, new Interval("-3 12:30:15", nullptr, 13, 3, 6));
  Ref<Table> nested = letters();
  nested->setColumnName(1, "second");
  table->setCell(0, 9, nested.get());
  // An empty text must come back as a text and not as nil; describe shows the first as '' and the
  // second as _.
  table->setCell(1, 0, "");
  table->setCell(1, 1, int32_t{7});
  return table;
}

TEST(TableStream, PrintedTablesReadBackAsTheSameTable) {
  Ref<Table> table = everyValueClass();
  const std::string expected = describe(*table);
  EXPECT_EQ(expected,
            "title(All \"values\") names(text,int,dec,money,date,time,stamp,ival,nil,sub) 2x10: "
            "'it's (a) \"text\",\twith; delimiters\\',-42,"
            "Decimal(-1.234567890123456789012345678905e29),Money(DM12.5),DateTime(12/25/99),"
            "DateTime(13:45:30),DateTime(12/25/99 13:45:30),Interval(-3 12:30:15),_,"
            "Table(names(,second) 2x2: 'a','b';'c','d');'',7,_,_,_,_,_,_,_,_");
  EXPECT_EQ(describe(*readBack(print(table.get(), 1))), expected);
  // The title line comes with the header.
  EXPECT_EQ("title(All \"values\") " + describe(*readBack(print(table.get(), 0))), expected);
  // Other delimiters read back with the same characters.
  const std::string printed = print(table.get(), 1, ";");
  std::istringstream in(printed);
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = ';';
  TableInitParser parser(in, false, false, true, chars);
  EXPECT_EQ(describe(*tableinittest::readWith(parser).table), expected);
}

TEST(TableStream, WhatDoesNotReadBack) {
  // A double comes back as a Decimal.
  Ref<Table> table = newTable(1, 1);
  put(*table, 0, 0, new Number(1.5));
  EXPECT_EQ(describe(*readBack(print(table.get(), 0))), "1x1: Decimal(1.5)");
  // A value of another class is refused by its group name.
  const uint8_t bytes[] = {1, 2};
  put(*table, 0, 0, new Binary(bytes, 2, true));
  std::istringstream in(print(table.get(), 0));
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  TableInitParser parser(in, false, false, true, chars);
  EXPECT_EQ(tableinittest::readWith(parser).status->code(), 0x4004000Bu);
}

TEST(TableStream, DefaultNameIsTableStream) {
  EXPECT_STREQ(TableStream().name(), "TableStream");
}

// A table whose columns have the attributes no table of the system gives them.
class AttributedTable : public Table {
 public:
  using Table::Table;
  // Columns 0 to 2 report their own number, which gives each of the three known values once.
  // Column 3 reports 7, which the printer has no word for.
  int32_t getColumnUpdatability(int32_t col) const override { return col == 3 ? 7 : col; }
  bool isColumnSearchable(int32_t col) const override { return col != 1; }
  Datum* getColumnPrototype(int32_t col) const override {
    // The pointer is returned without adding a reference; the Ref member keeps the prototype alive
    // as long as the table.
    return col == 1 ? prototype.get() : Table::getColumnPrototype(col);
  }
  Ref<Table> prototype;
};

TEST(TableStream, ColumnAttributes) {
  Ref<AttributedTable> table = Ref<AttributedTable>::adopt(new AttributedTable(1, 4));
  table->prototype = newTable(1, 1);
  table->prototype->setCell(0, 0, int32_t{3});
  TableStream stream;
  const auto attributes = [&](int32_t col) {
    std::ostringstream out;
    Number settings(int32_t{8});
    EXPECT_TRUE(stream.printColumnAttributes(*table, col, out, nullptr, &settings));
    return out.str();
  };
  // The default prototype, the shared NilDatum, through its printOn.
  EXPECT_EQ(attributes(0), "NOT_UPDATABLE SEARCHABLE <nil>");
  // A prototype that is itself a table is printed like a nested one, its rows indented inside a
  // SubTable group.
  EXPECT_EQ(attributes(1), "UPDATABLE NOT_SEARCHABLE Prototype SubTable(    3\n)\n");
  EXPECT_EQ(attributes(2), "INSERT/UPDATABLE SEARCHABLE <nil>");
  EXPECT_EQ(attributes(3), "BAD_UPDATABILITY! SEARCHABLE <nil>");
}

// A value whose text cannot be had, which stops the printing.
class TextlessNumber : public Number {
 public:
  TextlessNumber() : Number(int32_t{1}) {}
  // A null result stands for a failed conversion, and it makes printTable stop and return false.
  char* asNewString(const char*, void* (*)(size_t)) const override { return nullptr; }
};

TEST(TableStream, CellsPrintUnderTwoFixedDecimalsRestoredAfterAWholeTable) {
  std::ostringstream out;
  Number settings(int32_t{8});
  TableStream stream;
  ASSERT_TRUE(stream.printTable(letters().get(), out, nullptr, &settings));
  // A stream with default formatting writes 1.5, while one left at two fixed decimals writes 1.50,
  // so the last characters tell whether the formatting was restored.
  out << 1.5;
  EXPECT_TRUE(out.str().ends_with("\n1.5")) << out.str();

  // Printing that stops early leaves the stream as the cells had it.
  Ref<Table> table = newTable(1, 1);
  put(*table, 0, 0, new TextlessNumber);
  std::ostringstream stopped;
  EXPECT_FALSE(stream.printTable(table.get(), stopped, nullptr, &settings));
  stopped << "|" << 1.5;
  EXPECT_TRUE(stopped.str().ends_with("|1.50")) << stopped.str();
}

}  // namespace
