// The parser base: construction, per-statement reset, errors and statuses, recording and
// rendering of the result trees.
#include "sqlparse/odbcparser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "object/status.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "table/abstable.h"
#include "value/text.h"

// The driver generated from odbcgrammar.y.
int yyparse(ODBCParser& parser);

namespace {

// Every status built by newError carries this facility; refuseOverlong is the exception and names
// its own.
constexpr const char* kFacility = "DAZOVUDA";
constexpr const char* kNoMemory = "($01$)Insufficient memory (parser).";

// The driver's messages and the statuses they become; a positioned one is reported at the last
// token the scanner returned.
struct DriverMessage {
  const char* message;
  uint32_t code;
  const char* text;
  bool atToken;
};
// yyerror compares the driver's wording with the first column exactly, so a message reworded in
// the driver falls through to kUnknownParserError. The third column is what the user reads.
constexpr DriverMessage kDriverMessages[] = {
    {"Syntax error", ODBCParser::kSyntaxError, "Syntax error.", true},
    {"ID too long", ODBCParser::kIdentifierTooBig, "Identifier too big.", true},
    {"Value too long", ODBCParser::kStringLiteralTooLong, "($01$)String literal too long.", true},
    {"Out of memory", ODBCParser::kInsufficientMemory, kNoMemory, false},
    {"Parser stack overflow", ODBCParser::kStackOverflow, "($01$)Stack overflow (parser).", false},
};

// A null text counts as an empty statement, so the scanner is handed a valid string in either
// case.
const char* charsOf(const Text* text) { return text ? text->chars() : ""; }

// None when memory runs out before the status and its message are made.
Status* newError(uint32_t code, const char* text) {
  Status* status = ErrorStatus::create(code, true, kFacility, text);
  // ErrorStatus::create answers the shared out-of-memory object when it cannot build one. Turning
  // that into null lets keepError pick its own fallback.
  return status == &outOfMemoryStatus() ? nullptr : status;
}

// With kStatementLimit at 63949 this pins Text::kTextCap to 63950; changing either constant alone
// stops the build.
static_assert(ODBCParser::kStatementLimit == Text::kTextCap - 1,
              "a statement holds as many characters as a Text");

}  // namespace

ODBCParser::ODBCParser(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                       uint32_t options, bool wantsSecondText) {
  init(statementText, capsule, dictionary, options, wantsSecondText, 1);
}

// Each early return leaves a failing status behind and skips begin; yyparse and output look at
// that status first and do no work.
void ODBCParser::init(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                      uint32_t options, bool wantsSecondText, uint8_t quoteKind) {
  const bool overlong = isOverlong(statementText);
  // Made before the pool and the scanner, while memory is most likely still there, because
  // keepError needs it when a later status cannot be allocated.
  noMemory_ = newError(kInsufficientMemory, kNoMemory);
  pool_ = new ObjectPool;
  // An overlong statement still gets a scanner, over an empty text, so that a later reset can
  // carry on with the same parser.
  if (pool_)
    scanner_ = new (std::nothrow) ODBCLexer(pool_, overlong ? "" : charsOf(statementText), options,
                                            kIdentifierLimit, kLiteralLimit, quoteKind);
  if (!pool_ || !scanner_) {
    error(kInsufficientMemory, kNoMemory);
    return;
  }
  if (overlong) return refuseOverlong();
  Status* scannerStatus = scanner_->status();
  // A scanner status below kFailureSeverity is not taken over and does not stop construction.
  // setStatus adds the parser's own reference, as the scanner hands none out.
  if (scannerStatus && scannerStatus->severity() >= kFailureSeverity) {
    setStatus(scannerStatus);
    return;
  }
  typeTable = nullptr;
  ODBCParser::begin(statementText, capsule, dictionary, options, wantsSecondText);
}

// The trees go before the pool, as in reset, and the scanner goes before the pool whose pointer it
// was given.
ODBCParser::~ODBCParser() {
  if (status_) status_->release();
  if (noMemory_) noMemory_->release();
  if (resultTree_) resultTree_->release();
  if (secondTree_) secondTree_->release();
  delete scanner_;
  scanner_ = nullptr;
  delete pool_;
  if (typeTable) typeTable->release();
}

