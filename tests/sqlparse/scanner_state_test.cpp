// The scanner as the parser drives it: shared keyword objects, reset after a lexical error and
// after an internal failure, the data-type state, the depth of the start-condition stack, texts
// longer than the input buffer, and the pool that keeps the token texts.
#include <gtest/gtest.h>

#include <string>

#include "object/status.h"
#include "scannertest.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

using scannertest::Scan;

// The object checks compare pointers, so they prove that the three spellings share one object with
// ODBCLexer::symbol, which equal texts alone would not show. The three not-equal signs share a
// token code, and only the object tells which was written.
TEST(ScannerKeywords, EveryCaseGivesTheSameObjectAndEachNotEqualItsOwn) {
  Scan scan("select SELECT SeLeCt a <> b != c ^= d");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scan.next(), token::SELECT);
    EXPECT_EQ(scan.value.value, ODBCLexer::symbol("SELECT"));
  }
  const Object* seen[3];
  for (const Object*& object : seen) {
    scan.next();  // the identifier before it
    EXPECT_EQ(scan.next(), token::NOT_EQUAL);
    object = scan.value.value;
  }
  EXPECT_EQ(seen[0], ODBCLexer::symbol("<>"));
  EXPECT_EQ(seen[1], ODBCLexer::symbol("!="));
  EXPECT_EQ(seen[2], ODBCLexer::symbol("^="));
}

TEST(ScannerReset, ALexicalErrorIsClearedAndScanningStartsAfresh) {
  // The text breaks off inside a string that follows "{fn", so the status, the start condition and
  // the stack depth are all checked after an error in the middle of nested input.
  Scan scan("{fn x 'abc");
  // A lexical error has a code of its own that is not negative, so the loop runs on past it to the
  // end of the text.
  while (scan.next() >= 0) {
  }
  ASSERT_NE(scan.lexer->status(), nullptr);
  EXPECT_EQ(scan.lexer->status()->code(), ODBCLexer::kUnterminatedString.code);
  // The scanner is handed a bare pointer, and the named string keeps its characters alive through
  // the scans below.
  const std::string next = "SELECT }";
  EXPECT_EQ(scan.lexer->reset(next.c_str(), 0), nullptr);
  EXPECT_EQ(scan.lexer->status(), nullptr);
  EXPECT_EQ(scan.lexer->startCondition(), ODBCLexer::kInitial);
  EXPECT_EQ(scan.lexer->startStackDepth(), 0u);
  EXPECT_EQ(scan.next(), token::SELECT);
  EXPECT_EQ(scan.value.line, 1);
  EXPECT_EQ(scan.value.column, 1);
  EXPECT_EQ(scan.next(), '}');
  EXPECT_EQ(scan.value.value, nullptr);  // the initial state's "}" has no object
  EXPECT_EQ(scan.next(), -1);
}

// Reaches the skeleton's error entry, which only flex's own code calls.
struct FailingLexer : ODBCLexer {
  using ODBCLexer::LexerError;
  using ODBCLexer::ODBCLexer;
};

// Unlike a lexical error, this failure outlives reset: reset returns the very same status object
// instead of null, and yylex answers -1 both before and after it.
TEST(ScannerReset, AnInternalFailureIsKeptForGood) {
  ObjectPool pool;
  FailingLexer lexer(&pool, "SELECT", 0, 128, 254, 1);
  lexer.LexerError("fatal flex scanner internal error--end of buffer missed");
  ASSERT_NE(lexer.status(), nullptr);
  EXPECT_EQ(lexer.status()->code(), 0x7025000Fu);
  EXPECT_EQ(lexer.status()->severity(), 7);
  EXPECT_STREQ(lexer.status()->facilityName(), "DAZOVUDA");
  TokenPosition value{};
  EXPECT_EQ(lexer.yylex(&value), -1);
  Status* kept = lexer.status();
  EXPECT_EQ(lexer.reset("SELECT", 0), kept);
  EXPECT_EQ(lexer.yylex(&value), -1);
}

TEST(ScannerDataType, OnlyTheConstraintWordsAreKeywordsUntilTheParserEndsIt) {
  // NULL is written twice on purpose: inside the state it comes back as an identifier, and after
  // endConstraintState the same word is the keyword. The state must be ended before the last
  // next(), as it decides how the following word is read.
  Scan scan("NOT NULL DEFAULT SELECT NULL");
  ASSERT_TRUE(scan.lexer->beginConstraintState());
  EXPECT_EQ(scan.next(), token::NOT);
  EXPECT_EQ(scan.next(), token::IDENTIFIER);
  EXPECT_EQ(scan.next(), token::DEFAULT);
  EXPECT_EQ(scan.next(), token::IDENTIFIER);
  ASSERT_TRUE(scan.lexer->endConstraintState());
  EXPECT_EQ(scan.next(), token::NULL_);
}

