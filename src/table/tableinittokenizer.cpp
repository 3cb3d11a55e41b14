// TableInitTokenizer: splitting a table-initializer text into delimited tokens (quotes,
// escapes, nested comments) and the positioned format and syntax errors.
#include "table/tableinittokenizer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tableinit {

namespace {

constexpr uint32_t kFormatErrorCode = 0x4004000A;
constexpr uint32_t kSyntaxErrorCode = 0x40040009;

// Both variable texts are cut to 40 bytes, which keeps the message within its 256-byte buffer
// however long the reason or the shown token is. The status is handed over with a reference, which
// TableInitTokenizer::fail() adopts.
Status* positionedError(uint32_t code, const char* kind, const char* reason, int32_t line,
                        int32_t column, const std::string& shown) {
  char message[256];
  std::snprintf(message, sizeof message,
                "%s error in parsing a table initializer string: \"%.40s\" near line %d "
                "character %d '%.40s'.",
                kind, reason, line, column, shown.c_str());
  return ErrorStatus::create(code, true, "MODULERR", message);
}

}  // namespace

std::string showChar(int byte) {
  if (byte == kEndOfInput) return "<EOF>";
  // isprint() is asked about ASCII bytes alone, so the locale has no say above 0x7F: 0xA0 to 0xFE
  // are shown as they are, while 0x80 to 0x9F fall through to the hex form, 0x85 for example as
  // \x85.
  if ((byte < 0x80 && std::isprint(byte)) || (byte >= 0xA0 && byte <= 0xFE)) {
    return std::string(1, static_cast<char>(byte));
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte) & 0xFF);
  return hex;
}

Status* formatError(const char* reason, int32_t line, int32_t column, const std::string& shown) {
  return positionedError(kFormatErrorCode, "Format", reason, line, column, shown);
}

Status* syntaxError(const char* reason, int32_t line, int32_t column, const std::string& shown) {
  return positionedError(kSyntaxErrorCode, "Syntax", reason, line, column, shown);
}

}  // namespace tableinit

