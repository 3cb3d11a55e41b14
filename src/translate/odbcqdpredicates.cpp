// The translator's search conditions: comparisons, BETWEEN, EXISTS, IN, LIKE with its escape,
// IS NULL, the quantified comparisons and the boolean operators. A file of its own so that the
// condition shapes, which every WHERE, HAVING, ON and CHECK shares, stay in one place.
#include "translate/odbcqd.h"

#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

// Turns parsed search conditions into output nodes, one build method per condition shape. The
// methods cast their operands with toElem, assemble nodes from the inside out around words of the
// lexer's keyword and symbol tables, and assign result as the last step, so a failed step returns
// false with result untouched. A finished condition carries kNumericMask and the position of its
// first operand or leading keyword, while helper nodes inside it mostly get no position and
// kNoTypeMask. The plain comparisons share comparison, the quantified ones share
// quantifiedComparison, and BETWEEN, IN and LIKE share negatedOperand.
constexpr uint32_t kEscapeLength = 0x40240026;
constexpr const char* kEscapeLengthText = "Escape character not length 1.";

// Gives the address of the lexer's own keyword text, not a copy, so a change made through this
// pointer would show wherever else that word is used.
Text* word(size_t row) { return &ODBCLexer::keyword(row); }

}  // namespace

// ---- Comparisons

bool QdODBCParser::buildComparisonLt(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, "<", valueExpression, comparisonOperand);
}

bool QdODBCParser::buildComparisonGt(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, ">", valueExpression, comparisonOperand);
}

bool QdODBCParser::buildComparisonLe(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, "<=", valueExpression, comparisonOperand);
}

bool QdODBCParser::buildComparisonGe(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, ">=", valueExpression, comparisonOperand);
}

bool QdODBCParser::buildComparisonEq(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, "=", valueExpression, comparisonOperand);
}

// "!=", "<>" and "^=" are all written "<>".
bool QdODBCParser::buildComparisonNe(Object*& result, Object* valueExpression,
                                     Object* comparisonOperand) {
  return comparison(result, "<>", valueExpression, comparisonOperand);
}

// Shared body of the plain comparisons. The operator arrives in its output spelling and is looked
// up as a symbol, so the callers decide how it is written and this method only joins it to the two
// operands.
bool QdODBCParser::comparison(Object*& result, const char* op, Object* a, Object* b) {
  Text* opWord = ODBCLexer::symbol(op);
  Elem* left = nullptr;
  Elem* right = nullptr;
  Elem* node = nullptr;
  // An operator the lexer has no symbol for is a mistake in the calling code, not in the user's
  // SQL, so it is reported as a broken contract and not as a syntax error.
  if (!opWord) return brokenContract(__LINE__);
  // The order of the chain matters: the casts fill left and right, and only then is
  // positionOf(left) evaluated for the operator node.
  if (!toElem(a, left) || !toElem(b, right) ||
      !operatorElem(node, kComparison, positionOf(left), kNumericMask, opWord, left, right))
    return false;
  result = node;
  return true;
}

// ---- BETWEEN, IN, EXISTS, IS NULL

// x, or NOT after x: the NOT of BETWEEN, IN and LIKE stands between the operand and the word.
bool QdODBCParser::negatedOperand(Elem*& out, Elem* x, bool notOption) {
  // Without NOT the operand passes through as it is, so callers can use out as their left side in
  // both cases.
  if (!notOption) {
    out = x;
    return true;
  }
  // The operand becomes the left child of NOT and the right child stays empty. For x NOT IN (1, 2)
  // this yields the part x NOT, which buildIn then places to the left of IN.
  return makeKeywordElem(out, nullptr, kNoTypeMask, word(keywordRow("NOT")), x, nullptr);
}

// Builds two nested nodes, since a node has only a left and a right side. For x NOT BETWEEN 1 AND
// 5 the left side is x NOT, the BETWEEN node joins it to 1, and the outer AND node joins that to
// 5. This AND is a plain keyword node, unlike the kAndOr node of buildAnd. The position is taken
// from a, the bare operand, because the NOT node was made without one.
bool QdODBCParser::buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                                Object* valueExpression2, Object* valueExpression3) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* c = nullptr;
  Elem* left = nullptr;
  Elem* between = nullptr;
  Elem* node = nullptr;
  if (!toElem(valueExpression1, a) || !toElem(valueExpression2, b) ||
      !toElem(valueExpression3, c) || !negatedOperand(left, a, notOption) ||
      !makeKeywordElem(between, nullptr, kNoTypeMask, word(keywordRow("BETWEEN")), left, b) ||
      !makeKeywordElem(node, positionOf(a), kNumericMask, word(keywordRow("AND")), between, c))
    return false;
  result = node;
  return true;
}

