// The translator's statements: each statement rule resolves its target table, walks the column
// references that belong to it, checks what only the whole statement can check and joins the
// clause trees in the database's word order; also the INTERSECT bodies, the positioned cursor
// and the index-name lookup. A file of its own because these bodies drive the scopes and the
// reference walk that the clause hooks only prepare.
#include "translate/odbcqd.h"

#include <cstdio>

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/dbcapsule.h"
#include "object/status.h"
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

constexpr uint32_t kIndexQualification = 0x4024003D;
constexpr const char* kIndexQualificationText =
    "Index names must be unqualified in CREATE INDEX and qualified in DROP INDEX.";
constexpr uint32_t kNonexistentIndex = 0x4026001D;  // DBCAPERR
constexpr const char* kNonexistentIndexText = "SQL statement referenced a nonexistent index.";
constexpr uint32_t kCursorNotFound = 0x40240005;
constexpr const char* kCursorNotFoundText = "Cursor not found with given name.";

// Constraint bits of a column definition.
constexpr uint32_t kPrimaryKeyBit = 1;
constexpr uint32_t kUniqueBit = 2;

// Hands out the address of the lexer's own keyword object, so trees built here and trees built by
// the parser share the same keyword values.
Text* word(size_t row) { return &ODBCLexer::keyword(row); }

// Compares by address with the lexer's dot symbol, so a null name or a name of a single part
// counts as unqualified.
bool isQualified(const Elem* name) { return name && name->value() == &ODBCLexer::dotSym(); }

// A failure the dictionary's side finds: facility DBCAPERR, positioned like every other.
Status* positionedDictionaryError(uint32_t code, const char* message,
                                  const TokenPosition& position) {
  const auto* token = dynamic_cast<const Text*>(position.value);
  char text[256];
  std::snprintf(text, sizeof text, "Line %d, column %d (around \"%.32s\"): %.128s", position.line,
                position.column, token ? token->chars() : "", message);
  return ErrorStatus::create(code, false, "DBCAPERR", text);
}

// A column definition starts with its name, a column-reference node; a table constraint starts
// with its keyword.
bool isColumnDefinition(Elem* element) {
  // Follows the left children down to the leftmost node, which holds the first thing written. A
  // null element, or a left child that is no Elem, ends the walk with null and gives false.
  Elem* first = element;
  while (first && first->left()) first = dynamic_cast<Elem*>(first->left());
  return first && first->kind() == QdODBCParser::kColumnReference;
}

// The list nests to the left, so its written order runs from the innermost node outwards: the
// last definition met on the way in is the first one written.
Elem* firstColumnDefinition(Elem* elementList) {
  Elem* first = nullptr;
  Elem* node = elementList;
  // For the columns a, b, c the tree is ((a, b), c): the loop meets c, then b, and stops at a,
  // which is not a list node. If a is a column definition it is returned, and if it is a table
  // constraint the answer is b. A list of one element skips the loop altogether.
  while (node && node->kind() == QdODBCParser::kList) {
    if (auto* item = dynamic_cast<Elem*>(node->right()); isColumnDefinition(item)) first = item;
    node = dynamic_cast<Elem*>(node->left());
  }
  return isColumnDefinition(node) ? node : first;
}

}  // namespace

// ---- Pieces every statement uses

bool QdODBCParser::joinWord(Elem*& out, const TokenPosition* at, Text* keyword, TreeNode* left,
                            TreeNode* right) {
  // The left tree is written before the keyword and the right one after it. Statements grow by
  // passing the tree so far as left, so the calls stand in the order of the words.
  return makeKeywordElem(out, at, kNoTypeMask, keyword, left, right);
}

// Sets the piece behind the tree so far under a node without a word of its own. A null piece,
// meaning that the clause was not written, leaves node unchanged and counts as success, so callers
// can pass optional clauses straight through.
bool QdODBCParser::joinOptional(Elem*& node, Object* piece) {
  if (!piece) return true;
  Elem* tail = nullptr;
  if (!toElem(piece, tail)) return false;
  return makePlainElem(node, kPlain, nullptr, kNoTypeMask, node, tail);
}

// Turns the element tree into the text tree that a statement returns. result is assigned after
// success alone, so a failed statement leaves it untouched.
bool QdODBCParser::finishStatement(Object*& result, Elem* root) {
  TextTree* tree = nullptr;
  if (!makeTree(tree, root)) return false;
  result = tree;
  return true;
}

