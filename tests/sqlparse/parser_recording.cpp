// The recording parser's trace and trees.
#include "parser_recording.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "object/status.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

// Hooks whose result is a statement and is recorded as a tree.
constexpr std::string_view kStatementHooks[] = {
    "buildAlterTable",       "buildCreateIndex",     "buildCreateTable", "buildCreateView",
    "buildDeletePositioned", "buildDeleteSearched",  "buildDropIndex",   "buildDropTable",
    "buildDropView",         "buildEscapeStatement", "buildGrant",       "buildInsert",
    "buildNative",           "buildNotCapable3",     "buildRevoke",      "buildSelect",
    "buildUpdatePositioned", "buildUpdateSearched"};
constexpr std::string_view kSecondTreeHooks[] = {"buildNoSecondTree3", "buildNoSecondTree4",
                                                 "buildNoSecondTree5"};
// Hooks that hand their first operand on unchanged.
constexpr std::string_view kPassingHooks[] = {
    "buildCopy",        "checkFnArgDate", "checkFnArgInteger",  "checkFnArgNumeric",
    "checkFnArgString", "checkFnArgTime", "checkFnArgTimestamp"};
// Hooks that build nothing.
constexpr std::string_view kEmptyHooks[] = {"buildEmpty", "buildEmptyForUpdateClause"};

template <size_t N>
bool isOneOf(const char* name, const std::string_view (&names)[N]) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

std::string describe(const Object* object) {
  if (!object) return "-";
  if (const auto* elem = dynamic_cast<const Elem*>(object))
    return "n" + std::to_string(elem->kind());
  if (const auto* tree = dynamic_cast<const Tree*>(object)) {
    const auto* root = dynamic_cast<const Elem*>(tree->root());
    return "t" + (root ? std::to_string(root->kind()) : std::string("?"));
  }
  if (const auto* token = dynamic_cast<const TokenText*>(object))
    return "\"" + std::string(token->chars(), token->getLength()) + "\"";
  if (const auto* text = dynamic_cast<const Text*>(object))
    return std::string(text->chars(), text->getLength());
  return object->className();
}

}  // namespace

RecordingParser::RecordingParser(Text* statement, uint32_t options)
    : RecordingParser(statement, options, Settings{}) {}

RecordingParser::RecordingParser(Text* statement, uint32_t options, Settings settings)
    : ODBCParser(statement, nullptr, nullptr, options, false), settings_(settings) {}

void RecordingParser::begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                            uint32_t options, bool wantsSecondText) {
  nodes_ = 0;
  trace_.clear();
  ODBCParser::begin(statementText, capsule, dictionary, options, wantsSecondText);
}

void RecordingParser::note(const char* name, std::initializer_list<Arg> args, const Object* result,
                           bool hasResult) {
  if (!settings_.trace) return;
  if (hasResult) trace_ += describe(result) + " = ";
  trace_ += name;
  trace_ += "(";
  bool first = true;
  for (const Arg& a : args) {
    if (!first) trace_ += ", ";
    first = false;
    switch (a.kind) {
      case Arg::Kind::kEntry:
        if (!a.entry) {
          trace_ += "-";
          break;
        }
        trace_ += describe(a.entry->value) + "@" + std::to_string(a.entry->line) + ":" +
                  std::to_string(a.entry->column);
        break;
      case Arg::Kind::kValue:
        trace_ += describe(a.value);
        break;
      case Arg::Kind::kFlag:
        trace_ += a.flag ? "true" : "false";
        break;
      case Arg::Kind::kChar:
        trace_ += std::string("'") + a.character + "'";
        break;
      case Arg::Kind::kText:
        trace_ += std::string("\"") + a.text + "\"";
        break;
    }
  }
  trace_ += ")\n";
}

bool RecordingParser::refuses(const char* name, std::initializer_list<Arg> args) {
  uint32_t code = 0;
  const char* message = nullptr;
  if (settings_.failAt && std::strcmp(name, settings_.failAt) == 0) {
    code = kRefused;
    message = "Refused by the test.";
  } else if (std::strcmp(name, "checkNotCapable") == 0 ||
             std::strcmp(name, "buildNotCapable3") == 0 ||
             std::strcmp(name, "buildNotCapable5") == 0 ||
             (std::strcmp(name, "checkRestricted") == 0 && (options() & kRestrictedCapability))) {
    code = kNotCapable;
    message = "Data source not capable.";
  } else if (std::strcmp(name, "checkOdbcCompliance") == 0 && (options() & kOdbcCompliance)) {
    code = kNotCompliant;
    message = "ODBC-compliance syntax error.";
  } else if (std::strcmp(name, "checkEmptyProcedureArgument") == 0) {
    error(kNoDefaultArguments,
          "Data source does not support default values of parameters of stored procedures");
    return true;
  } else {
    return false;
  }
  const TokenPosition* at = firstEntry(args);
  if (!at) {
    error(code, message);
    return true;
  }
  const auto* text = dynamic_cast<const Text*>(at->value);
  errorAt(code, message, text ? text->chars() : "", at->line, at->column);
  return true;
}

bool RecordingParser::check(const char* name, std::initializer_list<Arg> args) {
  note(name, args, nullptr, false);
  return !refuses(name, args);
}

// A node that renders as name(arg, ...): its prefix is the name, its right subtree the chain of
// the object arguments, each link carrying a token as its value or a node as its left subtree.
Object* RecordingParser::makeNode(const char* name, std::initializer_list<Arg> args) {
  std::vector<Object*> operands;
  for (const Arg& a : args) {
    Object* object = a.kind == Arg::Kind::kEntry   ? (a.entry ? a.entry->value : nullptr)
                     : a.kind == Arg::Kind::kValue ? a.value
                                                   : nullptr;
    if (object) operands.push_back(object);
  }
  TreeNode* chain = nullptr;
  for (size_t i = operands.size(); i-- > 0;) {
    Object* operand = operands[i];
    Datum* value = dynamic_cast<Datum*>(operand);
    TreeNode* node = dynamic_cast<TreeNode*>(operand);
    if (const auto* tree = dynamic_cast<const Tree*>(operand)) node = tree->root();
    if (value) value->addRef();
    if (node) node->addRef();
    if (chain) chain->addRef();
    auto* link = static_cast<Elem*>(record(
        new Elem(0, nullptr, 0, value, node, chain, nullptr, nullptr, i == 0 ? nullptr : ",")));
    if (!link) return nullptr;
    chain = link;
  }
  if (chain) chain->addRef();
  return record(
      new Elem(++nodes_, firstEntry(args), 0, nullptr, nullptr, chain, "(", nullptr, name, ")"));
}

