// A parser for the tests, the fuzz target and the benchmark: every hook writes one line of a
// trace and builds a node that renders as the call it came from, so that the trees exercise the
// walk, the rendering and the pool as the translator's do. A few hooks refuse, as the
// translator's do: checkNotCapable, checkEmptyProcedureArgument and buildNotCapable3/5 always,
// checkRestricted under option 0x20, checkOdbcCompliance under 0x08.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "sqlparse/odbcparser.h"

// Routes a large set of parser hooks through a few private helpers, so that the hooks differ only
// in name, arguments and Role. A hook packs its arguments as Arg values and passes them on:
// check() serves hooks that only judge, build() those that deliver a result, and
// buildSelectWithKind() the one that also delivers a kind. The Role decides whether a call may
// refuse and whether it yields an operand, nothing, a node or a tree. Settings, node counter and
// trace text belong to the parser and are shared by its hooks, so settings must be in place before
// the hooks they are meant to affect.
class Text;

// Hooks are marked override, so a signature changed in ODBCParser stops this class from compiling
// instead of leaving behind a function the parser no longer calls. The return value carries the
// outcome, which is why anything built travels through the reference parameter result. Operands
// are mostly plain Object*, so the compiler cannot notice two of them being swapped; the order of
// arguments in the trace is what shows it.
class RecordingParser : public ODBCParser {
 public:
  // An aggregate with defaults, taken by value, so later changes to the caller's copy have no
  // effect on a parser. Fields left out of a braced initializer keep their defaults: {.trace =
  // false} also means no second trees, no hook made to fail, and nodes rendering as calls.
  struct Settings {
    // Write the trace (the fuzz target and the benchmark do without).
    bool trace = true;
    // The second-tree hooks build a tree instead of none.
    bool secondTrees = false;
    // A hook of this name refuses at its call.
    const char* failAt = nullptr;
    // Nodes render as the calls they came from; without, as their tokens between blanks, about
    // as long as the statement (what the benchmark renders).
    bool callText = true;
  };

  // The codes are public, so a test can compare the code it receives with the refusal it expects.
  // Role has enumerators called kNotCapable and kNoDefaultArguments too, but it is a scoped enum:
  // inside this class the bare name is the uint32_t code, and the role must be written with Role::
  // in front.
  static constexpr uint32_t kNotCapable = 0x40240024;
  static constexpr uint32_t kNotCompliant = 0x40240033;
  static constexpr uint32_t kNoDefaultArguments = 0x4024003E;
  static constexpr uint32_t kRefused = 0x40240099;

  // Explicit because options has a default: without it a Text* would convert silently to a parser
  // wherever one is expected.
  explicit RecordingParser(Text* statement, uint32_t options = 0);
  // An overload and not a default argument on the constructor above: Settings{} as a default
  // argument would need the member initializers of the nested struct before the enclosing class is
  // complete, which compilers reject. Options have no default here, so a caller with settings but
  // no options has to pass 0.
  RecordingParser(Text* statement, uint32_t options, Settings settings);