bool QdODBCParser::keepSymbolStatus(Status* status) { return keepStatus(status); }

// Resolves a single-table statement's table for writing and opens level 0 with it.
bool QdODBCParser::openTargetScope(Object* tableName, bool searchOwnSchema, bool mayBeAbsent,
                                   ODBCTableName& odbcName, QdTableName& qdName, Elem*& table) {
  // The chain stops at the first failure, so the order matters: the table is resolved first, then
  // the symbol table must stand at height 0, and then the table is added. Columns resolved
  // afterwards find it there, and the caller has to end with closeScope. A refused write does not
  // stop the chain, as it is deferred.
  Elem* name = nullptr;
  return toElem(tableName, name) &&
         resolveTableReference(name, searchOwnSchema, mayBeAbsent, false, false, kWrite, odbcName,
                               qdName, table) &&
         keepSymbolStatus(symbols()->checkHeight(0)) &&
         keepSymbolStatus(symbols()->addTable(odbcName, qdName));
}

bool QdODBCParser::closeScope() { return keepSymbolStatus(symbols()->popScope()); }

// ---- DDL

bool QdODBCParser::buildAlterTable(Object*& result, const TokenPosition& alterKeyword,
                                   Object* baseTableName, Object* alterTableAction) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  Elem* action = nullptr;
  // The action is converted first but walked later, because its column names can be resolved only
  // once the target table is in scope.
  if (!toElem(alterTableAction, action) ||
      !openTargetScope(baseTableName, true, false, odbcName, qdName, table))
    return false;
  // An added column need not exist yet.
  bool adds = false;
  // The flag goes for the whole action: with ADD found in it, its column references may name
  // columns the table lacks, and without ADD an unknown column is an error.
  if (!findValue(action, word(keywordRow("ADD")), adds) ||
      !resolveReferences(action, adds, false, false, false) || !closeScope())
    return false;
  Elem* node = nullptr;
  if (!joinWord(node, &alterKeyword, word(keywordRow("ALTER")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("TABLE")), node, table) ||
      !joinOptional(node, action))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildCreateIndex(Object*& result, const TokenPosition& createKeyword,
                                    Object* uniqueOption, Object* indexName, Object* baseTableName,
                                    Object* indexColumnList) {
  Elem* index = nullptr;
  Elem* columns = nullptr;
  if (!toElem(indexName, index) || !toElem(indexColumnList, columns)) return false;
  // The error points at the qualifier, the part that is not allowed here, and not at the whole
  // name.
  if (isQualified(index))
    return refuseAtObject(kIndexQualification, kIndexQualificationText, index->left());
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  Elem* indexNode = nullptr;
  // The table must exist and so must the indexed columns, while the index may be absent. findIndex
  // needs qdName from openTargetScope, because it searches the index map kept there.
  if (!openTargetScope(baseTableName, true, false, odbcName, qdName, table) ||
      !resolveReferences(columns, false, false, false, false) ||
      !findIndex(index, true, odbcName, qdName, indexNode) || !closeScope())
    return false;
  Elem* node = nullptr;
  // With the optional word written, the pieces come out as CREATE UNIQUE INDEX i ON t (a, b).
  // Without it, joinOptional adds nothing between CREATE and INDEX.
  if (!joinWord(node, &createKeyword, word(keywordRow("CREATE")), nullptr, nullptr) ||
      !joinOptional(node, uniqueOption) ||
      !joinWord(node, nullptr, word(keywordRow("INDEX")), node, indexNode) ||
      !joinWord(node, nullptr, word(keywordRow("ON")), node, table) ||
      !joinOptional(node, parenthesize(columns)))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildCreateTable(Object*& result, const TokenPosition& createKeyword,
                                    Object* baseTableName, Object* tableElementList) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  Elem* elements = nullptr;
  // Table and columns may both be absent, as the statement is about to make them. The names then
  // come out as written where the dictionary has no others.
  if (!toElem(tableElementList, elements) ||
      !openTargetScope(baseTableName, true, true, odbcName, qdName, table))
    return false;
  // Found before the walk, which turns the column names into plain pieces.
  Elem* firstColumn = firstColumnDefinition(elements);
  // The constraints go back after the walk, so the walk sees the definitions in the form the
  // parser gave them. restoreFirstColumn changes the node in place, and the element list needs no
  // relinking.
  if (!resolveReferences(elements, true, false, false, false) || !restoreFirstColumn(firstColumn) ||
      !closeScope())
    return false;
  Elem* node = nullptr;
  if (!joinWord(node, &createKeyword, word(keywordRow("CREATE")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("TABLE")), node, table) ||
      !joinOptional(node, parenthesize(elements)))
    return false;
  return finishStatement(result, node);
}

