// The translator's output step (rendering capped at the longest text, the information table),
// the reference walk that resolves column references against the symbol table, and the
// result-column description of a SELECT. Apart from the builders because these are the walks
// over finished trees.
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "dbaccess/statementinfo.h"
#include "object/allocating.h"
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

// A pre-order walk on an explicit stack that looks at a shared subtree once: RIGHT and INSERT
// put an argument into the tree twice, so a walk that resolves or searches must meet it only
// once. A node held by one parent and the pool has two references; only one with more can be
// met again. The stack and the set of shared nodes met grow as the walk goes; when either
// cannot, the walk ends and outOfMemory() says so.
class PreOrderWalk {
 public:
  PreOrderWalk(TreeNode* tree, std::vector<TreeNode*>& pending) : pending_(pending) {
    pending_.clear();
    push(tree);
  }

  // The next node not met before; none when the walk is done or memory ran out.
  TreeNode* next() {
    while (!pending_.empty()) {
      TreeNode* node = pending_.back();
      pending_.pop_back();
      if (!seenBefore(node)) return node;
    }
    return nullptr;
  }

  // The node's children come next, the left one first.
  void descend(TreeNode* node) {
    push(node->right());
    push(node->left());
  }

  bool outOfMemory() const { return outOfMemory_; }

 private:
  void push(TreeNode* node) {
    if (node && !outOfMemory_) stopIf(allocating([&] { pending_.push_back(node); }));
  }

  bool seenBefore(TreeNode* node) {
    if (node->refCount() <= 2) return false;
    bool first = false;
    stopIf(allocating([&] { first = seen_.insert(node).second; }));
    return !first;
  }

  void stopIf(const Status* failed) {
    if (!failed) return;
    outOfMemory_ = true;
    pending_.clear();
  }

  std::vector<TreeNode*>& pending_;
  std::unordered_set<TreeNode*> seen_;
  bool outOfMemory_ = false;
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
  if (!keepStatus(shared(info->setCell(0, statementinfo::kParameterCount, parameterCount))))
    return status();
  auto deferred = Ref<Number>::adopt(new Number(int32_t{0}));
  if (!checkNewDatum(deferred.get())) return status();
  if (deferredStatus) deferred->setStatus(deferredStatus);
  if (!keepStatus(shared(info->setCell(0, statementinfo::kRefusal, deferred.get()))))
    return status();
  Datum* description = resultDescription ? static_cast<Datum*>(resultDescription) : &nilDatum();
  if (!keepStatus(shared(info->setCell(0, statementinfo::kResultNames, description))))
    return status();

  // Room for what a translation usually grows to (quoted names, a correlation name for each
  // table and the qualifier of each column): a text that must grow during the rendering takes
  // its pieces one append and one growth at a time.
  const uint64_t room = 4ull * (statementText() ? statementText()->getLength() : 0) + 64;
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

// The first node (pre-order) that matches; none when there is none or memory ran out. The walk
// runs on the caller's stack, which keeps its room from one search to the next.
template <class Match>
TreeNode* firstNode(TreeNode* tree, Match match, std::vector<TreeNode*>& pending,
                    bool& outOfMemory) {
  PreOrderWalk walk(tree, pending);
  while (TreeNode* node = walk.next()) {
    if (match(node)) return node;
    walk.descend(node);
  }
  outOfMemory = walk.outOfMemory();
  return nullptr;
}

}  // namespace

bool QdODBCParser::findValue(TreeNode* tree, const Object* value, bool& found) {
  bool outOfMemory = false;
  found = firstNode(tree, [value](TreeNode* node) { return node->value() == value; },
                    searchStack_, outOfMemory) != nullptr;
  return !outOfMemory || keepStatus(&outOfMemoryStatus());
}

bool QdODBCParser::findKind(TreeNode* tree, uint32_t kindMask, Elem*& found) {
  bool outOfMemory = false;
  found = asElem(firstNode(
      tree,
      [kindMask](TreeNode* node) {
        const Elem* elem = asElem(node);
        return elem && (kindMask & (uint32_t{1} << (static_cast<uint32_t>(elem->kind()) % 32)));
      },
      searchStack_, outOfMemory));
  return !outOfMemory || keepStatus(&outOfMemoryStatus());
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
  PreOrderWalk walk(tree, walkStack_);
  bool resolved = true;
  while (resolved) {
    TreeNode* node = walk.next();
    if (!node) break;
    if (resolvedBlock(node)) continue;
    Elem* elem = nodecast::elem(node);
    if (isReference(elem)) {
      resolved = resolveOne(elem, notFoundOk, qualify, searchAliases, inCursorSpec);
      continue;
    }
    walk.descend(node);
  }
  if (walk.outOfMemory()) return keepStatus(&outOfMemoryStatus());
  if (severityOf(status()) >= kFailureSeverity) return false;
  if (resolved) return keepStatus(allocating([&] { resolvedBlocks_.insert(tree); }));
  return true;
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

}  // namespace

bool QdODBCParser::addDescriptionRow(Text* name) {
  return keepStatus(allocating([&] { describedNames_.push_back(Ref<Text>::share(name)); }));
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
  } else if (Elem* item = nullptr;
             !parser.findKind(elem, uint32_t{1} << kAliasedItem, item)) {
    ok = false;
  } else if (item) {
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

// The names are gathered first and the table made at their count: a table made larger and cut
// to size afterwards costs every select list the cells of its largest.
bool QdODBCParser::describeSelectList(TreeNode* selectList) {
  if (resultDescription) return true;
  describedNames_.clear();
  DescriptionWalk walk{this};
  const TreeNode* stop =
      selectList ? selectList->find(&walk, nullptr, addResultColumn, nullptr, nullptr) : nullptr;
  const bool described = severityOf(status()) < kFailureSeverity &&
                         // A walk stops early without a failing status only when its own stack
                         // could not grow.
                         (!stop || keepStatus(&outOfMemoryStatus())) && makeDescription();
  describedNames_.clear();
  return described;
}

bool QdODBCParser::makeDescription() {
  const auto rows = static_cast<int32_t>(describedNames_.size());
  auto* table = new Table(rows, kDescriptionColumns);
  resultDescription = static_cast<Table*>(record(table));
  if (!resultDescription || !checkNewDatum(resultDescription)) return false;
  resultRows = rows;
  // A description of no columns is one cut to none, as a larger one would be.
  if (rows == 0) return keepStatus(shared(resultDescription->resize(0, kDescriptionColumns)));
  Text& empty = emptyValue();
  for (int32_t row = 0; row < rows; ++row) {
    Text* name = describedNames_[static_cast<size_t>(row)].get();
    if (!keepStatus(shared(resultDescription->setCell(row, 0, &empty))) ||
        !keepStatus(shared(resultDescription->setCell(row, 1, &empty))) ||
        !keepStatus(shared(resultDescription->setCell(row, 2, name))) ||
        !keepStatus(shared(resultDescription->setCell(row, 3, name))))
      return false;
  }
  return true;
}
