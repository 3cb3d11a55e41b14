// The translator's hooks of the query specifications, clauses and set operators. Until a body is
// written it refuses with "Data source not capable." at the current token. A file of its own so
// that these constructs are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::beginQueryScope(const TokenPosition& /*select*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkGroupByClause(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkHavingClause(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::checkOrderByClause(const TokenPosition& /*at*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildAliasedSelectItem(Object*& /*result*/, Object* /*valueExpression*/,
                                          Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAll(Object*& /*result*/, const TokenPosition* /*allKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAscending(Object*& /*result*/, const TokenPosition* /*ascKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCorrelatedTableReference(Object*& /*result*/, Object* /*tableName*/,
                                                 Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDescending(Object*& /*result*/, const TokenPosition& /*descKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDistinct(Object*& /*result*/, const TokenPosition& /*distinctKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildExplainOption(Object*& /*result*/,
                                      const TokenPosition& /*explainKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildForUpdateClause(Object*& /*result*/, const TokenPosition& /*forKeyword*/,
                                        const TokenPosition& /*updateKeyword*/,
                                        const TokenPosition* /*ofKeyword*/,
                                        Object* /*columnReferenceList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildGroupByClause(Object*& /*result*/, const TokenPosition& /*groupKeyword*/,
                                      Object* /*columnReferenceList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildHavingClause(Object*& /*result*/, const TokenPosition& /*havingKeyword*/,
                                     Object* /*searchCondition*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNameWithOwner(Object*& /*result*/, Object* /*identifier1*/,
                                      Object* /*identifier2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNameWithQualifier(Object*& /*result*/, Object* /*identifier1*/,
                                          Object* /*identifier2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNameWithQualifierAndOwner(Object*& /*result*/, Object* /*identifier1*/,
                                                  Object* /*identifier2*/,
                                                  Object* /*identifier3*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNestedOuterJoin(Object*& /*result*/, Object* /*operand*/,
                                        Object* /*outerJoin*/, Object* /*searchCondition*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNowaitOption(Object*& /*result*/, const TokenPosition& /*nowaitKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildOrderByClause(Object*& /*result*/, const TokenPosition& /*orderKeyword*/,
                                      Object* /*sortSpecificationList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildOuterJoin(Object*& /*result*/, Object* /*correlatedTable1*/,
                                  Object* /*correlatedTable2*/, Object* /*searchCondition*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQueryMinus(Object*& /*result*/, const TokenPosition& /*minusKeyword*/,
                                   Object* /*queryExpression*/, Object* /*querySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQuerySpecification(Object*& /*result*/,
                                           const TokenPosition& /*selectKeyword*/,
                                           Object* /*setQuantifier*/, Object* /*selectList*/,
                                           Object* /*tableReferenceList*/, Object* /*whereClause*/,
                                           Object* /*groupByClause*/, Object* /*havingClause*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQueryUnion(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                   Object* /*queryExpression*/, Object* /*querySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQueryUnionAll(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                      const TokenPosition& /*allKeyword*/,
                                      Object* /*queryExpression*/, Object* /*querySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectItem(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectListStar(Object*& /*result*/, const TokenPosition& /*star*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectMinus(Object*& /*result*/, const TokenPosition& /*minusKeyword*/,
                                    Object* /*selectQueryExpression*/,
                                    Object* /*selectQuerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectQuerySpecification(Object*& /*result*/,
                                                 const TokenPosition& /*selectKeyword*/,
                                                 Object* /*setQuantifier*/, Object* /*selectList*/,
                                                 Object* /*tableReferenceList*/,
                                                 Object* /*whereClause*/, Object* /*groupByClause*/,
                                                 Object* /*havingClause*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectUnion(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                    Object* /*selectQueryExpression*/,
                                    Object* /*selectQuerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectUnionAll(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                       const TokenPosition& /*allKeyword*/,
                                       Object* /*selectQueryExpression*/,
                                       Object* /*selectQuerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSimpleName(Object*& /*result*/, Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSortSpecification(Object*& /*result*/, Object* /*sortKey*/,
                                          Object* /*sortOrder*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildStatementOptionList(Object*& /*result*/, Object* /*statementOptions*/,
                                            Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubqueryMinus(Object*& /*result*/, const TokenPosition& /*minusKeyword*/,
                                      Object* /*subqueryExpression*/,
                                      Object* /*subquerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubquerySpecification(Object*& /*result*/,
                                              const TokenPosition& /*selectKeyword*/,
                                              Object* /*setQuantifier*/, Object* /*selectList*/,
                                              Object* /*tableReferenceList*/,
                                              Object* /*whereClause*/, Object* /*groupByClause*/,
                                              Object* /*havingClause*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubqueryUnion(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                      Object* /*subqueryExpression*/,
                                      Object* /*subquerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubqueryUnionAll(Object*& /*result*/, const TokenPosition& /*unionKeyword*/,
                                         const TokenPosition& /*allKeyword*/,
                                         Object* /*subqueryExpression*/,
                                         Object* /*subquerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildTableReference(Object*& /*result*/, Object* /*tableName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildTableStarSelectItem(Object*& /*result*/, Object* /*operand*/,
                                            const TokenPosition& /*star*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildTokenText(Object*& /*result*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildWhereClause(Object*& /*result*/, const TokenPosition& /*whereKeyword*/,
                                    Object* /*searchCondition*/) {
  return refuseUnbuilt();
}
