// ODBCLexer around its generated rules: construction, the input source, positions, the kept
// statuses and the actions that the rules of odbclexer.l call.
#include "sqlparse/odbclexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "object/status.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/tokentext.h"

namespace {

// Facility of the statuses that keepPositioned() and error() create.
constexpr const char* kFacility = "DAZOVUDA";

// The skeleton's fatal errors, told apart by the start of flex's own text.
struct SkeletonFailureMessage {
  std::string_view flexText;
  ODBCLexer::Message message;
};
// Searched from top to bottom by prefix, so text that flex adds behind these words does not
// prevent a match.
constexpr SkeletonFailureMessage kSkeletonFailures[] = {
    {"fatal flex scanner internal error--no action found",
     {0x7025000E, "($01$)No action found (lexer)."}},
    {"fatal flex scanner internal error--end of buffer missed",
     {0x7025000F, "($01$)End of buffer missed (lexer)."}},
    {"input in flex scanner failed", {0x7025000D, "($01$)Input failed (lexer)."}},
    {"out of dynamic memory", ODBCLexer::kInsufficientMemory},
    {"fatal error - scanner input buffer overflow",
     {0x7025001A, "($01$)Insufficient memory for buffer: overflow (lexer)."}},
    {"unexpected last match", {0x70250010, "($01$)Unexpected last match in yyinput() (lexer)."}},
};
// Push-back, the skeleton's own start stack, a jam: operations the rules never use.
constexpr ODBCLexer::Message kUnknownFailure{0x7025000C, "($01$)Unknown internal error (lexer)."};

}  // namespace

// ---- StringSource

StringSource::StringSource(const char* text) { reset(text); }

// Only the pointer is kept, so the caller's text must stay alive and unchanged while it is read. A
// null text has length 0 and reads as an empty one.
void StringSource::reset(const char* text) {
  text_ = text;
  position_ = 0;
  length_ = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  lastRead_ = 0;
  reads_ = 0;
}

// Hands out the next piece, where 0 tells the skeleton that the input has ended. With 10
// characters left and n at 8, the calls answer 8, 2 and then 0. A negative n counts as 0, and
// position_ never passes length_, so the unsigned subtraction cannot wrap.
int32_t StringSource::read(char* buffer, int32_t n) {
  const uint32_t count = std::min<uint32_t>(n > 0 ? n : 0, length_ - position_);
  std::memcpy(buffer, text_ + position_, count);
  position_ += count;
  ++reads_;
  lastRead_ = static_cast<int32_t>(count);
  return lastRead_;
}

// ---- Construction and state

ODBCLexer::ODBCLexer(ObjectPool* pool, const char* text, uint32_t options, uint32_t identifierLimit,
                     uint32_t numberLimit, uint8_t baseQuoteKind)
    : pool_(pool),
      options_(options),
      identifierLimit_(identifierLimit),
      numberLimit_(numberLimit),
      tokenTextSize_(std::max(identifierLimit, numberLimit) + 1) {
  // The lowest entry is the base kind. Quoted texts stack their own kinds above it, and
  // dropQuotedText() never pops it.
  quoteStack_[0] = baseQuoteKind;
  source_ = new (std::nothrow) StringSource(text);
  if (!source_) fatal(kInsufficientMemory.code, kInsufficientMemory.text);
  initScanningState();
}

// The scanner gives up its own status reference and its source; the pool is only borrowed and
// stays with its owner.
ODBCLexer::~ODBCLexer() {
  if (status_) status_ = Status::unref(status_);
  delete source_;
}

// Puts the start condition, the positions and the quote stack back to their beginnings. The kept
// status is not touched here.
void ODBCLexer::initScanningState() {
  stackTop_ = startStack_;
  enterState(kInitial);
  tokenLine_ = tokenColumn_ = currentLine_ = currentColumn_ = 1;
  const uint8_t base = quoteStack_[0];
  quoteTop_ = quoteStack_;
  *quoteTop_ = base;
  quoted_ = nullptr;
  currentText_ = "";
}

// Saves the present start condition under kDataType, to be restored by endConstraintState(). On
// false kDataType was not entered, so there is nothing to pop.
bool ODBCLexer::beginConstraintState() {
  if (!pushState()) return false;
  enterState(kDataType);
  return true;
}

bool ODBCLexer::endConstraintState() {
  popState();
  return true;
}

int ODBCLexer::LexerInput(char* buffer, int maxSize) {
  return source_ ? source_->read(buffer, maxSize) : 0;
}

// The skeleton calls this only from the yylex of the base class, which the scanner never runs.
void ODBCLexer::LexerError(const char* message) { skeletonFailed(message); }

// ---- Kept statuses

void ODBCLexer::keepStatus(Status* status) {
  status->addRef();
  if (status_) status_->release();
  status_ = status;
  fatal_ = status->severity() == kFatalSeverity;
}

