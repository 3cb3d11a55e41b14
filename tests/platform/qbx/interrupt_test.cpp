// The interrupt check the server installs: a statement that runs while it answers true fails as
// cancelled long before the engine's own time bound, and the next statement runs.
#include <gtest/gtest.h>

#include "enginefixture.h"

namespace qbx {
namespace {

class InterruptCheckTest : public EngineTest {
 protected:
  void TearDown() override {
    setInterruptCheck(nullptr);
    EngineTest::TearDown();
  }
  static inline bool gone = false;
  static bool clientGone() { return gone; }
};

TEST_F(InterruptCheckTest, AStatementIsInterruptedWhenTheCheckSaysSo) {
  makeAccount("");
  setInterruptCheck(&clientGone);
  gone = true;
  EXPECT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                 "SELECT count(*) FROM n"),
            kError);
  EXPECT_EQ(firstState(stmt_), "S1008");
  gone = false;
  EXPECT_EQ(rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                 "SELECT count(*) FROM n")[0][0],
            "300000");
}

}  // namespace
}  // namespace qbx
