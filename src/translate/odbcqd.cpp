// The translator's life cycle, its status keeping and positioned errors, the node builders every
// hook body uses and the constant texts they share.
#include "translate/odbcqd.h"

#include <cstring>
#include <new>

#include "catalog/qdodict.h"
#include "object/modulestatus.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// A parser holding a status this grave (memory ran out) answers every later statement with it,
// so nothing more is made for it.
constexpr int32_t kFatalSeverity = 7;

// The characters a position blames: its token's text, nothing for a node.
const char* aroundText(const TokenPosition& position) {
  // The cast gives null both for a missing value and for one that is no Text, and both cases end
  // in the empty string.
  const auto* text = dynamic_cast<const Text*>(position.value);
  return text ? text->chars() : "";
}

}  // namespace

// ---- Life cycle

QdODBCParser::QdODBCParser(int32_t dictionaryContext, Text* statement, DBCapsule* capsule,
                           QdODBCDict* dictionary, uint32_t options, bool wantsSecondText)
    : ODBCParser(statement, capsule, dictionary, options, wantsSecondText),
      dictionaryContext_(dictionaryContext),
      qdDictionary_(dictionary) {
  // Made whatever the base thought of the first text: a first statement refused as too long
  // leaves the parser whole for the next one.
  if (severityOf(status()) < kFatalSeverity && makeLastingState()) clear();
}

QdODBCParser::~QdODBCParser() {
  // Either member is null when makeLastingState could not build it.
  if (symbolTable) symbolTable->release();
  if (scratchNumber) scratchNumber->release();
}

// The base starts the new statement first, since clear compares against the status it leaves. The
// cast is unchecked, so the dictionary passed here has to be a QdODBCDict.
void QdODBCParser::begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                         uint32_t options, bool wantsSecondText) {
  ODBCParser::begin(statementText, capsule, dictionary, options, wantsSecondText);
  qdDictionary_ = static_cast<QdODBCDict*>(dictionary);
  if (makeLastingState()) clear();
}

// Builds the symbol table and scratch number that outlive single statements, and only those still
// missing. Each member is set only after its object proved good, so after a failure a later begin
// tries again for just the missing one.
bool QdODBCParser::makeLastingState() {
  if (!symbolTable) {
    Status* made = nullptr;
    auto* table = new QdSymbolTable(qdDictionary_, &made);
    if (!checkAllocated(table)) return false;
    // Taken before made is released, because the status may be gone after that.
    const bool failed = severityOf(made) >= kFailureSeverity;
    // Only a graver status replaces the current one: a warning shows over success but does not
    // hide an earlier failure.
    if (made && made->severity() > severityOf(status())) setStatus(made);
    if (made) made->release();
    if (failed) {
      table->release();
      return false;
    }
    symbolTable = table;
  }
  if (!scratchNumber) {
    auto* number = new Number(int32_t{0});
    if (!checkNewDatum(number)) {
      // checkNewDatum answers false both for a null number and for one with a failed status, and
      // only the second has something to release.
      if (number) number->release();
      return false;
    }
    scratchNumber = number;
  }
  return true;
}

// Resets what belongs to one statement and keeps the lasting objects themselves: the scratch
// number goes back to 0 and the symbol table is emptied, not rebuilt.
void QdODBCParser::clear() {
  deferredStatus = nullptr;
  parameterCount = 0;
  resultDescription = nullptr;
  resultRows = 0;
  constraintFlags = 0;
  firstColumnFlags = 0;
  columnCount = 0;
  primaryKeyDeclared = false;
  correlationCount = 0;
  resolvedBlocks_.clear();
  if (scratchNumber) scratchNumber->set(int32_t{0});
  if (!symbolTable) return;
  // The status returned here is released by this method, and like the one from construction it
  // counts only when graver than the present one.
  Status* cleared = symbolTable->clear();
  if (cleared && cleared->severity() > severityOf(status())) setStatus(cleared);
  if (cleared) cleared->release();
}

// ---- Statuses and errors

bool QdODBCParser::checkNewDatum(Datum* value) {
  if (!checkAllocated(value)) return false;
  // This status belongs to the value and is not released here. On false the value still exists,
  // and its owner has to let go of it.
  Status* own = value->getStatus();
  if (own && own->severity() >= kFailureSeverity) {
    setStatus(own);
    return false;
  }
  return true;
}

