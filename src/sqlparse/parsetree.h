// The trees the translator builds its output in: binary nodes with a value and four texts, the
// tree objects over them, the translator's node Elem, the walk with its prune codes and the
// rendering and dump callbacks. One unit because the node classes share their free lists and the
// iterative walk that rendering, dumping and releasing all rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "object/class.h"
#include "object/object.h"
#include "sqlparse/tokenposition.h"

class Datum;
class Status;
class Text;

// A node: left and right subtrees and a value, each counted (the node owns one reference to
// each), and four borrowed texts written around them. Rendered in order, a node writes
// prefix, left subtree, textBefore, value, textAfter, right subtree, suffix.
class TreeNode : public Object {
 public:
  // A walk callback gets the node and the two walk arguments and answers a code: 0 stops the
  // walk at the node, 1 goes on, 2 skips the left subtree, 3 the right one, 4 both.
  using Callback = int (*)(TreeNode* node, void* arg1, void* arg2);
  static constexpr int kStop = 0;
  static constexpr int kContinue = 1;
  static constexpr int kSkipLeft = 2;
  static constexpr int kSkipRight = 3;
  static constexpr int kSkipBoth = 4;

  // The shared texts: a text given as none is stored as kEmpty; a textBefore that is exactly
  // kBlank (by address) is left out at the start of the output and after a blank.
  static constexpr char kEmpty[] = "";
  static constexpr char kBlank[] = " ";

  // TreeNode and TextTreeNode share one free list.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static size_t freeCount();

  // Takes over the caller's references to left, value and right. Inline, as the translator
  // makes one or more nodes at nearly every reduction.
  explicit TreeNode(TreeNode* left = nullptr, Datum* value = nullptr, TreeNode* right = nullptr,
                    const char* textBefore = nullptr, const char* textAfter = nullptr,
                    const char* prefix = nullptr, const char* suffix = nullptr)
      : left_(left),
        right_(right),
        prefix_(orEmpty(prefix)),
        textBefore_(orEmpty(textBefore)),
        value_(value),
        textAfter_(orEmpty(textAfter)),
        suffix_(orEmpty(suffix)) {}
  // The copy holds references of its own to the same subtrees and value.
  TreeNode(const TreeNode& other);
  TreeNode& operator=(const TreeNode&) = delete;
  // Releases the subtrees without recursing, however deep the tree.
  ~TreeNode() override;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<TreeNode>.get(); }
  Object* shallowCopy() const override { return new TreeNode(*this); }
  // The value's own printOn; nothing without a value.
  void printOn(std::ostream& out) const override;
  // The rendered subtree on one line, then the nodes indented by depth.
  void dumpOn(std::ostream& out) const override;

  TreeNode* left() const { return left_; }
  TreeNode* right() const { return right_; }
  Datum* value() const { return value_; }
  const char* prefix() const { return prefix_; }
  const char* textBefore() const { return textBefore_; }
  const char* textAfter() const { return textAfter_; }
  const char* suffix() const { return suffix_; }

  // Each releases what it replaces and takes over the caller's reference; none clears.
  void setLeft(TreeNode* node);
  void setRight(TreeNode* node);
  void setValue(Datum* datum);
  TreeNode* setPrefix(const char* text);
  TreeNode* setTextBefore(const char* text);
  TreeNode* setTextAfter(const char* text);
  TreeNode* setSuffix(const char* text);

  // Walks the subtree: pre-order callback, left subtree (unless pruned), in-order callback,
  // right subtree (unless pruned), post-order callback; a missing callback answers 1. Answers
  // the node at which a callback stopped the walk, none when the walk completes. A walk whose
  // own stack cannot grow stops at the node it could not descend from. The walk uses a stack of
  // its own, so its depth is bounded by memory, not by the call stack.
  TreeNode* find(void* arg1, void* arg2, Callback pre, Callback in, Callback post);

  // Rendering callbacks: arg1 is the status slot (a Status**, counted; none for a slot of the
  // callback's own), arg2 the output Text. After each append the output's status goes into the
  // slot; the walk goes on while its severity is 3 or less.
  static int emitPrefix(TreeNode* node, void* statusSlot, void* output);
  static int emitText(TreeNode* node, void* statusSlot, void* output);
  static int emitSuffix(TreeNode* node, void* statusSlot, void* output);

  // Renders the subtree into `output` with the three callbacks; the stop node or none. The walk
  // stops once the output's status reaches `stopSeverity` (3 also stops at a cut).
  TreeNode* render(Status** statusSlot, Text* output, int32_t stopSeverity = 4);

 private:
  static const char* orEmpty(const char* text) { return text ? text : kEmpty; }

  TreeNode* left_;
  TreeNode* right_;
  const char* prefix_;
  const char* textBefore_;
  Datum* value_;
  const char* textAfter_;
  const char* suffix_;
  // Chains the node while it waits to be destroyed by the outermost releasing destructor.
  TreeNode* link_ = nullptr;

  friend class NodeReleaser;
};

