// The translator's hooks of queries: select lists, FROM lists with the outer-join escape, the
// three kinds of query specification with their scopes, the WHERE, GROUP BY, HAVING and ORDER BY
// clauses, the set operators, FOR UPDATE and the statement options; and the small helpers that
// the clause bodies of the literal, DDL and call files share. A file of its own so that query
// assembly is kept apart from the translator core.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "catalog/qdodict.h"
#include "object/allocating.h"
#include "object/status.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "table/abstable.h"
#include "table/table.h"
#include "translate/nodecasts.h"
#include "translate/odbcqd.h"
#include "value/text.h"

namespace {

// Assembles translated queries from the parser's reductions, from names and select items up to set
// operators and FOR UPDATE. A query runs through a fixed order: beginQueryScope opens a scope,
// table references and aliases are entered in symbolTable, the clauses are joined into one tree,
// and closeQuery resolves the names and closes the scope. ORDER BY and FOR UPDATE come after that
// and resolve their columns with other settings. Flags such as hasGroupBy and hasUnion are set
// along the way and read by buildForUpdateClause. Failures travel back as a false return.
constexpr uint32_t kNoType = 0x1;
constexpr uint32_t kForUpdateConflict = 0x40240040;
constexpr uint32_t kUnionForUpdate = 0x40240041;
constexpr const char* kNoQualifiersText = "Data source does not support table name qualifiers.";
constexpr const char* kUnionForUpdateText = "Quendrix SQL does not support UNION with FOR UPDATE.";

Text& word(size_t row) { return ODBCLexer::keyword(row); }

}  // namespace

// ---- Clauses helpers

Elem* QdODBCParser::asElem(Object* operand) { return nodecast::elem(operand); }

TokenText* QdODBCParser::asToken(Object* operand) { return nodecast::token(operand); }

// An operand may be a tree node or a bare token, and both know their position. The pointer
// returned points into the operand, so it is valid only as long as the operand is; any other kind
// of operand, or none, gives null.
const TokenPosition* QdODBCParser::operandPosition(Object* operand) {
  if (const Elem* node = asElem(operand)) return &node->position();
  if (const TokenText* token = asToken(operand)) return &token->position();
  return nullptr;
}

// Follows the same node-then-token order as operandPosition, with kNoType as the fallback so that
// callers need no null check.
uint32_t QdODBCParser::operandMask(Object* operand) {
  if (const Elem* node = asElem(operand)) return node->typeMask();
  if (const TokenText* token = asToken(operand)) return token->typeMask();
  return kNoType;
}

// Reports the error and always returns false, so a hook can refuse and leave in a single return
// statement.
bool QdODBCParser::refuseAt(uint32_t code, const char* message, const TokenPosition& position) {
  errorAtNode(code, message, position);
  return false;
}

// Shorthand for a keyword node without a value type. Either side may be left out, and a null
// position marks a word that is only part of a larger node.
bool QdODBCParser::wordElem(Elem*& out, const TokenPosition* position, Text& word,
                            TreeNode* left, TreeNode* right) {
  return makeKeywordElem(out, position, kNoType, &word, left, right);
}

// Writes a name as the user wrote it. An unquoted name goes through identifierElem, while a name
// in double quotes gets its quotes back from the kQuoteOpen and kQuote arguments, with quotes
// inside the name doubled.
bool QdODBCParser::writtenName(Elem*& out, int32_t kind, const TokenPosition* position,
                               uint32_t typeMask, TokenText* name, TreeNode* right) {
  if (name->quoteChar() != '"')
    return identifierElem(out, kind, position, typeMask, name, nullptr, right, nullptr, nullptr);
  // The copy keeps the token's position and mask, so lookups and errors see the same token.
  TokenText* written = name;
  // Only a name that contains a quote needs a copy; otherwise the original token is used directly.
  // As an example, the name a"b of 3 characters becomes a""b of 4, and the new token is created
  // with size 5, one more than its text.
  if (name->index('"')) {
    std::string doubled;
    // Growing the string can run out of memory. The loop runs inside allocating so that this comes
    // back as a status, which keepStatus turns into a plain false.
    if (!keepStatus(allocating([&] {
          for (const char* p = name->chars(); *p; ++p) {
            doubled.push_back(*p);
            if (*p == '"') doubled.push_back('"');
          }
        })))
      return false;
    const TokenPosition& at = name->position();
    written = new TokenText(static_cast<uint32_t>(doubled.size() + 1), name->growthStep(),
                            at.line, at.column, name->typeMask(), '"', name->isUnquoted());
    // The order counts: the allocation is checked before record and append use the token, and it
    // is recorded before append, whose failure leaves through the return below.
    if (!checkAllocated(written) || !record(written) ||
        !keepStatus(written->append(doubled.c_str(), static_cast<uint32_t>(doubled.size()))))
      return false;
  }
  return makeElem(out, kind, position, typeMask, written, nullptr, right, kQuoteOpen, kQuote,
                  nullptr, nullptr);
}

