// The engine's calls while memory runs out: a catalog listing, a name lookup and a statement
// under enforced grants each have their allocations failed in turn, first, second, and so on.
// Every call answers (S1001 where an allocation failed, never an exception), and the same work
// done again with memory to spare answers exactly what it answers with nothing kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "enginefixture.h"
#include "failingnew.h"
#include "platform/qbx/caches.h"

namespace qbx {
namespace {

// A listing as the dictionary runs its Tables template: the pragma tables joined with meta
// tables, in the dictionary's listing scope, so that the engine keeps its answer.
constexpr const char* kTablesListing =
    "SELECT t.name, t.type, f.type_code FROM pragma_table_list t "
    "LEFT JOIN main.zv_files f ON f.file_name = t.name COLLATE NOCASE "
    "WHERE t.schema = 'main' AND lower(substr(t.name, 1, 3)) <> 'zv_' "
    "AND lower(substr(t.name, 1, 7)) <> 'sqlite_' ORDER BY t.name";

class OutOfMemory : public EngineTest {
 protected:
  // Makes one QBX call; while a run is limited, the call spends the run's allowance, and the
  // test's own work between calls spends none of it.
  template <class Call>
  RETCODE q(Call&& call) {
    if (!limited_) return call();
    failingnew::Allowance allowance(left_);
    const RETCODE rc = call();
    failed_ = failed_ || allowance.failed() > 0;
    const size_t spent = allowance.asked() - allowance.failed();
    left_ -= std::min(left_, spent);
    return rc;
  }

  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE STAFF(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "INSERT INTO ORDERS VALUES (1, 'one'), (2, 'two');");
    auto account = openAccount();
    ASSERT_TRUE(account->addFile("STAFF", 2).ok);
    ASSERT_TRUE(account->addUser("clerk", "pw", false).ok);
  }

  // Every row of the statement's result as "a|b|c", or "error <state>".
  std::vector<std::string> read(HSTMT s, RETCODE executed) {
    if (executed != kSuccess) return {"error " + firstState(s)};
    std::vector<std::string> rows;
    int16_t columns = 0;
    q([&] { return SQLNumResultCols(s, &columns); });
    RETCODE fetched;
    while ((fetched = q([&] { return SQLFetch(s); })) == kSuccess) {
      std::string row;
      for (int16_t k = 1; k <= columns; ++k) {
        char text[64] = {};
        int32_t length = 0;
        if (q([&] { return SQLGetData(s, k, kCChar, text, sizeof text, &length); }) != kSuccess)
          return {"error " + firstState(s)};
        row += (k > 1 ? "|" : "") + std::string(length == kNullData ? "NULL" : text);
      }
      rows.push_back(row);
    }
    if (fetched != kNoData) return {"error " + firstState(s)};
    q([&] { return SQLFreeStmt(s, kClose); });
    return rows;
  }

  std::vector<std::string> listing(HSTMT s) {
    CatalogListingScope scope;
    if (q([&] { return SQLPrepare(s, kTablesListing, kNts); }) != kSuccess)
      return {"error " + firstState(s)};
    return read(s, q([&] { return SQLExecute(s); }));
  }

  // ZV.FINDIT's code, table and type code for a name of the files or of the own schema.
  std::vector<std::string> lookup(HSTMT s, const char* scope, const char* name) {
    static char texts[9][32];
    static int32_t indicators[9];
    for (int16_t k = 1; k <= 8; ++k) {
      const bool input = k == 2 || k == 3;
      std::snprintf(texts[k], sizeof texts[k], "%s", k == 2 ? scope : k == 3 ? name : "");
      indicators[k] = input ? kNts : 0;
      if (q([&] {
            return SQLBindParameter(s, k, input ? kParamInput : kParamOutput, kCChar,
                                    kSqlVarchar, 0, 0, texts[k], sizeof texts[k], &indicators[k]);
          }) != kSuccess)
        return {"error " + firstState(s)};
    }
    if (q([&] { return SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts); }) != kSuccess)
      return {"error " + firstState(s)};
    q([&] { return SQLFreeStmt(s, kClose); });
    return {std::string(texts[1]) + "|" + texts[4] + "|" + texts[7]};
  }

