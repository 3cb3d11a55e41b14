// The translator's output step (rendering capped at the longest text, the information table),
// the reference walk that resolves column references against the symbol table, and the
// result-column description of a SELECT. Apart from the builders because these are the walks
// over finished trees.
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "object/modulestatus.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "table/table.h"
#include "translate/nodecasts.h"
#include "translate/odbcqd.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr uint32_t kTruncatedFailure = 0x4002000A;
constexpr int32_t kDescriptionColumns = 4;
constexpr int32_t kDescriptionRows = 64;

// Table operations hand out statuses they keep themselves; a reference of our own lets them go
// through keepStatus like any other.
Status* shared(Status* status) {
  if (status) status->addRef();
  return status;
}

TreeNode* leftmost(TreeNode* node) {
  while (node->left()) node = node->left();
  return node;
}

TreeNode* rightmost(TreeNode* node) {
  while (node->right()) node = node->right();
  return node;
}

// Nodes reached twice in one walk: RIGHT and INSERT put an argument into the tree twice, so a
// walk that resolves or searches must look at a shared subtree only once. A node held by one
// parent and the pool has two references; only one with more can be met again.
class SharedNodes {
 public:
  bool seenBefore(TreeNode* node) {
    if (node->refCount() <= 2) return false;
    return !seen_.insert(node).second;
  }

 private:
  std::unordered_set<TreeNode*> seen_;
};

}  // namespace

// ---- Rendering and the output step

bool QdODBCParser::renderCapped(TreeNode* root, Text* output) {
  if (!root) return true;
  Status* slot = nullptr;
  TreeNode* stop = root->render(&slot, output, 3);
  const int32_t severity = severityOf(slot);
  if (slot) slot->release();
  if (severity >= kFailureSeverity) return keepStatus(shared(output->getStatus()));
  if (severity == 3) {
    keepStatus(ErrorStatus::create(kTruncatedFailure, false, "DATUMERR", "Text truncated."));
    return false;
  }
  if (stop) {
    errorAtToken(kInsufficientMemory, "($01$)Insufficient memory (parser).");
    return false;
  }
  return true;
}

Status* QdODBCParser::output(Cursor*& positionedCursor, int32_t& kind, Table*& statementInfo,
                             Text*& translatedText, Text** secondText) {
  positionedCursor = nullptr;
  kind = -1;
  statementInfo = nullptr;
  translatedText = nullptr;
  if (secondText) *secondText = nullptr;
  if (severityOf(status()) >= kFailureSeverity) return status();

  auto info = Ref<Table>::adopt(new Table(1, 3));
  if (!checkNewDatum(info.get())) return status();
  if (!keepStatus(shared(info->setCell(0, 0, parameterCount)))) return status();
  auto deferred = Ref<Number>::adopt(new Number(int32_t{0}));
  if (!checkNewDatum(deferred.get())) return status();
  if (deferredStatus) deferred->setStatus(deferredStatus);
  if (!keepStatus(shared(info->setCell(0, 1, deferred.get())))) return status();
  Datum* description = resultDescription ? static_cast<Datum*>(resultDescription) : &nilDatum();
  if (!keepStatus(shared(info->setCell(0, 2, description)))) return status();

  const uint64_t room = 2ull * (statementText() ? statementText()->getLength() : 0);
  auto text = Ref<Text>::adopt(new Text(static_cast<uint32_t>(
      std::clamp<uint64_t>(room, Text::kInlineCapacity + 1, Text::kTextCap))));
  if (!checkNewDatum(text.get())) return status();
  Tree* tree = resultTree();
  if (!renderCapped(tree ? tree->root() : nullptr, text.get())) return status();
  // No statement form builds a second tree: the second text is the first.
  if (secondText) *secondText = Ref<Text>::share(text.get()).leak();
  translatedText = text.leak();
  kind = statementKind();
  positionedCursor = namedCursor;
  statementInfo = info.leak();
  return status();
}

// ---- Searching a tree

namespace {

// A pre-order search that looks at a shared subtree once, on an explicit stack.
template <class Match>
TreeNode* firstNode(TreeNode* tree, Match match) {
  if (!tree) return nullptr;
  SharedNodes shared;
  std::vector<TreeNode*> pending{tree};
  while (!pending.empty()) {
    TreeNode* node = pending.back();
    pending.pop_back();
    if (shared.seenBefore(node)) continue;
    if (match(node)) return node;
    if (node->right()) pending.push_back(node->right());
    if (node->left()) pending.push_back(node->left());
  }
  return nullptr;
}

}  // namespace