// Adds one item to the right of a list, with the comma node at the list's position. Feeding the
// result back in as the list nests to the left, so a, b, c becomes (a, b), c as a tree.
bool QdODBCParser::commaJoin(Elem*& out, Object* list, TreeNode* item) {
  return makeElem(out, kList, operandPosition(list), kNoType, &word(keywordRow(",")),
                  asElem(list), item, nullptr, nullptr, nullptr, nullptr);
}

// Reads the type table from the dictionary on first use and keeps it in typeTable, so later calls
// cost no further read. On failure typeTable stays null, which means that the next call tries
// again, and table is null too.
bool QdODBCParser::typeInformation(AbsTable*& table) {
  table = nullptr;
  if (!typeTable) {
    if (!qdDictionary()) return brokenContract(__LINE__);
    Table* read = nullptr;
    Status* status = qdDictionary()->getTypeInfoTable(&read);
    if (!keepStatus(status)) {
      // A failing call may still have delivered a table, which must be released here because it is
      // never stored.
      if (read) read->release();
      return false;
    }
    if (!checkAllocated(read)) return false;
    typeTable = read;
  }
  table = typeTable;
  return true;
}

// Looks the word up in column 0, ignoring case, and takes the mapped name from column 15 of the
// first row that matches. A false return means that the table could not be read. An unknown word
// is no error: the method returns true with mapped null, so callers must test both.
bool QdODBCParser::mappedTypeName(const Text& word, Text*& mapped) {
  mapped = nullptr;
  AbsTable* types = nullptr;
  if (!typeInformation(types)) return false;
  for (int32_t row = 0; row < types->getNumRows(); ++row) {
    const auto* name = dynamic_cast<const Text*>(types->getCell(row, 0));
    if (!name || name->compareNoCase(word) != 0) continue;
    // Column numbers start at 0, so column 15 exists only in a table of at least 16 columns. In a
    // narrower table, or if the cell holds no text, mapped stays null.
    if (types->getNumCols() > 15) mapped = dynamic_cast<Text*>(types->getCell(row, 15));
    return true;
  }
  return true;
}

// ---- Names of tables

bool QdODBCParser::buildSimpleName(Object*& result, Object* identifier) {
  TokenText* name = asToken(identifier);
  if (!name) return brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!writtenName(node, kPlain, &name->position(), kNoType, name)) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildNameWithOwner(Object*& result, Object* identifier1, Object* identifier2) {
  Object* owner = nullptr;
  Object* table = nullptr;
  // Naming the class in the call turns off virtual dispatch, so both parts are built by the body
  // above even if a derived class overrides buildSimpleName.
  if (!QdODBCParser::buildSimpleName(owner, identifier1) ||
      !QdODBCParser::buildSimpleName(table, identifier2))
    return false;
  Elem* node = nullptr;
  if (!qualifiedName(node, kPlain, operandPosition(owner), kNoType, asElem(owner),
                     asElem(table)))
    return false;
  result = node;
  return true;
}

// Always refuses, since a name with a qualifier cannot be translated. The error stands at the
// qualifier, the first identifier, and result is never set.
bool QdODBCParser::buildNameWithQualifier(Object*& /*result*/, Object* identifier1,
                                          Object* /*identifier2*/) {
  const TokenPosition* at = operandPosition(identifier1);
  if (!at) return brokenContract(__LINE__);
  return refuseAt(kNoQualifiers, kNoQualifiersText, *at);
}

