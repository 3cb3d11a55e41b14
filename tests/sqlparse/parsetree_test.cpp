// Parse trees: the walk and its prune codes, the walk callbacks of Elem, rendering with the shared
// blank, the dump, copies, free lists, and trees deeper than a call stack could walk or free.
#include "sqlparse/parsetree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "object/class.h"
#include "object/ref.h"
#include "object/status.h"
#include "sqlparse/tokentext.h"
#include "value/text.h"

namespace {

// A node named by its value, for the walk tests.
TreeNode* node(const char* name, TreeNode* left = nullptr, TreeNode* right = nullptr) {
  return new TreeNode(left, new Text(name), right);
}

std::string nameOf(const TreeNode* n) { return static_cast<const Text*>(n->value())->chars(); }

// What a walk saw: "pre a", "in a", "post a"; the pre-order answer of each node comes from codes.
struct Visits {
  std::string codes;  // per node name, the pre-order code (default 1)
  std::string seen;
  int codeFor(const std::string& name) const {
    const size_t at = codes.find(name + "=");
    return at == std::string::npos ? TreeNode::kContinue : codes[at + name.size() + 1] - '0';
  }
};

int pre(TreeNode* n, void* v, void*) {
  auto* visits = static_cast<Visits*>(v);
  visits->seen += "<" + nameOf(n);
  return visits->codeFor(nameOf(n));
}
// The in-order answer replaces the pre-order one; this callback keeps the node's skip code.
int in(TreeNode* n, void* v, void*) {
  auto* visits = static_cast<Visits*>(v);
  visits->seen += " " + nameOf(n);
  const int code = visits->codeFor(nameOf(n));
  return code == TreeNode::kSkipRight || code == TreeNode::kSkipBoth ? code : TreeNode::kContinue;
}
int post(TreeNode* n, void* v, void*) {
  static_cast<Visits*>(v)->seen += " " + nameOf(n) + ">";
  return TreeNode::kContinue;
}

// r has the children a and b, a has c and d, b has only a right child e.
Ref<TreeNode> sample() {
  return Ref<TreeNode>::adopt(
      node("r", node("a", node("c"), node("d")), node("b", nullptr, node("e"))));
}

TEST(ParseTree, WalkCodesPruneSubtreesAndStop) {
  const struct {
    const char* codes;
    bool inOrder;
    const char* seen;
    const char* stop;
  } cases[] = {
      {"", true, "<r<a<c c c> a<d d d> a> r<b b<e e e> b> r>", "-"},
      {"a=2", true, "<r<a a<d d d> a> r<b b<e e e> b> r>", "-"},
      {"a=3", true, "<r<a<c c c> a a> r<b b<e e e> b> r>", "-"},
      // neither subtree, but the in-order and post-order callbacks still run
      {"a=4", true, "<r<a a a> r<b b<e e e> b> r>", "-"},
      {"d=0", true, "<r<a<c c c> a<d", "d"},
      {"r=0", true, "<r", "r"},
      // Without an in-order callback a walked left subtree hands code 1 on, so a pre-order 3
      // skips the right subtree only where there is no left one.
      {"a=3", false, "<r<a<c c><d d> a><b<e e> b> r>", "-"},
      {"b=3", false, "<r<a<c c><d d> a><b b> r>", "-"},
  };
  Ref<TreeNode> root = sample();
  for (const auto& c : cases) {
    Visits visits{c.codes, ""};
    TreeNode* stop = root->find(&visits, nullptr, pre, c.inOrder ? in : nullptr, post);
    EXPECT_EQ(visits.seen, c.seen) << c.codes;
    EXPECT_EQ(stop ? nameOf(stop) : "-", c.stop) << c.codes;
  }
}

TEST(ParseTree, ElemCallbacksFindByKindAndByValue) {
  Text* wanted = new Text("w");
  wanted->addRef();
  Ref<TreeNode> root = Ref<TreeNode>::adopt(
      new Elem(0, nullptr, 0, nullptr, new Elem(2, nullptr, 0, wanted), new Elem(34, nullptr, 0)));
  uint32_t kind2 = 1u << 2;
  EXPECT_EQ(root->find(nullptr, &kind2, Elem::stopAtKind, nullptr, nullptr), root->left());
  uint32_t kind0 = 1u;
  EXPECT_EQ(root->find(nullptr, &kind0, Elem::stopAtKind, nullptr, nullptr), root.get());
  uint32_t kind5 = 1u << 5;
  EXPECT_EQ(root->find(nullptr, &kind5, Elem::stopAtKind, nullptr, nullptr), nullptr);
  // Kind 34 answers to bit 34 mod 32.
  uint32_t kind34 = 1u << 2;
  EXPECT_EQ(root->right()->find(nullptr, &kind34, Elem::stopAtKind, nullptr, nullptr),
            root->right());
  EXPECT_EQ(root->find(nullptr, wanted, Elem::stopAtValue, nullptr, nullptr), root->left());
  wanted->release();
}

std::string render(TreeNode& root, Text& out) {
  Status* status = nullptr;
  EXPECT_EQ(root.render(&status, &out), nullptr);
  EXPECT_LE(status->severity(), 3);
  status->release();
  return out.chars();
}

TEST(ParseTree, RenderingWritesEachNodeInOrderAndDropsTheSharedBlank) {
  // prefix, left, textBefore, value, textAfter, right, suffix.
  Ref<TreeNode> whole =
      Ref<TreeNode>::adopt(new TreeNode(new TreeNode(nullptr, new Text("l")), new Text("v"),
                                        new TreeNode(nullptr, new Text("r")), "<", ">", "[", "]"));
  Text out;
  EXPECT_EQ(render(*whole, out), "[l<v>r]");

  // The shared blank is left out at the start and after a blank; another " " never is.
  Ref<TreeNode> blanks = Ref<TreeNode>::adopt(new TreeNode(
      new TreeNode(nullptr, new Text("a"), nullptr, TreeNode::kBlank, " "), new Text("b"),
      new TreeNode(nullptr, new Text("c"), nullptr, " "), TreeNode::kBlank));
  Text out2;
  EXPECT_EQ(render(*blanks, out2), "a b c");
  Text out3("x");
  EXPECT_EQ(render(*blanks, out3), "x a b c");
}

// The pieces of a rendering are gathered before they reach the output; what the output ends
// with must not depend on its room, on what it held before, on a value holding a NUL or on a
// rendering longer than what is gathered at once.
TEST(ParseTree, RenderingIsTheSameWhateverTheOutputStartsWith) {
  constexpr int kLinks = 400;
  TreeNode* chain = nullptr;
  for (int i = 0; i < kLinks; ++i)
    chain = new TreeNode(nullptr, new Text("ab"), chain, TreeNode::kBlank, " ", "(", ")");
  auto* withNul = new Text;
  withNul->set("n\0l", 3);
  Ref<TreeNode> root =
      Ref<TreeNode>::adopt(new TreeNode(new TreeNode(nullptr, withNul), nullptr, chain));
  std::string links;
  for (int i = 0; i < kLinks; ++i) links += "( ab ";
  links += std::string(kLinks, ')');
  const std::string rendered = std::string("n\0l", 3) + links;

  struct Start {
    const char* name;
    std::function<Text*()> make;
    std::string before;
  };
  const Start starts[] = {
      {"empty and small", [] { return new Text; }, ""},
      {"empty with room", [] { return new Text(8192); }, ""},
      {"holding a text", [] { return new Text("x"); }, "x"},
      {"room for half", [] { return new Text(1200); }, ""},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    Ref<Text> out = Ref<Text>::adopt(start.make());
    Status* status = nullptr;
    EXPECT_EQ(root->render(&status, out.get()), nullptr);
    EXPECT_EQ(std::string(out->chars(), out->getLength()), start.before + rendered);
    EXPECT_EQ(status, out->getStatus());
    EXPECT_EQ(status, &successStatus());
    if (status) status->release();
  }
}

// Rendering that stops at a cut (severity 3) stops at the node whose piece reached the text's
// cap, however the pieces before it were gathered: into an output that holds one character, a
// prefix longer than the rendering's own buffer, then 13,000 links of five characters each, link
// kCutLink being the first to pass the cap. Into an output with room for everything, the long
// prefix is appended without growing it.
TEST(ParseTree, RenderingStopsAtTheNodeWhosePieceIsCut) {
  constexpr int kLinks = 13000;
  const std::string prefix(2000, 'p');
  const int kCutLink = static_cast<int>(Text::kTextCap - 2 - prefix.size()) / 5 + 1;
  std::vector<TreeNode*> links(kLinks);
  TreeNode* chain = nullptr;
  for (int i = kLinks; i-- > 0;) {
    chain = new TreeNode(nullptr, new Text("abcd"), chain, nullptr, " ");
    links[i] = chain;
  }
  Ref<TreeNode> root =
      Ref<TreeNode>::adopt(new TreeNode(nullptr, nullptr, chain, nullptr, nullptr, prefix.c_str()));
  for (uint32_t room : {0u, 8192u, Text::kTextCap}) {
    SCOPED_TRACE(room);
    Ref<Text> out = Ref<Text>::adopt(room ? new Text(room) : new Text);
    out->append("x");
    Status* status = nullptr;
    EXPECT_EQ(root->render(&status, out.get(), 3), links[kCutLink - 1]);
    EXPECT_EQ(out->getLength(), Text::kTextCap - 1);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->severity(), 3);
    status->release();
  }
}

