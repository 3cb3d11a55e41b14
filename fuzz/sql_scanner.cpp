// Scans arbitrary bytes as SQL statements with one scanner reused from input to input, as the
// parser keeps its scanner: the first byte gives the option bits and when the data-type state is
// entered, the rest is the statement. Every token must come with a sound value and position,
// and every token text must unquote within its storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "object/status.h"
#include "platform/nihcl/nihcl.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Scanner {
  ObjectPool pool;
  std::unique_ptr<ODBCLexer> lexer;
};

Scanner& scanner() {
  static Scanner s;
  return s;
}

void checkToken(int code, const TokenPosition& value, const ODBCLexer& lexer) {
  check(lexer.currentLine() >= 1 && lexer.currentColumn() >= 1);
  check(lexer.tokenLine() >= 1 && lexer.tokenColumn() >= 1);
  check(code >= -1 && code <= token::kLastCode && code != token::ERROR_TOKEN &&
        code != token::RESERVED_438);
  if (code >= token::APPROX_LITERAL && code <= token::INTEGER_LITERAL) {
    const auto* text = dynamic_cast<const TokenText*>(value.value);
    check(text != nullptr);
    check(text->getLength() < text->capacity());
    check(text->position().line >= 1 && text->position().column >= 1);
    if (text->isQuoted() && !text->isUnquoted()) {
      TokenText bare(255, 255, 1, 1, 0, text->quoteChar(), false);
      check(const_cast<TokenText*>(text)->unquote(&bare) == nullptr);
      check(bare.getLength() <= text->getLength());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > Text::kTextCap) return 0;
  const uint32_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  Scanner& s = scanner();
  s.pool.releaseAll();
  if (!s.lexer)
    s.lexer = std::make_unique<ODBCLexer>(&s.pool, text.c_str(), options, 128, 254, 1);
  else
    check(s.lexer->reset(text.c_str(), options) == nullptr);
  // Bit 0x80 scans the statement in the data-type state, as a column definition is scanned.
  const bool dataType = (options & 0x80) != 0 && s.lexer->beginConstraintState();
  TokenPosition value{};
  const size_t bound = 4 * text.size() + 2 * ODBCLexer::kStartStackDepth + 8;
  int code = 0;
  for (size_t i = 0; i <= bound && code >= 0; ++i) {
    code = s.lexer->yylex(&value);
    checkToken(code, value, *s.lexer);
    check(i < bound);
  }
  if (dataType) s.lexer->endConstraintState();
  // Nothing the scanner keeps for a statement is an internal failure.
  check(!s.lexer->status() || s.lexer->status()->severity() < 7);
  return 0;
}
