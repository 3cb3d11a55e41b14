// The translator's hooks of the literals and date/time escapes. Until a body is written it refuses
// with "Data source not capable." at the current token. A file of its own so that these constructs
// are kept apart from the translator core.
#include "translate/odbcqd.h"

bool QdODBCParser::buildBinaryLiteralBits(Object*& /*result*/, Object* /*binaryBits*/,
                                          const char* /*text1*/, const char* /*text2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildBinaryLiteralHex(Object*& /*result*/, Object* /*binaryHex*/,
                                         const char* /*text1*/, const char* /*text2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildBinaryLiteralOctal(Object*& /*result*/, Object* /*binaryOctal*/,
                                           const char* /*text1*/, const char* /*text2*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildDateLiteral(Object*& /*result*/, const TokenPosition& /*at*/,
                                    Object* /*dateLiteral*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildLiteral(Object*& /*result*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildSignedNumber(Object*& /*result*/, char /*sign*/, Object* /*operand*/) {
  return refuseUnbuilt();
}

bool QdODBCParser::buildTimeLiteral(Object*& /*result*/, const TokenPosition& /*at*/,
                                    Object* /*timeLiteral*/) {
  return refuseUnbuilt();
}
