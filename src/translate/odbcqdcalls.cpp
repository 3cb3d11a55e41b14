// The translator's hooks of the remaining statement pieces: the procedure name and arguments of
// the CALL escape, the PASS arguments, the target table of DELETE and UPDATE, the SET and VALUES
// lists, the privileges of GRANT and REVOKE and the grantees. A file of its own so that these
// pieces are kept apart from the statements that assemble them.
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "translate/odbcqd.h"
#include "translate/qdsymtbl.h"
#include "value/text.h"

namespace {

constexpr uint32_t kNoType = 0x1;
constexpr uint32_t kAnyType = 0xFFFFFFFE;
constexpr uint32_t kNoDefaultParameters = 0x4024003E;
constexpr const char* kNoDefaultParametersText =
    "Data source does not support default values of parameters of stored procedures.";

Text& word(size_t row) { return ODBCLexer::keyword(row); }

}  // namespace

// ---- CALL escape pieces

// Default parameter values are never passed: a missing argument is refused where it stands.
bool QdODBCParser::checkEmptyProcedureArgument(Object*& /*result*/) {
  errorAtToken(kNoDefaultParameters, kNoDefaultParametersText);
  return false;
}

// The procedure name is always written between double quotes, its own quotes doubled.
bool QdODBCParser::buildProcedureName(Object*& result, Object* userDefinedName) {
  TokenText* name = asToken(userDefinedName);
  if (!name) return brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!dictionaryName(node, kPlain, &name->position(), kAnyType, name, nullptr, nullptr, nullptr,
                      nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildProcedureNameWithPrefix(Object*& /*result*/, Object* identifier,
                                                Object* /*userDefinedName*/) {
  const TokenPosition* at = operandPosition(identifier);
  if (!at) return brokenContract(__LINE__);
  return refuseAt(kNotCapable, kNotCapableText, *at);
}

bool QdODBCParser::buildProcedureNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                           Object* /*identifier2*/,
                                                           Object* userDefinedName) {
  return QdODBCParser::buildProcedureNameWithPrefix(result, identifier1, userDefinedName);
}

// CALL "p", the words joined at the name's position.
static bool callOf(QdODBCParser& parser, Object*& result, Elem* name, Elem* called) {
  Elem* call = nullptr;
  Elem* node = nullptr;
  if (!parser.wordElem(call, nullptr, QdODBCParser::constantCall()) ||
      !parser.makePlainElem(node, QdODBCParser::kPlain, &name->position(), name->typeMask(), call,
                            called))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildProcedureCall(Object*& result, Object* procedureName) {
  Elem* name = asElem(procedureName);
  if (!name) return brokenContract(__LINE__);
  return callOf(*this, result, name, name);
}

bool QdODBCParser::buildProcedureCallWithArguments(Object*& result, Object* procedureName,
                                                   Object* procedureArgumentList) {
  Elem* name = asElem(procedureName);
  if (!name) return brokenContract(__LINE__);
  Elem* withArguments = nullptr;
  if (!makePlainElem(withArguments, kPlain, &name->position(), name->typeMask(), name,
                     parenthesize(asElem(procedureArgumentList))))
    return false;
  return callOf(*this, result, name, withArguments);
}

// {?= call ...}: the call is built, then refused at the "?".
bool QdODBCParser::buildNotCapable3(Object*& /*result*/, const TokenPosition& /*at*/,
                                    const TokenPosition& questionMark, Object* /*operand*/) {
  return refuseAt(kNotCapable, kNotCapableText, questionMark);
}

// ---- PASS arguments: only the one-text form passes.

bool QdODBCParser::buildNotCapable3(Object*& /*result*/, Object* /*passStatementText*/,
                                    const TokenPosition& comma, Object* /*passOptionText*/) {
  return refuseAt(kNotCapable, kNotCapableText, comma);
}

bool QdODBCParser::buildNotCapable5(Object*& /*result*/, Object* /*passStatementText*/,
                                    const TokenPosition& comma1, Object* /*passOptionText*/,
                                    const TokenPosition& /*comma2*/,
                                    Object* /*passParameterList*/) {
  return refuseAt(kNotCapable, kNotCapableText, comma1);
}

// ---- DML pieces

// The target of DELETE and UPDATE is written to and opens the statement's only level.
bool QdODBCParser::buildTargetTable(Object*& result, Object* tableName) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* node = nullptr;
  if (!resolveTableReference(asElem(tableName), false, false, true, false, kWrite, odbcName,
                             qdName, node) ||
      !keepStatus(symbolTable->checkHeight(0)) ||
      !keepStatus(symbolTable->addTable(odbcName, qdName)))
    return false;
  result = node;
  return true;
}

// c = x: the value is not parenthesized; the column is resolved with the statement.
static bool setClauseOf(QdODBCParser& parser, Object*& result, Object* userDefinedName,
                        Elem* value) {
  TokenText* name = QdODBCParser::asToken(userDefinedName);
  if (!name) return parser.brokenContract(__LINE__);
  Elem* column = nullptr;
  Elem* node = nullptr;
  if (!parser.identifierElem(column, QdODBCParser::kColumnReference, nullptr, kAnyType, name,
                             nullptr, nullptr, nullptr, nullptr) ||
      !parser.makeElem(node, QdODBCParser::kPlain, &name->position(), kNoType,
                       &word(keywordRow("=")), column, value, TreeNode::kBlank, nullptr, nullptr,
                       nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildSetClause(Object*& result, Object* userDefinedName,
                                  Object* valueExpression) {
  return setClauseOf(*this, result, userDefinedName, asElem(valueExpression));
}

bool QdODBCParser::buildSetClauseNull(Object*& result, Object* userDefinedName) {
  Elem* null = nullptr;
  return wordElem(null, nullptr, word(keywordRow("NULL"))) &&
         setClauseOf(*this, result, userDefinedName, null);
}

bool QdODBCParser::buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                                     Object* insertValueList) {
  Elem* node = nullptr;
  if (!wordElem(node, &valuesKeyword, word(keywordRow("VALUES")), nullptr,
                parenthesize(asElem(insertValueList))))
    return false;
  result = node;
  return true;
}

// ---- Privileges and grantees

// One privilege word, with its column list on the right when it has one.
static bool privilege(QdODBCParser& parser, Object*& result, const TokenPosition& at, Text& name,
                      Object* columns = nullptr) {
  Elem* node = nullptr;
  if (!parser.wordElem(node, &at, name, nullptr, QdODBCParser::asElem(columns))) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) {
  return privilege(*this, result, deleteKeyword, word(keywordRow("DELETE")));
}

bool QdODBCParser::buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) {
  return privilege(*this, result, insertKeyword, word(keywordRow("INSERT")));
}

bool QdODBCParser::buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) {
  return privilege(*this, result, selectKeyword, word(keywordRow("SELECT")));
}

bool QdODBCParser::buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                                        Object* updateColumnList) {
  return privilege(*this, result, updateKeyword, word(keywordRow("UPDATE")), updateColumnList);
}