// The operand, whatever form it has, is parenthesized here, so it must arrive without its own
// parentheses or they would be doubled. The node takes the position of x itself and not of the NOT
// wrapped around it.
bool QdODBCParser::buildIn(Object*& result, Object* valueExpression, bool notOption,
                           Object* operand) {
  Elem* x = nullptr;
  Elem* values = nullptr;
  Elem* left = nullptr;
  Elem* node = nullptr;
  if (!toElem(valueExpression, x) || !toElem(operand, values) ||
      !negatedOperand(left, x, notOption) ||
      !makeKeywordElem(node, positionOf(x), kNumericMask, word(keywordRow("IN")), left,
                       parenthesize(values)))
    return false;
  result = node;
  return true;
}

// EXISTS has no left operand, so the node takes its position from the keyword instead.
bool QdODBCParser::buildExists(Object*& result, const TokenPosition& existsKeyword,
                               Object* subqueryExpression) {
  Elem* subquery = nullptr;
  Elem* node = nullptr;
  if (!toElem(subqueryExpression, subquery) ||
      !makeKeywordElem(node, &existsKeyword, kNumericMask, word(keywordRow("EXISTS")), nullptr,
                       parenthesize(subquery)))
    return false;
  result = node;
  return true;
}

// Here NOT stands before NULL, not after the operand, so negatedOperand does not fit. The right
// side of IS is built first, as NULL or NOT NULL, and then joined to the column.
bool QdODBCParser::buildIsNull(Object*& result, Object* columnName, bool notOption) {
  Elem* column = nullptr;
  Elem* null = nullptr;
  Elem* node = nullptr;
  if (!toElem(columnName, column) ||
      !makeKeywordElem(null, nullptr, kNoTypeMask, word(keywordRow("NULL")), nullptr, nullptr))
    return false;
  // The same variable is passed as output and as right child. The old pointer is handed over by
  // value before the call replaces it, so the new NOT node ends up holding the former NULL node.
  if (notOption &&
      !makeKeywordElem(null, nullptr, kNoTypeMask, word(keywordRow("NOT")), nullptr, null))
    return false;
  if (!makeKeywordElem(node, positionOf(column), kNumericMask, word(keywordRow("IS")), column,
                       null))
    return false;
  result = node;
  return true;
}

// ---- LIKE

bool QdODBCParser::buildLikePattern(Object*& result, Object* stringLiteral) {
  Elem* node = nullptr;
  if (!literalElem(node, stringLiteral, kCharacterMask)) return false;
  result = node;
  return true;
}

// The keyword USER may stand as the pattern; it is translated just as USER is elsewhere, through
// buildUser.
bool QdODBCParser::buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) {
  return buildUser(result, userKeyword);
}

// Accepts only a literal token whose unquoted length is exactly 1: '!' passes, while '' and '!!'
// are refused with the error placed at the literal. An operand that is not a token, null included,
// breaks the parser's contract.
bool QdODBCParser::buildLikeEscape(Object*& result, const TokenPosition& at,
                                   Object* stringLiteral) {
  const auto* escape = dynamic_cast<const TokenText*>(stringLiteral);
  if (!escape) return brokenContract(__LINE__);
  if (escape->unquotedCount() != 1)
    return refuseAtObject(kEscapeLength, kEscapeLengthText, stringLiteral);
  Elem* node = nullptr;
  if (!literalElem(node, stringLiteral, kCharacterMask)) return false;
  // literalElem was given no position, so the node is moved to the one the caller supplies.
  node->setPosition(at);
  result = node;
  return true;
}

