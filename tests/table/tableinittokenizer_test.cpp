/*
 * Runs the tokenizer over strings held in memory and checks the text, delimiter and flags it gives
 * for each token. Most tests go through tokenize, which calls next() until it returns the
 * end-of-input value or 0 for a failure and copies the token's state after each call. onlyToken
 * builds on it for inputs that must give exactly one token. The lexical error test drives the
 * tokenizer itself, because it needs the failure status, which tokenize does not hand on.
 */
#include "table/tableinittokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  std::string text;
  int delimiter;
  bool quoted;
  bool commentClosed;
};

// Every token of the text up to the end, or up to the first failure (delimiter 0).
std::vector<Token> tokenize(const std::string& text, const TableInitDelimiters& chars = {}) {
  std::istringstream in(text);
  TableInitTokenizer tokenizer(in, chars);
  std::vector<Token> tokens;
  for (;;) {
    const int d = tokenizer.next();
    // Built from pointer and length, so a zero byte inside a token would not cut the copy short.
    tokens.push_back({std::string(tokenizer.token(), tokenizer.tokenLength()), d,
                      tokenizer.quoted(), tokenizer.commentClosed()});
    // The ending token is stored before this check, so the result has at least one element even
    // for empty input; onlyToken relies on that when it calls back() and front().
    if (d == 0 || d == tableinit::kEndOfInput) return tokens;
  }
}

// The one token of the text (ended by the end of the input).
std::string onlyToken(const std::string& text) {
  auto tokens = tokenize(text);
  // EXPECT rather than ASSERT: the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(tokens.size(), 1u) << text;
  EXPECT_EQ(tokens.back().delimiter, tableinit::kEndOfInput) << text;
  return tokens.front().text;
}

TEST(TableInitTokenizer, SplitsAtDelimitersAndTrimsBareTokens) {
  const auto tokens = tokenize("  abc  , x y ;Text(1)");
  // An opening parenthesis ends a token just as a comma does, so "Text(1)" gives "Text" and "1".
  // The closing one ends "1", which leaves an empty last token at the end of the input.
  const std::vector<std::pair<std::string, int>> expected = {
      {"abc", ','}, {"x y", ';'}, {"Text", '('}, {"1", ')'}, {"", tableinit::kEndOfInput}};
  ASSERT_EQ(tokens.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tokens[i].text, expected[i].first) << i;
    EXPECT_EQ(tokens[i].delimiter, expected[i].second) << i;
    EXPECT_FALSE(tokens[i].quoted) << i;
  }
}

TEST(TableInitTokenizer, QuotedTokensKeepEverythingButTheQuotes) {
  const auto tokens = tokenize("'  a,b;(c) \"q\" ' ,\"it's\"  ;  \"\"");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text, "  a,b;(c) \"q\" ");
  EXPECT_EQ(tokens[0].delimiter, ',');
  EXPECT_TRUE(tokens[0].quoted);
  EXPECT_EQ(tokens[1].text, "it's");
  EXPECT_EQ(tokens[1].delimiter, ';');
  EXPECT_EQ(tokens[2].text, "");
  // The flag is what tells an explicit empty string from a field with nothing in it, since both
  // have empty text.
  EXPECT_TRUE(tokens[2].quoted);
}

TEST(TableInitTokenizer, EscapesGiveTheirBytes) {
  // Hex escapes here take two digits and octal ones three: \x41 and \101 are both 65, 'A'. Octal
  // 777 is 511, of which the low byte 0xff is kept. That byte is token text, unlike a raw 0xff in
  // the input, which ends it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(\x41\101)", "AA"},
      {R"(\x4a\x4A)", "JJ"},
      {R"(\777)", "\xff"},
      {R"(\q)", "q"},
      {R"(a\,b\;c\=d)", "a,b;c=d"},
      {R"(\(\)\"\'\\)", "()\"'\\"},
      {R"(a\b\n\r\tz)", "a\b\n\r\tz"},
      {R"('\'x\'')", "'x'"},
      // White space from escapes is trimmed at the end of a bare token like any other.
      {R"(a\t\n)", "a"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(onlyToken(text), bytes) << text;
}

TEST(TableInitTokenizer, CommentsNestAndVanishFromTokens) {
  // The first closing mark ends only the inner comment; the text resumes after the second, and
  // "ab" and "cd" join because a comment leaves no gap of its own.
  EXPECT_EQ(onlyToken("ab/* x /* y */ z */cd"), "abcd");
  // Of the two spaces around the comment only one remains in the token.
  EXPECT_EQ(onlyToken("ab /* x */ cd"), "ab cd");
  EXPECT_EQ(onlyToken("a/b"), "a/b");
  EXPECT_EQ(onlyToken("'/* kept */'"), "/* kept */");
  const auto tokens = tokenize("/* only a comment */;x");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "");
  EXPECT_TRUE(tokens[0].commentClosed);
  // The flag belongs to one token and is cleared for the next.
  EXPECT_FALSE(tokens[1].commentClosed);
}

