// A request reads the account at one moment, through the real qdodbcsrv: while a plain SQLite
// handle adds and drops a column of a table over and over (the count of columns stays, the name
// changes), every answer a session gets is described with the names of the table its rows were
// read from, whether the text runs directly, is prepared then executed or is held and executed
// again, translated or passed on as written, in autocommit mode and where each statement begins a
// transaction. Seeded: the seed of a failing run is printed, and QD_ONE_MOMENT_SEED runs one again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::Cells;
using handlertest::texts;
using Names = std::vector<std::string>;

constexpr const char* kJoin = "SELECT * FROM X1, X2, SN, X3, X4, X5 WHERE SN.ID = 1";
// Each X table's three columns, then SN's ID and V, then the column that comes and goes.
constexpr size_t kColumns = 3 * 5 + 3;
constexpr size_t kChangingColumn = 3 * 2 + 2;
constexpr int32_t kAutocommit = 102;
constexpr int32_t kRollback = 2;

Names namesOf(const Object* description) {
  Names names;
  const Table* table = asTable(description);
  for (int32_t row = 0; table && row < table->getNumRows(); ++row) {
    const auto* name = dynamic_cast<const Text*>(table->getCell(row, 1));
    names.push_back(name ? name->chars() : "<nil>");
  }
  return names;
}

uint32_t seedOfRun() {
  if (const char* given = std::getenv("QD_ONE_MOMENT_SEED")) {
    return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

// Renames SN's last column F<n-1> to F<n> and writes its new name into it, in one transaction,
// again and again until told to stop: SN keeps its count of columns while the last one's name
// changes, and its one row tells the name it was written under.
class ColumnChurn {
 public:
  ColumnChurn(const std::string& file, uint32_t seed) : file_(file), random_(seed) {}
  ~ColumnChurn() { stop(); }
  void start() { thread_ = std::thread([this] { run(); }); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int changes() const { return changes_; }

 private:
  void run() {
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) return;
    sqlite3_busy_timeout(db, 5000);
    // Changes as fast as the handle can make them: no file sync at their commits.
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    for (int n = 1; !stop_; ++n) {
      const std::string column = "F" + std::to_string(n);
      const std::string sql = "BEGIN IMMEDIATE; ALTER TABLE SN RENAME COLUMN F" +
                              std::to_string(n - 1) + " TO " + column + "; UPDATE SN SET " +
                              column + " = '" + column + "'; COMMIT";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        --n;  // the same change again
      } else {
        ++changes_;
      }
      // Mostly at once, now and then after a pause, so that changes meet every step of a request.
      if (random_() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random_() % 400));
    }
    sqlite3_close(db);
  }

  std::string file_;
  std::mt19937 random_;
  std::atomic<bool> stop_{false};
  std::atomic<int> changes_{0};
  std::thread thread_;
};

class OneMoment : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    std::string tables =
        "CREATE TABLE SN (ID INTEGER PRIMARY KEY, V VARCHAR(10)); INSERT INTO SN VALUES (1, 'a');"
        "ALTER TABLE SN ADD COLUMN F0 VARCHAR(10) DEFAULT 'F0';";
    for (int k = 1; k <= 5; ++k) {
      const std::string x = "X" + std::to_string(k);
      tables += "CREATE TABLE " + x + " (" + x + "A INTEGER, " + x + "B INTEGER, " + x +
                "C INTEGER); INSERT INTO " + x + " VALUES (1, 2, 3);";
    }
    plainSql(tables);
    start("");
  }

  struct Answer {
    bool ran = false;
    std::string message;
    Names names;
    std::vector<std::string> values;
  };
  Answer read(testclient::Response response) {
    Answer answer;
    if (!response.ok || !response.status || response.status->severity() >= 4) {
      answer.message = response.status ? response.status->message() : response.error;
      return answer;
    }
    const Table* result = asTable(response.result.get());
    if (result == nullptr || result->getNumCols() != 6) return answer;
    answer.ran = true;
    answer.names = namesOf(result->getCell(0, 2));
    testclient::RowBatch batch = client().readRows();
    EXPECT_TRUE(batch.ok) << batch.error;
    answer.values = texts(batch);
    return answer;
  }
  Answer direct(int32_t cursor, const std::string& sql) {
    return read(ask(122, Cells().number(cursor).text(sql.c_str()).null().number(10)));
  }
  bool prepare(int32_t cursor, const std::string& sql, std::string* message) {
    testclient::Response answer = ask(119, Cells().number(cursor).text(sql.c_str()));
    if (answer.status && answer.status->severity() < 4) return true;
    *message = answer.status ? answer.status->message() : answer.error;
    return false;
  }
  Answer execute(int32_t cursor) {
    return read(ask(121, Cells().number(cursor).null().number(10).number(0)));
  }
  // The join asked every way in turn, chosen by the seed, while a plain handle changes SN.
  void askWhileTheTableChanges(bool manualCommit);
};