// The owner and table parts do not matter, because the qualifier alone causes the refusal.
bool QdODBCParser::buildNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                  Object* identifier2, Object* /*identifier3*/) {
  return QdODBCParser::buildNameWithQualifier(result, identifier1, identifier2);
}

// ---- Select lists

bool QdODBCParser::buildSelectListStar(Object*& result, const TokenPosition& star) {
  // A lone star is not counted in selectItemCount, unlike the three kinds of select item below.
  Elem* node = nullptr;
  if (!wordElem(node, &star, ODBCLexer::starSym())) return false;
  result = node;
  return true;
}

// The expression is passed on unchanged; the hook exists to count the item.
bool QdODBCParser::buildSelectItem(Object*& result, Object* valueExpression) {
  ++selectItemCount;
  result = valueExpression;
  return true;
}

bool QdODBCParser::buildAliasedSelectItem(Object*& result, Object* valueExpression,
                                          Object* userDefinedName) {
  ++selectItemCount;
  TokenText* alias = asToken(userDefinedName);
  if (!alias) return brokenContract(__LINE__);
  // The alias is entered in the symbol table here, while the select list is being read, so that
  // ORDER BY can find it later.
  if (!keepStatus(symbolTable->addAlias(alias))) return false;
  Elem* aliasNode = nullptr;
  Elem* node = nullptr;
  // Builds expression AS alias. The AS node takes over the position and type mask of the
  // expression, so the item still shows the type of its value to whoever reads the node.
  if (!dictionaryName(aliasNode, kAliasedItem, &alias->position(), kNoType, alias, nullptr,
                      nullptr, nullptr, nullptr) ||
      !makeKeywordElem(node, operandPosition(valueExpression), operandMask(valueExpression),
                       &word(keywordRow("AS")), asElem(valueExpression), aliasNode))
    return false;
  // The item itself is the aliased item: the description finds it first and reads its alias.
  node->setKind(kAliasedItem);
  result = node;
  return true;
}

// Translates t.* as a qualified name whose last part is the star. The kind kTableStar marks the
// node as standing for a table's columns and not for a single one.
bool QdODBCParser::buildTableStarSelectItem(Object*& result, Object* operand,
                                            const TokenPosition& star) {
  ++selectItemCount;
  Elem* starNode = nullptr;
  Elem* node = nullptr;
  if (!wordElem(starNode, &star, ODBCLexer::starSym()) ||
      !qualifiedName(node, kTableStar, operandPosition(operand), kNoType, asElem(operand),
                     starNode))
    return false;
  result = node;
  return true;
}

// ---- FROM lists and outer joins