Object* RecordingParser::makeTree(Object* node) {
  auto* root = static_cast<TreeNode*>(node);
  root->addRef();
  return record(new TextTree(root));
}

bool RecordingParser::build(Object*& result, const char* name, std::initializer_list<Arg> args) {
  bool ok = true;
  if (refuses(name, args)) {
    ok = false;
  } else if (isOneOf(name, kPassingHooks)) {
    result = args.begin()->value;
  } else if (isOneOf(name, kEmptyHooks) ||
             (isOneOf(name, kSecondTreeHooks) && !settings_.secondTrees)) {
    result = nullptr;
  } else {
    result = makeNode(name, args);
    if (result && (isOneOf(name, kStatementHooks) || isOneOf(name, kSecondTreeHooks)))
      result = makeTree(result);
    ok = result != nullptr;
  }
  note(name, args, ok ? result : nullptr, ok);
  return ok;
}

bool RecordingParser::buildSelectWithKind(Object*& result, int32_t& kind,
                                          std::initializer_list<Arg> args) {
  // The third operand is the FOR UPDATE clause.
  kind = (args.begin() + 2)->value ? 17 : 15;
  return build(result, "buildSelect", args);
}

const TokenPosition* RecordingParser::firstEntry(std::initializer_list<Arg> args) {
  for (const Arg& a : args)
    if (a.kind == Arg::Kind::kEntry && a.entry) return a.entry;
  return nullptr;
}

// ---- The hooks

bool RecordingParser::beginQueryScope(const TokenPosition& select) {
  return check("beginQueryScope", {arg(select)});
}

bool RecordingParser::checkAccept(const TokenPosition& at) {
  return check("checkAccept", {arg(at)});
}

bool RecordingParser::checkEmptyProcedureArgument(Object*& result) {
  return build(result, "checkEmptyProcedureArgument", {});
}

bool RecordingParser::checkExtensionSyntax(const TokenPosition& at) {
  return check("checkExtensionSyntax", {arg(at)});
}

bool RecordingParser::checkFnArgDate(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgDate", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgInteger(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgInteger", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgNumeric(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgNumeric", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgString(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgString", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgTime(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgTime", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgTimestamp(Object*& result, Object* valueExpression) {
  return build(result, "checkFnArgTimestamp", {arg(valueExpression)});
}

bool RecordingParser::checkGroupByClause(const TokenPosition& at) {
  return check("checkGroupByClause", {arg(at)});
}

bool RecordingParser::checkHavingClause(const TokenPosition& at) {
  return check("checkHavingClause", {arg(at)});
}

bool RecordingParser::checkNotCapable(const TokenPosition& at) {
  return check("checkNotCapable", {arg(at)});
}

bool RecordingParser::checkOdbcCompliance(const TokenPosition& at) {
  return check("checkOdbcCompliance", {arg(at)});
}

bool RecordingParser::checkOrderByClause(const TokenPosition& at) {
  return check("checkOrderByClause", {arg(at)});
}

bool RecordingParser::checkRestricted(const TokenPosition& at) {
  return check("checkRestricted", {arg(at)});
}

bool RecordingParser::buildAdd(Object*& result, Object* operand1, Object* operand2) {
  return build(result, "buildAdd", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildAddColumn(Object*& result, const TokenPosition& addKeyword,
                                     Object* userDefinedName, Object* dataType) {
  return build(result, "buildAddColumn", {arg(addKeyword), arg(userDefinedName), arg(dataType)});
}

bool RecordingParser::buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                                      Object* addedColumnList) {
  return build(result, "buildAddColumns", {arg(addKeyword), arg(addedColumnList)});
}

bool RecordingParser::buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) {
  return build(result, "buildAddedColumn", {arg(userDefinedName), arg(dataType)});
}

bool RecordingParser::buildAddedColumnList(Object*& result, Object* addedColumnList,
                                           const TokenPosition& comma, Object* userDefinedName,
                                           Object* dataType) {
  return build(result, "buildAddedColumnList",
               {arg(addedColumnList), arg(comma), arg(userDefinedName), arg(dataType)});
}

bool RecordingParser::buildAliasedSelectItem(Object*& result, Object* valueExpression,
                                             Object* userDefinedName) {
  return build(result, "buildAliasedSelectItem", {arg(valueExpression), arg(userDefinedName)});
}

bool RecordingParser::buildAll(Object*& result, const TokenPosition* allKeyword) {
  return build(result, "buildAll", {arg(allKeyword)});
}

bool RecordingParser::buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) {
  return build(result, "buildAllPrivileges", {arg(allKeyword)});
}

bool RecordingParser::buildAlterTable(Object*& result, const TokenPosition& alterKeyword,
                                      Object* baseTableName, Object* alterTableAction) {
  return build(result, "buildAlterTable",
               {arg(alterKeyword), arg(baseTableName), arg(alterTableAction)});
}

bool RecordingParser::buildAnd(Object*& result, Object* searchCondition1,
                               Object* searchCondition2) {
  return build(result, "buildAnd", {arg(searchCondition1), arg(searchCondition2)});
}

bool RecordingParser::buildAny(Object*& result, const TokenPosition& anyKeyword) {
  return build(result, "buildAny", {arg(anyKeyword)});
}

bool RecordingParser::buildArgumentList(Object*& result, Object* argumentList,
                                        Object* valueExpression) {
  return build(result, "buildArgumentList", {arg(argumentList), arg(valueExpression)});
}

bool RecordingParser::buildAscending(Object*& result, const TokenPosition* ascKeyword) {
  return build(result, "buildAscending", {arg(ascKeyword)});
}

bool RecordingParser::buildAvg(Object*& result, const TokenPosition& avgKeyword,
                               Object* valueExpression) {
  return build(result, "buildAvg", {arg(avgKeyword), arg(valueExpression)});
}

bool RecordingParser::buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                                       Object* columnName) {
  return build(result, "buildAvgDistinct", {arg(avgKeyword), arg(columnName)});
}