// One way of asking the join: its text and how it reaches the engine.
enum class Way { kDirect, kPrepareExecute, kHeld };
struct Asking {
  const char* what;
  Way way;
  bool native;
};
constexpr Asking kAskings[] = {
    {"ExecDirect", Way::kDirect, false},
    {"ExecDirect native", Way::kDirect, true},
    {"Prepare + Execute", Way::kPrepareExecute, false},
    {"Prepare + Execute native", Way::kPrepareExecute, true},
    {"held Execute", Way::kHeld, false},
    {"held Execute native", Way::kHeld, true},
};

void OneMoment::askWhileTheTableChanges(bool manualCommit) {
  const uint32_t seed = seedOfRun();
  SCOPED_TRACE("QD_ONE_MOMENT_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const std::string nativeJoin = std::string("{native '") + kJoin + "'}";
  auto textOf = [&](const Asking& asking) { return asking.native ? nativeJoin : std::string(kJoin); };

  // The held statements are prepared before the churn starts, and executed again and again.
  int32_t held[2] = {allocate(), allocate()};
  for (int k = 0; k < 2; ++k) {
    std::string message;
    ASSERT_TRUE(prepare(held[k], textOf(kAskings[4 + k]), &message)) << message;
  }
  const int32_t cursor = allocate();
  if (manualCommit) {
    testclient::Response manual = ask(103, Cells().number(kAutocommit).number(0));
    ASSERT_EQ(manual.status->severity(), 0) << manual.status->message();
  }

  ColumnChurn churn(dir_.path() + "/DEMO/account.db", seed);
  churn.start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int answers = 0, refused = 0, mismatched = 0;
  for (int request = 0; std::chrono::steady_clock::now() < until; ++request) {
    // The translated text run directly half of the time: where the translator and the engine
    // meet the catalog apart, it is the one whose window is widest.
    const Asking& asking = kAskings[random() % 2 == 0 ? 0 : random() % std::size(kAskings)];
    Answer answer;
    switch (asking.way) {
      case Way::kDirect: answer = direct(cursor, textOf(asking)); break;
      case Way::kPrepareExecute:
        if (!prepare(cursor, textOf(asking), &answer.message)) break;
        answer = execute(cursor);
        break;
      case Way::kHeld: answer = execute(held[asking.native ? 1 : 0]); break;
    }
    // A transaction read nothing but the join: undone, so that the next one meets the table anew.
    if (manualCommit) ask(125, Cells().number(0).number(kRollback));
    if (!answer.ran) {
      // A text whose column went between the translation and the prepare may be refused; it is
      // never answered under another table's names.
      ++refused;
      continue;
    }
    ++answers;
    const bool whole = answer.names.size() == kColumns && answer.values.size() == kColumns;
    if (!whole || answer.names[kChangingColumn] != answer.values[kChangingColumn]) {
      ++mismatched;
      ADD_FAILURE() << asking.what << " (request " << request << "): described "
                    << (whole ? answer.names[kChangingColumn] : std::to_string(answer.names.size()) +
                                                                    " names")
                    << " over "
                    << (whole ? answer.values[kChangingColumn]
                              : std::to_string(answer.values.size()) + " values");
      if (mismatched >= 5) break;
    }
  }
  churn.stop();
  EXPECT_GT(answers, 0) << refused << " refused";
  EXPECT_GT(churn.changes(), 0);
  RecordProperty("answers", answers);
  RecordProperty("changes", churn.changes());
}

TEST_F(OneMoment, EveryAnswerIsDescribedWithTheNamesOfTheTableItsRowsCameFrom) {
  askWhileTheTableChanges(false);
}

// Where each statement begins a transaction, its first step reads a moment of its own, after the
// translation's: the answer is described from what SQLite stepped.
TEST_F(OneMoment, InManualCommitModeEveryAnswerIsDescribedWithItsRowsNames) {
  askWhileTheTableChanges(true);
}

}  // namespace
