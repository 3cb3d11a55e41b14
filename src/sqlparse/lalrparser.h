// The driver base of the statement parser: the scanner it pulls tokens from, the lookahead as
// the scanner filled it, and the error entry point the generated driver reports to. A unit of its
// own so that the driver's bridge to the scanner is apart from the hooks of the parser base.
#pragma once

#include <cstddef>
#include <cstdint>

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

  // The driver's state and value stacks at the grammar's fixed depth. They live in the parser
  // object, so that a parse allocates nothing; the generated driver borrows them for each parse.
  static constexpr size_t kStackDepth = 500;
  struct DriverStacks {
    int32_t states[kStackDepth];
    TokenPosition values[kStackDepth];
  };
  // The stacks lent to the driver by the parse that runs on this thread, or none.
  static DriverStacks* lentStacks();

  bool hasScanner() const { return scanner_ != nullptr; }
  ODBCLexer& scanner() const { return *scanner_; }

 protected:
  // Lends this parser's stacks to the driver for one parse; a parse within a parse gives the
  // outer one's back at its end.
  class StackLoan {
   public:
    explicit StackLoan(LalrParser& parser);
    ~StackLoan();
    StackLoan(const StackLoan&) = delete;
    StackLoan& operator=(const StackLoan&) = delete;

   private:
    DriverStacks* previous_;
  };

  // Owned by the parser base, which makes and deletes it.
  ODBCLexer* scanner_ = nullptr;

 private:
  TokenPosition lookahead_;
  DriverStacks stacks_;
};
