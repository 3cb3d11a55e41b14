// The translator's hooks of the scalar-function escapes. Until a body is written it refuses with
// "Data source not capable." at the current token. A file of its own so that these constructs
// are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::checkFnArgDate(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::checkFnArgInteger(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::checkFnArgNumeric(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::checkFnArgString(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::checkFnArgTime(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::checkFnArgTimestamp(Object*& /*result*/, Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildEscapeClause(Object*& /*result*/, const TokenPosition& /*at*/,
                                     Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConcat(Object*& /*result*/, const TokenPosition& /*concatKeyword*/,
                                 Object* /*string1*/, Object* /*string2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertChar(Object*& /*result*/, const TokenPosition& /*convertKeyword*/,
                                      Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertDate(Object*& /*result*/, const TokenPosition& /*convertKeyword*/,
                                      Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertDecimal(Object*& /*result*/,
                                         const TokenPosition& /*convertKeyword*/,
                                         Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertDouble(Object*& /*result*/,
                                        const TokenPosition& /*convertKeyword*/,
                                        Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertFloat(Object*& /*result*/, const TokenPosition& /*convertKeyword*/,
                                       Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertInteger(Object*& /*result*/,
                                         const TokenPosition& /*convertKeyword*/,
                                         Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertNumeric(Object*& /*result*/,
                                         const TokenPosition& /*convertKeyword*/,
                                         Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertReal(Object*& /*result*/, const TokenPosition& /*convertKeyword*/,
                                      Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertTime(Object*& /*result*/, const TokenPosition& /*convertKeyword*/,
                                      Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnConvertVarchar(Object*& /*result*/,
                                         const TokenPosition& /*convertKeyword*/,
                                         Object* /*valueExpression*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnDatabase(Object*& /*result*/, const TokenPosition& /*databaseKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnDegrees(Object*& /*result*/, const TokenPosition& /*degreesKeyword*/,
                                  Object* /*numeric*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnInsert(Object*& /*result*/, const TokenPosition& /*insertKeyword*/,
                                 Object* /*string1*/, Object* /*integer1*/, Object* /*integer2*/,
                                 Object* /*string2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnLcase(Object*& /*result*/, const TokenPosition& /*lcaseKeyword*/,
                                Object* /*string*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnLeft(Object*& /*result*/, const TokenPosition& /*leftKeyword*/,
                               Object* /*string*/, Object* /*integer*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnLength(Object*& /*result*/, const TokenPosition& /*lengthKeyword*/,
                                 Object* /*string*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnLtrim(Object*& /*result*/, const TokenPosition& /*ltrimKeyword*/,
                                Object* /*string*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnPi(Object*& /*result*/, const TokenPosition& /*piKeyword*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnRadians(Object*& /*result*/, const TokenPosition& /*radiansKeyword*/,
                                  Object* /*numeric*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnRight(Object*& /*result*/, const TokenPosition& /*rightKeyword*/,
                                Object* /*string*/, Object* /*integer*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnRtrim(Object*& /*result*/, const TokenPosition& /*rtrimKeyword*/,
                                Object* /*string*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnSubstring(Object*& /*result*/, const TokenPosition& /*substringKeyword*/,
                                    Object* /*string*/, Object* /*integer1*/,
                                    Object* /*integer2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildFnUcase(Object*& /*result*/, const TokenPosition& /*ucaseKeyword*/,
                                Object* /*string*/) {
  return refuseUnbuilt();
}