bool QdODBCParser::buildTableReference(Object*& result, Object* tableName) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* node = nullptr;
  // The call fills in both the ODBC name and the database name, which addTable then enters as a
  // pair. The table must be in the scope before closeQuery resolves the columns that refer to it.
  if (!resolveTableReference(asElem(tableName), false, false, true, true, kRead, odbcName, qdName,
                             node) ||
      !keepStatus(symbolTable->addTable(odbcName, qdName)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildCorrelatedTableReference(Object*& result, Object* tableName,
                                                 Object* identifier) {
  TokenText* correlation = asToken(identifier);
  if (!correlation) return brokenContract(__LINE__);
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  // Differs from buildTableReference in the fifth argument, which is false here. The names found
  // for the table are not entered in the scope; only the correlation name is.
  if (!resolveTableReference(asElem(tableName), false, false, true, false, kRead, odbcName,
                             qdName, table) ||
      !checkCorrelationCookie(correlation))
    return false;
  Elem* node = nullptr;
  // The correlation name is the node's own text and the table its left child, which writes the
  // table first and the name after it.
  if (!dictionaryName(node, kPlain, &correlation->position(), kNoType, correlation, table,
                      nullptr, nullptr, nullptr))
    return false;
  // Columns of a correlated table are qualified by the correlation name alone.
  const ODBCTableName scopeName{nullptr, correlation};
  // The table name is replaced by the correlation name, but the column map is still that of the
  // real table. With FROM emp e, a column is thus qualified with e while its name is looked up in
  // the map of emp.
  const QdTableName scopeTable{nullptr, correlation, nullptr, nullptr, qdName.columnMap, nullptr};
  if (!keepStatus(symbolTable->addTable(scopeName, scopeTable))) return false;
  result = node;
  return true;
}

namespace {

// True only for a node whose prefix and suffix are both empty; a missing node gives false, so the
// caller needs no separate null check.
bool hasNoParentheses(const Elem* node) {
  return node && std::strcmp(node->prefix(), "") == 0 && std::strcmp(node->suffix(), "") == 0;
}

}  // namespace

// t1 LEFT OUTER JOIN t2 ON c: the condition is resolved first, while every table of the join is
// in scope, and is written without parentheses.
static bool makeOuterJoin(QdODBCParser& parser, Object*& result, Object* left, Elem* right,
                          Object* condition) {
  if (!parser.resolveReferences(QdODBCParser::asElem(condition), false, true, false, false))
    return false;
  Elem* outer = nullptr;
  Elem* leftWord = nullptr;
  Elem* join = nullptr;
  Elem* on = nullptr;
  // The tree grows from left to right: LEFT holds t1 and OUTER, JOIN holds that and t2, and ON
  // holds the join and the condition. ON is the top node, so it alone carries a position, that of
  // the left table.
  if (!parser.wordElem(outer, nullptr, word(keywordRow("OUTER"))) ||
      !parser.wordElem(leftWord, nullptr, word(keywordRow("LEFT")), QdODBCParser::asElem(left),
                       outer) ||
      !parser.wordElem(join, nullptr, word(keywordRow("JOIN")), leftWord, right) ||
      !parser.wordElem(on, QdODBCParser::operandPosition(left), word(keywordRow("ON")), join,
                       QdODBCParser::asElem(condition)))
    return false;
  result = on;
  return true;
}

bool QdODBCParser::buildOuterJoin(Object*& result, Object* correlatedTable1,
                                  Object* correlatedTable2, Object* searchCondition) {
  return makeOuterJoin(*this, result, correlatedTable1, asElem(correlatedTable2),
                       searchCondition);
}

bool QdODBCParser::buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                                        Object* searchCondition) {
  Elem* inner = asElem(outerJoin);
  // The inner join must arrive bare, as makeOuterJoin leaves it, because the parentheses are added
  // below. The result has the form t1 LEFT OUTER JOIN (t2 LEFT OUTER JOIN t3 ON c1) ON c2.
  if (!hasNoParentheses(inner)) return brokenContract(__LINE__);
  return makeOuterJoin(*this, result, operand, parenthesize(inner), searchCondition);
}

// ---- Query specifications

// SELECT quantifier list FROM tables [WHERE] [GROUP BY] [HAVING], the clauses joined in order
// at the position of SELECT.
static bool emitQuerySpecification(QdODBCParser& parser, Elem*& out, const TokenPosition& select,
                                   Object* setQuantifier, Object* selectList,
                                   Object* tableReferenceList,
                                   std::initializer_list<Object*> clauses) {
  Elem* quantifier = QdODBCParser::asElem(setQuantifier);
  Elem* list = QdODBCParser::asElem(selectList);
  Elem* selectWord = nullptr;
  // The right side of SELECT is the quantifier if there is one, otherwise the list. For SELECT
  // DISTINCT a, the node holds SELECT DISTINCT, and the plain node made next adds the list a.
  if (!parser.wordElem(selectWord, nullptr, word(keywordRow("SELECT")), nullptr,
                       quantifier ? quantifier : list))
    return false;
  Elem* head = selectWord;
  if (quantifier &&
      !parser.makePlainElem(head, QdODBCParser::kPlain, nullptr, kNoType, selectWord, list))
    return false;
  Elem* query = nullptr;
  if (!parser.wordElem(query, &select, word(keywordRow("FROM")), head,
                       QdODBCParser::asElem(tableReferenceList)))
    return false;
  // Clauses are appended in the order given, each time wrapping the query so far as the left
  // child. A clause that was not written yields no node and is skipped, so WHERE and HAVING
  // without GROUP BY join directly.
  for (Object* clause : clauses) {
    Elem* node = QdODBCParser::asElem(clause);
    if (!node) continue;
    Elem* joined = nullptr;
    if (!parser.makePlainElem(joined, QdODBCParser::kPlain, &select, kNoType, query, node))
      return false;
    query = joined;
  }
  out = query;
  return true;
}

// The query's names are resolved and qualified in its own scope, which then closes.
static bool closeQuery(QdODBCParser& parser, Object*& result, Elem* query) {
  // Resolution has to come before popScope, since the scope holds the tables and aliases that the
  // names are looked up in.
  if (!parser.resolveReferences(query, false, true, false, false) ||
      !parser.keepStatus(parser.symbols()->popScope()))
    return false;
  result = query;
  return true;
}

// Opens the scope that closeQuery closes. It has to run before the FROM list is reduced, or the
// tables would be entered in the scope of the surrounding query.
bool QdODBCParser::beginQueryScope(const TokenPosition& /*select*/) {
  return keepStatus(symbolTable->pushScope());
}

bool QdODBCParser::buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                           Object* setQuantifier, Object* selectList,
                                           Object* tableReferenceList, Object* whereClause,
                                           Object* groupByClause, Object* havingClause) {
  Elem* query = nullptr;
  // The scope is closed only once the whole tree stands, because resolving names needs the select
  // list, the tables and the clauses together.
  return emitQuerySpecification(*this, query, selectKeyword, setQuantifier, selectList,
                                tableReferenceList, {whereClause, groupByClause, havingClause}) &&
         closeQuery(*this, result, query);
}

