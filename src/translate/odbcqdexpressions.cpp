// The translator's value expressions: the shared check and build hooks that every clause uses,
// column references and their suffixes, parameters, user function calls, arithmetic,
// concatenation, signs, the INSERT value grammar and the aggregates. A file of its own because
// these hooks fix the node shapes and type masks the other hook files build on.
#include "translate/odbcqd.h"

#include <cstring>
#include <string>

#include "object/allocating.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "translate/nodecasts.h"
#include "value/text.h"

namespace {

// The address of the lexer's own keyword text is handed out, not a new text, so nodes built here
// may point to the same row and must never change the text through it.
Text* word(size_t row) { return &ODBCLexer::keyword(row); }

// Only the first character decides: "5" and ".5" pass, while "-5", an empty text or a value that
// is not text do not. After a true result the caller may cast the value to Text.
bool startsAsNumber(const Datum* value) {
  const auto* text = nodecast::text(value);
  if (!text || text->getLength() == 0) return false;
  const char first = text->chars()[0];
  return (first >= '0' && first <= '9') || first == '.';
}

}  // namespace

// ---- Shared checks

bool QdODBCParser::checkAccept(const TokenPosition&) { return true; }

// Refuses whatever the options are, unlike the two checks below, which depend on one option bit
// each.
bool QdODBCParser::checkNotCapable(const TokenPosition& at) {
  return refuseAt(kNotCapable, kNotCapableText, at);
}

// The same refusal as checkNotCapable, but only while the kRestrictedCapability bit is set;
// otherwise the syntax passes.
bool QdODBCParser::checkRestricted(const TokenPosition& at) {
  if (options() & kRestrictedCapability) return refuseAt(kNotCapable, kNotCapableText, at);
  return true;
}

bool QdODBCParser::checkOdbcCompliance(const TokenPosition& at) {
  if (options() & kOdbcCompliance) return refuseAt(kNotCompliant, kNotCompliantText, at);
  return true;
}

// Extension syntax has no option of its own: it follows the kOdbcCompliance bit and gives the same
// error code, so a change to checkOdbcCompliance changes both.
bool QdODBCParser::checkExtensionSyntax(const TokenPosition& at) { return checkOdbcCompliance(at); }

// ---- Shared builds

bool QdODBCParser::buildCopy(Object*& result, Object* value) {
  // Despite the name nothing is duplicated: the result is the operand itself, so a later hook that
  // changes the node in place changes this one object.
  result = value;
  return true;
}

// An optional piece that was left out is a null result with a true return, not a failure.
// buildColumnWithSuffix, for one, reads a null suffix as "no suffix".
bool QdODBCParser::buildEmpty(Object*& result) {
  result = nullptr;
  return true;
}

bool QdODBCParser::buildEmptyForUpdateClause(Object*& result) { return buildEmpty(result); }

// The four buildNothing hooks accept their operands and leave the result unwritten, whereas
// buildEmpty stores null in it.
bool QdODBCParser::buildNothing1(Object*&, const TokenPosition&) { return true; }
bool QdODBCParser::buildNothing2(Object*&, const TokenPosition&, Object*) { return true; }
bool QdODBCParser::buildNothing3(Object*&, const TokenPosition&, Object*, Object*) { return true; }
bool QdODBCParser::buildNothing4(Object*&, const TokenPosition&, Object*, Object*, Object*) {
  return true;
}

bool QdODBCParser::buildUserDefinedName(Object*& result, Object* identifier) {
  // The mask is set on the token itself, so a later typeMaskOf or toElem on this token sees
  // kAnyTypeMask. An operand that is not a token passes through unchanged.
  if (auto* token = nodecast::token(identifier)) token->setTypeMask(kAnyTypeMask);
  result = identifier;
  return true;
}

