// The engine's calls while memory runs out: a session's every call from its environment to its
// release, a catalog listing, a name lookup, the catalog procedures and a statement under enforced
// grants, and a positioned change each have their allocations failed in turn, first, second, and
// so on. No exception leaves a call. Where operator new fails, the failed call changes nothing: it
// answers S1001 on the handle its caller reads, and made again with memory to spare it answers as
// if the failure never happened. Where one of SQLite's own allocations fails, the call answers
// S1001 or what it answers with memory to spare, never less as success; the same work done again
// with memory to spare answers exactly what it answers with nothing kept.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "enginefixture.h"
#include "failingnew.h"
#include "failingsqlite.h"
#include "platform/qbx/interface/backend.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx {
namespace {

// A listing as the dictionary runs its Tables template: the pragma tables joined with meta
// tables, in the dictionary's listing scope, so that the engine keeps its answer.
constexpr const char* kTablesListing =
    "SELECT t.name, t.type, f.type_code FROM pragma_table_list t "
    "LEFT JOIN main.zv_files f ON f.file_name = t.name COLLATE NOCASE "
    "WHERE t.schema = 'main' AND lower(substr(t.name, 1, 3)) <> 'zv_' "
    "AND lower(substr(t.name, 1, 7)) <> 'sqlite_' ORDER BY t.name";

// Whose allocations a limited run fails.
enum class Failing { Nothing, OperatorNew, Sqlite };

class OutOfMemory : public EngineTest {
 protected:
  // Makes one QBX call whose records its caller reads on `records`. While a run is limited, the
  // call spends the run's allowance, and the test's own work between calls spends none of it.
  // Where operator new fails, a call that answers S1001 is made again with memory to spare, after
  // `resume` (which moves past what the failed call did deliver), and the rest of the run has
  // memory to spare.
  template <class Call>
  RETCODE q(int32_t records, Call&& call, const std::function<void()>& resume = [] {}) {
    if (failing_ == Failing::Nothing) return call();
    if (failing_ == Failing::Sqlite) {
      failingsqlite::Allowance allowance(left_);
      const RETCODE rc = call();
      spend(allowance.asked(), allowance.failed());
      if (allowance.failed() > 0) failing_ = Failing::Nothing;
      return rc;
    }
    size_t failedHere = 0;
    RETCODE rc;
    {
      failingnew::Allowance allowance(left_);
      rc = call();
      failedHere = allowance.failed();
      spend(allowance.asked(), failedHere);
    }
    if (failedHere == 0) return rc;
    failing_ = Failing::Nothing;
    if (rc != kError) return rc;
    const DiagRecord* posted = diagnostics().first(records);
    if (posted == nullptr || posted->state != "S1001") return rc;
    DiagRecord taken;
    diagnostics().take(records, &taken);
    EXPECT_FALSE(diagnostics().take(records, &taken)) << "S1001 is a failed call's only record";
    resume();
    return call();
  }
  void spend(size_t asked, size_t failed) {
    failed_ = failed_ || failed > 0;
    left_ -= std::min(left_, asked - failed);
  }

  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(
        "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE STAFF(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE KEYED(ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"
        "INSERT INTO ORDERS VALUES (1, 'one'), (2, 'two');",
        login_);
    auto account = openAccount();
    ASSERT_TRUE(account->addFile("STAFF", 2).ok);
    ASSERT_TRUE(account->addUser("clerk", "pw", false).ok);
    ASSERT_TRUE(account->addSubtable("", "ORDERS", "LINES", SubtableKind::Association,
                                     "QTY INTEGER").ok);
    ASSERT_TRUE(account->enableSavedLists().ok);
    ASSERT_TRUE(account->setSavedList("FIRST", {"1"}).ok);
  }

  // The engine's connection behind the fixture's handle.
  engine::Connection* engineConnection() {
    auto* engine = dynamic_cast<engine::Engine*>(installedBackend());
    return engine == nullptr ? nullptr : engine->connection(dbc_);
  }