bool QdODBCParser::findValue(TreeNode* tree, const Object* value) {
  return firstNode(tree, [value](TreeNode* node) { return node->value() == value; }) != nullptr;
}

Elem* QdODBCParser::findKind(TreeNode* tree, uint32_t kindMask) {
  return asElem(firstNode(tree, [kindMask](TreeNode* node) {
    const Elem* elem = asElem(node);
    return elem && (kindMask & (uint32_t{1} << (static_cast<uint32_t>(elem->kind()) % 32)));
  }));
}

// ---- The reference walk

namespace {

bool isReference(const Elem* node) {
  return node && (node->kind() == QdODBCParser::kColumnReference ||
                  node->kind() == QdODBCParser::kTableStar);
}

}  // namespace

// One pre-order pass over the clause: each reference is resolved where it is met and its
// subtree is not entered; a subtree that an earlier walk of the statement resolved whole (an
// ON condition, a subquery) holds no reference any more and is passed over without a look.
bool QdODBCParser::resolveReferences(TreeNode* tree, bool notFoundOk, bool qualify,
                                     bool searchAliases, bool inCursorSpec) {
  if (!tree) {
    setStatus(&invalidArgumentStatus3());
    return false;
  }
  if (notFoundOk && qualify) return brokenContract(__LINE__);
  SharedNodes shared;
  std::vector<TreeNode*>& pending = walkStack_;
  pending.assign(1, tree);
  bool resolved = true;
  while (resolved && !pending.empty()) {
    TreeNode* node = pending.back();
    pending.pop_back();
    if (shared.seenBefore(node) || resolvedBlock(node)) continue;
    Elem* elem = nodecast::elem(node);
    if (isReference(elem)) {
      resolved = resolveOne(elem, notFoundOk, qualify, searchAliases, inCursorSpec);
      continue;
    }
    if (node->right()) pending.push_back(node->right());
    if (node->left()) pending.push_back(node->left());
  }
  const bool succeeded = severityOf(status()) < kFailureSeverity;
  if (succeeded && resolved) resolvedBlocks_.insert(tree);
  return succeeded;
}

bool QdODBCParser::resolvedBlock(TreeNode* node) const {
  return !resolvedBlocks_.empty() && resolvedBlocks_.count(node) != 0;
}

bool QdODBCParser::splitColumnReference(Elem* node, ODBCTableName& qualifier, Text*& column,
                                        TokenPosition& position) {
  qualifier = ODBCTableName{};
  column = nullptr;
  position = node->position();
  if (node->value() == &ODBCLexer::dotSym()) {
    if (!node->right()) return brokenContract(__LINE__);
    if (!splitTableName(node->left(), qualifier)) return false;
    column = nodecast::text(node->right()->value());
  } else {
    column = nodecast::text(node->value());
  }
  if (const auto* token = nodecast::token(column)) position = token->position();
  return column != nullptr || brokenContract(__LINE__);
}

bool QdODBCParser::resolveOne(Elem* node, bool notFoundOk, bool qualify, bool searchAliases,
                              bool inCursorSpec) {
  const bool isStar = node->kind() == kTableStar;
  if (isStar && (!qualify || notFoundOk || inCursorSpec)) return brokenContract(__LINE__);
  ODBCTableName qualifier;
  Text* column = nullptr;
  TokenPosition position{};
  if (!splitColumnReference(node, qualifier, column, position)) return false;
  const bool wasQualified = qualifier.tbl != nullptr;

  bool isAlias = false;
  QdTableName matched;
  Text* qdCol = nullptr;
  if (!keepStatus(symbolTable->resolveColumn(qualifier, isStar ? &ODBCLexer::starSym() : column,
                                             position, notFoundOk, searchAliases, inCursorSpec,
                                             isStar, isAlias, matched, qdCol)))
    return false;
  for (Text* name : {matched.qual, matched.table, matched.name2, matched.name3, qdCol})
    keepInPool(name);
  node->setKind(kPlain);

  Elem* piece = nullptr;
  const bool bare = isStar || (qdCol && qdCol->isEqual(constantAssocRow()));
  if (bare
          ? !makeKeywordElem(piece, &position, 1, qdCol, nullptr, nullptr)
          : !dictionaryName(piece, kPlain, &position, 1, qdCol, nullptr, nullptr, nullptr, nullptr))
    return false;

  if (!qualify || isAlias) {
    piece->value()->addRef();
    node->setValue(piece->value());
    node->setTextBefore(piece->textBefore());
    node->setTextAfter(piece->textAfter());
    if (wasQualified) {
      node->setLeft(nullptr);
      node->setRight(nullptr);
    }
    return true;
  }

  Elem* table = nullptr;
  if (!makeTableNameElem(table, matched, nullptr, &position, false, nullptr)) return false;
  dropLeadingBlank(piece);
  if (!wasQualified) {
    if (TreeNode* left = node->left()) {
      left->addRef();
      leftmost(table)->setLeft(left);
    }
    if (TreeNode* right = node->right()) {
      right->addRef();
      rightmost(piece)->setRight(right);
    }
    node->setTextBefore(nullptr);
  }
  ODBCLexer::dotSym().addRef();
  node->setValue(&ODBCLexer::dotSym());
  table->addRef();
  node->setLeft(table);
  piece->addRef();
  node->setRight(piece);
  return true;
}