void ODBCParser::begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                       uint32_t options, bool wantsSecondText) {
  // The statement, capsule and dictionary are kept as plain pointers with no reference added. The
  // caller must keep the statement alive until output has run, since output reads its length.
  statementText_ = statementText;
  options_ = options;
  capsule_ = capsule;
  dictionary_ = dictionary;
  wantsSecondText_ = wantsSecondText;
  statementKind_ = -1;
  namedCursor = nullptr;
  if (typeTable) typeTable->release();
  typeTable = nullptr;
  selectItemCount = 0;
  hasGroupBy = hasHaving = hasUnion = hasOrderBy = false;
}

Status* ODBCParser::reset(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                          uint32_t options, bool wantsSecondText) {
  // Only a fatal status or a missing scanner blocks the next statement; an ordinary failure such
  // as a syntax error is dropped below.
  if (isFatal() || !scanner_) return status_;
  // The trees first: the pool then holds the last references of everything the parse made.
  recordStatement(-1, nullptr, nullptr);
  pool_->releaseAll();
  setStatus(nullptr);
  // The scanner lets go of the previous text either way.
  const bool overlong = isOverlong(statementText);
  setStatus(scanner_->reset(overlong ? "" : charsOf(statementText), options));
  // A failure reported by the scanner's reset takes precedence over the length refusal.
  if (overlong && !hasFailed()) refuseOverlong();
  if (!hasFailed()) begin(statementText, capsule, dictionary, options, wantsSecondText);
  return status_;
}

bool ODBCParser::isOverlong(const Text* statementText) {
  // A text of 63949 characters passes and one of 63950 is refused. A null text is never overlong.
  return statementText && statementText->getLength() > kStatementLimit;
}

void ODBCParser::refuseOverlong() {
  Status* status = ErrorStatus::create(kTextTruncated, false, "DATUMERR", "Text truncated.");
  setStatus(status);
  status->release();
}

int ODBCParser::yyparse() {
  if (!scanner_ || hasFailed()) return 1;
  const StackLoan loan(*this);
  // The scope operator picks the generated driver rather than this method. Any nonzero answer of
  // the driver is folded into 1.
  return ::yyparse(*this) == 0 ? 0 : 1;
}

bool ODBCParser::isFatal() const { return status_ && status_->severity() >= 7; }

// Unlike isFatal this also covers errors that reset can clear. A kept status below
// kFailureSeverity does not count.
bool ODBCParser::hasFailed() const { return status_ && status_->severity() >= kFailureSeverity; }

// ---- Statuses and errors

Status* ODBCParser::setStatus(Status* s) {
  // The new reference is taken before the old one is dropped, so setting the status already kept
  // cannot destroy it.
  if (s) s->addRef();
  if (status_) status_->release();
  status_ = s;
  return s;
}

void ODBCParser::keepError(uint32_t code, const char* text) {
  Status* status = newError(code, text);
  if (!status) {
    // Not even the message could be made: the status made with the parser says so.
    setStatus(noMemory_ ? noMemory_ : &outOfMemoryStatus());
    return;
  }
  setStatus(status);
  // setStatus took its own reference, so the creation reference is given back here.
  status->release();
}

void ODBCParser::error(uint32_t code, const char* message) {
  if (!scanner_) {
    keepError(code, message);
    return;
  }
  char text[256];
  // The pieces fit the buffer: two numbers of at most 11 characters, 128 of message and 17 fixed
  // ones make 167, below 256.
  std::snprintf(text, sizeof text, "Line %d, column %d: %.128s.", scanner_->currentLine(),
                scanner_->currentColumn(), message);
  keepError(code, text);
}

void ODBCParser::errorAt(uint32_t code, const char* message, const char* around, int32_t line,
                         int32_t column) {
  char text[256];
  // The precisions bound both strings, so the longest result is 210 characters: 22 for the
  // numbers, 32 around, 128 of message and 28 fixed.
  std::snprintf(text, sizeof text, "Line %d, column %d (around \"%.32s\"): %.128s", line, column,
                around ? around : "", message);
  keepError(code, text);
}

void ODBCParser::errorAtToken(uint32_t code, const char* message) {
  if (!scanner_) {
    keepError(code, message);
    return;
  }
  // At the end of the text the scanner marks no position and keeps no characters: the place is
  // the last token's, around an empty text.
  errorAt(code, message, scanner_->tokenText(), scanner_->tokenLine(), scanner_->tokenColumn());
}