  // Whether another connection takes the account's write lock at once.
  bool writeLockFree() {
    sqlite3* other = nullptr;
    bool free = sqlite3_open((root() + "/ACCT/account.db").c_str(), &other) == SQLITE_OK;
    sqlite3_busy_timeout(other, 0);
    free = free && sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(other);
    return free;
  }

  // Stands `cursor` on the second row of ORDERS, read ahead by a positioned change of the first
  // that changed nothing, and moves the session's version by a schema change of its own since:
  // the next positioned change through PC proves its row first.
  void standOnProvenPath(HSTMT cursor) {
    ASSERT_EQ(exec("UPDATE ORDERS SET NAME = 'two' WHERE ID = 2"), kSuccess);
    ASSERT_EQ(SQLExecDirect(cursor, "SELECT ID, NAME FROM ORDERS ORDER BY ID", kNts), kSuccess);
    ASSERT_EQ(SQLFetch(cursor), kSuccess);
    ASSERT_EQ(exec("UPDATE ORDERS SET NAME = NAME WHERE CURRENT OF PC"), kSuccess);
    ASSERT_EQ(SQLFetch(cursor), kSuccess);
    ASSERT_EQ(exec("CREATE TABLE MOVED (X INTEGER)"), kSuccess);
    ASSERT_EQ(exec("DROP TABLE MOVED"), kSuccess);
  }

  // A column's value from its read offset on, in parts of two characters, onto `row`; false
  // when a read fails.
  bool readOn(HSTMT s, int16_t column, std::string* row) {
    for (;;) {
      char part[3] = {};
      int32_t length = 0;
      const RETCODE rc =
          q(s, [&] { return SQLGetData(s, column, kCChar, part, sizeof part, &length); });
      if (rc != kSuccess && rc != kSuccessWithInfo) return false;
      *row += part;
      if (rc == kSuccess) return true;
    }
  }

  // The current row of two columns, each read in parts by SQLGetData.
  std::string rowInParts(HSTMT s) {
    std::string row;
    for (int16_t column = 1; column <= 2; ++column) {
      if (column > 1) row += "|";
      if (!readOn(s, column, &row)) return "error " + firstState(s);
    }
    return row;
  }

  // The current row of two columns by the row call into buffers of three bytes, a column cut
  // short read on by SQLGetData. A row call that failed is made again from the column it failed
  // at, the ones before it delivered.
  std::string rowByRowCall(HSTMT s) {
    constexpr int16_t kColumns = 2;
    std::array<std::array<char, 3>, kColumns> texts{};
    std::array<int32_t, kColumns> lengths{};
    std::array<ColumnTarget, kColumns> targets{};
    for (size_t k = 0; k < targets.size(); ++k) {
      targets[k] = ColumnTarget{kCChar, texts[k].data(), 3, &lengths[k]};
    }
    std::string row;
    int16_t at = 1;  // the first column not delivered
    int16_t done = 0;
    const auto deliver = [&](int16_t through) {
      for (; at <= through; ++at) row += (at > 1 ? "|" : "") + std::string(texts[at - 1].data());
    };
    const RETCODE rc =
        q(s, [&] { return QBXGetRow(s, at, kColumns - at + 1, &targets[at - 1], &done); },
          [&] { deliver(static_cast<int16_t>(at + done - 2)); });
    if (rc != kSuccess && rc != kSuccessWithInfo) return "error " + firstState(s);
    deliver(static_cast<int16_t>(at + done - 1));
    if (rc == kSuccessWithInfo && !readOn(s, static_cast<int16_t>(at - 1), &row)) {
      return "error " + firstState(s);
    }
    return row;
  }

