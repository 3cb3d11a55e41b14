// The connection's kept statements and the literals it binds as parameters, through the real
// qdodbcsrv, seen as an outside client sees them: by the answers and by SQLite's own list of the
// connection's statements (sqlite_stmt). A literal stays a literal where an index on an
// expression could match it, a string literal is a value to the authorizer, a failed statement is
// not kept and a text is kept once, a connection with attached schemas keeps statements too, and
// a schema another connection changed is read as a fresh login reads it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"
#include "platform/qbx/accounts/account.h"

namespace {

using handlertest::Cells;

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-Secret-12";

class KeptStatements : public handlertest::Handlers {
 protected:
  std::unique_ptr<qbx::Account> open() {
    std::unique_ptr<qbx::Account> account;
    EXPECT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    return account;
  }

  // Statements sent as they are, so that what the engine keeps is the client's own text.
  void begin(const std::string& user = serverharness::kUser,
             const std::string& password = serverharness::kPassword) {
    startAs(user, password, "-nativeSQL");
    cursor_ = allocate();
  }

  // The rows' values in order, or "status 0x…" where the statement or a fetch failed.
  std::vector<std::string> values(const std::string& sql) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql.c_str()).null().number(100));
    return valuesOf(answer);
  }
  std::vector<std::string> valuesOf(const testclient::Response& answer) {
    if (!answer.status || answer.status->severity() >= 4) return {statusOf(answer)};
    const Table* result = handlertest::asTable(answer.result.get());
    if (!result || result->getNumCols() != 6) return {"no result"};
    const int32_t kind = handlertest::cellNumber(*result, 0, 0);
    if (kind != 2 && kind != 10) return {};
    testclient::RowBatch batch = client().readRows();
    std::vector<std::string> out = handlertest::texts(batch);
    if (batch.status && batch.status->severity() >= 4) out.push_back(statusOf(batch.status.get()));
    if ((batch.finalCode >> 28) >= 4) {
      char code[24];
      std::snprintf(code, sizeof code, "status 0x%08X", batch.finalCode);
      out.push_back(code);
    }
    return out;
  }
  static std::string statusOf(const Status* status) {
    char code[24];
    std::snprintf(code, sizeof code, "status 0x%08X", status ? status->code() : 0u);
    return code;
  }
  static std::string statusOf(const testclient::Response& answer) {
    return statusOf(answer.status.get());
  }

  // The texts of the connection's statements that hold `part`, not running, with how many
  // full-scan steps each took ("text|nscan"): what the connection keeps.
  std::vector<std::string> keptHolding(const std::string& part) {
    return values("SELECT sql || '|' || nscan FROM sqlite_stmt WHERE NOT busy AND instr(sql, '" +
                  part + "') > 0 AND instr(sql, 'sqlite_stmt') = 0 ORDER BY sql");
  }

  int32_t cursor_ = 0;
};

// An index on an expression is matched by SQLite only against the literal it was made with: a
// lookup through one keeps its literals, and so its plan, however often it is sent.
TEST_F(KeptStatements, ALookupThroughAnIndexOnAnExpressionKeepsItsLiterals) {
  plainSql(
      "CREATE TABLE P7J (ID INTEGER PRIMARY KEY, J VARCHAR(60), S VARCHAR(10), N INTEGER);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO P7J SELECT i, '{\"k\":' || i || '}', CASE i WHEN 777 THEN 'opx' ELSE "
      "'s' || i END, i FROM n;"
      "CREATE INDEX P7J_K ON P7J (json_extract(J, '$.k'));"
      "CREATE INDEX P7J_SUB ON P7J (substr(S, 1, 2));"
      "ANALYZE;");
  begin();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(values("SELECT ID FROM P7J WHERE json_extract(J, '$.k') = 2777"),
              std::vector<std::string>{"2777"});
    EXPECT_EQ(values("SELECT ID FROM P7J WHERE substr(S, 1, 2) = 'op'"),
              std::vector<std::string>{"777"});
  }
  // A text of the same table without such an expression still binds its literals.
  EXPECT_EQ(values("SELECT N FROM P7J WHERE ID = 5"), std::vector<std::string>{"5"});
  EXPECT_EQ(keptHolding("json_extract"),
            std::vector<std::string>{
                "SELECT ID , P7J . rowid FROM P7J WHERE json_extract ( J , '$.k' ) = 2777|0"});
  EXPECT_EQ(keptHolding("substr"),
            std::vector<std::string>{
                "SELECT ID , P7J . rowid FROM P7J WHERE substr ( S , 1 , 2 ) = 'op'|0"});
}

