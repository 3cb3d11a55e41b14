// The recording parser's trace and trees.
#include "parser_recording.h"

#include <array>
#include <cstring>
#include <string>

#include "object/class.h"
#include "object/status.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

// Names one object for a trace line: - for none, n and the kind for an element, t and the kind of
// its root for a tree, quoted characters for a token, bare characters for another text, and the
// class name for the rest. A tree whose root is missing or is no Elem shows as t?.
std::string describe(const Object* object) {
  std::string out;
  if (!object) {
    out = "-";
  } else if (const auto* elem = dynamic_cast<const Elem*>(object)) {
    out = "n";
    out += std::to_string(elem->kind());
  } else if (const auto* tree = dynamic_cast<const Tree*>(object)) {
    const auto* root = dynamic_cast<const Elem*>(tree->root());
    out = "t";
    out += root ? std::to_string(root->kind()) : std::string("?");
  } else if (const auto* token = dynamic_cast<const TokenText*>(object)) {
    // TokenText has to be tested before Text, because a token is a Text as well and would
    // otherwise lose the quotes that tell it from a plain text in the trace. The characters are
    // appended by length, not up to a terminator.
    out = "\"";
    out.append(token->chars(), token->getLength());
    out += "\"";
  } else if (const auto* text = dynamic_cast<const Text*>(object)) {
    out.assign(text->chars(), text->getLength());
  } else {
    out = object->className();
  }
  return out;
}

// The descriptors of the usual operand classes, asked once, as the translator does.
const Class* const elemClass = &Elem::desc();
// The descriptors are compared by address. A class that derives from one of the three but has a
// descriptor of its own does not match and goes through classifyOther.
const Class* const tokenClass = &TokenText::desc();
const Class* const textClass = &Text::desc();

// The classes classify does not tell by their descriptors, told by dynamic casts.
[[gnu::noinline]] void classifyOther(Object* operand, Datum*& value, TreeNode*& node) {
  // A tree stands for its root, so a finished tree can be an operand just like a node. An object
  // that is neither tree, node nor Datum ends with value null from the failed cast and with node
  // untouched.
  if (auto* tree = dynamic_cast<Tree*>(operand)) {
    node = tree->root();
  } else if (auto* treeNode = dynamic_cast<TreeNode*>(operand)) {
    node = treeNode;
  } else {
    value = dynamic_cast<Datum*>(operand);
  }
}

// What a value word is in the tree of a node: a token (a value), a node, or a tree (its root).
// The usual classes are told by their descriptors, which is cheaper than a dynamic cast; inline,
// as every operand of every node passes here.
inline void classify(Object* operand, Datum*& value, TreeNode*& node) {
  // The operand must not be null, as it is asked for its class at once; makeNode skips null
  // operands before it calls this. At most one of value and node receives an object and the other
  // is not cleared, so the caller has to set both to null beforehand.
  const Class* c = operand->isA();
  if (c == elemClass) {
    node = static_cast<Elem*>(operand);
  } else if (c == tokenClass || c == textClass) {
    value = static_cast<Text*>(operand);
  } else {
    classifyOther(operand, value, node);
  }
}

}  // namespace

RecordingParser::RecordingParser(Text* statement, uint32_t options)
    : RecordingParser(statement, options, Settings{}) {}

// The base is given no capsule, no dictionary and no wish for a second text. What a hook refuses
// is decided in refuses from the settings, the options and the role, so the tests need no data
// source.
RecordingParser::RecordingParser(Text* statement, uint32_t options, Settings settings)
    : ODBCParser(statement, nullptr, nullptr, options, false), settings_(settings) {}

void RecordingParser::begin(Text* statementText, DBCapsule* capsule, ODBCDict* dictionary,
                            uint32_t options, bool wantsSecondText) {
  // Numbers and trace start again with each statement. The first named node is 1 however many
  // statements the parser has read before, which lets one parser run a whole table and still give
  // each statement a trace that does not depend on its place in the table.
  nodes_ = 0;
  trace_.clear();
  ODBCParser::begin(statementText, capsule, dictionary, options, wantsSecondText);
}

// Finds the first argument that is a token with an entry; an optional token that was not written
// is passed over. The order of a hook's argument list therefore decides which position a refusal
// reports and which entry a node is given. The answer is null for a list of values, flags,
// characters and texts, and for an empty list.
const TokenPosition* RecordingParser::firstEntry(std::initializer_list<Arg> args) {
  for (const Arg& a : args)
    if (a.kind == Arg::Kind::kEntry && a.entry) return a.entry;
  return nullptr;
}

// Appends one line of the form result = name(arg, arg). With the nodes n1 and n2 as operands,
// buildAdd gives "n3 = buildAdd(n1, n2)". hasResult is separate from result because null is a
// valid result: buildEmpty gives "- = buildEmpty()", while a check or a failed hook has no equals
// sign at all.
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
        trace_ += describe(a.entry->value);
        trace_ += "@";
        trace_ += std::to_string(a.entry->line);
        trace_ += ":";
        trace_ += std::to_string(a.entry->column);
        break;
      case Arg::Kind::kValue:
        trace_ += describe(a.value);
        break;
      case Arg::Kind::kFlag:
        trace_ += a.flag ? "true" : "false";
        break;
      case Arg::Kind::kChar:
        trace_ += "'";
        trace_ += a.character;
        trace_ += "'";
        break;
      case Arg::Kind::kText:
        // The text is appended as a C string, so with the trace on a hook must not pass a null
        // pointer here. Flags, characters and texts show up in the trace alone, as makeNode passes
        // them over.
        trace_ += "\"";
        trace_ += a.text;
        trace_ += "\"";
        break;
    }
  }
  trace_ += ")\n";
}

// Decides whether a hook has to fail. It reports one error and answers true, or leaves the status
// alone and answers false. The failure asked for by the settings is tested first, so with failAt
// the code is kRefused even where role and options would have given another one.
bool RecordingParser::refuses(Role role, const char* name, std::initializer_list<Arg> args) {
  uint32_t code = 0;
  const char* message = nullptr;
  // The whole name is compared, not a prefix. Overloads that pass the same name, such as the two
  // of buildNoSecondTree4, are both stopped by one setting.
  if (settings_.failAt && std::strcmp(name, settings_.failAt) == 0) {
    code = kRefused;
    message = "Refused by the test.";
  } else if (role == Role::kNotCapable ||
             (role == Role::kRestricted && (options() & kRestrictedCapability))) {
    // Two roles end here: kNotCapable whatever the options are, and kRestricted when the options
    // hold kRestrictedCapability. Code and message are the same, so a test that has to know which
    // of the two refused must look at the hook's name in the trace.
    code = kNotCapable;
    message = "Data source not capable.";
  } else if (role == Role::kCompliance && (options() & kOdbcCompliance)) {
    code = kNotCompliant;
    message = "ODBC-compliance syntax error.";
  } else if (role == Role::kNoDefaultArguments) {
    // This error is reported without a position and returns before the search for a token:
    // checkEmptyProcedureArgument, the hook with this role, passes no arguments, so there would be
    // no token to point at.
    error(kNoDefaultArguments,
          "Data source does not support default values of parameters of stored procedures");
    return true;
  } else {
    return false;
  }
  // The position comes from the first token, which need not be the first argument. For the
  // buildNotCapable3 that takes two texts with a comma between them it is the place of the comma,
  // as the texts are plain values without a position.
  const TokenPosition* at = firstEntry(args);
  if (!at) {
    error(code, message);
    return true;
  }
  // The value of a token may be absent or something other than a text. The cast then gives null
  // and the message gets an empty text to show, while line and column are still those of the
  // token.
  const auto* text = dynamic_cast<const Text*>(at->value);
  errorAt(code, message, text ? text->chars() : "", at->line, at->column);
  return true;
}

// Runs a hook that has no result. The trace line is written before the decision, so a refused
// check still appears in the trace and looks just like an accepted one; the difference is in the
// status. mayRefuse is asked first, and refuses, which may report an error, runs only if it
// agrees.
bool RecordingParser::check(Role role, const char* name, std::initializer_list<Arg> args) {
  if (settings_.trace) note(name, args, nullptr, false);
  return !(mayRefuse(role) && refuses(role, name, args));
}