// A subquery is built just like any other query; its own scope keeps its tables apart from those
// of the query around it.
bool QdODBCParser::buildSubquerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                              Object* setQuantifier, Object* selectList,
                                              Object* tableReferenceList, Object* whereClause,
                                              Object* groupByClause, Object* havingClause) {
  return QdODBCParser::buildQuerySpecification(result, selectKeyword, setQuantifier, selectList,
                                               tableReferenceList, whereClause, groupByClause,
                                               havingClause);
}

// The description comes from the statement's first query, read before its names are resolved
// and while its scope is the only one open.
bool QdODBCParser::buildSelectQuerySpecification(
    Object*& result, const TokenPosition& selectKeyword, Object* setQuantifier, Object* selectList,
    Object* tableReferenceList, Object* whereClause, Object* groupByClause, Object* havingClause) {
  // For q1 UNION q2 only q1 is described: once resultDescription is set, later queries skip this
  // block. checkHeight(1) confirms that no other scope is open before the list is read.
  if (!resultDescription) {
    if (!keepStatus(symbolTable->checkHeight(1)) || !describeSelectList(asElem(selectList)))
      return false;
  }
  return QdODBCParser::buildQuerySpecification(result, selectKeyword, setQuantifier, selectList,
                                               tableReferenceList, whereClause, groupByClause,
                                               havingClause);
}

// The position is a pointer, so ALL can also be built where there is no keyword to point to. In
// that case the node has no position.
bool QdODBCParser::buildAll(Object*& result, const TokenPosition* allKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, allKeyword, word(keywordRow("ALL")))) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDistinct(Object*& result, const TokenPosition& distinctKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &distinctKeyword, word(keywordRow("DISTINCT")))) return false;
  result = node;
  return true;
}

// ---- Clauses

bool QdODBCParser::buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                                    Object* searchCondition) {
  // The condition goes to the right of the word and the left side stays empty, so the clause can
  // be appended to the query as one unit.
  Elem* node = nullptr;
  if (!wordElem(node, &whereKeyword, word(keywordRow("WHERE")), nullptr, asElem(searchCondition)))
    return false;
  result = node;
  return true;
}

// Only notes that the clause occurred; the clause itself is built by buildGroupByClause.
// buildForUpdateClause later uses the note to refuse the combination under kOdbcCompliance.
bool QdODBCParser::checkGroupByClause(const TokenPosition& /*at*/) {
  hasGroupBy = true;
  return true;
}

// Sets the flag that lets buildForUpdateClause name HAVING in its refusal.
bool QdODBCParser::checkHavingClause(const TokenPosition& /*at*/) {
  hasHaving = true;
  return true;
}

