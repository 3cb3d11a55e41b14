// The translator's scalar-function escapes: the argument class checks, the few ODBC functions the
// database can do, rewritten into its own functions and operators, and CONVERT as CAST through
// the type-information table. A file of its own because the rewrites share subtrees and follow
// their own node recipes.
#include "translate/odbcqd.h"

#include <string>

#include "dbaccess/dbcapsule.h"
#include "object/allocating.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "table/abstable.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// Raised by checkFnArgument at the argument itself, whereas the dynamic parameter refusal below is
// reported at the function's keyword.
constexpr uint32_t kArgumentMismatch = 0x4024002A;
constexpr const char* kArgumentMismatchText =
    "Argument to Scalar Function not compatible with parameter type.";
constexpr uint32_t kDynamicParameterRefused = 0x4024002B;
constexpr const char* kDynamicParameterRefusedText =
    "Data source not capable due to Dynamic Parameter.";

// Test masks of the argument classes.
constexpr uint32_t kStringClass = 0x380000;
// Bits 3 to 7. The integer bits lie wholly inside kNumericClass, so an argument that passes the
// integer check would pass the numeric one too, but not the other way round.
constexpr uint32_t kIntegerClass = 0xF8;
constexpr uint32_t kNumericClass = 0x17F8;
// The date, time and timestamp masks all contain the three bits of kStringClass, so a character
// argument passes each of these checks. They differ in 0x10000 and 0x20000: date has the first,
// time the second, timestamp both. A CONVERT to time (0x20000) therefore fails the date check, as
// 0x20000 & 0x3D0000 is 0.
constexpr uint32_t kDateClass = 0x3D0000;
constexpr uint32_t kTimeClass = 0x3E0000;
constexpr uint32_t kTimestampClass = 0x3F0000;

// CONVERT targets: the SQL type whose row names the CAST type, and the result mask.
struct CastTarget {
  // Selects the row of the type-information table, and so the type name that is written. It has no
  // influence on the mask.
  int32_t sqlType;
  // Becomes the type mask of the finished CAST node, which an enclosing function's argument check
  // then tests against its own class.
  uint32_t mask;
};
constexpr CastTarget kToChar{1, 0x80000};
constexpr CastTarget kToNumeric{2, 0x200};
constexpr CastTarget kToDecimal{3, 0x100};
constexpr CastTarget kToInteger{4, 0x40};
// FLOAT and DOUBLE share the mask 0x1000 but have different type codes, so the written type name
// may differ while the argument checks treat both results alike.
constexpr CastTarget kToFloat{6, 0x1000};
constexpr CastTarget kToReal{7, 0x400};
constexpr CastTarget kToDouble{8, 0x1000};
constexpr CastTarget kToDate{9, 0x10000};
constexpr CastTarget kToTime{10, 0x20000};
constexpr CastTarget kToVarchar{12, 0x100000};

// Hands out the lexer's own Text object, not a copy. Searches such as findValue compare node
// values by address, so a keyword built from a fresh Text with the same characters would not be
// found.
Text* word(size_t row) { return &ODBCLexer::keyword(row); }

// The qualifier as a character literal's inside: every single quote doubled.
std::string quotedLiteralBody(const Datum* qualifier) {
  // A null qualifier, or a datum that is not text, fails the cast and yields an empty body.
  const auto* text = dynamic_cast<const Text*>(qualifier);
  std::string body;
  if (!text) return body;
  for (uint32_t i = 0; i < text->getLength(); ++i) {
    const char c = text->chars()[i];
    // The quote is copied first and then repeated, so it's becomes it''s. The string may grow
    // here, which is why the caller runs this inside allocating().
    body += c;
    if (c == '\'') body += '\'';
  }
  return body;
}

bool holdsNumber(const AbsTable& table, int32_t row, int32_t col, int32_t value) {
  // A row of -1 is a legal question with the answer false. Only the upper bound of the column is
  // tested, so callers must pass a column that is not negative.
  if (row < 0 || row >= table.getNumRows() || col >= table.getNumCols()) return false;
  const auto* number = dynamic_cast<const Number*>(table.getCell(row, col));
  return number && !number->isNull() && number->asInt32() == value;
}

