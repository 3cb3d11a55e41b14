// An outside text in a line of the log (and on qbxadmin's terminal): every C0 and C1 control as
// \xNN, single bytes and UTF-8 alike, and every character as it is.

#include "common/logtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string text;
  std::string shown;
};

TEST(ReadableInLog, ShowsTheC0ControlsAndDel) {
  const Case cases[] = {
      {"plain words, (1) [2] {3} \\x", "plain words, (1) [2] {3} \\x"},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"\x1f ~", "\\x1f ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(readableInLog(c.text), c.shown) << c.shown;
}

TEST(ReadableInLog, ShowsTheC1ControlsAsSingleBytesAndInUtf8) {
  const Case cases[] = {
      {"\x9b" "31m", "\\x9b31m"},
      {"\x80\x85\x9f", "\\x80\\x85\\x9f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},
      {"\xc2\x80\xc2\x85\xc2\x9f", "\\xc2\\x80\\xc2\\x85\\xc2\\x9f"},
      // A C1 byte after a lead byte that does not take it is a single byte.
      {"\xe0\x9b", "\xe0\\x9b"},
      {"\xc0\x9b", "\xc0\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"\xc2", "\xc2"},
      {"\xc2\xc2\x9b", "\xc2\\xc2\\x9b"},
  };
  for (const Case& c : cases) EXPECT_EQ(readableInLog(c.text), c.shown) << c.shown;
}

// Characters whose UTF-8 bytes fall in 0x80-0x9F, and other bytes from 0xA0 on, stay as they are.
TEST(ReadableInLog, KeepsEveryCharacter) {
  int index = 0;
  for (const std::string text :
       {"J\xc3\xb6rg", "\xc2\xa0\xc2\xbf", "\xd1\x80\xd0\x9f", "\xe2\x80\x9c\xe2\x82\xac",
        "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "caf\xe9", "\xff\xa0"}) {
    EXPECT_EQ(readableInLog(text), text) << "text " << index++;
  }
}

}  // namespace
