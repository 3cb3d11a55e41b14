// The abstract parser base of the statement translator: it owns the scanner and the object pool,
// keeps the error status and the results of one parse, holds what the hooks need to know of the
// statement, formats positioned errors, maps the driver's messages to statuses and renders the
// result trees. It declares one hook per grammar action; the translator implements them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlparse/lalrparser.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/tokenposition.h"

class AbsTable;
class Cursor;
class DBCapsule;
class Object;
class ODBCDict;
class Status;
class Table;
class Text;
class Tree;

class ODBCParser : public LalrParser {
 public:
  // Option bits: 0x01 the scanner refuses the loose date and time forms; 0x04 the translator
  // checks the types of scalar-function arguments; 0x08 constructs outside ODBC fail; 0x20
  // constructs the database cannot do fail.
  static constexpr uint32_t kStrictDateTimes = 0x01;
  static constexpr uint32_t kCheckFunctionArguments = 0x04;
  static constexpr uint32_t kOdbcCompliance = 0x08;
  static constexpr uint32_t kRestrictedCapability = 0x20;

  static constexpr uint32_t kIdentifierLimit = 128;
  static constexpr uint32_t kLiteralLimit = 254;

  // Status codes of the parser (facility DAZOVUDA).
  static constexpr uint32_t kSyntaxError = 0x4024001D;
  static constexpr uint32_t kIdentifierTooBig = 0x4024001B;
  static constexpr uint32_t kStringLiteralTooLong = 0x40250013;
  static constexpr uint32_t kInsufficientMemory = 0x7025001E;
  static constexpr uint32_t kStackOverflow = 0x7025001F;
  static constexpr uint32_t kUnknownParserError = 0x70250020;
  // A statement past the object budget: an error of the statement, not of the parser, which
  // goes on with the next statement.
  static constexpr uint32_t kStatementTooLarge = 0x40240021;
  // A statement holds at most as many characters as a Text (facility DATUMERR, as an error).
  static constexpr uint32_t kStatementLimit = 63949;
  static constexpr uint32_t kTextTruncated = 0x4002000A;
  // The objects one statement may record in the pool before its parse is refused as too large:
  // far more than any real statement makes, and a bound on what the hostile ones cost.
  static constexpr size_t kStatementBudget = 65536;

  // Makes the pool and the scanner over the statement's characters, then begins the statement.
  // When either cannot be made the parser keeps "($01$)Insufficient memory (parser)."; a
  // scanner that reports an error keeps its status. Run from this constructor, begin is this
  // class's; a translator that overrides begin calls its own after construction.
  ODBCParser(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary, uint32_t options,
             bool wantsSecondText);

  // "Syntax error" and the other driver messages become positioned statuses, unless the
  // scanner holds an error of its own, which is then the parser's status. Answers 1.
  int yyerror(const char* message) override;