bool RecordingParser::buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                                  Object* identifier2) {
  return build(result, "buildBaseTableNameWithOwner", {arg(identifier1), arg(identifier2)});
}

bool RecordingParser::buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                                   Object* valueExpression2, Object* valueExpression3) {
  return build(
      result, "buildBetween",
      {arg(valueExpression1), arg(notOption), arg(valueExpression2), arg(valueExpression3)});
}

bool RecordingParser::buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                                             const char* text2) {
  return build(result, "buildBinaryLiteralBits", {arg(binaryBits), arg(text1), arg(text2)});
}

bool RecordingParser::buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                                            const char* text2) {
  return build(result, "buildBinaryLiteralHex", {arg(binaryHex), arg(text1), arg(text2)});
}

bool RecordingParser::buildBinaryLiteralOctal(Object*& result, Object* binaryOctal,
                                              const char* text1, const char* text2) {
  return build(result, "buildBinaryLiteralOctal", {arg(binaryOctal), arg(text1), arg(text2)});
}

bool RecordingParser::buildCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  return build(result, "buildCascade", {arg(cascadeKeyword)});
}

bool RecordingParser::buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                                           Object* searchCondition) {
  return build(result, "buildCheckConstraint", {arg(checkKeyword), arg(searchCondition)});
}

bool RecordingParser::buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                                Object* operand) {
  return build(result, "buildColumnConstraintList", {arg(columnConstraintList), arg(operand)});
}

bool RecordingParser::buildColumnDefinition(Object*& result, Object* userDefinedName,
                                            Object* dataType, Object* defaultClause,
                                            Object* columnConstraintList) {
  return build(
      result, "buildColumnDefinition",
      {arg(userDefinedName), arg(dataType), arg(defaultClause), arg(columnConstraintList)});
}

bool RecordingParser::buildColumnName(Object*& result, Object* userDefinedName) {
  return build(result, "buildColumnName", {arg(userDefinedName)});
}

bool RecordingParser::buildColumnNameList(Object*& result, Object* columnNameList,
                                          Object* userDefinedName) {
  return build(result, "buildColumnNameList", {arg(columnNameList), arg(userDefinedName)});
}

bool RecordingParser::buildColumnNameListHead(Object*& result, Object* userDefinedName) {
  return build(result, "buildColumnNameListHead", {arg(userDefinedName)});
}

bool RecordingParser::buildColumnNotNull(Object*& result, const TokenPosition& notKeyword) {
  return build(result, "buildColumnNotNull", {arg(notKeyword)});
}

bool RecordingParser::buildColumnPrimaryKey(Object*& result, const TokenPosition& primaryKeyword) {
  return build(result, "buildColumnPrimaryKey", {arg(primaryKeyword)});
}

bool RecordingParser::buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                                            Object* referencedTableName, Object* parenthesized) {
  return build(result, "buildColumnReferences",
               {arg(referencesKeyword), arg(referencedTableName), arg(parenthesized)});
}

bool RecordingParser::buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) {
  return build(result, "buildColumnSuffixLiteral", {arg(stringLiteral)});
}

bool RecordingParser::buildColumnSuffixOuterJoin(Object*& result, const TokenPosition& openParen) {
  return build(result, "buildColumnSuffixOuterJoin", {arg(openParen)});
}

bool RecordingParser::buildColumnUnique(Object*& result, const TokenPosition& uniqueKeyword) {
  return build(result, "buildColumnUnique", {arg(uniqueKeyword)});
}

bool RecordingParser::buildColumnWithSuffix(Object*& result, Object* operand,
                                            Object* columnSuffix) {
  return build(result, "buildColumnWithSuffix", {arg(operand), arg(columnSuffix)});
}

bool RecordingParser::buildCommaList(Object*& result, Object* operand1, Object* operand2) {
  return build(result, "buildCommaList", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildComparisonEq(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonEq", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonGe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonGe", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonGt(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonGt", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonLe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonLe", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonLt(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonLt", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonNe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, "buildComparisonNe", {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildConcatenation(Object*& result, Object* valueExpression1,
                                         Object* valueExpression2) {
  return build(result, "buildConcatenation", {arg(valueExpression1), arg(valueExpression2)});
}

bool RecordingParser::buildCopy(Object*& result, Object* value) {
  return build(result, "buildCopy", {arg(value)});
}

bool RecordingParser::buildCorrelatedTableReference(Object*& result, Object* tableName,
                                                    Object* identifier) {
  return build(result, "buildCorrelatedTableReference", {arg(tableName), arg(identifier)});
}

bool RecordingParser::buildCount(Object*& result, const TokenPosition& countKeyword,
                                 Object* valueExpression) {
  return build(result, "buildCount", {arg(countKeyword), arg(valueExpression)});
}

bool RecordingParser::buildCountAll(Object*& result, const TokenPosition& countKeyword) {
  return build(result, "buildCountAll", {arg(countKeyword)});
}

bool RecordingParser::buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                                         Object* columnName) {
  return build(result, "buildCountDistinct", {arg(countKeyword), arg(columnName)});
}

bool RecordingParser::buildCreateIndex(Object*& result, const TokenPosition& createKeyword,
                                       Object* uniqueOption, Object* indexName,
                                       Object* baseTableName, Object* indexColumnList) {
  return build(result, "buildCreateIndex",
               {arg(createKeyword), arg(uniqueOption), arg(indexName), arg(baseTableName),
                arg(indexColumnList)});
}

bool RecordingParser::buildCreateTable(Object*& result, const TokenPosition& createKeyword,
                                       Object* baseTableName, Object* tableElementList) {
  return build(result, "buildCreateTable",
               {arg(createKeyword), arg(baseTableName), arg(tableElementList)});
}

bool RecordingParser::buildCreateView(Object*& result, const TokenPosition& createKeyword,
                                      Object* viewName, Object* viewColumnList,
                                      Object* queryExpression) {
  return build(result, "buildCreateView",
               {arg(createKeyword), arg(viewName), arg(viewColumnList), arg(queryExpression)});
}

bool RecordingParser::buildDataTypeWord(Object*& result, Object* operand) {
  return build(result, "buildDataTypeWord", {arg(operand)});
}

bool RecordingParser::buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                                  Object* integerLiteral) {
  return build(result, "buildDataTypeWordWithLength", {arg(identifier), arg(integerLiteral)});
}

bool RecordingParser::buildDataTypeWordWithScale(Object*& result, Object* identifier,
                                                 Object* integerLiteral, Object* operand) {
  return build(result, "buildDataTypeWordWithScale",
               {arg(identifier), arg(integerLiteral), arg(operand)});
}

bool RecordingParser::buildDataTypeWords(Object*& result, Object* dataTypeWords,
                                         Object* dataTypeWord) {
  return build(result, "buildDataTypeWords", {arg(dataTypeWords), arg(dataTypeWord)});
}

bool RecordingParser::buildDateLiteral(Object*& result, const TokenPosition& at,
                                       Object* dateLiteral) {
  return build(result, "buildDateLiteral", {arg(at), arg(dateLiteral)});
}

bool RecordingParser::buildDefaultDropBehavior(Object*& result) {
  return build(result, "buildDefaultDropBehavior", {});
}

bool RecordingParser::buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                                          Object* signedLiteral) {
  return build(result, "buildDefaultLiteral", {arg(defaultKeyword), arg(signedLiteral)});
}

bool RecordingParser::buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) {
  return build(result, "buildDefaultNull", {arg(defaultKeyword)});
}

