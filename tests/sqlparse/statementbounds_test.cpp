// What one statement may cost the scanner and the parser: the text is read into the buffer in
// one piece however long its tokens are, a text longer than a statement may be is refused
// before the scanner sees any of it, and the objects one parse records are bounded.
#include <gtest/gtest.h>

#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "parser_recording.h"
#include "parser_session.h"
#include "scannertest.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

using scannertest::Scan;

// A text of exactly `length` characters: `head`, blanks, then `tail`. Made with storage of its
// own size, as a received text is, so that it may exceed the cap of a text built by appending.
Ref<Text> paddedText(const std::string& head, uint32_t length, const std::string& tail) {
  std::string characters = head;
  characters.resize(length - tail.size(), ' ');
  characters += tail;
  auto text = Ref<Text>::adopt(new Text(length + 1));
  text->set(characters.c_str(), length);
  return text;
}

TEST(ScannerInput, TheWholeTextIsReadInOnePieceWhateverTheTokens) {
  struct Case {
    const char* name;
    std::string text;
    int firstCode;
  };
  const Case cases[] = {
      {"blanks before the first token", std::string(60000, ' ') + "SELECT 1 FROM ORDERS",
       token::SELECT},
      {"one long literal", "'" + std::string(60000, 'x') + "' FROM", token::STRING_LITERAL},
      {"one long comment", "--" + std::string(60000, 'c') + "\nSELECT", token::SELECT},
      {"many short tokens",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "a, ";
         return s;
       }(),
       token::IDENTIFIER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan scan(c.text);
    EXPECT_EQ(scan.next(), c.firstCode);
    while (scan.next() > 0) {
    }
    EXPECT_EQ(scan.lexer->status(), nullptr);
    // The read of the text, then the empty read that tells the end.
    EXPECT_LE(scan.lexer->sourceReads(), 2u);
  }
}

TEST(ScannerInput, AFollowingLongerStatementIsAlsoReadInOnePiece) {
  Scan scan("SELECT");
  EXPECT_EQ(scan.next(), token::SELECT);
  const std::string longer = std::string(50000, ' ') + "FROM";
  ASSERT_EQ(scan.lexer->reset(longer.c_str(), 0), nullptr);
  EXPECT_EQ(scan.next(), token::FROM);
  EXPECT_EQ(scan.value.column, 50001);
  EXPECT_EQ(scan.next(), -1);
  EXPECT_LE(scan.lexer->sourceReads(), 2u);
}

void expectTruncated(const Status* status) {
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->code(), ODBCParser::kTextTruncated);
  EXPECT_EQ(status->severity(), 4);
  EXPECT_STREQ(status->facilityName(), "DATUMERR");
  EXPECT_STREQ(status->message(), "Text truncated.");
}

TEST(ParserStatementLimit, ATextOverTheLimitIsRefusedBeforeItIsScanned) {
  const Ref<Text> atLimit = paddedText("SELECT a", ODBCParser::kStatementLimit, "FROM t");
  const Ref<Text> overLimit = paddedText("SELECT a", ODBCParser::kStatementLimit + 1, "FROM t");

  // At construction.
  RecordingParser parser(overLimit.get());
  expectTruncated(parser.status());
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.scanner().sourceReads(), 0u);
  EXPECT_EQ(parser.pool()->totalRecorded(), 0u);
  expectTruncated(parser.status());

  // A statement of exactly the limit is parsed whole.
  EXPECT_EQ(parser.reset(atLimit.get(), nullptr, nullptr, 0, false), nullptr);
  EXPECT_EQ(parser.yyparse(), 0);
  EXPECT_EQ(parser.statementKind(), 15);

  // At reset, and the parser is not spoilt for the next statement.
  expectTruncated(parser.reset(overLimit.get(), nullptr, nullptr, 0, false));
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.scanner().sourceReads(), 0u);
  EXPECT_EQ(parser.pool()->totalRecorded(), 0u);
  const Ref<Text> next = Ref<Text>::adopt(new Text("SELECT b FROM t"));
  EXPECT_EQ(parser.reset(next.get(), nullptr, nullptr, 0, false), nullptr);
  EXPECT_EQ(parser.yyparse(), 0);
}

std::string repeatedUpToTheLimit(const std::string& head, const std::string& piece,
                                 const std::string& tail) {
  std::string statement = head;
  while (statement.size() + piece.size() + tail.size() <= ODBCParser::kStatementLimit)
    statement += piece;
  return statement + tail;
}

// The statements that make the most objects per character, at the length limit: each would
// record some 100,000 to 300,000 objects unbounded. Each is refused as too large, an error of
// the statement: the same parser goes on with the next one.
TEST(ParserStatementBudget, TheWorstStatementsAreRefusedAsTooLargeWithThePoolBounded) {
  // Objects recorded past the budget: the tokens read before the next hook records one, at
  // most a stack's worth.
  constexpr size_t kSlack = 500;
  const struct {
    const char* name;
    std::string statement;
  } cases[] = {
      {"a long sum", repeatedUpToTheLimit("SELECT a", "+a", " FROM t")},
      {"a long IN list", repeatedUpToTheLimit("SELECT a FROM t WHERE a IN (1", ",1", ")")},
      {"an OR chain", repeatedUpToTheLimit("SELECT a FROM t WHERE a=1", " OR a=1", "")},
      {"a long select list", repeatedUpToTheLimit("SELECT a", ",a", " FROM t")},
  };
  parsertest::Session session({.trace = false});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const parsertest::Outcome o = session.parse(c.statement);
    const RecordingParser* parser = &session.parser();
    EXPECT_EQ(o.result, 1);
    ASSERT_TRUE(parser->status());
    EXPECT_EQ(parser->status()->severity(), 4);
    EXPECT_EQ(o.status.substr(0, 10), "0x40240021");
    EXPECT_NE(o.status.find(": Statement too large."), std::string::npos) << o.status;
    const ObjectPool& pool = *parser->pool();
    EXPECT_GT(pool.totalRecorded(), ODBCParser::kStatementBudget);
    EXPECT_LE(pool.totalRecorded(), ODBCParser::kStatementBudget + kSlack);
    EXPECT_LE(pool.blockCount(), (ODBCParser::kStatementBudget + kSlack) / ObjectPool::kSlots + 1);
    EXPECT_EQ(session.parse("SELECT b FROM t").result, 0);
  }
  // Within the budget a statement of the same kind is parsed whole.
  std::string within = "SELECT a";
  for (int i = 0; i < 5000; ++i) within += ",a";
  EXPECT_EQ(session.parse(within + " FROM t").result, 0);
}

}  // namespace