// ---- The result-column description

namespace {

struct DescriptionWalk {
  QdODBCParser* parser;
};

Elem* aliasedItemIn(TreeNode* node) {
  return QdODBCParser::findKind(node, uint32_t{1} << QdODBCParser::kAliasedItem);
}

}  // namespace

bool QdODBCParser::addDescriptionRow(Text* name) {
  if (!resultDescription) return brokenContract(__LINE__);
  if (resultRows >= resultDescription->getNumRows() &&
      !keepStatus(shared(resultDescription->resize(2 * resultRows, kDescriptionColumns))))
    return false;
  Text& empty = emptyValue();
  return keepStatus(shared(resultDescription->setCell(resultRows, 0, &empty))) &&
         keepStatus(shared(resultDescription->setCell(resultRows, 1, &empty))) &&
         keepStatus(shared(resultDescription->setCell(resultRows, 2, name))) &&
         keepStatus(shared(resultDescription->setCell(resultRows++, 3, name)));
}

bool QdODBCParser::addColumnRows(Table* names) {
  if (!names) return true;
  auto held = Ref<Table>::adopt(names);
  for (int32_t row = 0; row < held->getNumRows(); ++row)
    if (!addDescriptionRow(dynamic_cast<Text*>(held->getCell(row, 0)))) return false;
  return true;
}

int QdODBCParser::addResultColumn(TreeNode* node, void* walkArg, void*) {
  QdODBCParser& parser = *static_cast<DescriptionWalk*>(walkArg)->parser;
  Elem* elem = asElem(node);
  if (!elem) return TreeNode::kContinue;
  bool ok = true;
  if (elem->kind() == kList) return TreeNode::kContinue;
  if (elem->kind() == kKeyword && elem->value() == &ODBCLexer::starSym()) {
    Table* names = nullptr;
    ok = parser.keepStatus(parser.symbolTable->columnsOfScope(&names)) &&
         parser.addColumnRows(names);
  } else if (elem->kind() == kTableStar) {
    ODBCTableName qualifier;
    Text* column = nullptr;
    TokenPosition position{};
    Table* names = nullptr;
    ok = parser.splitColumnReference(elem, qualifier, column, position) &&
         parser.keepStatus(parser.symbolTable->columnsOfTable(qualifier, &names)) &&
         parser.addColumnRows(names);
  } else if (Elem* item = aliasedItemIn(elem)) {
    Text* alias = item && item->right() ? dynamic_cast<Text*>(item->right()->value()) : nullptr;
    ok = alias ? parser.addDescriptionRow(alias) : parser.brokenContract(__LINE__);
  } else if (elem->kind() == kColumnReference) {
    ODBCTableName qualifier;
    Text* column = nullptr;
    TokenPosition position{};
    ok = parser.splitColumnReference(elem, qualifier, column, position) &&
         parser.addDescriptionRow(column);
  } else {
    Text* name = nullptr;
    ok = parser.makeText(name, 64, 64) && parser.renderCapped(elem, name) &&
         parser.addDescriptionRow(name);
  }
  return ok ? TreeNode::kSkipBoth : TreeNode::kStop;
}

bool QdODBCParser::describeSelectList(TreeNode* selectList) {
  if (resultDescription) return true;
  auto* table = new Table(kDescriptionRows, kDescriptionColumns);
  resultDescription = static_cast<Table*>(record(table));
  if (!resultDescription || !checkNewDatum(resultDescription)) return false;
  resultRows = 0;
  DescriptionWalk walk{this};
  if (selectList) selectList->find(&walk, nullptr, addResultColumn, nullptr, nullptr);
  if (severityOf(status()) >= kFailureSeverity) return false;
  return keepStatus(shared(resultDescription->resize(resultRows, kDescriptionColumns)));
}