TEST(ScannerDataType, TheStackHolds128States) {
  Scan scan("x");
  for (size_t i = 0; i < ODBCLexer::kStartStackDepth; ++i)
    ASSERT_TRUE(scan.lexer->beginConstraintState()) << i;
  EXPECT_FALSE(scan.lexer->beginConstraintState());
  ASSERT_NE(scan.lexer->status(), nullptr);
  EXPECT_STREQ(scan.lexer->status()->message(), "Line 1, column 1: Stack overflow (lexer)..");
  EXPECT_EQ(scan.lexer->startStackDepth(), ODBCLexer::kStartStackDepth);
}

TEST(ScannerBuffer, StatementsAndTokensLongerThanTheBufferScanAsShortOnes) {
  std::string statement;
  for (int i = 0; i < 800; ++i) statement += "ab, ";
  const std::string literal(5000, 'z');
  statement += "'" + literal + "' \"" + std::string(3000, 'q') + "\" last";
  Scan scan(statement);
  for (int i = 0; i < 800; ++i) {
    ASSERT_EQ(scan.next(), token::IDENTIFIER);
    // Each round takes four characters, "ab, ", so the identifiers start at columns 1, 5, 9 and so
    // on up to 3197.
    ASSERT_EQ(static_cast<TokenText*>(scan.value.value)->position().column, 4 * i + 1);
    ASSERT_EQ(scan.next(), ',');
  }
  ASSERT_EQ(scan.next(), token::STRING_LITERAL);
  auto* text = static_cast<TokenText*>(scan.value.value);
  // A string literal keeps its quotes in the text, hence 5000 + 2, while unquotedCount leaves them
  // out. The double-quoted identifier after it is stored without its quotes, so its length is
  // 3000.
  EXPECT_EQ(text->getLength(), 5002u);
  EXPECT_EQ(text->unquotedCount(), 5000);
  ASSERT_EQ(scan.next(), token::IDENTIFIER);
  EXPECT_EQ(static_cast<TokenText*>(scan.value.value)->getLength(), 3000u);
  ASSERT_EQ(scan.next(), token::IDENTIFIER);
  // The list fills columns 1 to 3200, the literal 3201 to 8202 and the quoted name 8204 to 11205.
  // With a blank after each of the two, "last" starts at 11207.
  EXPECT_EQ(static_cast<TokenText*>(scan.value.value)->position().column, 3200 + 5002 + 3002 + 3);
  EXPECT_EQ(scan.next(), -1);
  // One object for each of the 800 identifiers, the literal, the quoted name and "last"; the
  // commas record none.
  EXPECT_EQ(scan.pool.totalRecorded(), 803u);
}

// The parser's message for a syntax error at the end quotes the current token's text, which must
// then be empty however the text ended, and stay so when the scanner is asked again.
TEST(ScannerBuffer, AtTheEndOfTheTextNoCharactersAreTheCurrentTokens) {
  const char* const texts[] = {"SELECT a FROM", "SELECT a ", "x -- note", "x\n",
                               "{fn UCASE(x)",  "'abc",      "\"ab",      ""};
  for (const char* written : texts) {
    SCOPED_TRACE(written);
    Scan scan(scannertest::unescape(written));
    int code = 0;
    // The limit of 20 tokens turns a scanner that never reaches the end into a failed check
    // instead of a hang.
    for (int i = 0; i < 20 && code >= 0; ++i) code = scan.next();
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(scan.lexer->tokenText(), "");
    EXPECT_EQ(scan.next(), -1);
    EXPECT_STREQ(scan.lexer->tokenText(), "");
  }
}

TEST(ScannerQuoting, BaseQuoteKindZeroKeepsDoubleQuotesAsWritten) {
  ObjectPool pool;
  ODBCLexer lexer(&pool, "\"My \"\"Col\"\"\"", 0, 128, 254, 0);
  TokenPosition value{};
  ASSERT_EQ(lexer.yylex(&value), token::IDENTIFIER);
  auto* text = static_cast<TokenText*>(value.value);
  EXPECT_STREQ(text->chars(), "\"My \"\"Col\"\"\"");
  EXPECT_FALSE(text->isUnquoted());
  // The count is still that of the unquoted form, with each doubled quote counted once: M, y,
  // blank, quote, C, o, l, quote make 8.
  EXPECT_EQ(text->unquotedCount(), 8);
  EXPECT_STREQ(lexer.tokenText(), text->chars());
}

TEST(ScannerNumbers, NumberTextsHaveRoomForASign) {
  Scan scan(std::string(254, '7'));
  ASSERT_EQ(scan.next(), token::INTEGER_LITERAL);
  const auto* text = static_cast<TokenText*>(scan.value.value);
  // For these 254 digits the capacity must be at least 256.
  EXPECT_GE(text->capacity(), text->getLength() + 2);
}

}  // namespace
