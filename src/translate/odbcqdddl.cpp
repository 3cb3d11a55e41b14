// The translator's hooks of the column definitions, constraints and data types. Until a body is
// written it refuses with "Data source not capable." at the current token. A file of its own so
// that these constructs are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::buildAddColumn(Object*& /*result*/, const TokenPosition& /*addKeyword*/,
                                  Object* /*userDefinedName*/, Object* /*dataType*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAddColumns(Object*& /*result*/, const TokenPosition& /*addKeyword*/,
                                   Object* /*addedColumnList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAddedColumn(Object*& /*result*/, Object* /*userDefinedName*/,
                                    Object* /*dataType*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildAddedColumnList(Object*& /*result*/, Object* /*addedColumnList*/,
                                        const TokenPosition& /*comma*/, Object* /*userDefinedName*/,
                                        Object* /*dataType*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildBaseTableNameWithOwner(Object*& /*result*/, Object* /*identifier1*/,
                                               Object* /*identifier2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCascade(Object*& /*result*/, const TokenPosition& /*cascadeKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildCheckConstraint(Object*& /*result*/, const TokenPosition& /*checkKeyword*/,
                                        Object* /*searchCondition*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnConstraintList(Object*& /*result*/, Object* /*columnConstraintList*/,
                                             Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnDefinition(Object*& /*result*/, Object* /*userDefinedName*/,
                                         Object* /*dataType*/, Object* /*defaultClause*/,
                                         Object* /*columnConstraintList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnNameList(Object*& /*result*/, Object* /*columnNameList*/,
                                       Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnNameListHead(Object*& /*result*/, Object* /*userDefinedName*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnNotNull(Object*& /*result*/, const TokenPosition& /*notKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnPrimaryKey(Object*& /*result*/,
                                         const TokenPosition& /*primaryKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnReferences(Object*& /*result*/,
                                         const TokenPosition& /*referencesKeyword*/,
                                         Object* /*referencedTableName*/,
                                         Object* /*parenthesized*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildColumnUnique(Object*& /*result*/, const TokenPosition& /*uniqueKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDataTypeWord(Object*& /*result*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDataTypeWordWithLength(Object*& /*result*/, Object* /*identifier*/,
                                               Object* /*integerLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDataTypeWordWithScale(Object*& /*result*/, Object* /*identifier*/,
                                              Object* /*integerLiteral*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDataTypeWords(Object*& /*result*/, Object* /*dataTypeWords*/,
                                      Object* /*dataTypeWord*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDefaultDropBehavior(Object*& /*result*/) { return refuseUnbuilt(); }

bool QdODBCParser::buildDefaultLiteral(Object*& /*result*/, const TokenPosition& /*defaultKeyword*/,
                                       Object* /*signedLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDefaultNull(Object*& /*result*/, const TokenPosition& /*defaultKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDefaultUser(Object*& /*result*/, const TokenPosition& /*defaultKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDropColumn(Object*& /*result*/, const TokenPosition& /*dropKeyword*/,
                                   Object* /*userDefinedName*/, Object* /*dropColumnBehavior*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildForeignKeyConstraint(Object*& /*result*/,
                                             const TokenPosition& /*foreignKeyword*/,
                                             Object* /*parenthesized1*/,
                                             Object* /*referencedTableName*/,
                                             Object* /*parenthesized2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildIndexColumn(Object*& /*result*/, Object* /*userDefinedName*/,
                                    Object* /*indexColumnOrder*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildIndexColumnList(Object*& /*result*/, Object* /*indexColumnList*/,
                                        Object* /*userDefinedName*/, Object* /*indexColumnOrder*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildPrimaryKeyConstraint(Object*& /*result*/,
                                             const TokenPosition& /*primaryKeyword*/,
                                             Object* /*columnNameList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildRestrict(Object*& /*result*/, const TokenPosition& /*restrictKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUniqueConstraint(Object*& /*result*/,
                                         const TokenPosition& /*uniqueKeyword*/,
                                         Object* /*columnNameList*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildUniqueOption(Object*& /*result*/, const TokenPosition& /*uniqueKeyword*/) {
  return refuseUnbuilt();
}
