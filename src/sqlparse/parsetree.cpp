// The parse-tree classes: free lists, the iterative walk and release, rendering and dumps.
#include "sqlparse/parsetree.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "object/class.h"
#include "object/recycledblocks.h"
#include "object/status.h"
#include "sqlparse/tokentext.h"
#include "value/datum.h"
#include "value/text.h"

namespace {

static_assert(sizeof(TextTreeNode) == sizeof(TreeNode), "TextTreeNode shares TreeNode's list");
static_assert(sizeof(TextTree) == sizeof(Tree), "TextTree shares Tree's list");

// This thread's lists of the node and tree classes, never trimmed.
RecycledBlocks& nodeList() { return recycledBlocksOf<TreeNode>(); }
RecycledBlocks& treeList() { return recycledBlocksOf<Tree>(); }
RecycledBlocks& elemList() { return recycledBlocksOf<Elem>(); }

}  // namespace

// Releasing a node releases its subtrees; done by recursion, a tree as deep as the longest
// statement (tens of thousands of levels) would exhaust the call stack. A subtree whose last
// reference goes is chained on a pending list instead, and only the outermost releasing
// destructor destroys the chained nodes, one at a time. The list is the thread's own, as the
// nodes' free lists are.
class NodeReleaser {
 public:
  static void drop(TreeNode* node) {
    if (!node) return;
    if (node->refCount() == 1) {
      node->link_ = pending_;
      pending_ = node;
    } else {
      node->release();
    }
  }

  static void drain() {
    if (draining_) return;
    draining_ = true;
    while (pending_) {
      TreeNode* node = pending_;
      pending_ = node->link_;
      node->link_ = nullptr;
      node->release();
    }
    draining_ = false;
  }

 private:
  static constinit inline thread_local TreeNode* pending_ = nullptr;
  static constinit inline thread_local bool draining_ = false;
};

namespace {

// Keeps the output's status in the slot (counted) and tells whether the walk may go on.
int keepOutputStatus(Status** slot, Text* output) {
  Status* status = output->getStatus();
  if (slot && *slot != status) {
    if (status) status->addRef();
    if (*slot) (*slot)->release();
    *slot = status;
  }
  return status && status->severity() > 3 ? TreeNode::kStop : TreeNode::kContinue;
}

// Appending nothing changes neither the characters nor the status, so an empty text is skipped.
void appendText(Text* output, const char* text) {
  if (*text) output->append(text);
}

bool endsWithBlank(const Text& text) {
  return text.getLength() > 0 && text.chars()[text.getLength() - 1] == ' ';
}

void indent(std::ostream& out, int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) out << "    ";
}

// The three callbacks of the indented part of a dump; arg1 is the depth, arg2 the stream.
int dumpPre(TreeNode* node, void* depthArg, void* outArg) {
  auto& depth = *static_cast<int32_t*>(depthArg);
  auto& out = *static_cast<std::ostream*>(outArg);
  ++depth;
  if (!node->left() && node->right()) {
    indent(out, depth);
    out << "(no left child)\n";
  }
  return TreeNode::kContinue;
}

int dumpIn(TreeNode* node, void* depthArg, void* outArg) {
  auto& depth = *static_cast<int32_t*>(depthArg);
  auto& out = *static_cast<std::ostream*>(outArg);
  --depth;
  indent(out, depth);
  if (*node->prefix()) out << "[" << node->prefix() << "] ";
  out << "[";
  node->printOn(out);
  out << "]";
  if (*node->suffix()) out << " [" << node->suffix() << "]";
  out << "\n";
  ++depth;
  return TreeNode::kContinue;
}

int dumpPost(TreeNode* node, void* depthArg, void* outArg) {
  auto& depth = *static_cast<int32_t*>(depthArg);
  auto& out = *static_cast<std::ostream*>(outArg);
  if (node->left() && !node->right()) {
    indent(out, depth);
    out << "(no right child)\n";
  }
  --depth;
  return TreeNode::kContinue;
}

