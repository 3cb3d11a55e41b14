// The driver base of the statement parser: the scanner it pulls tokens from, the lookahead as
// the scanner filled it, and the error entry point the generated driver reports to. A unit of its
// own so that the driver's bridge to the scanner is apart from the hooks of the parser base.
#pragma once

#include "sqlparse/tokenposition.h"

class ODBCLexer;

class LalrParser {
 public:
  // No scanner yet; the parser base makes it.
  LalrParser() = default;
  LalrParser(const LalrParser&) = delete;
  LalrParser& operator=(const LalrParser&) = delete;
  virtual ~LalrParser() = default;

  // The driver's two messages arrive here: "Syntax error" and "Parser stack overflow". Answers 1.
  virtual int yyerror(const char* message) = 0;

  // The next token code for the driver, the lookahead filled by the scanner. The end of the text
  // is 0. When the scanner stops with an error kept (severity 4 or more, such as a quoted string
  // still open at the end of the text), the code is LEXICAL_ERROR, which no rule accepts: the
  // parse then fails with the scanner's error instead of accepting the text read so far.
  int yylex();
  const TokenPosition& lookahead() const { return lookahead_; }

  bool hasScanner() const { return scanner_ != nullptr; }
  ODBCLexer& scanner() const { return *scanner_; }

 protected:
  // Owned by the parser base, which makes and deletes it.
  ODBCLexer* scanner_ = nullptr;

 private:
  TokenPosition lookahead_;
};