TEST(TableInitTokenizer, DelimitersInsideCommentsAreIgnored) {
  const auto tokens = tokenize("a/* , ; ( ) */b,c");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "ab");
  EXPECT_EQ(tokens[0].delimiter, ',');
}

TEST(TableInitTokenizer, RawFfByteEndsTheInput) {
  const auto tokens = tokenize("ab\xff,cd");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].text, "ab");
  EXPECT_EQ(tokens[0].delimiter, tableinit::kEndOfInput);
}

TEST(TableInitTokenizer, NewlineRowsAreNotWhiteSpace) {
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = '=';
  // The second newline must end an empty token of its own. If newlines were skipped as white
  // space, that empty row would disappear and three tokens would come back instead of four.
  const auto tokens = tokenize("  a = b  /* c */\n\n", chars);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].text, "a");
  EXPECT_EQ(tokens[1].text, "b");
  EXPECT_EQ(tokens[1].delimiter, '\n');
  EXPECT_TRUE(tokens[1].commentClosed);
  EXPECT_EQ(tokens[2].delimiter, '\n');
  EXPECT_EQ(tokens[3].delimiter, tableinit::kEndOfInput);
}

TEST(TableInitTokenizer, BracesAreDelimitersOnlyWhenInForce) {
  // With the default delimiters braces are ordinary characters, so the whole text is one token.
  EXPECT_EQ(onlyToken("{a}"), "{a}");
  TableInitDelimiters chars;
  chars.openBrace = '{';
  chars.closeBrace = '}';
  const auto tokens = tokenize("x{a}", chars);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].delimiter, '{');
  EXPECT_EQ(tokens[1].text, "a");
  EXPECT_EQ(tokens[1].delimiter, '}');
}

TEST(TableInitTokenizer, LongTokenIsReadWhole) {
  const std::string long_token(10000, 'k');
  EXPECT_EQ(onlyToken(long_token), long_token);
}

struct LexicalErrorCase {
  const char* text;
  const char* message;
};

// Each failure is a format error with the reason, the position and the shown byte.
TEST(TableInitTokenizer, LexicalErrorsAreReportedWithPosition) {
  const LexicalErrorCase cases[] = {
      {"ab /* open",
       "Format error in parsing a table initializer string: \"Unbalanced comment enclosure\" near "
       "line 1 character 10 '<EOF>'."},
      {"\n 'abc",
       "Format error in parsing a table initializer string: \"Unbalanced quotes\" near line 2 "
       "character 5 '<EOF>'."},
      {"x'y'",
       "Format error in parsing a table initializer string: \"Extra characters before initial "
       "quote\" near line 1 character 2 '''."},
      {"'y' x,",
       "Format error in parsing a table initializer string: \"Extra character(s) after closing "
       "quote\" near line 1 character 5 'x'."},
      {"'y' /* c */,",
       "Format error in parsing a table initializer string: \"Extra character(s) after closing "
       "quote\" near line 1 character 5 '/'."},
      {R"(\xg1)",
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near "
       "line 1 character 3 'g'."},
      {R"(\18)",
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near "
       "line 1 character 3 '8'."},
      {R"(\x00)",
       "Format error in parsing a table initializer string: \"Null escape sequence \\x00 not "
       "allowed\" near line 1 character 4 '0'."},
      {R"(\000)",
       "Format error in parsing a table initializer string: \"Null escape sequence \\000 not "
       "allowed\" near line 1 character 4 '0'."},
      {R"(\400)",
       "Format error in parsing a table initializer string: \"Null escape sequence \\000 not "
       "allowed\" near line 1 character 4 '0'."},
      {"ab\\",
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near "
       "line 1 character 3 '<EOF>'."},
      {"\\x\x01\x02",
       "Format error in parsing a table initializer string: \"Invalid escape sequence\" near "
       "line 1 character 3 '\\x01'."},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    TableInitTokenizer tokenizer(in, {});
    int d;
    // Tokens before the failure are passed over; the end-of-input check stops the loop if a case
    // unexpectedly reads without error, and the assertion below then reports it.
    while ((d = tokenizer.next()) != 0 && d != tableinit::kEndOfInput) {
    }
    ASSERT_EQ(d, 0) << c.text;
    const Ref<Status> failure = tokenizer.takeFailure();
    ASSERT_TRUE(failure) << c.text;
    EXPECT_EQ(failure->code(), 0x4004000Au);
    EXPECT_TRUE(failure->isNull());
    EXPECT_STREQ(failure->facilityName(), "MODULERR");
    EXPECT_STREQ(failure->message(), c.message);
  }
}

TEST(TableInitTokenizer, ShownCharacters) {
  EXPECT_EQ(tableinit::showChar('a'), "a");
  // Bytes above 0x7f are not treated alike: 0xE9 is shown as itself, while 0x85, a control code in
  // Latin-1, is shown in hex.
  EXPECT_EQ(tableinit::showChar(0xE9), "\xe9");
  EXPECT_EQ(tableinit::showChar(0x85), "\\x85");
  EXPECT_EQ(tableinit::showChar('\n'), "\\x0a");
  EXPECT_EQ(tableinit::showChar(0xFF), "<EOF>");
}

}  // namespace