// A node that renders as name(arg, ...): its prefix is the name, its right subtree the chain of
// the object arguments, each link carrying a token as its value or a node as its left subtree.
// Without call texts a node is what the translator makes: the first token as its value and the
// first two nodes as its subtrees, further operands chained on the right, tokens between blanks.
Object* RecordingParser::makeNode(const char* name, std::initializer_list<Arg> args) {
  // The first eight object operands count; with call texts all are chained, without, the own
  // value and subtrees are taken first and what does not fit is chained.
  std::array<Object*, 8> chained;
  // seen counts the operands taken, count those that went into chained. An operand raises seen
  // before it can raise count, and seen stops at eight, so count stays within the array.
  size_t count = 0;
  size_t seen = 0;
  Datum* ownValue = nullptr;
  TreeNode* ownLeft = nullptr;
  TreeNode* ownRight = nullptr;
  for (const Arg& a : args) {
    Object* object = a.kind == Arg::Kind::kEntry   ? (a.entry ? a.entry->value : nullptr)
                     : a.kind == Arg::Kind::kValue ? a.value
                                                   : nullptr;
    // Null operands and arguments without an object, such as the flag of buildBetween, leave no
    // mark in the tree, so a chain can be shorter than the argument list. The longest lists among
    // the hooks below have seven arguments, which is under the limit of eight.
    if (!object || seen == chained.size()) continue;
    ++seen;
    // With call texts nothing is placed in the node itself, so the operands keep the order of the
    // arguments. No reference is taken yet; that happens when the link for the operand is made.
    if (settings_.callText) {
      chained[count++] = object;
      continue;
    }
    Datum* value = nullptr;
    TreeNode* node = nullptr;
    classify(object, value, node);
    // Places are filled by kind, not by position. A node n1, a token and a node n2 give a value, a
    // left and a right subtree and no link at all. An operand whose place is taken, or that is
    // neither value nor node, goes into the chain and skips the addRef below, because its link
    // will take the reference.
    if (value && !ownValue) {
      ownValue = value;
    } else if (node && !ownLeft) {
      ownLeft = node;
    } else if (node && !ownRight) {
      ownRight = node;
    } else {
      chained[count++] = object;
      continue;
    }
    (value ? static_cast<Object*>(value) : node)->addRef();
  }
  // Links are made from the last operand back, since each needs the following one as its right
  // subtree. With call texts and the operands n1 and n2, the link for n2 comes first and has a
  // comma as its prefix, then the link for n1 without one, which renders as name(n1,n2). Without
  // call texts the second node closes the chain: for n1, n2 and n3 the link with n3 has n2 on its
  // right.
  TreeNode* chain = ownRight;
  for (size_t i = count; i-- > 0;) {
    Datum* value = nullptr;
    TreeNode* node = nullptr;
    classify(chained[i], value, node);
    // The tree gets a reference of its own to what the link carries. The pool gives up its
    // reference when the objects of the statement are released, and without this one the operand
    // would go while the tree still points at it.
    if (value) value->addRef();
    if (node) node->addRef();
    auto* link = static_cast<Elem*>(record(
        settings_.callText
            ? new Elem(0, nullptr, 0, value, node, chain, nullptr, nullptr, i == 0 ? nullptr : ",")
            : new Elem(0, nullptr, 0, value, node, chain, TreeNode::kBlank)));
    // record answers none when the pool cannot take another object, and has then set the status.
    // The node is given up, and build turns the null into a failed hook.
    if (!link) return nullptr;
    chain = link;
    // The pool holds one reference to the link through record; this second one is for the node or
    // link that is about to take it as its right subtree.
    chain->addRef();
  }
  // The number is drawn after the links are made, and links carry 0, so the numbers count the
  // named nodes in the order of the calls. Without call texts the name is not stored in the node,
  // and hooks that differ in name alone, such as buildAvg and buildAvgDistinct, can then be told
  // apart only by the trace.
  if (!settings_.callText)
    return record(
        new Elem(++nodes_, firstEntry(args), 0, ownValue, ownLeft, chain, TreeNode::kBlank));
  return record(
      new Elem(++nodes_, firstEntry(args), 0, nullptr, nullptr, chain, "(", nullptr, name, ")"));
}

// Wraps the root of a statement in a tree. The argument must be a node and not null: the cast is
// unchecked and the node is used at once. The tree's reference to the root comes on top of the
// pool's, and the tree is recorded in turn, so this step too can answer none.
Object* RecordingParser::makeTree(Object* node) {
  auto* root = static_cast<TreeNode*>(node);
  root->addRef();
  return record(new TextTree(root));
}

// The one path of all building hooks: refuse, hand an operand on, answer nothing, or make a node,
// tried in that order. A refusal leaves result as the caller had it, so it must not be read after
// false. True with a null result is a valid outcome for the roles that make no node.
bool RecordingParser::build(Object*& result, Role role, const char* name,
                            std::initializer_list<Arg> args) {
  bool ok = true;
  if (mayRefuse(role) && refuses(role, name, args)) {
    ok = false;
  } else if (role == Role::kPass) {
    // The first argument must exist and be a plain value. Its object is handed on as it is, with
    // no new node, no number and no further reference.
    result = args.begin()->value;
  } else if (role == Role::kEmpty || (role == Role::kSecondTree && !settings_.secondTrees)) {
    // Nothing is made, but ok stays true and the parse goes on. A second tree takes this path too
    // unless the settings ask for one, so the hook still leaves its line in the trace, with - as
    // the result.
    result = nullptr;
  } else {
    // On this path a null result does mean failure, because a node was due. The null test before
    // makeTree is needed, as makeTree uses its argument without looking, and ok is read after the
    // wrapping so that a tree that could not be recorded also fails the hook.
    result = makeNode(name, args);
    if (result && (role == Role::kStatement || role == Role::kSecondTree))
      result = makeTree(result);
    ok = result != nullptr;
  }
  // Written after the work, unlike in check, because the line begins with the result. After a
  // failure none is passed instead of result, which a refusal has left unset and which describe
  // would otherwise follow.
  if (settings_.trace) note(name, args, ok ? result : nullptr, ok);
  return ok;
}

// Tells the two kinds of SELECT apart by an operand, not by the tree: the clause is null after
// buildEmptyForUpdateClause, which gives 15, and an object after buildForUpdateClause, which gives
// 17. The list needs at least three arguments with a plain value as the third. kind is written
// before build runs, so it is set even when the statement is refused.
bool RecordingParser::buildSelectWithKind(Object*& result, int32_t& kind,
                                          std::initializer_list<Arg> args) {
  // The third operand is the FOR UPDATE clause.
  kind = (args.begin() + 2)->value ? 17 : 15;
  return build(result, Role::kStatement, "buildSelect", args);
}

// ---- The hooks

bool RecordingParser::beginQueryScope(const TokenPosition& select) {
  // Hooks with the role kCheck produce no object and use up no node number, so adding or dropping
  // such a call changes the trace by one line and leaves the numbers of the nodes alone. The one
  // thing that can make them fail is failAt.
  return check(Role::kCheck, "beginQueryScope", {arg(select)});
}

bool RecordingParser::checkAccept(const TokenPosition& at) {
  return check(Role::kCheck, "checkAccept", {arg(at)});
}

// The role alone makes this hook a candidate for refusal; there is no operand to look at. A
// refusal leaves result untouched and the trace line is "checkEmptyProcedureArgument()", without a
// result in front.
bool RecordingParser::checkEmptyProcedureArgument(Object*& result) {
  return build(result, Role::kNoDefaultArguments, "checkEmptyProcedureArgument", {});
}

bool RecordingParser::checkExtensionSyntax(const TokenPosition& at) {
  return check(Role::kCheck, "checkExtensionSyntax", {arg(at)});
}

