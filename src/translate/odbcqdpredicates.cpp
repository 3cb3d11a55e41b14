// The translator's hooks of the predicates. Until a body is written it refuses with
// "Data source not capable." at the current token. A file of its own so that these constructs
// are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::buildAnd(Object*& /*result*/, Object* /*searchCondition1*/,
                            Object* /*searchCondition2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAny(Object*& /*result*/, const TokenPosition& /*anyKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildBetween(Object*& /*result*/, Object* /*valueExpression1*/,
                                bool /*notOption*/, Object* /*valueExpression2*/,
                                Object* /*valueExpression3*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonEq(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonGe(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonGt(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonLe(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonLt(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildComparisonNe(Object*& /*result*/, Object* /*valueExpression*/,
                                     Object* /*comparisonOperand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildExists(Object*& /*result*/, const TokenPosition& /*existsKeyword*/,
                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildIn(Object*& /*result*/, Object* /*valueExpression*/, bool /*notOption*/,
                           Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildIsNull(Object*& /*result*/, Object* /*columnName*/, bool /*notOption*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildLike(Object*& /*result*/, Object* /*valueExpression*/, bool /*notOption*/,
                             Object* /*operand*/, Object* /*likeEscape*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildLikeEscape(Object*& /*result*/, const TokenPosition& /*at*/,
                                   Object* /*stringLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildLikePattern(Object*& /*result*/, Object* /*stringLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildLikeUserPattern(Object*& /*result*/, const TokenPosition& /*userKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNot(Object*& /*result*/, const TokenPosition& /*notKeyword*/,
                            Object* /*searchCondition*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildOr(Object*& /*result*/, Object* /*searchCondition1*/,
                           Object* /*searchCondition2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonEq(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonGe(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonGt(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonLe(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonLt(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuantifiedComparisonNe(Object*& /*result*/, Object* /*valueExpression*/,
                                               Object* /*quantifier*/,
                                               Object* /*subqueryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSome(Object*& /*result*/, const TokenPosition& /*someKeyword*/) {
  return refuseUnbuilt();
}