int printNode(TreeNode* node, void* outArg, void*) {
  node->printOn(*static_cast<std::ostream*>(outArg));
  return TreeNode::kContinue;
}

// The explicit stack of a walk: frames for the usual depths in place, deeper ones on the heap.
// push answers false when the heap cannot give more room.
template <class Frame>
class WalkStack {
 public:
  bool push(const Frame& frame) {
    if (size_ < kInline) {
      inline_[size_++] = frame;
      return true;
    }
    return spill(frame);
  }
  void pop() {
    if (size_-- > kInline) spill_.pop_back();
  }
  Frame& top() { return size_ > kInline ? spill_.back() : inline_[size_ - 1]; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr size_t kInline = 64;

  // Kept out of line so that the push of the usual depths stays small enough to inline.
  [[gnu::noinline]] bool spill(const Frame& frame) {
    try {
      spill_.push_back(frame);
    } catch (const std::bad_alloc&) {
      return false;
    }
    ++size_;
    return true;
  }

  Frame inline_[kInline];
  std::vector<Frame> spill_;
  size_t size_ = 0;
};

enum class Stage : uint8_t { kEnter, kBetween, kLeave };

// The text classes whose characters a rendering copies itself.

// Collects the pieces of a rendering and hands them to the output in few appends. A piece goes
// into the buffer only when appending it to the output could change nothing but its characters:
// the output has room for it without growing, and its status is not the null status that a
// first append replaces. Any other piece is appended at once, after what the buffer holds, so
// the output sees every status change at the piece that causes it.
class RenderBuffer {
 public:
  explicit RenderBuffer(Text* output)
      : output_(output),
        nullStatus_(&nullStatus()),
        textClasses_(knownClassOf<Text>, knownClassOf<RescuedText>, knownClassOf<TokenText>) {
    measureRoom();
  }
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;

  // Each answers true when the piece went into the buffer, which leaves the output's status as
  // it was; false when it was appended to the output at once.
  bool put(const char* text) {
    const size_t n = std::strlen(text);
    if (fits(n)) return take(text, n);
    flush();
    output_->append(text);
    measureRoom();
    return false;
  }
  // A plain text's characters are taken as its appendTo would append them; a text holding a
  // NUL, which the buffer's hand-over would cut, and every other value append themselves.
  bool put(Datum* value) {
    if (isPlainText(value)) {
      const auto* text = static_cast<const Text*>(value);
      const uint32_t n = text->getLength();
      if (fits(n) && !std::memchr(text->chars(), '\0', n)) return take(text->chars(), n);
    }
    flush();
    value->appendTo(output_);
    measureRoom();
    return false;
  }

  bool emptyOrEndsWithBlank() const {
    if (used_ > 0) return buffer_[used_ - 1] == ' ';
    return output_->getLength() == 0 || endsWithBlank(*output_);
  }

