// The scanner tests' rendering of tokens and statuses, shared by the golden table and the unit
// tests.
#include "scannertest.h"

#include <cstdio>
#include <cstdlib>

#include "object/status.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace scannertest {

Scan::Scan(std::string statement, uint32_t options)
    : text(std::move(statement)),
      lexer(std::make_unique<ODBCLexer>(&pool, text.c_str(), options, 128, 254, 1)) {}

// The value is cleared first, so that a token that leaves it alone renders without one.
int Scan::next() {
  value = TokenPosition{};
  return lexer->yylex(&value);
}

std::vector<std::string> Scan::all(bool stopAtError) {
  std::vector<std::string> lines;
  // Statuses are compared by address, so one that stays kept is rendered once, and one already
  // there before the first token is not rendered at all.
  const Status* shown = lexer->status();
  for (int i = 0; i < 2000; ++i) {
    const int code = next();
    lines.push_back(renderToken(code, value, *lexer));
    if (lexer->status() != shown) {
      shown = lexer->status();
      if (shown) lines.push_back(renderStatus(*shown));
    }
    // The test comes after the line is added, so the closing -1 or the error token is part of the
    // result.
    if (code < 0 || (stopAtError && code == token::LEXICAL_ERROR)) break;
  }
  return lines;
}

std::string escape(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and print as more than two hex
    // digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// For example, "${3*ab}" gives "ababab". The repeated text is itself unescaped first, so "${2*\t}"
// gives two tabs.
std::string unescape(std::string_view written) {
  std::string out;
  for (size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '$' && written.substr(i, 2) == "${") {
      const size_t star = written.find('*', i);
      // The search skips the first character of the text, so a "}" standing there is repeated:
      // "${3*}}" gives "}}}".
      const size_t close = written.find('}', star + 2);
      const int count = std::atoi(std::string(written.substr(i + 2, star - i - 2)).c_str());
      const std::string piece = unescape(written.substr(star + 1, close - star - 1));
      for (int k = 0; k < count; ++k) out += piece;
      i = close;
    } else if (c == '\\' && i + 1 < written.size()) {
      const char e = written[++i];
      if (e == 't') {
        out += '\t';
      } else if (e == 'n') {
        out += '\n';
      } else if (e == 'r') {
        out += '\r';
      } else if (e == 'x') {
        // Exactly two digits are taken, so "\x41B" is the letter A followed by B.
        out += static_cast<char>(
            std::strtol(std::string(written.substr(i + 1, 2)).c_str(), nullptr, 16));
        i += 2;
      } else {
        // Other characters stand for themselves, which covers the doubled backslash and lets "\${"
        // write a plain "${".
        out += e;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string renderStatus(const Status& status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status.code());
  return std::string("! ") + code + " " + escape(status.message());
}

// The cases go from the barest to the fullest: the code alone, a character without an object, a
// token text, a keyword.
std::string renderToken(int code, const TokenPosition& value, const ODBCLexer& lexer) {
  std::string line = std::to_string(code);
  auto at = [](int32_t l, int32_t c) { return " @" + std::to_string(l) + ":" + std::to_string(c); };
  if (code < 0 || (code == token::LEXICAL_ERROR && !value.value)) return line;
  if (!value.value) return line + " char" + at(lexer.tokenLine(), lexer.tokenColumn());
  if (const auto* text = dynamic_cast<const TokenText*>(value.value)) {
    char masks[48];
    std::snprintf(masks, sizeof masks, " type=0x%X cls=%u", text->typeMask(),
                  text->charClassMask());
    // The length is passed along, so a zero byte inside the text shows as \x00 instead of cutting
    // it short.
    line += " \"" + escape(std::string_view(text->chars(), text->getLength())) + "\"" +
            at(text->position().line, text->position().column) + masks;
    if (text->isQuoted()) {
      line += std::string(" q=") + text->quoteChar() + (text->isUnquoted() ? " bare" : " written") +
              " n=" + std::to_string(text->unquotedCount());
    }
    return line;
  }
  // Whatever is not a TokenText is taken to be a Text without a check, so another kind of value
  // needs its own branch above this line.
  const auto* keyword = static_cast<const Text*>(value.value);
  return line + " " + keyword->chars() + at(value.line, value.column);
}

}  // namespace scannertest