// The first column definition gets back the constraints its body kept aside: NOT NULL whenever
// it has any, then PRIMARY KEY (also when the statement declares no primary key) or UNIQUE.
// Each step turns the element in place into a node over a copy of its former self.
bool QdODBCParser::restoreFirstColumn(Elem* column) {
  // With the unique bit alone and no primary key declared, the flags become 2 | 1 = 3 and PRIMARY
  // KEY wins over UNIQUE. With a primary key declared they stay 2 and UNIQUE is added. With a key
  // declared and no bits set there is nothing to restore.
  uint32_t flags = firstColumnFlags;
  if (!primaryKeyDeclared) flags |= kPrimaryKeyBit;
  if (!column || flags == 0) return true;
  // The list already points to this element, so the new word has to move into it while its old
  // content moves into a copy below. Copy and tail are both made before the element is touched, so
  // a failed step leaves it as it was.
  const auto wrap = [this, column](Text* value, Text* after) {
    Elem* former = nullptr;
    Elem* tail = nullptr;
    if (!makeElem(former, kPlain, nullptr, kNoTypeMask, column->value(), column->left(),
                  column->right(), column->textBefore(), column->textAfter(), column->prefix(),
                  column->suffix()))
      return false;
    if (after && !joinWord(tail, nullptr, after, nullptr, nullptr)) return false;
    // The element gets a reference of its own to the value and to both children, besides the ones
    // their makers hold.
    value->addRef();
    column->setValue(value);
    former->addRef();
    column->setLeft(former);
    if (tail) tail->addRef();
    column->setRight(tail);
    column->setTextBefore(TreeNode::kBlank);
    column->setTextAfter(nullptr);
    column->setPrefix(nullptr);
    column->setSuffix(nullptr);
    // The element is now a keyword node and must lose its former kind and type mask along with its
    // texts, or it would still be treated as the column definition that now sits in the copy.
    column->setKind(kPlain);
    column->setTypeMask(kNoTypeMask);
    return true;
  };
  // For a column "c INTEGER" this gives "c INTEGER NOT NULL". The next wrap takes that whole node
  // as its left side, giving "c INTEGER NOT NULL PRIMARY KEY".
  if (!wrap(word(keywordRow("NOT")), word(keywordRow("NULL")))) return false;
  if (flags & kPrimaryKeyBit) return wrap(word(keywordRow("PRIMARY")), word(keywordRow("KEY")));
  if (flags & kUniqueBit) return wrap(word(keywordRow("UNIQUE")), nullptr);
  return true;
}

bool QdODBCParser::buildCreateView(Object*& result, const TokenPosition& createKeyword,
                                   Object* viewName, Object* viewColumnList,
                                   Object* queryExpression) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* view = nullptr;
  Elem* columns = nullptr;
  // The scope serves the view's own column list, whose names may be unknown. It is closed before
  // the query is joined, so the view's name cannot be seen from there.
  if (!openTargetScope(viewName, true, true, odbcName, qdName, view)) return false;
  if (viewColumnList &&
      (!toElem(viewColumnList, columns) || !resolveReferences(columns, true, false, false, false)))
    return false;
  if (!closeScope()) return false;
  Elem* node = nullptr;
  if (!joinWord(node, &createKeyword, word(keywordRow("CREATE")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("VIEW")), node, view) ||
      !joinOptional(node, parenthesize(columns)))
    return false;
  Elem* query = nullptr;
  if (!toElem(queryExpression, query) ||
      !joinWord(node, nullptr, word(keywordRow("AS")), node, query))
    return false;
  return finishStatement(result, node);
}