// Consumes the caller's reference on each path, so a call's result can be passed in directly and
// must not be released again. Null and anything below kFailureSeverity count as success and are
// dropped.
bool QdODBCParser::keepStatus(Status* status) {
  if (!status || status->severity() < kFailureSeverity) {
    if (status) status->release();
    return true;
  }
  // Stored before the release, so the status is still alive while setStatus uses it.
  setStatus(status);
  status->release();
  return false;
}

void QdODBCParser::errorAtNode(uint32_t code, const char* message, const TokenPosition& position) {
  errorAt(code, message, aroundText(position), position.line, position.column);
}

void QdODBCParser::errorAtElem(uint32_t code, const char* message, const Elem* node) {
  // Without a node there is no position to blame, so the error goes to the current token.
  if (!node) {
    errorAtToken(code, message);
    return;
  }
  errorAtNode(code, message, node->position());
}

// Takes the caller's line, for the status to name the place of the broken condition. The constant
// false lets a builder report and leave in one return statement.
bool QdODBCParser::brokenContract(int32_t line) {
  keepStatus(assertFailed("0", "odbcqd", line));
  return false;
}

bool QdODBCParser::refuseUnbuilt() {
  errorAtToken(kNotCapable, kNotCapableText);
  return false;
}

// ---- Node builders

bool QdODBCParser::makeElem(Elem*& out, int32_t kind, const TokenPosition* position,
                            uint32_t typeMask, Datum* value, TreeNode* left, TreeNode* right,
                            const char* textBefore, const char* textAfter, const char* prefix,
                            const char* suffix) {
  // Cleared first, so a caller never sees an old node after a failure.
  out = nullptr;
  if (!value) value = &emptyValue();
  // The node takes over one reference each to its value and children, and the caller keeps its
  // own. They are added before construction and given back below only when no node came out.
  value->addRef();
  if (left) left->addRef();
  if (right) right->addRef();
  auto* node =
      new Elem(kind, position, typeMask, value, left, right, textBefore, textAfter, prefix, suffix);
  if (!node) {
    value->release();
    if (left) left->release();
    if (right) right->release();
  }
  // The pool holds the finished node, so callers of the builders do not release what they receive
  // in out.
  out = static_cast<Elem*>(record(node));
  return out != nullptr;
}

bool QdODBCParser::makeKeywordElem(Elem*& out, const TokenPosition* position, uint32_t typeMask,
                                   Datum* value, TreeNode* left, TreeNode* right) {
  return makeElem(out, kKeyword, position, typeMask, value, left, right, TreeNode::kBlank, nullptr,
                  nullptr, nullptr);
}

// A node without text of its own: empty value, nothing before or after it, so only its children
// and its kind matter.
bool QdODBCParser::makePlainElem(Elem*& out, int32_t kind, const TokenPosition* position,
                                 uint32_t typeMask, TreeNode* left, TreeNode* right) {
  return makeElem(out, kind, position, typeMask, &emptyValue(), left, right, nullptr, nullptr,
                  nullptr, nullptr);
}

bool QdODBCParser::identifierElem(Elem*& out, int32_t kind, const TokenPosition* position,
                                  uint32_t typeMask, Text* name, TreeNode* left, TreeNode* right,
                                  const char* prefix, const char* suffix) {
  return makeElem(out, kind, position, typeMask, name, left, right, TreeNode::kBlank, nullptr,
                  prefix, suffix);
}

// SQL writes a double quote inside a delimited identifier twice, as in "a""b", so the name goes
// through doubleDoubleQuotes before it is placed between kQuoteOpen and kQuote.
bool QdODBCParser::dictionaryName(Elem*& out, int32_t kind, const TokenPosition* position,
                                  uint32_t typeMask, Text* name, TreeNode* left, TreeNode* right,
                                  const char* prefix, const char* suffix) {
  out = nullptr;
  Text* doubled = nullptr;
  if (!qdDictionary_ || !name) return brokenContract(__LINE__);
  if (!keepStatus(qdDictionary_->doubleDoubleQuotes(name, &doubled))) {
    // A text may have been handed out despite the failure. It is not in the pool yet, so it must
    // be released here.
    if (doubled) doubled->release();
    return false;
  }
  // From here the pool owns the text, and makeElem adds a separate reference for the node.
  if (!record(doubled)) return false;
  return makeElem(out, kind, position, typeMask, doubled, left, right, kQuoteOpen, kQuote, prefix,
                  suffix);
}