  // Every call of a session, from its environment to its release: two connections, one
  // disconnected and freed, one left open with a statement for the environment's free; texts cut
  // into parts by SQLGetData and by the row call; a failure's record read with SQLError.
  std::vector<std::string> session() {
    std::vector<std::string> answers;
    const auto note = [&](const char* call, RETCODE rc) {
      answers.push_back(std::string(call) + " " + std::to_string(rc));
    };
    HENV env = kNullHandle;
    note("AllocEnv", q(kProcessList, [&] { return SQLAllocEnv(&env); }));
    HDBC dbc = kNullHandle;
    HDBC kept = kNullHandle;
    note("AllocConnect", q(env, [&] { return SQLAllocConnect(env, &dbc); }));
    note("AllocConnect", q(env, [&] { return SQLAllocConnect(env, &kept); }));
    note("Connect", q(dbc, [&] { return SQLConnect(dbc, "localqd", 7, "ACCT", kNts); }));
    // Opened with memory to spare: one open's allocations are enough to fail in turn.
    note("Connect", SQLConnect(kept, "localqd", 7, "ACCT", kNts));
    HSTMT s = kNullHandle;
    HSTMT left = kNullHandle;
    note("AllocStmt", q(dbc, [&] { return SQLAllocStmt(dbc, &s); }));
    note("AllocStmt", q(kept, [&] { return SQLAllocStmt(kept, &left); }));
    for (const auto& readRow : {&OutOfMemory::rowInParts, &OutOfMemory::rowByRowCall}) {
      note("ExecDirect", q(s, [&] {
             return SQLExecDirect(s, "SELECT ID, NAME FROM ORDERS ORDER BY ID", kNts);
           }));
      while (q(s, [&] { return SQLFetch(s); }) == kSuccess) answers.push_back((this->*readRow)(s));
      note("FreeStmt", q(s, [&] { return SQLFreeStmt(s, kClose); }));
    }
    note("ExecDirect", q(s, [&] { return SQLExecDirect(s, "SELECT * FROM NOSUCH", kNts); }));
    char state[6] = {};
    char message[128] = {};
    int32_t native = 0;
    int16_t length = 0;
    note("Error", q(s, [&] {
           return SQLError(kNullHandle, kNullHandle, s, state, &native, message, sizeof message,
                           &length);
         }));
    answers.push_back(state);
    note("FreeStmt", q(s, [&] { return SQLFreeStmt(s, kDrop); }));
    note("Disconnect", q(dbc, [&] { return SQLDisconnect(dbc); }));
    note("FreeConnect", q(dbc, [&] { return SQLFreeConnect(dbc); }));
    // The environment's free takes the connection left open, and its statement, along.
    note("FreeEnv", q(env, [&] { return SQLFreeEnv(env); }));
    note("gone", SQLFreeStmt(left, kDrop));
    note("gone", SQLFreeConnect(kept));
    note("gone", SQLFreeEnv(env));
    return answers;
  }

  // A catalog procedure's code and rows.
  std::vector<std::string> procedure(HSTMT s, const char* sql) {
    char code[16] = {};
    int32_t indicator = 0;
    if (q(s, [&] {
          return SQLBindParameter(s, 1, kParamOutput, kCChar, kSqlVarchar, 0, 0, code,
                                  sizeof code, &indicator);
        }) != kSuccess)
      return {"error " + firstState(s)};
    std::vector<std::string> rows = read(s, q(s, [&] { return SQLExecDirect(s, sql, kNts); }));
    rows.insert(rows.begin(), code);
    return rows;
  }