  void flush() {
    if (used_ == 0) return;
    output_->append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 1024;

  bool isPlainText(const Datum* value) const {
    return textClasses_.contains(value->isA());
  }
  bool fits(size_t n) const { return n <= kSize - used_ && used_ + n < room_; }
  // Only this buffer appends to the output during a rendering, so what the output can take
  // without growing changes only at those appends; a flush is always followed by a piece
  // appended at once, or ends the rendering, so the room is measured after that piece.
  void measureRoom() {
    room_ =
        output_->getStatus() == nullStatus_
            ? 0
            : uint64_t{output_->capacity()} - std::min(output_->getLength(), output_->capacity());
  }
  bool take(const char* s, size_t n) {
    std::memcpy(buffer_ + used_, s, n);
    used_ += n;
    return true;
  }

  Text* output_;
  const Status* nullStatus_;
  const ClassSet<3> textClasses_;
  // Characters the output takes without growing, counted from its length before what the
  // buffer holds; 0 while its status is the null status.
  uint64_t room_ = 0;
  size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace

// ---- TreeNode

void* TreeNode::operator new(std::size_t size) noexcept { return nodeList().take(size); }
void TreeNode::operator delete(void* block, std::size_t size) noexcept {
  nodeList().give(block, size);
}
size_t TreeNode::freeCount() { return nodeList().count(); }

TreeNode::TreeNode(const TreeNode& other)
    : Object(other),
      left_(other.left_),
      right_(other.right_),
      prefix_(other.prefix_),
      textBefore_(other.textBefore_),
      value_(other.value_),
      textAfter_(other.textAfter_),
      suffix_(other.suffix_) {
  if (left_) left_->addRef();
  if (right_) right_->addRef();
  if (value_) value_->addRef();
}

TreeNode::~TreeNode() {
  NodeReleaser::drop(left_);
  NodeReleaser::drop(right_);
  left_ = right_ = nullptr;
  if (value_) value_->release();
  value_ = nullptr;
  NodeReleaser::drain();
}

const Class& TreeNode::desc() {
  static Class descriptor("TreeNode", {&Object::desc()}, {.instanceSize = sizeof(TreeNode)});
  return descriptor;
}

void TreeNode::printOn(std::ostream& out) const {
  if (value_) value_->printOn(out);
}

void TreeNode::dumpOn(std::ostream& out) const {
  auto* self = const_cast<TreeNode*>(this);
  Text rendered;
  Status* status = nullptr;
  self->render(&status, &rendered);
  if (status && status->severity() >= kFailureSeverity)
    out << "OOPS: Status " << *status << " during dumpOn().\n";
  else
    out << rendered << "\n";
  if (status) status->release();

  int32_t depth = 0;
  self->find(&depth, &out, dumpPre, dumpIn, dumpPost);
}

void TreeNode::setLeft(TreeNode* node) {
  TreeNode* old = left_;
  left_ = node;
  NodeReleaser::drop(old);
  NodeReleaser::drain();
}

void TreeNode::setRight(TreeNode* node) {
  TreeNode* old = right_;
  right_ = node;
  NodeReleaser::drop(old);
  NodeReleaser::drain();
}

void TreeNode::setValue(Datum* datum) {
  Datum* old = value_;
  value_ = datum;
  if (old) old->release();
}

TreeNode* TreeNode::setPrefix(const char* text) {
  prefix_ = orEmpty(text);
  return this;
}

TreeNode* TreeNode::setTextBefore(const char* text) {
  textBefore_ = orEmpty(text);
  return this;
}

TreeNode* TreeNode::setTextAfter(const char* text) {
  textAfter_ = orEmpty(text);
  return this;
}

TreeNode* TreeNode::setSuffix(const char* text) {
  suffix_ = orEmpty(text);
  return this;
}

TreeNode* TreeNode::find(void* arg1, void* arg2, Callback pre, Callback in, Callback post) {
  // One frame per node on the path from this node down: the stage reached and the code in hand.
  struct Frame {
    TreeNode* node;
    Stage stage;
    int code;
  };
  WalkStack<Frame> path;
  path.push({this, Stage::kEnter, kContinue});
  while (!path.empty()) {
    Frame& frame = path.top();
    TreeNode* node = frame.node;
    switch (frame.stage) {
      case Stage::kEnter:
        frame.code = pre ? pre(node, arg1, arg2) : kContinue;
        if (frame.code == kStop) return node;
        frame.stage = Stage::kBetween;
        if (frame.code != kSkipLeft && frame.code != kSkipBoth && node->left_) {
          // A walked left subtree completes with code 1, which the node carries forward.
          frame.code = kContinue;
          if (!path.push({node->left_, Stage::kEnter, kContinue})) return node;
        }
        break;
      case Stage::kBetween:
        if (in) {
          frame.code = in(node, arg1, arg2);
          if (frame.code == kStop) return node;
        }
        frame.stage = Stage::kLeave;
        if (frame.code != kSkipRight && frame.code != kSkipBoth && node->right_) {
          if (!path.push({node->right_, Stage::kEnter, kContinue})) return node;
        }
        break;
      case Stage::kLeave:
        if (post && post(node, arg1, arg2) == kStop) return node;
        path.pop();
        break;
    }
  }
  return nullptr;
}

int TreeNode::emitPrefix(TreeNode* node, void* statusSlot, void* output) {
  auto* text = static_cast<Text*>(output);
  appendText(text, node->prefix_);
  return keepOutputStatus(static_cast<Status**>(statusSlot), text);
}

int TreeNode::emitText(TreeNode* node, void* statusSlot, void* output) {
  auto* text = static_cast<Text*>(output);
  auto* slot = static_cast<Status**>(statusSlot);
  const bool dropBlank =
      node->textBefore_ == kBlank && (text->getLength() == 0 || endsWithBlank(*text));
  if (!dropBlank) {
    appendText(text, node->textBefore_);
    if (keepOutputStatus(slot, text) == kStop) return kStop;
  }
  if (node->value_) {
    node->value_->appendTo(text);
    if (keepOutputStatus(slot, text) == kStop) return kStop;
  }
  appendText(text, node->textAfter_);
  return keepOutputStatus(slot, text);
}

int TreeNode::emitSuffix(TreeNode* node, void* statusSlot, void* output) {
  auto* text = static_cast<Text*>(output);
  appendText(text, node->suffix_);
  return keepOutputStatus(static_cast<Status**>(statusSlot), text);
}

// The walk of find with emitPrefix, emitText and emitSuffix, written out. The pieces go through
// a RenderBuffer, and the output's status is looked at again only when it is another status
// object than the last one seen.
TreeNode* TreeNode::render(Status** statusSlot, Text* output, int32_t stopSeverity) {
  Status* ownSlot = nullptr;
  Status** slot = statusSlot ? statusSlot : &ownSlot;
  RenderBuffer buffer(output);
  const Status* seen = nullptr;
  bool failed = false;
  auto goesOn = [&] {
    Status* status = output->getStatus();
    if (status == seen) return !failed;
    seen = status;
    keepOutputStatus(slot, output);
    failed = status && status->severity() >= stopSeverity;
    return !failed;
  };
  // An empty piece is no append at all; a buffered one leaves the status as it was.
  auto emit = [&](const char* text) { return !*text || buffer.put(text) || goesOn(); };
  auto emitMiddle = [&](TreeNode* node) {
    const bool dropBlank = node->textBefore_ == kBlank && buffer.emptyOrEndsWithBlank();
    if (!dropBlank && !emit(node->textBefore_)) return false;
    if (node->value_ && !buffer.put(node->value_) && !goesOn()) return false;
    return emit(node->textAfter_) && goesOn();
  };

  // A frame is a node whose left subtree is being written (its middle and right come next) or
  // whose right subtree is (its suffix comes next); a node without a suffix needs no frame for
  // its right subtree, so a chain of right links walks in constant room.
  struct Frame {
    TreeNode* node;
    Stage stage;
  };
  WalkStack<Frame> path;
  TreeNode* node = this;
  TreeNode* stop = nullptr;
  bool entering = true;
  while (!stop) {
    if (entering) {
      if (!emit(node->prefix_) || !goesOn()) {
        stop = node;
      } else if (node->left_) {
        if (!path.push({node, Stage::kBetween})) stop = node;
        node = node->left_;
      } else {
        entering = false;
      }
      continue;
    }
    // The middle of `node`, then its right subtree, then its suffix.
    if (!emitMiddle(node)) {
      stop = node;
      continue;
    }
    if (node->right_) {
      if (*node->suffix_ && !path.push({node, Stage::kLeave})) {
        stop = node;
        continue;
      }
      node = node->right_;
      entering = true;
      continue;
    }
    if (!emit(node->suffix_) || !goesOn()) {
      stop = node;
      continue;
    }
    // Up to the nearest node whose middle is still to come, writing the suffixes on the way.
    while (!path.empty() && path.top().stage == Stage::kLeave) {
      TreeNode* done = path.top().node;
      if (!emit(done->suffix_) || !goesOn()) {
        stop = done;
        break;
      }
      path.pop();
    }
    if (stop || path.empty()) break;
    node = path.top().node;
    path.pop();
  }
  buffer.flush();
  if (ownSlot) ownSlot->release();
  return stop;
}

// ---- TextTreeNode

const Class& TextTreeNode::desc() {
  static Class descriptor("TextTreeNode", {&TreeNode::desc()},
                          {.instanceSize = sizeof(TextTreeNode)});
  return descriptor;
}

// ---- Tree

void* Tree::operator new(std::size_t size) noexcept { return treeList().take(size); }
void Tree::operator delete(void* block, std::size_t size) noexcept { treeList().give(block, size); }
size_t Tree::freeCount() { return treeList().count(); }

Tree::Tree(TreeNode* root) : root_(root) {}

Tree::Tree(const Tree& other) : Object(other), root_(other.root_) {
  if (root_) root_->addRef();
}

Tree::~Tree() {
  NodeReleaser::drop(root_);
  root_ = nullptr;
  NodeReleaser::drain();
}

const Class& Tree::desc() {
  static Class descriptor("Tree", {&Object::desc()}, {.instanceSize = sizeof(Tree)});
  return descriptor;
}

void Tree::printOn(std::ostream& out) const {
  if (root_) root_->find(&out, nullptr, nullptr, printNode, nullptr);
}

void Tree::dumpOn(std::ostream& out) const {
  if (root_)
    root_->dumpOn(out);
  else
    std::cerr << "Tree is empty.\n";
}

void Tree::setRoot(TreeNode* root) {
  TreeNode* old = root_;
  root_ = root;
  NodeReleaser::drop(old);
  NodeReleaser::drain();
}

TreeNode* Tree::find(void* arg1, void* arg2, TreeNode::Callback pre, TreeNode::Callback in,
                     TreeNode::Callback post) const {
  return root_ ? root_->find(arg1, arg2, pre, in, post) : nullptr;
}

// ---- TextTree

const Class& TextTree::desc() {
  static Class descriptor("TextTree", {&Tree::desc()}, {.instanceSize = sizeof(TextTree)});
  return descriptor;
}

// ---- Elem

void* Elem::operator new(std::size_t size) noexcept { return elemList().take(size); }
void Elem::operator delete(void* block, std::size_t size) noexcept { elemList().give(block, size); }
size_t Elem::freeCount() { return elemList().count(); }

const Class& Elem::desc() {
  static Class descriptor("Elem", {&TextTreeNode::desc()}, {.instanceSize = sizeof(Elem)});
  return descriptor;
}

int Elem::stopAtKind(TreeNode* node, void*, void* mask) {
  const auto* elem = dynamic_cast<const Elem*>(node);
  if (!elem) return kContinue;
  const uint32_t bit = uint32_t{1} << (static_cast<uint32_t>(elem->kind_) % 32);
  return (*static_cast<const uint32_t*>(mask) & bit) ? kStop : kContinue;
}

int Elem::stopAtValue(TreeNode* node, void*, void* value) {
  return static_cast<void*>(node->value()) == value ? kStop : kContinue;
}

namespace {

// The descriptors join the class registry when the program starts.
[[maybe_unused]] const Class* const treeClasses[] = {
    &TreeNode::desc(), &TextTreeNode::desc(), &Tree::desc(), &TextTree::desc(), &Elem::desc()};

}  // namespace