int ODBCParser::yyerror(const char* message) {
  Status* scannerStatus = scanner_ ? scanner_->status() : nullptr;
  // After an internal failure the scanner answers -1, which the driver sees as the end of the text
  // and may report as a syntax error. The scanner's status holds the real reason and therefore
  // wins.
  if (scannerStatus && scannerStatus->severity() >= kFailureSeverity) {
    setStatus(scannerStatus);
    return 1;
  }
  for (const DriverMessage& known : kDriverMessages) {
    if (std::strcmp(message, known.message) != 0) continue;
    if (known.atToken)
      errorAtToken(known.code, known.text);
    else
      error(known.code, known.text);
    return 1;
  }
  char text[128];
  // At most 92 characters result, so error's own cut at 128 loses none of them.
  std::snprintf(text, sizeof text, "($01$)Unknown parser error: %.64s", message);
  error(kUnknownParserError, text);
  return 1;
}

bool ODBCParser::checkAllocated(const void* object) {
  if (object) return true;
  error(kInsufficientMemory, kNoMemory);
  return false;
}

Object* ODBCParser::notRecorded(Object* object) {
  // A null object lands here too, which lets hooks pass an unchecked allocation straight to
  // record.
  error(kInsufficientMemory, kNoMemory);
  if (object) object->release();
  return nullptr;
}

Object* ODBCParser::overBudget() {
  error(kStatementTooLarge, "Statement too large");
  return nullptr;
}

Text& ODBCParser::emptyValue() {
  static Text empty;
  return empty;
}

// ---- Results

Tree* ODBCParser::recordStatement(int32_t kind, Tree* tree, Tree* second) {
  statementKind_ = kind;
  // Both new trees are referenced before the old ones are released, so recording a tree that is
  // already held is harmless. Null trees simply clear the results, as reset does.
  if (tree) tree->addRef();
  if (second) second->addRef();
  if (resultTree_) resultTree_->release();
  if (secondTree_) secondTree_->release();
  resultTree_ = tree;
  secondTree_ = second;
  return tree;
}

Text* ODBCParser::renderTree(const Tree* tree, uint32_t room) {
  // The lower bound matters for an empty statement, where output asks for room 0.
  room = std::clamp(room, Text::kInlineCapacity, Text::kTextCap);
  auto* text = new Text(room);
  if (!checkAllocated(text)) return nullptr;
  if (text->severity() >= kFailureSeverity) {
    setStatus(text->getStatus());
    text->release();
    return nullptr;
  }
  // A null tree or one without a root yields an empty text, not an error. render receives the
  // address of status_, so a failure met during the walk is seen by hasFailed; the text is still
  // answered then and output releases it.
  TreeNode* root = tree ? tree->root() : nullptr;
  // A walk stops early without a failing status only when its own stack could not grow.
  if (root && root->render(&status_, text) && !hasFailed()) error(kInsufficientMemory, kNoMemory);
  return text;
}

Status* ODBCParser::output(Cursor*& namedCursorOut, int32_t& kind, Table*& extra, Text*& text,
                           Text** secondText) {
  kind = -1;
  namedCursorOut = nullptr;
  extra = nullptr;
  text = nullptr;
  if (secondText) *secondText = nullptr;
  if (hasFailed()) return status_;

  // The length is widened to 64 bits and capped before the cast: 100 characters ask for room 200,
  // while 63949 would ask for 127898 and get 63950.
  const uint64_t statementLength = statementText_ ? statementText_->getLength() : 0;
  text = renderTree(resultTree_,
                    static_cast<uint32_t>(std::min<uint64_t>(2 * statementLength, Text::kTextCap)));
  if (hasFailed()) {
    if (text) text->release();
    text = nullptr;
    return status_;
  }
  if (secondText) {
    if (!secondTree_) {
      // Both outputs then name one Text, and the extra reference lets the caller release each of
      // them separately.
      text->addRef();
      *secondText = text;
    } else {
      *secondText =
          renderTree(secondTree_, std::min<uint32_t>(text->getLength() + 64, Text::kTextCap));
      // A failure in the second text takes the first one back as well, so the caller gets both or
      // neither.
      if (hasFailed()) {
        if (*secondText) (*secondText)->release();
        *secondText = nullptr;
        text->release();
        text = nullptr;
        return status_;
      }
    }
  }
  // Set only after every rendering succeeded, so on failure the caller still sees -1. The cursor
  // is passed on without adding a reference.
  kind = statementKind_;
  namedCursorOut = namedCursor;
  return status_;
}