  // Every row of the statement's result as "a|b|c", or "error <state>".
  std::vector<std::string> read(HSTMT s, RETCODE executed) {
    if (executed != kSuccess) return {"error " + firstState(s)};
    std::vector<std::string> rows;
    int16_t columns = 0;
    q(s, [&] { return SQLNumResultCols(s, &columns); });
    RETCODE fetched;
    while ((fetched = q(s, [&] { return SQLFetch(s); })) == kSuccess) {
      std::string row;
      for (int16_t k = 1; k <= columns; ++k) {
        char text[256] = {};
        int32_t length = 0;
        if (q(s, [&] { return SQLGetData(s, k, kCChar, text, sizeof text, &length); }) != kSuccess)
          return {"error " + firstState(s)};
        row += (k > 1 ? "|" : "") + std::string(length == kNullData ? "NULL" : text);
      }
      rows.push_back(row);
    }
    if (fetched != kNoData) return {"error " + firstState(s)};
    q(s, [&] { return SQLFreeStmt(s, kClose); });
    return rows;
  }

  std::vector<std::string> listing(HSTMT s) {
    CatalogListingScope scope;
    if (q(s, [&] { return SQLPrepare(s, kTablesListing, kNts); }) != kSuccess)
      return {"error " + firstState(s)};
    return read(s, q(s, [&] { return SQLExecute(s); }));
  }

