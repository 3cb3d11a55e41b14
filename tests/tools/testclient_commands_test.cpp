// The test client's command language: the request each line makes, cell by cell, and the lines
// the client refuses itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "commands.h"
#include "table/table.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using testclient::Command;
using testclient::parseLine;
using testing::HasSubstr;

std::string cellForm(const Datum* cell) {
  if (!cell) return "none";
  if (cell->isNil())
    return static_cast<const NilDatum*>(cell)->isNotNullValue() ? "NULL" : "<NULL>";
  if (cell->isKindOf(Text::desc()))
    return "'" + std::string(static_cast<const Text*>(cell)->chars()) + "'";
  if (cell->isKindOf(Table::desc())) {
    const Table& table = *static_cast<const Table*>(cell);
    std::string text = "[";
    for (int32_t r = 0; r < table.getNumRows(); ++r)
      for (int32_t c = 0; c < table.getNumCols(); ++c)
        text += (c ? " " : r ? "; " : "") + cellForm(table.getCell(r, c));
    return text + "]";
  }
  std::ostringstream out;
  cell->printOn(out);
  return out.str();
}

// The request a line makes: its code and cells, the client's own cursor shown as "C".
std::string sent(const std::string& line, int32_t firstBatch = 100) {
  const Command command = parseLine(line, {firstBatch});
  if (command.kind != Command::Kind::kRequest) return "not a request: " + command.text;
  std::string text = std::to_string(command.code);
  for (size_t i = 0; i < command.cells.size(); ++i)
    text += " | " + (static_cast<int32_t>(i) == command.cursorCell && !command.namedCursor
                         ? std::string("C")
                         : cellForm(command.cells[i].get()));
  return text;
}

struct LineCase {
  const char* line;
  const char* request;
};

