// The translator's hooks of the DDL pieces: column definitions with their defaults and
// constraints, table constraints, data types mapped through the type-information table, column
// and index lists, the ALTER TABLE actions and the drop behaviours. A file of its own so that the
// pieces of table definitions are kept apart from the statements that assemble them.
#include "sqlparse/keywords.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "translate/odbcqd.h"
#include "translate/qdsymtbl.h"
#include "value/text.h"

namespace {

// Builds the tree nodes for the pieces of table definitions. The hooks take operands that are
// already built, link them as left and right children of new nodes, and assign result after the
// last step that can fail. Constraint words such as NOT NULL leave no node: they set bits in
// constraintFlags, which buildColumnDefinition takes and clears, so a column's constraint hooks
// must run before its definition hook. columnCount, firstColumnFlags and primaryKeyDeclared carry
// what was learned on to the statement. Tables named in REFERENCES pass through the symbol table,
// and bare type words through mappedTypeName.
constexpr uint32_t kNoType = 0x1;

// The column-constraint bits of the column being defined.
constexpr uint32_t kPrimaryKeyFlag = 1;
// The flags are separate bits because one column may declare several constraints: UNIQUE with NOT
// NULL gives 2 | 4 = 6.
constexpr uint32_t kUniqueFlag = 2;
constexpr uint32_t kNotNullFlag = 4;

// Returns a reference, so callers can take the address of the keyword's text, as is done for NOT
// below.
Text& word(size_t row) { return ODBCLexer::keyword(row); }

}  // namespace

// ---- Names

bool QdODBCParser::buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                               Object* identifier2) {
  // The qualified name binds the call to this class's version, even if a derived class overrides a
  // virtual one.
  return QdODBCParser::buildNameWithOwner(result, identifier1, identifier2);
}

