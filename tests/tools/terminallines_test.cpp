// The stream qbxadmin writes its lines through: every control byte but the line end shows as
// \xNN, a UTF-8 C1 control too when a flush falls between its two bytes.

#include "qbxadmin/terminal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace {

using qbxadmin::TerminalLines;

TEST(TerminalLines, ShowsEveryControlButTheLineEnd) {
  std::ostringstream target;
  {
    TerminalLines lines(target.rdbuf());
    std::ostream out(&lines);
    out << "one \x1b[2J\x07 line\n" << 'a' << '\t' << "b\x9b\n";
    out << "J\xc3\xb6rg \xc2\x9b" "31m\r\nlast, unended \x7f";
  }
  EXPECT_EQ(target.str(),
            "one \\x1b[2J\\x07 line\na\\x09b\\x9b\nJ\xc3\xb6rg \\xc2\\x9b31m\\x0d\n"
            "last, unended \\x7f");
}

// A prompt is flushed before its line ends: what is written goes out then, but for a UTF-8
// sequence cut short, whose next byte may make it a control.
TEST(TerminalLines, AFlushWritesAllButASequenceCutShort) {
  std::ostringstream target;
  TerminalLines lines(target.rdbuf());
  std::ostream out(&lines);
  out << "ACME> " << std::flush;
  EXPECT_EQ(target.str(), "ACME> ");
  out << "x\xc2" << std::flush;
  EXPECT_EQ(target.str(), "ACME> x");
  out << "\x9b" "1m \xe2\x82" << std::flush;
  EXPECT_EQ(target.str(), "ACME> x\\xc2\\x9b1m ");
  out << "\xac\n";
  EXPECT_EQ(target.str(), "ACME> x\\xc2\\x9b1m \xe2\x82\xac\n");
}

TEST(TerminalLines, TerminalTextShowsALineEndToo) {
  EXPECT_EQ(qbxadmin::terminalText("a\nb\xc2\x85"), "a\\x0ab\\xc2\\x85");
}

}  // namespace