TEST(ParseTree, RenderingStopsAtTheFirstFailingAppend) {
  Ref<TreeNode> root = sample();
  Text out;
  out.setStatus(outOfMemoryStatus());
  Status* status = nullptr;
  EXPECT_EQ(root->render(&status, &out), root.get());
  EXPECT_EQ(status, &outOfMemoryStatus());
}

TEST(ParseTree, DumpPrintsTheRenderingThenTheIndentedNodes) {
  Ref<TreeNode> root = Ref<TreeNode>::adopt(
      new TreeNode(new TreeNode(nullptr, new Text("a")), new Text("r"),
                   new TreeNode(nullptr, new Text("b"), new TreeNode(nullptr, new Text("c")),
                                nullptr, nullptr, "(", ")"),
                   " "));
  std::ostringstream out;
  root->dumpOn(out);
  EXPECT_EQ(out.str(),
            "a r(bc)\n"
            "    [a]\n"
            "[r]\n"
            "        (no left child)\n"
            "    [(] [b] [)]\n"
            "        [c]\n");

  std::ostringstream unused;
  testing::internal::CaptureStderr();
  Ref<Tree>::adopt(new TextTree)->dumpOn(unused);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tree is empty.\n");
}

TEST(ParseTree, CopiesHoldReferencesOfTheirOwn) {
  Ref<TreeNode> original = sample();
  TreeNode* left = original->left();
  Ref<Object> copy = Ref<Object>::adopt(original->shallowCopy());
  EXPECT_EQ(left->refCount(), 2);
  copy = Ref<Object>();
  EXPECT_EQ(left->refCount(), 1);
  EXPECT_EQ(original->left(), left);
}