  // ZV.FINDIT's code, table and type code for a name of the files or of the own schema.
  std::vector<std::string> lookup(HSTMT s, const char* scope, const char* name) {
    static char texts[9][32];
    static int32_t indicators[9];
    for (int16_t k = 1; k <= 8; ++k) {
      const bool input = k == 2 || k == 3;
      std::snprintf(texts[k], sizeof texts[k], "%s", k == 2 ? scope : k == 3 ? name : "");
      indicators[k] = input ? kNts : 0;
      if (q(s, [&] {
            return SQLBindParameter(s, k, input ? kParamInput : kParamOutput, kCChar,
                                    kSqlVarchar, 0, 0, texts[k], sizeof texts[k], &indicators[k]);
          }) != kSuccess)
        return {"error " + firstState(s)};
    }
    if (q(s, [&] { return SQLExecDirect(s, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)", kNts); }) !=
        kSuccess)
      return {"error " + firstState(s)};
    q(s, [&] { return SQLFreeStmt(s, kClose); });
    return {std::string(texts[1]) + "|" + texts[4] + "|" + texts[7]};
  }

  // Another connection's DDL, which moves this connection's catalog version: what it keeps is
  // read again at its next use.
  static void moveSchema(HSTMT theirs) {
    EXPECT_EQ(SQLExecDirect(theirs, "CREATE TABLE T(ID INTEGER)", kNts), kSuccess);
    EXPECT_EQ(SQLExecDirect(theirs, "DROP TABLE T", kNts), kSuccess);
  }

  LoginMode login_ = LoginMode::Required;
  Failing failing_ = Failing::Nothing;
  size_t left_ = 0;
  bool failed_ = false;

  // Runs `work` with its first, second, ... allocation of `failing` failed until it runs with
  // none failed, `before` (with memory to spare) ahead of each such run. Where operator new
  // fails, each run answers what it answers with memory to spare (the failed call was made
  // again); where SQLite's allocation fails, S1001 or that. The run after it, with memory to spare and
  // nothing changed in between, answers that too: whatever the failed run kept is answered then.
  void failEachAllocation(Failing failing, const std::function<std::vector<std::string>()>& work,
                          const std::function<void()>& before = [] {}) {
    before();
    const std::vector<std::string> expected = work();
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected[0].rfind("error", 0), 0u) << expected[0];
    for (size_t allowed = 0;; ++allowed) {
      std::vector<std::string> answered;
      before();
      failing_ = failing;
      left_ = allowed;
      failed_ = false;
      try {
        answered = work();
      } catch (const std::bad_alloc&) {
        failing_ = Failing::Nothing;
        ADD_FAILURE() << "an exception left a QBX call at allocation " << allowed;
        return;
      }
      failing_ = Failing::Nothing;
      if (!failed_) {
        EXPECT_EQ(answered, expected);
        return;
      }
      if (failing == Failing::OperatorNew) {
        EXPECT_EQ(answered, expected) << "allocation " << allowed << " failed";
      } else if (answered != expected) {
        const bool refused =
            std::find(answered.begin(), answered.end(), "error S1001") != answered.end();
        EXPECT_TRUE(refused) << "allocation " << allowed << ": " << testing::PrintToString(answered);
      }
      EXPECT_EQ(work(), expected) << "after allocation " << allowed << " failed";
      if (HasFailure()) return;
    }
  }

  // Both ways, operator new's allocations and then SQLite's.
  void failEachAllocation(const std::function<std::vector<std::string>()>& work,
                          const std::function<void()>& before = [] {}) {
    failEachAllocation(Failing::OperatorNew, work, before);
    failEachAllocation(Failing::Sqlite, work, before);
  }
};

// An account without a login, so that each of the session's many runs opens its connections
// without hashing a password.
class SessionOutOfMemory : public OutOfMemory {
 protected:
  void SetUp() override {
    login_ = LoginMode::None;
    OutOfMemory::SetUp();
  }
};

TEST_F(SessionOutOfMemory, EveryCallOfASession) {
  failEachAllocation(Failing::OperatorNew, [&] { return session(); });
}

// The catalog procedures and the statements whose rewrite reads a table's key: each answers
// a key, an index or a file list it could not read whole as a failure, never a shorter answer.
TEST_F(OutOfMemory, KeysIndexesAndFiles) {
  HSTMT s = statement();
  failEachAllocation([&] {
    std::vector<std::string> answers;
    for (const char* sql : {"CALL *ZV.SPCOLS(?,1,'','ORDERS','',0,1)",
                            "CALL *ZV.SPCOLS(?,1,'','ORDERS','LINES',0,0)",
                            "CALL *ZV.STAT(?,'','ORDERS',1,0)", "CALL *ZV.FILEINFO(?)"}) {
      const std::vector<std::string> rows = procedure(s, sql);
      answers.insert(answers.end(), rows.begin(), rows.end());
    }
    for (const char* sql : {"SELECT \"NAME\" FROM \"ORDERS\" SLIST \"FIRST\"",
                            "SELECT count(*) FROM \"ORDERS\"_\"LINES\" SLIST \"FIRST\""}) {
      const std::vector<std::string> rows = read(s, q(s, [&] {
                                                   return SQLExecDirect(s, sql, kNts);
                                                 }));
      answers.insert(answers.end(), rows.begin(), rows.end());
    }
    // A NOT NULL rowid alias, whose key the rewrite reads to guard it (the change writes
    // nothing, so that the runs need not undo it).
    const RETCODE rc =
        q(s, [&] { return SQLExecDirect(s, "UPDATE KEYED SET ID = NULL WHERE V < 0", kNts); });
    answers.push_back(rc == kSuccess ? "updated" : "error " + firstState(s));
    return answers;
  });
}

// The rewrite's probes of a table's key are kept by each connection at their first use. Where the
// room to keep one is not had (its prepare, SQLite's own work, succeeded), the read of the key
// fails for memory, which the statement answers with S1001 as every failed allocation, never as
// SQLite's last answer: that was the prepare's success.
TEST_F(OutOfMemory, KeyProbeThatCannotBeKeptFailsForMemory) {
  auto* engine = dynamic_cast<engine::Engine*>(installedBackend());
  ASSERT_NE(engine, nullptr);
  const HDBC fresh = connect();
  engine::Connection* connection = engine->connection(fresh);
  ASSERT_NE(connection, nullptr);
  std::optional<RowidKey> key;
  RewriteError failure;
  bool read = true;
  {
    failingnew::Allowance none(0);
    read = connection->readNotNullRowidKey("main", "KEYED", &key, &failure);
  }
  EXPECT_FALSE(read);
  EXPECT_EQ(failure.sqliteCode, SQLITE_NOMEM);
  // With memory to spare the probes are had and kept.
  EXPECT_TRUE(connection->readNotNullRowidKey("main", "KEYED", &key, &failure));
  EXPECT_TRUE(key.has_value());
}

TEST_F(OutOfMemory, TablesListing) {
  HSTMT s = statement();
  failEachAllocation([&] { return listing(s); });
}

TEST_F(OutOfMemory, TablesListingOfAFreshCache) {
  // Every version read, listing and store meets the failure on its first use: another
  // connection's change, with memory to spare, makes each run read and keep the listing again.
  HSTMT s = statement();
  HSTMT theirs = statement(connect());
  failEachAllocation([&] { return listing(s); }, [&] { moveSchema(theirs); });
}

TEST_F(OutOfMemory, NameLookup) {
  // Another connection's change, with memory to spare, makes each run list the candidates again.
  HSTMT s = statement();
  HSTMT theirs = statement(connect());
  failEachAllocation([&] {
    std::vector<std::string> found = lookup(s, "", "STAFF");
    std::vector<std::string> own = lookup(s, "ACCT", "orders");
    found.insert(found.end(), own.begin(), own.end());
    return found;
  }, [&] { moveSchema(theirs); });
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
    // Statistics' count of rows, given only where the user may read them, reads the authority
    // first after the change.
    std::vector<std::string> rows = procedure(s, "CALL *ZV.STAT(?,'','ORDERS',1,0)");
    for (const char* sql : {"SELECT ID, NAME FROM ORDERS", "DELETE FROM ORDERS"}) {
      const std::vector<std::string> answered =
          read(s, q(s, [&] { return SQLExecDirect(s, sql, kNts); }));
      rows.insert(rows.end(), answered.begin(), answered.end());
    }
    return rows;
  }, change);
}