// Reports at the start of the marked token, while error() reports at the current position. The
// precisions bound the text: with 32-bit numbers at most 210 characters are written, which fits
// the 256 with the terminator.
void ODBCLexer::keepPositioned(uint32_t code, const char* message, const char* around) {
  char text[256];
  std::snprintf(text, sizeof text, "Line %d, column %d (around \"%.32s\"): %.128s", tokenLine_,
                tokenColumn_, around, message);
  Status* status = ErrorStatus::create(code, false, kFacility, text);
  keepStatus(status);
  // keepStatus() holds a reference of its own, so the one from create() is given up.
  status->release();
}

void ODBCLexer::error(uint32_t code, const char* message) {
  char text[256];
  std::snprintf(text, sizeof text, "Line %d, column %d: %.128s.", currentLine_, currentColumn_,
                message);
  Status* status = ErrorStatus::create(code, false, kFacility, text);
  keepStatus(status);
  status->release();
}

void ODBCLexer::errorAround(uint32_t code, const char* message) {
  keepPositioned(code, message, currentText_);
}

void ODBCLexer::fatal(uint32_t code, const char* message) { error(code, message); }

// A null message becomes an empty view, which starts with none of the table's texts and so ends as
// the unknown failure.
void ODBCLexer::skeletonFailed(const char* flexMessage) {
  const std::string_view text = flexMessage ? flexMessage : "";
  for (const SkeletonFailureMessage& failure : kSkeletonFailures) {
    if (text.starts_with(failure.flexText)) {
      fatal(failure.message.code, failure.message.text);
      return;
    }
  }
  error(kUnknownFailure.code, kUnknownFailure.text);
}

// ---- Token actions

TokenText* ODBCLexer::newTokenText(uint32_t mask, char quote, bool unquoted) {
  return madeWhole(recorded(new TokenText(tokenTextSize_, tokenTextSize_, tokenLine_, tokenColumn_,
                                          mask, quote, unquoted)));
}

// A pool that cannot take the text leaves its reference with us.
TokenText* ODBCLexer::recorded(TokenText* text) {
  if (!text) {
    fatal(kInsufficientMemory.code, kInsufficientMemory.text);
    return nullptr;
  }
  if (pool_ && !pool_->add(text)) {
    text->release();
    fatal(kInsufficientMemory.code, kInsufficientMemory.text);
    return nullptr;
  }
  return text;
}

// A text can exist and still carry a failure from making its room. Its status is kept and the
// caller gets null, but the text is not released here because the pool already holds it. A null
// from recorded() passes through.
TokenText* ODBCLexer::madeWhole(TokenText* text) {
  if (text && text->severity() >= kFailureSeverity) {
    keepStatus(text->getStatus());
    return nullptr;
  }
  return text;
}

// The text is made with its characters: the room it is made with (a scanner token text's size)
// holds every token the limits let through, so only making that room can fail.
int ODBCLexer::limitedToken(int code, uint32_t mask, uint32_t limit, const Message& tooLong,
                            TokenPosition* value) {
  // Marked before the text is made, since the text takes its line and column from the mark.
  markToken();
  const uint32_t length = static_cast<uint32_t>(yyleng);
  TokenText* text =
      madeWhole(recorded(new TokenText(tokenTextSize_, tokenTextSize_, tokenLine_, tokenColumn_,
                                       mask, yytext, std::min(length, limit))));
  if (!text) return token::LEXICAL_ERROR;
  value->value = text;
  advance(yyleng);
  // An overlong token is still made, cut to the limit, and advanced over in full before it is
  // refused. With a limit of 128, a word of 130 characters yields a text of 128 and LEXICAL_ERROR.
  if (length > limit) {
    errorAround(tooLong.code, tooLong.text);
    return token::LEXICAL_ERROR;
  }
  return code;
}

// A number's text keeps room for the sign that the translator may put in front of it.
int ODBCLexer::numberToken(int code, uint32_t mask, TokenPosition* value) {
  const int result = limitedToken(code, mask, numberLimit_, kNumberTooBig, value);
  if (result != code) return result;
  auto* text = static_cast<TokenText*>(value->value);
  // The sum is made in 64 bits so that it cannot wrap; a number of 40 characters asks for room for
  // 42.
  Status* room = text->grow(uint64_t{text->getLength()} + 2);
  if (room && room->isFailure()) {
    keepStatus(room);
    return token::LEXICAL_ERROR;
  }
  return code;
}

int ODBCLexer::looseDateTime(int code, const Message& invalid, TokenPosition* value) {
  const int result = limitedToken(code, kCharacterMask, numberLimit_, invalid, value);
  // A token that was too long has already been reported with the same message, so the strict
  // option is tested only after success.
  if (result == code && (options_ & kStrictDateTimes)) {
    errorAround(invalid.code, invalid.text);
    return token::LEXICAL_ERROR;
  }
  return result;
}

int ODBCLexer::invalidNumber() {
  markToken();
  advance(yyleng);
  errorAround(kInvalidNumber.code, kInvalidNumber.text);
  return token::LEXICAL_ERROR;
}