  // Keeps the statement and its context; kind -1, no named cursor, no type table, no select
  // items counted, the four flags cleared.
  virtual void begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                     uint32_t options, bool wantsSecondText);

  // ---- Grammar-action hooks, called by name by the driver. Each answers true to go on; false
  // ends the parse after the hook has kept its error on the parser. A build hook stores what it
  // builds in its result word (the rule's result or a temporary of the action).

  // rules 231, 284: right after SELECT of a view, insert or sub query, before anything after it
  // is read; `select` is the SELECT keyword's entry.
  virtual bool beginQueryScope(const TokenPosition& select) = 0;
  // The check of most rules, at the construct's keyword (or a host parameter's own position).
  virtual bool checkAccept(const TokenPosition& at) = 0;
  // rule 228
  virtual bool checkEmptyProcedureArgument(Object*& result) = 0;
  // rules 86, 366, 367
  virtual bool checkExtensionSyntax(const TokenPosition& at) = 0;
  // rules 137-140, 143, 144, 146, 166, 167
  virtual bool checkFnArgDate(Object*& result, Object* valueExpression) = 0;
  virtual bool checkFnArgInteger(Object*& result, Object* valueExpression) = 0;
  virtual bool checkFnArgNumeric(Object*& result, Object* valueExpression) = 0;
  virtual bool checkFnArgString(Object*& result, Object* valueExpression) = 0;
  // rules 141, 142, 147
  virtual bool checkFnArgTime(Object*& result, Object* valueExpression) = 0;
  virtual bool checkFnArgTimestamp(Object*& result, Object* valueExpression) = 0;
  // rule 392
  virtual bool checkGroupByClause(const TokenPosition& at) = 0;
  // rule 394
  virtual bool checkHavingClause(const TokenPosition& at) = 0;
  virtual bool checkNotCapable(const TokenPosition& at) = 0;
  // rules 201-205
  virtual bool checkOdbcCompliance(const TokenPosition& at) = 0;
  // rule 405
  virtual bool checkOrderByClause(const TokenPosition& at) = 0;
  // rules 23, 46, 218, 219, 272, 312, 313
  virtual bool checkRestricted(const TokenPosition& at) = 0;
  // rules 84, 201
  virtual bool buildAdd(Object*& result, Object* operand1, Object* operand2) = 0;
  // rule 310
  virtual bool buildAddColumn(Object*& result, const TokenPosition& addKeyword,
                              Object* userDefinedName, Object* dataType) = 0;
  // rule 311
  virtual bool buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                               Object* addedColumnList) = 0;
  // rule 306
  virtual bool buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) = 0;
  // rule 308
  virtual bool buildAddedColumnList(Object*& result, Object* addedColumnList,
                                    const TokenPosition& comma, Object* userDefinedName,
                                    Object* dataType) = 0;
  // rules 241, 242
  virtual bool buildAliasedSelectItem(Object*& result, Object* valueExpression,
                                      Object* userDefinedName) = 0;
  // rules 420, 446, 448
  virtual bool buildAll(Object*& result, const TokenPosition* allKeyword) = 0;
  // rules 384, 433
  virtual bool buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) = 0;
  // rule 19
  virtual bool buildAlterTable(Object*& result, const TokenPosition& alterKeyword,
                               Object* baseTableName, Object* alterTableAction) = 0;
  // rule 281
  virtual bool buildAnd(Object*& result, Object* searchCondition1, Object* searchCondition2) = 0;
  // rule 421
  virtual bool buildAny(Object*& result, const TokenPosition& anyKeyword) = 0;
  // rule 49
  virtual bool buildArgumentList(Object*& result, Object* argumentList,
                                 Object* valueExpression) = 0;
  // rules 343, 345, 455, 457
  virtual bool buildAscending(Object*& result, const TokenPosition* ascKeyword) = 0;
  // rule 254
  virtual bool buildAvg(Object*& result, const TokenPosition& avgKeyword,
                        Object* valueExpression) = 0;
  // rule 249
  virtual bool buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                                Object* columnName) = 0;
  // rules 51, 234, 301
  virtual bool buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                           Object* identifier2) = 0;
  // rule 259
  virtual bool buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                            Object* valueExpression2, Object* valueExpression3) = 0;
  // rule 317
  virtual bool buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                                      const char* text2) = 0;
  // rule 319
  virtual bool buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                                     const char* text2) = 0;
  // rule 318
  virtual bool buildBinaryLiteralOctal(Object*& result, Object* binaryOctal, const char* text1,
                                       const char* text2) = 0;
  // rules 314, 360, 363
  virtual bool buildCascade(Object*& result, const TokenPosition& cascadeKeyword) = 0;
  // rules 59, 326
  virtual bool buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                                    Object* searchCondition) = 0;
  // rules 322-326
  virtual bool buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                         Object* operand) = 0;
  // rule 56
  virtual bool buildColumnDefinition(Object*& result, Object* userDefinedName, Object* dataType,
                                     Object* defaultClause, Object* columnConstraintList) = 0;
  // rules 61, 68
  virtual bool buildColumnName(Object*& result, Object* userDefinedName) = 0;
  // rule 335
  virtual bool buildColumnNameList(Object*& result, Object* columnNameList,
                                   Object* userDefinedName) = 0;
  // rule 334
  virtual bool buildColumnNameListHead(Object*& result, Object* userDefinedName) = 0;
  // rule 322
  virtual bool buildColumnNotNull(Object*& result, const TokenPosition& notKeyword) = 0;
  // rule 324
  virtual bool buildColumnPrimaryKey(Object*& result, const TokenPosition& primaryKeyword) = 0;
  // rule 325
  virtual bool buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                                     Object* referencedTableName, Object* parenthesized) = 0;
  // rule 338
  virtual bool buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) = 0;
  // rule 337
  virtual bool buildColumnSuffixOuterJoin(Object*& result, const TokenPosition& openParen) = 0;
  // rule 323
  virtual bool buildColumnUnique(Object*& result, const TokenPosition& uniqueKeyword) = 0;
  // rules 68-73
  virtual bool buildColumnWithSuffix(Object*& result, Object* operand, Object* columnSuffix) = 0;
  // rules 230, 295, 333, 340, 389, 399, 419, 436, 450, 454, 481, 487
  virtual bool buildCommaList(Object*& result, Object* operand1, Object* operand2) = 0;
  // rule 264
  virtual bool buildComparisonEq(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 263
  virtual bool buildComparisonGe(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 261
  virtual bool buildComparisonGt(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 262
  virtual bool buildComparisonLe(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 260
  virtual bool buildComparisonLt(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 265
  virtual bool buildComparisonNe(Object*& result, Object* valueExpression,
                                 Object* comparisonOperand) = 0;
  // rule 86
  virtual bool buildConcatenation(Object*& result, Object* valueExpression1,
                                  Object* valueExpression2) = 0;
  // Every move of a value into the rule's result or a temporary; stores value and succeeds.
  virtual bool buildCopy(Object*& result, Object* value) = 0;
  // rule 464
  virtual bool buildCorrelatedTableReference(Object*& result, Object* tableName,
                                             Object* identifier) = 0;
  // rule 255
  virtual bool buildCount(Object*& result, const TokenPosition& countKeyword,
                          Object* valueExpression) = 0;
  // rule 248
  virtual bool buildCountAll(Object*& result, const TokenPosition& countKeyword) = 0;
  // rule 250
  virtual bool buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                                  Object* columnName) = 0;
  // rule 20
  virtual bool buildCreateIndex(Object*& result, const TokenPosition& createKeyword,
                                Object* uniqueOption, Object* indexName, Object* baseTableName,
                                Object* indexColumnList) = 0;
  // rule 21
  virtual bool buildCreateTable(Object*& result, const TokenPosition& createKeyword,
                                Object* baseTableName, Object* tableElementList) = 0;
  // rule 22
  virtual bool buildCreateView(Object*& result, const TokenPosition& createKeyword,
                               Object* viewName, Object* viewColumnList,
                               Object* queryExpression) = 0;
  // rules 350-352
  virtual bool buildDataTypeWord(Object*& result, Object* operand) = 0;
  // rule 353
  virtual bool buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                           Object* integerLiteral) = 0;
  // rules 354-356
  virtual bool buildDataTypeWordWithScale(Object*& result, Object* identifier,
                                          Object* integerLiteral, Object* operand) = 0;
  // rule 358
  virtual bool buildDataTypeWords(Object*& result, Object* dataTypeWords, Object* dataTypeWord) = 0;
  // rules 471, 472
  virtual bool buildDateLiteral(Object*& result, const TokenPosition& at, Object* dateLiteral) = 0;
  // rules 362, 365
  virtual bool buildDefaultDropBehavior(Object*& result) = 0;
  // rule 328
  virtual bool buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                                   Object* signedLiteral) = 0;
  // rule 329
  virtual bool buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) = 0;
  // rule 330
  virtual bool buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) = 0;
  // rule 23
  virtual bool buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                                     Object* deleteTable, Object* identifier) = 0;
  // rules 379, 428
  virtual bool buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) = 0;
  // rule 24
  virtual bool buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword,
                                   Object* deleteTable, Object* whereClause,
                                   Object* statementOptions) = 0;
  // rules 344, 456
  virtual bool buildDescending(Object*& result, const TokenPosition& descKeyword) = 0;
  // rule 447
  virtual bool buildDistinct(Object*& result, const TokenPosition& distinctKeyword) = 0;
  // rules 88, 205
  virtual bool buildDivide(Object*& result, Object* operand1, Object* operand2) = 0;
  // rules 312, 313
  virtual bool buildDropColumn(Object*& result, const TokenPosition& dropKeyword,
                               Object* userDefinedName, Object* dropColumnBehavior) = 0;
  // rule 25
  virtual bool buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                              Object* indexName) = 0;
  // rule 26
  virtual bool buildDropTable(Object*& result, const TokenPosition& dropKeyword,
                              Object* baseTableName, Object* dropTableBehavior) = 0;
  // rule 27
  virtual bool buildDropView(Object*& result, const TokenPosition& dropKeyword, Object* viewName,
                             Object* dropViewBehavior) = 0;
  // rules 74, 192, 225, 270, 298, 414
  virtual bool buildDynamicParameter(Object*& result, const TokenPosition& questionMark) = 0;
  virtual bool buildEmpty(Object*& result) = 0;
  // rule 378
  virtual bool buildEmptyForUpdateClause(Object*& result) = 0;
  // rules 215, 216, 292, 293
  virtual bool buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) = 0;
  // rules 36, 37, 40-43
  virtual bool buildEscapeStatement(Object*& result, const TokenPosition& at, Object* operand) = 0;
  // rule 266
  virtual bool buildExists(Object*& result, const TokenPosition& existsKeyword,
                           Object* subqueryExpression) = 0;
  // rule 366
  virtual bool buildExplainOption(Object*& result, const TokenPosition& explainKeyword) = 0;
  // rule 93
  virtual bool buildFnConcat(Object*& result, const TokenPosition& concatKeyword, Object* string1,
                             Object* string2) = 0;
  // rule 174
  virtual bool buildFnConvertChar(Object*& result, const TokenPosition& convertKeyword,
                                  Object* valueExpression) = 0;
  // rule 175
  virtual bool buildFnConvertDate(Object*& result, const TokenPosition& convertKeyword,
                                  Object* valueExpression) = 0;
  // rule 176
  virtual bool buildFnConvertDecimal(Object*& result, const TokenPosition& convertKeyword,
                                     Object* valueExpression) = 0;
  // rule 177
  virtual bool buildFnConvertDouble(Object*& result, const TokenPosition& convertKeyword,
                                    Object* valueExpression) = 0;
  // rule 178
  virtual bool buildFnConvertFloat(Object*& result, const TokenPosition& convertKeyword,
                                   Object* valueExpression) = 0;
  // rules 179, 184
  virtual bool buildFnConvertInteger(Object*& result, const TokenPosition& convertKeyword,
                                     Object* valueExpression) = 0;
  // rule 182
  virtual bool buildFnConvertNumeric(Object*& result, const TokenPosition& convertKeyword,
                                     Object* valueExpression) = 0;
  // rule 183
  virtual bool buildFnConvertReal(Object*& result, const TokenPosition& convertKeyword,
                                  Object* valueExpression) = 0;
  // rule 185
  virtual bool buildFnConvertTime(Object*& result, const TokenPosition& convertKeyword,
                                  Object* valueExpression) = 0;
  // rule 189
  virtual bool buildFnConvertVarchar(Object*& result, const TokenPosition& convertKeyword,
                                     Object* valueExpression) = 0;
  // rule 168
  virtual bool buildFnDatabase(Object*& result, const TokenPosition& databaseKeyword) = 0;
  // rule 118
  virtual bool buildFnDegrees(Object*& result, const TokenPosition& degreesKeyword,
                              Object* numeric) = 0;
  // rule 95
  virtual bool buildFnInsert(Object*& result, const TokenPosition& insertKeyword, Object* string1,
                             Object* integer1, Object* integer2, Object* string2) = 0;
  // rule 96
  virtual bool buildFnLcase(Object*& result, const TokenPosition& lcaseKeyword, Object* string) = 0;
  // rule 97
  virtual bool buildFnLeft(Object*& result, const TokenPosition& leftKeyword, Object* string,
                           Object* integer) = 0;
  // rule 98
  virtual bool buildFnLength(Object*& result, const TokenPosition& lengthKeyword,
                             Object* string) = 0;
  // rule 101
  virtual bool buildFnLtrim(Object*& result, const TokenPosition& ltrimKeyword, Object* string) = 0;
  // rule 124
  virtual bool buildFnPi(Object*& result, const TokenPosition& piKeyword) = 0;
  // rule 126
  virtual bool buildFnRadians(Object*& result, const TokenPosition& radiansKeyword,
                              Object* numeric) = 0;
  // rule 104
  virtual bool buildFnRight(Object*& result, const TokenPosition& rightKeyword, Object* string,
                            Object* integer) = 0;
  // rule 105
  virtual bool buildFnRtrim(Object*& result, const TokenPosition& rtrimKeyword, Object* string) = 0;
  // rule 108
  virtual bool buildFnSubstring(Object*& result, const TokenPosition& substringKeyword,
                                Object* string, Object* integer1, Object* integer2) = 0;
  // rule 109
  virtual bool buildFnUcase(Object*& result, const TokenPosition& ucaseKeyword, Object* string) = 0;
  // rules 375-377
  virtual bool buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                                    const TokenPosition& updateKeyword,
                                    const TokenPosition* ofKeyword,
                                    Object* columnReferenceList) = 0;
  // rule 60
  virtual bool buildForeignKeyConstraint(Object*& result, const TokenPosition& foreignKeyword,
                                         Object* parenthesized1, Object* referencedTableName,
                                         Object* parenthesized2) = 0;
  // rules 78, 199
  virtual bool buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) = 0;
  // rule 79
  virtual bool buildFunctionCallAll(Object*& result, Object* identifier, Object* argumentList) = 0;
  // rule 80
  virtual bool buildFunctionCallDistinct(Object*& result, Object* identifier,
                                         Object* argumentList) = 0;
  // rules 198, 199
  virtual bool buildFunctionInsertValue(Object*& result, Object* operand) = 0;
  // rule 28
  virtual bool buildGrant(Object*& result, const TokenPosition& grantKeyword,
                          Object* grantPrivileges, Object* baseTableName, Object* granteeList) = 0;
  // rule 392
  virtual bool buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                                  Object* columnReferenceList) = 0;
  // rule 394
  virtual bool buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                                 Object* searchCondition) = 0;
  // rules 75, 193, 226, 271, 299, 415
  virtual bool buildHostParameter(Object*& result, Object* hostParameter) = 0;
  // rule 197
  virtual bool buildIdentifierInsertValue(Object*& result, Object* identifier) = 0;
  // rules 267, 268
  virtual bool buildIn(Object*& result, Object* valueExpression, bool notOption,
                       Object* operand) = 0;
  // rule 341
  virtual bool buildIndexColumn(Object*& result, Object* userDefinedName,
                                Object* indexColumnOrder) = 0;
  // rule 342
  virtual bool buildIndexColumnList(Object*& result, Object* indexColumnList,
                                    Object* userDefinedName, Object* indexColumnOrder) = 0;
  // rule 29
  virtual bool buildInsert(Object*& result, const TokenPosition& insertKeyword, Object* tableName,
                           Object* insertColumnList, Object* insertSource,
                           Object* statementOptions) = 0;
  // rules 380, 429
  virtual bool buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) = 0;
  // rule 203
  virtual bool buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                             Object* insertValue2) = 0;
  // rule 273
  virtual bool buildIsNull(Object*& result, Object* columnName, bool notOption) = 0;
  // rules 269-272
  virtual bool buildLike(Object*& result, Object* valueExpression, bool notOption, Object* operand,
                         Object* likeEscape) = 0;
  // rules 402, 403
  virtual bool buildLikeEscape(Object*& result, const TokenPosition& at, Object* stringLiteral) = 0;
  // rule 269
  virtual bool buildLikePattern(Object*& result, Object* stringLiteral) = 0;
  // rule 272
  virtual bool buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) = 0;
  // rules 209-214, 465-468
  virtual bool buildLiteral(Object*& result, Object* operand) = 0;
  // rule 256
  virtual bool buildMax(Object*& result, const TokenPosition& maxKeyword,
                        Object* valueExpression) = 0;
  // rule 251
  virtual bool buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                                Object* columnName) = 0;
  // rule 257
  virtual bool buildMin(Object*& result, const TokenPosition& minKeyword,
                        Object* valueExpression) = 0;
  // rule 252
  virtual bool buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                                Object* columnName) = 0;
  // rules 87, 204
  virtual bool buildMultiply(Object*& result, Object* operand1, Object* operand2) = 0;
  // rules 63, 70, 191, 244, 287
  virtual bool buildNameWithOwner(Object*& result, Object* identifier1, Object* identifier2) = 0;
  virtual bool buildNameWithQualifier(Object*& result, Object* identifier1,
                                      Object* identifier2) = 0;
  // rules 54, 66, 73, 237, 247, 290, 304
  virtual bool buildNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                              Object* identifier2, Object* identifier3) = 0;
  // rules 30-33
  virtual bool buildNative(Object*& result, const TokenPosition& at, Object* operand) = 0;
  // rules 218, 219
  virtual bool buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                                    Object* searchCondition) = 0;
  // rule 23
  virtual bool buildNoSecondTree3(Object*& result, const TokenPosition& deleteKeyword,
                                  Object* deleteTable, Object* identifier) = 0;
  // rules 24, 46 take the first symbol's entry, rule 45 (below) its value word.
  virtual bool buildNoSecondTree4(Object*& result, const TokenPosition& at, Object* operand1,
                                  Object* operand2, Object* operand3) = 0;
  // rule 45
  virtual bool buildNoSecondTree4(Object*& result, Object* selectQueryExpression,
                                  Object* orderByClause, Object* forUpdateClause,
                                  Object* statementOptions) = 0;
  // rules 29, 47
  virtual bool buildNoSecondTree5(Object*& result, const TokenPosition& at, Object* operand1,
                                  Object* operand2, Object* operand3, Object* statementOptions) = 0;
  // rule 282
  virtual bool buildNot(Object*& result, const TokenPosition& notKeyword,
                        Object* searchCondition) = 0;
  // rules 34, 35, 38, 39 (the CALL escapes with a result parameter) and, below, rule 408:
  // one name, two operand orders.
  virtual bool buildNotCapable3(Object*& result, const TokenPosition& at,
                                const TokenPosition& questionMark, Object* operand) = 0;
  // rule 408
  virtual bool buildNotCapable3(Object*& result, Object* passStatementText,
                                const TokenPosition& comma, Object* passOptionText) = 0;
  // rule 409
  virtual bool buildNotCapable5(Object*& result, Object* passStatementText,
                                const TokenPosition& comma1, Object* passOptionText,
                                const TokenPosition& comma2, Object* passParameterList) = 0;
  // rules 127, 135, 136, 145
  virtual bool buildNothing1(Object*& result, const TokenPosition& at) = 0;
  virtual bool buildNothing2(Object*& result, const TokenPosition& at, Object* operand) = 0;
  virtual bool buildNothing3(Object*& result, const TokenPosition& at, Object* operand1,
                             Object* operand2) = 0;
  // rules 100, 103
  virtual bool buildNothing4(Object*& result, const TokenPosition& at, Object* string1,
                             Object* string2, Object* operand) = 0;
  // rule 367
  virtual bool buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) = 0;
  // rules 195, 417
  virtual bool buildNullValue(Object*& result, const TokenPosition& nullKeyword) = 0;
  // rule 280
  virtual bool buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) = 0;
  // rule 405
  virtual bool buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                                  Object* sortSpecificationList) = 0;
  // rule 217
  virtual bool buildOuterJoin(Object*& result, Object* correlatedTable1, Object* correlatedTable2,
                              Object* searchCondition) = 0;
  // rules 60, 83, 283, 321, 325, 348, 386, 390, 396
  virtual bool buildParenthesized(Object*& result, const TokenPosition& openParen,
                                  Object* operand) = 0;
  // rule 200
  virtual bool buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                             Object* insertValue) = 0;
  // rule 58
  virtual bool buildPrimaryKeyConstraint(Object*& result, const TokenPosition& primaryKeyword,
                                         Object* columnNameList) = 0;
  // rules 34, 36, 38, 40
  virtual bool buildProcedureCall(Object*& result, Object* procedureName) = 0;
  // rules 35, 37, 39, 41
  virtual bool buildProcedureCallWithArguments(Object*& result, Object* procedureName,
                                               Object* procedureArgumentList) = 0;
  // rule 220
  virtual bool buildProcedureName(Object*& result, Object* userDefinedName) = 0;
  // rules 221-223
  virtual bool buildProcedureNameWithPrefix(Object*& result, Object* identifier,
                                            Object* userDefinedName) = 0;
  // rule 224
  virtual bool buildProcedureNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                       Object* identifier2,
                                                       Object* userDefinedName) = 0;
  // rule 482
  virtual bool buildPublic(Object*& result, const TokenPosition& publicKeyword) = 0;
  // rules 62-66, 69-73
  virtual bool buildQualifiedColumnName(Object*& result, Object* operand,
                                        Object* userDefinedName) = 0;
  // rule 278
  virtual bool buildQuantifiedComparisonEq(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 277
  virtual bool buildQuantifiedComparisonGe(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 275
  virtual bool buildQuantifiedComparisonGt(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 276
  virtual bool buildQuantifiedComparisonLe(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 274
  virtual bool buildQuantifiedComparisonLt(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 279
  virtual bool buildQuantifiedComparisonNe(Object*& result, Object* valueExpression,
                                           Object* quantifier, Object* subqueryExpression) = 0;
  // rule 424
  virtual bool buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                   Object* queryExpression, Object* querySpecification) = 0;
  // rule 425
  virtual bool buildQueryMinus(Object*& result, const TokenPosition& minusKeyword,
                               Object* queryExpression, Object* querySpecification) = 0;
  // rule 232
  virtual bool buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                       Object* setQuantifier, Object* selectList,
                                       Object* tableReferenceList, Object* whereClause,
                                       Object* groupByClause, Object* havingClause) = 0;
  // rule 426
  virtual bool buildQueryUnion(Object*& result, const TokenPosition& unionKeyword,
                               Object* queryExpression, Object* querySpecification) = 0;
  // rule 427
  virtual bool buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                  const TokenPosition& allKeyword, Object* queryExpression,
                                  Object* querySpecification) = 0;
  // rule 383
  virtual bool buildReferencesPrivilege(Object*& result, const TokenPosition& referencesKeyword,
                                        Object* referencesColumnList) = 0;
  // rules 315, 361, 364
  virtual bool buildRestrict(Object*& result, const TokenPosition& restrictKeyword) = 0;
  // rule 44
  virtual bool buildRevoke(Object*& result, const TokenPosition& revokeKeyword,
                           Object* revokePrivileges, Object* baseTableName, Object* granteeList,
                           Object* revokeBehavior) = 0;
  // rule 437
  virtual bool buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) = 0;
  // rule 432
  virtual bool buildRevokeReferencesPrivilege(Object*& result,
                                              const TokenPosition& referencesKeyword) = 0;
  // rule 438
  virtual bool buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) = 0;
  // rule 431
  virtual bool buildRevokeUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword) = 0;
  // rule 45; stores the statement kind (15, or 17 with FOR UPDATE) in `kind`.
  virtual bool buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                           Object* orderByClause, Object* forUpdateClause,
                           Object* statementOptions) = 0;
  // rule 444
  virtual bool buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                    Object* selectQueryExpression,
                                    Object* selectQuerySpecification) = 0;
  // rule 240
  virtual bool buildSelectItem(Object*& result, Object* valueExpression) = 0;
  // rule 238
  virtual bool buildSelectListStar(Object*& result, const TokenPosition& star) = 0;
  // rule 445
  virtual bool buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                                Object* selectQueryExpression,
                                Object* selectQuerySpecification) = 0;
  // rules 381, 430
  virtual bool buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) = 0;
  // rule 440
  virtual bool buildSelectQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                             Object* setQuantifier, Object* selectList,
                                             Object* tableReferenceList, Object* whereClause,
                                             Object* groupByClause, Object* havingClause) = 0;
  // rule 442
  virtual bool buildSelectUnion(Object*& result, const TokenPosition& unionKeyword,
                                Object* selectQueryExpression,
                                Object* selectQuerySpecification) = 0;
  // rule 443
  virtual bool buildSelectUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                   const TokenPosition& allKeyword, Object* selectQueryExpression,
                                   Object* selectQuerySpecification) = 0;
  // rule 478
  virtual bool buildSetClause(Object*& result, Object* userDefinedName,
                              Object* valueExpression) = 0;
  // rule 479
  virtual bool buildSetClauseNull(Object*& result, Object* userDefinedName) = 0;
  // rules 209-214, 355, 356
  virtual bool buildSignedNumber(Object*& result, char sign, Object* operand) = 0;
  // rules 50, 62, 69, 190, 233, 243, 286, 300, 484
  virtual bool buildSimpleName(Object*& result, Object* identifier) = 0;
  // rule 422
  virtual bool buildSome(Object*& result, const TokenPosition& someKeyword) = 0;
  // rules 453, 454
  virtual bool buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) = 0;
  // rules 366, 367
  virtual bool buildStatementOptionList(Object*& result, Object* statementOptions,
                                        Object* operand) = 0;
  // rule 459
  virtual bool buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                      Object* subqueryExpression,
                                      Object* subquerySpecification) = 0;
  // rule 460
  virtual bool buildSubqueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                  Object* subqueryExpression, Object* subquerySpecification) = 0;
  // rule 285
  virtual bool buildSubquerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                          Object* setQuantifier, Object* selectList,
                                          Object* tableReferenceList, Object* whereClause,
                                          Object* groupByClause, Object* havingClause) = 0;
  // rule 461
  virtual bool buildSubqueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                  Object* subqueryExpression, Object* subquerySpecification) = 0;
  // rule 462
  virtual bool buildSubqueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                     const TokenPosition& allKeyword, Object* subqueryExpression,
                                     Object* subquerySpecification) = 0;
  // rules 85, 202
  virtual bool buildSubtract(Object*& result, Object* operand1, Object* operand2) = 0;
  // rule 258
  virtual bool buildSum(Object*& result, const TokenPosition& sumKeyword,
                        Object* valueExpression) = 0;
  // rule 253
  virtual bool buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                                Object* columnName) = 0;
  // rule 463
  virtual bool buildTableReference(Object*& result, Object* tableName) = 0;
  // rules 243-247
  virtual bool buildTableStarSelectItem(Object*& result, Object* operand,
                                        const TokenPosition& star) = 0;
  // rules 359, 477
  virtual bool buildTargetTable(Object*& result, Object* tableName) = 0;
  // rules 473, 474
  virtual bool buildTimeLiteral(Object*& result, const TokenPosition& at, Object* timeLiteral) = 0;
  // rules 410-413, 451
  virtual bool buildTokenText(Object*& result, Object* operand) = 0;
  // rules 90, 207
  virtual bool buildUnaryMinus(Object*& result, const TokenPosition& minus, Object* operand) = 0;
  // rules 89, 206
  virtual bool buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) = 0;
  // rule 57
  virtual bool buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                                     Object* columnNameList) = 0;
  // rule 346
  virtual bool buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) = 0;
  // rule 46
  virtual bool buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                                     Object* updateTable, Object* setClauseList,
                                     Object* identifier) = 0;
  // rule 382
  virtual bool buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                                    Object* updateColumnList) = 0;
  // rule 47
  virtual bool buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword,
                                   Object* updateTable, Object* setClauseList, Object* whereClause,
                                   Object* statementOptions) = 0;
  // rules 82, 170, 196, 297
  virtual bool buildUser(Object*& result, const TokenPosition& userKeyword) = 0;
  virtual bool buildUserDefinedName(Object*& result, Object* identifier) = 0;
  // rule 485
  virtual bool buildUserNameList(Object*& result, Object* userNameList, Object* identifier) = 0;
  // rule 488
  virtual bool buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                                 Object* insertValueList) = 0;
  // rule 490
  virtual bool buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                                Object* searchCondition) = 0;

  ~ODBCParser() override;

  // Prepares the next statement: a fatal parser (severity 7) changes nothing and answers its
  // status. Otherwise the trees and every pooled object are released, the status is dropped,
  // the scanner restarts on the new text (its answer becomes the status) and, unless that is a
  // failure, the statement begins. A text longer than kStatementLimit is refused with "Text
  // truncated." before the scanner sees it, here and at construction. Answers the kept status
  // (no reference handed out).
  virtual Status* reset(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                        uint32_t options, bool wantsSecondText);

  // Runs the driver over the statement: 0 when it was accepted, 1 when the parse failed (the
  // reason is the kept status).
  int yyparse();

  // Renders the result trees: kind -1 and everything cleared first; on a kept failure nothing
  // more. Otherwise the statement tree is rendered into a new Text (room for twice the
  // statement), and, when secondText is given, the second tree into another (the same Text with
  // a reference more when there is no second tree). The rendering keeps the output's status as
  // the parser's; on a failure the texts are released. `extra` is only cleared: the
  // translator's own output fills it. Answers the kept status (no reference handed out); the
  // texts carry a reference for the caller.
  Status* output(Cursor*& namedCursor, int32_t& kind, Table*& extra, Text*& text,
                 Text** secondText = nullptr);

  // Keeps the statement kind and both trees (references taken, the old trees released);
  // answers the statement tree.
  Tree* recordStatement(int32_t kind, Tree* tree, Tree* second);

  // Keeps s (a reference added) in place of the status kept before; answers s.
  Status* setStatus(Status* s);
  // Keep a DAZOVUDA error status: error at the scanner's current position ("Line %ld, column
  // %d: %.128s."), errorAt at the given position with an around text ("Line %ld, column %d
  // (around \"%.32s\"): %.128s"), errorAtToken at the last token the scanner returned (at the
  // end of the text the last token marked, around an empty text). Without a scanner the message
  // stands alone.
  void error(uint32_t code, const char* message);
  void errorAt(uint32_t code, const char* message, const char* around, int32_t line,
               int32_t column);
  void errorAtToken(uint32_t code, const char* message);
  // False, with "($01$)Insufficient memory (parser).", when the object is none.
  bool checkAllocated(const void* object);
  // Records a new object (its creation reference) in the pool and answers it; none when it is
  // none or the pool cannot take it, the error then kept and the object released. Past the
  // statement's budget the answer is none with "Statement too large." kept (at the scanner's
  // position, as error() makes it), and the object stays in the pool, so that a caller going
  // on with it holds a live object. Inline, as every node and value a hook makes is recorded here.
  Object* record(Object* object) {
    if (object && pool_ && pool_->add(object)) [[likely]] {
      if (pool_->totalRecorded() <= kStatementBudget) [[likely]]
        return object;
      return overBudget();
    }
    return notRecorded(object);
  }

  // The shared empty Text that tree nodes without a text of their own carry as value.
  static Text& emptyValue();

  Status* status() const { return status_; }
  uint32_t options() const { return options_; }
  DBCapsule* capsule() const { return capsule_; }
  ODBCDict* dictionary() const { return dictionary_; }
  ObjectPool* pool() const { return pool_; }
  Text* statementText() const { return statementText_; }
  bool wantsSecondText() const { return wantsSecondText_; }
  int32_t statementKind() const { return statementKind_; }
  Tree* resultTree() const { return resultTree_; }
  Tree* secondTree() const { return secondTree_; }

 protected:
  // Set by the translator's hooks; cleared by begin (the type table released).
  Cursor* namedCursor = nullptr;
  AbsTable* typeTable = nullptr;
  int32_t selectItemCount = 0;
  bool hasGroupBy = false;
  bool hasHaving = false;
  bool hasUnion = false;
  bool hasOrderBy = false;

 private:
  void init(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary, uint32_t options,
            bool wantsSecondText, uint8_t quoteKind);
  bool isFatal() const;
  bool hasFailed() const;
  static bool isOverlong(const Text* statementText);
  void refuseOverlong();
  // Renders a tree into a new Text of the given room; none after a failure (kept).
  Text* renderTree(const Tree* tree, uint32_t room);
  void keepError(uint32_t code, const char* text);
  // The two failures of record: an object the pool did not take (released), or none; and an
  // object recorded past the statement's budget.
  Object* notRecorded(Object* object);
  Object* overBudget();

  Status* status_ = nullptr;
  // "Insufficient memory (parser)." made with the parser, for an error whose own status cannot
  // be made any more.
  Status* noMemory_ = nullptr;
  Tree* resultTree_ = nullptr;
  Tree* secondTree_ = nullptr;
  ObjectPool* pool_ = nullptr;
  Text* statementText_ = nullptr;
  DBCapsule* capsule_ = nullptr;
  ODBCDict* dictionary_ = nullptr;
  uint32_t options_ = 0;
  bool wantsSecondText_ = false;
  int32_t statementKind_ = -1;
};