namespace {

// The text-before of a name written right after a dot: its leading blank goes.
const char* withoutLeadingBlank(const char* textBefore) {
  // Comparing pointers first settles the shared kBlank without reading characters. A blank before
  // an opening quote loses only the blank, so the quote itself survives; other texts pass
  // unchanged.
  if (textBefore == TreeNode::kBlank || std::strcmp(textBefore, " ") == 0) return TreeNode::kEmpty;
  if (std::strcmp(textBefore, " \"") == 0) return QdODBCParser::kQuote;
  if (std::strcmp(textBefore, " '") == 0) return "'";
  return textBefore;
}

}  // namespace

void QdODBCParser::dropLeadingBlank(Elem* node) {
  if (node) node->setTextBefore(withoutLeadingBlank(node->textBefore()));
}

bool QdODBCParser::qualifiedName(Elem*& out, int32_t kind, const TokenPosition* position,
                                 uint32_t typeMask, Elem* qualifier, Elem* name) {
  // Changes the given name node in place, so that a qualifier t and a name c join as t.c without a
  // blank after the dot.
  dropLeadingBlank(name);
  return makeElem(out, kind, position, typeMask, &ODBCLexer::dotSym(), qualifier, name, nullptr,
                  nullptr, nullptr, nullptr);
}

// Marks the node itself and does not wrap it in a new one, so nothing is allocated and the same
// pointer comes back. Null passes through.
Elem* QdODBCParser::parenthesize(Elem* node) {
  if (!node) return node;
  node->setPrefix(kOpenParen);
  node->setSuffix(kCloseParen);
  return node;
}

bool QdODBCParser::makeTree(TextTree*& out, TreeNode* root) {
  // As in makeElem, the tree gets its own reference to the root, returned below if no tree was
  // made. A null root is accepted.
  if (root) root->addRef();
  auto* tree = new TextTree(root);
  if (!tree && root) root->release();
  out = static_cast<TextTree*>(record(tree));
  return out != nullptr;
}

bool QdODBCParser::makeText(Text*& out, const char* s) {
  auto* text = new RescuedText(s ? s : "", 16);
  out = static_cast<Text*>(record(text));
  // The text is already in the pool when its status is checked, so a failed one needs no release.
  // In that case out may still point to it, so it may be used only after true.
  return out && checkNewDatum(out);
}

bool QdODBCParser::makeText(Text*& out, uint32_t capacity, uint32_t growthStep) {
  auto* text = new RescuedText(capacity, growthStep);
  out = static_cast<Text*>(record(text));
  return out && checkNewDatum(out);
}

void QdODBCParser::keepInPool(Object* object) {
  if (object) record(object);
}

// ---- Constant texts

Text& QdODBCParser::constantOne() {
  // Like the constants below, a static made at its first call and shared by all parsers. The
  // reference is not const because nodes count references on it; changing its characters would
  // change them for every statement.
  static Text t("1");
  return t;
}
Text& QdODBCParser::constantPi() {
  static Text t("3.14159265358979");
  return t;
}
Text& QdODBCParser::constantDegrees() {
  // Degrees in one radian: 180 divided by the pi text above, cut to 14 decimals.
  static Text t("57.29577951308237");
  return t;
}
Text& QdODBCParser::constantRadians() {
  // Radians in one degree, pi divided by 180: 90 times this gives about 1.5708, half of pi.
  static Text t(".01745329251994");
  return t;
}
Text& QdODBCParser::constantCall() {
  static Text t("CALL");
  return t;
}
Text& QdODBCParser::constantCast() {
  static Text t("CAST");
  return t;
}
Text& QdODBCParser::constantPrivileges() {
  static Text t("PRIVILEGES");
  return t;
}
Text& QdODBCParser::constantSlist() {
  static Text t("SLIST");
  return t;
}
Text& QdODBCParser::constantAssocRow() {
  static Text t("@ASSOC_ROW");
  return t;
}
Text& QdODBCParser::constantLower() {
  static Text t("LOWER");
  return t;
}
Text& QdODBCParser::constantCharLength() {
  static Text t("CHAR_LENGTH");
  return t;
}
Text& QdODBCParser::constantTrim() {
  static Text t("TRIM");
  return t;
}
Text& QdODBCParser::constantLeading() {
  static Text t("LEADING");
  return t;
}
Text& QdODBCParser::constantTrailing() {
  static Text t("TRAILING");
  return t;
}
Text& QdODBCParser::constantUpper() {
  static Text t("UPPER");
  return t;
}