TEST(TestClientCommands, LinesAndTheRequestsTheyMake) {
  const LineCase cases[] = {
      // The raw form: a code and its cells, exactly as typed.
      {"-1", "-1"},
      {"101 17 0", "101 | 17 | 0"},
      {"111 0 NULL NULL NULL NULL", "111 | 0 | NULL | NULL | NULL | NULL"},
      {"122 0 'SELECT ''a b''' NULL 5", "122 | 0 | 'SELECT 'a b'' | NULL | 5"},
      {"raw 999 x", "999 | 'x'"},
      // Statements: the rest of the line is one text; a leading number names the cursor.
      {"sql SELECT  1 FROM T", "122 | C | 'SELECT  1 FROM T' | NULL | 100"},
      {"sql 2 SELECT 1", "122 | 2 | 'SELECT 1' | NULL | 100"},
      {"ExecDirect SELECT 'a'", "122 | C | 'SELECT 'a'' | NULL | 100"},
      {"prepare SELECT A FROM T WHERE B = ?", "119 | C | 'SELECT A FROM T WHERE B = ?'"},
      {"nativesql 1 + {fn UCASE(x)}", "118 | '1 + {fn UCASE(x)}'"},
      // Execute: the values after the cursor become the parameter table.
      {"execute", "121 | C | NULL | 100 | 0"},
      {"execute 0 5 'a b' NULL", "121 | 0 | [1 4 10 5; 1 12 4 'a b'; 1 12 6 <NULL>] | 100 | 0"},
      // Fetch: one number is the count, two the cursor and the count.
      {"fetch", "123 | C | 100"},
      {"fetch 5", "123 | C | 5"},
      {"fetch 1 -1", "123 | 1 | -1"},
      // Cursor commands: one word more than the arguments names the cursor; missing ones NULL.
      {"tables", "111 | C | NULL | NULL | NULL | NULL"},
      {"tables NULL DEMO ORDERS", "111 | C | NULL | 'DEMO' | 'ORDERS' | NULL"},
      {"TABLES 3 NULL NULL 'O%' 'TABLE'", "111 | 3 | NULL | NULL | 'O%' | 'TABLE'"},
      {"specialcolumns 1 NULL NULL ORDERS 0 1", "113 | C | 1 | NULL | NULL | 'ORDERS' | 0 | 1"},
      {"typeinfo", "117 | C | NULL"},
      {"close", "105 | C"},
      {"free 4", "106 | 4"},
      {"setcursorname CUR1", "108 | C | 'CUR1'"},
      {"setstmtoption 1 5", "110 | C | 1 | 5"},
      {"setstmtoption 2 1 5", "110 | 2 | 1 | 5"},
      // Connection commands and their preset cells.
      {"allocate", "104"},
      {"info 17", "101 | 17"},
      {"setoption 102 0", "103 | 102 | 0"},
      {"requests", "100 | NULL | NULL"},
      {"commit", "125 | 0 | 1"},
      {"rollback", "125 | 0 | 2"},
      {"transact 1", "125 | 0 | 1"},
      {"noop", "-1"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(sent(c.line), c.request) << c.line;
}

TEST(TestClientCommands, TheFirstBatchOptionSizesExecutionsAndPlainFetches) {
  EXPECT_EQ(sent("sql SELECT 1", 2), "122 | C | 'SELECT 1' | NULL | 2");
  EXPECT_EQ(sent("execute", 2), "121 | C | NULL | 2 | 0");
  EXPECT_EQ(sent("fetch", 2), "123 | C | 2");
  EXPECT_EQ(sent("fetch 7", 2), "123 | C | 7");
}

TEST(TestClientCommands, TheClientRefusesWhatNamesNoRequest) {
  const LineCase cases[] = {
      {"hello", "unknown command \"hello\""},
      {"999", "999 is not a request code"},
      {"99", "99 is not a request code"},
      {"-2", "-2 is not a request code"},
      {"sql", "usage: sql [CURSOR] STATEMENT"},
      {"sql 0", "usage: sql [CURSOR] STATEMENT"},
      {"nativesql", "usage: nativesql STATEMENT"},
      {"fetch x", "the count is a number"},
      {"fetch x 5", "the cursor is a number"},
      {"fetch 1 2 3", "usage: fetch"},
      {"close x", "the cursor is a number"},
      {"tables 0 1 2 3 4 5", "usage: tables"},
      {"allocate 3", "usage: allocate"},
      {"execute x", "the cursor is a number"},
      {"execute 'a b' 5", "values come after it (execute CURSOR 'a b' 5)"},
      {"raw", "usage: raw CODE"},
      // A command without the words its usage does not bracket is refused as sql's is.
      {"info", "usage: info TYPE [FLAGS]"},
      {"setoption 102", "usage: setoption OPTION VALUE"},
      {"transact", "usage: transact TYPE"},
      {"setcursorname", "usage: setcursorname [CURSOR] NAME"},
      {"setstmtoption 1", "usage: setstmtoption [CURSOR] OPTION VALUE"},
  };
  for (const LineCase& c : cases) {
    const Command command = parseLine(c.line);
    EXPECT_EQ(command.kind, Command::Kind::kRefused) << c.line;
    EXPECT_THAT(command.text, HasSubstr(c.request)) << c.line;
  }
}

// A number the connection holds no cursor for may have been meant as a value of the client's
// own cursor: the client shows the line that binds it so.
TEST(TestClientCommands, AnExecuteOnACursorNotHeldShowsItsWordsAsValues) {
  const LineCase cases[] = {
      {"execute 105", "values come after the cursor: execute 0 105"},
      {"execute  105 'a  b' ", "values come after the cursor: execute 0 105 'a  b'"},
      {"execute", ""},
      {"close 105", ""},
      {"sql 105 SELECT 1", ""},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(testclient::valuesAfterCursor(parseLine(c.line), 0), c.request) << c.line;
  EXPECT_THAT(testclient::helpText("execute"), HasSubstr("execute 0 105"));
}

TEST(TestClientCommands, HelpCommentsAndBlankLinesSendNothing) {
  EXPECT_EQ(parseLine("").kind, Command::Kind::kNothing);
  EXPECT_EQ(parseLine("   \t").kind, Command::Kind::kNothing);
  const Command comment = parseLine("  # the join, translated");
  EXPECT_EQ(comment.kind, Command::Kind::kComment);
  EXPECT_EQ(comment.text, "# the join, translated");
  const Command help = parseLine("help fetch");
  EXPECT_EQ(help.kind, Command::Kind::kHelp);
  EXPECT_EQ(help.text, "fetch");

  // Every command is listed with its request; one entry by name or by the request's own name.
  const std::string all = testclient::helpText();
  for (const auto& info : testclient::commandTable())
    EXPECT_THAT(all, HasSubstr("  " + std::string(info.name))) << info.name;
  EXPECT_EQ(testclient::helpText("sql"), testclient::helpText("ExecDirect"));
  EXPECT_THAT(testclient::helpText("sql"), HasSubstr("ExecDirect (122)"));
  EXPECT_EQ(testclient::helpText("nothing"), "");
}

}  // namespace