// What a trigger does and what a view reads is the account's: a value equal to the trigger's or
// the inner view's name names neither, and the text kept from one value answers every value
// alike. A string where SQLite reads a table's name is still one.
TEST_F(KeptStatements, AStringEqualToATriggersOrAViewsNameIsAValue) {
  {
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->addUser(kClerk, kClerkPassword, false).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE H (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
        "CREATE TABLE AUD (ID INTEGER);"
        "CREATE TRIGGER TR AFTER INSERT ON H BEGIN INSERT INTO AUD VALUES (NEW.ID); END;"
        "CREATE VIEW GV AS SELECT ID, V FROM H;"
        "CREATE VIEW GV2 AS SELECT ID, V FROM GV;",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(account->grant("", "H", kClerk, "INSERT", "", "demo").ok);
    ASSERT_TRUE(account->grant("", "GV2", kClerk, "SELECT", "", "demo").ok);
    ASSERT_TRUE(account->setEnforceGrants(true).ok);
  }
  begin(kClerk, kClerkPassword);
  for (const char* sql : {"INSERT INTO H VALUES (1, 'TR')", "INSERT INTO H VALUES (2, 'x')",
                          "INSERT INTO H VALUES (3, 'TR')", "INSERT INTO H VALUES (4, 'tr')"}) {
    EXPECT_EQ(values(sql), std::vector<std::string>{}) << sql;
  }
  struct Lookup {
    const char* value;
    std::vector<std::string> ids;
  };
  const Lookup lookups[] = {{"GV", {}}, {"x", {"2"}}, {"GV", {}}, {"TR", {"1", "3"}}};
  for (const Lookup& lookup : lookups) {
    const std::string sql = std::string("SELECT ID FROM GV2 WHERE V = '") + lookup.value + "'";
    EXPECT_EQ(values(sql), lookup.ids) << sql;
  }
  const std::string refused = "status 0x40260017";
  for (const char* sql : {"SELECT ID FROM GV", "SELECT ID FROM 'GV'", "SELECT ID FROM GV2, 'GV'",
                          "SELECT ID FROM GV2 WHERE ID IN 'GV'",
                          "SELECT ID FROM GV2 WHERE ID IN (SELECT ID FROM 'GV')"}) {
    EXPECT_EQ(values(sql), std::vector<std::string>{refused}) << sql;
  }
}

// A statement whose last step failed, at a later row or on a key, is not kept; nor is a text
// kept twice when the version moved between its uses.
TEST_F(KeptStatements, AFailedStatementIsNotKeptAndATextIsKeptOnce) {
  plainSql(
      "CREATE TABLE P7 (ID INTEGER PRIMARY KEY, V VARCHAR(10), N INTEGER);"
      "INSERT INTO P7 VALUES (1, 'one', 1), (2, 'two', -9223372036854775807 - 1), "
      "(3, 'three', 3);");
  begin();
  const std::vector<std::string> failed = values("SELECT ID, abs(N) FROM P7 WHERE ID < 4 ORDER BY ID");
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.back().rfind("status 0x", 0), 0u) << failed.back();
  EXPECT_EQ(keptHolding("abs"), std::vector<std::string>{});
  EXPECT_EQ(values("INSERT INTO P7 (ID, V) VALUES (1, 'dup')").at(0).rfind("status 0x", 0), 0u);
  EXPECT_EQ(keptHolding("INSERT INTO P7"), std::vector<std::string>{});
  EXPECT_EQ(values("SELECT V FROM P7 WHERE ID = 1"), std::vector<std::string>{"one"});
  plainSql("CREATE TABLE P7_MOVED (A INTEGER)");
  EXPECT_EQ(values("SELECT V FROM P7 WHERE ID = 3"), std::vector<std::string>{"three"});
  EXPECT_EQ(keptHolding("SELECT V ,"),
            std::vector<std::string>{"SELECT V , P7 . rowid FROM P7 WHERE ID = ?1|0"});
}

// A connection with an attached schema keeps statements too, and follows another connection's
// change of that schema.
TEST_F(KeptStatements, AConnectionWithAnAttachedSchemaKeepsStatements) {
  {
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->createSchema("S", false).ok);
    ASSERT_TRUE(account
                    ->load("CREATE TABLE S.U (ID INTEGER PRIMARY KEY, A VARCHAR(10));"
                           "INSERT INTO S.U VALUES (1, 'a'), (2, 'b');",
                           {})
                    .ok);
  }
  begin();
  EXPECT_EQ(values("SELECT * FROM S.U WHERE ID = 1"), (std::vector<std::string>{"1", "a"}));
  EXPECT_EQ(values("SELECT * FROM S.U WHERE ID = 2"), (std::vector<std::string>{"2", "b"}));
  EXPECT_EQ(keptHolding("S . U"),
            std::vector<std::string>{"SELECT * , S . U . rowid FROM S . U WHERE ID = ?1|0"});
  {
    std::unique_ptr<qbx::Account> account = open();
    ASSERT_TRUE(account->load("ALTER TABLE S.U ADD B INTEGER DEFAULT 7", {}).ok);
  }
  EXPECT_EQ(values("SELECT * FROM S.U WHERE ID = 1"), (std::vector<std::string>{"1", "a", "7"}));
}

