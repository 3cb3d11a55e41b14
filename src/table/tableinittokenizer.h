// The tokenizer of the table-initializer notation and its error statuses, kept apart from the
// parser that builds tables from the tokens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "object/ref.h"
#include "object/status.h"

// The characters that structure a table-initializer text. A NUL open brace means no braces.
struct TableInitDelimiters {
  char openParen = '(';
  char closeParen = ')';
  char rowDelim = ';';
  char colDelim = ',';
  char quote1 = '"';
  char quote2 = '\'';
  char escape = '\\';
  char openBrace = '\0';
  char closeBrace = '\0';
};

namespace tableinit {

// What reading answers at the end of the input; a raw 0xFF byte in the text reads the same.
inline constexpr int kEndOfInput = 0xFF;

// How a byte is shown in an error text: itself when printable, "<EOF>" for the end of the input,
// else "\x" and two lowercase hex digits.
std::string showChar(int byte);

// 0x4004000A "Format error in parsing a table initializer string: ..." (lexical errors).
Status* formatError(const char* reason, int32_t line, int32_t column, const std::string& shown);
// 0x40040009 "Syntax error in parsing a table initializer string: ..." (structure errors).
Status* syntaxError(const char* reason, int32_t line, int32_t column, const std::string& shown);

}  // namespace tableinit

// Splits a table-initializer text into tokens, each ended by one delimiter. Reads the stream one
// byte at a time with a one-byte push-back, handling quotes, escapes and nested comments, and
// keeps the position (line from 1, character within the line from 0) for error texts.
class TableInitTokenizer {
 public:
  TableInitTokenizer(std::istream& stream, const TableInitDelimiters& delimiters);
  ~TableInitTokenizer();
  TableInitTokenizer(const TableInitTokenizer&) = delete;
  TableInitTokenizer& operator=(const TableInitTokenizer&) = delete;

  // Reads one token and answers the delimiter byte that ends it (kEndOfInput at the end), or 0
  // when the token could not be read; takeFailure() then hands over the reason.
  int next();
  Ref<Status> takeFailure() { return std::move(failure_); }

  // The current token, NUL-terminated: unquoted tokens without surrounding white space, quoted
  // ones exactly as quoted.
  const char* token() const { return buffer_ ? buffer_ : ""; }
  size_t tokenLength() const { return length_; }
  bool quoted() const { return quoted_; }
  bool commentClosed() const { return commentClosed_; }

  bool isDelimiter(int byte) const { return delimiters_[static_cast<unsigned char>(byte)]; }
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  void resetPosition() {
    line_ = 1;
    column_ = 0;
  }
  // Gives the token buffer back; the next token makes a new one.
  void freeBuffer();

 private:
  static constexpr size_t kBufferStep = 256;

  int get();
  void unget(int byte) { pushedBack_ = byte; }
  void skipWhiteSpace();
  bool isWhiteSpace(int byte) const;
  bool append(int byte);
  void trimTrailingWhiteSpace();
  // Reads the rest of an escape after the escape character; false after a failure.
  bool readEscape();
  bool readHexEscape();
  bool readOctalEscape(int firstDigit);
  int fail(const char* reason, int shownByte);

  std::streambuf* input_;
  TableInitDelimiters chars_;
  std::array<bool, 256> delimiters_{};
  int pushedBack_ = -1;
  int32_t line_ = 1;
  int32_t column_ = 0;

  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
  bool quoted_ = false;
  bool commentClosed_ = false;
  Ref<Status> failure_;
};