// A positioned change on the path that proves the row first (the session changed a schema since
// the fetch), with each allocation of operator new and then of SQLite failed in turn: the change
// lands whole or not at all, and after it the connection has no transaction open and another
// connection takes the write lock at once.
TEST_F(OutOfMemory, APositionedChangeThatProvesItsRowLeavesNoTransactionOpen) {
  engine::Connection* connection = engineConnection();
  ASSERT_NE(connection, nullptr);
  HSTMT cursor = statement();
  HSTMT change = statement();
  for (const Failing failing : {Failing::OperatorNew, Failing::Sqlite}) {
    for (size_t allowed = 0;; ++allowed) {
      SCOPED_TRACE(
          (failing == Failing::OperatorNew ? "operator new, allocation " : "SQLite, allocation ") +
          std::to_string(allowed));
      ASSERT_NO_FATAL_FAILURE(standOnProvenPath(cursor));
      RETCODE rc = kError;
      size_t failed = 0;
      if (failing == Failing::OperatorNew) {
        failingnew::Allowance allowance(allowed);
        rc = SQLExecDirect(change, "UPDATE ORDERS SET NAME = 'new' WHERE CURRENT OF PC", kNts);
        failed = allowance.failed();
      } else {
        failingsqlite::Allowance allowance(allowed);
        rc = SQLExecDirect(change, "UPDATE ORDERS SET NAME = 'new' WHERE CURRENT OF PC", kNts);
        failed = allowance.failed();
      }
      EXPECT_FALSE(connection->inTransaction());
      EXPECT_TRUE(writeLockFree());
      const std::string name = rows("SELECT NAME FROM ORDERS WHERE ID = 2")[0][0];
      EXPECT_EQ(name, rc == kSuccess ? "new" : "two") << "answered " << rc;
      if (rc != kSuccess && failing == Failing::OperatorNew) {
        EXPECT_EQ(firstState(change), "S1001");
      }
      SQLFreeStmt(cursor, kClose);
      SQLFreeStmt(change, kClose);
      if (failed == 0 || HasFailure()) {
        EXPECT_EQ(rc, kSuccess);
        break;
      }
    }
  }
}