// Does the same for ORDER BY, which is also illegal together with FOR UPDATE under
// kOdbcCompliance.
bool QdODBCParser::checkOrderByClause(const TokenPosition& /*at*/) {
  hasOrderBy = true;
  return true;
}

// Two words at the clause word, the list after the second: GROUP BY list, ORDER BY list.
static bool twoWordClause(QdODBCParser& parser, Object*& result, const TokenPosition& at,
                          Text& first, Text& second, Object* list) {
  Elem* firstWord = nullptr;
  Elem* node = nullptr;
  // The first word becomes the left child of the second: BY holds GROUP on its left and the list
  // on its right. Both words get the clause's position, because BY has none of its own here.
  if (!parser.wordElem(firstWord, &at, first) ||
      !parser.wordElem(node, &at, second, firstWord, QdODBCParser::asElem(list)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                                      Object* columnReferenceList) {
  return twoWordClause(*this, result, groupKeyword, word(keywordRow("GROUP")),
                       word(keywordRow("BY")), columnReferenceList);
}

bool QdODBCParser::buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                                     Object* searchCondition) {
  Elem* node = nullptr;
  if (!wordElem(node, &havingKeyword, word(keywordRow("HAVING")), nullptr,
                asElem(searchCondition)))
    return false;
  result = node;
  return true;
}

// ORDER BY is reduced after its query closed: its names are resolved in the snapshot of the
// statement's outermost scope, select-list aliases first.
bool QdODBCParser::buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                                      Object* sortSpecificationList) {
  // The last two arguments are true here and false in closeQuery. The scope of the query is
  // already closed at this point, so a lookup in the open scopes alone would not find its tables.
  if (!resolveReferences(asElem(sortSpecificationList), false, true, true, true)) return false;
  return twoWordClause(*this, result, orderKeyword, word(keywordRow("ORDER")),
                       word(keywordRow("BY")), sortSpecificationList);
}

// Joins the key and its direction without a word of their own, at the position of the key.
bool QdODBCParser::buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) {
  Elem* node = nullptr;
  if (!makePlainElem(node, kPlain, operandPosition(sortKey), kNoType, asElem(sortKey),
                     asElem(sortOrder)))
    return false;
  result = node;
  return true;
}

// Wraps a bare token in a node with its text as it stands. It uses neither identifierElem nor
// writtenName, so no name handling takes place and no quotes are added.
bool QdODBCParser::buildTokenText(Object*& result, Object* operand) {
  TokenText* token = asToken(operand);
  if (!token) return brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!makeElem(node, kPlain, &token->position(), kNoType, token, nullptr, nullptr,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// The keyword may be absent, hence the pointer. ASC is written out even then, so the sort order is
// explicit in the translated text.
bool QdODBCParser::buildAscending(Object*& result, const TokenPosition* ascKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, ascKeyword, word(keywordRow("ASC")))) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDescending(Object*& result, const TokenPosition& descKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &descKeyword, word(keywordRow("DESC")))) return false;
  result = node;
  return true;
}

// ---- Set operators

// q1 OP q2 at q1's position; with ALL the operator node goes under an ALL node: q1 UNION ALL q2.
static bool makeSetOperator(QdODBCParser& parser, Object*& result, Text& op, bool withAll,
                            Object* query1, Object* query2) {
  Elem* left = QdODBCParser::asElem(query1);
  Elem* right = QdODBCParser::asElem(query2);
  const TokenPosition* at = QdODBCParser::operandPosition(query1);
  Elem* node = nullptr;
  if (!withAll) {
    // Without ALL a single node is enough, with the operator between the two queries.
    if (!parser.makeElem(node, QdODBCParser::kSetOperator, at, kNoType, &op, left, right,
                         TreeNode::kBlank, nullptr, nullptr, nullptr))
      return false;
    result = node;
    return true;
  }
  Elem* opNode = nullptr;
  // With ALL the operator node holds only q1, and the ALL node above it takes q2 and the position.
  // The kind kSetOperator is therefore on the left child and not on the top node, which matters to
  // code that searches the tree for set operators.
  if (!parser.makeElem(opNode, QdODBCParser::kSetOperator, nullptr, kNoType, &op, left, nullptr,
                       TreeNode::kBlank, nullptr, nullptr, nullptr) ||
      !parser.wordElem(node, at, word(keywordRow("ALL")), opNode, right))
    return false;
  result = node;
  return true;
}