bool QdODBCParser::buildColumnNameListHead(Object*& result, Object* userDefinedName) {
  TokenText* name = asToken(userDefinedName);
  // An operand that is not a token ends the hook here, before any node is made; the other hooks
  // that need a name or a number make the same test.
  if (!name) return brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!identifierElem(node, kColumnReference, &name->position(), kNoType, name, nullptr, nullptr,
                      nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// The list grows on its left: for a, b, c the node of "a, b" comes in as columnNameList and c is
// joined to it. The new item is built by the head hook, so first and later names get the same kind
// of node.
bool QdODBCParser::buildColumnNameList(Object*& result, Object* columnNameList,
                                       Object* userDefinedName) {
  Object* item = nullptr;
  Elem* node = nullptr;
  if (!QdODBCParser::buildColumnNameListHead(item, userDefinedName) ||
      !commaJoin(node, columnNameList, asElem(item)))
    return false;
  result = node;
  return true;
}

// ---- Column definitions

// The constraints a later column declared with words: NOT NULL after its other constraints, then
// PRIMARY KEY or UNIQUE, so that a key column is always also NOT NULL.
static bool appendDeclaredConstraints(QdODBCParser& parser, Elem*& constraints, uint32_t flags) {
  Elem* nullWord = nullptr;
  Elem* node = nullptr;
  // NOT NULL is added whatever the flags are, so UNIQUE alone (2) gives NOT NULL UNIQUE. Earlier
  // constraint text, such as a CHECK, becomes the left child and lends its position and type mask;
  // without any, the node has no position and kNoType.
  if (!parser.wordElem(nullWord, nullptr, word(keywordRow("NULL"))) ||
      !parser.makeKeywordElem(node, constraints ? &constraints->position() : nullptr,
                              constraints ? constraints->typeMask() : kNoType,
                              &word(keywordRow("NOT")), constraints, nullWord))
    return false;
  // What was built so far becomes the left child of the new word, which puts the key words last:
  // flags 5 give NOT NULL PRIMARY KEY. The branches exclude each other, so with both key bits set
  // only PRIMARY KEY is written.
  if (flags & kPrimaryKeyFlag) {
    Elem* key = nullptr;
    Elem* primary = nullptr;
    if (!parser.wordElem(key, nullptr, word(keywordRow("KEY"))) ||
        !parser.wordElem(primary, nullptr, word(keywordRow("PRIMARY")), node, key))
      return false;
    node = primary;
  } else if (flags & kUniqueFlag) {
    Elem* unique = nullptr;
    if (!parser.wordElem(unique, nullptr, word(keywordRow("UNIQUE")), node)) return false;
    node = unique;
  }
  // The parameter is both input and output, and it is replaced only here, so a failure above
  // leaves the caller's list as it was.
  constraints = node;
  return true;
}

// The first column's constraint words are left to CREATE TABLE, which may also make it the key.
bool QdODBCParser::buildColumnDefinition(Object*& result, Object* userDefinedName,
                                         Object* dataType, Object* defaultClause,
                                         Object* columnConstraintList) {
  TokenText* name = asToken(userDefinedName);
  if (!name) return brokenContract(__LINE__);
  Elem* constraints = asElem(columnConstraintList);
  // The count before the increment tells the first column (0) from later ones.
  const int32_t earlier = columnCount++;
  // The flags are taken and cleared before anything else is built; otherwise the bits of this
  // column would also apply to the next one.
  const uint32_t flags = constraintFlags;
  constraintFlags = 0;
  // For "a INT NOT NULL, b INT UNIQUE", column a only stores 4 in firstColumnFlags and gets no
  // words, while column b has flags 2 and gets NOT NULL UNIQUE. A later column without flags keeps
  // its constraint list unchanged, which may be null.
  if (earlier == 0) {
    firstColumnFlags = flags;
  } else if (flags & (kPrimaryKeyFlag | kUniqueFlag | kNotNullFlag)) {
    if (!appendDeclaredConstraints(*this, constraints, flags)) return false;
  }
  Elem* node = nullptr;
  // The data type is the right child of the column name, so it is written directly after it.
  if (!identifierElem(node, kColumnReference, &name->position(), kNoType, name, nullptr,
                      asElem(dataType), nullptr, nullptr))
    return false;
  // The order of this list is the order of the text: name and type, then the default, then the
  // constraints. A part that is absent is null and skipped, and each join takes the previous node
  // as its left child.
  for (Elem* part : {asElem(defaultClause), constraints}) {
    if (!part) continue;
    Elem* joined = nullptr;
    if (!makePlainElem(joined, kPlain, &name->position(), kNoType, node, part)) return false;
    node = joined;
  }
  result = node;
  return true;
}

// A constraint word adds a flag and no text, so the list keeps what it had.
bool QdODBCParser::buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                             Object* operand) {
  Elem* list = asElem(columnConstraintList);
  Elem* added = asElem(operand);
  // A null on either side stands for constraints that only set flags. NOT NULL followed by a CHECK
  // gives the CHECK alone, a CHECK followed by UNIQUE keeps the CHECK, and two flag words give
  // null, which buildColumnDefinition accepts.
  if (!list || !added) {
    result = added ? added : list;
    return true;
  }
  Elem* node = nullptr;
  if (!makePlainElem(node, kPlain, &list->position(), kNoType, list, added)) return false;
  result = node;
  return true;
}

// The null result tells buildColumnConstraintList that there is no text to join. Repeating the
// word changes nothing, since the bit is set with OR.
bool QdODBCParser::buildColumnNotNull(Object*& result, const TokenPosition& /*notKeyword*/) {
  constraintFlags |= kNotNullFlag;
  result = nullptr;
  return true;
}

bool QdODBCParser::buildColumnUnique(Object*& result, const TokenPosition& /*uniqueKeyword*/) {
  constraintFlags |= kUniqueFlag;
  result = nullptr;
  return true;
}

bool QdODBCParser::buildColumnPrimaryKey(Object*& result, const TokenPosition& /*primaryKeyword*/) {
  constraintFlags |= kPrimaryKeyFlag;
  // This records the key for the statement as a whole, while the bit above belongs to the current
  // column and is cleared with it. buildPrimaryKeyConstraint sets the same member.
  primaryKeyDeclared = true;
  result = nullptr;
  return true;
}

// A referenced table is read, resolved in a level of its own, and its columns there.
static bool resolveReferencedTable(QdODBCParser& parser, Object* tableName, Object* columns,
                                   Elem*& table) {
  ODBCTableName odbcName;
  QdTableName qdName;
  QdSymbolTable& symbols = *parser.symbols();
  // The order of this chain matters: the table must be added before the columns are resolved,
  // since they are looked up against it, and the scope may be popped only after that. Each step
  // runs only if the one before it succeeded.
  return parser.resolveTableReference(QdODBCParser::asElem(tableName), false, false, false, false,
                                      QdODBCParser::kRead, odbcName, qdName, table) &&
         parser.keepStatus(symbols.checkHeight(0)) &&
         parser.keepStatus(symbols.addTable(odbcName, qdName)) &&
         parser.resolveReferences(QdODBCParser::asElem(columns), false, false, false, false) &&
         parser.keepStatus(symbols.popScope());
}

bool QdODBCParser::buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                                         Object* referencedTableName, Object* parenthesized) {
  Elem* table = nullptr;
  Elem* references = nullptr;
  Elem* node = nullptr;
  // Resolving comes first because it also produces the table node that REFERENCES takes as its
  // right child. The column list is then joined behind it, giving REFERENCES t (c); it is joined
  // as it comes, with no call to parenthesize.
  if (!resolveReferencedTable(*this, referencedTableName, parenthesized, table) ||
      !wordElem(references, &referencesKeyword, word(keywordRow("REFERENCES")), nullptr, table) ||
      !makePlainElem(node, kPlain, &referencesKeyword, kNoType, references,
                     asElem(parenthesized)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                                        Object* searchCondition) {
  Elem* node = nullptr;
  // The condition gets its parentheses here, unlike the column list of REFERENCES.
  if (!wordElem(node, &checkKeyword, word(keywordRow("CHECK")), nullptr,
                parenthesize(asElem(searchCondition))))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                                       Object* signedLiteral) {
  Elem* node = nullptr;
  if (!wordElem(node, &defaultKeyword, word(keywordRow("DEFAULT")), nullptr,
                asElem(signedLiteral)))
    return false;
  result = node;
  return true;
}

// DEFAULT followed by one more word: NULL or USER.
static bool defaultWord(QdODBCParser& parser, Object*& result, const TokenPosition& at,
                        Text& value) {
  // The value word has no position of its own; the DEFAULT node above it carries the position of
  // the clause.
  Elem* valueWord = nullptr;
  Elem* node = nullptr;
  if (!parser.wordElem(valueWord, nullptr, value) ||
      !parser.wordElem(node, &at, word(keywordRow("DEFAULT")), nullptr, valueWord))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) {
  return defaultWord(*this, result, defaultKeyword, word(keywordRow("NULL")));
}

bool QdODBCParser::buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) {
  return defaultWord(*this, result, defaultKeyword, word(keywordRow("USER")));
}

// ---- Table constraints

bool QdODBCParser::buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                                         Object* columnNameList) {
  Elem* node = nullptr;
  if (!wordElem(node, &uniqueKeyword, word(keywordRow("UNIQUE")), nullptr,
                parenthesize(asElem(columnNameList))))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildPrimaryKeyConstraint(Object*& result, const TokenPosition& primaryKeyword,
                                             Object* columnNameList) {
  // A key declared as a table constraint sets the same member as one declared on a column, but
  // touches no column flags.
  primaryKeyDeclared = true;
  Elem* primary = nullptr;
  Elem* node = nullptr;
  // PRIMARY is the left child of KEY and the list its right child, which reads PRIMARY KEY (a, b).
  // Both words carry the position of PRIMARY.
  if (!wordElem(primary, &primaryKeyword, word(keywordRow("PRIMARY"))) ||
      !wordElem(node, &primaryKeyword, word(keywordRow("KEY")), primary,
                parenthesize(asElem(columnNameList))))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildForeignKeyConstraint(Object*& result, const TokenPosition& foreignKeyword,
                                             Object* parenthesized1, Object* referencedTableName,
                                             Object* parenthesized2) {
  Elem* table = nullptr;
  Elem* foreign = nullptr;
  Elem* key = nullptr;
  Elem* references = nullptr;
  Elem* node = nullptr;
  // The nodes nest to the left: FOREIGN is the left child of KEY, that node is the left child of
  // REFERENCES, and the referenced columns are joined last, giving FOREIGN KEY (a) REFERENCES t
  // (b). Only the second list is resolved against the referenced table; the first is joined
  // without being resolved here.
  if (!resolveReferencedTable(*this, referencedTableName, parenthesized2, table) ||
      !wordElem(foreign, &foreignKeyword, word(keywordRow("FOREIGN"))) ||
      !wordElem(key, nullptr, word(keywordRow("KEY")), foreign, asElem(parenthesized1)) ||
      !wordElem(references, nullptr, word(keywordRow("REFERENCES")), key, table) ||
      !makePlainElem(node, kPlain, &foreignKeyword, kNoType, references, asElem(parenthesized2)))
    return false;
  result = node;
  return true;
}

// ---- Data types

namespace {

// A type word not written in quotes is written in capitals.
TokenText* typeWord(Object* operand) {
  TokenText* token = QdODBCParser::asToken(operand);
  // The token itself is changed, so both the mapping lookup and the node see the capitals: varchar
  // becomes VARCHAR, while a quoted name keeps its case. A null token is passed on for the caller
  // to report.
  if (token && !token->isQuoted()) token->toUpper();
  return token;
}

}  // namespace

// The type's own word: a keyword node, or a quoted name when the client wrote it in double quotes.
static bool typeNameNode(QdODBCParser& parser, Elem*& out, TokenText* token, Elem* right) {
  // Only double quotes lead to writtenName; a bare word, or one in another kind of quote, becomes
  // a word node. The right child is the parenthesized length or scale, or null.
  if (token->quoteChar() == '"')
    return parser.writtenName(out, QdODBCParser::kPlain, &token->position(), kNoType, token,
                              right);
  return parser.wordElem(out, &token->position(), *token, nullptr, right);
}

bool QdODBCParser::buildDataTypeWord(Object*& result, Object* operand) {
  TokenText* token = typeWord(operand);
  if (!token) return brokenContract(__LINE__);
  Elem* node = nullptr;
  // Mapping is skipped for quoted names and when kUnmappedTypes is set; the word is then written
  // as typeWord left it.
  if (!(options() & kUnmappedTypes) && !token->isQuoted()) {
    Text* mapped = nullptr;
    // A false return is a failure and ends the hook. Having no mapping is not a failure: mapped
    // then stays null and the word falls through to typeNameNode below.
    if (!mappedTypeName(*token, mapped)) return false;
    if (mapped) {
      // The mapped name replaces the client's word but keeps its position.
      if (!makeElem(node, kPlain, &token->position(), kNoType, mapped, nullptr, nullptr,
                    TreeNode::kBlank, nullptr, nullptr, nullptr))
        return false;
      result = node;
      return true;
    }
  }
  if (!typeNameNode(*this, node, token, nullptr)) return false;
  result = node;
  return true;
}

// A number inside a type's parentheses: a literal without position.
static bool typeNumber(QdODBCParser& parser, Elem*& out, Object* operand) {
  TokenText* number = QdODBCParser::asToken(operand);
  if (!number) return parser.brokenContract(__LINE__);
  return parser.makeElem(out, QdODBCParser::kPlain, nullptr, kNoType, number, nullptr, nullptr,
                         TreeNode::kBlank, nullptr, nullptr, nullptr);
}

// A type written with a length or a scale keeps its name: WORD ( n ), WORD ( p, s ).
bool QdODBCParser::buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                               Object* integerLiteral) {
  TokenText* token = typeWord(identifier);
  if (!token) return brokenContract(__LINE__);
  Elem* length = nullptr;
  Elem* node = nullptr;
  // The number must be built first, since parenthesize reads length; the left-to-right evaluation
  // of || guarantees this. mappedTypeName is not consulted, so varchar(20) becomes VARCHAR (20)
  // even where the bare word would be mapped.
  if (!typeNumber(*this, length, integerLiteral) ||
      !typeNameNode(*this, node, token, parenthesize(length)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDataTypeWordWithScale(Object*& result, Object* identifier,
                                              Object* integerLiteral, Object* operand) {
  TokenText* token = typeWord(identifier);
  if (!token) return brokenContract(__LINE__);
  Elem* precision = nullptr;
  Elem* scale = nullptr;
  Elem* list = nullptr;
  Elem* node = nullptr;
  // For decimal(10, 2) the two numbers are built first, then joined as "10, 2", then put in
  // parentheses to the right of DECIMAL. Each step uses the node made by the one before, so the
  // order cannot change.
  if (!typeNumber(*this, precision, integerLiteral) || !typeNumber(*this, scale, operand) ||
      !commaJoin(list, precision, scale) ||
      !typeNameNode(*this, node, token, parenthesize(list)))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDataTypeWords(Object*& result, Object* dataTypeWords,
                                      Object* dataTypeWord) {
  Elem* node = nullptr;
  // The words of a type are joined as a kList node without a position, not with commaJoin, which
  // would put commas between them.
  if (!makePlainElem(node, kList, nullptr, kNoType, asElem(dataTypeWords), asElem(dataTypeWord)))
    return false;
  result = node;
  return true;
}

// ---- Index columns and options

// A column name with what follows it on its right: its ordering, or its data type.
static bool namedColumn(QdODBCParser& parser, Elem*& out, Object* userDefinedName,
                        Object* following, bool positioned) {
  TokenText* name = QdODBCParser::asToken(userDefinedName);
  if (!name) return parser.brokenContract(__LINE__);
  // A null position is passed for items that are added to an existing list; a column that stands
  // first or alone carries the position of its name. A null following operand leaves the right
  // child empty.
  return parser.identifierElem(out, QdODBCParser::kColumnReference,
                               positioned ? &name->position() : nullptr, kNoType, name, nullptr,
                               QdODBCParser::asElem(following), nullptr, nullptr);
}

bool QdODBCParser::buildIndexColumn(Object*& result, Object* userDefinedName,
                                    Object* indexColumnOrder) {
  Elem* node = nullptr;
  if (!namedColumn(*this, node, userDefinedName, indexColumnOrder, true)) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildIndexColumnList(Object*& result, Object* indexColumnList,
                                        Object* userDefinedName, Object* indexColumnOrder) {
  Elem* item = nullptr;
  Elem* node = nullptr;
  // The new item is built without a position, in contrast to buildIndexColumn.
  if (!namedColumn(*this, item, userDefinedName, indexColumnOrder, false) ||
      !commaJoin(node, indexColumnList, item))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &uniqueKeyword, word(keywordRow("UNIQUE")))) return false;
  result = node;
  return true;
}

// ---- ALTER TABLE actions

bool QdODBCParser::buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) {
  // The data type takes the place of the ordering as the name's right child, so the index hook
  // serves unchanged.
  return QdODBCParser::buildIndexColumn(result, userDefinedName, dataType);
}

// The restricted database adds one column per ALTER TABLE.
bool QdODBCParser::buildAddedColumnList(Object*& result, Object* addedColumnList,
                                        const TokenPosition& comma, Object* userDefinedName,
                                        Object* dataType) {
  // The test comes before any node is built, and the refusal is placed at the comma, the token
  // that turns one added column into two.
  if (options() & kRestrictedCapability) return refuseAt(kNotCapable, kNotCapableText, comma);
  Elem* item = nullptr;
  Elem* node = nullptr;
  if (!namedColumn(*this, item, userDefinedName, dataType, false) ||
      !commaJoin(node, addedColumnList, item))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAddColumn(Object*& result, const TokenPosition& addKeyword,
                                  Object* userDefinedName, Object* dataType) {
  TokenText* name = asToken(userDefinedName);
  if (!name) return brokenContract(__LINE__);
  Elem* column = nullptr;
  Elem* node = nullptr;
  // The single column goes through dictionaryName, where the columns of an added list go through
  // identifierElem. It is written without parentheses: ADD c type.
  if (!dictionaryName(column, kColumnReference, &name->position(), kNoType, name, nullptr,
                      asElem(dataType), nullptr, nullptr) ||
      !wordElem(node, &addKeyword, word(keywordRow("ADD")), nullptr, column))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                                   Object* addedColumnList) {
  Elem* node = nullptr;
  // The list form is enclosed in parentheses: ADD (a type, b type).
  if (!wordElem(node, &addKeyword, word(keywordRow("ADD")), nullptr,
                parenthesize(asElem(addedColumnList))))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDropColumn(Object*& result, const TokenPosition& dropKeyword,
                                   Object* userDefinedName, Object* dropColumnBehavior) {
  Elem* column = nullptr;
  Elem* node = nullptr;
  if (!namedColumn(*this, column, userDefinedName, nullptr, true) ||
      !wordElem(node, &dropKeyword, word(keywordRow("DROP")), nullptr, column))
    return false;
  // The behaviour is optional. Without one the result is DROP c; with one it is joined behind that
  // node, as in DROP c CASCADE, at the position of DROP.
  if (Elem* behavior = asElem(dropColumnBehavior)) {
    Elem* joined = nullptr;
    if (!makePlainElem(joined, kPlain, &dropKeyword, kNoType, node, behavior)) return false;
    node = joined;
  }
  result = node;
  return true;
}

// ---- Drop behaviours

bool QdODBCParser::buildCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  // The options are not tested here, whereas the REVOKE hook for the same word refuses it under
  // kRestrictedCapability.
  Elem* node = nullptr;
  if (!wordElem(node, &cascadeKeyword, word(keywordRow("CASCADE")))) return false;
  result = node;
  return true;
}

bool QdODBCParser::buildRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  Elem* node = nullptr;
  if (!wordElem(node, &restrictKeyword, word(keywordRow("RESTRICT")))) return false;
  result = node;
  return true;
}

// DROP TABLE and DROP VIEW without a behaviour take the views built on them along.
bool QdODBCParser::buildDefaultDropBehavior(Object*& result) {
  Elem* node = nullptr;
  // The client wrote no such word, so the node gets a null position.
  if (!wordElem(node, nullptr, word(keywordRow("CASCADE")))) return false;
  result = node;
  return true;
}