bool QdODBCParser::buildReferencesPrivilege(Object*& result,
                                            const TokenPosition& referencesKeyword,
                                            Object* referencesColumnList) {
  return privilege(*this, result, referencesKeyword, word(keywordRow("REFERENCES")),
                   referencesColumnList);
}

bool QdODBCParser::buildRevokeUpdatePrivilege(Object*& result,
                                              const TokenPosition& updateKeyword) {
  return privilege(*this, result, updateKeyword, word(keywordRow("UPDATE")));
}

bool QdODBCParser::buildRevokeReferencesPrivilege(Object*& result,
                                                  const TokenPosition& referencesKeyword) {
  return privilege(*this, result, referencesKeyword, word(keywordRow("REFERENCES")));
}

bool QdODBCParser::buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) {
  Elem* privileges = nullptr;
  Elem* node = nullptr;
  if (!wordElem(privileges, nullptr, constantPrivileges()) ||
      !wordElem(node, &allKeyword, word(keywordRow("ALL")), nullptr, privileges))
    return false;
  result = node;
  return true;
}

// The restricted database takes REVOKE without a behaviour only.
bool QdODBCParser::buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  if (options() & kRestrictedCapability)
    return refuseAt(kNotCapable, kNotCapableText, cascadeKeyword);
  return privilege(*this, result, cascadeKeyword, word(keywordRow("CASCADE")));
}

bool QdODBCParser::buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  if (options() & kRestrictedCapability)
    return refuseAt(kNotCapable, kNotCapableText, restrictKeyword);
  return privilege(*this, result, restrictKeyword, word(keywordRow("RESTRICT")));
}

bool QdODBCParser::buildPublic(Object*& result, const TokenPosition& publicKeyword) {
  return privilege(*this, result, publicKeyword, word(keywordRow("PUBLIC")));
}

bool QdODBCParser::buildUserNameList(Object*& result, Object* userNameList, Object* identifier) {
  Object* name = nullptr;
  Elem* node = nullptr;
  if (!QdODBCParser::buildSimpleName(name, identifier) ||
      !commaJoin(node, userNameList, asElem(name)))
    return false;
  result = node;
  return true;
}