// One write of each way the engine begins a transaction for it, made while SQLite's memory runs
// out from an allocation on for good (every later one fails too), for each allocation in turn:
// whatever the write answers, no transaction of the engine's is left open, another connection
// takes the write lock at once, and the write is in the file only where it answered success. In
// manual commit the client's transaction stands after it, and its ROLLBACK undoes all it ran.
TEST_F(OutOfMemory, EveryWayOutOfAWriteNeedsNoMemory) {
  engine::Connection* connection = engineConnection();
  ASSERT_NE(connection, nullptr);
  HSTMT cursor = statement();
  HSTMT change = statement();
  struct Way {
    const char* what;
    bool manual;
    std::function<void()> before;  // with memory to spare
    const char* write;
    const char* landed;  // 1 where the write is in the file
  };
  const Way ways[] = {
      {"a statement handler's write scope", false,
       [&] {
         ASSERT_EQ(exec("DROP TABLE IF EXISTS WIDE"), kSuccess);
         ASSERT_EQ(exec("CREATE TABLE WIDE (X INTEGER)"), kSuccess);
       },
       "ALTER TABLE \"WIDE\" ADD ( \"A\" INTEGER, \"B\" INTEGER )",
       "SELECT count(*) = 3 FROM pragma_table_info('WIDE')"},
      {"a write that joins its request's read", false,
       [&] { ASSERT_EQ(exec("UPDATE ORDERS SET NAME = 'one' WHERE ID = 1"), kSuccess); },
       "UPDATE ORDERS SET NAME = 'joined' WHERE ID = 1",
       "SELECT count(*) FROM ORDERS WHERE NAME = 'joined'"},
      {"a positioned change that proves its row", false,
       [&] { standOnProvenPath(cursor); },
       "UPDATE ORDERS SET NAME = 'proven' WHERE CURRENT OF PC",
       "SELECT count(*) FROM ORDERS WHERE NAME = 'proven'"},
      {"the first write of a client's transaction", true,
       [&] { ASSERT_EQ(SQLTransact(kNullHandle, dbc_, kBegin), kSuccess); },
       "INSERT INTO ORDERS VALUES (9, 'nine')", "SELECT count(*) FROM ORDERS WHERE ID = 9"},
  };
  for (const Way& way : ways) {
    for (size_t allowed = 0;; ++allowed) {
      SCOPED_TRACE(std::string(way.what) + ", allocation " + std::to_string(allowed));
      ASSERT_NO_FATAL_FAILURE(way.before());
      RETCODE rc = kError;
      size_t failed = 0;
      {
        // A request of the server's: the write's version read holds the request's read, which a
        // row change joins, and the request's end finds no transaction of the engine's open.
        beginRequest();
        failingsqlite::Allowance allowance(allowed, failingsqlite::Shortage::Lasting);
        rc = SQLExecDirect(change, way.write, kNts);
        failed = allowance.failed();
      }
      forgetRequests();
      EXPECT_FALSE(connection->transaction.engineOwns());
      EXPECT_EQ(connection->transaction.clientOwns(), way.manual);
      if (way.manual) {
        // What the transaction runs next is undone with it.
        EXPECT_EQ(exec("UPDATE ORDERS SET NAME = 'later' WHERE ID = 1"), kSuccess);
        EXPECT_EQ(SQLTransact(kNullHandle, dbc_, kRollback), kSuccess);
        EXPECT_EQ(rows("SELECT count(*) FROM ORDERS WHERE NAME = 'later'")[0][0], "0");
      }
      EXPECT_FALSE(connection->inTransaction());
      EXPECT_TRUE(writeLockFree());
      const bool landed = rows(way.landed)[0][0] == "1";
      EXPECT_EQ(landed, rc == kSuccess && !way.manual) << "answered " << rc;
      SQLFreeStmt(cursor, kClose);
      SQLFreeStmt(change, kClose);
      if (failed == 0 || HasFailure()) {
        EXPECT_EQ(rc, kSuccess);
        break;
      }
    }
  }
}

}  // namespace
}  // namespace qbx
