// The ODBC SQL scanner as a class: its settings, its own start-condition and quote-kind stacks,
// the line and column counting, the statuses it keeps, and the static keyword objects. The rules
// themselves are the flex file odbclexer.l, turned into the body of yylex at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include "sqlparse/keywords.h"
#include "sqlparse/tokenposition.h"
#include "value/text.h"

class ObjectPool;
class Status;
class TokenText;

// The statement text as the scanner's input: a view of the caller's characters up to the first
// NUL, which the caller keeps alive while the text is scanned.
class StringSource {
 public:
  explicit StringSource(const char* text);
  void reset(const char* text);
  // Copies at most n characters from the position on and advances it; the count copied.
  int32_t read(char* buffer, int32_t n);
  bool atEnd() const { return position_ >= length_; }
  uint32_t length() const { return length_; }
  // Reads since the last reset, the empty one at the end included.
  uint32_t reads() const { return reads_; }

 private:
  const char* text_ = nullptr;
  uint32_t position_ = 0;
  uint32_t length_ = 0;
  int32_t lastRead_ = 0;
  uint32_t reads_ = 0;
};

class ODBCLexer : public yyFlexLexer {
 public:
  // Start conditions, numbered as flex numbers them in odbclexer.l.
  enum StartCondition : int32_t {
    kInitial = 0,
    kEscB,
    kVndB,
    kEscCall,
    kVndCall,
    kEscD,
    kVndD,
    kDataType,
    kEscEscape,
    kVndEscape,
    kEscHead,
    kEscFn,
    kVndFn,
    kEscNative,
    kVndNative,
    kEscOj,
    kVndOj,
    kEscPass,
    kVndPass,
    kEscFnBody,
    kVndFnBody,
    kVndHead,
    kEscT,
    kVndT,
    kEscTs,
    kVndTs,
    kComment,
    kDqText,
    kDqIdent,
    kSqText,
  };
  // A kept message: its code word and text.
  struct Message {
    uint32_t code;
    const char* text;
  };
  static constexpr Message kInvalidNumber{0x40240011, "Invalid number."};
  static constexpr Message kUnterminatedString{0x40240012, "Unterminated quoted string."};
  static constexpr Message kNotTerminated{0x40240015,
                                          "ODBC escape clause not properly terminated."};
  static constexpr Message kInvalidDate{0x40240017, "Invalid Date literal."};
  static constexpr Message kInvalidCharacter{0x40240018, "Invalid or unrecognized character."};
  static constexpr Message kIdentifierTooBig{0x4024001B, "Identifier too big."};
  static constexpr Message kNumberTooBig{0x4024001C, "Number too big."};
  static constexpr Message kInvalidTime{0x40240027, "Invalid Time literal."};
  static constexpr Message kInvalidTimestamp{0x40240028, "Invalid Timestamp literal."};
  static constexpr Message kStackOverflow{0x40240029, "Stack overflow (lexer)."};
  static constexpr Message kInsufficientMemory{0x70250019, "($01$)Insufficient memory (lexer)."};

  // Thrown by the skeleton's fatal errors (from the base class's own code too) instead of
  // printing and exiting; yylex catches it, so nothing beyond the scanner ever sees it.
  struct SkeletonFailure {
    const char* message;
  };

  static constexpr size_t kStartStackDepth = 128;
  static constexpr size_t kQuoteStackDepth = 8;
  // Option bit 0x01: the loose date, time and timestamp forms are refused.
  static constexpr uint32_t kStrictDateTimes = 0x01;
  static constexpr int32_t kFatalSeverity = 7;

  // Token-text type masks the rules assign.
  static constexpr uint32_t kIdentifierMask = 0x1;
  static constexpr uint32_t kIntegerMask = 0x17F8;
  static constexpr uint32_t kApproximateMask = 0x1700;
  static constexpr uint32_t kCharacterMask = 0x380000;

  // baseQuoteKind 1 delivers double-quoted identifiers as their bare content, 0 as written.
  ODBCLexer(ObjectPool* pool, const char* text, uint32_t options, uint32_t identifierLimit,
            uint32_t numberLimit, uint8_t baseQuoteKind);
  ~ODBCLexer() override;
  ODBCLexer(const ODBCLexer&) = delete;
  ODBCLexer& operator=(const ODBCLexer&) = delete;

  // Points the scanner at the next statement; a fatal scanner changes nothing and answers its
  // status, otherwise the kept status is dropped and the answer is null.
  Status* reset(const char* text, uint32_t options);

  // The next token code, filling *value as the token requires; -1 at the end of the text and
  // after an internal failure. Inline, so that the parser's call goes straight to the rules.
  int yylex(TokenPosition* value) {
    // A scanner that failed internally is never used again.
    if (fatal_) return -1;
    try {
      if (!statementHeld_) holdWholeStatement();
      return scan(value);
    } catch (const SkeletonFailure& failure) {
      skeletonFailed(failure.message);
      return -1;
    }
  }

  // The parser's data-type state: begin pushes the current start condition (false when the
  // stack is full, the overflow then kept), end pops it.
  bool beginConstraintState();
  bool endConstraintState();

  int32_t currentLine() const { return currentLine_; }
  int32_t currentColumn() const { return currentColumn_; }
  int32_t tokenLine() const { return tokenLine_; }
  int32_t tokenColumn() const { return tokenColumn_; }
  // The characters of the token just scanned (a closed quoted text's whole token text).
  const char* tokenText() const { return currentText_; }