  void begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary, uint32_t options,
             bool wantsSecondText) override;
  // Replaces all the settings together, without merging, so a caller changing one field must
  // repeat the others that differ from their defaults. The trace and the node counter stay as they
  // are. mayRefuse() reads the settings at each call, so a change made in the middle of a parse
  // holds from the next hook on. Only the pointer in failAt is copied: the string behind it must
  // live as long as these settings are in use, as a literal does.
  void setSettings(Settings settings) { settings_ = settings; }

  // One line per hook call: "n3 = buildAdd(n1, n2)", entries as "SELECT@1:1", token texts in
  // double quotes, nodes as n<id> and trees as t<id of the root>.
  const std::string& trace() const { return trace_; }

  bool beginQueryScope(const TokenPosition& select) override;
  bool checkAccept(const TokenPosition& at) override;
  // Receives neither a position nor an operand, so nothing in its arguments says where in the
  // statement the empty argument stood. As this hook always refuses, a caller must not count on
  // finding a usable object in result.
  bool checkEmptyProcedureArgument(Object*& result) override;
  bool checkExtensionSyntax(const TokenPosition& at) override;
  // The checkFnArg hooks share one shape, and the expected argument type is known from the hook's
  // name alone. They differ from the checks that take a position in having a result apart from
  // valueExpression: a caller should go on with result, since a hook of this shape is free to hand
  // on another object.
  bool checkFnArgDate(Object*& result, Object* valueExpression) override;
  bool checkFnArgInteger(Object*& result, Object* valueExpression) override;
  bool checkFnArgNumeric(Object*& result, Object* valueExpression) override;
  bool checkFnArgString(Object*& result, Object* valueExpression) override;
  bool checkFnArgTime(Object*& result, Object* valueExpression) override;
  bool checkFnArgTimestamp(Object*& result, Object* valueExpression) override;
  bool checkGroupByClause(const TokenPosition& at) override;
  bool checkHavingClause(const TokenPosition& at) override;
  bool checkNotCapable(const TokenPosition& at) override;
  // Options are a bit mask, so the conditional refusals are independent of each other: 0x08 alone
  // affects this hook, 0x20 alone affects checkRestricted, and 0x28 (0x20 | 0x08) makes both
  // refuse. With options 0, the constructor's default, neither does.
  bool checkOdbcCompliance(const TokenPosition& at) override;
  bool checkOrderByClause(const TokenPosition& at) override;
  bool checkRestricted(const TokenPosition& at) override;
  // Binary operators arrive without the position of their sign, here and in the subtract,
  // multiply, divide, concatenation, AND and OR hooks. The operator is recorded by the hook's name
  // alone, and a message about such a call has no entry of its own to point at.
  bool buildAdd(Object*& result, Object* operand1, Object* operand2) override;
  bool buildAddColumn(Object*& result, const TokenPosition& addKeyword, Object* userDefinedName,
                      Object* dataType) override;
  bool buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                       Object* addedColumnList) override;
  bool buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) override;
  // Takes the list so far and one further column, given as its two parts and not as a node from
  // buildAddedColumn. The comma's position comes along, so this call has an entry, while
  // buildAddedColumn, with the same two parts, has none.
  bool buildAddedColumnList(Object*& result, Object* addedColumnList, const TokenPosition& comma,
                            Object* userDefinedName, Object* dataType) override;
  bool buildAliasedSelectItem(Object*& result, Object* valueExpression,
                              Object* userDefinedName) override;
  // A pointer where most hooks take a reference, because the keyword can be absent: SQL assumes
  // ALL when a SELECT names neither ALL nor DISTINCT. Code handling this argument has to allow for
  // null. buildAscending and the OF of buildForUpdateClause are the other hooks with such an
  // argument.
  bool buildAll(Object*& result, const TokenPosition* allKeyword) override;
  bool buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) override;
  bool buildAlterTable(Object*& result, const TokenPosition& alterKeyword, Object* baseTableName,
                       Object* alterTableAction) override;
  bool buildAnd(Object*& result, Object* searchCondition1, Object* searchCondition2) override;
  bool buildAny(Object*& result, const TokenPosition& anyKeyword) override;
  bool buildArgumentList(Object*& result, Object* argumentList, Object* valueExpression) override;
  // The keyword may be null, since ascending is the SQL default and a sort column often carries no
  // word at all. buildDescending takes a reference instead: descending order has to be written
  // out.
  bool buildAscending(Object*& result, const TokenPosition* ascKeyword) override;
  bool buildAvg(Object*& result, const TokenPosition& avgKeyword, Object* valueExpression) override;
  bool buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                        Object* columnName) override;
  bool buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                   Object* identifier2) override;
  // The flag stands in the argument list where NOT stands in the statement: for "a NOT BETWEEN 1
  // AND 9" the arguments are a, true, 1 and 9. Without NOT the same hook is called with false, so
  // there is no separate negated form; buildIn, buildLike and buildIsNull work the same way.
  bool buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                    Object* valueExpression2, Object* valueExpression3) override;
  // The three binary literal hooks are the only ones that are given plain character pointers
  // beside their operand. These are the reason for the kText kind of Arg; the characters belong to
  // the caller and are only borrowed for the call.
  bool buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                              const char* text2) override;
  bool buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                             const char* text2) override;
  bool buildBinaryLiteralOctal(Object*& result, Object* binaryOctal, const char* text1,
                               const char* text2) override;
  bool buildCascade(Object*& result, const TokenPosition& cascadeKeyword) override;
  bool buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                            Object* searchCondition) override;
  bool buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                 Object* operand) override;
  bool buildColumnDefinition(Object*& result, Object* userDefinedName, Object* dataType,
                             Object* defaultClause, Object* columnConstraintList) override;
  bool buildColumnName(Object*& result, Object* userDefinedName) override;
  bool buildColumnNameList(Object*& result, Object* columnNameList,
                           Object* userDefinedName) override;
  // Starts a list from its first name, so that buildColumnNameList can rely on being given an
  // existing list. For "a, b, c" that is one call here with a, then buildColumnNameList with the
  // list and b, and again with the longer list and c.
  bool buildColumnNameListHead(Object*& result, Object* userDefinedName) override;
  bool buildColumnNotNull(Object*& result, const TokenPosition& notKeyword) override;
  bool buildColumnPrimaryKey(Object*& result, const TokenPosition& primaryKeyword) override;
  bool buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                             Object* referencedTableName, Object* parenthesized) override;
  bool buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) override;
  bool buildColumnSuffixOuterJoin(Object*& result, const TokenPosition& openParen) override;
  bool buildColumnUnique(Object*& result, const TokenPosition& uniqueKeyword) override;
  bool buildColumnWithSuffix(Object*& result, Object* operand, Object* columnSuffix) override;
  bool buildCommaList(Object*& result, Object* operand1, Object* operand2) override;
  // The six comparison hooks have identical signatures and no position, so the operator survives
  // only in the name: "a >= b" with operands n1 and n2 is traced as a buildComparisonGe(n1, n2)
  // call. Routing an operator to the wrong hook compiles without complaint and shows only in the
  // trace.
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
  bool buildConcatenation(Object*& result, Object* valueExpression1,
                          Object* valueExpression2) override;
  bool buildCopy(Object*& result, Object* value) override;
  bool buildCorrelatedTableReference(Object*& result, Object* tableName,
                                     Object* identifier) override;
  bool buildCount(Object*& result, const TokenPosition& countKeyword,
                  Object* valueExpression) override;
  // COUNT(*) has no operand to pass, hence the keyword alone. The form with an expression and the
  // DISTINCT form have hooks of their own, and the latter takes a column name where the former
  // takes any value expression.
  bool buildCountAll(Object*& result, const TokenPosition& countKeyword) override;
  bool buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                          Object* columnName) override;
  bool buildCreateIndex(Object*& result, const TokenPosition& createKeyword, Object* uniqueOption,
                        Object* indexName, Object* baseTableName, Object* indexColumnList) override;
  bool buildCreateTable(Object*& result, const TokenPosition& createKeyword, Object* baseTableName,
                        Object* tableElementList) override;
  bool buildCreateView(Object*& result, const TokenPosition& createKeyword, Object* viewName,
                       Object* viewColumnList, Object* queryExpression) override;
  bool buildDataTypeWord(Object*& result, Object* operand) override;
  bool buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                   Object* integerLiteral) override;
  // Both numbers are separate operands: for DECIMAL(10, 2) the identifier is DECIMAL,
  // integerLiteral is 10 and operand is 2. A type with only a length goes to
  // buildDataTypeWordWithLength, and a name of several words, such as DOUBLE PRECISION, is
  // collected word by word through buildDataTypeWords.
  bool buildDataTypeWordWithScale(Object*& result, Object* identifier, Object* integerLiteral,
                                  Object* operand) override;
  bool buildDataTypeWords(Object*& result, Object* dataTypeWords, Object* dataTypeWord) override;
  bool buildDateLiteral(Object*& result, const TokenPosition& at, Object* dateLiteral) override;
  // Called for something the statement leaves out, so there is no keyword and therefore no
  // position. buildEmpty and buildEmptyForUpdateClause are alike in this; their argument lists are
  // empty, and helpers that walk the arguments have to cope with a list of length zero.
  bool buildDefaultDropBehavior(Object*& result) override;
  bool buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                           Object* signedLiteral) override;
  bool buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) override;
  bool buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) override;
  bool buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                             Object* deleteTable, Object* identifier) override;
  bool buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) override;
  bool buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword, Object* deleteTable,
                           Object* whereClause, Object* statementOptions) override;
  bool buildDescending(Object*& result, const TokenPosition& descKeyword) override;
  bool buildDistinct(Object*& result, const TokenPosition& distinctKeyword) override;
  bool buildDivide(Object*& result, Object* operand1, Object* operand2) override;
  bool buildDropColumn(Object*& result, const TokenPosition& dropKeyword, Object* userDefinedName,
                       Object* dropColumnBehavior) override;
  bool buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                      Object* indexName) override;
  bool buildDropTable(Object*& result, const TokenPosition& dropKeyword, Object* baseTableName,
                      Object* dropTableBehavior) override;
  bool buildDropView(Object*& result, const TokenPosition& dropKeyword, Object* viewName,
                     Object* dropViewBehavior) override;
  bool buildDynamicParameter(Object*& result, const TokenPosition& questionMark) override;
  bool buildEmpty(Object*& result) override;
  bool buildEmptyForUpdateClause(Object*& result) override;
  bool buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildEscapeStatement(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildExists(Object*& result, const TokenPosition& existsKeyword,
                   Object* subqueryExpression) override;
  bool buildExplainOption(Object*& result, const TokenPosition& explainKeyword) override;
  bool buildFnConcat(Object*& result, const TokenPosition& concatKeyword, Object* string1,
                     Object* string2) override;
  // Each target type of CONVERT has its own hook with the same parameters. The type is not passed
  // as an argument, so only the name in the trace tells a conversion to CHAR from one to DATE.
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
  // The order follows the ODBC function INSERT(string1, start, length, string2), so integer1 is
  // the start and integer2 the length. All four operands have the same static type, and exchanging
  // the integers would still compile.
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
  // Passes up to three entries, more than any other hook. FOR and UPDATE are always there, while
  // ofKeyword is null when the clause names no columns, so columnReferenceList has to be read
  // together with it.
  bool buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                            const TokenPosition& updateKeyword, const TokenPosition* ofKeyword,
                            Object* columnReferenceList) override;
  bool buildForeignKeyConstraint(Object*& result, const TokenPosition& foreignKeyword,
                                 Object* parenthesized1, Object* referencedTableName,
                                 Object* parenthesized2) override;
  bool buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) override;
  bool buildFunctionCallAll(Object*& result, Object* identifier, Object* argumentList) override;
  bool buildFunctionCallDistinct(Object*& result, Object* identifier,
                                 Object* argumentList) override;
  bool buildFunctionInsertValue(Object*& result, Object* operand) override;
  bool buildGrant(Object*& result, const TokenPosition& grantKeyword, Object* grantPrivileges,
                  Object* baseTableName, Object* granteeList) override;
  bool buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                          Object* columnReferenceList) override;
  bool buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                         Object* searchCondition) override;
  bool buildHostParameter(Object*& result, Object* hostParameter) override;
  bool buildIdentifierInsertValue(Object*& result, Object* identifier) override;
  bool buildIn(Object*& result, Object* valueExpression, bool notOption, Object* operand) override;
  bool buildIndexColumn(Object*& result, Object* userDefinedName,
                        Object* indexColumnOrder) override;
  bool buildIndexColumnList(Object*& result, Object* indexColumnList, Object* userDefinedName,
                            Object* indexColumnOrder) override;
  bool buildInsert(Object*& result, const TokenPosition& insertKeyword, Object* tableName,
                   Object* insertColumnList, Object* insertSource,
                   Object* statementOptions) override;
  bool buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) override;
  bool buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                     Object* insertValue2) override;
  // The flag comes last because NOT follows the column in "c IS NOT NULL", which gives the
  // arguments c and true.
  bool buildIsNull(Object*& result, Object* columnName, bool notOption) override;
  bool buildLike(Object*& result, Object* valueExpression, bool notOption, Object* operand,
                 Object* likeEscape) override;
  bool buildLikeEscape(Object*& result, const TokenPosition& at, Object* stringLiteral) override;
  bool buildLikePattern(Object*& result, Object* stringLiteral) override;
  bool buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) override;
  bool buildLiteral(Object*& result, Object* operand) override;
  bool buildMax(Object*& result, const TokenPosition& maxKeyword, Object* valueExpression) override;
  bool buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                        Object* columnName) override;
  bool buildMin(Object*& result, const TokenPosition& minKeyword, Object* valueExpression) override;
  bool buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                        Object* columnName) override;
  bool buildMultiply(Object*& result, Object* operand1, Object* operand2) override;
  bool buildNameWithOwner(Object*& result, Object* identifier1, Object* identifier2) override;
  bool buildNameWithQualifier(Object*& result, Object* identifier1, Object* identifier2) override;
  bool buildNameWithQualifierAndOwner(Object*& result, Object* identifier1, Object* identifier2,
                                      Object* identifier3) override;
  bool buildNative(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                            Object* searchCondition) override;
  // The digit in names such as this one, buildNotCapable5 or buildNothing2 counts the arguments
  // after result; here they are the keyword, the table and the identifier. The arguments have the
  // same types and order as those of buildDeletePositioned, so both hooks fit the same kind of
  // statement.
  bool buildNoSecondTree3(Object*& result, const TokenPosition& deleteKeyword, Object* deleteTable,
                          Object* identifier) override;
  bool buildNoSecondTree4(Object*& result, const TokenPosition& at, Object* operand1,
                          Object* operand2, Object* operand3) override;
  // An overload without a position, shaped like the operands of buildSelect. The digit is 4 in
  // both overloads because both take four arguments after result. A hook is chosen in
  // Settings::failAt by its name, and the name alone cannot tell the two apart.
  bool buildNoSecondTree4(Object*& result, Object* selectQueryExpression, Object* orderByClause,
                          Object* forUpdateClause, Object* statementOptions) override;
  // The shape fits the two statements with a keyword and four operands: buildInsert (table,
  // columns, source, options) and buildUpdateSearched (table, set clauses, condition, options).
  bool buildNoSecondTree5(Object*& result, const TokenPosition& at, Object* operand1,
                          Object* operand2, Object* operand3, Object* statementOptions) override;
  bool buildNot(Object*& result, const TokenPosition& notKeyword, Object* searchCondition) override;
  // The two overloads take three arguments in different shapes: this one two entries and then an
  // operand, the next one an operand, an entry and an operand. The compiler picks by argument
  // types, so a call with its arguments out of order may fail to match either.
  bool buildNotCapable3(Object*& result, const TokenPosition& at, const TokenPosition& questionMark,
                        Object* operand) override;
  bool buildNotCapable3(Object*& result, Object* passStatementText, const TokenPosition& comma,
                        Object* passOptionText) override;
  bool buildNotCapable5(Object*& result, Object* passStatementText, const TokenPosition& comma1,
                        Object* passOptionText, const TokenPosition& comma2,
                        Object* passParameterList) override;
  // The four buildNothing hooks differ in the number of operands that follow the position: none,
  // one, two and three. Since they keep the operands in their signatures, a construct that yields
  // nothing can still show in the trace what it was called with.
  bool buildNothing1(Object*& result, const TokenPosition& at) override;
  bool buildNothing2(Object*& result, const TokenPosition& at, Object* operand) override;
  bool buildNothing3(Object*& result, const TokenPosition& at, Object* operand1,
                     Object* operand2) override;
  bool buildNothing4(Object*& result, const TokenPosition& at, Object* string1, Object* string2,
                     Object* operand) override;
  bool buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) override;
  bool buildNullValue(Object*& result, const TokenPosition& nullKeyword) override;
  bool buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) override;
  bool buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                          Object* sortSpecificationList) override;
  bool buildOuterJoin(Object*& result, Object* correlatedTable1, Object* correlatedTable2,
                      Object* searchCondition) override;
  bool buildParenthesized(Object*& result, const TokenPosition& openParen,
                          Object* operand) override;
  bool buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                     Object* insertValue) override;
  bool buildPrimaryKeyConstraint(Object*& result, const TokenPosition& primaryKeyword,
                                 Object* columnNameList) override;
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
  bool buildQualifiedColumnName(Object*& result, Object* operand, Object* userDefinedName) override;
  // The quantifier arrives as an object of its own, built beforehand, and not as part of the
  // hook's name as the operator is. Six hooks therefore cover the operators, and ALL, ANY and SOME
  // need no further variants of each.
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
  // In the set operation hooks the keyword comes first, although it stands between the two queries
  // in the statement. A trace line read from left to right is thus not in statement order. The
  // left operand is an expression and the right one a single specification, so A UNION B UNION C
  // groups as (A UNION B) UNION C.
  bool buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                           Object* queryExpression, Object* querySpecification) override;
  bool buildQueryMinus(Object*& result, const TokenPosition& minusKeyword, Object* queryExpression,
                       Object* querySpecification) override;
  // Six Object* operands in a row, in the order of the clauses in a SELECT. Swapping two, such as
  // the WHERE and HAVING operands, compiles; a test comparing the trace is the way to catch it.
  // The SELECT and subquery variants below repeat the same list and must be kept in step with it.
  bool buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                               Object* setQuantifier, Object* selectList,
                               Object* tableReferenceList, Object* whereClause,
                               Object* groupByClause, Object* havingClause) override;
  bool buildQueryUnion(Object*& result, const TokenPosition& unionKeyword, Object* queryExpression,
                       Object* querySpecification) override;
  bool buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                          const TokenPosition& allKeyword, Object* queryExpression,
                          Object* querySpecification) override;
  bool buildReferencesPrivilege(Object*& result, const TokenPosition& referencesKeyword,
                                Object* referencesColumnList) override;
  bool buildRestrict(Object*& result, const TokenPosition& restrictKeyword) override;
  // Has one operand more than buildGrant, the behavior at the end. buildRevokeCascade and
  // buildRevokeRestrict are separate from the buildCascade and buildRestrict hooks, so the trace
  // can tell the two uses of the words apart.
  bool buildRevoke(Object*& result, const TokenPosition& revokeKeyword, Object* revokePrivileges,
                   Object* baseTableName, Object* granteeList, Object* revokeBehavior) override;
  bool buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) override;
  // Takes the keyword alone, unlike buildReferencesPrivilege, which also takes a column list. The
  // UPDATE privilege is split in the same way between granting and revoking.
  bool buildRevokeReferencesPrivilege(Object*& result,
                                      const TokenPosition& referencesKeyword) override;
  bool buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) override;
  bool buildRevokeUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword) override;
  // The only hook with two outputs: kind is filled in beside result. The general build() has no
  // parameter for it, which is why this call needs buildSelectWithKind().
  bool buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                   Object* orderByClause, Object* forUpdateClause,
                   Object* statementOptions) override;
  bool buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                            Object* selectQueryExpression,
                            Object* selectQuerySpecification) override;
  bool buildSelectItem(Object*& result, Object* valueExpression) override;
  bool buildSelectListStar(Object*& result, const TokenPosition& star) override;
  bool buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                        Object* selectQueryExpression, Object* selectQuerySpecification) override;
  bool buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) override;
  bool buildSelectQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                     Object* setQuantifier, Object* selectList,
                                     Object* tableReferenceList, Object* whereClause,
                                     Object* groupByClause, Object* havingClause) override;
  bool buildSelectUnion(Object*& result, const TokenPosition& unionKeyword,
                        Object* selectQueryExpression, Object* selectQuerySpecification) override;
  bool buildSelectUnionAll(Object*& result, const TokenPosition& unionKeyword,
                           const TokenPosition& allKeyword, Object* selectQueryExpression,
                           Object* selectQuerySpecification) override;
  bool buildSetClause(Object*& result, Object* userDefinedName, Object* valueExpression) override;
  // Assigning NULL has its own hook with only the column's name as operand, so there is no value
  // object standing for NULL and no position for the word.
  bool buildSetClauseNull(Object*& result, Object* userDefinedName) override;
  // The sign comes as a character and without a position, whereas buildUnaryMinus and
  // buildUnaryPlus receive the position of the sign and leave the character to the hook's name. It
  // is the only hook that needs the kChar kind of Arg.
  bool buildSignedNumber(Object*& result, char sign, Object* operand) override;
  bool buildSimpleName(Object*& result, Object* identifier) override;
  bool buildSome(Object*& result, const TokenPosition& someKeyword) override;
  bool buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) override;
  bool buildStatementOptionList(Object*& result, Object* statementOptions,
                                Object* operand) override;
  bool buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                              Object* subqueryExpression, Object* subquerySpecification) override;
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
  bool buildSubtract(Object*& result, Object* operand1, Object* operand2) override;
  bool buildSum(Object*& result, const TokenPosition& sumKeyword, Object* valueExpression) override;
  bool buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                        Object* columnName) override;
  bool buildTableReference(Object*& result, Object* tableName) override;
  bool buildTableStarSelectItem(Object*& result, Object* operand,
                                const TokenPosition& star) override;
  bool buildTargetTable(Object*& result, Object* tableName) override;
  bool buildTimeLiteral(Object*& result, const TokenPosition& at, Object* timeLiteral) override;
  bool buildTokenText(Object*& result, Object* operand) override;
  bool buildUnaryMinus(Object*& result, const TokenPosition& minus, Object* operand) override;
  bool buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) override;
  bool buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                             Object* columnNameList) override;
  bool buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) override;
  // The positioned form ends in an identifier naming the cursor and has neither a condition nor
  // statement options; buildUpdateSearched has both. The DELETE hooks are divided in the same way.
  bool buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                             Object* updateTable, Object* setClauseList,
                             Object* identifier) override;
  bool buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                            Object* updateColumnList) override;
  bool buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword, Object* updateTable,
                           Object* setClauseList, Object* whereClause,
                           Object* statementOptions) override;
  bool buildUser(Object*& result, const TokenPosition& userKeyword) override;
  bool buildUserDefinedName(Object*& result, Object* identifier) override;
  bool buildUserNameList(Object*& result, Object* userNameList, Object* identifier) override;
  bool buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                         Object* insertValueList) override;
  bool buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                        Object* searchCondition) override;

 private:
  // One argument of a hook as its kind says; two words, as every hook call builds its list.
  struct Arg {
    // Says which member of the union is active. The two must be set together, as the arg()
    // functions do, because reading a member other than the one last written is undefined behavior
    // in C++.
    enum class Kind { kEntry, kValue, kFlag, kChar, kText } kind;
    // Each member is a pointer or a small value, so an Arg owns nothing and is cheap to copy. The
    // pointers refer to objects of the hook's caller and are good only as long as those are.
    union {
      const TokenPosition* entry;
      Object* value;
      bool flag;
      char character;
      const char* text;
    };
  };
  // Takes the address of the caller's entry and makes no copy, so the reference must not be bound
  // to a temporary that dies before the argument is read.
  static Arg arg(const TokenPosition& entry) { return {Arg::Kind::kEntry, {.entry = &entry}}; }
  // Shares kEntry with the overload above, but here the pointer may be null for a keyword left
  // out. Anything that reads an entry has to test for null first, even though most entries come
  // from references.
  static Arg arg(const TokenPosition* entry) { return {Arg::Kind::kEntry, {.entry = entry}}; }
  static Arg arg(Object* value) { return {Arg::Kind::kValue, {.value = value}}; }
  // Any pointer and any character converts implicitly to bool, so this overload would accept
  // argument types that have none of their own and record them as true. A hook with a new kind of
  // operand needs its own arg() overload, or its value is lost without an error.
  static Arg arg(bool flag) { return {Arg::Kind::kFlag, {.flag = flag}}; }
  // Without this overload a sign such as '-' would convert to bool and be recorded as a flag.
  static Arg arg(char c) { return {Arg::Kind::kChar, {.character = c}}; }
  // An exact match for character pointers, which would otherwise become flags as well. A bare
  // nullptr fits several of these overloads equally and does not compile; it has to be cast to the
  // intended type.
  static Arg arg(const char* text) { return {Arg::Kind::kText, {.text = text}}; }

  // What a hook does: check (or pass and refuse as the options say), hand its first operand on,
  // build nothing, build a node, or build a tree over the node.
  enum class Role {
    kCheck,
    // From here to kNoDefaultArguments the order matters: mayRefuse() tests the roles as one range
    // with these two as its ends. A new role that can refuse belongs between them, and one that
    // cannot must stay outside, or hooks would skip the question or ask it needlessly.
    kNotCapable,
    kRestricted,
    kCompliance,
    kNoDefaultArguments,
    kPass,
    kEmpty,
    kNode,
    kStatement,
    kSecondTree,
  };

  // Gives a pointer because there may be no entry to return: the arguments of buildAdd are
  // operands only, and those of buildEmpty are none at all. Callers must be ready for null.
  static const TokenPosition* firstEntry(std::initializer_list<Arg> args);
  // For hooks without a result to deliver. The array behind an initializer_list lives only until
  // the end of the hook's full expression, so neither this function nor those it calls may keep
  // the list; the same holds for all the helpers below.
  bool check(Role role, const char* name, std::initializer_list<Arg> args);
  // The counterpart of check() for hooks with a result. Under kPass an existing object is handed
  // on and no node is made, so a result in the trace need not carry a new id.
  bool build(Object*& result, Role role, const char* name, std::initializer_list<Arg> args);
  // Takes no role and no name, unlike build(), because it serves buildSelect alone and both are
  // therefore fixed.
  bool buildSelectWithKind(Object*& result, int32_t& kind, std::initializer_list<Arg> args);
  // The refusals of the hooks that refuse; false when the hook goes on.
  bool refuses(Role role, const char* name, std::initializer_list<Arg> args);
  // Whether a hook of this role may refuse at all: only the refusing roles and a hook named by
  // the settings do, so that the other hooks skip the question (the benchmark's hooks stand in
  // for the translator's, which ask nothing of the kind).
  bool mayRefuse(Role role) const {
    // The comparison relies on the declaration order of Role. With failAt null, kCheck (0) and
    // kNode (7) lie outside the range 1 to 4 and give false, while kCompliance (3) gives true.
    // With failAt set the answer is true for every role, as the names are yet to be compared. True
    // means only that refuses() must be asked: a kRestricted hook still goes on when option 0x20
    // is off.
    return settings_.failAt || (role >= Role::kNotCapable && role <= Role::kNoDefaultArguments);
  }
  // Whatever the node needs later, for instance to render itself, has to be taken out of args
  // here, since the list is gone once the hook returns.
  Object* makeNode(const char* name, std::initializer_list<Arg> args);
  // Works on a node that already exists, so makeNode() has to come first; the tree is then known
  // in the trace by the id of that root.
  Object* makeTree(Object* node);
  // hasResult is needed beside result because a null pointer is ambiguous: it can mean a hook that
  // built nothing or a check that has no result at all. As a line begins with the result, it can
  // be written only once the result is known.
  void note(const char* name, std::initializer_list<Arg> args, const Object* result,
            bool hasResult);

  // The parser's own copy, except for the string that failAt points to, which remains the
  // caller's.
  Settings settings_;
  // Kept per parser and not static, so the ids in one parser's trace do not depend on other
  // parsers running before or beside it.
  int32_t nodes_ = 0;
  // trace() hands out a reference to this very string: later hooks change what the caller sees,
  // and the reference dies with the parser. Copy the string to keep a trace for comparison.
  std::string trace_;
};