// The checkFnArg hooks hand their operand on, so the trace shows one object on both sides, as in
// "n4 = checkFnArgDate(n4)". The expected type is visible in the name alone. Nothing looks into
// the expression, so an argument of another type passes as well, unless failAt names the hook.
bool RecordingParser::checkFnArgDate(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgDate", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgInteger(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgInteger", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgNumeric(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgNumeric", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgString(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgString", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgTime(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgTime", {arg(valueExpression)});
}

bool RecordingParser::checkFnArgTimestamp(Object*& result, Object* valueExpression) {
  return build(result, Role::kPass, "checkFnArgTimestamp", {arg(valueExpression)});
}

bool RecordingParser::checkGroupByClause(const TokenPosition& at) {
  return check(Role::kCheck, "checkGroupByClause", {arg(at)});
}

bool RecordingParser::checkHavingClause(const TokenPosition& at) {
  return check(Role::kCheck, "checkHavingClause", {arg(at)});
}

// Refused without regard to the options once mayRefuse admits the role. The error points at the
// given token, and the trace line is already there when the error is reported.
bool RecordingParser::checkNotCapable(const TokenPosition& at) {
  return check(Role::kNotCapable, "checkNotCapable", {arg(at)});
}

// Passes unless the options hold kOdbcCompliance. The options are handed over per statement, so
// one parser can accept a text in one run and refuse the same text in the next.
bool RecordingParser::checkOdbcCompliance(const TokenPosition& at) {
  return check(Role::kCompliance, "checkOdbcCompliance", {arg(at)});
}

bool RecordingParser::checkOrderByClause(const TokenPosition& at) {
  return check(Role::kCheck, "checkOrderByClause", {arg(at)});
}

// The conditional counterpart of checkNotCapable: the same code and message, but tied to the
// kRestrictedCapability bit. Without the bit it leaves its trace line and lets the statement
// through.
bool RecordingParser::checkRestricted(const TokenPosition& at) {
  return check(Role::kRestricted, "checkRestricted", {arg(at)});
}

// With call texts one call with two operands records three objects: a link for each operand and
// the named node. In a left-grouped sum the result of one call is operand1 of the next, so a+b+c
// nests two calls deep, and a long sum gives a tree as deep as its number of terms.
bool RecordingParser::buildAdd(Object*& result, Object* operand1, Object* operand2) {
  return build(result, Role::kNode, "buildAdd", {arg(operand1), arg(operand2)});
}

// The keyword comes first in the list, as in most hooks that have one, so the node is given its
// entry and a refusal by failAt points at it. If the token has a value, that value is also the
// first operand in the tree.
bool RecordingParser::buildAddColumn(Object*& result, const TokenPosition& addKeyword,
                                     Object* userDefinedName, Object* dataType) {
  return build(result, Role::kNode, "buildAddColumn",
               {arg(addKeyword), arg(userDefinedName), arg(dataType)});
}

bool RecordingParser::buildAddColumns(Object*& result, const TokenPosition& addKeyword,
                                      Object* addedColumnList) {
  return build(result, Role::kNode, "buildAddColumns", {arg(addKeyword), arg(addedColumnList)});
}

bool RecordingParser::buildAddedColumn(Object*& result, Object* userDefinedName, Object* dataType) {
  return build(result, Role::kNode, "buildAddedColumn", {arg(userDefinedName), arg(dataType)});
}

// The list so far is a plain value, so the first token here is the comma: both the entry given to
// the node and the position of a refusal are those of the comma, not of the start of the list.
bool RecordingParser::buildAddedColumnList(Object*& result, Object* addedColumnList,
                                           const TokenPosition& comma, Object* userDefinedName,
                                           Object* dataType) {
  return build(result, Role::kNode, "buildAddedColumnList",
               {arg(addedColumnList), arg(comma), arg(userDefinedName), arg(dataType)});
}

// No token is among the arguments. The node is made with a null entry, and a refusal by failAt is
// reported through error without a position, not through errorAt.
bool RecordingParser::buildAliasedSelectItem(Object*& result, Object* valueExpression,
                                             Object* userDefinedName) {
  return build(result, Role::kNode, "buildAliasedSelectItem",
               {arg(valueExpression), arg(userDefinedName)});
}

// The keyword is passed by pointer because it can be missing. A null pointer gives "buildAll(-)"
// in the trace and a node without operands, not a null result, so later hooks still get an object
// for the quantifier.
bool RecordingParser::buildAll(Object*& result, const TokenPosition* allKeyword) {
  return build(result, Role::kNode, "buildAll", {arg(allKeyword)});
}

bool RecordingParser::buildAllPrivileges(Object*& result, const TokenPosition& allKeyword) {
  return build(result, Role::kNode, "buildAllPrivileges", {arg(allKeyword)});
}

// A statement hook: the named node is made first and then wrapped, and the result shows in the
// trace as t with the number of the root, for example t9 where the node itself would be n9.
// Wrapping uses no number of its own.
bool RecordingParser::buildAlterTable(Object*& result, const TokenPosition& alterKeyword,
                                      Object* baseTableName, Object* alterTableAction) {
  return build(result, Role::kStatement, "buildAlterTable",
               {arg(alterKeyword), arg(baseTableName), arg(alterTableAction)});
}

bool RecordingParser::buildAnd(Object*& result, Object* searchCondition1,
                               Object* searchCondition2) {
  return build(result, Role::kNode, "buildAnd", {arg(searchCondition1), arg(searchCondition2)});
}

bool RecordingParser::buildAny(Object*& result, const TokenPosition& anyKeyword) {
  return build(result, Role::kNode, "buildAny", {arg(anyKeyword)});
}

// The operands are taken as they come, list first. When a returned list is passed back in as
// argumentList, the nesting grows on the first operand, so three arguments a, b and c read as
// buildArgumentList(buildArgumentList(a,b),c).
bool RecordingParser::buildArgumentList(Object*& result, Object* argumentList,
                                        Object* valueExpression) {
  return build(result, Role::kNode, "buildArgumentList", {arg(argumentList), arg(valueExpression)});
}

// Takes a pointer like buildAll, so a sort order that was not written and one written as ASC reach
// the same hook. The trace keeps them apart: - for the first, value and place of the token for the
// second.
bool RecordingParser::buildAscending(Object*& result, const TokenPosition* ascKeyword) {
  return build(result, Role::kNode, "buildAscending", {arg(ascKeyword)});
}

bool RecordingParser::buildAvg(Object*& result, const TokenPosition& avgKeyword,
                               Object* valueExpression) {
  return build(result, Role::kNode, "buildAvg", {arg(avgKeyword), arg(valueExpression)});
}

// The word DISTINCT is not among the arguments. They have the same shape as those of buildAvg, so
// the name of the hook is what carries the difference into trace and call text.
bool RecordingParser::buildAvgDistinct(Object*& result, const TokenPosition& avgKeyword,
                                       Object* columnName) {
  return build(result, Role::kNode, "buildAvgDistinct", {arg(avgKeyword), arg(columnName)});
}

bool RecordingParser::buildBaseTableNameWithOwner(Object*& result, Object* identifier1,
                                                  Object* identifier2) {
  return build(result, Role::kNode, "buildBaseTableNameWithOwner",
               {arg(identifier1), arg(identifier2)});
}

// The flag is kept in its place in the trace, as in "n5 = buildBetween(n1, true, n3, n4)", but it
// is no object and does not reach the tree. With and without NOT the call text is therefore the
// same, and a test of the negation has to compare the trace.
bool RecordingParser::buildBetween(Object*& result, Object* valueExpression1, bool notOption,
                                   Object* valueExpression2, Object* valueExpression3) {
  return build(
      result, Role::kNode, "buildBetween",
      {arg(valueExpression1), arg(notOption), arg(valueExpression2), arg(valueExpression3)});
}

// The two C strings are printed in quotes in the trace and are left out of the tree, whose one
// operand is the literal. The hooks for hexadecimal and octal literals work the same way, so the
// number base is visible in their names.
bool RecordingParser::buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                                             const char* text2) {
  return build(result, Role::kNode, "buildBinaryLiteralBits",
               {arg(binaryBits), arg(text1), arg(text2)});
}

bool RecordingParser::buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                                            const char* text2) {
  return build(result, Role::kNode, "buildBinaryLiteralHex",
               {arg(binaryHex), arg(text1), arg(text2)});
}

bool RecordingParser::buildBinaryLiteralOctal(Object*& result, Object* binaryOctal,
                                              const char* text1, const char* text2) {
  return build(result, Role::kNode, "buildBinaryLiteralOctal",
               {arg(binaryOctal), arg(text1), arg(text2)});
}

bool RecordingParser::buildCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  return build(result, Role::kNode, "buildCascade", {arg(cascadeKeyword)});
}

bool RecordingParser::buildCheckConstraint(Object*& result, const TokenPosition& checkKeyword,
                                           Object* searchCondition) {
  return build(result, Role::kNode, "buildCheckConstraint",
               {arg(checkKeyword), arg(searchCondition)});
}

bool RecordingParser::buildColumnConstraintList(Object*& result, Object* columnConstraintList,
                                                Object* operand) {
  return build(result, Role::kNode, "buildColumnConstraintList",
               {arg(columnConstraintList), arg(operand)});
}

// A clause that is null shows as - and gets no link: "buildColumnDefinition(n1, n2, -, -)" has a
// chain of two, rendered with one comma. Two definitions with different clauses missing can thus
// have call texts of the same shape, while the trace keeps the places.
bool RecordingParser::buildColumnDefinition(Object*& result, Object* userDefinedName,
                                            Object* dataType, Object* defaultClause,
                                            Object* columnConstraintList) {
  return build(
      result, Role::kNode, "buildColumnDefinition",
      {arg(userDefinedName), arg(dataType), arg(defaultClause), arg(columnConstraintList)});
}

bool RecordingParser::buildColumnName(Object*& result, Object* userDefinedName) {
  return build(result, Role::kNode, "buildColumnName", {arg(userDefinedName)});
}

bool RecordingParser::buildColumnNameList(Object*& result, Object* columnNameList,
                                          Object* userDefinedName) {
  return build(result, Role::kNode, "buildColumnNameList",
               {arg(columnNameList), arg(userDefinedName)});
}

// The head of a list has its own hook with one operand, so a list of a single name still becomes a
// named node. buildColumnNameList then takes that node as its first operand.
bool RecordingParser::buildColumnNameListHead(Object*& result, Object* userDefinedName) {
  return build(result, Role::kNode, "buildColumnNameListHead", {arg(userDefinedName)});
}

bool RecordingParser::buildColumnNotNull(Object*& result, const TokenPosition& notKeyword) {
  return build(result, Role::kNode, "buildColumnNotNull", {arg(notKeyword)});
}

bool RecordingParser::buildColumnPrimaryKey(Object*& result, const TokenPosition& primaryKeyword) {
  return build(result, Role::kNode, "buildColumnPrimaryKey", {arg(primaryKeyword)});
}

// The last operand may be null when no columns are named after the table; the node is then made
// from the other two. A null operand is not an error here or in any other node hook.
bool RecordingParser::buildColumnReferences(Object*& result, const TokenPosition& referencesKeyword,
                                            Object* referencedTableName, Object* parenthesized) {
  return build(result, Role::kNode, "buildColumnReferences",
               {arg(referencesKeyword), arg(referencedTableName), arg(parenthesized)});
}

bool RecordingParser::buildColumnSuffixLiteral(Object*& result, Object* stringLiteral) {
  return build(result, Role::kNode, "buildColumnSuffixLiteral", {arg(stringLiteral)});
}

// The parenthesis is the sole argument. It gives the node its entry and, if the token has a value,
// its single operand; the rest of the suffix is told by the hook's name.
bool RecordingParser::buildColumnSuffixOuterJoin(Object*& result, const TokenPosition& openParen) {
  return build(result, Role::kNode, "buildColumnSuffixOuterJoin", {arg(openParen)});
}

bool RecordingParser::buildColumnUnique(Object*& result, const TokenPosition& uniqueKeyword) {
  return build(result, Role::kNode, "buildColumnUnique", {arg(uniqueKeyword)});
}

bool RecordingParser::buildColumnWithSuffix(Object*& result, Object* operand,
                                            Object* columnSuffix) {
  return build(result, Role::kNode, "buildColumnWithSuffix", {arg(operand), arg(columnSuffix)});
}

bool RecordingParser::buildCommaList(Object*& result, Object* operand1, Object* operand2) {
  return build(result, Role::kNode, "buildCommaList", {arg(operand1), arg(operand2)});
}