bool RecordingParser::buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) {
  return build(result, "buildDefaultUser", {arg(defaultKeyword)});
}

bool RecordingParser::buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                                            Object* deleteTable, Object* identifier) {
  return build(result, "buildDeletePositioned",
               {arg(deleteKeyword), arg(deleteTable), arg(identifier)});
}

bool RecordingParser::buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) {
  return build(result, "buildDeletePrivilege", {arg(deleteKeyword)});
}

bool RecordingParser::buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword,
                                          Object* deleteTable, Object* whereClause,
                                          Object* statementOptions) {
  return build(result, "buildDeleteSearched",
               {arg(deleteKeyword), arg(deleteTable), arg(whereClause), arg(statementOptions)});
}

bool RecordingParser::buildDescending(Object*& result, const TokenPosition& descKeyword) {
  return build(result, "buildDescending", {arg(descKeyword)});
}

bool RecordingParser::buildDistinct(Object*& result, const TokenPosition& distinctKeyword) {
  return build(result, "buildDistinct", {arg(distinctKeyword)});
}

bool RecordingParser::buildDivide(Object*& result, Object* operand1, Object* operand2) {
  return build(result, "buildDivide", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildDropColumn(Object*& result, const TokenPosition& dropKeyword,
                                      Object* userDefinedName, Object* dropColumnBehavior) {
  return build(result, "buildDropColumn",
               {arg(dropKeyword), arg(userDefinedName), arg(dropColumnBehavior)});
}

bool RecordingParser::buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                                     Object* indexName) {
  return build(result, "buildDropIndex", {arg(dropKeyword), arg(indexName)});
}

bool RecordingParser::buildDropTable(Object*& result, const TokenPosition& dropKeyword,
                                     Object* baseTableName, Object* dropTableBehavior) {
  return build(result, "buildDropTable",
               {arg(dropKeyword), arg(baseTableName), arg(dropTableBehavior)});
}

bool RecordingParser::buildDropView(Object*& result, const TokenPosition& dropKeyword,
                                    Object* viewName, Object* dropViewBehavior) {
  return build(result, "buildDropView", {arg(dropKeyword), arg(viewName), arg(dropViewBehavior)});
}

bool RecordingParser::buildDynamicParameter(Object*& result, const TokenPosition& questionMark) {
  return build(result, "buildDynamicParameter", {arg(questionMark)});
}

bool RecordingParser::buildEmpty(Object*& result) { return build(result, "buildEmpty", {}); }

bool RecordingParser::buildEmptyForUpdateClause(Object*& result) {
  return build(result, "buildEmptyForUpdateClause", {});
}

bool RecordingParser::buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, "buildEscapeClause", {arg(at), arg(operand)});
}

bool RecordingParser::buildEscapeStatement(Object*& result, const TokenPosition& at,
                                           Object* operand) {
  return build(result, "buildEscapeStatement", {arg(at), arg(operand)});
}

bool RecordingParser::buildExists(Object*& result, const TokenPosition& existsKeyword,
                                  Object* subqueryExpression) {
  return build(result, "buildExists", {arg(existsKeyword), arg(subqueryExpression)});
}

bool RecordingParser::buildExplainOption(Object*& result, const TokenPosition& explainKeyword) {
  return build(result, "buildExplainOption", {arg(explainKeyword)});
}

bool RecordingParser::buildFnConcat(Object*& result, const TokenPosition& concatKeyword,
                                    Object* string1, Object* string2) {
  return build(result, "buildFnConcat", {arg(concatKeyword), arg(string1), arg(string2)});
}