// DROP INDEX names the index through its table: t.i, or o.t.i.
bool QdODBCParser::buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                                  Object* indexName) {
  Elem* index = nullptr;
  if (!toElem(indexName, index)) return false;
  // The opposite of the rule in buildCreateIndex: the table name is taken from the qualifier, so
  // without one there would be no table to search for the index.
  if (!isQualified(index))
    return refuseAtObject(kIndexQualification, kIndexQualificationText, index);
  auto* qualifier = dynamic_cast<Elem*>(index->left());
  Object* tableName = nullptr;
  if (!qualifier) return brokenContract(__LINE__);
  if (!buildSimpleName(tableName, qualifier->value())) return false;
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  Elem* indexNode = nullptr;
  // The index must exist this time. There are no columns to walk, and the scope is opened and
  // closed around the index lookup.
  if (!openTargetScope(tableName, true, false, odbcName, qdName, table) ||
      !findIndex(index, false, odbcName, qdName, indexNode) || !closeScope())
    return false;
  Elem* target = nullptr;
  Elem* node = nullptr;
  // The name is put together again from the resolved table and the index's database name, so both
  // parts may differ from what was written.
  if (!qualifiedName(target, kPlain, nullptr, kNoTypeMask, table, indexNode) ||
      !joinWord(node, &dropKeyword, word(keywordRow("DROP")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("INDEX")), node, target))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildDropTable(Object*& result, const TokenPosition& dropKeyword,
                                  Object* baseTableName, Object* dropTableBehavior) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* name = nullptr;
  Elem* table = nullptr;
  Elem* node = nullptr;
  // Nothing in the statement refers to columns, so the table is resolved without opening a scope.
  // The same holds for DROP VIEW and REVOKE below.
  if (!toElem(baseTableName, name) ||
      !resolveTableReference(name, true, false, false, false, kWrite, odbcName, qdName, table) ||
      !joinWord(node, &dropKeyword, word(keywordRow("DROP")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("TABLE")), node, table) ||
      !joinOptional(node, dropTableBehavior))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildDropView(Object*& result, const TokenPosition& dropKeyword,
                                 Object* viewName, Object* dropViewBehavior) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* name = nullptr;
  Elem* view = nullptr;
  Elem* node = nullptr;
  // Views are looked up and checked for writing just as tables are. Apart from the word VIEW, the
  // steps are those of buildDropTable.
  if (!toElem(viewName, name) ||
      !resolveTableReference(name, true, false, false, false, kWrite, odbcName, qdName, view) ||
      !joinWord(node, &dropKeyword, word(keywordRow("DROP")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("VIEW")), node, view) ||
      !joinOptional(node, dropViewBehavior))
    return false;
  return finishStatement(result, node);
}

// ---- Privileges

bool QdODBCParser::buildGrant(Object*& result, const TokenPosition& grantKeyword,
                              Object* grantPrivileges, Object* baseTableName, Object* granteeList) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* table = nullptr;
  Elem* privileges = nullptr;
  Elem* grantees = nullptr;
  // Privileges may list columns, so they are walked while the table is in scope, and an unknown
  // column is an error. The grantees are joined as they come.
  if (!toElem(grantPrivileges, privileges) || !toElem(granteeList, grantees) ||
      !openTargetScope(baseTableName, true, false, odbcName, qdName, table) ||
      !resolveReferences(privileges, false, false, false, false) || !closeScope())
    return false;
  Elem* node = nullptr;
  // GRANT has nothing to its left and takes the privileges on its right. The following words then
  // grow the tree to GRANT ... ON t TO ...
  if (!joinWord(node, &grantKeyword, word(keywordRow("GRANT")), nullptr, privileges) ||
      !joinWord(node, nullptr, word(keywordRow("ON")), node, table) ||
      !joinWord(node, nullptr, word(keywordRow("TO")), node, grantees))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildRevoke(Object*& result, const TokenPosition& revokeKeyword,
                               Object* revokePrivileges, Object* baseTableName, Object* granteeList,
                               Object* revokeBehavior) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* name = nullptr;
  Elem* table = nullptr;
  Elem* privileges = nullptr;
  Elem* grantees = nullptr;
  Elem* node = nullptr;
  // Unlike in buildGrant, the privileges are joined without being walked.
  if (!toElem(revokePrivileges, privileges) || !toElem(granteeList, grantees) ||
      !toElem(baseTableName, name) ||
      !resolveTableReference(name, true, false, false, false, kWrite, odbcName, qdName, table) ||
      !joinWord(node, &revokeKeyword, word(keywordRow("REVOKE")), nullptr, privileges) ||
      !joinWord(node, nullptr, word(keywordRow("ON")), node, table) ||
      !joinWord(node, nullptr, word(keywordRow("FROM")), node, grantees) ||
      !joinOptional(node, revokeBehavior))
    return false;
  return finishStatement(result, node);
}