  bool limited_ = false;
  size_t left_ = 0;
  bool failed_ = false;

  // Runs `work` with 0, 1, 2, ... allocations allowed until it runs with none failed, `before`
  // (with memory to spare) ahead of each such run. Each run that met a failure answers S1001 or
  // what it answers with memory to spare; the run after it, with memory to spare and nothing
  // changed in between, answers that too: whatever the failed run kept is answered then.
  void failEachAllocation(const std::function<std::vector<std::string>()>& work,
                          const std::function<void()>& before = [] {}) {
    before();
    const std::vector<std::string> expected = work();
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected[0].rfind("error", 0), 0u) << expected[0];
    for (size_t allowed = 0;; ++allowed) {
      std::vector<std::string> answered;
      bool failed = false;
      before();
      limited_ = true;
      left_ = allowed;
      failed_ = false;
      try {
        answered = work();
      } catch (const std::bad_alloc&) {
        limited_ = false;
        ADD_FAILURE() << "an exception left a QBX call at allocation " << allowed;
        return;
      }
      limited_ = false;
      failed = failed_;
      if (!failed) {
        EXPECT_EQ(answered, expected);
        return;
      }
      // The record itself may find no memory either, once every later allocation fails.
      if (answered != expected) {
        const bool refused =
            std::find(answered.begin(), answered.end(), "error S1001") != answered.end() ||
            std::find(answered.begin(), answered.end(), "error ") != answered.end();
        EXPECT_TRUE(refused) << "allocation " << allowed << ": " << testing::PrintToString(answered);
      }
      EXPECT_EQ(work(), expected) << "after allocation " << allowed << " failed";
    }
  }
};

TEST_F(OutOfMemory, TablesListing) {
  HSTMT s = statement();
  failEachAllocation([&] { return listing(s); });
}

TEST_F(OutOfMemory, TablesListingOfAFreshCache) {
  // Every version read, listing and store meets the failure on its first use: another
  // connection's change, with memory to spare, makes each run read and keep the listing again.
  HSTMT s = statement();
  HSTMT theirs = statement(connect());
  failEachAllocation([&] { return listing(s); }, [&] {
    EXPECT_EQ(SQLExecDirect(theirs, "CREATE TABLE T(ID INTEGER)", kNts), kSuccess);
    EXPECT_EQ(SQLExecDirect(theirs, "DROP TABLE T", kNts), kSuccess);
  });
}

TEST_F(OutOfMemory, NameLookup) {
  HSTMT s = statement();
  failEachAllocation([&] {
    std::vector<std::string> found = lookup(s, "", "STAFF");
    std::vector<std::string> own = lookup(s, "ACCT", "orders");
    found.insert(found.end(), own.begin(), own.end());
    return found;
  });
}

TEST_F(OutOfMemory, StatementUnderEnforcedGrants) {
  auto account = openAccount();
  ASSERT_TRUE(account->setEnforceGrants(true).ok);
  ASSERT_EQ(exec("GRANT SELECT ON ORDERS TO clerk"), kSuccess);
  HDBC clerk = connect("clerk", "pw");
  ASSERT_NE(clerk, kNullHandle);
  HSTMT s = statement(clerk);
  HSTMT admin = statement();
  int round = 0;
  // The grants are read again at each limited run: an administrator's change moves the version.
  const auto change = [&] {
    const char* sql =
        round++ % 2 ? "GRANT SELECT ON STAFF TO clerk" : "REVOKE SELECT ON STAFF FROM clerk";
    EXPECT_EQ(SQLExecDirect(admin, sql, kNts), kSuccess);
  };
  failEachAllocation([&] {
    std::vector<std::string> rows =
        read(s, q([&] { return SQLExecDirect(s, "SELECT ID, NAME FROM ORDERS", kNts); }));
    std::vector<std::string> refused =
        read(s, q([&] { return SQLExecDirect(s, "DELETE FROM ORDERS", kNts); }));
    rows.insert(rows.end(), refused.begin(), refused.end());
    return rows;
  }, change);
}

}  // namespace
}  // namespace qbx