  // The last error kept, none when there is none; no reference is handed out.
  Status* status() const { return status_; }
  uint32_t options() const { return options_; }
  ObjectPool* pool() const { return pool_; }
  uint32_t identifierLimit() const { return identifierLimit_; }
  uint32_t numberLimit() const { return numberLimit_; }
  int32_t startCondition() const;
  size_t startStackDepth() const { return static_cast<size_t>(stackTop_ - startStack_); }
  // How often the current statement's source has been read into the buffer.
  uint32_t sourceReads() const { return source_ ? source_->reads() : 0; }

  // Keep a DAZOVUDA error status in place of the one kept before: error and fatal at the
  // current position, errorAround at the token position with the current token text.
  void error(uint32_t code, const char* message);
  void errorAround(uint32_t code, const char* message);
  void fatal(uint32_t code, const char* message);

  // The static keyword objects: one uncounted Text per row of the keyword table, shared by every
  // scanner and compared by identity. Made on first use, so that no static depends on the order
  // of static initialisation.
  static Text& keyword(size_t row);
  static Text& starSym() { return keyword(keywordRow("*")); }
  static Text& dotSym() { return keyword(keywordRow(".")); }
  // The object of a text as the table writes it; null for a text that is not in the table.
  static Text* symbol(std::string_view text);

 protected:
  int LexerInput(char* buffer, int maxSize) override;
  void LexerOutput(const char*, int) override {}
  void LexerError(const char* message) override;
  int yywrap() override { return 1; }
  // The base's entry without a value to fill: a placeholder that answers the end of the text.
  int yylex() override { return -1; }

 private:
  // The rules (generated from odbclexer.l); yylex runs it and turns a skeleton failure into -1.
  int scan(TokenPosition* value);
  // Gives the buffer room for the whole statement, so that one read takes all of it and no
  // token is ever matched again after a refill.
  void holdWholeStatement();
  void initScanningState();

  // Positions.
  void markToken() {
    tokenLine_ = currentLine_;
    tokenColumn_ = currentColumn_;
  }
  void advance(int32_t n) { currentColumn_ += n; }
  void countNewline() {
    ++currentLine_;
    currentColumn_ = 1;
  }

  // The start-condition stack; push keeps "Stack overflow (lexer)." when it is full.
  bool pushState();
  void popState();

  // Rule actions; those that can fail answer the token code or LEXICAL_ERROR, or false.
  // Inline: every rule names its row as a constant, so the object and the code fold in.
  int keywordToken(size_t row, TokenPosition* value) {
    markToken();
    *value = {&keywords_[row], tokenLine_, tokenColumn_, 0};
    advance(yyleng);
    return kKeywords[row].code;
  }
  int limitedToken(int code, uint32_t mask, uint32_t limit, const Message& tooLong,
                   TokenPosition* value);
  int numberToken(int code, uint32_t mask, TokenPosition* value);
  int looseDateTime(int code, const Message& invalid, TokenPosition* value);
  int invalidNumber();
  int malformedLiteral(const Message& invalid, bool endsInNewline);
  int unterminatedClause();
  void enterClause(int32_t escapeState, int32_t vendorState);
  void enterFunctionBody();
  void enterState(int32_t state);
  uint8_t baseQuoteKind() const { return quoteStack_[0]; }
  bool openQuotedText(uint32_t mask, char quote, uint8_t kind, int32_t bodyState);
  bool doubledQuote();
  bool quotedRun();
  bool quotedNewline();
  bool appendQuoted(const char* characters, uint32_t count);
  int closeQuotedText(int code, TokenPosition* value);
  void dropQuotedText();
  int fallbackCharacter();
  int invalidCharacter();
  // The end of the text in the initial, data-type and comment states.
  int endOfText();
  int endOfClause();
  int endOfQuotedText();
  // A new token text at the token position, recorded in the pool; none after a kept failure.
  TokenText* newTokenText(uint32_t mask, char quote, bool unquoted);
  // The text recorded in the pool, none when it could not be made or recorded (kept as a fatal
  // failure); madeWhole: none when it could not make its room, its status then kept.
  TokenText* recorded(TokenText* text);
  TokenText* madeWhole(TokenText* text);
  void skeletonFailed(const char* flexMessage);
  void keepStatus(Status* status);
  void keepPositioned(uint32_t code, const char* message, const char* around);

  ObjectPool* pool_;
  // The keyword objects, asked for once: they are made together in one array on first use.
  Text* const keywords_ = &keyword(0);
  uint32_t options_;
  int32_t startStack_[kStartStackDepth] = {};
  int32_t* stackTop_ = startStack_;
  Status* status_ = nullptr;
  // Whether the kept status is fatal: the scanner is then never used again.
  bool fatal_ = false;
  uint32_t identifierLimit_;
  uint32_t numberLimit_;
  uint32_t tokenTextSize_;
  uint8_t quoteStack_[kQuoteStackDepth] = {};
  uint8_t* quoteTop_ = quoteStack_;
  int32_t tokenLine_ = 1;
  int32_t tokenColumn_ = 1;
  int32_t currentLine_ = 1;
  int32_t currentColumn_ = 1;

  StringSource* source_ = nullptr;
  // Whether the buffer has been made ready for the current statement.
  bool statementHeld_ = false;
  // The quoted text being collected, none outside quoted text.
  TokenText* quoted_ = nullptr;
  const char* currentText_ = "";
};