bool RecordingParser::buildFnConvertChar(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, "buildFnConvertChar", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDate(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, "buildFnConvertDate", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDecimal(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, "buildFnConvertDecimal", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDouble(Object*& result, const TokenPosition& convertKeyword,
                                           Object* valueExpression) {
  return build(result, "buildFnConvertDouble", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertFloat(Object*& result, const TokenPosition& convertKeyword,
                                          Object* valueExpression) {
  return build(result, "buildFnConvertFloat", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertInteger(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, "buildFnConvertInteger", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertNumeric(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, "buildFnConvertNumeric", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertReal(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, "buildFnConvertReal", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertTime(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, "buildFnConvertTime", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertVarchar(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, "buildFnConvertVarchar", {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnDatabase(Object*& result, const TokenPosition& databaseKeyword) {
  return build(result, "buildFnDatabase", {arg(databaseKeyword)});
}

bool RecordingParser::buildFnDegrees(Object*& result, const TokenPosition& degreesKeyword,
                                     Object* numeric) {
  return build(result, "buildFnDegrees", {arg(degreesKeyword), arg(numeric)});
}

bool RecordingParser::buildFnInsert(Object*& result, const TokenPosition& insertKeyword,
                                    Object* string1, Object* integer1, Object* integer2,
                                    Object* string2) {
  return build(result, "buildFnInsert",
               {arg(insertKeyword), arg(string1), arg(integer1), arg(integer2), arg(string2)});
}

bool RecordingParser::buildFnLcase(Object*& result, const TokenPosition& lcaseKeyword,
                                   Object* string) {
  return build(result, "buildFnLcase", {arg(lcaseKeyword), arg(string)});
}

bool RecordingParser::buildFnLeft(Object*& result, const TokenPosition& leftKeyword, Object* string,
                                  Object* integer) {
  return build(result, "buildFnLeft", {arg(leftKeyword), arg(string), arg(integer)});
}

bool RecordingParser::buildFnLength(Object*& result, const TokenPosition& lengthKeyword,
                                    Object* string) {
  return build(result, "buildFnLength", {arg(lengthKeyword), arg(string)});
}

bool RecordingParser::buildFnLtrim(Object*& result, const TokenPosition& ltrimKeyword,
                                   Object* string) {
  return build(result, "buildFnLtrim", {arg(ltrimKeyword), arg(string)});
}

bool RecordingParser::buildFnPi(Object*& result, const TokenPosition& piKeyword) {
  return build(result, "buildFnPi", {arg(piKeyword)});
}

bool RecordingParser::buildFnRadians(Object*& result, const TokenPosition& radiansKeyword,
                                     Object* numeric) {
  return build(result, "buildFnRadians", {arg(radiansKeyword), arg(numeric)});
}

bool RecordingParser::buildFnRight(Object*& result, const TokenPosition& rightKeyword,
                                   Object* string, Object* integer) {
  return build(result, "buildFnRight", {arg(rightKeyword), arg(string), arg(integer)});
}

bool RecordingParser::buildFnRtrim(Object*& result, const TokenPosition& rtrimKeyword,
                                   Object* string) {
  return build(result, "buildFnRtrim", {arg(rtrimKeyword), arg(string)});
}

bool RecordingParser::buildFnSubstring(Object*& result, const TokenPosition& substringKeyword,
                                       Object* string, Object* integer1, Object* integer2) {
  return build(result, "buildFnSubstring",
               {arg(substringKeyword), arg(string), arg(integer1), arg(integer2)});
}

bool RecordingParser::buildFnUcase(Object*& result, const TokenPosition& ucaseKeyword,
                                   Object* string) {
  return build(result, "buildFnUcase", {arg(ucaseKeyword), arg(string)});
}

bool RecordingParser::buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                                           const TokenPosition& updateKeyword,
                                           const TokenPosition* ofKeyword,
                                           Object* columnReferenceList) {
  return build(result, "buildForUpdateClause",
               {arg(forKeyword), arg(updateKeyword), arg(ofKeyword), arg(columnReferenceList)});
}

bool RecordingParser::buildForeignKeyConstraint(Object*& result,
                                                const TokenPosition& foreignKeyword,
                                                Object* parenthesized1, Object* referencedTableName,
                                                Object* parenthesized2) {
  return build(
      result, "buildForeignKeyConstraint",
      {arg(foreignKeyword), arg(parenthesized1), arg(referencedTableName), arg(parenthesized2)});
}

bool RecordingParser::buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) {
  return build(result, "buildFunctionCall", {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionCallAll(Object*& result, Object* identifier,
                                           Object* argumentList) {
  return build(result, "buildFunctionCallAll", {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionCallDistinct(Object*& result, Object* identifier,
                                                Object* argumentList) {
  return build(result, "buildFunctionCallDistinct", {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionInsertValue(Object*& result, Object* operand) {
  return build(result, "buildFunctionInsertValue", {arg(operand)});
}

bool RecordingParser::buildGrant(Object*& result, const TokenPosition& grantKeyword,
                                 Object* grantPrivileges, Object* baseTableName,
                                 Object* granteeList) {
  return build(result, "buildGrant",
               {arg(grantKeyword), arg(grantPrivileges), arg(baseTableName), arg(granteeList)});
}

bool RecordingParser::buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                                         Object* columnReferenceList) {
  return build(result, "buildGroupByClause", {arg(groupKeyword), arg(columnReferenceList)});
}

bool RecordingParser::buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                                        Object* searchCondition) {
  return build(result, "buildHavingClause", {arg(havingKeyword), arg(searchCondition)});
}

bool RecordingParser::buildHostParameter(Object*& result, Object* hostParameter) {
  return build(result, "buildHostParameter", {arg(hostParameter)});
}

bool RecordingParser::buildIdentifierInsertValue(Object*& result, Object* identifier) {
  return build(result, "buildIdentifierInsertValue", {arg(identifier)});
}

bool RecordingParser::buildIn(Object*& result, Object* valueExpression, bool notOption,
                              Object* operand) {
  return build(result, "buildIn", {arg(valueExpression), arg(notOption), arg(operand)});
}

bool RecordingParser::buildIndexColumn(Object*& result, Object* userDefinedName,
                                       Object* indexColumnOrder) {
  return build(result, "buildIndexColumn", {arg(userDefinedName), arg(indexColumnOrder)});
}

bool RecordingParser::buildIndexColumnList(Object*& result, Object* indexColumnList,
                                           Object* userDefinedName, Object* indexColumnOrder) {
  return build(result, "buildIndexColumnList",
               {arg(indexColumnList), arg(userDefinedName), arg(indexColumnOrder)});
}

bool RecordingParser::buildInsert(Object*& result, const TokenPosition& insertKeyword,
                                  Object* tableName, Object* insertColumnList, Object* insertSource,
                                  Object* statementOptions) {
  return build(result, "buildInsert",
               {arg(insertKeyword), arg(tableName), arg(insertColumnList), arg(insertSource),
                arg(statementOptions)});
}

bool RecordingParser::buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) {
  return build(result, "buildInsertPrivilege", {arg(insertKeyword)});
}

bool RecordingParser::buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                                    Object* insertValue2) {
  return build(result, "buildInsertValueConcatenation", {arg(insertValue1), arg(insertValue2)});
}

bool RecordingParser::buildIsNull(Object*& result, Object* columnName, bool notOption) {
  return build(result, "buildIsNull", {arg(columnName), arg(notOption)});
}

bool RecordingParser::buildLike(Object*& result, Object* valueExpression, bool notOption,
                                Object* operand, Object* likeEscape) {
  return build(result, "buildLike",
               {arg(valueExpression), arg(notOption), arg(operand), arg(likeEscape)});
}

bool RecordingParser::buildLikeEscape(Object*& result, const TokenPosition& at,
                                      Object* stringLiteral) {
  return build(result, "buildLikeEscape", {arg(at), arg(stringLiteral)});
}

bool RecordingParser::buildLikePattern(Object*& result, Object* stringLiteral) {
  return build(result, "buildLikePattern", {arg(stringLiteral)});
}

bool RecordingParser::buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) {
  return build(result, "buildLikeUserPattern", {arg(userKeyword)});
}

bool RecordingParser::buildLiteral(Object*& result, Object* operand) {
  return build(result, "buildLiteral", {arg(operand)});
}

bool RecordingParser::buildMax(Object*& result, const TokenPosition& maxKeyword,
                               Object* valueExpression) {
  return build(result, "buildMax", {arg(maxKeyword), arg(valueExpression)});
}

bool RecordingParser::buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                                       Object* columnName) {
  return build(result, "buildMaxDistinct", {arg(maxKeyword), arg(columnName)});
}

bool RecordingParser::buildMin(Object*& result, const TokenPosition& minKeyword,
                               Object* valueExpression) {
  return build(result, "buildMin", {arg(minKeyword), arg(valueExpression)});
}

bool RecordingParser::buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                                       Object* columnName) {
  return build(result, "buildMinDistinct", {arg(minKeyword), arg(columnName)});
}

bool RecordingParser::buildMultiply(Object*& result, Object* operand1, Object* operand2) {
  return build(result, "buildMultiply", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildNameWithOwner(Object*& result, Object* identifier1,
                                         Object* identifier2) {
  return build(result, "buildNameWithOwner", {arg(identifier1), arg(identifier2)});
}

bool RecordingParser::buildNameWithQualifier(Object*& result, Object* identifier1,
                                             Object* identifier2) {
  return build(result, "buildNameWithQualifier", {arg(identifier1), arg(identifier2)});
}

bool RecordingParser::buildNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                     Object* identifier2, Object* identifier3) {
  return build(result, "buildNameWithQualifierAndOwner",
               {arg(identifier1), arg(identifier2), arg(identifier3)});
}

bool RecordingParser::buildNative(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, "buildNative", {arg(at), arg(operand)});
}

bool RecordingParser::buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                                           Object* searchCondition) {
  return build(result, "buildNestedOuterJoin",
               {arg(operand), arg(outerJoin), arg(searchCondition)});
}

bool RecordingParser::buildNoSecondTree3(Object*& result, const TokenPosition& deleteKeyword,
                                         Object* deleteTable, Object* identifier) {
  return build(result, "buildNoSecondTree3",
               {arg(deleteKeyword), arg(deleteTable), arg(identifier)});
}

bool RecordingParser::buildNoSecondTree4(Object*& result, const TokenPosition& at, Object* operand1,
                                         Object* operand2, Object* operand3) {
  return build(result, "buildNoSecondTree4",
               {arg(at), arg(operand1), arg(operand2), arg(operand3)});
}

bool RecordingParser::buildNoSecondTree4(Object*& result, Object* selectQueryExpression,
                                         Object* orderByClause, Object* forUpdateClause,
                                         Object* statementOptions) {
  return build(result, "buildNoSecondTree4",
               {arg(selectQueryExpression), arg(orderByClause), arg(forUpdateClause),
                arg(statementOptions)});
}

bool RecordingParser::buildNoSecondTree5(Object*& result, const TokenPosition& at, Object* operand1,
                                         Object* operand2, Object* operand3,
                                         Object* statementOptions) {
  return build(result, "buildNoSecondTree5",
               {arg(at), arg(operand1), arg(operand2), arg(operand3), arg(statementOptions)});
}

bool RecordingParser::buildNot(Object*& result, const TokenPosition& notKeyword,
                               Object* searchCondition) {
  return build(result, "buildNot", {arg(notKeyword), arg(searchCondition)});
}

bool RecordingParser::buildNotCapable3(Object*& result, const TokenPosition& at,
                                       const TokenPosition& questionMark, Object* operand) {
  return build(result, "buildNotCapable3", {arg(at), arg(questionMark), arg(operand)});
}

bool RecordingParser::buildNotCapable3(Object*& result, Object* passStatementText,
                                       const TokenPosition& comma, Object* passOptionText) {
  return build(result, "buildNotCapable3",
               {arg(passStatementText), arg(comma), arg(passOptionText)});
}

bool RecordingParser::buildNotCapable5(Object*& result, Object* passStatementText,
                                       const TokenPosition& comma1, Object* passOptionText,
                                       const TokenPosition& comma2, Object* passParameterList) {
  return build(result, "buildNotCapable5",
               {arg(passStatementText), arg(comma1), arg(passOptionText), arg(comma2),
                arg(passParameterList)});
}

bool RecordingParser::buildNothing1(Object*& result, const TokenPosition& at) {
  return build(result, "buildNothing1", {arg(at)});
}

bool RecordingParser::buildNothing2(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, "buildNothing2", {arg(at), arg(operand)});
}

bool RecordingParser::buildNothing3(Object*& result, const TokenPosition& at, Object* operand1,
                                    Object* operand2) {
  return build(result, "buildNothing3", {arg(at), arg(operand1), arg(operand2)});
}

bool RecordingParser::buildNothing4(Object*& result, const TokenPosition& at, Object* string1,
                                    Object* string2, Object* operand) {
  return build(result, "buildNothing4", {arg(at), arg(string1), arg(string2), arg(operand)});
}

bool RecordingParser::buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) {
  return build(result, "buildNowaitOption", {arg(nowaitKeyword)});
}

bool RecordingParser::buildNullValue(Object*& result, const TokenPosition& nullKeyword) {
  return build(result, "buildNullValue", {arg(nullKeyword)});
}

bool RecordingParser::buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) {
  return build(result, "buildOr", {arg(searchCondition1), arg(searchCondition2)});
}

bool RecordingParser::buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                                         Object* sortSpecificationList) {
  return build(result, "buildOrderByClause", {arg(orderKeyword), arg(sortSpecificationList)});
}

bool RecordingParser::buildOuterJoin(Object*& result, Object* correlatedTable1,
                                     Object* correlatedTable2, Object* searchCondition) {
  return build(result, "buildOuterJoin",
               {arg(correlatedTable1), arg(correlatedTable2), arg(searchCondition)});
}

bool RecordingParser::buildParenthesized(Object*& result, const TokenPosition& openParen,
                                         Object* operand) {
  return build(result, "buildParenthesized", {arg(openParen), arg(operand)});
}

bool RecordingParser::buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                                    Object* insertValue) {
  return build(result, "buildParenthesizedInsertValue", {arg(openParen), arg(insertValue)});
}

bool RecordingParser::buildPrimaryKeyConstraint(Object*& result,
                                                const TokenPosition& primaryKeyword,
                                                Object* columnNameList) {
  return build(result, "buildPrimaryKeyConstraint", {arg(primaryKeyword), arg(columnNameList)});
}

bool RecordingParser::buildProcedureCall(Object*& result, Object* procedureName) {
  return build(result, "buildProcedureCall", {arg(procedureName)});
}

bool RecordingParser::buildProcedureCallWithArguments(Object*& result, Object* procedureName,
                                                      Object* procedureArgumentList) {
  return build(result, "buildProcedureCallWithArguments",
               {arg(procedureName), arg(procedureArgumentList)});
}

bool RecordingParser::buildProcedureName(Object*& result, Object* userDefinedName) {
  return build(result, "buildProcedureName", {arg(userDefinedName)});
}

bool RecordingParser::buildProcedureNameWithPrefix(Object*& result, Object* identifier,
                                                   Object* userDefinedName) {
  return build(result, "buildProcedureNameWithPrefix", {arg(identifier), arg(userDefinedName)});
}

bool RecordingParser::buildProcedureNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                              Object* identifier2,
                                                              Object* userDefinedName) {
  return build(result, "buildProcedureNameWithQualifierAndOwner",
               {arg(identifier1), arg(identifier2), arg(userDefinedName)});
}

bool RecordingParser::buildPublic(Object*& result, const TokenPosition& publicKeyword) {
  return build(result, "buildPublic", {arg(publicKeyword)});
}

bool RecordingParser::buildQualifiedColumnName(Object*& result, Object* operand,
                                               Object* userDefinedName) {
  return build(result, "buildQualifiedColumnName", {arg(operand), arg(userDefinedName)});
}

bool RecordingParser::buildQuantifiedComparisonEq(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonEq",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonGe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonGe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonGt(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonGt",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonLe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonLe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonLt(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonLt",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonNe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, "buildQuantifiedComparisonNe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                          Object* queryExpression, Object* querySpecification) {
  return build(result, "buildQueryIntersect",
               {arg(intersectKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildQueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                      Object* queryExpression, Object* querySpecification) {
  return build(result, "buildQueryMinus",
               {arg(minusKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                              Object* setQuantifier, Object* selectList,
                                              Object* tableReferenceList, Object* whereClause,
                                              Object* groupByClause, Object* havingClause) {
  return build(result, "buildQuerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildQueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                      Object* queryExpression, Object* querySpecification) {
  return build(result, "buildQueryUnion",
               {arg(unionKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                         const TokenPosition& allKeyword, Object* queryExpression,
                                         Object* querySpecification) {
  return build(result, "buildQueryUnionAll",
               {arg(unionKeyword), arg(allKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildReferencesPrivilege(Object*& result,
                                               const TokenPosition& referencesKeyword,
                                               Object* referencesColumnList) {
  return build(result, "buildReferencesPrivilege",
               {arg(referencesKeyword), arg(referencesColumnList)});
}

bool RecordingParser::buildRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  return build(result, "buildRestrict", {arg(restrictKeyword)});
}

bool RecordingParser::buildRevoke(Object*& result, const TokenPosition& revokeKeyword,
                                  Object* revokePrivileges, Object* baseTableName,
                                  Object* granteeList, Object* revokeBehavior) {
  return build(result, "buildRevoke",
               {arg(revokeKeyword), arg(revokePrivileges), arg(baseTableName), arg(granteeList),
                arg(revokeBehavior)});
}

bool RecordingParser::buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  return build(result, "buildRevokeCascade", {arg(cascadeKeyword)});
}

bool RecordingParser::buildRevokeReferencesPrivilege(Object*& result,
                                                     const TokenPosition& referencesKeyword) {
  return build(result, "buildRevokeReferencesPrivilege", {arg(referencesKeyword)});
}

bool RecordingParser::buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  return build(result, "buildRevokeRestrict", {arg(restrictKeyword)});
}

bool RecordingParser::buildRevokeUpdatePrivilege(Object*& result,
                                                 const TokenPosition& updateKeyword) {
  return build(result, "buildRevokeUpdatePrivilege", {arg(updateKeyword)});
}

bool RecordingParser::buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                                  Object* orderByClause, Object* forUpdateClause,
                                  Object* statementOptions) {
  return buildSelectWithKind(result, kind,
                             {arg(selectQueryExpression), arg(orderByClause), arg(forUpdateClause),
                              arg(statementOptions)});
}

bool RecordingParser::buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                           Object* selectQueryExpression,
                                           Object* selectQuerySpecification) {
  return build(result, "buildSelectIntersect",
               {arg(intersectKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectItem(Object*& result, Object* valueExpression) {
  return build(result, "buildSelectItem", {arg(valueExpression)});
}

bool RecordingParser::buildSelectListStar(Object*& result, const TokenPosition& star) {
  return build(result, "buildSelectListStar", {arg(star)});
}

bool RecordingParser::buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                                       Object* selectQueryExpression,
                                       Object* selectQuerySpecification) {
  return build(result, "buildSelectMinus",
               {arg(minusKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) {
  return build(result, "buildSelectPrivilege", {arg(selectKeyword)});
}

bool RecordingParser::buildSelectQuerySpecification(Object*& result,
                                                    const TokenPosition& selectKeyword,
                                                    Object* setQuantifier, Object* selectList,
                                                    Object* tableReferenceList, Object* whereClause,
                                                    Object* groupByClause, Object* havingClause) {
  return build(result, "buildSelectQuerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildSelectUnion(Object*& result, const TokenPosition& unionKeyword,
                                       Object* selectQueryExpression,
                                       Object* selectQuerySpecification) {
  return build(result, "buildSelectUnion",
               {arg(unionKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                          const TokenPosition& allKeyword,
                                          Object* selectQueryExpression,
                                          Object* selectQuerySpecification) {
  return build(result, "buildSelectUnionAll",
               {arg(unionKeyword), arg(allKeyword), arg(selectQueryExpression),
                arg(selectQuerySpecification)});
}

bool RecordingParser::buildSetClause(Object*& result, Object* userDefinedName,
                                     Object* valueExpression) {
  return build(result, "buildSetClause", {arg(userDefinedName), arg(valueExpression)});
}

bool RecordingParser::buildSetClauseNull(Object*& result, Object* userDefinedName) {
  return build(result, "buildSetClauseNull", {arg(userDefinedName)});
}

bool RecordingParser::buildSignedNumber(Object*& result, char sign, Object* operand) {
  return build(result, "buildSignedNumber", {arg(sign), arg(operand)});
}

bool RecordingParser::buildSimpleName(Object*& result, Object* identifier) {
  return build(result, "buildSimpleName", {arg(identifier)});
}

bool RecordingParser::buildSome(Object*& result, const TokenPosition& someKeyword) {
  return build(result, "buildSome", {arg(someKeyword)});
}

bool RecordingParser::buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) {
  return build(result, "buildSortSpecification", {arg(sortKey), arg(sortOrder)});
}

bool RecordingParser::buildStatementOptionList(Object*& result, Object* statementOptions,
                                               Object* operand) {
  return build(result, "buildStatementOptionList", {arg(statementOptions), arg(operand)});
}

bool RecordingParser::buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                             Object* subqueryExpression,
                                             Object* subquerySpecification) {
  return build(result, "buildSubqueryIntersect",
               {arg(intersectKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubqueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                         Object* subqueryExpression,
                                         Object* subquerySpecification) {
  return build(result, "buildSubqueryMinus",
               {arg(minusKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubquerySpecification(Object*& result,
                                                 const TokenPosition& selectKeyword,
                                                 Object* setQuantifier, Object* selectList,
                                                 Object* tableReferenceList, Object* whereClause,
                                                 Object* groupByClause, Object* havingClause) {
  return build(result, "buildSubquerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildSubqueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                         Object* subqueryExpression,
                                         Object* subquerySpecification) {
  return build(result, "buildSubqueryUnion",
               {arg(unionKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubqueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                            const TokenPosition& allKeyword,
                                            Object* subqueryExpression,
                                            Object* subquerySpecification) {
  return build(
      result, "buildSubqueryUnionAll",
      {arg(unionKeyword), arg(allKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubtract(Object*& result, Object* operand1, Object* operand2) {
  return build(result, "buildSubtract", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildSum(Object*& result, const TokenPosition& sumKeyword,
                               Object* valueExpression) {
  return build(result, "buildSum", {arg(sumKeyword), arg(valueExpression)});
}

bool RecordingParser::buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                                       Object* columnName) {
  return build(result, "buildSumDistinct", {arg(sumKeyword), arg(columnName)});
}

bool RecordingParser::buildTableReference(Object*& result, Object* tableName) {
  return build(result, "buildTableReference", {arg(tableName)});
}

bool RecordingParser::buildTableStarSelectItem(Object*& result, Object* operand,
                                               const TokenPosition& star) {
  return build(result, "buildTableStarSelectItem", {arg(operand), arg(star)});
}

bool RecordingParser::buildTargetTable(Object*& result, Object* tableName) {
  return build(result, "buildTargetTable", {arg(tableName)});
}

bool RecordingParser::buildTimeLiteral(Object*& result, const TokenPosition& at,
                                       Object* timeLiteral) {
  return build(result, "buildTimeLiteral", {arg(at), arg(timeLiteral)});
}

bool RecordingParser::buildTokenText(Object*& result, Object* operand) {
  return build(result, "buildTokenText", {arg(operand)});
}

bool RecordingParser::buildUnaryMinus(Object*& result, const TokenPosition& minus,
                                      Object* operand) {
  return build(result, "buildUnaryMinus", {arg(minus), arg(operand)});
}

bool RecordingParser::buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) {
  return build(result, "buildUnaryPlus", {arg(plus), arg(operand)});
}

bool RecordingParser::buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                                            Object* columnNameList) {
  return build(result, "buildUniqueConstraint", {arg(uniqueKeyword), arg(columnNameList)});
}

bool RecordingParser::buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) {
  return build(result, "buildUniqueOption", {arg(uniqueKeyword)});
}

bool RecordingParser::buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                                            Object* updateTable, Object* setClauseList,
                                            Object* identifier) {
  return build(result, "buildUpdatePositioned",
               {arg(updateKeyword), arg(updateTable), arg(setClauseList), arg(identifier)});
}

bool RecordingParser::buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                                           Object* updateColumnList) {
  return build(result, "buildUpdatePrivilege", {arg(updateKeyword), arg(updateColumnList)});
}

bool RecordingParser::buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword,
                                          Object* updateTable, Object* setClauseList,
                                          Object* whereClause, Object* statementOptions) {
  return build(result, "buildUpdateSearched",
               {arg(updateKeyword), arg(updateTable), arg(setClauseList), arg(whereClause),
                arg(statementOptions)});
}

bool RecordingParser::buildUser(Object*& result, const TokenPosition& userKeyword) {
  return build(result, "buildUser", {arg(userKeyword)});
}

bool RecordingParser::buildUserDefinedName(Object*& result, Object* identifier) {
  return build(result, "buildUserDefinedName", {arg(identifier)});
}

bool RecordingParser::buildUserNameList(Object*& result, Object* userNameList, Object* identifier) {
  return build(result, "buildUserNameList", {arg(userNameList), arg(identifier)});
}

bool RecordingParser::buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                                        Object* insertValueList) {
  return build(result, "buildValuesClause", {arg(valuesKeyword), arg(insertValueList)});
}

bool RecordingParser::buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                                       Object* searchCondition) {
  return build(result, "buildWhereClause", {arg(whereKeyword), arg(searchCondition)});
}