// The list so far becomes the left child and the new item the right child of a "," node. Adding c
// to the list a, b therefore gives ((a , b) , c), which reads back in source order. An operand
// that is still a bare token is first made a leaf by toElem.
bool QdODBCParser::buildCommaList(Object*& result, Object* list, Object* item) {
  Elem* head = nullptr;
  Elem* tail = nullptr;
  if (!toElem(list, head) || !toElem(item, tail)) return false;
  Elem* node = nullptr;
  // The list takes the position of its first item, so an error on the whole list points at its
  // start. It has no type of its own, hence kNoTypeMask.
  if (!makeElem(node, 1, positionOf(head), kNoTypeMask, word(keywordRow(",")), head, tail, nullptr,
                nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildParenthesized(Object*& result, const TokenPosition& openParen,
                                      Object* operand) {
  Elem* node = nullptr;
  if (!toElem(operand, node)) return false;
  // The result below is node, not what parenthesize returns, so this relies on parenthesize
  // marking the node in place. The position moves to the opening parenthesis, where the expression
  // now begins.
  parenthesize(node)->setPosition(openParen);
  result = node;
  return true;
}

// ---- Column references

bool QdODBCParser::buildColumnName(Object*& result, Object* userDefinedName) {
  auto* name = nodecast::text(userDefinedName);
  Elem* node = nullptr;
  // A name that is not text means that the grammar passed the wrong kind of object. That is an
  // internal error, so it goes to brokenContract instead of being refused as the client's syntax.
  if (!name) return brokenContract(__LINE__);
  if (!identifierElem(node, 2, positionOf(userDefinedName), kAnyTypeMask, name, nullptr, nullptr,
                      nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildQualifiedColumnName(Object*& result, Object* qualifier,
                                            Object* userDefinedName) {
  auto* name = nodecast::text(userDefinedName);
  Elem* owner = nullptr;
  Elem* column = nullptr;
  Elem* node = nullptr;
  if (!name) return brokenContract(__LINE__);
  // The qualifier may be a token or an already built node, and toElem accepts both. The column
  // part gets no position of its own; the joined name takes the qualifier's, so an error on t.c
  // points at t.
  if (!toElem(qualifier, owner) ||
      !identifierElem(column, 2, nullptr, kAnyTypeMask, name, nullptr, nullptr, nullptr, nullptr) ||
      !qualifiedName(node, 2, positionOf(owner), kAnyTypeMask, owner, column))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildColumnWithSuffix(Object*& result, Object* operand, Object* columnSuffix) {
  Elem* column = nullptr;
  if (!toElem(operand, column)) return false;
  // Without a suffix the column is returned unwrapped, so a plain column gains no extra level in
  // the tree.
  if (!columnSuffix) {
    result = column;
    return true;
  }
  Elem* suffix = nullptr;
  Elem* node = nullptr;
  // The wrapper keeps the column's position and type mask; the suffix has no influence on either.
  if (!toElem(columnSuffix, suffix) ||
      !makePlainElem(node, 0, positionOf(column), column->typeMask(), column, suffix))
    return false;
  result = node;
  return true;
}

// This suffix is refused in both cases and the result is never written. The option only selects
// which error the client sees, with compliance tested first.
bool QdODBCParser::buildColumnSuffixOuterJoin(Object*&, const TokenPosition& openParen) {
  if (options() & kOdbcCompliance) return refuseAt(kNotCompliant, kNotCompliantText, openParen);
  return refuseAt(kNotCapable, kNotCapableText, openParen);
}

bool QdODBCParser::buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) {
  if (options() & kOdbcCompliance)
    return refuseAtObject(kNotCompliant, kNotCompliantText, stringLiteral);
  // The literal is marked as character data whatever mask its token carries, because literalElem
  // takes the mask from its caller.
  Elem* node = nullptr;
  if (!literalElem(node, stringLiteral, kCharacterMask)) return false;
  result = node;
  return true;
}

// ---- Parameters

bool QdODBCParser::buildDynamicParameter(Object*& result, const TokenPosition& questionMark) {
  // Each parameter marker that is built raises the count by one, so a = ? AND b = ? adds 2. The
  // marker's type is not known from the syntax, so the node accepts any.
  ++parameterCount;
  Elem* node = nullptr;
  if (!makeElem(node, 9, &questionMark, kAnyTypeMask, word(keywordRow("?")), nullptr, nullptr,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// Host parameters are refused with or without the option, which only chooses between the two
// errors, as for the outer join suffix.
bool QdODBCParser::buildHostParameter(Object*&, Object* hostParameter) {
  if (options() & kOdbcCompliance)
    return refuseAtObject(kNotCompliant, kNotCompliantText, hostParameter);
  return refuseAtObject(kNotCapable, kNotCapableText, hostParameter);
}

// ---- User functions and USER

bool QdODBCParser::buildArgumentList(Object*& result, Object* argumentList,
                                     Object* valueExpression) {
  return buildCommaList(result, argumentList, valueExpression);
}

// A null quantifier tells functionCall to leave the argument list as it is; the ALL and DISTINCT
// forms pass their keyword instead.
bool QdODBCParser::buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) {
  return functionCall(result, identifier, nullptr, argumentList);
}

bool QdODBCParser::buildFunctionCallAll(Object*& result, Object* identifier, Object* argumentList) {
  return functionCall(result, identifier, word(keywordRow("ALL")), argumentList);
}

bool QdODBCParser::buildFunctionCallDistinct(Object*& result, Object* identifier,
                                             Object* argumentList) {
  return functionCall(result, identifier, word(keywordRow("DISTINCT")), argumentList);
}

// name ( [quantifier] a, b ): the name is the client's, written as scanned; one the client
// quoted keeps its quotes, so that its characters stay one name.
bool QdODBCParser::functionCall(Object*& result, Object* identifier, Text* quantifier,
                                Object* argumentList) {
  if (options() & kOdbcCompliance)
    return refuseAtObject(kNotCompliant, kNotCompliantText, identifier);
  auto* name = nodecast::token(identifier);
  Elem* arguments = nullptr;
  if (!name) return brokenContract(__LINE__);
  if (!toElem(argumentList, arguments)) return false;
  // arguments is both input and output here: the old list becomes the child of the quantifier
  // node, which then replaces it. This must come before parenthesize below, so that the keyword
  // lands inside the parentheses, as in f ( DISTINCT a, b ).
  if (quantifier &&
      !makeKeywordElem(arguments, nullptr, kNoTypeMask, quantifier, nullptr, arguments))
    return false;
  Elem* node = nullptr;
  if (!writtenName(node, kPlain, &name->position(), kAnyTypeMask, name, parenthesize(arguments)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildUser(Object*& result, const TokenPosition& userKeyword) {
  Elem* node = nullptr;
  // USER is a keyword node without children, and its value is typed as character data.
  if (!makeKeywordElem(node, &userKeyword, kCharacterMask, word(keywordRow("USER")), nullptr,
                       nullptr))
    return false;
  result = node;
  return true;
}

// ---- Arithmetic, concatenation and signs

bool QdODBCParser::buildAdd(Object*& result, Object* operand1, Object* operand2) {
  return arithmetic(result, word(keywordRow("+")), operand1, operand2);
}

bool QdODBCParser::buildSubtract(Object*& result, Object* operand1, Object* operand2) {
  return arithmetic(result, word(keywordRow("-")), operand1, operand2);
}

bool QdODBCParser::buildMultiply(Object*& result, Object* operand1, Object* operand2) {
  return arithmetic(result, word(keywordRow("*")), operand1, operand2);
}

bool QdODBCParser::buildDivide(Object*& result, Object* operand1, Object* operand2) {
  return arithmetic(result, word(keywordRow("/")), operand1, operand2);
}

// The four operators differ only in the keyword text they pass. The result keeps just the numeric
// types that both operands allow: with example masks 0110 and 0011 and a numeric mask of 1110, the
// result is 0010. The operands must go through toElem first, since the masks are read from the
// nodes.
bool QdODBCParser::arithmetic(Object*& result, Text* op, Object* operand1, Object* operand2) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  if (!toElem(operand1, a) || !toElem(operand2, b) ||
      !operatorElem(node, 7, positionOf(a), a->typeMask() & b->typeMask() & kNumericMask, op, a, b))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildConcatenation(Object*& result, Object* valueExpression1,
                                      Object* valueExpression2) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  // As in arithmetic, the mask is what both operands have in common, but it is not cut down to the
  // numeric types.
  if (!toElem(valueExpression1, a) || !toElem(valueExpression2, b) ||
      !operatorElem(node, 0, positionOf(a), a->typeMask() & b->typeMask(), word(keywordRow("||")),
                    a, b))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) {
  return unarySign(result, plus, '+', operand);
}

bool QdODBCParser::buildUnaryMinus(Object*& result, const TokenPosition& minus, Object* operand) {
  return unarySign(result, minus, '-', operand);
}

// A sign before an unsigned number joins its token (-5, +.5); anything else is an operator on
// the parenthesized operand. The signed text is a copy: the operand's value may be a constant
// that every statement shares.
bool QdODBCParser::unarySign(Object*& result, const TokenPosition& at, char sign, Object* operand) {
  Elem* x = nullptr;
  if (!toElem(operand, x)) return false;
  // Only a leaf may take the sign into its text; a node with children such as a + b needs the
  // operator form. A number that is already signed also fails startsAsNumber, so a second minus on
  // -5 does not produce "--5", where SQL would read "--" as the start of a comment.
  if (!x->left() && !x->right() && startsAsNumber(x->value())) {
    const auto* digits = static_cast<const Text*>(x->value());
    std::string joined;
    Text* signedText = nullptr;
    // Building the string can run out of memory, so it runs inside allocating, and keepStatus
    // turns the outcome into this hook's false return. makeText runs only if that succeeded.
    if (!keepStatus(allocating(
            [&] { joined = sign + std::string(digits->chars(), digits->getLength()); })) ||
        !makeText(signedText, joined.c_str()))
      return false;
    // The new text is counted before the node starts to hold it. Only the value is replaced: the
    // leaf keeps the type mask and the position of the unsigned number, not the position of the
    // sign.
    signedText->addRef();
    x->setValue(signedText);
    result = x;
    return true;
  }
  Elem* node = nullptr;
  // The sign uses the same keyword text as the binary operator; the kind kSign and the missing
  // left operand set the two nodes apart.
  Text* op = sign == '-' ? word(keywordRow("-")) : word(keywordRow("+"));
  if (!unaryElem(node, kSign, &at, x->typeMask(), op, x)) return false;
  result = node;
  return true;
}

// ---- INSERT values

bool QdODBCParser::buildNullValue(Object*& result, const TokenPosition& nullKeyword) {
  Elem* node = nullptr;
  // NULL has a mask of its own, kNullTypeMask, rather than kAnyTypeMask, so it stays distinct from
  // a value whose type is merely unknown.
  if (!makeKeywordElem(node, &nullKeyword, kNullTypeMask, word(keywordRow("NULL")), nullptr,
                       nullptr))
    return false;
  result = node;
  return true;
}

// A bare identifier used as a value is written by the same writtenName call as a function name,
// only without arguments. Its type cannot be told from the name, so any type is allowed.
bool QdODBCParser::buildIdentifierInsertValue(Object*& result, Object* identifier) {
  if (options() & kOdbcCompliance)
    return refuseAtObject(kNotCompliant, kNotCompliantText, identifier);
  auto* name = nodecast::token(identifier);
  Elem* node = nullptr;
  if (!name) return brokenContract(__LINE__);
  if (!writtenName(node, kPlain, &name->position(), kAnyTypeMask, name)) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFunctionInsertValue(Object*& result, Object* operand) {
  // The function operand has already been built, so this hook only adds the compliance test and
  // passes the same node on.
  if (options() & kOdbcCompliance) return refuseAtObject(kNotCompliant, kNotCompliantText, operand);
  result = operand;
  return true;
}

bool QdODBCParser::buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                                 Object* insertValue) {
  // The test comes first, so under the compliance option the operand is refused before
  // buildParenthesized can change it.
  if (options() & kOdbcCompliance) return refuseAt(kNotCompliant, kNotCompliantText, openParen);
  return buildParenthesized(result, openParen, insertValue);
}

// In INSERT values "||" becomes the function form CONCAT ( a, b ).
bool QdODBCParser::buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                                 Object* insertValue2) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Object* pair = nullptr;
  Elem* node = nullptr;
  // The order matters: buildCommaList must fill pair before the last call uses it, and ||
  // guarantees that. The cast holds because buildCommaList stores an Elem on success. The type
  // comes from a and b, as the comma node has none. If the result is used as the left operand
  // again, a || b || c becomes CONCAT ( CONCAT ( a, b ), c ).
  if (!toElem(insertValue1, a) || !toElem(insertValue2, b) || !buildCommaList(pair, a, b) ||
      !makeKeywordElem(node, positionOf(a), a->typeMask() & b->typeMask(),
                       word(keywordRow("CONCAT")), nullptr, parenthesize(static_cast<Elem*>(pair))))
    return false;
  result = node;
  return true;
}

// ---- Aggregates

// COUNT(*) is written without blanks inside. The top node is a plain piece, not a keyword node,
// so that the result description does not take it for the star of SELECT *.
bool QdODBCParser::buildCountAll(Object*& result, const TokenPosition& countKeyword) {
  Elem* count = nullptr;
  Elem* node = nullptr;
  // COUNT is the left child and the star is the top node's own value, with "(" and ")" as the
  // pieces around it, which gives COUNT(*). The numeric type sits on the top node, because that
  // node stands for the whole expression.
  if (!makeKeywordElem(count, &countKeyword, kNoTypeMask, word(keywordRow("COUNT")), nullptr,
                       nullptr) ||
      !makeElem(node, 0, &countKeyword, kNumericMask, &ODBCLexer::starSym(), count, nullptr, "(",
                ")", nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                                    Object* columnName) {
  return distinctAggregate(result, avgKeyword, word(keywordRow("AVG")), columnName, false);
}

// The only caller that passes true: the other DISTINCT aggregates take their type from the column,
// while a count of character values is still a number.
bool QdODBCParser::buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                                      Object* columnName) {
  return distinctAggregate(result, countKeyword, word(keywordRow("COUNT")), columnName, true);
}

bool QdODBCParser::buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                                    Object* columnName) {
  return distinctAggregate(result, maxKeyword, word(keywordRow("MAX")), columnName, false);
}

bool QdODBCParser::buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                                    Object* columnName) {
  return distinctAggregate(result, minKeyword, word(keywordRow("MIN")), columnName, false);
}

bool QdODBCParser::buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                                    Object* columnName) {
  return distinctAggregate(result, sumKeyword, word(keywordRow("SUM")), columnName, false);
}

// F ( DISTINCT c ); a count is numeric whatever it counts.
bool QdODBCParser::distinctAggregate(Object*& result, const TokenPosition& at, Text* function,
                                     Object* columnName, bool isCount) {
  Elem* column = nullptr;
  Elem* distinct = nullptr;
  Elem* node = nullptr;
  // The tree is built from the inside out: DISTINCT over the column, then parentheses around both,
  // then the function name. The DISTINCT node needs neither position nor type, since the outer
  // node carries both for the expression.
  if (!toElem(columnName, column) ||
      !makeKeywordElem(distinct, nullptr, kNoTypeMask, word(keywordRow("DISTINCT")), nullptr,
                       column) ||
      !makeKeywordElem(node, &at, isCount ? kNumericMask : column->typeMask(), function, nullptr,
                       parenthesize(distinct)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAvg(Object*& result, const TokenPosition& avgKeyword,
                            Object* valueExpression) {
  return aggregate(result, avgKeyword, word(keywordRow("AVG")), valueExpression);
}

bool QdODBCParser::buildMax(Object*& result, const TokenPosition& maxKeyword,
                            Object* valueExpression) {
  return aggregate(result, maxKeyword, word(keywordRow("MAX")), valueExpression);
}

bool QdODBCParser::buildMin(Object*& result, const TokenPosition& minKeyword,
                            Object* valueExpression) {
  return aggregate(result, minKeyword, word(keywordRow("MIN")), valueExpression);
}

bool QdODBCParser::buildSum(Object*& result, const TokenPosition& sumKeyword,
                            Object* valueExpression) {
  return aggregate(result, sumKeyword, word(keywordRow("SUM")), valueExpression);
}

bool QdODBCParser::buildCount(Object*& result, const TokenPosition& countKeyword,
                              Object* valueExpression) {
  // Only this form of COUNT tests the option; the hooks for COUNT(*) and COUNT(DISTINCT c) build
  // their nodes without it.
  if (options() & kOdbcCompliance)
    return refuseAtObject(kNotCompliant, kNotCompliantText, valueExpression);
  return aggregate(result, countKeyword, word(keywordRow("COUNT")), valueExpression);
}

bool QdODBCParser::aggregate(Object*& result, const TokenPosition& at, Text* function,
                             Object* valueExpression) {
  Elem* x = nullptr;
  Elem* node = nullptr;
  // The function name becomes a keyword node with the parenthesized operand as its child, and its
  // position is that of the name, not of the operand.
  if (!toElem(valueExpression, x) ||
      !makeKeywordElem(node, &at, x->typeMask(), function, nullptr, parenthesize(x)))
    return false;
  result = node;
  return true;
}

// ---- Helpers the hook files share

const TokenPosition* QdODBCParser::positionOf(const Object* operand) {
  if (const auto* node = nodecast::elem(operand)) return &node->position();
  if (const auto* token = nodecast::token(operand)) return &token->position();
  return nullptr;
}

// An operand that is neither a node nor a token yields kNoTypeMask instead of an error; toElem
// makes its own check for a wrong operand.
uint32_t QdODBCParser::typeMaskOf(const Object* operand) {
  if (const auto* node = nodecast::elem(operand)) return node->typeMask();
  if (const auto* token = nodecast::token(operand)) return token->typeMask();
  return kNoTypeMask;
}

// Hooks receive either finished nodes or bare tokens, and this brings both to one form. A node
// comes back as the same object, so changes such as parenthesize or setValue act on the original;
// a token is wrapped in a new leaf with its own type mask. On a false return node must not be
// used.
bool QdODBCParser::toElem(Object* operand, Elem*& node) {
  node = nodecast::elem(operand);
  if (node) return true;
  if (!nodecast::datum(operand)) return brokenContract(__LINE__);
  return literalElem(node, operand, typeMaskOf(operand));
}

// The value is used as it is and only the mask is the caller's choice: toElem passes the token's
// own, buildColumnSuffixLiteral forces character.
bool QdODBCParser::literalElem(Elem*& out, Object* token, uint32_t typeMask) {
  auto* value = nodecast::datum(token);
  if (!value) return brokenContract(__LINE__);
  return makeElem(out, kPlain, positionOf(token), typeMask, value, nullptr, nullptr,
                  TreeNode::kBlank, nullptr, nullptr, nullptr);
}

// Both operands go through parenthesize so that the grouping of the tree survives in the written
// text. Without it, the tree for (1 + 2) * 3 could be written as 1 + 2 * 3, which is 7 instead of
// 9.
bool QdODBCParser::operatorElem(Elem*& out, int32_t kind, const TokenPosition* position,
                                uint32_t typeMask, Text* op, Elem* a, Elem* b) {
  return makeElem(out, kind, position, typeMask, op, parenthesize(a), parenthesize(b),
                  TreeNode::kBlank, nullptr, nullptr, nullptr);
}

// The operand goes in the right child and the left stays null, so the operator is written before
// it. Parentheses keep the sign applied to the whole operand, as in -(a + b).
bool QdODBCParser::unaryElem(Elem*& out, int32_t kind, const TokenPosition* position,
                             uint32_t typeMask, Text* op, Elem* x) {
  return makeElem(out, kind, position, typeMask, op, nullptr, parenthesize(x), TreeNode::kBlank,
                  nullptr, nullptr, nullptr);
}

bool QdODBCParser::refuseAtObject(uint32_t code, const char* message, const Object* at) {
  // The error is placed at the object when it has a position; otherwise errorAtToken reports it
  // without one. The fallback returns false itself, so a build hook can return this call directly
  // as its own failure.
  if (const TokenPosition* position = positionOf(at)) return refuseAt(code, message, *position);
  errorAtToken(code, message);
  return false;
}