// The comparison operator is not passed; there is one hook for each operator, and the name stands
// for it. Swapping two of these names would leave the trees without call texts unchanged, so it
// would show up in the trace and in call texts.
bool RecordingParser::buildComparisonEq(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonEq",
               {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonGe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonGe",
               {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonGt(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonGt",
               {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonLe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonLe",
               {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildComparisonLt(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonLt",
               {arg(valueExpression), arg(comparisonOperand)});
}

// The spellings <>, ^= and != have one code, 453, in the keyword table. A grammar working on codes
// cannot tell them apart, so one hook is enough for the three.
bool RecordingParser::buildComparisonNe(Object*& result, Object* valueExpression,
                                        Object* comparisonOperand) {
  return build(result, Role::kNode, "buildComparisonNe",
               {arg(valueExpression), arg(comparisonOperand)});
}

bool RecordingParser::buildConcatenation(Object*& result, Object* valueExpression1,
                                         Object* valueExpression2) {
  return build(result, Role::kNode, "buildConcatenation",
               {arg(valueExpression1), arg(valueExpression2)});
}

// Hands its operand on and makes no node: "n2 = buildCopy(n2)". Despite the name the object is the
// same one, with no further reference, so both uses share whatever is done to it.
bool RecordingParser::buildCopy(Object*& result, Object* value) {
  return build(result, Role::kPass, "buildCopy", {arg(value)});
}

bool RecordingParser::buildCorrelatedTableReference(Object*& result, Object* tableName,
                                                    Object* identifier) {
  return build(result, Role::kNode, "buildCorrelatedTableReference",
               {arg(tableName), arg(identifier)});
}

bool RecordingParser::buildCount(Object*& result, const TokenPosition& countKeyword,
                                 Object* valueExpression) {
  return build(result, Role::kNode, "buildCount", {arg(countKeyword), arg(valueExpression)});
}

// The star is not handed over, so the keyword is the one argument. This keeps COUNT(*) apart from
// buildCount, where a missing second operand would show as -.
bool RecordingParser::buildCountAll(Object*& result, const TokenPosition& countKeyword) {
  return build(result, Role::kNode, "buildCountAll", {arg(countKeyword)});
}

bool RecordingParser::buildCountDistinct(Object*& result, const TokenPosition& countKeyword,
                                         Object* columnName) {
  return build(result, Role::kNode, "buildCountDistinct", {arg(countKeyword), arg(columnName)});
}

// The option is an object, not a flag: null when the index is not unique, otherwise the node made
// by buildUniqueOption. Unlike NOT in buildBetween it therefore reaches the tree and shows in the
// call text.
bool RecordingParser::buildCreateIndex(Object*& result, const TokenPosition& createKeyword,
                                       Object* uniqueOption, Object* indexName,
                                       Object* baseTableName, Object* indexColumnList) {
  return build(result, Role::kStatement, "buildCreateIndex",
               {arg(createKeyword), arg(uniqueOption), arg(indexName), arg(baseTableName),
                arg(indexColumnList)});
}

bool RecordingParser::buildCreateTable(Object*& result, const TokenPosition& createKeyword,
                                       Object* baseTableName, Object* tableElementList) {
  return build(result, Role::kStatement, "buildCreateTable",
               {arg(createKeyword), arg(baseTableName), arg(tableElementList)});
}

// The column list may be null for a view that names no columns; in the trace it keeps its place as
// -, so the query stays the fourth argument.
bool RecordingParser::buildCreateView(Object*& result, const TokenPosition& createKeyword,
                                      Object* viewName, Object* viewColumnList,
                                      Object* queryExpression) {
  return build(result, Role::kStatement, "buildCreateView",
               {arg(createKeyword), arg(viewName), arg(viewColumnList), arg(queryExpression)});
}

bool RecordingParser::buildDataTypeWord(Object*& result, Object* operand) {
  return build(result, Role::kNode, "buildDataTypeWord", {arg(operand)});
}

bool RecordingParser::buildDataTypeWordWithLength(Object*& result, Object* identifier,
                                                  Object* integerLiteral) {
  return build(result, Role::kNode, "buildDataTypeWordWithLength",
               {arg(identifier), arg(integerLiteral)});
}

// The three data type hooks differ in how many numbers follow the word. Their first argument is a
// plain value, so the nodes have no entry and a refusal has no position.
bool RecordingParser::buildDataTypeWordWithScale(Object*& result, Object* identifier,
                                                 Object* integerLiteral, Object* operand) {
  return build(result, Role::kNode, "buildDataTypeWordWithScale",
               {arg(identifier), arg(integerLiteral), arg(operand)});
}

bool RecordingParser::buildDataTypeWords(Object*& result, Object* dataTypeWords,
                                         Object* dataTypeWord) {
  return build(result, Role::kNode, "buildDataTypeWords", {arg(dataTypeWords), arg(dataTypeWord)});
}

bool RecordingParser::buildDateLiteral(Object*& result, const TokenPosition& at,
                                       Object* dateLiteral) {
  return build(result, Role::kNode, "buildDateLiteral", {arg(at), arg(dateLiteral)});
}

// Called with an empty list, but with the role of a node: the trace reads "n4 =
// buildDefaultDropBehavior()" and a number is used. buildEmpty has the same empty list and answers
// null, so changing the role here would shift the numbers of all later nodes of the statement.
bool RecordingParser::buildDefaultDropBehavior(Object*& result) {
  return build(result, Role::kNode, "buildDefaultDropBehavior", {});
}

bool RecordingParser::buildDefaultLiteral(Object*& result, const TokenPosition& defaultKeyword,
                                          Object* signedLiteral) {
  return build(result, Role::kNode, "buildDefaultLiteral",
               {arg(defaultKeyword), arg(signedLiteral)});
}

// The default value is not among the arguments, neither here nor in buildDefaultUser. Both pass
// just the keyword DEFAULT, so the names tell the null value from the user.
bool RecordingParser::buildDefaultNull(Object*& result, const TokenPosition& defaultKeyword) {
  return build(result, Role::kNode, "buildDefaultNull", {arg(defaultKeyword)});
}

bool RecordingParser::buildDefaultUser(Object*& result, const TokenPosition& defaultKeyword) {
  return build(result, Role::kNode, "buildDefaultUser", {arg(defaultKeyword)});
}

// No hook but buildSelect has a kind among its results. This one says which statement it is
// through its name and its wrapped tree only, and the kind that output reports for a DELETE is not
// set here.
bool RecordingParser::buildDeletePositioned(Object*& result, const TokenPosition& deleteKeyword,
                                            Object* deleteTable, Object* identifier) {
  return build(result, Role::kStatement, "buildDeletePositioned",
               {arg(deleteKeyword), arg(deleteTable), arg(identifier)});
}

bool RecordingParser::buildDeletePrivilege(Object*& result, const TokenPosition& deleteKeyword) {
  return build(result, Role::kNode, "buildDeletePrivilege", {arg(deleteKeyword)});
}

// The where clause and the options may be null. For DELETE FROM t without either, the trace ends
// with two - and the chain holds the keyword's value, if it has one, and the table.
bool RecordingParser::buildDeleteSearched(Object*& result, const TokenPosition& deleteKeyword,
                                          Object* deleteTable, Object* whereClause,
                                          Object* statementOptions) {
  return build(result, Role::kStatement, "buildDeleteSearched",
               {arg(deleteKeyword), arg(deleteTable), arg(whereClause), arg(statementOptions)});
}

bool RecordingParser::buildDescending(Object*& result, const TokenPosition& descKeyword) {
  return build(result, Role::kNode, "buildDescending", {arg(descKeyword)});
}

bool RecordingParser::buildDistinct(Object*& result, const TokenPosition& distinctKeyword) {
  return build(result, Role::kNode, "buildDistinct", {arg(distinctKeyword)});
}

bool RecordingParser::buildDivide(Object*& result, Object* operand1, Object* operand2) {
  return build(result, Role::kNode, "buildDivide", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildDropColumn(Object*& result, const TokenPosition& dropKeyword,
                                      Object* userDefinedName, Object* dropColumnBehavior) {
  return build(result, Role::kNode, "buildDropColumn",
               {arg(dropKeyword), arg(userDefinedName), arg(dropColumnBehavior)});
}

bool RecordingParser::buildDropIndex(Object*& result, const TokenPosition& dropKeyword,
                                     Object* indexName) {
  return build(result, Role::kStatement, "buildDropIndex", {arg(dropKeyword), arg(indexName)});
}

bool RecordingParser::buildDropTable(Object*& result, const TokenPosition& dropKeyword,
                                     Object* baseTableName, Object* dropTableBehavior) {
  return build(result, Role::kStatement, "buildDropTable",
               {arg(dropKeyword), arg(baseTableName), arg(dropTableBehavior)});
}

bool RecordingParser::buildDropView(Object*& result, const TokenPosition& dropKeyword,
                                    Object* viewName, Object* dropViewBehavior) {
  return build(result, Role::kStatement, "buildDropView",
               {arg(dropKeyword), arg(viewName), arg(dropViewBehavior)});
}

// A parameter marker has no text beyond the question mark, so the token is all there is: its line
// and column in the trace tell the markers of a statement apart.
bool RecordingParser::buildDynamicParameter(Object*& result, const TokenPosition& questionMark) {
  return build(result, Role::kNode, "buildDynamicParameter", {arg(questionMark)});
}

// Succeeds with null, which callers further on take for a clause that was not written. No object
// is recorded and no number is used, so optional parts that are missing do not count against the
// budget of pooled objects.
bool RecordingParser::buildEmpty(Object*& result) {
  return build(result, Role::kEmpty, "buildEmpty", {});
}

// Kept apart from buildEmpty although it does the same, so that the trace names the missing
// clause. Its null is what makes buildSelectWithKind choose 15.
bool RecordingParser::buildEmptyForUpdateClause(Object*& result) {
  return build(result, Role::kEmpty, "buildEmptyForUpdateClause", {});
}

bool RecordingParser::buildEscapeClause(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, Role::kNode, "buildEscapeClause", {arg(at), arg(operand)});
}

// An escape that is a whole statement has the role kStatement and is wrapped in a tree, while
// buildEscapeClause, with the same two arguments, answers a bare node that can sit inside another
// one.
bool RecordingParser::buildEscapeStatement(Object*& result, const TokenPosition& at,
                                           Object* operand) {
  return build(result, Role::kStatement, "buildEscapeStatement", {arg(at), arg(operand)});
}

bool RecordingParser::buildExists(Object*& result, const TokenPosition& existsKeyword,
                                  Object* subqueryExpression) {
  return build(result, Role::kNode, "buildExists", {arg(existsKeyword), arg(subqueryExpression)});
}

bool RecordingParser::buildExplainOption(Object*& result, const TokenPosition& explainKeyword) {
  return build(result, Role::kNode, "buildExplainOption", {arg(explainKeyword)});
}

// The token is the function's keyword, so the entry of the node is the place of the function name
// inside the escape and not that of the opening brace. The fn hooks that follow keep to this
// order: keyword first, then the arguments from left to right.
bool RecordingParser::buildFnConcat(Object*& result, const TokenPosition& concatKeyword,
                                    Object* string1, Object* string2) {
  return build(result, Role::kNode, "buildFnConcat",
               {arg(concatKeyword), arg(string1), arg(string2)});
}

// The ten convert hooks have the same arguments, the keyword and the expression. The target type
// is not passed and can be read from the name alone, so a type that reaches the wrong hook is
// noticed by comparing trace or call text.
bool RecordingParser::buildFnConvertChar(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertChar",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDate(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertDate",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDecimal(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertDecimal",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertDouble(Object*& result, const TokenPosition& convertKeyword,
                                           Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertDouble",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertFloat(Object*& result, const TokenPosition& convertKeyword,
                                          Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertFloat",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertInteger(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertInteger",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertNumeric(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertNumeric",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertReal(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertReal",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertTime(Object*& result, const TokenPosition& convertKeyword,
                                         Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertTime",
               {arg(convertKeyword), arg(valueExpression)});
}

bool RecordingParser::buildFnConvertVarchar(Object*& result, const TokenPosition& convertKeyword,
                                            Object* valueExpression) {
  return build(result, Role::kNode, "buildFnConvertVarchar",
               {arg(convertKeyword), arg(valueExpression)});
}

// A function without arguments. The node is made from the keyword alone, and its call text holds
// no more than the value of that token.
bool RecordingParser::buildFnDatabase(Object*& result, const TokenPosition& databaseKeyword) {
  return build(result, Role::kNode, "buildFnDatabase", {arg(databaseKeyword)});
}

bool RecordingParser::buildFnDegrees(Object*& result, const TokenPosition& degreesKeyword,
                                     Object* numeric) {
  return build(result, Role::kNode, "buildFnDegrees", {arg(degreesKeyword), arg(numeric)});
}

// The four arguments keep the order in which they were written: string, two integers, string. With
// call texts the chain keeps it too. Without them the second node ends up behind the later ones,
// so the order of arguments should be tested on the trace.
bool RecordingParser::buildFnInsert(Object*& result, const TokenPosition& insertKeyword,
                                    Object* string1, Object* integer1, Object* integer2,
                                    Object* string2) {
  return build(result, Role::kNode, "buildFnInsert",
               {arg(insertKeyword), arg(string1), arg(integer1), arg(integer2), arg(string2)});
}

bool RecordingParser::buildFnLcase(Object*& result, const TokenPosition& lcaseKeyword,
                                   Object* string) {
  return build(result, Role::kNode, "buildFnLcase", {arg(lcaseKeyword), arg(string)});
}

bool RecordingParser::buildFnLeft(Object*& result, const TokenPosition& leftKeyword, Object* string,
                                  Object* integer) {
  return build(result, Role::kNode, "buildFnLeft", {arg(leftKeyword), arg(string), arg(integer)});
}

bool RecordingParser::buildFnLength(Object*& result, const TokenPosition& lengthKeyword,
                                    Object* string) {
  return build(result, Role::kNode, "buildFnLength", {arg(lengthKeyword), arg(string)});
}

bool RecordingParser::buildFnLtrim(Object*& result, const TokenPosition& ltrimKeyword,
                                   Object* string) {
  return build(result, Role::kNode, "buildFnLtrim", {arg(ltrimKeyword), arg(string)});
}

bool RecordingParser::buildFnPi(Object*& result, const TokenPosition& piKeyword) {
  return build(result, Role::kNode, "buildFnPi", {arg(piKeyword)});
}

bool RecordingParser::buildFnRadians(Object*& result, const TokenPosition& radiansKeyword,
                                     Object* numeric) {
  return build(result, Role::kNode, "buildFnRadians", {arg(radiansKeyword), arg(numeric)});
}

bool RecordingParser::buildFnRight(Object*& result, const TokenPosition& rightKeyword,
                                   Object* string, Object* integer) {
  return build(result, Role::kNode, "buildFnRight", {arg(rightKeyword), arg(string), arg(integer)});
}

bool RecordingParser::buildFnRtrim(Object*& result, const TokenPosition& rtrimKeyword,
                                   Object* string) {
  return build(result, Role::kNode, "buildFnRtrim", {arg(rtrimKeyword), arg(string)});
}

// Both integers are operands like the string, with no marker for their role. Start and length are
// told by their place in the list, which makes the order here part of what the golden trace
// checks.
bool RecordingParser::buildFnSubstring(Object*& result, const TokenPosition& substringKeyword,
                                       Object* string, Object* integer1, Object* integer2) {
  return build(result, Role::kNode, "buildFnSubstring",
               {arg(substringKeyword), arg(string), arg(integer1), arg(integer2)});
}

bool RecordingParser::buildFnUcase(Object*& result, const TokenPosition& ucaseKeyword,
                                   Object* string) {
  return build(result, Role::kNode, "buildFnUcase", {arg(ucaseKeyword), arg(string)});
}

// OF is optional and comes as a pointer: FOR UPDATE without it gives - as the third argument,
// followed by - for the columns if they are null. The result is an object in either case, which is
// what turns the kind of the SELECT from 15 into 17.
bool RecordingParser::buildForUpdateClause(Object*& result, const TokenPosition& forKeyword,
                                           const TokenPosition& updateKeyword,
                                           const TokenPosition* ofKeyword,
                                           Object* columnReferenceList) {
  return build(result, Role::kNode, "buildForUpdateClause",
               {arg(forKeyword), arg(updateKeyword), arg(ofKeyword), arg(columnReferenceList)});
}

// Two parenthesized lists stand on either side of the table name. The second may be null when the
// referenced columns are left out, and since it is the last argument, the places of the others do
// not move.
bool RecordingParser::buildForeignKeyConstraint(Object*& result,
                                                const TokenPosition& foreignKeyword,
                                                Object* parenthesized1, Object* referencedTableName,
                                                Object* parenthesized2) {
  return build(
      result, Role::kNode, "buildForeignKeyConstraint",
      {arg(foreignKeyword), arg(parenthesized1), arg(referencedTableName), arg(parenthesized2)});
}

// The name of the function is a plain value, so unlike in the fn hooks the node has no entry. The
// variants for ALL and DISTINCT take the same two arguments and keep the quantifier in the name.
bool RecordingParser::buildFunctionCall(Object*& result, Object* identifier, Object* argumentList) {
  return build(result, Role::kNode, "buildFunctionCall", {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionCallAll(Object*& result, Object* identifier,
                                           Object* argumentList) {
  return build(result, Role::kNode, "buildFunctionCallAll", {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionCallDistinct(Object*& result, Object* identifier,
                                                Object* argumentList) {
  return build(result, Role::kNode, "buildFunctionCallDistinct",
               {arg(identifier), arg(argumentList)});
}

bool RecordingParser::buildFunctionInsertValue(Object*& result, Object* operand) {
  return build(result, Role::kNode, "buildFunctionInsertValue", {arg(operand)});
}

// The arguments follow the statement from left to right, with the words ON and TO left out. All
// four are objects, so with call texts the chain has one link for each that is not null.
bool RecordingParser::buildGrant(Object*& result, const TokenPosition& grantKeyword,
                                 Object* grantPrivileges, Object* baseTableName,
                                 Object* granteeList) {
  return build(result, Role::kStatement, "buildGrant",
               {arg(grantKeyword), arg(grantPrivileges), arg(baseTableName), arg(granteeList)});
}

bool RecordingParser::buildGroupByClause(Object*& result, const TokenPosition& groupKeyword,
                                         Object* columnReferenceList) {
  return build(result, Role::kNode, "buildGroupByClause",
               {arg(groupKeyword), arg(columnReferenceList)});
}

bool RecordingParser::buildHavingClause(Object*& result, const TokenPosition& havingKeyword,
                                        Object* searchCondition) {
  return build(result, Role::kNode, "buildHavingClause",
               {arg(havingKeyword), arg(searchCondition)});
}

bool RecordingParser::buildHostParameter(Object*& result, Object* hostParameter) {
  return build(result, Role::kNode, "buildHostParameter", {arg(hostParameter)});
}

bool RecordingParser::buildIdentifierInsertValue(Object*& result, Object* identifier) {
  return build(result, Role::kNode, "buildIdentifierInsertValue", {arg(identifier)});
}

// The operand after the flag can be a list or a subquery; makeNode does not care, as it takes any
// node or value. The flag shows as true for NOT IN and is absent from the tree.
bool RecordingParser::buildIn(Object*& result, Object* valueExpression, bool notOption,
                              Object* operand) {
  return build(result, Role::kNode, "buildIn",
               {arg(valueExpression), arg(notOption), arg(operand)});
}

bool RecordingParser::buildIndexColumn(Object*& result, Object* userDefinedName,
                                       Object* indexColumnOrder) {
  return build(result, Role::kNode, "buildIndexColumn",
               {arg(userDefinedName), arg(indexColumnOrder)});
}

bool RecordingParser::buildIndexColumnList(Object*& result, Object* indexColumnList,
                                           Object* userDefinedName, Object* indexColumnOrder) {
  return build(result, Role::kNode, "buildIndexColumnList",
               {arg(indexColumnList), arg(userDefinedName), arg(indexColumnOrder)});
}

// Five operands in all. With each of them present and call texts on, one call records seven
// objects: five links, the node and the tree around it. The budget of a statement is used up by
// such links more than by the named nodes.
bool RecordingParser::buildInsert(Object*& result, const TokenPosition& insertKeyword,
                                  Object* tableName, Object* insertColumnList, Object* insertSource,
                                  Object* statementOptions) {
  return build(result, Role::kStatement, "buildInsert",
               {arg(insertKeyword), arg(tableName), arg(insertColumnList), arg(insertSource),
                arg(statementOptions)});
}

bool RecordingParser::buildInsertPrivilege(Object*& result, const TokenPosition& insertKeyword) {
  return build(result, Role::kNode, "buildInsertPrivilege", {arg(insertKeyword)});
}

bool RecordingParser::buildInsertValueConcatenation(Object*& result, Object* insertValue1,
                                                    Object* insertValue2) {
  return build(result, Role::kNode, "buildInsertValueConcatenation",
               {arg(insertValue1), arg(insertValue2)});
}

// One object and one flag: "n3 = buildIsNull(n2, true)" stands for IS NOT NULL. The call text is
// the same without NOT.
bool RecordingParser::buildIsNull(Object*& result, Object* columnName, bool notOption) {
  return build(result, Role::kNode, "buildIsNull", {arg(columnName), arg(notOption)});
}

// The escape comes last and may be null, in which case the call text ends with the pattern. The
// flag stands between the two operands in the trace, as NOT does in the statement.
bool RecordingParser::buildLike(Object*& result, Object* valueExpression, bool notOption,
                                Object* operand, Object* likeEscape) {
  return build(result, Role::kNode, "buildLike",
               {arg(valueExpression), arg(notOption), arg(operand), arg(likeEscape)});
}

bool RecordingParser::buildLikeEscape(Object*& result, const TokenPosition& at,
                                      Object* stringLiteral) {
  return build(result, Role::kNode, "buildLikeEscape", {arg(at), arg(stringLiteral)});
}

bool RecordingParser::buildLikePattern(Object*& result, Object* stringLiteral) {
  return build(result, Role::kNode, "buildLikePattern", {arg(stringLiteral)});
}

// The keyword USER as a pattern arrives as a token, whereas buildLikePattern gets a literal as a
// plain value. So this node has an entry and the other has none.
bool RecordingParser::buildLikeUserPattern(Object*& result, const TokenPosition& userKeyword) {
  return build(result, Role::kNode, "buildLikeUserPattern", {arg(userKeyword)});
}

bool RecordingParser::buildLiteral(Object*& result, Object* operand) {
  return build(result, Role::kNode, "buildLiteral", {arg(operand)});
}

bool RecordingParser::buildMax(Object*& result, const TokenPosition& maxKeyword,
                               Object* valueExpression) {
  return build(result, Role::kNode, "buildMax", {arg(maxKeyword), arg(valueExpression)});
}

bool RecordingParser::buildMaxDistinct(Object*& result, const TokenPosition& maxKeyword,
                                       Object* columnName) {
  return build(result, Role::kNode, "buildMaxDistinct", {arg(maxKeyword), arg(columnName)});
}

bool RecordingParser::buildMin(Object*& result, const TokenPosition& minKeyword,
                               Object* valueExpression) {
  return build(result, Role::kNode, "buildMin", {arg(minKeyword), arg(valueExpression)});
}

bool RecordingParser::buildMinDistinct(Object*& result, const TokenPosition& minKeyword,
                                       Object* columnName) {
  return build(result, Role::kNode, "buildMinDistinct", {arg(minKeyword), arg(columnName)});
}

bool RecordingParser::buildMultiply(Object*& result, Object* operand1, Object* operand2) {
  return build(result, Role::kNode, "buildMultiply", {arg(operand1), arg(operand2)});
}

// Owner and name are told by their order alone. For two tokens without call texts the first
// becomes the value of the node and the second the value of one link on its right.
bool RecordingParser::buildNameWithOwner(Object*& result, Object* identifier1,
                                         Object* identifier2) {
  return build(result, Role::kNode, "buildNameWithOwner", {arg(identifier1), arg(identifier2)});
}

bool RecordingParser::buildNameWithQualifier(Object*& result, Object* identifier1,
                                             Object* identifier2) {
  return build(result, Role::kNode, "buildNameWithQualifier", {arg(identifier1), arg(identifier2)});
}

// For three tokens a, b and c without call texts, a is the node's own value, then come a link with
// b and a link with c, in the order written, as no second node is there to close the chain.
bool RecordingParser::buildNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                     Object* identifier2, Object* identifier3) {
  return build(result, Role::kNode, "buildNameWithQualifierAndOwner",
               {arg(identifier1), arg(identifier2), arg(identifier3)});
}

// A native statement is wrapped like the others, and its text stays one operand: nothing inside it
// is taken apart into nodes here.
bool RecordingParser::buildNative(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, Role::kStatement, "buildNative", {arg(at), arg(operand)});
}

bool RecordingParser::buildNestedOuterJoin(Object*& result, Object* operand, Object* outerJoin,
                                           Object* searchCondition) {
  return build(result, Role::kNode, "buildNestedOuterJoin",
               {arg(operand), arg(outerJoin), arg(searchCondition)});
}

// Called for the second tree of a statement. By default it answers null, and output then hands out
// the first text twice; with secondTrees set it makes a tree of its own from the same operands,
// which take further references, so the two trees share their subtrees.
bool RecordingParser::buildNoSecondTree3(Object*& result, const TokenPosition& deleteKeyword,
                                         Object* deleteTable, Object* identifier) {
  return build(result, Role::kSecondTree, "buildNoSecondTree3",
               {arg(deleteKeyword), arg(deleteTable), arg(identifier)});
}

// The form for statements that begin with a token. For DELETE FROM t WHERE a = 1 with secondTrees
// set, the second text starts with "buildNoSecondTree4(".
bool RecordingParser::buildNoSecondTree4(Object*& result, const TokenPosition& at, Object* operand1,
                                         Object* operand2, Object* operand3) {
  return build(result, Role::kSecondTree, "buildNoSecondTree4",
               {arg(at), arg(operand1), arg(operand2), arg(operand3)});
}

// The form for SELECT, whose four operands are objects without a token: no entry for the node and
// no position for a refusal. Both overloads write the same name, so the trace tells them apart by
// the first argument, which here lacks the @ and the place.
bool RecordingParser::buildNoSecondTree4(Object*& result, Object* selectQueryExpression,
                                         Object* orderByClause, Object* forUpdateClause,
                                         Object* statementOptions) {
  return build(result, Role::kSecondTree, "buildNoSecondTree4",
               {arg(selectQueryExpression), arg(orderByClause), arg(forUpdateClause),
                arg(statementOptions)});
}

// One operand more than buildNoSecondTree4, for statements with options at the end. When the
// second tree is off, these operands are only described in the trace and no reference to them is
// taken.
bool RecordingParser::buildNoSecondTree5(Object*& result, const TokenPosition& at, Object* operand1,
                                         Object* operand2, Object* operand3,
                                         Object* statementOptions) {
  return build(result, Role::kSecondTree, "buildNoSecondTree5",
               {arg(at), arg(operand1), arg(operand2), arg(operand3), arg(statementOptions)});
}

bool RecordingParser::buildNot(Object*& result, const TokenPosition& notKeyword,
                               Object* searchCondition) {
  return build(result, Role::kNode, "buildNot", {arg(notKeyword), arg(searchCondition)});
}

// Refused by its role before a node is considered, so the operands matter to the trace only. The
// position is that of the first token, not of the question mark.
bool RecordingParser::buildNotCapable3(Object*& result, const TokenPosition& at,
                                       const TokenPosition& questionMark, Object* operand) {
  return build(result, Role::kNotCapable, "buildNotCapable3",
               {arg(at), arg(questionMark), arg(operand)});
}

// Here the first argument is a text without a position, so the error points at the comma behind
// it. The trace line has no result, as for any refused build.
bool RecordingParser::buildNotCapable3(Object*& result, Object* passStatementText,
                                       const TokenPosition& comma, Object* passOptionText) {
  return build(result, Role::kNotCapable, "buildNotCapable3",
               {arg(passStatementText), arg(comma), arg(passOptionText)});
}

// Two commas are passed, and the first one is where the error is placed, even when the last
// argument is what goes beyond buildNotCapable3.
bool RecordingParser::buildNotCapable5(Object*& result, Object* passStatementText,
                                       const TokenPosition& comma1, Object* passOptionText,
                                       const TokenPosition& comma2, Object* passParameterList) {
  return build(result, Role::kNotCapable, "buildNotCapable5",
               {arg(passStatementText), arg(comma1), arg(passOptionText), arg(comma2),
                arg(passParameterList)});
}

// Contrary to its name this hook does make a node, as do the others of this group: the role is
// kNode, a number is used and the result is an object. The digit is the number of arguments.
bool RecordingParser::buildNothing1(Object*& result, const TokenPosition& at) {
  return build(result, Role::kNode, "buildNothing1", {arg(at)});
}

bool RecordingParser::buildNothing2(Object*& result, const TokenPosition& at, Object* operand) {
  return build(result, Role::kNode, "buildNothing2", {arg(at), arg(operand)});
}

bool RecordingParser::buildNothing3(Object*& result, const TokenPosition& at, Object* operand1,
                                    Object* operand2) {
  return build(result, Role::kNode, "buildNothing3", {arg(at), arg(operand1), arg(operand2)});
}

// Three operands follow the token. The first two are meant as strings, but nothing checks it: a
// value and a node are both accepted, and each goes where makeNode finds room for its kind.
bool RecordingParser::buildNothing4(Object*& result, const TokenPosition& at, Object* string1,
                                    Object* string2, Object* operand) {
  return build(result, Role::kNode, "buildNothing4",
               {arg(at), arg(string1), arg(string2), arg(operand)});
}

bool RecordingParser::buildNowaitOption(Object*& result, const TokenPosition& nowaitKeyword) {
  return build(result, Role::kNode, "buildNowaitOption", {arg(nowaitKeyword)});
}

bool RecordingParser::buildNullValue(Object*& result, const TokenPosition& nullKeyword) {
  return build(result, Role::kNode, "buildNullValue", {arg(nullKeyword)});
}

bool RecordingParser::buildOr(Object*& result, Object* searchCondition1, Object* searchCondition2) {
  return build(result, Role::kNode, "buildOr", {arg(searchCondition1), arg(searchCondition2)});
}

// The words ORDER BY are represented by the first of them. The list is one operand, however many
// keys it has, since it was gathered by earlier calls.
bool RecordingParser::buildOrderByClause(Object*& result, const TokenPosition& orderKeyword,
                                         Object* sortSpecificationList) {
  return build(result, Role::kNode, "buildOrderByClause",
               {arg(orderKeyword), arg(sortSpecificationList)});
}

bool RecordingParser::buildOuterJoin(Object*& result, Object* correlatedTable1,
                                     Object* correlatedTable2, Object* searchCondition) {
  return build(result, Role::kNode, "buildOuterJoin",
               {arg(correlatedTable1), arg(correlatedTable2), arg(searchCondition)});
}

// Parentheses become a node of their own, so (a) and a differ in the tree and each further pair
// adds one level. The entry is that of the opening parenthesis.
bool RecordingParser::buildParenthesized(Object*& result, const TokenPosition& openParen,
                                         Object* operand) {
  return build(result, Role::kNode, "buildParenthesized", {arg(openParen), arg(operand)});
}

bool RecordingParser::buildParenthesizedInsertValue(Object*& result, const TokenPosition& openParen,
                                                    Object* insertValue) {
  return build(result, Role::kNode, "buildParenthesizedInsertValue",
               {arg(openParen), arg(insertValue)});
}

bool RecordingParser::buildPrimaryKeyConstraint(Object*& result,
                                                const TokenPosition& primaryKeyword,
                                                Object* columnNameList) {
  return build(result, Role::kNode, "buildPrimaryKeyConstraint",
               {arg(primaryKeyword), arg(columnNameList)});
}

// A call without arguments has its own hook and does not pass an empty list, so the trace shows no
// - for it. With arguments, buildProcedureCallWithArguments takes the list as second operand.
bool RecordingParser::buildProcedureCall(Object*& result, Object* procedureName) {
  return build(result, Role::kNode, "buildProcedureCall", {arg(procedureName)});
}

bool RecordingParser::buildProcedureCallWithArguments(Object*& result, Object* procedureName,
                                                      Object* procedureArgumentList) {
  return build(result, Role::kNode, "buildProcedureCallWithArguments",
               {arg(procedureName), arg(procedureArgumentList)});
}

bool RecordingParser::buildProcedureName(Object*& result, Object* userDefinedName) {
  return build(result, Role::kNode, "buildProcedureName", {arg(userDefinedName)});
}

bool RecordingParser::buildProcedureNameWithPrefix(Object*& result, Object* identifier,
                                                   Object* userDefinedName) {
  return build(result, Role::kNode, "buildProcedureNameWithPrefix",
               {arg(identifier), arg(userDefinedName)});
}

// The parts go from the outermost to the procedure itself, as they are written. The first two are
// identifiers as the scanner gave them, the last one is an object built before.
bool RecordingParser::buildProcedureNameWithQualifierAndOwner(Object*& result, Object* identifier1,
                                                              Object* identifier2,
                                                              Object* userDefinedName) {
  return build(result, Role::kNode, "buildProcedureNameWithQualifierAndOwner",
               {arg(identifier1), arg(identifier2), arg(userDefinedName)});
}

bool RecordingParser::buildPublic(Object*& result, const TokenPosition& publicKeyword) {
  return build(result, Role::kNode, "buildPublic", {arg(publicKeyword)});
}

bool RecordingParser::buildQualifiedColumnName(Object*& result, Object* operand,
                                               Object* userDefinedName) {
  return build(result, Role::kNode, "buildQualifiedColumnName",
               {arg(operand), arg(userDefinedName)});
}

// The quantifier stands between the two sides as an operand, made by buildAll, buildAny or
// buildSome. As in the plain comparisons the operator is in the name, which again gives six hooks
// with equal arguments.
bool RecordingParser::buildQuantifiedComparisonEq(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonEq",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonGe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonGe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonGt(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonGt",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonLe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonLe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonLt(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonLt",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

bool RecordingParser::buildQuantifiedComparisonNe(Object*& result, Object* valueExpression,
                                                  Object* quantifier, Object* subqueryExpression) {
  return build(result, Role::kNode, "buildQuantifiedComparisonNe",
               {arg(valueExpression), arg(quantifier), arg(subqueryExpression)});
}

// The keyword is written between the two queries but passed in front of them. Trace and call text
// are thus in prefix order, and entry and error position are those of the keyword INTERSECT and
// not of the first SELECT.
bool RecordingParser::buildQueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                          Object* queryExpression, Object* querySpecification) {
  return build(result, Role::kNode, "buildQueryIntersect",
               {arg(intersectKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildQueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                      Object* queryExpression, Object* querySpecification) {
  return build(result, Role::kNode, "buildQueryMinus",
               {arg(minusKeyword), arg(queryExpression), arg(querySpecification)});
}

// Seven arguments, the longest list of the hooks together with its SELECT and subquery
// counterparts. One more object operand would still fit into makeNode, a ninth would be dropped
// there without an error.
bool RecordingParser::buildQuerySpecification(Object*& result, const TokenPosition& selectKeyword,
                                              Object* setQuantifier, Object* selectList,
                                              Object* tableReferenceList, Object* whereClause,
                                              Object* groupByClause, Object* havingClause) {
  return build(result, Role::kNode, "buildQuerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildQueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                      Object* queryExpression, Object* querySpecification) {
  return build(result, Role::kNode, "buildQueryUnion",
               {arg(unionKeyword), arg(queryExpression), arg(querySpecification)});
}

// Both words are tokens and both can become operands. firstEntry takes the first, so the node gets
// the place of UNION and that of ALL is seen in the trace alone.
bool RecordingParser::buildQueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                         const TokenPosition& allKeyword, Object* queryExpression,
                                         Object* querySpecification) {
  return build(result, Role::kNode, "buildQueryUnionAll",
               {arg(unionKeyword), arg(allKeyword), arg(queryExpression), arg(querySpecification)});
}

bool RecordingParser::buildReferencesPrivilege(Object*& result,
                                               const TokenPosition& referencesKeyword,
                                               Object* referencesColumnList) {
  return build(result, Role::kNode, "buildReferencesPrivilege",
               {arg(referencesKeyword), arg(referencesColumnList)});
}

bool RecordingParser::buildRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  return build(result, Role::kNode, "buildRestrict", {arg(restrictKeyword)});
}

bool RecordingParser::buildRevoke(Object*& result, const TokenPosition& revokeKeyword,
                                  Object* revokePrivileges, Object* baseTableName,
                                  Object* granteeList, Object* revokeBehavior) {
  return build(result, Role::kStatement, "buildRevoke",
               {arg(revokeKeyword), arg(revokePrivileges), arg(baseTableName), arg(granteeList),
                arg(revokeBehavior)});
}

bool RecordingParser::buildRevokeCascade(Object*& result, const TokenPosition& cascadeKeyword) {
  return build(result, Role::kNode, "buildRevokeCascade", {arg(cascadeKeyword)});
}

// Unlike buildReferencesPrivilege, which GRANT uses with a column list, this one takes just the
// keyword. The list cannot show up as -, and the separate name explains its absence.
bool RecordingParser::buildRevokeReferencesPrivilege(Object*& result,
                                                     const TokenPosition& referencesKeyword) {
  return build(result, Role::kNode, "buildRevokeReferencesPrivilege", {arg(referencesKeyword)});
}

bool RecordingParser::buildRevokeRestrict(Object*& result, const TokenPosition& restrictKeyword) {
  return build(result, Role::kNode, "buildRevokeRestrict", {arg(restrictKeyword)});
}

bool RecordingParser::buildRevokeUpdatePrivilege(Object*& result,
                                                 const TokenPosition& updateKeyword) {
  return build(result, Role::kNode, "buildRevokeUpdatePrivilege", {arg(updateKeyword)});
}

// The order of this list is relied on: buildSelectWithKind reads the third argument as the FOR
// UPDATE clause. An argument put in front of it would make it decide the kind by the ORDER BY
// clause instead.
bool RecordingParser::buildSelect(Object*& result, int32_t& kind, Object* selectQueryExpression,
                                  Object* orderByClause, Object* forUpdateClause,
                                  Object* statementOptions) {
  return buildSelectWithKind(result, kind,
                             {arg(selectQueryExpression), arg(orderByClause), arg(forUpdateClause),
                              arg(statementOptions)});
}

// The set operations come in three families, for queries, for the outermost SELECT and for
// subqueries. Their arguments have the same shape, so the prefix of the name is what shows which
// rule of the grammar was taken.
bool RecordingParser::buildSelectIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                           Object* selectQueryExpression,
                                           Object* selectQuerySpecification) {
  return build(result, Role::kNode, "buildSelectIntersect",
               {arg(intersectKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectItem(Object*& result, Object* valueExpression) {
  return build(result, Role::kNode, "buildSelectItem", {arg(valueExpression)});
}

bool RecordingParser::buildSelectListStar(Object*& result, const TokenPosition& star) {
  return build(result, Role::kNode, "buildSelectListStar", {arg(star)});
}

bool RecordingParser::buildSelectMinus(Object*& result, const TokenPosition& minusKeyword,
                                       Object* selectQueryExpression,
                                       Object* selectQuerySpecification) {
  return build(result, Role::kNode, "buildSelectMinus",
               {arg(minusKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectPrivilege(Object*& result, const TokenPosition& selectKeyword) {
  return build(result, Role::kNode, "buildSelectPrivilege", {arg(selectKeyword)});
}

// Clauses that are not written come as null and keep their places in the trace. SELECT b FROM t
// leaves four of the seven at -: the quantifier's place may hold one too, unless buildAll was
// called for it.
bool RecordingParser::buildSelectQuerySpecification(Object*& result,
                                                    const TokenPosition& selectKeyword,
                                                    Object* setQuantifier, Object* selectList,
                                                    Object* tableReferenceList, Object* whereClause,
                                                    Object* groupByClause, Object* havingClause) {
  return build(result, Role::kNode, "buildSelectQuerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildSelectUnion(Object*& result, const TokenPosition& unionKeyword,
                                       Object* selectQueryExpression,
                                       Object* selectQuerySpecification) {
  return build(result, Role::kNode, "buildSelectUnion",
               {arg(unionKeyword), arg(selectQueryExpression), arg(selectQuerySpecification)});
}

bool RecordingParser::buildSelectUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                          const TokenPosition& allKeyword,
                                          Object* selectQueryExpression,
                                          Object* selectQuerySpecification) {
  return build(result, Role::kNode, "buildSelectUnionAll",
               {arg(unionKeyword), arg(allKeyword), arg(selectQueryExpression),
                arg(selectQuerySpecification)});
}

bool RecordingParser::buildSetClause(Object*& result, Object* userDefinedName,
                                     Object* valueExpression) {
  return build(result, Role::kNode, "buildSetClause", {arg(userDefinedName), arg(valueExpression)});
}

// The value NULL is not passed on; the name stands for it. In buildSetClause the value is an
// operand, so the two forms differ in trace and call text even for the same column.
bool RecordingParser::buildSetClauseNull(Object*& result, Object* userDefinedName) {
  return build(result, Role::kNode, "buildSetClauseNull", {arg(userDefinedName)});
}

// The sign is a character, printed between single quotes, as in "n2 = buildSignedNumber('-', n1)".
// It is no object, so the tree holds the number alone and +1 and -1 have the same call text.
bool RecordingParser::buildSignedNumber(Object*& result, char sign, Object* operand) {
  return build(result, Role::kNode, "buildSignedNumber", {arg(sign), arg(operand)});
}

bool RecordingParser::buildSimpleName(Object*& result, Object* identifier) {
  return build(result, Role::kNode, "buildSimpleName", {arg(identifier)});
}

bool RecordingParser::buildSome(Object*& result, const TokenPosition& someKeyword) {
  return build(result, Role::kNode, "buildSome", {arg(someKeyword)});
}

bool RecordingParser::buildSortSpecification(Object*& result, Object* sortKey, Object* sortOrder) {
  return build(result, Role::kNode, "buildSortSpecification", {arg(sortKey), arg(sortOrder)});
}

// The options gathered so far come first and the new one second, both as plain values. The result
// is a bare node that the statement hooks take as their last operand.
bool RecordingParser::buildStatementOptionList(Object*& result, Object* statementOptions,
                                               Object* operand) {
  return build(result, Role::kNode, "buildStatementOptionList",
               {arg(statementOptions), arg(operand)});
}

bool RecordingParser::buildSubqueryIntersect(Object*& result, const TokenPosition& intersectKeyword,
                                             Object* subqueryExpression,
                                             Object* subquerySpecification) {
  return build(result, Role::kNode, "buildSubqueryIntersect",
               {arg(intersectKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubqueryMinus(Object*& result, const TokenPosition& minusKeyword,
                                         Object* subqueryExpression,
                                         Object* subquerySpecification) {
  return build(result, Role::kNode, "buildSubqueryMinus",
               {arg(minusKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

// The same seven places as in the other two specifications, in the same order. A subquery stays a
// bare node and is not wrapped in a tree, as it has to become an operand of the outer query.
bool RecordingParser::buildSubquerySpecification(Object*& result,
                                                 const TokenPosition& selectKeyword,
                                                 Object* setQuantifier, Object* selectList,
                                                 Object* tableReferenceList, Object* whereClause,
                                                 Object* groupByClause, Object* havingClause) {
  return build(result, Role::kNode, "buildSubquerySpecification",
               {arg(selectKeyword), arg(setQuantifier), arg(selectList), arg(tableReferenceList),
                arg(whereClause), arg(groupByClause), arg(havingClause)});
}

bool RecordingParser::buildSubqueryUnion(Object*& result, const TokenPosition& unionKeyword,
                                         Object* subqueryExpression,
                                         Object* subquerySpecification) {
  return build(result, Role::kNode, "buildSubqueryUnion",
               {arg(unionKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

bool RecordingParser::buildSubqueryUnionAll(Object*& result, const TokenPosition& unionKeyword,
                                            const TokenPosition& allKeyword,
                                            Object* subqueryExpression,
                                            Object* subquerySpecification) {
  return build(
      result, Role::kNode, "buildSubqueryUnionAll",
      {arg(unionKeyword), arg(allKeyword), arg(subqueryExpression), arg(subquerySpecification)});
}

// The order of the operands carries the meaning here: a-b-c, grouped from the left, is
// buildSubtract(buildSubtract(a,b),c), and a wrong grouping would show at once in trace and call
// text.
bool RecordingParser::buildSubtract(Object*& result, Object* operand1, Object* operand2) {
  return build(result, Role::kNode, "buildSubtract", {arg(operand1), arg(operand2)});
}

bool RecordingParser::buildSum(Object*& result, const TokenPosition& sumKeyword,
                               Object* valueExpression) {
  return build(result, Role::kNode, "buildSum", {arg(sumKeyword), arg(valueExpression)});
}

bool RecordingParser::buildSumDistinct(Object*& result, const TokenPosition& sumKeyword,
                                       Object* columnName) {
  return build(result, Role::kNode, "buildSumDistinct", {arg(sumKeyword), arg(columnName)});
}

bool RecordingParser::buildTableReference(Object*& result, Object* tableName) {
  return build(result, Role::kNode, "buildTableReference", {arg(tableName)});
}

// The table comes first and has no position, so the entry is that of the star. In
// buildSelectListStar the star is the sole argument.
bool RecordingParser::buildTableStarSelectItem(Object*& result, Object* operand,
                                               const TokenPosition& star) {
  return build(result, Role::kNode, "buildTableStarSelectItem", {arg(operand), arg(star)});
}

bool RecordingParser::buildTargetTable(Object*& result, Object* tableName) {
  return build(result, Role::kNode, "buildTargetTable", {arg(tableName)});
}

bool RecordingParser::buildTimeLiteral(Object*& result, const TokenPosition& at,
                                       Object* timeLiteral) {
  return build(result, Role::kNode, "buildTimeLiteral", {arg(at), arg(timeLiteral)});
}

// Makes a node around the token and does not hand the token itself on as buildCopy would, so the
// result prints as n and a number where the operand prints in quotes.
bool RecordingParser::buildTokenText(Object*& result, Object* operand) {
  return build(result, Role::kNode, "buildTokenText", {arg(operand)});
}

// The sign is a token here, with a place and possibly a value that becomes an operand. That sets
// it apart from buildSignedNumber, where the sign is a bare character the tree does not keep.
bool RecordingParser::buildUnaryMinus(Object*& result, const TokenPosition& minus,
                                      Object* operand) {
  return build(result, Role::kNode, "buildUnaryMinus", {arg(minus), arg(operand)});
}

bool RecordingParser::buildUnaryPlus(Object*& result, const TokenPosition& plus, Object* operand) {
  return build(result, Role::kNode, "buildUnaryPlus", {arg(plus), arg(operand)});
}

bool RecordingParser::buildUniqueConstraint(Object*& result, const TokenPosition& uniqueKeyword,
                                            Object* columnNameList) {
  return build(result, Role::kNode, "buildUniqueConstraint",
               {arg(uniqueKeyword), arg(columnNameList)});
}

bool RecordingParser::buildUniqueOption(Object*& result, const TokenPosition& uniqueKeyword) {
  return build(result, Role::kNode, "buildUniqueOption", {arg(uniqueKeyword)});
}

// The cursor's name takes the place that the where clause has in buildUpdateSearched, and there
// are no options. Both forms are wrapped in a tree.
bool RecordingParser::buildUpdatePositioned(Object*& result, const TokenPosition& updateKeyword,
                                            Object* updateTable, Object* setClauseList,
                                            Object* identifier) {
  return build(result, Role::kStatement, "buildUpdatePositioned",
               {arg(updateKeyword), arg(updateTable), arg(setClauseList), arg(identifier)});
}

bool RecordingParser::buildUpdatePrivilege(Object*& result, const TokenPosition& updateKeyword,
                                           Object* updateColumnList) {
  return build(result, Role::kNode, "buildUpdatePrivilege",
               {arg(updateKeyword), arg(updateColumnList)});
}

// The where clause may be null for an update of all rows, and the options may be null as well;
// both then show as - at the end of the line and the tree ends with the set clauses.
bool RecordingParser::buildUpdateSearched(Object*& result, const TokenPosition& updateKeyword,
                                          Object* updateTable, Object* setClauseList,
                                          Object* whereClause, Object* statementOptions) {
  return build(result, Role::kStatement, "buildUpdateSearched",
               {arg(updateKeyword), arg(updateTable), arg(setClauseList), arg(whereClause),
                arg(statementOptions)});
}

bool RecordingParser::buildUser(Object*& result, const TokenPosition& userKeyword) {
  return build(result, Role::kNode, "buildUser", {arg(userKeyword)});
}

bool RecordingParser::buildUserDefinedName(Object*& result, Object* identifier) {
  return build(result, Role::kNode, "buildUserDefinedName", {arg(identifier)});
}

// A name is added as the scanner gave it, so with call texts its link carries a value, while the
// list, once it is a node, hangs on the left of the link before it.
bool RecordingParser::buildUserNameList(Object*& result, Object* userNameList, Object* identifier) {
  return build(result, Role::kNode, "buildUserNameList", {arg(userNameList), arg(identifier)});
}

bool RecordingParser::buildValuesClause(Object*& result, const TokenPosition& valuesKeyword,
                                        Object* insertValueList) {
  return build(result, Role::kNode, "buildValuesClause",
               {arg(valuesKeyword), arg(insertValueList)});
}

// The condition is a single operand, as AND and OR were turned into nodes by earlier calls. This
// node gets a higher number than those inside the condition, because numbers are drawn when a hook
// runs and its operands have to exist by then.
bool RecordingParser::buildWhereClause(Object*& result, const TokenPosition& whereKeyword,
                                       Object* searchCondition) {
  return build(result, Role::kNode, "buildWhereClause", {arg(whereKeyword), arg(searchCondition)});
}