namespace {

int hexDigitValue(int byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

bool isOctalDigit(int byte) { return byte >= '0' && byte <= '7'; }

// The single-letter escapes; every other escaped byte stands for itself.
int namedEscape(int letter) {
  switch (letter) {
    case 'b':
      return 8;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    default:
      return letter;
  }
}

}  // namespace

// Bytes are taken straight from the stream's buffer, so the stream must outlive the tokenizer.
TableInitTokenizer::TableInitTokenizer(std::istream& stream, const TableInitDelimiters& delimiters)
    : input_(stream.rdbuf()), chars_(delimiters) {
  // The cast keeps a character above 0x7F from becoming a negative index where char is signed.
  for (char c : {chars_.openParen, chars_.closeParen, chars_.rowDelim, chars_.colDelim}) {
    delimiters_[static_cast<unsigned char>(c)] = true;
  }
  // The end of the input counts as a delimiter, so a last token with nothing after it still ends
  // normally.
  delimiters_[tableinit::kEndOfInput] = true;
  // The set ends at the first NUL, so a close brace counts only together with an open brace.
  if (chars_.openBrace) {
    delimiters_[static_cast<unsigned char>(chars_.openBrace)] = true;
    if (chars_.closeBrace) delimiters_[static_cast<unsigned char>(chars_.closeBrace)] = true;
  }
  // A NUL byte in the text is an ordinary character (the typed value then ends at it).
  delimiters_[0] = false;
}

TableInitTokenizer::~TableInitTokenizer() { freeBuffer(); }

void TableInitTokenizer::freeBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

int TableInitTokenizer::get() {
  if (pushedBack_ >= 0) {
    // A byte read again was counted when it was first read.
    return std::exchange(pushedBack_, -1);
  }
  // sbumpc() answers 0 to 255 or eof, so no byte can be mistaken for the -1 that marks an empty
  // push-back. Reaching the end leaves the position unchanged.
  const int c = input_ ? input_->sbumpc() : std::char_traits<char>::eof();
  if (c == std::char_traits<char>::eof()) return tableinit::kEndOfInput;
  if (c == '\n') {
    ++line_;
    column_ = 0;
  } else {
    ++column_;
  }
  return c;
}

// A white-space character chosen as a delimiter, such as a tab between columns, is excluded;
// otherwise it would be skipped and neighbouring cells would run together.
bool TableInitTokenizer::isWhiteSpace(int byte) const {
  return byte < 0x80 && std::isspace(byte) && !isDelimiter(byte);
}

void TableInitTokenizer::skipWhiteSpace() {
  int c;
  do {
    c = get();
  } while (isWhiteSpace(c));
  unget(c);
}

bool TableInitTokenizer::append(int byte) {
  // Room is kept for the byte and the closing NUL. With 256 bytes, a token of 254 still takes one
  // more byte (indexes 254 and 255); at length 255 the buffer first grows to 512. If realloc()
  // fails, the old buffer stays owned and is freed later.
  if (length_ + 1 >= capacity_) {
    void* grown = std::realloc(buffer_, capacity_ + kBufferStep);
    if (!grown) {
      failure_ = Ref<Status>::share(&outOfMemoryStatus());
      return false;
    }
    buffer_ = static_cast<char*>(grown);
    capacity_ += kBufferStep;
  }
  buffer_[length_++] = static_cast<char>(byte);
  buffer_[length_] = '\0';
  return true;
}

// Reached for unquoted tokens alone: a quoted one returns from next() at its closing quote, so its
// trailing blanks survive.
void TableInitTokenizer::trimTrailingWhiteSpace() {
  while (length_ > 0) {
    const auto last = static_cast<unsigned char>(buffer_[length_ - 1]);
    if (!(last < 0x80 && std::isspace(last))) break;
    --length_;
  }
  buffer_[length_] = '\0';
}

// The 0 serves two kinds of caller: next() passes it on as its failure answer, and the escape
// readers return it as false.
int TableInitTokenizer::fail(const char* reason, int shownByte) {
  failure_ = Ref<Status>::adopt(
      tableinit::formatError(reason, line_, column_, tableinit::showChar(shownByte)));
  return 0;
}

bool TableInitTokenizer::readHexEscape() {
  int value = 0;
  int digit = 0;
  // Exactly two digits are read: \x41 gives 4 * 16 + 1 = 65, and a third digit would be ordinary
  // text.
  for (int i = 0; i < 2; ++i) {
    digit = get();
    const int v = hexDigitValue(digit);
    if (v < 0) return fail("Invalid escape sequence", digit);
    value = value * 16 + v;
  }
  if (value == 0) return fail("Null escape sequence \\x00 not allowed", digit);
  return append(value);
}

bool TableInitTokenizer::readOctalEscape(int firstDigit) {
  int value = firstDigit - '0';
  int digit = firstDigit;
  for (int i = 0; i < 2; ++i) {
    digit = get();
    if (!isOctalDigit(digit)) return fail("Invalid escape sequence", digit);
    value = value * 8 + (digit - '0');
  }
  // Three octal digits reach 511, so the value wraps to a byte: \101 gives 65, \777 gives 255, and
  // \400 becomes 0 and is refused like \000.
  value %= 256;
  if (value == 0) return fail("Null escape sequence \\000 not allowed", digit);
  return append(value);
}

bool TableInitTokenizer::readEscape() {
  const int c = get();
  // An escape with nothing after it cannot stand for anything.
  if (c == tableinit::kEndOfInput) return fail("Invalid escape sequence", c);
  if (c == 'x') return readHexEscape();
  if (isOctalDigit(c)) return readOctalEscape(c);
  // The byte is appended here without returning to the main loop of next(), so an escaped
  // delimiter, quote or escape character is plain text.
  return append(namedEscape(c));
}

int TableInitTokenizer::next() {
  if (!buffer_) {
    buffer_ = static_cast<char*>(std::malloc(kBufferStep));
    if (!buffer_) {
      failure_ = Ref<Status>::share(&outOfMemoryStatus());
      return 0;
    }
    capacity_ = kBufferStep;
  }
  length_ = 0;
  buffer_[0] = '\0';
  quoted_ = false;
  commentClosed_ = false;

  const auto quote1 = static_cast<unsigned char>(chars_.quote1);
  const auto quote2 = static_cast<unsigned char>(chars_.quote2);
  const auto escape = static_cast<unsigned char>(chars_.escape);
  int commentDepth = 0;
  int openQuote = -1;

  skipWhiteSpace();
  for (;;) {
    const int c = get();
    // Inside a comment, quotes, escapes and delimiters have no meaning. The end of the input is
    // let through to the delimiter branch, which reports the unclosed comment.
    if (commentDepth > 0 && c != tableinit::kEndOfInput) {
      if (c == '*' || c == '/') {
        const int after = get();
        if (c == '*' && after == '/') {
          --commentDepth;
          commentClosed_ = true;
          skipWhiteSpace();
        } else if (c == '/' && after == '*') {
          ++commentDepth;
        } else {
          unget(after);
        }
      }
      continue;
    }
    if (isDelimiter(c)) {
      if (commentDepth > 0) return fail("Unbalanced comment enclosure", c);
      if (openQuote >= 0) {
        if (c == tableinit::kEndOfInput) return fail("Unbalanced quotes", c);
        if (!append(c)) return 0;
        continue;
      }
      trimTrailingWhiteSpace();
      return c;
    }
    if (c == escape) {
      if (!readEscape()) return 0;
      continue;
    }
    if (c == quote1 || c == quote2) {
      if (openQuote < 0) {
        // A quote may open only an empty token: a"b" is refused, whereas a comment before the
        // quote adds nothing to the token and is accepted.
        if (length_ > 0) return fail("Extra characters before initial quote", c);
        openQuote = c;
        quoted_ = true;
        continue;
      }
      // The other quote character falls through and is appended, so "it's" in double quotes keeps
      // its apostrophe. After the closing quote, only white space may precede the delimiter.
      if (c == openQuote) {
        skipWhiteSpace();
        const int delimiter = get();
        if (isDelimiter(delimiter)) return delimiter;
        return fail("Extra character(s) after closing quote", delimiter);
      }
    } else if (c == '/' && openQuote < 0) {
      const int after = get();
      if (after == '*') {
        ++commentDepth;
        continue;
      }
      unget(after);
    }
    if (openQuote < 0 && length_ == 0 && isWhiteSpace(c)) continue;
    if (!append(c)) return 0;
  }
}
