// A positioned UPDATE or DELETE after another connection (a plain SQLite handle, or a second
// session) changed the table since the cursor fetched its row, through the real qdodbcsrv: VACUUM
// and a table made again from a copy give the rows of a table without an INTEGER PRIMARY KEY
// other rowids, so the rowid the cursor read may name another row. The change hits the row the
// cursor fetched or answers an error; it never changes another row.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::cellNumber;
using handlertest::Cells;
using Rows = std::vector<std::string>;

constexpr uint32_t kSerializationFailure = 0x40260027;

// What the positioned change must do after the other connection's change.
enum class Outcome {
  Changed,  // the fetched row, and only it
  Refused,  // "Serialization failure.", nothing changed
  NoRow,    // the positioned-change failure: no row changed
};

struct OtherChange {
  const char* name;
  // "%K" stands for the key declaration of the table made anew.
  const char* sql;
  Outcome withoutKey;  // W (ID INTEGER, TAG INTEGER)
  Outcome withKey;     // W (ID INTEGER PRIMARY KEY, TAG INTEGER)
};

const OtherChange kOtherChanges[] = {
    {"VACUUM renumbers", "DELETE FROM W WHERE ID <= 3; VACUUM", Outcome::Refused, Outcome::Changed},
    {"the table made again from a copy",
     "CREATE TABLE W2 (ID INTEGER%K, TAG INTEGER); INSERT INTO W2 SELECT * FROM W ORDER BY ID DESC;"
     "DROP TABLE W; ALTER TABLE W2 RENAME TO W",
     Outcome::Refused, Outcome::Changed},
    {"the fetched row only updated", "UPDATE W SET TAG = 99 WHERE ID = 5", Outcome::Refused,
     Outcome::Refused},
    {"another row updated", "UPDATE W SET TAG = 99 WHERE ID = 9", Outcome::Changed,
     Outcome::Changed},
    {"the fetched row deleted", "DELETE FROM W WHERE ID = 5", Outcome::NoRow, Outcome::NoRow},
    // Without a key the new row takes a rowid past the last; with one, the deleted row's.
    {"the fetched row deleted and another inserted",
     "DELETE FROM W WHERE ID = 5; INSERT INTO W (ID, TAG) VALUES (5, 500)", Outcome::NoRow,
     Outcome::Refused},
};

struct Change {
  const char* sql;
  bool update;
};
const Change kChanges[] = {{"UPDATE W SET TAG = 51 WHERE CURRENT OF PC", true},
                           {"DELETE FROM W WHERE CURRENT OF PC", false}};

std::string withKey(std::string sql, bool key) {
  const std::string word = key ? " PRIMARY KEY" : "";
  for (size_t at = sql.find("%K"); at != std::string::npos; at = sql.find("%K"))
    sql.replace(at, 2, word);
  return sql;
}