// ---- DML

bool QdODBCParser::buildInsert(Object*& result, const TokenPosition& insertKeyword,
                               Object* tableName, Object* insertColumnList, Object* insertSource,
                               Object* statementOptions) {
  ODBCTableName odbcName;
  QdTableName qdName;
  Elem* name = nullptr;
  Elem* table = nullptr;
  Elem* columns = nullptr;
  // searchOwnSchema is false here, unlike in the DDL statements. In resolveTableReference this
  // also means that a qualified target is not refused under the restricted capability, whereas
  // CREATE TABLE s.t is.
  if (!toElem(tableName, name) ||
      !resolveTableReference(name, false, false, false, false, kWrite, odbcName, qdName, table) ||
      !keepSymbolStatus(symbols()->checkHeight(0)) ||
      !keepSymbolStatus(symbols()->addTable(odbcName, qdName)))
    return false;
  // Without a column list columns stays null and no references are walked. With one, its names
  // must exist in the target table.
  if (insertColumnList && (!toElem(insertColumnList, columns) ||
                           !resolveReferences(columns, false, false, false, false)))
    return false;
  // The scope ends before the source is joined, so the target table's columns are not visible to
  // it from here.
  if (!closeScope()) return false;
  Elem* node = nullptr;
  if (!joinWord(node, &insertKeyword, word(keywordRow("INSERT")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("INTO")), node, table) ||
      !joinOptional(node, parenthesize(columns)) || !joinOptional(node, insertSource) ||
      !joinOptional(node, statementOptions))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword,
                                       Object* deleteTable, Object* whereClause,
                                       Object* statementOptions) {
  Elem* table = nullptr;
  Elem* where = nullptr;
  // The table rule has already resolved the table and opened its scope, so the height must be 1
  // and not 0. This method resolves the WHERE clause in that scope and then closes it.
  if (!toElem(deleteTable, table) || !keepSymbolStatus(symbols()->checkHeight(1))) return false;
  if (whereClause &&
      (!toElem(whereClause, where) || !resolveReferences(where, false, false, false, false)))
    return false;
  if (!closeScope()) return false;
  Elem* node = nullptr;
  if (!joinWord(node, &deleteKeyword, word(keywordRow("DELETE")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("FROM")), node, table) ||
      !joinOptional(node, where) || !joinOptional(node, statementOptions))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                                         Object* deleteTable, Object* identifier) {
  Elem* table = nullptr;
  Elem* suffix = nullptr;
  // There is no clause with columns, so the scope left open by the table rule is closed at once.
  // The cursor is looked up after that.
  if (!toElem(deleteTable, table) || !keepSymbolStatus(symbols()->checkHeight(1)) ||
      !closeScope() || !positionedCursorText(identifier, suffix))
    return false;
  Elem* node = nullptr;
  if (!joinWord(node, &deleteKeyword, word(keywordRow("DELETE")), nullptr, nullptr) ||
      !joinWord(node, nullptr, word(keywordRow("FROM")), node, table) ||
      !joinOptional(node, suffix))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword,
                                       Object* updateTable, Object* setClauseList,
                                       Object* whereClause, Object* statementOptions) {
  Elem* table = nullptr;
  Elem* set = nullptr;
  Elem* where = nullptr;
  // SET and WHERE are walked in the same scope, in the order written, and both may name only
  // columns that exist.
  if (!toElem(updateTable, table) || !toElem(setClauseList, set) ||
      !keepSymbolStatus(symbols()->checkHeight(1)) ||
      !resolveReferences(set, false, false, false, false))
    return false;
  if (whereClause &&
      (!toElem(whereClause, where) || !resolveReferences(where, false, false, false, false)))
    return false;
  if (!closeScope()) return false;
  Elem* node = nullptr;
  // The table is UPDATE's right child, since no word stands between them. SET then takes this pair
  // as its left side and the assignments as its right.
  if (!joinWord(node, &updateKeyword, word(keywordRow("UPDATE")), nullptr, table) ||
      !joinWord(node, nullptr, word(keywordRow("SET")), node, set) || !joinOptional(node, where) ||
      !joinOptional(node, statementOptions))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                                         Object* updateTable, Object* setClauseList,
                                         Object* identifier) {
  Elem* table = nullptr;
  Elem* set = nullptr;
  Elem* suffix = nullptr;
  // The assignments are resolved and the scope closed before the cursor is searched, so an error
  // in a column is reported ahead of an unknown cursor name.
  if (!toElem(updateTable, table) || !toElem(setClauseList, set) ||
      !keepSymbolStatus(symbols()->checkHeight(1)) ||
      !resolveReferences(set, false, false, false, false) || !closeScope() ||
      !positionedCursorText(identifier, suffix))
    return false;
  Elem* node = nullptr;
  if (!joinWord(node, &updateKeyword, word(keywordRow("UPDATE")), nullptr, table) ||
      !joinWord(node, nullptr, word(keywordRow("SET")), node, set) || !joinOptional(node, suffix))
    return false;
  return finishStatement(result, node);
}

