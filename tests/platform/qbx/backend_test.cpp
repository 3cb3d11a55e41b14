// The handle table's release: whatever path it takes, what stays is every handle that was not
// the released one or allocated under it, at any depth.
#include "platform/qbx/interface/backend.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using qbx::HandleKind;
using qbx::HandleTable;

// Builds small trees of handles in a HandleTable, releases one and compares what is still valid
// with an answer worked out from the tree alone. A tree is a vector of nodes that name their
// parent by index, and allocateAll() turns it into handles at the same indexes. under() then
// predicts from the parent links which of them must be gone.
struct Node {
  HandleKind kind;
  int parent;  // index of the parent node; -1: the process list
};

// An environment, its connection, two statements, and a second environment.
const std::vector<Node> kTree = {{HandleKind::Env, -1},
                                 {HandleKind::Dbc, 0},
                                 {HandleKind::Stmt, 1},
                                 {HandleKind::Stmt, 1},
                                 {HandleKind::Env, -1}};

// Climbs the parent links until they reach -1, and counts a node as under itself. In kTree node 2
// climbs 2, 1, 0, so it is under 0; node 4 stops at once and is not.
bool under(const std::vector<Node>& nodes, size_t node, size_t ancestor) {
  for (int at = static_cast<int>(node); at >= 0; at = nodes[static_cast<size_t>(at)].parent)
    if (static_cast<size_t>(at) == ancestor) return true;
  return false;
}

std::vector<int32_t> allocateAll(HandleTable& table, const std::vector<Node>& nodes) {
  std::vector<int32_t> handles;
  for (const Node& node : nodes) {
    // A parent's handle is read from the part already filled, so a parent must stand before its
    // children in the vector.
    const int32_t parent =
        node.parent < 0 ? qbx::kProcessList : handles[static_cast<size_t>(node.parent)];
    handles.push_back(table.allocate(node.kind, parent));
  }
  return handles;
}

TEST(HandleTable, ReleaseTakesTheHandleAndAllUnderItAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    size_t released;
  };
  std::vector<Node> underAStatement = kTree;
  underAStatement.push_back({HandleKind::Stmt, 2});
  // Node 6 hangs from node 5, which hangs from statement 2: releasing 2 must reach two levels
  // down, while releasing 5 takes 5 and 6 and leaves 2.
  underAStatement.push_back({HandleKind::Stmt, 5});
  const std::vector<Case> cases = {
      {"a statement", kTree, 2},
      {"a connection", kTree, 1},
      {"an environment", kTree, 0},
      {"a statement with handles under it", underAStatement, 2},
      {"a statement beside one with handles under it", underAStatement, 3},
      {"the handle under a statement", underAStatement, 5},
  };
  for (const Case& c : cases) {
    HandleTable table;
    const std::vector<int32_t> handles = allocateAll(table, c.nodes);
    table.release(handles[c.released]);
    for (size_t i = 0; i < c.nodes.size(); ++i)
      EXPECT_EQ(table.valid(handles[i], c.nodes[i].kind), !under(c.nodes, i, c.released))
          << c.name << ": node " << i;
  }
}

TEST(HandleTable, ReleasingChildrenKeepsTheHandleAndAnUnknownHandleReleasesNothing) {
  HandleTable table;
  const std::vector<int32_t> handles = allocateAll(table, kTree);
  table.release(handles.back() + 100);
  for (size_t i = 0; i < kTree.size(); ++i) EXPECT_TRUE(table.valid(handles[i], kTree[i].kind));
  table.releaseChildren(handles[1]);
  // Testing the kind is enough here, since both statements of kTree lie under the connection
  // handles[1].
  for (size_t i = 0; i < kTree.size(); ++i)
    EXPECT_EQ(table.valid(handles[i], kTree[i].kind), kTree[i].kind != HandleKind::Stmt) << i;
}

}  // namespace