std::vector<std::string> statementsOf(const std::string& sql) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < sql.size()) {
    size_t end = sql.find(';', from);
    if (end == std::string::npos) end = sql.size();
    out.push_back(sql.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

class PositionedRow : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    start("");
    reader_ = allocate();
    writer_ = allocate();
    ASSERT_EQ(ask(108, Cells().number(reader_).text("PC")).status->severity(), 0);
  }

  void makeTable(bool key) {
    std::string sql = withKey(
        "DROP TABLE IF EXISTS W2; DROP TABLE IF EXISTS W;"
        "CREATE TABLE W (ID INTEGER%K, TAG INTEGER);",
        key);
    for (int i = 1; i <= 10; ++i)
      sql += "INSERT INTO W VALUES (" + std::to_string(i) + ", " + std::to_string(10 * i) + ");";
    plainSql(sql);
  }

  Rows rowsNow() {
    sqlite3* db = nullptr;
    Rows rows;
    EXPECT_EQ(sqlite3_open((dir_.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID || ':' || TAG FROM W ORDER BY ID, TAG", -1, &stmt,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // The other connection's change: a plain handle, or a second session (native SQL, so that
  // VACUUM and the copy pass as written).
  void otherChanges(const std::string& sql, bool bySession) {
    if (!bySession) {
      plainSql(sql);
      return;
    }
    std::unique_ptr<handlertest::Server> first = std::move(server_);
    if (!other_) {
      start("-nativeSQL");
      otherCursor_ = allocate();
    } else {
      server_ = std::move(other_);
    }
    for (const std::string& statement : statementsOf(sql)) {
      testclient::Response answer =
          ask(122, Cells().number(otherCursor_).text(statement.c_str()).null().number(10));
      EXPECT_EQ(answer.status->severity(), 0) << statement << ": " << answer.status->message();
    }
    other_ = std::move(server_);
    server_ = std::move(first);
  }

  void setAutocommit(bool on) {
    ASSERT_EQ(ask(103, Cells().number(102).number(on ? 1 : 0)).status->severity(), 0);
  }

  // The reader's cursor stands on ID 5, its only row, as its answer sent it; `fetchCount` 2
  // asks for more rows than there are, so that the answer sends them all.
  void standOnFive(int32_t fetchCount = 1) {
    testclient::Response answer =
        ask(122,
            Cells().number(reader_).text("SELECT * FROM W WHERE ID = 5").null().number(fetchCount));
    ASSERT_EQ(answer.status->severity(), 0) << answer.status->message();
    testclient::RowBatch rows = client().readRows();
    ASSERT_TRUE(rows.ok) << rows.error;
    ASSERT_EQ(handlertest::texts(rows), (Rows{"5", "50"}));
  }
  // Runs the change and checks the answer and the rows against `expected`; `before` is the table
  // as the other connection left it. In manual commit the transaction is committed before the
  // rows are read.
  void expectOutcome(const Change& change, Outcome expected, const Rows& before, bool manual) {
    testclient::Response answer =
        ask(122, Cells().number(writer_).text(change.sql).null().number(10));
    ASSERT_TRUE(answer.status);
    if (manual) {
      EXPECT_EQ(ask(125, Cells().number(0).number(1)).status->severity(), 0);
    }
    Rows after = before;
    switch (expected) {
      case Outcome::Changed: {
        ASSERT_EQ(answer.status->severity(), 0) << answer.status->message();
        const Table* result = asTable(answer.result.get());
        ASSERT_TRUE(result);
        EXPECT_EQ(cellNumber(*result, 0, 2), 1) << "one row changed";
        std::erase(after, "5:50");
        if (change.update) {
          after.push_back("5:51");
          std::sort(after.begin(), after.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
          });
        }
        break;
      }
      case Outcome::Refused:
        EXPECT_EQ(answer.status->code(), kSerializationFailure)
            << std::hex << answer.status->code() << " " << answer.status->message();
        EXPECT_STREQ(answer.status->message(), "Serialization failure.");
        break;
      case Outcome::NoRow: {
        const Table* result = asTable(answer.result.get());
        const bool oneChanged =
            answer.status->severity() == 0 && result && cellNumber(*result, 0, 2) == 1;
        EXPECT_FALSE(oneChanged) << "no row to change";
        break;
      }
    }
    EXPECT_EQ(rowsNow(), after) << "only the fetched row changed, or none";
  }

  enum class Stand { OnItsLastRow, AllSent };

  // Every change of the table, by the plain handle or the second session, then each positioned
  // change; in manual commit every one answers the serialization failure, as the session's
  // transaction reads the table as it was.
  void walkEveryCase(bool bySession, bool autocommit, Stand stand = Stand::OnItsLastRow) {
    setAutocommit(autocommit);
    for (bool key : {false, true}) {
      for (const OtherChange& other : kOtherChanges) {
        // The session's user may not VACUUM.
        if (bySession && std::string(other.sql).find("VACUUM") != std::string::npos) continue;
        for (const Change& change : kChanges) {
          SCOPED_TRACE(std::string(other.name) + (key ? ", with a key" : ", no key") + " / " +
                       change.sql + (autocommit ? ", autocommit" : ", manual commit"));
          makeTable(key);
          standOnFive(stand == Stand::AllSent ? 2 : 1);
          otherChanges(withKey(other.sql, key), bySession);
          const Rows before = rowsNow();
          // A cursor whose answer sent every row stands past them: no row to change.
          const Outcome expected = stand == Stand::AllSent ? Outcome::NoRow
                                   : !autocommit           ? Outcome::Refused
                                   : key                   ? other.withKey
                                                           : other.withoutKey;
          expectOutcome(change, expected, before, !autocommit);
          ASSERT_EQ(ask(105, Cells().number(reader_)).status->severity(), 0);
        }
      }
    }
  }

  int32_t reader_ = 0;
  int32_t writer_ = 0;
  int32_t otherCursor_ = 0;
  std::unique_ptr<handlertest::Server> other_;
};

TEST_F(PositionedRow, AfterAPlainHandlesChangeInAutocommit) { walkEveryCase(false, true); }
TEST_F(PositionedRow, AfterASecondSessionsChangeInAutocommit) { walkEveryCase(true, true); }
TEST_F(PositionedRow, AfterAPlainHandlesChangeInManualCommit) { walkEveryCase(false, false); }
TEST_F(PositionedRow, AfterASecondSessionsChangeInManualCommit) { walkEveryCase(true, false); }
// The answer sent every row of the cursor.
TEST_F(PositionedRow, WithAllRowsSentAfterAPlainHandlesChange) {
  walkEveryCase(false, true, Stand::AllSent);
}
// With nothing changed by anyone else, the change hits the fetched row in either commit mode.
TEST_F(PositionedRow, WithNothingElseCommittedTheChangeHitsTheFetchedRow) {
  for (bool autocommit : {true, false}) {
    setAutocommit(autocommit);
    for (bool key : {false, true}) {
      for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(change.sql) + (key ? ", with a key" : ", no key"));
        makeTable(key);
        standOnFive();
        expectOutcome(change, Outcome::Changed, rowsNow(), !autocommit);
        ASSERT_EQ(ask(105, Cells().number(reader_)).status->severity(), 0);
      }
    }
  }
}

// A cursor whose select list leaves out a column cannot tell its row from another with the same
// values it read: where another connection committed, a table without a key refuses the change,
// and one with a key changes the row of the fetched key.
TEST_F(PositionedRow, ACursorThatReadSomeColumnsOnly) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "with a key" : "no key");
    makeTable(key);
    plainSql("UPDATE W SET TAG = 0");
    testclient::Response answer =
        ask(122, Cells().number(reader_).text("SELECT TAG FROM W WHERE ID = 5").null().number(1));
    ASSERT_EQ(answer.status->severity(), 0) << answer.status->message();
    ASSERT_EQ(handlertest::texts(client().readRows()), (Rows{"0"}));
    plainSql("DELETE FROM W WHERE ID <= 3; VACUUM");
    const Rows before = rowsNow();
    testclient::Response changed = ask(122, Cells()
                                                .number(writer_)
                                                .text("UPDATE W SET TAG = 51 WHERE CURRENT OF PC")
                                                .null()
                                                .number(10));
    Rows after = before;
    if (key) {
      ASSERT_EQ(changed.status->severity(), 0) << changed.status->message();
      std::replace(after.begin(), after.end(), std::string("5:0"), std::string("5:51"));
    } else {
      EXPECT_EQ(changed.status->code(), kSerializationFailure) << changed.status->message();
    }
    EXPECT_EQ(rowsNow(), after);
    ASSERT_EQ(ask(105, Cells().number(reader_)).status->severity(), 0);
  }
}

}  // namespace