// The node class of text-producing trees.
class TextTreeNode : public TreeNode {
 public:
  using TreeNode::TreeNode;
  TextTreeNode(const TextTreeNode& other) = default;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<TextTreeNode>.get(); }
  Object* shallowCopy() const override { return new TextTreeNode(*this); }

 private:
};

// A tree object over a root node (counted, taken over).
class Tree : public Object {
 public:
  // Tree and TextTree share one free list.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static size_t freeCount();

  explicit Tree(TreeNode* root = nullptr);
  Tree(const Tree& other);
  Tree& operator=(const Tree&) = delete;
  ~Tree() override;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<Tree>.get(); }
  Object* shallowCopy() const override { return new Tree(*this); }
  // Every node's printOn, in order.
  void printOn(std::ostream& out) const override;
  // The root's dump, or "Tree is empty." on the error stream.
  void dumpOn(std::ostream& out) const override;

  TreeNode* root() const { return root_; }
  // Releases the old root and takes over the caller's reference.
  void setRoot(TreeNode* root);
  // The root's walk; none without a root.
  TreeNode* find(void* arg1, void* arg2, TreeNode::Callback pre, TreeNode::Callback in,
                 TreeNode::Callback post) const;

 private:
  TreeNode* root_;
};

// A tree whose root is a TextTreeNode.
class TextTree : public Tree {
 public:
  using Tree::Tree;
  TextTree(const TextTree& other) = default;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<TextTree>.get(); }
  Object* shallowCopy() const override { return new TextTree(*this); }

 private:
};

// The translator's node: a kind (the translator's numbering), the position of the construct's
// first token and a flag word that carries the translator's type mask.
class Elem : public TextTreeNode {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static size_t freeCount();

  // Without a position the node's position holds no token, line 0 and column 0.
  Elem(int32_t kind, const TokenPosition* position, uint32_t typeMask, Datum* value = nullptr,
       TreeNode* left = nullptr, TreeNode* right = nullptr, const char* textBefore = nullptr,
       const char* textAfter = nullptr, const char* prefix = nullptr, const char* suffix = nullptr)
      : TextTreeNode(left, value, right, textBefore, textAfter, prefix, suffix),
        kind_(kind),
        position_(position ? *position : TokenPosition{}),
        typeMask_(typeMask) {}
  Elem(const Elem& other) = default;

  static const Class& desc();
  const Class* isA() const override { return knownClassOf<Elem>.get(); }
  Object* shallowCopy() const override { return new Elem(*this); }
  // The kept descriptor, for the exact type tests of the passes over the trees.
  static const KnownClass& knownClass() { return knownClassOf<Elem>; }

  int32_t kind() const { return kind_; }
  void setKind(int32_t kind) { kind_ = kind; }
  // The same accessor as a token text's, so that errors are positioned alike at either.
  const TokenPosition& position() const { return position_; }
  void setPosition(const TokenPosition& position) { position_ = position; }
  uint32_t typeMask() const { return typeMask_; }
  void setTypeMask(uint32_t mask) { typeMask_ = mask; }

  // Walk callbacks. stopAtKind: arg2 is a uint32_t mask; stops at an Elem whose bit
  // (kind mod 32) is set. stopAtValue: arg2 is an object; stops at the node whose value is
  // exactly that object.
  static int stopAtKind(TreeNode* node, void* arg, void* mask);
  static int stopAtValue(TreeNode* node, void* arg, void* value);

 private:
  int32_t kind_;
  TokenPosition position_;
  uint32_t typeMask_;
};
