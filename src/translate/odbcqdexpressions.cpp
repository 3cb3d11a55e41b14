// The translator's hooks of the value expressions and aggregates. Until a body is written it
// refuses with "Data source not capable." at the current token. A file of its own so that these
// constructs are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::checkAccept(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkExtensionSyntax(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkNotCapable(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkOdbcCompliance(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkRestricted(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildAdd(Object*& /*result*/, Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildArgumentList(Object*& /*result*/, Object* /*argumentList*/,
                                     Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAvg(Object*& /*result*/, const TokenPosition& /*avgKeyword*/,
                            Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAvgDistinct(Object*& /*result*/, const TokenPosition& /*avgKeyword*/,
                                    Object* /*columnName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnName(Object*& /*result*/, Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnSuffixLiteral(Object*& /*result*/, Object* /*stringLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnSuffixOuterJoin(Object*& /*result*/,
                                              const TokenPosition& /*openParen*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnWithSuffix(Object*& /*result*/, Object* /*operand*/,
                                         Object* /*columnSuffix*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCommaList(Object*& /*result*/, Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildConcatenation(Object*& /*result*/, Object* /*valueExpression1*/,
                                      Object* /*valueExpression2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCopy(Object*& /*result*/, Object* /*value*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildCount(Object*& /*result*/, const TokenPosition& /*countKeyword*/,
                              Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCountAll(Object*& /*result*/, const TokenPosition& /*countKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCountDistinct(Object*& /*result*/, const TokenPosition& /*countKeyword*/,
                                      Object* /*columnName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDivide(Object*& /*result*/, Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDynamicParameter(Object*& /*result*/,
                                         const TokenPosition& /*questionMark*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildEmpty(Object*& /*result*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildEmptyForUpdateClause(Object*& /*result*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildFunctionCall(Object*& /*result*/, Object* /*identifier*/,
                                     Object* /*argumentList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFunctionCallAll(Object*& /*result*/, Object* /*identifier*/,
                                        Object* /*argumentList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFunctionCallDistinct(Object*& /*result*/, Object* /*identifier*/,
                                             Object* /*argumentList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFunctionInsertValue(Object*& /*result*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildHostParameter(Object*& /*result*/, Object* /*hostParameter*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildIdentifierInsertValue(Object*& /*result*/, Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildInsertValueConcatenation(Object*& /*result*/, Object* /*insertValue1*/,
                                                 Object* /*insertValue2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildMax(Object*& /*result*/, const TokenPosition& /*maxKeyword*/,
                            Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildMaxDistinct(Object*& /*result*/, const TokenPosition& /*maxKeyword*/,
                                    Object* /*columnName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildMin(Object*& /*result*/, const TokenPosition& /*minKeyword*/,
                            Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildMinDistinct(Object*& /*result*/, const TokenPosition& /*minKeyword*/,
                                    Object* /*columnName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildMultiply(Object*& /*result*/, Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNothing1(Object*& /*result*/, const TokenPosition& /*at*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNothing2(Object*& /*result*/, const TokenPosition& /*at*/,
                                 Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNothing3(Object*& /*result*/, const TokenPosition& /*at*/,
                                 Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNothing4(Object*& /*result*/, const TokenPosition& /*at*/,
                                 Object* /*string1*/, Object* /*string2*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNullValue(Object*& /*result*/, const TokenPosition& /*nullKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildParenthesized(Object*& /*result*/, const TokenPosition& /*openParen*/,
                                      Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildParenthesizedInsertValue(Object*& /*result*/,
                                                 const TokenPosition& /*openParen*/,
                                                 Object* /*insertValue*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQualifiedColumnName(Object*& /*result*/, Object* /*operand*/,
                                            Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubtract(Object*& /*result*/, Object* /*operand1*/, Object* /*operand2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSum(Object*& /*result*/, const TokenPosition& /*sumKeyword*/,
                            Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSumDistinct(Object*& /*result*/, const TokenPosition& /*sumKeyword*/,
                                    Object* /*columnName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUnaryMinus(Object*& /*result*/, const TokenPosition& /*minus*/,
                                   Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUnaryPlus(Object*& /*result*/, const TokenPosition& /*plus*/,
                                  Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUser(Object*& /*result*/, const TokenPosition& /*userKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUserDefinedName(Object*& /*result*/, Object* /*identifier*/) {
  return refuseUnbuilt();
}
