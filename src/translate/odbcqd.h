// The statement translator: the grammar-action class that turns each reduction of the ODBC
// grammar into a tree of Elem nodes spelling the database's SQL, with the builders, the status
// keeping, the positioned errors, the reference walk, the table references and the output step
// that every action body shares. The bodies of the hooks live in the odbcqd*.cpp files by topic.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "catalog/qdodict.h"
#include "sqlparse/odbcparser.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokenposition.h"
#include "translate/qdsymtbl.h"

class Cursor;
class DBCapsule;
class Datum;
class Number;
class Regexp;
class Status;
class Table;
class Text;
class TextTree;
class TokenText;
class TreeNode;

class QdODBCParser : public ODBCParser {
 public:
  // Option bits beyond the parser base's: 0x40 writes data-type words without mapping them
  // through the type-information table.
  static constexpr uint32_t kUnmappedTypes = 0x40;

  // Status codes the bodies share (facility DAZOVUDA unless noted).
  static constexpr uint32_t kNotCapable = 0x40240024;
  static constexpr uint32_t kNotCompliant = 0x40240033;
  static constexpr uint32_t kNoQualifiers = 0x40240025;
  static constexpr uint32_t kCorrelationCookie = 0x4024003C;
  static constexpr uint32_t kWriteRefused = 0x40240036;
  static constexpr uint32_t kNonexistentTable = QdODBCDict::kNonexistentTable;
  static constexpr uint32_t kInvalidArgument = 0x40050003;   // MODULERR
  static constexpr const char* kNotCapableText = "Data source not capable.";
  static constexpr const char* kNotCompliantText = "ODBC-compliance syntax error.";

  // Node kinds.
  enum Kind : int32_t {
    kPlain = 0,
    kList = 1,
    kColumnReference = 2,
    kTableStar = 3,
    kAndOr = 4,
    kNot = 5,
    kComparison = 6,
    kArithmetic = 7,
    kSign = 8,
    kDynamicParameter = 9,
    kAliasedItem = 11,
    kKeyword = 12,
    kSetOperator = 13,
  };

  // Access modes of a table reference.
  static constexpr int32_t kRead = 2;
  static constexpr int32_t kWrite = 4;

  // The longest translation handed out; a longer one fails rather than reaching a cursor cut.
  static constexpr uint32_t kOutputCap = 63950;

  QdODBCParser(int32_t dictionaryContext, Text* statement, DBCapsule* capsule,
               QdODBCDict* dictionary, uint32_t options, bool wantsSecondText);
  ~QdODBCParser() override;

