// The driver's bridge to the scanner and the loan of the parser's stacks.
#include "sqlparse/lalrparser.h"

#include "object/status.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"

namespace {

thread_local LalrParser::DriverStacks* lent = nullptr;

}  // namespace

LalrParser::DriverStacks* LalrParser::lentStacks() { return lent; }

LalrParser::StackLoan::StackLoan(LalrParser& parser) : previous_(lent) { lent = &parser.stacks_; }

LalrParser::StackLoan::~StackLoan() { lent = previous_; }

int LalrParser::yylex() {
  const int code = scanner_->yylex(&lookahead_);
  if (code >= 0) return code;
  const Status* kept = scanner_->status();
  return kept && kept->severity() >= kFailureSeverity ? token::LEXICAL_ERROR : token::END_OF_INPUT;
}
