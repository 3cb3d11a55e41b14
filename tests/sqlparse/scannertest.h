// Helpers of the scanner tests: a scanner with its own pool, and one line of text per token, the
// same form the golden token table is written in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"

namespace scannertest {

// The statement and the scanner over it (base quote kind 1, limits 128 and 254, as the parser
// makes it).
struct Scan {
  explicit Scan(std::string text, uint32_t options = 0);
  // Scans to the end of the text (or the first LEXICAL_ERROR, or 2,000 tokens), one rendered
  // line per token; a kept status that is new after a token follows it on a line of its own.
  std::vector<std::string> all(bool stopAtError = false);
  int next();

  std::string text;
  ObjectPool pool;
  std::unique_ptr<ODBCLexer> lexer;
  TokenPosition value{};
};

// "373 SELECT @1:1", "442 \"a\" @1:8 type=0x1 cls=2", "95 char @1:1", "-1", and for a status
// "! 0x40240011 Line ...".
std::string renderToken(int code, const TokenPosition& value, const ODBCLexer& lexer);
std::string renderStatus(const Status& status);
// Printable form of bytes: \t, \n, \r, \\ and \xNN for the others outside 0x20 to 0x7E.
std::string escape(std::string_view bytes);
// The reverse of escape, plus ${N*text}: text N times (text ends at the first "}").
std::string unescape(std::string_view written);

}  // namespace scannertest