// The open cursor of that name becomes the statement's positioned cursor; its own suffix
// ("WHERE CURRENT OF " and its name) ends the statement.
bool QdODBCParser::positionedCursorText(Object* cursorName, Elem*& suffix) {
  auto* name = dynamic_cast<Text*>(cursorName);
  if (!name || !capsule()) return brokenContract(__LINE__);
  Cursor* cursor = nullptr;
  Status* found = capsule()->findCursorByName(name, &cursor);
  if (!cursor) {
    // A real failure of the search is passed on with its own status. An unknown name, or a status
    // below failure severity, gives the refusal below instead, which points at the name in the
    // statement.
    if (found && found->code() != kCursorNotFound && found->severity() >= kFailureSeverity) {
      // keepStatus takes over a reference, and the status from the search is not ours to give
      // away, so one is added first.
      found->addRef();
      return keepStatus(found);
    }
    return refuseAtObject(kCursorNotFound, kCursorNotFoundText, cursorName);
  }
  Text* text = nullptr;
  Status* made = cursor->positionedSuffix(&text);
  // The text goes to the pool before the status is checked, so neither of the following returns
  // has to release it.
  keepInPool(text);
  if (!keepStatus(made)) return false;
  if (!checkAllocated(text)) return false;
  // Set once the suffix text is at hand, so a cursor that cannot supply one is not recorded as the
  // statement's cursor.
  namedCursor = cursor;
  return makeElem(suffix, kPlain, nullptr, kNoTypeMask, text, nullptr, nullptr, TreeNode::kBlank,
                  nullptr, nullptr, nullptr);
}

// ---- Index names

// The index name (i, t.i or o.t.i) is split like a table name; its last part is looked up among
// the indexes of the statement's table.
bool QdODBCParser::findIndex(TreeNode* indexName, bool mayBeAbsent, const ODBCTableName& table,
                             const QdTableName& qdTable, Elem*& node) {
  ODBCTableName split;
  if (!splitTableName(indexName, split)) return false;
  // The table comes from the statement's resolved target. A qualifier in the index name itself is
  // not used for the search.
  return lookupIndexName(table.tbl, split.tbl, positionOf(split.tbl), mayBeAbsent, qdTable, node);
}

bool QdODBCParser::lookupIndexName(Text* tableName, Text* indexName, const TokenPosition* at,
                                   bool mayBeAbsent, const QdTableName& qdTable, Elem*& node) {
  if (!indexName || !qdDictionary()) return brokenContract(__LINE__);
  bool found = false;
  Text* dbName = nullptr;
  Status* looked =
      qdDictionary()->findIndex(tableName, indexName, &found, &dbName, qdTable.indexMap);
  keepInPool(dbName);
  if (!keepStatus(looked)) return false;
  // An index reported as found but without a database name is handled like a missing one. For
  // CREATE INDEX the written name then goes into the statement. One that already exists is not
  // refused here and appears under its database name.
  if (!found || !dbName) {
    if (!mayBeAbsent) {
      // A name without a position still needs one for the message, so an empty position stands in
      // for it.
      static const TokenPosition nowhere{};
      keepStatus(
          positionedDictionaryError(kNonexistentIndex, kNonexistentIndexText, at ? *at : nowhere));
      return false;
    }
    dbName = indexName;
  }
  return dictionaryName(node, kPlain, at, kNoTypeMask, dbName, nullptr, nullptr, nullptr, nullptr);
}