// Set operators the database cannot do (restricted) or ODBC does not have (strict), refused at
// the operator word in that order.
static bool acceptedSetOperator(QdODBCParser& parser, const TokenPosition& at) {
  // If both options are set, the missing capability is the one reported.
  if (parser.options() & QdODBCParser::kRestrictedCapability)
    return parser.refuseAt(QdODBCParser::kNotCapable, QdODBCParser::kNotCapableText, at);
  if (parser.options() & QdODBCParser::kOdbcCompliance)
    return parser.refuseAt(QdODBCParser::kNotCompliant, QdODBCParser::kNotCompliantText, at);
  return true;
}

// UNION between the statement's own queries is accepted under every option, so acceptedSetOperator
// is not called. The flag is recorded because FOR UPDATE may have to refuse the statement later.
bool QdODBCParser::buildSelectUnion(Object*& result, const TokenPosition& /*unionKeyword*/,
                                    Object* selectQueryExpression,
                                    Object* selectQuerySpecification) {
  hasUnion = true;
  return makeSetOperator(*this, result, word(keywordRow("UNION")), false, selectQueryExpression,
                         selectQuerySpecification);
}

// Sets the same flag as buildSelectUnion, since FOR UPDATE treats both forms alike.
bool QdODBCParser::buildSelectUnionAll(Object*& result, const TokenPosition& /*unionKeyword*/,
                                       const TokenPosition& /*allKeyword*/,
                                       Object* selectQueryExpression,
                                       Object* selectQuerySpecification) {
  hasUnion = true;
  return makeSetOperator(*this, result, word(keywordRow("UNION")), true, selectQueryExpression,
                         selectQuerySpecification);
}

// MINUS sets no flag for FOR UPDATE and needs none: the checks there apply only under
// kOdbcCompliance or kRestrictedCapability, and under either option MINUS is already refused here.
bool QdODBCParser::buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                                    Object* selectQueryExpression,
                                    Object* selectQuerySpecification) {
  return acceptedSetOperator(*this, minusKeyword) &&
         makeSetOperator(*this, result, word(keywordRow("MINUS")), false, selectQueryExpression,
                         selectQuerySpecification);
}

// Unlike buildSelectUnion, this form is refused under the strict and the restricted option, and it
// leaves hasUnion alone.
bool QdODBCParser::buildQueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                   Object* queryExpression, Object* querySpecification) {
  return acceptedSetOperator(*this, unionKeyword) &&
         makeSetOperator(*this, result, word(keywordRow("UNION")), false, queryExpression,
                         querySpecification);
}

// An error is placed at UNION and not at ALL, since the operator itself is what is refused.
bool QdODBCParser::buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                      const TokenPosition& /*allKeyword*/,
                                      Object* queryExpression, Object* querySpecification) {
  return acceptedSetOperator(*this, unionKeyword) &&
         makeSetOperator(*this, result, word(keywordRow("UNION")), true, queryExpression,
                         querySpecification);
}

// Follows the same rule as buildQueryUnion, with the refusal placed at the MINUS keyword.
bool QdODBCParser::buildQueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                   Object* queryExpression, Object* querySpecification) {
  return acceptedSetOperator(*this, minusKeyword) &&
         makeSetOperator(*this, result, word(keywordRow("MINUS")), false, queryExpression,
                         querySpecification);
}

// Subqueries follow the rules of buildQueryUnion. The class-qualified call keeps to that body even
// if a derived class overrides it.
bool QdODBCParser::buildSubqueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                      Object* subqueryExpression, Object* subquerySpecification) {
  return QdODBCParser::buildQueryUnion(result, unionKeyword, subqueryExpression,
                                       subquerySpecification);
}

bool QdODBCParser::buildSubqueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                         const TokenPosition& allKeyword,
                                         Object* subqueryExpression,
                                         Object* subquerySpecification) {
  return QdODBCParser::buildQueryUnionAll(result, unionKeyword, allKeyword, subqueryExpression,
                                          subquerySpecification);
}