Text* textCell(const AbsTable& table, int32_t row, int32_t col) {
  // Returns null for a row outside the table, including the -1 that emitCast keeps when its search
  // finds nothing, and equally for a null or non-text cell. The caller thus has a single case to
  // handle.
  if (row < 0 || row >= table.getNumRows() || col >= table.getNumCols()) return nullptr;
  auto* text = dynamic_cast<Text*>(table.getCell(row, col));
  return text && !text->isNull() ? text : nullptr;
}

}  // namespace

// ---- Argument checks

bool QdODBCParser::checkFnArgString(Object*& result, Object* valueExpression) {
  // The wrappers from here on differ only in the class mask. Each changes the mask of the argument
  // node in place, and the function builders later read that narrowed mask.
  return checkFnArgument(result, valueExpression, kStringClass);
}

bool QdODBCParser::checkFnArgInteger(Object*& result, Object* valueExpression) {
  return checkFnArgument(result, valueExpression, kIntegerClass);
}

bool QdODBCParser::checkFnArgNumeric(Object*& result, Object* valueExpression) {
  return checkFnArgument(result, valueExpression, kNumericClass);
}

bool QdODBCParser::checkFnArgDate(Object*& result, Object* valueExpression) {
  return checkFnArgument(result, valueExpression, kDateClass);
}

bool QdODBCParser::checkFnArgTime(Object*& result, Object* valueExpression) {
  return checkFnArgument(result, valueExpression, kTimeClass);
}

bool QdODBCParser::checkFnArgTimestamp(Object*& result, Object* valueExpression) {
  return checkFnArgument(result, valueExpression, kTimestampClass);
}

// The argument leaves narrowed to its class, checked or not, so that a mismatch shows as mask 0.
bool QdODBCParser::checkFnArgument(Object*& result, Object* argument, uint32_t classMask) {
  Elem* x = nullptr;
  if (!toElem(argument, x)) return false;
  // The refusal depends on an option; without it the mismatch goes on as mask 0. One common bit is
  // enough to pass: an argument with mask 0x17F8 is accepted as an integer although it could be
  // another number.
  if ((options() & kCheckFunctionArguments) && !(x->typeMask() & classMask))
    return refuseAtObject(kArgumentMismatch, kArgumentMismatchText, x);
  // Narrowing keeps only what the class allows, so 0x17F8 checked as an integer leaves as 0xF8.
  // This must come after the test above, which needs the full mask.
  x->setTypeMask(x->typeMask() & classMask);
  result = x;
  return true;
}

// ---- The escape

bool QdODBCParser::buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) {
  Elem* node = nullptr;
  if (!toElem(operand, node)) return false;
  // No node is added for the escape: the operand itself is returned, moved to the position given
  // for the escape.
  node->setPosition(at);
  result = node;
  return true;
}

// ---- String functions