// ---- Escapes

bool QdODBCParser::buildNative(Object*& result, const TokenPosition& /*at*/, Object* operand) {
  // The operand becomes the value of a single node and is written as it stands: no names are
  // looked up and no scope is opened.
  auto* text = dynamic_cast<Datum*>(operand);
  Elem* node = nullptr;
  if (!text) return brokenContract(__LINE__);
  if (!makeElem(node, kPlain, positionOf(operand), kNoTypeMask, text, nullptr, nullptr,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  return finishStatement(result, node);
}

bool QdODBCParser::buildEscapeStatement(Object*& result, const TokenPosition& at, Object* operand) {
  Elem* node = nullptr;
  if (!toElem(operand, node)) return false;
  // The root takes the position passed in, replacing the one its own rule gave it, so that errors
  // about the statement point there.
  node->setPosition(at);
  return finishStatement(result, node);
}

// ---- SELECT and the set operator INTERSECT

bool QdODBCParser::buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                               Object* orderByClause, Object* forUpdateClause,
                               Object* statementOptions) {
  // FOR UPDATE alone decides the kind; ORDER BY and the options do not affect it. It is set before
  // the pieces are joined, so it has a value even when the method fails.
  kind = forUpdateClause ? 17 : 15;
  Elem* node = nullptr;
  // The clauses are joined in the order the database expects them, and a null one is skipped. No
  // scope is opened or closed here.
  if (!toElem(selectQueryExpression, node) || !joinOptional(node, orderByClause) ||
      !joinOptional(node, forUpdateClause) || !joinOptional(node, statementOptions))
    return false;
  return finishStatement(result, node);
}

// The three INTERSECT rules differ in their operands' grammar but not in what they build, so they
// share one body.
bool QdODBCParser::buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                       Object* queryExpression, Object* querySpecification) {
  return intersect(result, intersectKeyword, queryExpression, querySpecification);
}

bool QdODBCParser::buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                        Object* selectQueryExpression,
                                        Object* selectQuerySpecification) {
  return intersect(result, intersectKeyword, selectQueryExpression, selectQuerySpecification);
}

bool QdODBCParser::buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                          Object* subqueryExpression,
                                          Object* subquerySpecification) {
  return intersect(result, intersectKeyword, subqueryExpression, subquerySpecification);
}

bool QdODBCParser::intersect(Object*& result, const TokenPosition& at, Object* left,
                             Object* right) {
  // The capability is tested before the compliance, so with both options set the statement is
  // refused as not capable. Both refusals point at the INTERSECT keyword.
  if (options() & kRestrictedCapability) return refuseAt(kNotCapable, kNotCapableText, at);
  if (options() & kOdbcCompliance) return refuseAt(kNotCompliant, kNotCompliantText, at);
  Elem* a = nullptr;
  Elem* b = nullptr;
  Elem* node = nullptr;
  // The node takes the position of its left operand, where the whole expression begins.
  if (!toElem(left, a) || !toElem(right, b) ||
      !makeElem(node, kSetOperator, positionOf(a), kNoTypeMask, word(keywordRow("INTERSECT")), a, b,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  // The result is a plain element and not a text tree, because the expression still has to be
  // joined into a larger statement. buildSelect, for one, converts it with toElem.
  result = node;
  return true;
}

// ---- The second tree, never built

bool QdODBCParser::buildNoSecondTree3(Object*& result, const TokenPosition&, Object*, Object*) {
  // Null together with true says that there is no tree and that this is no error. The variants
  // below do the same and differ just in the arguments they ignore.
  result = nullptr;
  return true;
}

bool QdODBCParser::buildNoSecondTree4(Object*& result, const TokenPosition&, Object*, Object*,
                                      Object*) {
  result = nullptr;
  return true;
}

// This overload serves rules that pass no keyword position, with four pieces in its place.
bool QdODBCParser::buildNoSecondTree4(Object*& result, Object*, Object*, Object*, Object*) {
  result = nullptr;
  return true;
}

bool QdODBCParser::buildNoSecondTree5(Object*& result, const TokenPosition&, Object*, Object*,
                                      Object*, Object*) {
  result = nullptr;
  return true;
}