TEST(ParseTree, ReleasedNodesAreReusedFromTheirClassLists) {
  Elem* first = new Elem(1, nullptr, 0);
  const size_t freeElems = Elem::freeCount();
  first->release();
  EXPECT_EQ(Elem::freeCount(), freeElems + 1);
  Elem* second = new Elem(2, nullptr, 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->refCount(), 1);
  second->release();

  TextTreeNode* textNode = new TextTreeNode;
  textNode->release();
  EXPECT_EQ(new TreeNode, textNode);  // TreeNode and TextTreeNode share a list
  static_cast<TreeNode*>(textNode)->release();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A released node or token text waits on its class list for reuse, and a token text's blocks
// keeps its characters' storage for the next text; reading either is still reported.
TEST(ParseTreeDeathTest, AUseOfAReleasedNodeOrTokenTextIsReported) {
  if (!kUnderAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer reports it";
  const auto readAfterRelease = [](Object* released) {
    released->release();
    volatile int32_t count = released->refCount();
    static_cast<void>(count);
  };
  EXPECT_DEATH(readAfterRelease(new TreeNode), "use-after-poison");
  EXPECT_DEATH(readAfterRelease(new Elem(1, nullptr, 0)), "use-after-poison");
  EXPECT_DEATH(readAfterRelease(new TokenText(255, 255, 1, 1, 0, '\0', false)), "use-after-poison");
  const auto readCharactersAfterRelease = [] {
    auto* text = new TokenText(255, 255, 1, 1, 0, '\0', false);
    text->append("a token", 7);
    const char* characters = text->chars();
    text->release();
    volatile char first = characters[0];
    static_cast<void>(first);
  };
  EXPECT_DEATH(readCharactersAfterRelease(), "use-after-poison");
}

void onSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(ParseTree, DeepTreesAreWalkedRenderedDumpedAndFreedIteratively) {
  onSmallStack([] {
    constexpr int kDepth = 200000;
    TreeNode* root = nullptr;
    for (int i = 0; i < kDepth; ++i)
      root =
          new TreeNode(root, nullptr, i % 4 == 0 ? new TreeNode(nullptr, new Text("x")) : nullptr);
    Ref<Tree> tree = Ref<Tree>::adopt(new TextTree(root));
    int nodes = 0;
    auto count = [](TreeNode*, void* n, void*) {
      ++*static_cast<int*>(n);
      return TreeNode::kContinue;
    };
    EXPECT_EQ(tree->find(&nodes, nullptr, count, nullptr, nullptr), nullptr);
    EXPECT_EQ(nodes, kDepth + kDepth / 4);
    Text out;
    EXPECT_EQ(render(*root, out).size(), size_t{kDepth / 4});
    const size_t freeNodes = TreeNode::freeCount();
    tree = Ref<Tree>();
    EXPECT_EQ(TreeNode::freeCount(), freeNodes + kDepth + kDepth / 4);

    // The dump indents by depth, so its size grows with the square of the depth: a shallower
    // chain, still too deep for a recursive walk on this stack.
    constexpr int kDumpDepth = 3000;
    TreeNode* chain = nullptr;
    for (int i = 0; i < kDumpDepth; ++i) chain = new TreeNode(chain, new Text("n"));
    std::ostringstream dump;
    chain->dumpOn(dump);
    const std::string dumped = dump.str();
    // The rendering, one line per node, one "(no right child)" per node with a left subtree.
    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 1 + 2 * kDumpDepth - 1);
    chain->release();
  });
}

TEST(ParseTree, DescriptorsAreRegistered) {
  for (const char* name : {"TreeNode", "TextTreeNode", "Tree", "TextTree", "Elem"}) {
    const Class* c = Class::lookup(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->version(), 1u);
    EXPECT_STREQ(c->ident(), "Unique_ID");
  }
  EXPECT_TRUE(Elem(0, nullptr, 0).isKindOf(TextTreeNode::desc()));
}

}  // namespace