bool QdODBCParser::buildFnConcat(Object*& result, const TokenPosition& concatKeyword,
                                 Object* string1, Object* string2) {
  // As in the other builders, the steps are chained with || so that the first failure ends the
  // work, and result is assigned only once the whole tree stands.
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  if (!toElem(string1, a) || !toElem(string2, b) || !concatenate(node, concatKeyword, a, b))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnLcase(Object*& result, const TokenPosition& lcaseKeyword,
                                Object* string) {
  Elem* x = nullptr;
  Elem* node = nullptr;
  // The function name is the node's value, with no left child and the parenthesized operand on the
  // right, so it is written as name ( x ). The result keeps the operand's mask, since changing
  // case does not change the type.
  if (!toElem(string, x) || !makeKeywordElem(node, &lcaseKeyword, x->typeMask(), &constantLower(),
                                             nullptr, parenthesize(x)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnUcase(Object*& result, const TokenPosition& ucaseKeyword,
                                Object* string) {
  Elem* x = nullptr;
  Elem* node = nullptr;
  if (!toElem(string, x) || !makeKeywordElem(node, &ucaseKeyword, x->typeMask(), &constantUpper(),
                                             nullptr, parenthesize(x)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnLtrim(Object*& result, const TokenPosition& ltrimKeyword,
                                Object* string) {
  Elem* x = nullptr;
  Elem* node = nullptr;
  // The side is the only difference between LTRIM and RTRIM; trim() builds the rest and carries
  // the mask of x over.
  if (!toElem(string, x) || !trim(node, ltrimKeyword, &constantLeading(), x)) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnRtrim(Object*& result, const TokenPosition& rtrimKeyword,
                                Object* string) {
  Elem* x = nullptr;
  Elem* node = nullptr;
  if (!toElem(string, x) || !trim(node, rtrimKeyword, &constantTrailing(), x)) return false;
  result = node;
  return true;
}

// LENGTH counts the characters before the trailing blanks.
bool QdODBCParser::buildFnLength(Object*& result, const TokenPosition& lengthKeyword,
                                 Object* string) {
  Elem* x = nullptr;
  Elem* trimmed = nullptr;
  Elem* node = nullptr;
  // The trimmed expression is the operand of the length, so 'ab' followed by two blanks counts 2.
  // RIGHT and INSERT call charLength on the bare string instead, because their positions must
  // count trailing blanks.
  if (!toElem(string, x) || !trim(trimmed, lengthKeyword, &constantTrailing(), x) ||
      !charLength(node, &lengthKeyword, trimmed))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnSubstring(Object*& result, const TokenPosition& substringKeyword,
                                    Object* string, Object* integer1, Object* integer2) {
  Elem* s = nullptr;
  Elem* start = nullptr;
  Elem* length = nullptr;
  Elem* node = nullptr;
  // The three arguments map directly onto FROM and FOR, each used once, so a dynamic parameter
  // needs no refusal here.
  if (!toElem(string, s) || !toElem(integer1, start) || !toElem(integer2, length) ||
      !substring(node, substringKeyword, s, start, length))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnLeft(Object*& result, const TokenPosition& leftKeyword, Object* string,
                               Object* integer) {
  Elem* s = nullptr;
  Elem* n = nullptr;
  Elem* one = nullptr;
  Elem* node = nullptr;
  // LEFT is a substring that starts at 1: 'abcdef' with 2 gives SUBSTRING ( 'abcdef' FROM 1 FOR 2
  // ), which is 'ab'. Unlike RIGHT, it uses s and n once each, so a "?" is allowed.
  if (!toElem(string, s) || !toElem(integer, n) ||
      !numberLiteral(one, constantOne(), kNoTypeMask) || !substring(node, leftKeyword, s, one, n))
    return false;
  result = node;
  return true;
}

// SUBSTRING ( s FROM CHAR_LENGTH ( s ) + 1 - n FOR n ): s and n stand twice in the tree.
bool QdODBCParser::buildFnRight(Object*& result, const TokenPosition& rightKeyword, Object* string,
                                Object* integer) {
  Elem* s = nullptr;
  Elem* n = nullptr;
  // The search for markers runs before any node of the rewrite is made, so a refused call leaves
  // no half-built tree.
  if (!toElem(string, s) || !toElem(integer, n) || !refuseDynamicParameters(rightKeyword, {s, n}))
    return false;
  Elem* length = nullptr;
  Elem* one = nullptr;
  Elem* past = nullptr;
  Elem* start = nullptr;
  Elem* node = nullptr;
  // For 'abcdef' and 2 the start is 6 + 1 - 2 = 5, and two characters from there are 'ef'. If n
  // exceeds the length, as with 'ab' and 5, the start is -2 and the range ends before position 3;
  // standard SUBSTRING semantics then give the whole string.
  if (!charLength(length, nullptr, s) || !numberLiteral(one, constantOne(), kNumericMask) ||
      !operatorElem(past, kArithmetic, nullptr, kNoTypeMask, word(keywordRow("+")), length, one) ||
      !operatorElem(start, kArithmetic, nullptr, kNoTypeMask, word(keywordRow("-")), past, n) ||
      !substring(node, rightKeyword, s, start, n))
    return false;
  result = node;
  return true;
}

// SUBSTRING ( s FROM 1 FOR start - 1 ) || s2 || SUBSTRING ( s FROM start + n FOR CHAR_LENGTH
// ( s ) ): s and start stand more than once in the tree.
bool QdODBCParser::buildFnInsert(Object*& result, const TokenPosition& insertKeyword,
                                 Object* string1, Object* integer1, Object* integer2,
                                 Object* string2) {
  Elem* s = nullptr;
  Elem* start = nullptr;
  Elem* n = nullptr;
  Elem* s2 = nullptr;
  // A marker in any of the four arguments refuses the call.
  if (!toElem(string1, s) || !toElem(integer1, start) || !toElem(integer2, n) ||
      !toElem(string2, s2) || !refuseDynamicParameters(insertKeyword, {s, start, n, s2}))
    return false;
  Elem* one = nullptr;
  Elem* before = nullptr;
  Elem* after = nullptr;
  Elem* length = nullptr;
  Elem* tail = nullptr;
  Elem* head = nullptr;
  Elem* joined = nullptr;
  Elem* node = nullptr;
  // For 'abcdef', 2, 3 and 'XY', before is 1 and after is 5, so the head is 'a', the tail 'ef' and
  // the result 'aXYef'. The tail asks for the full length of s, which is more than remains;
  // SUBSTRING stops at the end of the string, so no exact count is needed. The nodes of s, start
  // and one are shared, not copied, so an in-place change to one, such as resolving a column name,
  // shows wherever it stands.
  if (!numberLiteral(one, constantOne(), kNumericMask) ||
      !operatorElem(before, kArithmetic, nullptr, kNoTypeMask, word(keywordRow("-")), start, one) ||
      !operatorElem(after, kArithmetic, nullptr, kNoTypeMask, word(keywordRow("+")), start, n) ||
      !charLength(length, nullptr, s) || !substring(tail, insertKeyword, s, after, length) ||
      !substring(head, insertKeyword, s, one, before) ||
      !concatenate(joined, insertKeyword, head, s2) ||
      !concatenate(node, insertKeyword, joined, tail))
    return false;
  result = node;
  return true;
}

// ---- Numeric functions

bool QdODBCParser::buildFnDegrees(Object*& result, const TokenPosition& degreesKeyword,
                                  Object* numeric) {
  Elem* x = nullptr;
  Elem* factor = nullptr;
  Elem* node = nullptr;
  // The operand is parenthesized because it may be an expression: a + b times the factor would
  // otherwise multiply only b. The result is marked approximate whatever number type came in.
  if (!toElem(numeric, x) || !numberLiteral(factor, constantDegrees(), kNoTypeMask) ||
      !makeElem(node, kArithmetic, &degreesKeyword, kApproximateMask, word(keywordRow("*")),
                parenthesize(x), factor, TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnRadians(Object*& result, const TokenPosition& radiansKeyword,
                                  Object* numeric) {
  Elem* x = nullptr;
  Elem* factor = nullptr;
  Elem* node = nullptr;
  // The same recipe as DEGREES with the inverse conversion's factor, including the parentheses
  // around the operand.
  if (!toElem(numeric, x) || !numberLiteral(factor, constantRadians(), kNoTypeMask) ||
      !makeElem(node, kArithmetic, &radiansKeyword, kApproximateMask, word(keywordRow("*")),
                parenthesize(x), factor, TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildFnPi(Object*& result, const TokenPosition& piKeyword) {
  Elem* node = nullptr;
  // A leaf without children: the constant's text replaces the whole call.
  if (!makeElem(node, kPlain, &piKeyword, kApproximateMask, &constantPi(), nullptr, nullptr,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// ---- DATABASE()

// The qualifier is set by the client (option 109), so it is written as a character literal with
// its quotes doubled: whatever it holds stays inside the literal.
bool QdODBCParser::buildFnDatabase(Object*& result, const TokenPosition& databaseKeyword) {
  // Without a capsule or a qualifier the body stays empty and the call is written as an empty
  // character literal.
  Datum* qualifier = capsule() ? capsule()->getCurrentQualifier() : nullptr;
  std::string body;
  // allocating() turns a failed string allocation into a status. It is only stored here and
  // examined by keepStatus below, so that the release in between happens on both paths.
  Status* made = allocating([&] { body = quotedLiteralBody(qualifier); });
  // This gives back the reference obtained from getCurrentQualifier. It must follow the copy into
  // body, which reads the qualifier's characters.
  if (qualifier) qualifier->release();
  Text* literal = nullptr;
  Elem* node = nullptr;
  // The enclosing quotes come from the node's text before and after, so the Text holds only the
  // doubled body.
  if (!keepStatus(made) || !makeText(literal, body.c_str()) ||
      !makeElem(node, kPlain, &databaseKeyword, kCharacterMask, literal, nullptr, nullptr, " '",
                "'", nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// ---- CONVERT

bool QdODBCParser::buildFnConvertChar(Object*& result, const TokenPosition& convertKeyword,
                                      Object* valueExpression) {
  // All CONVERT builders go through emitCast and differ only in their target. The operand's own
  // mask is not consulted; whether the conversion is possible is left to the database.
  return emitCast(result, convertKeyword, valueExpression, kToChar.sqlType, kToChar.mask);
}

bool QdODBCParser::buildFnConvertDate(Object*& result, const TokenPosition& convertKeyword,
                                      Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToDate.sqlType, kToDate.mask);
}

bool QdODBCParser::buildFnConvertDecimal(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToDecimal.sqlType, kToDecimal.mask);
}

bool QdODBCParser::buildFnConvertDouble(Object*& result, const TokenPosition& convertKeyword,
                                        Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToDouble.sqlType, kToDouble.mask);
}

bool QdODBCParser::buildFnConvertFloat(Object*& result, const TokenPosition& convertKeyword,
                                       Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToFloat.sqlType, kToFloat.mask);
}

bool QdODBCParser::buildFnConvertInteger(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToInteger.sqlType, kToInteger.mask);
}

bool QdODBCParser::buildFnConvertNumeric(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToNumeric.sqlType, kToNumeric.mask);
}

bool QdODBCParser::buildFnConvertReal(Object*& result, const TokenPosition& convertKeyword,
                                      Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToReal.sqlType, kToReal.mask);
}

bool QdODBCParser::buildFnConvertTime(Object*& result, const TokenPosition& convertKeyword,
                                      Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToTime.sqlType, kToTime.mask);
}

bool QdODBCParser::buildFnConvertVarchar(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return emitCast(result, convertKeyword, valueExpression, kToVarchar.sqlType, kToVarchar.mask);
}

// CAST ( x AS t ), t the CAST name of the type's row (its ODBC name when it has none). The row
// of type t is normally row t-1; otherwise the first row of that type.
bool QdODBCParser::emitCast(Object*& result, const TokenPosition& convertKeyword, Object* x,
                            int32_t sqlType, uint32_t resultMask) {
  Elem* operand = nullptr;
  AbsTable* types = nullptr;
  if (!toElem(x, operand) || !typeInformation(types)) return false;
  // The direct guess saves a scan: type 12 is expected in row 11. The row counts only if column 1
  // really holds that type code.
  int32_t row = sqlType - 1;
  if (!holdsNumber(*types, row, 1, sqlType)) {
    scratchNumber->set(sqlType);
    // The -1 serves both as the loop's condition to go on, which makes the first match win, and as
    // the mark of a type the table does not have.
    row = -1;
    for (int32_t r = 0; r < types->getNumRows() && row < 0; ++r)
      if (holdsNumber(*types, r, 1, scratchNumber->asInt32())) row = r;
  }
  Text* typeName = textCell(*types, row, 16);
  if (!typeName) typeName = textCell(*types, row, 0);
  // Reached when the type has no row, or when its row has text in neither name column. Both cases
  // are refused as something the data source cannot do.
  if (!typeName) return refuseAt(kNotCapable, kNotCapableText, convertKeyword);
  Elem* type = nullptr;
  Elem* as = nullptr;
  Elem* node = nullptr;
  // AS joins the operand on its left with the type name on its right, and that pair is
  // parenthesized behind CAST. No length or precision is added to the name. The outer node alone
  // carries the keyword's position and the result mask.
  if (!makeKeywordElem(type, nullptr, kNoTypeMask, typeName, nullptr, nullptr) ||
      !makeKeywordElem(as, nullptr, kNoTypeMask, word(keywordRow("AS")), operand, type) ||
      !makeKeywordElem(node, &convertKeyword, resultMask, &constantCast(), nullptr,
                       parenthesize(as)))
    return false;
  result = node;
  return true;
}

// ---- Pieces of the rewrites

// SUBSTRING ( s FROM start FOR length ), with s's mask.
bool QdODBCParser::substring(Elem*& out, const TokenPosition& at, Elem* s, Elem* start,
                             Elem* length) {
  // The tree leans left: FROM holds s and start, and FOR holds that pair and the length. Written
  // in order this gives s FROM start FOR length inside one pair of parentheses.
  Elem* from = nullptr;
  Elem* forLength = nullptr;
  return makeKeywordElem(from, nullptr, kNoTypeMask, word(keywordRow("FROM")), s, start) &&
         makeKeywordElem(forLength, nullptr, kNoTypeMask, word(keywordRow("FOR")), from, length) &&
         makeKeywordElem(out, &at, s->typeMask(), word(keywordRow("SUBSTRING")), nullptr,
                         parenthesize(forLength));
}

bool QdODBCParser::charLength(Elem*& out, const TokenPosition* at, Elem* x) {
  // The mask is numeric regardless of the operand. Callers pass no position when the length is
  // only an inner piece of a rewrite.
  return makeKeywordElem(out, at, kNumericMask, &constantCharLength(), nullptr, parenthesize(x));
}

// TRIM ( LEADING FROM x ) or TRIM ( TRAILING FROM x ), with x's mask.
bool QdODBCParser::trim(Elem*& out, const TokenPosition& at, Text* side, Elem* x) {
  // The side word is a leaf and the left child of FROM, which places it ahead of FROM inside the
  // parentheses.
  Elem* sideWord = nullptr;
  Elem* from = nullptr;
  return makeKeywordElem(sideWord, nullptr, kNoTypeMask, side, nullptr, nullptr) &&
         makeKeywordElem(from, nullptr, kNoTypeMask, word(keywordRow("FROM")), sideWord, x) &&
         makeKeywordElem(out, &at, x->typeMask(), &constantTrim(), nullptr, parenthesize(from));
}

// ( a ) || ( b ), with the AND of the two masks.
bool QdODBCParser::concatenate(Elem*& out, const TokenPosition& at, Elem* a, Elem* b) {
  // The AND leaves only the types both sides allow: 0x180000 with 0x100000 gives 0x100000. In
  // INSERT the join runs twice, so the result is narrowed by both strings.
  return operatorElem(out, kPlain, &at, a->typeMask() & b->typeMask(), word(keywordRow("||")), a,
                      b);
}

bool QdODBCParser::numberLiteral(Elem*& out, Text& constant, uint32_t typeMask) {
  // The node refers to the caller's constant itself, and has no position because the number does
  // not occur in the client's text.
  return makeElem(out, kPlain, nullptr, typeMask, &constant, nullptr, nullptr, TreeNode::kBlank,
                  nullptr, nullptr, nullptr);
}

// RIGHT and INSERT write their arguments twice: a "?" among them would be one marker to the
// client and two in the translated text.
bool QdODBCParser::refuseDynamicParameters(const TokenPosition& at,
                                           std::initializer_list<Elem*> arguments) {
  for (Elem* argument : arguments) {
    bool found = false;
    // A false return here means the search itself failed, with its status already kept; it does
    // not mean that no marker was found. That answer is in found, so the two must be tested
    // separately.
    if (!findValue(argument, word(keywordRow("?")), found)) return false;
    if (found) return refuseAt(kDynamicParameterRefused, kDynamicParameterRefusedText, at);
  }
  return true;
}