// Builds x LIKE pattern first and wraps it only if an escape was given.
bool QdODBCParser::buildLike(Object*& result, Object* valueExpression, bool notOption,
                             Object* operand, Object* likeEscape) {
  Elem* x = nullptr;
  Elem* pattern = nullptr;
  Elem* left = nullptr;
  Elem* node = nullptr;
  if (!toElem(valueExpression, x) || !toElem(operand, pattern) ||
      !negatedOperand(left, x, notOption) ||
      !makeKeywordElem(node, positionOf(x), kNumericMask, word(keywordRow("LIKE")), left, pattern))
    return false;
  if (likeEscape) {
    Elem* escape = nullptr;
    // The finished LIKE node becomes the left child of ESCAPE, and node is then replaced by the
    // wrapper: (x NOT LIKE p) ESCAPE e as a tree, written without those parentheses. The wrapper
    // repeats the position and mask because it is now the condition's top node.
    if (!toElem(likeEscape, escape) || !makeKeywordElem(node, positionOf(x), kNumericMask,
                                                        word(keywordRow("ESCAPE")), node, escape))
      return false;
  }
  result = node;
  return true;
}

// ---- Quantified comparisons

bool QdODBCParser::buildQuantifiedComparisonLt(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, "<", valueExpression, quantifier, subqueryExpression);
}

bool QdODBCParser::buildQuantifiedComparisonGt(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, ">", valueExpression, quantifier, subqueryExpression);
}

bool QdODBCParser::buildQuantifiedComparisonLe(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, "<=", valueExpression, quantifier, subqueryExpression);
}

bool QdODBCParser::buildQuantifiedComparisonGe(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, ">=", valueExpression, quantifier, subqueryExpression);
}

bool QdODBCParser::buildQuantifiedComparisonEq(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, "=", valueExpression, quantifier, subqueryExpression);
}

bool QdODBCParser::buildQuantifiedComparisonNe(Object*& result, Object* valueExpression,
                                               Object* quantifier, Object* subqueryExpression) {
  return quantifiedComparison(result, "<>", valueExpression, quantifier, subqueryExpression);
}

// x op ANY ( subquery ): neither x nor the quantifier is parenthesized.
bool QdODBCParser::quantifiedComparison(Object*& result, const char* op, Object* x,
                                        Object* quantifier, Object* subquery) {
  Text* opWord = ODBCLexer::symbol(op);
  Elem* left = nullptr;
  Elem* quantifierWord = nullptr;
  Elem* query = nullptr;
  Elem* compare = nullptr;
  Elem* node = nullptr;
  if (!opWord) return brokenContract(__LINE__);
  // Two levels are needed for the three operands. For x > ANY (q), the inner kComparison node
  // holds x > ANY, and the plain outer node adds the parenthesized subquery. Position and
  // kNumericMask sit on the outer node, which is the one that callers receive.
  if (!toElem(x, left) || !toElem(quantifier, quantifierWord) || !toElem(subquery, query) ||
      !makeElem(compare, kComparison, nullptr, kNoTypeMask, opWord, left, quantifierWord,
                TreeNode::kBlank, nullptr, nullptr, nullptr) ||
      !makePlainElem(node, kPlain, positionOf(left), kNumericMask, compare, parenthesize(query)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAny(Object*& result, const TokenPosition& anyKeyword) {
  Elem* node = nullptr;
  if (!makeKeywordElem(node, &anyKeyword, kNoTypeMask, word(keywordRow("ANY")), nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// SOME is written as ANY, its synonym. Under kOdbcCompliance the word is refused at its own
// position before any node is made.
bool QdODBCParser::buildSome(Object*& result, const TokenPosition& someKeyword) {
  if (options() & kOdbcCompliance) return refuseAt(kNotCompliant, kNotCompliantText, someKeyword);
  return buildAny(result, someKeyword);
}

// ---- Boolean operators

bool QdODBCParser::buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  // OR and AND both use the kind kAndOr, so only the word in the node tells them apart.
  if (!toElem(searchCondition1, a) || !toElem(searchCondition2, b) ||
      !operatorElem(node, kAndOr, positionOf(a), kNumericMask, word(keywordRow("OR")), a, b))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAnd(Object*& result, Object* searchCondition1, Object* searchCondition2) {
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  if (!toElem(searchCondition1, a) || !toElem(searchCondition2, b) ||
      !operatorElem(node, kAndOr, positionOf(a), kNumericMask, word(keywordRow("AND")), a, b))
    return false;
  result = node;
  return true;
}

// A prefix operator: the node stands at the NOT keyword, not at the condition it negates.
bool QdODBCParser::buildNot(Object*& result, const TokenPosition& notKeyword,
                            Object* searchCondition) {
  Elem* c = nullptr;
  Elem* node = nullptr;
  if (!toElem(searchCondition, c) ||
      !unaryElem(node, kNot, &notKeyword, kNumericMask, word(keywordRow("NOT")), c))
    return false;
  result = node;
  return true;
}
