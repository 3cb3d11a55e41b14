// The driver's bridge to the scanner.
#include "sqlparse/lalrparser.h"

#include "object/status.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"

int LalrParser::yylex() {
  const int code = scanner_->yylex(&lookahead_);
  if (code >= 0) return code;
  const Status* kept = scanner_->status();
  return kept && kept->severity() >= kFailureSeverity ? token::LEXICAL_ERROR : token::END_OF_INPUT;
}
