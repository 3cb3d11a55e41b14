// The translator's hooks of the statements. Until a body is written it refuses with
// "Data source not capable." at the current token. A file of its own so that these constructs
// are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::buildAlterTable(Object*& /*result*/, const TokenPosition& /*alterKeyword*/,
                                   Object* /*baseTableName*/, Object* /*alterTableAction*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCreateIndex(Object*& /*result*/, const TokenPosition& /*createKeyword*/,
                                    Object* /*uniqueOption*/, Object* /*indexName*/,
                                    Object* /*baseTableName*/, Object* /*indexColumnList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCreateTable(Object*& /*result*/, const TokenPosition& /*createKeyword*/,
                                    Object* /*baseTableName*/, Object* /*tableElementList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCreateView(Object*& /*result*/, const TokenPosition& /*createKeyword*/,
                                   Object* /*viewName*/, Object* /*viewColumnList*/,
                                   Object* /*queryExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDeletePositioned(Object*& /*result*/,
                                         const TokenPosition& /*deleteKeyword*/,
                                         Object* /*deleteTable*/, Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDeleteSearched(Object*& /*result*/, const TokenPosition& /*deleteKeyword*/,
                                       Object* /*deleteTable*/, Object* /*whereClause*/,
                                       Object* /*statementOptions*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDropIndex(Object*& /*result*/, const TokenPosition& /*dropKeyword*/,
                                  Object* /*indexName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDropTable(Object*& /*result*/, const TokenPosition& /*dropKeyword*/,
                                  Object* /*baseTableName*/, Object* /*dropTableBehavior*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDropView(Object*& /*result*/, const TokenPosition& /*dropKeyword*/,
                                 Object* /*viewName*/, Object* /*dropViewBehavior*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildEscapeStatement(Object*& /*result*/, const TokenPosition& /*at*/,
                                        Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildGrant(Object*& /*result*/, const TokenPosition& /*grantKeyword*/,
                              Object* /*grantPrivileges*/, Object* /*baseTableName*/,
                              Object* /*granteeList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildInsert(Object*& /*result*/, const TokenPosition& /*insertKeyword*/,
                               Object* /*tableName*/, Object* /*insertColumnList*/,
                               Object* /*insertSource*/, Object* /*statementOptions*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNative(Object*& /*result*/, const TokenPosition& /*at*/,
                               Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNoSecondTree3(Object*& /*result*/, const TokenPosition& /*deleteKeyword*/,
                                      Object* /*deleteTable*/, Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNoSecondTree4(Object*& /*result*/, const TokenPosition& /*at*/,
                                      Object* /*operand1*/, Object* /*operand2*/,
                                      Object* /*operand3*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNoSecondTree4(Object*& /*result*/, Object* /*selectQueryExpression*/,
                                      Object* /*orderByClause*/, Object* /*forUpdateClause*/,
                                      Object* /*statementOptions*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNoSecondTree5(Object*& /*result*/, const TokenPosition& /*at*/,
                                      Object* /*operand1*/, Object* /*operand2*/,
                                      Object* /*operand3*/, Object* /*statementOptions*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildQueryIntersect(Object*& /*result*/,
                                       const TokenPosition& /*intersectKeyword*/,
                                       Object* /*queryExpression*/,
                                       Object* /*querySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRevoke(Object*& /*result*/, const TokenPosition& /*revokeKeyword*/,
                               Object* /*revokePrivileges*/, Object* /*baseTableName*/,
                               Object* /*granteeList*/, Object* /*revokeBehavior*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelect(Object*& /*result*/, int32_t& /*kind*/,
                               Object* /*selectQueryExpression*/, Object* /*orderByClause*/,
                               Object* /*forUpdateClause*/, Object* /*statementOptions*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectIntersect(Object*& /*result*/,
                                        const TokenPosition& /*intersectKeyword*/,
                                        Object* /*selectQueryExpression*/,
                                        Object* /*selectQuerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSubqueryIntersect(Object*& /*result*/,
                                          const TokenPosition& /*intersectKeyword*/,
                                          Object* /*subqueryExpression*/,
                                          Object* /*subquerySpecification*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUpdatePositioned(Object*& /*result*/,
                                         const TokenPosition& /*updateKeyword*/,
                                         Object* /*updateTable*/, Object* /*setClauseList*/,
                                         Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUpdateSearched(Object*& /*result*/, const TokenPosition& /*updateKeyword*/,
                                       Object* /*updateTable*/, Object* /*setClauseList*/,
                                       Object* /*whereClause*/, Object* /*statementOptions*/) {
  return refuseUnbuilt();
}