  void begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary, uint32_t options,
             bool wantsSecondText) override;
  // Forgets everything the last statement left: counts, flags, the deferred refusal, the
  // description and the symbol table's scopes.
  void clear();
  // The symbol table and the scratch number, kept for the parser's life; made by the first
  // statement that gets this far, so that one refused before them leaves them to the next.
  // False with the parser's status when either cannot be had.
  bool makeLastingState();

  // The output step: the 1 x 3 information table (parameter count, the deferred refusal on a
  // Number 0, the result description or NilDatum), then the rendering. Outputs carry references
  // for the caller; a failing step hands out none. Answers the kept status (no reference).
  Status* output(Cursor*& positionedCursor, int32_t& kind, Table*& statementInfo,
                 Text*& translatedText, Text** secondText = nullptr);

  // ---- Status keeping
  // checkAllocated, then false (the value's status kept) when the value itself failed.
  bool checkNewDatum(Datum* value);
  // Takes over one reference: below severity 4 (or none) it is dropped and the answer is true;
  // otherwise it becomes the kept status and the answer is false.
  bool keepStatus(Status* status);
  // Keeps a DAZOVUDA error positioned at the token of `position`.
  void errorAtNode(uint32_t code, const char* message, const TokenPosition& position);
  void errorAtElem(uint32_t code, const char* message, const Elem* node);
  // Keeps the assertion status of a contract the grammar cannot break; answers false.
  bool brokenContract(int32_t line);
  // Refuses a construct whose body is not written yet, at the current token.
  bool refuseUnbuilt();

  // ---- Node builders: each records the new node in the pool, stores it in `out` and answers
  // whether it was made; counted arguments get a reference of the node's own.
  bool makeElem(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                Datum* value, TreeNode* left, TreeNode* right, const char* textBefore,
                const char* textAfter, const char* prefix, const char* suffix);
  bool makeKeywordElem(Elem*& out, const TokenPosition* position, uint32_t typeMask, Datum* value,
                       TreeNode* left, TreeNode* right);
  bool makePlainElem(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                     TreeNode* left, TreeNode* right);
  bool identifierElem(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                      Text* name, TreeNode* left, TreeNode* right, const char* prefix,
                      const char* suffix);
  bool dictionaryName(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                      Text* name, TreeNode* left, TreeNode* right, const char* prefix,
                      const char* suffix);
  bool qualifiedName(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                     Elem* qualifier, Elem* name);
  static Elem* parenthesize(Elem* node);
  // A name written right after a dot loses its leading blank (a blank and a quote become the
  // quote alone).
  static void dropLeadingBlank(Elem* node);
  bool makeTree(TextTree*& out, TreeNode* root);
  // A text of the pool: a copy of `s`, or an empty one with the given room.
  bool makeText(Text*& out, const char* s);
  bool makeText(Text*& out, uint32_t capacity, uint32_t growthStep);
  // Records a counted object made elsewhere (a dictionary answer) in the pool; none is fine.
  void keepInPool(Object* object);

  // Renders a subtree into `output`, stopping at once when the text would be cut: a cut is a
  // failure ("Text truncated.", severity 4), never a shortened statement.
  bool renderCapped(TreeNode* root, Text* output);

  // ---- The reference walk
  bool resolveReferences(TreeNode* tree, bool notFoundOk, bool qualify, bool searchAliases,
                         bool inCursorSpec);
  bool splitColumnReference(Elem* node, ODBCTableName& qualifier, Text*& column,
                            TokenPosition& position);
  // Whether the subtree holds a node whose value is exactly `value`; a shared subtree is
  // looked at once. False, with "Out of memory." kept, when the search could not grow.
  bool findValue(TreeNode* tree, const Object* value, bool& found);
  // The first node (pre-order) whose kind bit is set in the mask, none when there is none; a
  // shared subtree is looked at once. False, with "Out of memory." kept, when the search could
  // not grow.
  bool findKind(TreeNode* tree, uint32_t kindMask, Elem*& found);
  // Whether a walk of this statement has resolved the subtree at `node` whole.
  bool resolvedBlock(TreeNode* node) const;
  // The resolution of one kind-2 or kind-3 node.
  bool resolveOne(Elem* node, bool notFoundOk, bool qualify, bool searchAliases, bool inCursorSpec);

  // ---- The result-column description of a SELECT (its first query specification)
  bool describeSelectList(TreeNode* selectList);
  // The description table of the names gathered, one row each.
  bool makeDescription();
  bool addDescriptionRow(Text* name);
  // One row per name of a one-column table (taken over; none adds nothing).
  bool addColumnRows(Table* names);
  static int addResultColumn(TreeNode* node, void* walk, void* unused);

  // ---- Table references and access checks
  bool resolveTableReference(TreeNode* name, bool searchOwnSchema, bool mayBeAbsent,
                             bool selectListAllowed, bool generateCorrelation, int32_t mode,
                             ODBCTableName& odbcName, QdTableName& qdName, Elem*& node);
  bool splitTableName(TreeNode* name, ODBCTableName& odbcName);
  bool checkCorrelationCookie(Text* name);
  bool lookupTable(Text* qualifier, Text* table, bool searchOwnSchema, bool mayBeAbsent,
                   QdTableName& qdName, bool& found);
  bool lookupTable(Text* qualifier, Text* table, bool searchOwnSchema, bool mayBeAbsent,
                   QdTableName& qdName, bool& found, int32_t& access);
  bool checkTableAccess(Text* qualifier, Text* table, bool searchOwnSchema, int32_t mode);
  // The read and write rules on an access kind already looked up (2 readable, 4 writable).
  bool checkAccessKind(Text* table, int32_t access, int32_t mode);
  bool makeTableNameElem(Elem*& out, const QdTableName& qdName,
                         const TokenPosition* qualifierPosition, const TokenPosition* tablePosition,
                         bool withCorrelation, Text** correlationName);
  bool generatedCorrelationName(const QdTableName& qdName, Text*& name);

  // ---- The constant texts of the bodies
  static Text& constantOne();
  static Text& constantPi();
  static Text& constantDegrees();
  static Text& constantRadians();
  static Text& constantCall();
  static Text& constantCast();
  static Text& constantPrivileges();
  static Text& constantSlist();
  static Text& constantAssocRow();
  static Text& constantLower();
  static Text& constantCharLength();
  static Text& constantTrim();
  static Text& constantLeading();
  static Text& constantTrailing();
  static Text& constantUpper();
  static Regexp& correlationCookiePattern();
  // The texts the builders put around values.
  static constexpr const char* kOpenParen = " (";
  static constexpr const char* kCloseParen = " )";
  static constexpr const char* kQuoteOpen = " \"";
  static constexpr const char* kQuote = "\"";

  QdODBCDict* qdDictionary() const { return qdDictionary_; }
  QdSymbolTable* symbols() const { return symbolTable; }

  // ---- Hooks of the statements (odbcqdstatements.cpp)
  bool buildAlterTable(Object*& result, const TokenPosition& alterKeyword, Object* baseTableName,
                       Object* alterTableAction) override;
  bool buildCreateIndex(Object*& result, const TokenPosition& createKeyword, Object* uniqueOption,
                        Object* indexName, Object* baseTableName, Object* indexColumnList) override;
  bool buildCreateTable(Object*& result, const TokenPosition& createKeyword, Object* baseTableName,
                        Object* tableElementList) override;
  bool buildCreateView(Object*& result, const TokenPosition& createKeyword, Object* viewName,
                       Object* viewColumnList, Object* queryExpression) override;
  bool buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                             Object* deleteTable, Object* identifier) override;
  bool buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword, Object* deleteTable,
                           Object* whereClause, Object* statementOptions) override;
  bool buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                      Object* indexName) override;
  bool buildDropTable(Object*& result, const TokenPosition& dropKeyword, Object* baseTableName,
                      Object* dropTableBehavior) override;
  bool buildDropView(Object*& result, const TokenPosition& dropKeyword, Object* viewName,
                     Object* dropViewBehavior) override;
  bool buildEscapeStatement(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildGrant(Object*& result, const TokenPosition& grantKeyword, Object* grantPrivileges,
                  Object* baseTableName, Object* granteeList) override;
  bool buildInsert(Object*& result, const TokenPosition& insertKeyword, Object* tableName,
                   Object* insertColumnList, Object* insertSource,
                   Object* statementOptions) override;
  bool buildNative(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildNoSecondTree3(Object*& result, const TokenPosition& deleteKeyword, Object* deleteTable,
                          Object* identifier) override;
  bool buildNoSecondTree4(Object*& result, const TokenPosition& at, Object* operand1,
                          Object* operand2, Object* operand3) override;
  bool buildNoSecondTree4(Object*& result, Object* selectQueryExpression, Object* orderByClause,
                          Object* forUpdateClause, Object* statementOptions) override;
  bool buildNoSecondTree5(Object*& result, const TokenPosition& at, Object* operand1,
                          Object* operand2, Object* operand3, Object* statementOptions) override;
  bool buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                           Object* queryExpression, Object* querySpecification) override;
  bool buildRevoke(Object*& result, const TokenPosition& revokeKeyword, Object* revokePrivileges,
                   Object* baseTableName, Object* granteeList, Object* revokeBehavior) override;
  bool buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                   Object* orderByClause, Object* forUpdateClause,
                   Object* statementOptions) override;
  bool buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                            Object* selectQueryExpression,
                            Object* selectQuerySpecification) override;
  bool buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                              Object* subqueryExpression, Object* subquerySpecification) override;
  bool buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                             Object* updateTable, Object* setClauseList,
                             Object* identifier) override;
  bool buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword, Object* updateTable,
                           Object* setClauseList, Object* whereClause,
                           Object* statementOptions) override;

  // ---- Hooks of the value expressions and aggregates (odbcqdexpressions.cpp)
  bool checkAccept(const TokenPosition& at) override;
  bool checkExtensionSyntax(const TokenPosition& at) override;
  bool checkNotCapable(const TokenPosition& at) override;
  bool checkOdbcCompliance(const TokenPosition& at) override;
  bool checkRestricted(const TokenPosition& at) override;
  bool buildAdd(Object*& result, Object* operand1, Object* operand2) override;
  bool buildArgumentList(Object*& result, Object* argumentList, Object* valueExpression) override;
  bool buildAvg(Object*& result, const TokenPosition& avgKeyword, Object* valueExpression) override;
  bool buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                        Object* columnName) override;
  bool buildColumnName(Object*& result, Object* userDefinedName) override;
  bool buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) override;
  bool buildColumnSuffixOuterJoin(Object*& result, const TokenPosition& openParen) override;
  bool buildColumnWithSuffix(Object*& result, Object* operand, Object* columnSuffix) override;
  bool buildCommaList(Object*& result, Object* operand1, Object* operand2) override;
  bool buildConcatenation(Object*& result, Object* valueExpression1,
                          Object* valueExpression2) override;
  bool buildCopy(Object*& result, Object* value) override;
  bool buildCount(Object*& result, const TokenPosition& countKeyword,
                  Object* valueExpression) override;
  bool buildCountAll(Object*& result, const TokenPosition& countKeyword) override;
  bool buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                          Object* columnName) override;
  bool buildDivide(Object*& result, Object* operand1, Object* operand2) override;
  bool buildDynamicParameter(Object*& result, const TokenPosition& questionMark) override;
  bool buildEmpty(Object*& result) override;
  bool buildEmptyForUpdateClause(Object*& result) override;
  bool buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) override;
  bool buildFunctionCallAll(Object*& result, Object* identifier, Object* argumentList) override;
  bool buildFunctionCallDistinct(Object*& result, Object* identifier,
                                 Object* argumentList) override;
  bool buildFunctionInsertValue(Object*& result, Object* operand) override;
  bool buildHostParameter(Object*& result, Object* hostParameter) override;
  bool buildIdentifierInsertValue(Object*& result, Object* identifier) override;
  bool buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                     Object* insertValue2) override;
  bool buildMax(Object*& result, const TokenPosition& maxKeyword, Object* valueExpression) override;
  bool buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                        Object* columnName) override;
  bool buildMin(Object*& result, const TokenPosition& minKeyword, Object* valueExpression) override;
  bool buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                        Object* columnName) override;
  bool buildMultiply(Object*& result, Object* operand1, Object* operand2) override;
  bool buildNothing1(Object*& result, const TokenPosition& at) override;
  bool buildNothing2(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildNothing3(Object*& result, const TokenPosition& at, Object* operand1,
                     Object* operand2) override;
  bool buildNothing4(Object*& result, const TokenPosition& at, Object* string1, Object* string2,
                     Object* operand) override;
  bool buildNullValue(Object*& result, const TokenPosition& nullKeyword) override;
  bool buildParenthesized(Object*& result, const TokenPosition& openParen,
                          Object* operand) override;
  bool buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                     Object* insertValue) override;
  bool buildQualifiedColumnName(Object*& result, Object* operand, Object* userDefinedName) override;
  bool buildSubtract(Object*& result, Object* operand1, Object* operand2) override;
  bool buildSum(Object*& result, const TokenPosition& sumKeyword, Object* valueExpression) override;
  bool buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                        Object* columnName) override;
  bool buildUnaryMinus(Object*& result, const TokenPosition& minus, Object* operand) override;
  bool buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) override;
  bool buildUser(Object*& result, const TokenPosition& userKeyword) override;
  bool buildUserDefinedName(Object*& result, Object* identifier) override;

  // ---- Hooks of the scalar-function escapes (odbcqdfunctions.cpp)
  bool checkFnArgDate(Object*& result, Object* valueExpression) override;
  bool checkFnArgInteger(Object*& result, Object* valueExpression) override;
  bool checkFnArgNumeric(Object*& result, Object* valueExpression) override;
  bool checkFnArgString(Object*& result, Object* valueExpression) override;
  bool checkFnArgTime(Object*& result, Object* valueExpression) override;
  bool checkFnArgTimestamp(Object*& result, Object* valueExpression) override;
  bool buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildFnConcat(Object*& result, const TokenPosition& concatKeyword, Object* string1,
                     Object* string2) override;
  bool buildFnConvertChar(Object*& result, const TokenPosition& convertKeyword,
                          Object* valueExpression) override;
  bool buildFnConvertDate(Object*& result, const TokenPosition& convertKeyword,
                          Object* valueExpression) override;
  bool buildFnConvertDecimal(Object*& result, const TokenPosition& convertKeyword,
                             Object* valueExpression) override;
  bool buildFnConvertDouble(Object*& result, const TokenPosition& convertKeyword,
                            Object* valueExpression) override;
  bool buildFnConvertFloat(Object*& result, const TokenPosition& convertKeyword,
                           Object* valueExpression) override;
  bool buildFnConvertInteger(Object*& result, const TokenPosition& convertKeyword,
                             Object* valueExpression) override;
  bool buildFnConvertNumeric(Object*& result, const TokenPosition& convertKeyword,
                             Object* valueExpression) override;
  bool buildFnConvertReal(Object*& result, const TokenPosition& convertKeyword,
                          Object* valueExpression) override;
  bool buildFnConvertTime(Object*& result, const TokenPosition& convertKeyword,
                          Object* valueExpression) override;
  bool buildFnConvertVarchar(Object*& result, const TokenPosition& convertKeyword,
                             Object* valueExpression) override;
  bool buildFnDatabase(Object*& result, const TokenPosition& databaseKeyword) override;
  bool buildFnDegrees(Object*& result, const TokenPosition& degreesKeyword,
                      Object* numeric) override;
  bool buildFnInsert(Object*& result, const TokenPosition& insertKeyword, Object* string1,
                     Object* integer1, Object* integer2, Object* string2) override;
  bool buildFnLcase(Object*& result, const TokenPosition& lcaseKeyword, Object* string) override;
  bool buildFnLeft(Object*& result, const TokenPosition& leftKeyword, Object* string,
                   Object* integer) override;
  bool buildFnLength(Object*& result, const TokenPosition& lengthKeyword, Object* string) override;
  bool buildFnLtrim(Object*& result, const TokenPosition& ltrimKeyword, Object* string) override;
  bool buildFnPi(Object*& result, const TokenPosition& piKeyword) override;
  bool buildFnRadians(Object*& result, const TokenPosition& radiansKeyword,
                      Object* numeric) override;
  bool buildFnRight(Object*& result, const TokenPosition& rightKeyword, Object* string,
                    Object* integer) override;
  bool buildFnRtrim(Object*& result, const TokenPosition& rtrimKeyword, Object* string) override;
  bool buildFnSubstring(Object*& result, const TokenPosition& substringKeyword, Object* string,
                        Object* integer1, Object* integer2) override;
  bool buildFnUcase(Object*& result, const TokenPosition& ucaseKeyword, Object* string) override;

  // ---- Hooks of the predicates (odbcqdpredicates.cpp)
  bool buildAnd(Object*& result, Object* searchCondition1, Object* searchCondition2) override;
  bool buildAny(Object*& result, const TokenPosition& anyKeyword) override;
  bool buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                    Object* valueExpression2, Object* valueExpression3) override;
  bool buildComparisonEq(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildComparisonGe(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildComparisonGt(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildComparisonLe(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildComparisonLt(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildComparisonNe(Object*& result, Object* valueExpression,
                         Object* comparisonOperand) override;
  bool buildExists(Object*& result, const TokenPosition& existsKeyword,
                   Object* subqueryExpression) override;
  bool buildIn(Object*& result, Object* valueExpression, bool notOption, Object* operand) override;
  bool buildIsNull(Object*& result, Object* columnName, bool notOption) override;
  bool buildLike(Object*& result, Object* valueExpression, bool notOption, Object* operand,
                 Object* likeEscape) override;
  bool buildLikeEscape(Object*& result, const TokenPosition& at, Object* stringLiteral) override;
  bool buildLikePattern(Object*& result, Object* stringLiteral) override;
  bool buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) override;
  bool buildNot(Object*& result, const TokenPosition& notKeyword, Object* searchCondition) override;
  bool buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) override;
  bool buildQuantifiedComparisonEq(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildQuantifiedComparisonGe(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildQuantifiedComparisonGt(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildQuantifiedComparisonLe(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildQuantifiedComparisonLt(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildQuantifiedComparisonNe(Object*& result, Object* valueExpression, Object* quantifier,
                                   Object* subqueryExpression) override;
  bool buildSome(Object*& result, const TokenPosition& someKeyword) override;

  // ---- Statements, expressions, functions and predicates helpers
  // Type masks of the expression nodes.
  static constexpr uint32_t kNoTypeMask = 0x1;
  static constexpr uint32_t kNullTypeMask = 0x4;
  static constexpr uint32_t kIntegerTypesMask = 0xF8;
  static constexpr uint32_t kApproximateMask = 0x1700;
  static constexpr uint32_t kNumericMask = 0x17F8;
  static constexpr uint32_t kCharacterMask = 0x380000;
  static constexpr uint32_t kAnyTypeMask = 0xFFFFFFFE;
  // The position an operand blames: a node's or a token's own; none for anything else.
  static const TokenPosition* positionOf(const Object* operand);
  // The type mask of an operand: a node's or a token's; "no value type" for anything else.
  static uint32_t typeMaskOf(const Object* operand);
  // An operand as a node: a node as it is, a token or keyword as a literal node (kind 0, text
  // before a blank) carrying the token's position and mask; false when there is none.
  bool toElem(Object* operand, Elem*& node);
  bool literalElem(Elem*& out, Object* token, uint32_t typeMask);
  // ( a ) op ( b ) and op ( x ).
  bool operatorElem(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                    Text* op, Elem* a, Elem* b);
  bool unaryElem(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                 Text* op, Elem* x);
  // Keeps a positioned error at the operand (at the current token when it has no position);
  // answers false.
  bool refuseAtObject(uint32_t code, const char* message, const Object* at);
  bool functionCall(Object*& result, Object* identifier, Text* quantifier, Object* argumentList);
  bool arithmetic(Object*& result, Text* op, Object* operand1, Object* operand2);
  bool unarySign(Object*& result, const TokenPosition& at, char sign, Object* operand);
  bool aggregate(Object*& result, const TokenPosition& at, Text* function, Object* valueExpression);
  bool distinctAggregate(Object*& result, const TokenPosition& at, Text* function,
                         Object* columnName, bool isCount);
  bool checkFnArgument(Object*& result, Object* argument, uint32_t classMask);
  bool substring(Elem*& out, const TokenPosition& at, Elem* s, Elem* start, Elem* length);
  bool charLength(Elem*& out, const TokenPosition* at, Elem* x);
  bool trim(Elem*& out, const TokenPosition& at, Text* side, Elem* x);
  bool concatenate(Elem*& out, const TokenPosition& at, Elem* a, Elem* b);
  bool numberLiteral(Elem*& out, Text& constant, uint32_t typeMask);
  bool refuseDynamicParameters(const TokenPosition& at, std::initializer_list<Elem*> arguments);
  bool emitCast(Object*& result, const TokenPosition& convertKeyword, Object* x, int32_t sqlType,
                uint32_t resultMask);
  bool comparison(Object*& result, const char* op, Object* a, Object* b);
  bool quantifiedComparison(Object*& result, const char* op, Object* x, Object* quantifier,
                            Object* subquery);
  bool negatedOperand(Elem*& out, Elem* x, bool notOption);
  bool intersect(Object*& result, const TokenPosition& at, Object* left, Object* right);
  bool positionedCursorText(Object* cursorName, Elem*& suffix);
  bool findIndex(TreeNode* indexName, bool mayBeAbsent, const ODBCTableName& table,
                 const QdTableName& qdTable, Elem*& node);
  bool lookupIndexName(Text* tableName, Text* indexName, const TokenPosition* at, bool mayBeAbsent,
                       const QdTableName& qdTable, Elem*& node);
  bool keepSymbolStatus(Status* status);
  bool openTargetScope(Object* tableName, bool searchOwnSchema, bool mayBeAbsent,
                       ODBCTableName& odbcName, QdTableName& qdName, Elem*& table);
  bool closeScope();
  // Gives CREATE TABLE's first column definition back the constraints its body kept aside.
  bool restoreFirstColumn(Elem* column);
  // A keyword node of mask 0x1 after `left`, before `right`; and `left` followed by an optional
  // piece (a plain node only when the piece is there).
  bool joinWord(Elem*& out, const TokenPosition* at, Text* word, TreeNode* left, TreeNode* right);
  bool joinOptional(Elem*& node, Object* piece);
  bool finishStatement(Object*& result, Elem* root);

  // ---- Hooks of the literals and date/time escapes (odbcqdliterals.cpp)
  bool buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                              const char* text2) override;
  bool buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                             const char* text2) override;
  bool buildBinaryLiteralOctal(Object*& result, Object* binaryOctal, const char* text1,
                               const char* text2) override;
  bool buildDateLiteral(Object*& result, const TokenPosition& at, Object* dateLiteral) override;
  bool buildLiteral(Object*& result, Object* operand) override;
  bool buildSignedNumber(Object*& result, char sign, Object* operand) override;
  bool buildTimeLiteral(Object*& result, const TokenPosition& at, Object* timeLiteral) override;

  // ---- Hooks of the query specifications, clauses and set operators (odbcqdqueries.cpp)
  bool beginQueryScope(const TokenPosition& select) override;
  bool checkGroupByClause(const TokenPosition& at) override;
  bool checkHavingClause(const TokenPosition& at) override;
  bool checkOrderByClause(const TokenPosition& at) override;
  bool buildAliasedSelectItem(Object*& result, Object* valueExpression,
                              Object* userDefinedName) override;
  bool buildAll(Object*& result, const TokenPosition* allKeyword) override;
  bool buildAscending(Object*& result, const TokenPosition* ascKeyword) override;
  bool buildCorrelatedTableReference(Object*& result, Object* tableName,
                                     Object* identifier) override;
  bool buildDescending(Object*& result, const TokenPosition& descKeyword) override;
  bool buildDistinct(Object*& result, const TokenPosition& distinctKeyword) override;
  bool buildExplainOption(Object*& result, const TokenPosition& explainKeyword) override;
  bool buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                            const TokenPosition& updateKeyword, const TokenPosition* ofKeyword,
                            Object* columnReferenceList) override;
  bool buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                          Object* columnReferenceList) override;
  bool buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                         Object* searchCondition) override;
  bool buildNameWithOwner(Object*& result, Object* identifier1, Object* identifier2) override;
  bool buildNameWithQualifier(Object*& result, Object* identifier1, Object* identifier2) override;
  bool buildNameWithQualifierAndOwner(Object*& result, Object* identifier1, Object* identifier2,
                                      Object* identifier3) override;
  bool buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                            Object* searchCondition) override;
  bool buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) override;
  bool buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                          Object* sortSpecificationList) override;
  bool buildOuterJoin(Object*& result, Object* correlatedTable1, Object* correlatedTable2,
                      Object* searchCondition) override;
  bool buildQueryMinus(Object*& result, const TokenPosition& minusKeyword, Object* queryExpression,
                       Object* querySpecification) override;
  bool buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                               Object* setQuantifier, Object* selectList,
                               Object* tableReferenceList, Object* whereClause,
                               Object* groupByClause, Object* havingClause) override;
  bool buildQueryUnion(Object*& result, const TokenPosition& unionKeyword, Object* queryExpression,
                       Object* querySpecification) override;
  bool buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                          const TokenPosition& allKeyword, Object* queryExpression,
                          Object* querySpecification) override;
  bool buildSelectItem(Object*& result, Object* valueExpression) override;
  bool buildSelectListStar(Object*& result, const TokenPosition& star) override;
  bool buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                        Object* selectQueryExpression, Object* selectQuerySpecification) override;
  bool buildSelectQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                     Object* setQuantifier, Object* selectList,
                                     Object* tableReferenceList, Object* whereClause,
                                     Object* groupByClause, Object* havingClause) override;
  bool buildSelectUnion(Object*& result, const TokenPosition& unionKeyword,
                        Object* selectQueryExpression, Object* selectQuerySpecification) override;
  bool buildSelectUnionAll(Object*& result, const TokenPosition& unionKeyword,
                           const TokenPosition& allKeyword, Object* selectQueryExpression,
                           Object* selectQuerySpecification) override;
  bool buildSimpleName(Object*& result, Object* identifier) override;
  bool buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) override;
  bool buildStatementOptionList(Object*& result, Object* statementOptions,
                                Object* operand) override;
  bool buildSubqueryMinus(Object*& result, const TokenPosition& minusKeyword,
                          Object* subqueryExpression, Object* subquerySpecification) override;
  bool buildSubquerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                  Object* setQuantifier, Object* selectList,
                                  Object* tableReferenceList, Object* whereClause,
                                  Object* groupByClause, Object* havingClause) override;
  bool buildSubqueryUnion(Object*& result, const TokenPosition& unionKeyword,
                          Object* subqueryExpression, Object* subquerySpecification) override;
  bool buildSubqueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                             const TokenPosition& allKeyword, Object* subqueryExpression,
                             Object* subquerySpecification) override;
  bool buildTableReference(Object*& result, Object* tableName) override;
  bool buildTableStarSelectItem(Object*& result, Object* operand,
                                const TokenPosition& star) override;
  bool buildTokenText(Object*& result, Object* operand) override;
  bool buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                        Object* searchCondition) override;

  // ---- Hooks of the column definitions, constraints and data types (odbcqdddl.cpp)
  bool buildAddColumn(Object*& result, const TokenPosition& addKeyword, Object* userDefinedName,
                      Object* dataType) override;
  bool buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                       Object* addedColumnList) override;
  bool buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) override;
  bool buildAddedColumnList(Object*& result, Object* addedColumnList, const TokenPosition& comma,
                            Object* userDefinedName, Object* dataType) override;
  bool buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                   Object* identifier2) override;
  bool buildCascade(Object*& result, const TokenPosition& cascadeKeyword) override;
  bool buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                            Object* searchCondition) override;
  bool buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                 Object* operand) override;
  bool buildColumnDefinition(Object*& result, Object* userDefinedName, Object* dataType,
                             Object* defaultClause, Object* columnConstraintList) override;
  bool buildColumnNameList(Object*& result, Object* columnNameList,
                           Object* userDefinedName) override;
  bool buildColumnNameListHead(Object*& result, Object* userDefinedName) override;
  bool buildColumnNotNull(Object*& result, const TokenPosition& notKeyword) override;
  bool buildColumnPrimaryKey(Object*& result, const TokenPosition& primaryKeyword) override;
  bool buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                             Object* referencedTableName, Object* parenthesized) override;
  bool buildColumnUnique(Object*& result, const TokenPosition& uniqueKeyword) override;
  bool buildDataTypeWord(Object*& result, Object* operand) override;
  bool buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                   Object* integerLiteral) override;
  bool buildDataTypeWordWithScale(Object*& result, Object* identifier, Object* integerLiteral,
                                  Object* operand) override;
  bool buildDataTypeWords(Object*& result, Object* dataTypeWords, Object* dataTypeWord) override;
  bool buildDefaultDropBehavior(Object*& result) override;
  bool buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                           Object* signedLiteral) override;
  bool buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) override;
  bool buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) override;
  bool buildDropColumn(Object*& result, const TokenPosition& dropKeyword, Object* userDefinedName,
                       Object* dropColumnBehavior) override;
  bool buildForeignKeyConstraint(Object*& result, const TokenPosition& foreignKeyword,
                                 Object* parenthesized1, Object* referencedTableName,
                                 Object* parenthesized2) override;
  bool buildIndexColumn(Object*& result, Object* userDefinedName,
                        Object* indexColumnOrder) override;
  bool buildIndexColumnList(Object*& result, Object* indexColumnList, Object* userDefinedName,
                            Object* indexColumnOrder) override;
  bool buildPrimaryKeyConstraint(Object*& result, const TokenPosition& primaryKeyword,
                                 Object* columnNameList) override;
  bool buildRestrict(Object*& result, const TokenPosition& restrictKeyword) override;
  bool buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                             Object* columnNameList) override;
  bool buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) override;

  // ---- Hooks of the procedure calls, PASS arguments, DML targets and privileges (odbcqdcalls.cpp)
  bool checkEmptyProcedureArgument(Object*& result) override;
  bool buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) override;
  bool buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) override;
  bool buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) override;
  bool buildNotCapable3(Object*& result, const TokenPosition& at, const TokenPosition& questionMark,
                        Object* operand) override;
  bool buildNotCapable3(Object*& result, Object* passStatementText, const TokenPosition& comma,
                        Object* passOptionText) override;
  bool buildNotCapable5(Object*& result, Object* passStatementText, const TokenPosition& comma1,
                        Object* passOptionText, const TokenPosition& comma2,
                        Object* passParameterList) override;
  bool buildProcedureCall(Object*& result, Object* procedureName) override;
  bool buildProcedureCallWithArguments(Object*& result, Object* procedureName,
                                       Object* procedureArgumentList) override;
  bool buildProcedureName(Object*& result, Object* userDefinedName) override;
  bool buildProcedureNameWithPrefix(Object*& result, Object* identifier,
                                    Object* userDefinedName) override;
  bool buildProcedureNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                               Object* identifier2,
                                               Object* userDefinedName) override;
  bool buildPublic(Object*& result, const TokenPosition& publicKeyword) override;
  bool buildReferencesPrivilege(Object*& result, const TokenPosition& referencesKeyword,
                                Object* referencesColumnList) override;
  bool buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) override;
  bool buildRevokeReferencesPrivilege(Object*& result,
                                      const TokenPosition& referencesKeyword) override;
  bool buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) override;
  bool buildRevokeUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword) override;
  bool buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) override;
  bool buildSetClause(Object*& result, Object* userDefinedName, Object* valueExpression) override;
  bool buildSetClauseNull(Object*& result, Object* userDefinedName) override;
  bool buildTargetTable(Object*& result, Object* tableName) override;
  bool buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                            Object* updateColumnList) override;
  bool buildUserNameList(Object*& result, Object* userNameList, Object* identifier) override;
  bool buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                         Object* insertValueList) override;

  // ---- Clauses helpers (literals, queries, DDL pieces, calls)
  // An operand as the driver hands it over: a node, a scanner token, or none.
  static Elem* asElem(Object* operand);
  static TokenText* asToken(Object* operand);
  // The position and the type mask of a node or a token; none and 0x1 for anything else.
  static const TokenPosition* operandPosition(Object* operand);
  static uint32_t operandMask(Object* operand);
  // Keeps the error at `position`; answers false.
  bool refuseAt(uint32_t code, const char* message, const TokenPosition& position);
  // A keyword node of mask 0x1.
  bool wordElem(Elem*& out, const TokenPosition* position, Text& word, TreeNode* left = nullptr,
                TreeNode* right = nullptr);
  // A client's name as written: an identifier node, except that a name the client wrote in
  // double quotes is written between double quotes with its own quotes doubled, so that its
  // characters stay one name in the output.
  bool writtenName(Elem*& out, int32_t kind, const TokenPosition* position, uint32_t typeMask,
                   TokenText* name, TreeNode* right = nullptr);
  // A comma list node (kind 1, mask 0x1) at the list's position: list, then item.
  bool commaJoin(Elem*& out, Object* list, TreeNode* item);
  // The statement's type-information table, asked of the dictionary on first need and held
  // until the next statement; false with the dictionary's status when it cannot be had.
  bool typeInformation(AbsTable*& table);
  // The database name column 15 of the type-information table gives an ODBC type word (none
  // when the table has no such row or no name there).
  bool mappedTypeName(const Text& word, Text*& mapped);

 protected:
  // Per statement (cleared by clear()).
  Status* deferredStatus = nullptr;  // held by the pool
  int32_t parameterCount = 0;
  Table* resultDescription = nullptr;  // held by the pool
  int32_t resultRows = 0;
  uint32_t constraintFlags = 0;
  uint32_t firstColumnFlags = 0;
  int32_t columnCount = 0;
  bool primaryKeyDeclared = false;
  int32_t correlationCount = 0;
  // The roots of the clauses the reference walk has resolved (borrowed; the pool holds them).
  std::unordered_set<TreeNode*> resolvedBlocks_;
  // The reference walk's stack, kept so that a walk does not allocate one.
  std::vector<TreeNode*> walkStack_;
  // The same for the tree searches, which a description runs once per select-list item.
  std::vector<TreeNode*> searchStack_;
  // The result columns' names while a description is gathered; its room is kept.
  std::vector<Ref<Text>> describedNames_;
  // For the life of the parser.
  QdSymbolTable* symbolTable = nullptr;
  Number* scratchNumber = nullptr;

 private:
  int32_t dictionaryContext_ = 0;
  QdODBCDict* qdDictionary_ = nullptr;
};