// Not marked: the error stands at the escape word before the literal.
int ODBCLexer::malformedLiteral(const Message& invalid, bool endsInNewline) {
  if (endsInNewline)
    countNewline();
  else
    advance(yyleng);
  errorAround(invalid.code, invalid.text);
  return token::LEXICAL_ERROR;
}

// The rule takes "*)-" alone, so a fourth character is scanned again.
int ODBCLexer::unterminatedClause() {
  markToken();
  popState();
  advance(yyleng);
  errorAround(kNotTerminated.code, kNotTerminated.text);
  return token::LEXICAL_ERROR;
}

// Escape and vendor clauses share their rules; the head state still active here tells which of the
// two was opened, so this must run before any other state is entered.
void ODBCLexer::enterClause(int32_t escapeState, int32_t vendorState) {
  enterState(startCondition() == kEscHead ? escapeState : vendorState);
}

void ODBCLexer::enterFunctionBody() {
  enterState(startCondition() == kEscFn ? kEscFnBody : kVndFnBody);
}

int ODBCLexer::fallbackCharacter() {
  markToken();
  advance(1);
  // The cast keeps high bytes positive: 0xE9 gives 233, whereas a negative code would be taken by
  // LalrParser::yylex() for the end of the text.
  return static_cast<unsigned char>(yytext[0]);
}

int ODBCLexer::invalidCharacter() {
  markToken();
  advance(1);
  errorAround(kInvalidCharacter.code, kInvalidCharacter.text);
  return token::LEXICAL_ERROR;
}

// The parser's bridge turns -1 into END_OF_INPUT, unless a status of failure severity was kept
// earlier, in which case it becomes LEXICAL_ERROR.
int ODBCLexer::endOfText() {
  currentText_ = "";
  return -1;
}

int ODBCLexer::endOfClause() {
  currentText_ = "";
  markToken();
  popState();
  keepPositioned(kNotTerminated.code, kNotTerminated.text, "");
  return token::LEXICAL_ERROR;
}

// ---- Quoted text

bool ODBCLexer::openQuotedText(uint32_t mask, char quote, uint8_t kind, int32_t bodyState) {
  markToken();
  advance(1);
  TokenText* text = newTokenText(mask, quote, kind == 1);
  if (!text) return false;
  *++quoteTop_ = kind;
  quoted_ = text;
  if (kind == 0 && !appendQuoted(&quote, 1)) {
    dropQuotedText();
    return false;
  }
  text->setUnquotedCount(0);
  if (!pushState()) {
    dropQuotedText();
    return false;
  }
  enterState(bodyState);
  return true;
}

// The quote kind of the open text leaves the stack with it.
void ODBCLexer::dropQuotedText() {
  if (quoteTop_ > quoteStack_) --quoteTop_;
  // Only the pointer is forgotten; the reference recorded in the pool goes with its releaseAll().
  quoted_ = nullptr;
}

// No status, or one that is not a failure, counts as success.
bool ODBCLexer::appendQuoted(const char* characters, uint32_t count) {
  Status* appended = quoted_->append(characters, count);
  if (!appended || !appended->isFailure()) return true;
  keepStatus(appended);
  return false;
}

// Failures inside quoted text end it: the kind is dropped and the state popped.
bool ODBCLexer::doubledQuote() {
  advance(2);
  // Kind 1 folds the pair into one quote; other kinds keep both. Either way it counts as one
  // unquoted character.
  if (!appendQuoted(yytext, *quoteTop_ == 1 ? 1 : 2)) {
    dropQuotedText();
    popState();
    return false;
  }
  quoted_->addUnquotedCount(1);
  return true;
}

bool ODBCLexer::quotedRun() {
  advance(yyleng);
  if (!appendQuoted(yytext, static_cast<uint32_t>(yyleng))) {
    dropQuotedText();
    popState();
    return false;
  }
  quoted_->addUnquotedCount(yyleng);
  return true;
}

bool ODBCLexer::quotedNewline() {
  countNewline();
  if (!appendQuoted("\n", 1)) {
    dropQuotedText();
    popState();
    return false;
  }
  quoted_->addUnquotedCount(1);
  return true;
}

// The text and its kind are read before dropQuotedText() clears both. The closing quote is
// appended for kind 0 only and is not added to the unquoted count.
int ODBCLexer::closeQuotedText(int code, TokenPosition* value) {
  popState();
  advance(1);
  TokenText* text = quoted_;
  const bool asWritten = *quoteTop_ == 0;
  if (asWritten && !appendQuoted(yytext, 1)) {
    dropQuotedText();
    return token::LEXICAL_ERROR;
  }
  dropQuotedText();
  currentText_ = text->chars();
  value->value = text;
  return code;
}

// The quoted actions never mark a token, so the error stands at the opening quote. The answer is
// -1, and the kept status lets the parser's bridge tell this from a normal end.
int ODBCLexer::endOfQuotedText() {
  currentText_ = "";
  popState();
  dropQuotedText();
  keepPositioned(kUnterminatedString.code, kUnterminatedString.text, "");
  return -1;
}