// An index on json_extract, which SQLite reads only in a trusted schema, made by a plain handle:
// another connection's later change of the schema leaves the session reading it as a fresh
// login does, for a statement prepared before the change and for a new one.
TEST_F(KeptStatements, AnotherConnectionsChangeLeavesAnIndexOnJsonExtractReadable) {
  plainSql(
      "CREATE TABLE P7E (ID INTEGER PRIMARY KEY, J VARCHAR(60));"
      "INSERT INTO P7E VALUES (1, '{\"k\":1}'), (2, '{\"k\":2}');"
      "CREATE INDEX P7E_K ON P7E (json_extract(J, '$.k'));");
  begin();
  // SQLite refuses to write the table in an untrusted schema, at the open as after a change: a
  // clear refusal, the same each time, never a malformed file.
  auto write = [&] {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text("INSERT INTO P7E VALUES (3, '{\"k\":3}')").null().number(10));
    return statusOf(answer) + " " + (answer.status ? answer.status->message() : "");
  };
  const std::string refused = write();
  EXPECT_NE(refused.find("unsafe use of json_extract()"), std::string::npos) << refused;
  const char* lookup = "SELECT ID FROM P7E WHERE json_extract(J, '$.k') = 2";
  testclient::Response prepared = ask(119, Cells().number(cursor_).text(lookup));
  ASSERT_EQ(prepared.status->severity(), 0) << prepared.status->message();
  plainSql("CREATE TABLE P7E_OTHER (A INTEGER)");
  EXPECT_EQ(valuesOf(ask(121, Cells().number(cursor_).null().number(10).number(0))),
            std::vector<std::string>{"2"});
  plainSql("DROP TABLE P7E_OTHER");
  EXPECT_EQ(values("SELECT ID FROM P7E WHERE json_extract(J, '$.k') = 1"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(write(), refused);
  EXPECT_EQ(values(lookup), std::vector<std::string>{"2"});
}

// A schema change SQLite refuses on such an account (an ALTER TABLE, after which SQLite reads the
// whole schema untrusted and fails on the index) leaves the session as it was: the statements
// that follow, translated (the dictionary's lookup first) or native, read the account as a fresh
// login does, a change of the schema is made, and the same change is refused alike again. So does
// a schema change rolled back, after which SQLite forgets the schemas too.
TEST_F(KeptStatements, ARefusedSchemaChangeLeavesTheSessionReadingItsAccount) {
  plainSql(
      "CREATE TABLE JT1 (ID INTEGER PRIMARY KEY, J VARCHAR(60));"
      "INSERT INTO JT1 VALUES (1, '{\"k\":1}');"
      "CREATE INDEX JT1_K ON JT1 (json_extract(J, '$.k'));"
      "CREATE TABLE P (A INTEGER); INSERT INTO P VALUES (1);");
  startAs(serverharness::kUser, serverharness::kPassword);
  cursor_ = allocate();
  auto answer = [&](const char* sql) {
    testclient::Response answer =
        ask(122, Cells().number(cursor_).text(sql).null().number(10));
    return statusOf(answer) + " " + (answer.status ? answer.status->message() : "");
  };
  const char* alter = "{native 'ALTER TABLE P ADD COLUMN B INTEGER'}";
  const std::string refused = answer(alter);
  EXPECT_NE(refused.find("unsafe use of json_extract"), std::string::npos) << refused;
  EXPECT_EQ(values("SELECT A FROM P"), std::vector<std::string>{"1"});
  EXPECT_EQ(values("{native 'SELECT A FROM P'}"), std::vector<std::string>{"1"});
  EXPECT_EQ(values("CREATE TABLE Q (X INTEGER)"), std::vector<std::string>{});
  EXPECT_EQ(values("SELECT ID FROM JT1"), std::vector<std::string>{"1"});
  EXPECT_EQ(answer(alter), refused);
  EXPECT_EQ(values("SELECT * FROM P"), std::vector<std::string>{"1"});
  // A schema change rolled back with its transaction alike, in a session of its own.
  client().close();
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 0);
  startAs(serverharness::kUser, serverharness::kPassword);
  cursor_ = allocate();
  ASSERT_EQ(ask(103, Cells().number(102).number(0)).status->severity(), 0);
  EXPECT_EQ(values("CREATE TABLE R (X INTEGER)"), std::vector<std::string>{});
  ASSERT_EQ(ask(125, Cells().number(0).number(0)).status->severity(), 0);
  EXPECT_EQ(values("SELECT A FROM P"), std::vector<std::string>{"1"});
  EXPECT_EQ(values("{native 'SELECT A FROM P'}"), std::vector<std::string>{"1"});
}

}  // namespace
