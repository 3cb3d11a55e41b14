// The translator's hooks of the procedure calls, PASS arguments, DML targets and privileges. Until
// a body is written it refuses with "Data source not capable." at the current token. A file of its
// own so that these constructs are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::checkEmptyProcedureArgument(Object*& /*result*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildAllPrivileges(Object*& /*result*/, const TokenPosition& /*allKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDeletePrivilege(Object*& /*result*/,
                                        const TokenPosition& /*deleteKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildInsertPrivilege(Object*& /*result*/,
                                        const TokenPosition& /*insertKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNotCapable3(Object*& /*result*/, const TokenPosition& /*at*/,
                                    const TokenPosition& /*questionMark*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNotCapable3(Object*& /*result*/, Object* /*passStatementText*/,
                                    const TokenPosition& /*comma*/, Object* /*passOptionText*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildNotCapable5(Object*& /*result*/, Object* /*passStatementText*/,
                                    const TokenPosition& /*comma1*/, Object* /*passOptionText*/,
                                    const TokenPosition& /*comma2*/,
                                    Object* /*passParameterList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildProcedureCall(Object*& /*result*/, Object* /*procedureName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildProcedureCallWithArguments(Object*& /*result*/, Object* /*procedureName*/,
                                                   Object* /*procedureArgumentList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildProcedureName(Object*& /*result*/, Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildProcedureNameWithPrefix(Object*& /*result*/, Object* /*identifier*/,
                                                Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildProcedureNameWithQualifierAndOwner(Object*& /*result*/,
                                                           Object* /*identifier1*/,
                                                           Object* /*identifier2*/,
                                                           Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildPublic(Object*& /*result*/, const TokenPosition& /*publicKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildReferencesPrivilege(Object*& /*result*/,
                                            const TokenPosition& /*referencesKeyword*/,
                                            Object* /*referencesColumnList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRevokeCascade(Object*& /*result*/,
                                      const TokenPosition& /*cascadeKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRevokeReferencesPrivilege(Object*& /*result*/,
                                                  const TokenPosition& /*referencesKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRevokeRestrict(Object*& /*result*/,
                                       const TokenPosition& /*restrictKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRevokeUpdatePrivilege(Object*& /*result*/,
                                              const TokenPosition& /*updateKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSelectPrivilege(Object*& /*result*/,
                                        const TokenPosition& /*selectKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSetClause(Object*& /*result*/, Object* /*userDefinedName*/,
                                  Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSetClauseNull(Object*& /*result*/, Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildTargetTable(Object*& /*result*/, Object* /*tableName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUpdatePrivilege(Object*& /*result*/, const TokenPosition& /*updateKeyword*/,
                                        Object* /*updateColumnList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUserNameList(Object*& /*result*/, Object* /*userNameList*/,
                                     Object* /*identifier*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildValuesClause(Object*& /*result*/, const TokenPosition& /*valuesKeyword*/,
                                     Object* /*insertValueList*/) {
  return refuseUnbuilt();
}