bool QdODBCParser::buildSubqueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                      Object* subqueryExpression, Object* subquerySpecification) {
  return QdODBCParser::buildQueryMinus(result, minusKeyword, subqueryExpression,
                                       subquerySpecification);
}

// ---- FOR UPDATE and the statement options

static bool reportForUpdateConflict(QdODBCParser& parser, const TokenPosition& forKeyword,
                                    const char* first, const char* second) {
  // Each name is cut at 32 characters, so the longest message has 32 + 1 + 32 + 53 = 118
  // characters and fits into 128 with its terminator.
  char message[128];
  // The blank is written only if there is a second word: ORDER and BY give "ORDER BY is illegal
  // ...", while HAVING with null gives "HAVING is illegal ...".
  std::snprintf(message, sizeof message,
                "%.32s%.2s%.32s is illegal in ODBC SELECT ... FOR UPDATE statements.", first,
                second ? " " : "", second ? second : "");
  return parser.refuseAt(kForUpdateConflict, message, forKeyword);
}

// Makes its checks before it builds anything: first the rules of strict ODBC, then the limit of
// the database. The flags it reads must have been set by then, so the clause has to be reduced
// after the query and its ORDER BY.
bool QdODBCParser::buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                                        const TokenPosition& updateKeyword,
                                        const TokenPosition* ofKeyword,
                                        Object* columnReferenceList) {
  if (options() & kOdbcCompliance) {
    const struct {
      bool present;
      const char* first;
      const char* second;
    } conflicts[] = {{hasGroupBy, "GROUP", "BY"},
                     {hasHaving, "HAVING", nullptr},
                     {hasUnion, "UNION", nullptr},
                     {hasOrderBy, "ORDER", "BY"}};
    // The first conflict in table order is the one reported. A statement with both GROUP BY and
    // UNION is refused for GROUP BY.
    for (const auto& conflict : conflicts)
      if (conflict.present)
        return reportForUpdateConflict(*this, forKeyword, conflict.first, conflict.second);
    // Strict ODBC requires the OF list, so a bare FOR UPDATE is refused, with the error at UPDATE
    // because there is no OF to point to.
    if (!ofKeyword) return refuseAt(kNotCompliant, kNotCompliantText, updateKeyword);
  }
  // Reached without strict mode, or in strict mode when no union was seen, so in practice this
  // catches a union that only the database's restriction forbids.
  if (hasUnion && (options() & kRestrictedCapability))
    return refuseAt(kUnionForUpdate, kUnionForUpdateText, forKeyword);
  Elem* columns = asElem(columnReferenceList);
  // Uses the same settings as ORDER BY, for the same reason: the query's own scope has closed by
  // now.
  if (columns && !resolveReferences(columns, false, true, true, true)) return false;
  Elem* forWord = nullptr;
  Elem* ofWord = nullptr;
  Elem* node = nullptr;
  // UPDATE is the top node, with FOR on its left and the OF list on its right. Without columns
  // ofWord stays null and the result is just FOR UPDATE. All three words take the position of FOR.
  if (!wordElem(forWord, &forKeyword, word(keywordRow("FOR"))) ||
      (columns && !wordElem(ofWord, &forKeyword, word(keywordRow("OF")), nullptr, columns)) ||
      !wordElem(node, &forKeyword, word(keywordRow("UPDATE")), forWord, ofWord))
    return false;
  result = node;
  return true;
}

// The option is a single word; buildStatementOptionList joins it to any others.
bool QdODBCParser::buildExplainOption(Object*& result, const TokenPosition& explainKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &explainKeyword, word(keywordRow("EXPLAIN")))) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &nowaitKeyword, word(keywordRow("NOWAIT")))) return false;
  result = node;
  return true;
}

// Appends one more option to those collected so far, with no separator word and no position, as
// the options have their own.
bool QdODBCParser::buildStatementOptionList(Object*& result, Object* statementOptions,
                                            Object* operand) {
  Elem* node = nullptr;
  if (!makePlainElem(node, kPlain, nullptr, kNoType, asElem(statementOptions), asElem(operand)))
    return false;
  result = node;
  return true;
}
