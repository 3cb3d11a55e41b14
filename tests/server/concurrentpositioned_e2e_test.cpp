// Randomized checks of a session through the real qdodbcsrv while other connections change its
// table all the time: writer threads on plain SQLite handles of the account insert, delete and
// update rows, VACUUM, make the table again from a copy (and drop and create it under the same
// name), and add, drop and rename columns. The client's steps check what each answer gives back
// against what the table can hold. Bounded in time and seeded: QD_CONCURRENT_SEED sets the seed,
// QD_CONCURRENT_SECONDS the time each test runs; a failure names its seed.
//
// Every cell holds its column's name before a colon ("TAG:b7"), so that an answer whose
// description is not its rows' shows at once; every row has a unique tag, so that a change of
// another row than the one asked for shows as well. New checks of a client beside the same
// writers add a TEST_F with their own steps; one on a table of another shape runs its own writer
// beside it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handlersession.h"

namespace {

using handlertest::asTable;
using handlertest::cellNumber;
using handlertest::Cells;
using handlertest::namesOf;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

constexpr int kBaseRows = 40;

uint32_t seedToUse() {
  if (const char* given = std::getenv("QD_CONCURRENT_SEED")) {
    return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

std::chrono::milliseconds timeToRun() {
  if (const char* given = std::getenv("QD_CONCURRENT_SECONDS")) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::atof(given) * 1000));
  }
  return std::chrono::seconds(6);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A text in the engine's own dialect, passed through the translator as it is.
std::string native(const std::string& sql) { return "{native " + quoted(sql) + "}"; }

// A plain SQLite handle on the account's file, as a tool outside the server would hold it.
class PlainHandle {
 public:
  explicit PlainHandle(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) return;
    sqlite3_busy_timeout(db_, 5000);
  }
  ~PlainHandle() { sqlite3_close_v2(db_); }
  PlainHandle(const PlainHandle&) = delete;
  PlainHandle& operator=(const PlainHandle&) = delete;

  bool run(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // One transaction that writes, or nothing of it.
  bool transaction(const std::string& sql) {
    if (!run("BEGIN IMMEDIATE")) return false;
    if (run(sql) && run("COMMIT")) return true;
    run("ROLLBACK");
    return false;
  }
  // The first column of each row.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(stmt);
    return out;
  }
  // The table's column names as they stand in this handle's transaction.
  Names columnsOf(const std::string& table) {
    return column("SELECT name FROM pragma_table_info(" + quoted(table) + ") ORDER BY cid");
  }

 private:
  sqlite3* db_ = nullptr;
};

// The writers' table: W (TAG, VAL, MARK, and the extra columns X<n> the writers add, rename to
// Y<n> and drop), no INTEGER PRIMARY KEY, so that VACUUM and a copy give its rows other rowids.
// Base rows ("TAG:b<i>") are deleted only by the client under test; writers delete only rows they
// inserted ("TAG:w<n>") that the client did not mark, and never write MARK.
std::string createW(const Names& columns, const std::string& name = "W") {
  std::string sql = "CREATE TABLE " + name + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i] + " TEXT";
  return sql + ")";
}

// The row values of a writer's insert: each column's name before its text.
std::string valuesFor(const Names& columns, const std::string& tag) {
  std::string sql = "(";
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& name = columns[i];
    sql += (i ? ", " : "") + quoted(name == "TAG" ? tag : name == "MARK" ? "MARK:" : name + ":");
  }
  return sql + ")";
}

// Lets the client hold the writers still for a step: each writer's change passes through pass(),
// which waits while they are held, and hold() answers once no change is under way, so that no
// other connection commits until release().
class WriterPause {
 public:
  template <class Change>
  bool pass(Change&& change) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      moved_.wait(lock, [this] { return !held_; });
      ++running_;
    }
    const bool done = change();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    moved_.notify_all();
    return done;
  }
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    moved_.wait(lock, [this] { return running_ == 0; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    moved_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  bool held_ = false;
  int running_ = 0;
};

// The writers held still while it lives, where `still`.
class Still {
 public:
  Still(WriterPause& pause, bool still) : pause_(still ? &pause : nullptr) {
    if (pause_) pause_->hold();
  }
  ~Still() {
    if (pause_) pause_->release();
  }
  Still(const Still&) = delete;
  Still& operator=(const Still&) = delete;

 private:
  WriterPause* pause_;
};

class Writers {
 public:
  Writers(std::string file, uint32_t seed) : file_(std::move(file)), seed_(seed) {}
  ~Writers() { stop(); }

  void start(int count) {
    for (int k = 0; k < count; ++k) {
      threads_.emplace_back([this, k] { run(seed_ * 2654435761u + static_cast<uint32_t>(k)); });
    }
  }
  void stop() {
    stopping_ = true;
    pause_.release();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  int committed() const { return committed_; }
  WriterPause& pause() { return pause_; }

 private:
  using Op = bool (Writers::*)(PlainHandle&, std::mt19937&);
  struct NamedOp {
    const char* name;
    Op op;
    int weight;
  };
  static const NamedOp kOps[9];

  void run(uint32_t seed) {
    PlainHandle db(file_);
    std::mt19937 random(seed);
    int total = 0;
    for (const NamedOp& op : kOps) total += op.weight;
    while (!stopping_) {
      int pick = std::uniform_int_distribution<int>(0, total - 1)(random);
      const NamedOp* chosen = &kOps[0];
      for (const NamedOp& op : kOps) {
        if (pick < op.weight) {
          chosen = &op;
          break;
        }
        pick -= op.weight;
      }
      if (pause_.pass([&] { return (this->*chosen->op)(db, random); })) ++committed_;
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15)(random)));
    }
  }

  // A change read and written in one transaction, so that the columns it names are the table's.
  template <class Make>
  bool change(PlainHandle& db, Make&& make) {
    if (!db.run("BEGIN IMMEDIATE")) return false;
    const std::string sql = make(db.columnsOf("W"));
    if (!sql.empty() && db.run(sql) && db.run("COMMIT")) return true;
    db.run("ROLLBACK");
    return false;
  }
  bool insertRows(PlainHandle& db, std::mt19937& random) {
    const int count = std::uniform_int_distribution<int>(1, 3)(random);
    return change(db, [&](const Names& columns) {
      std::string sql;
      for (int i = 0; i < count; ++i)
        sql += "INSERT INTO W VALUES " + valuesFor(columns, "TAG:w" + std::to_string(++inserted_)) +
               ";";
      return sql;
    });
  }
  bool deleteOwnRow(PlainHandle& db, std::mt19937& random) {
    const int offset = std::uniform_int_distribution<int>(0, 5)(random);
    return db.transaction(
        "DELETE FROM W WHERE rowid = (SELECT rowid FROM W WHERE TAG LIKE "
        "'TAG:w%' AND MARK = 'MARK:' ORDER BY random() LIMIT 1 OFFSET " +
        std::to_string(offset) + ")");
  }
  bool updateRow(PlainHandle& db, std::mt19937& random) {
    const std::string value = "VAL:" + std::to_string(random() % 1000);
    return db.transaction("UPDATE W SET VAL = " + quoted(value) +
                          " WHERE rowid IN (SELECT rowid FROM W ORDER BY random() LIMIT 2)");
  }
  bool vacuum(PlainHandle& db, std::mt19937&) {
    // Rows deleted first leave gaps that VACUUM closes: the rowids after them move.
    return db.run(
        "DELETE FROM W WHERE rowid = (SELECT rowid FROM W WHERE TAG LIKE 'TAG:w%' "
        "AND MARK = 'MARK:' ORDER BY rowid LIMIT 1); VACUUM");
  }
  bool remakeFromCopy(PlainHandle& db, std::mt19937&) {
    return change(db, [&](const Names& columns) {
      return "DROP TABLE IF EXISTS W2;" + createW(columns, "W2") +
             "; INSERT INTO W2 SELECT * FROM W ORDER BY random(); DROP TABLE W;"
             "ALTER TABLE W2 RENAME TO W";
    });
  }
  bool dropAndCreate(PlainHandle& db, std::mt19937&) {
    return change(db, [&](const Names& columns) {
      return "DROP TABLE IF EXISTS W_KEPT; CREATE TABLE W_KEPT AS SELECT * FROM W; DROP TABLE W;" +
             createW(columns) +
             "; INSERT INTO W SELECT * FROM W_KEPT ORDER BY random(); DROP TABLE W_KEPT";
    });
  }
  bool addColumn(PlainHandle& db, std::mt19937&) {
    return change(db, [&](const Names& columns) -> std::string {
      if (columns.size() >= 6) return "";
      const std::string name = "X" + std::to_string(++added_);
      return "ALTER TABLE W ADD COLUMN " + name + " TEXT; UPDATE W SET " + name + " = " +
             quoted(name + ":");
    });
  }
  bool renameColumn(PlainHandle& db, std::mt19937&) {
    return change(db, [&](const Names& columns) -> std::string {
      for (const std::string& name : columns) {
        if (name[0] != 'X') continue;
        const std::string to = "Y" + name.substr(1);
        return "ALTER TABLE W RENAME COLUMN " + name + " TO " + to + "; UPDATE W SET " + to +
               " = " + quoted(to + ":");
      }
      return "";
    });
  }
  bool dropColumn(PlainHandle& db, std::mt19937&) {
    return change(db, [&](const Names& columns) -> std::string {
      for (const std::string& name : columns) {
        if (name[0] == 'X' || name[0] == 'Y') return "ALTER TABLE W DROP COLUMN " + name;
      }
      return "";
    });
  }

  std::string file_;
  uint32_t seed_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> committed_{0};
  std::atomic<int> inserted_{0};
  std::atomic<int> added_{0};
  WriterPause pause_;
};

const Writers::NamedOp Writers::kOps[9] = {
    {"insert", &Writers::insertRows, 4},      {"delete", &Writers::deleteOwnRow, 3},
    {"update", &Writers::updateRow, 4},       {"vacuum", &Writers::vacuum, 2},
    {"copy", &Writers::remakeFromCopy, 2},    {"drop and create", &Writers::dropAndCreate, 1},
    {"add column", &Writers::addColumn, 1},   {"rename column", &Writers::renameColumn, 1},
    {"drop column", &Writers::dropColumn, 1},
};

class ConcurrentChanges : public handlertest::Handlers {
 protected:
  void SetUp() override {
    Handlers::SetUp();
    seed_ = seedToUse();
    const Names columns{"TAG", "VAL", "MARK"};
    std::string sql = "DROP TABLE IF EXISTS W;" + createW(columns) + ";";
    for (int i = 0; i < kBaseRows; ++i)
      sql += "INSERT INTO W VALUES " + valuesFor(columns, "TAG:b" + std::to_string(i)) + ";";
    plainSql(sql);
    start("");
  }

  std::string accountFile() const { return dir_.path() + "/DEMO/account.db"; }
  std::string where() const {
    return "seed " + std::to_string(seed_) + " (QD_CONCURRENT_SEED), step " + std::to_string(step_);
  }

  // Every cell of the rows (cells, the number of columns a row) holds its column's name.
  void expectDescribed(const Names& names, const testclient::RowBatch& rows) {
    if (names.empty()) return;
    for (size_t at = 0; at < rows.values.size(); ++at) {
      const std::string& name = names[at % names.size()];
      const testclient::RowValue& value = rows.values[at];
      const std::string cell = value.isNull ? "NULL" : value.text;
      EXPECT_EQ(cell.substr(0, name.size() + 1), name + ":")
          << where() << ": column " << name << " holds " << cell;
    }
  }

  // The rows of `cursor`'s answer as a table of cells, and the description it carried.
  struct Fetched {
    bool ok = false;
    Names names;
    std::vector<std::vector<std::string>> rows;
  };
  Fetched fetchedRows(const testclient::Response& answer, int32_t fetchCount) {
    Fetched fetched;
    const Table* result = asTable(answer.result.get());
    if (!answer.status || answer.status->severity() >= 4 || !result || result->getNumCols() != 6)
      return fetched;
    fetched.names = namesOf(result->getCell(0, 2));
    testclient::RowBatch batch = client().readRows();
    EXPECT_TRUE(batch.ok) << where() << ": " << batch.error;
    expectDescribed(fetched.names, batch);
    if (fetched.names.empty()) return fetched;
    for (size_t at = 0; at + fetched.names.size() <= batch.values.size();
         at += fetched.names.size()) {
      std::vector<std::string> row;
      for (size_t k = 0; k < fetched.names.size(); ++k) row.push_back(batch.values[at + k].text);
      fetched.rows.push_back(std::move(row));
    }
    fetched.ok = static_cast<int32_t>(fetched.rows.size()) == fetchCount;
    return fetched;
  }

  uint32_t seed_ = 0;
  int step_ = 0;
};

// A client fetches a few rows through a named cursor and changes the row it stands on with a
// positioned UPDATE (a unique MARK) or DELETE; after each change only that row changed, or none.
// In the steps that hold the writers still, where nothing can move, every change changes its row.
TEST_F(ConcurrentChanges, APositionedChangeChangesOnlyTheFetchedRow) {
  SCOPED_TRACE("seed " + std::to_string(seed_) + " (set QD_CONCURRENT_SEED to repeat)");
  const int32_t reader = allocate();
  const int32_t writer = allocate();
  ASSERT_EQ(ask(108, Cells().number(reader).text("PC")).status->severity(), 0);
  std::mt19937 random(seed_);
  PlainHandle check(accountFile());
  std::set<std::string> base;
  for (int i = 0; i < kBaseRows; ++i) base.insert("TAG:b" + std::to_string(i));

  Writers writers(accountFile(), seed_);
  writers.start(2);
  const Clock::time_point end = Clock::now() + timeToRun();
  int changed = 0;
  int refused = 0;
  int still = 0;
  for (step_ = 1; Clock::now() < end && !HasFailure(); ++step_) {
    const bool manual = random() % 4 == 0;
    ASSERT_EQ(ask(103, Cells().number(102).number(manual ? 0 : 1)).status->severity(), 0);
    const bool quiet = random() % 3 == 0;
    const Still held(writers.pause(), quiet);
    const int32_t fetchCount = 1 + static_cast<int32_t>(random() % 3);
    const std::string from = "TAG:b" + std::to_string(random() % kBaseRows);
    const std::string select = "SELECT * FROM W WHERE TAG >= " + quoted(from);
    Fetched fetched =
        fetchedRows(ask(122, Cells().number(reader).text(select.c_str()).null().number(fetchCount)),
                    fetchCount);
    if (!fetched.ok) {
      if (manual) ask(125, Cells().number(0).number(2));
      continue;
    }
    const auto tagAt = std::find(fetched.names.begin(), fetched.names.end(), "TAG");
    ASSERT_NE(tagAt, fetched.names.end()) << where();
    const std::string tag = fetched.rows.back()[static_cast<size_t>(tagAt - fetched.names.begin())];
    // Give the writers time to change the table under the cursor.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));

    const bool update = base.size() < kBaseRows / 2 || random() % 2 == 0;
    const std::string mark = "MARK:m" + std::to_string(step_);
    const std::string change = update
                                   ? "UPDATE W SET MARK = " + quoted(mark) + " WHERE CURRENT OF PC"
                                   : std::string("DELETE FROM W WHERE CURRENT OF PC");
    testclient::Response answer =
        ask(122, Cells().number(writer).text(change.c_str()).null().number(10));
    ASSERT_TRUE(answer.status) << where();
    const Table* result = asTable(answer.result.get());
    bool one = answer.status->severity() == 0 && result && cellNumber(*result, 0, 2) == 1;
    if (quiet) {
      EXPECT_TRUE(one) << where() << ": " << change << " on " << tag << " with nothing moved: "
                       << answer.status->message();
      still += 1;
    }
    if (manual && one && ask(125, Cells().number(0).number(1)).status->severity() >= 4) {
      one = false;  // the commit failed: the change is undone
    }
    if (manual) ask(125, Cells().number(0).number(2));
    // Read as the table stands after the commit (or the rollback).
    if (update) {
      const std::vector<std::string> marked =
          check.column("SELECT TAG FROM W WHERE MARK = " + quoted(mark));
      if (one) {
        EXPECT_EQ(marked, std::vector<std::string>{tag}) << where() << ": " << change;
      } else {
        EXPECT_TRUE(marked.empty()) << where() << ": a refused change marked " << marked[0];
      }
    } else if (one && base.count(tag)) {
      base.erase(tag);
    }
    const std::vector<std::string> present =
        check.column("SELECT TAG FROM W WHERE TAG LIKE 'TAG:b%' ORDER BY TAG");
    // A read that met a table being made again answers nothing; the next step reads again.
    if (!present.empty()) {
      const std::set<std::string> now(present.begin(), present.end());
      std::string missing;
      std::string back;
      for (const std::string& t : base)
        if (!now.count(t)) missing += " " + t;
      for (const std::string& t : now)
        if (!base.count(t)) back += " " + t;
      EXPECT_TRUE(missing.empty() && back.empty())
          << where() << ": " << change << " on " << tag
          << (one ? " answered one row" : " answered no row") << "; gone:" << missing
          << "; there still:" << back;
    }
    (one ? changed : refused) += 1;
    ask(105, Cells().number(reader));
  }
  writers.stop();
  // The run did what it is for: changes were made, and the writers changed the table meanwhile.
  EXPECT_GT(changed, 0) << where();
  EXPECT_GT(writers.committed(), 0) << where();
  std::cout << "steps " << step_ - 1 << ", changed " << changed << ", refused " << refused
            << ", with the writers held " << still << ", writers' commits " << writers.committed()
            << "\n";
}

// A client's plain writes, run directly and executed from a statement prepared once, in both
// commit modes, while the writers commit between a write's judgement and its step: each answers
// one row and lands once, or answers a failure and lands nowhere.
TEST_F(ConcurrentChanges, APlainWriteLandsOnceOrNotAtAll) {
  SCOPED_TRACE("seed " + std::to_string(seed_) + " (set QD_CONCURRENT_SEED to repeat)");
  const int32_t direct = allocate();
  const int32_t held = allocate();
  // Numbered by the rows it made before: a write made twice, or on rows read before another's
  // commit, would repeat a number.
  const char* numbered =
      "INSERT INTO W (TAG, VAL, MARK) SELECT 'TAG:h' || count(*), 'VAL:h', 'MARK:' FROM W "
      "WHERE TAG LIKE 'TAG:h%'";
  ASSERT_LT(ask(119, Cells().number(held).text(numbered)).status->severity(), 4);
  std::mt19937 random(seed_ ^ 0x5bd1e995u);
  PlainHandle check(accountFile());
  // The count the query answers, none where the read met the table being made again.
  auto countOf = [&](const std::string& sql) -> std::optional<int> {
    const std::vector<std::string> cells = check.column(sql);
    if (cells.size() != 1) return std::nullopt;
    return std::atoi(cells[0].c_str());
  };

  Writers writers(accountFile(), seed_);
  writers.start(2);
  const Clock::time_point end = Clock::now() + timeToRun();
  int landed = 0;
  int refused = 0;
  int numberedRows = 0;
  for (step_ = 1; Clock::now() < end && !HasFailure(); ++step_) {
    const bool manual = random() % 4 == 0;
    ASSERT_EQ(ask(103, Cells().number(102).number(manual ? 0 : 1)).status->severity(), 0);
    // 0 and 3 to 5 insert a row of their own: plainly, as a REPLACE run directly or prepared, and
    // with a RETURNING, each in the engine's own dialect.
    const int way = static_cast<int>(random() % 6);
    const std::string tag = "TAG:c" + std::to_string(step_);
    const std::string mark = "MARK:p" + std::to_string(step_);
    const std::string base = "TAG:b" + std::to_string(random() % kBaseRows);
    const std::string values = " INTO W (TAG, VAL, MARK) VALUES (" + quoted(tag) + ", 'VAL:c', 'MARK:')";
    std::string sql;
    if (way == 0) sql = "INSERT" + values;
    if (way == 1) sql = "UPDATE W SET MARK = " + quoted(mark) + " WHERE TAG = " + quoted(base);
    if (way == 2) sql = numbered;
    if (way == 3 || way == 4) sql = native("REPLACE" + values);
    if (way == 5) sql = native("INSERT" + values + " RETURNING TAG, VAL");
    if (way == 4) {
      ASSERT_LT(ask(119, Cells().number(direct).text(sql.c_str())).status->severity(), 4) << where();
    }
    testclient::Response answer =
        way == 2   ? ask(121, Cells().number(held).null().number(10).number(0))
        : way == 4 ? ask(121, Cells().number(direct).null().number(10).number(0))
                   : ask(122, Cells().number(direct).text(sql.c_str()).null().number(10));
    ASSERT_TRUE(answer.status) << where();
    const Table* result = asTable(answer.result.get());
    bool one = answer.status->severity() == 0 && result && cellNumber(*result, 0, 2) == 1;
    if (manual && one && ask(125, Cells().number(0).number(1)).status->severity() >= 4) {
      one = false;  // the commit failed: the write is undone
    }
    if (manual) ask(125, Cells().number(0).number(2));
    (one ? landed : refused) += 1;
    numberedRows += way == 2 && one ? 1 : 0;
    // Read as the table stands after the commit (or the rollback).
    if (way == 0 || way >= 3) {
      const std::optional<int> rows = countOf("SELECT count(*) FROM W WHERE TAG = " + quoted(tag));
      if (rows) {
        EXPECT_EQ(*rows, one ? 1 : 0) << where() << ": " << sql;
      }
    } else if (way == 1) {
      const std::vector<std::string> marked =
          check.column("SELECT TAG FROM W WHERE MARK = " + quoted(mark));
      if (one) EXPECT_EQ(marked, std::vector<std::string>{base}) << where() << ": " << sql;
      else EXPECT_TRUE(marked.empty()) << where() << ": a refused write marked " << marked[0];
    } else {
      const std::optional<int> rows =
          countOf("SELECT count(DISTINCT TAG) FROM W WHERE TAG LIKE 'TAG:h%'");
      const std::optional<int> all = countOf("SELECT count(*) FROM W WHERE TAG LIKE 'TAG:h%'");
      if (rows && all) {
        EXPECT_EQ(*all, numberedRows) << where() << (one ? ": answered one row" : ": refused");
        EXPECT_EQ(*rows, *all) << where() << ": a number made twice";
      }
    }
  }
  writers.stop();
  EXPECT_GT(landed, 0) << where();
  EXPECT_GT(writers.committed(), 0) << where();
  std::cout << "steps " << step_ - 1 << ", landed " << landed << ", refused " << refused
            << ", writers' commits " << writers.committed() << "\n";
}

// A table whose own column is named rowid and holds values many rows share, which a writer on a
// plain handle gives out anew while it inserts, deletes and VACUUMs; between its fetch and its
// positioned change the client deletes rows, the fetched one among them, and inserts others,
// which take the rowids freed. After each step only the fetched row changed, or none: the rows
// only the client deletes (the base rows and its own) are those it deleted, and a mark lands on
// the fetched row alone. In the steps that hold the writer still and insert nothing, the change
// of a fetched row the client left in place changes it: nothing moved.
TEST_F(ConcurrentChanges, APositionedChangeOnATableWithARowidColumnAfterTheClientsOwnChanges) {
  SCOPED_TRACE("seed " + std::to_string(seed_) + " (set QD_CONCURRENT_SEED to repeat)");
  std::string made = "DROP TABLE IF EXISTS R; CREATE TABLE R (rowid INTEGER, TAG TEXT, MARK TEXT);";
  std::set<std::string> kept;  // the rows only the client deletes
  for (int i = 0; i < kBaseRows; ++i) {
    const std::string tag = "TAG:b" + std::to_string(i);
    made += "INSERT INTO R VALUES (" + std::to_string(i % 4) + ", " + quoted(tag) + ", 'MARK:');";
    kept.insert(tag);
  }
  plainSql(made);
  const int32_t reader = allocate();
  const int32_t writer = allocate();
  const int32_t own = allocate();
  ASSERT_EQ(ask(108, Cells().number(reader).text("PC")).status->severity(), 0);
  std::mt19937 random(seed_ ^ 0x9e3779b9u);
  PlainHandle check(accountFile());

  std::atomic<bool> stopping{false};
  std::atomic<int> committed{0};
  WriterPause pause;
  std::thread storm([&] {
    PlainHandle db(accountFile());
    std::mt19937 theirs(seed_ * 2654435761u + 7u);
    static const char* const kChanges[] = {
        "UPDATE R SET rowid = abs(random()) % 4 WHERE _rowid_ IN "
        "(SELECT _rowid_ FROM R ORDER BY random() LIMIT 3)",
        "INSERT INTO R VALUES (abs(random()) % 4, 'TAG:w' || abs(random()), 'MARK:')",
        "DELETE FROM R WHERE _rowid_ = (SELECT _rowid_ FROM R WHERE TAG LIKE 'TAG:w%' AND "
        "MARK = 'MARK:' ORDER BY random() LIMIT 1)",
        "DELETE FROM R WHERE _rowid_ = (SELECT min(_rowid_) FROM R WHERE TAG LIKE 'TAG:w%' AND "
        "MARK = 'MARK:'); VACUUM",
    };
    while (!stopping) {
      const char* sql = kChanges[theirs() % std::size(kChanges)];
      if (pause.pass([&] {
            return std::string(sql).find("VACUUM") != std::string::npos ? db.run(sql)
                                                                          : db.transaction(sql);
          }))
        ++committed;
      std::this_thread::sleep_for(std::chrono::milliseconds(theirs() % 10));
    }
  });
  // The client's statement on its cursor of its own: true where it changed what it says.
  auto ownChange = [&](const std::string& sql) {
    testclient::Response answer = ask(122, Cells().number(own).text(sql.c_str()).null().number(10));
    const Table* result = asTable(answer.result.get());
    return answer.status && answer.status->severity() == 0 && result &&
           cellNumber(*result, 0, 2) == 1;
  };
  const Clock::time_point end = Clock::now() + timeToRun();
  int changed = 0;
  int refused = 0;
  int inserted = 0;
  int still = 0;
  for (step_ = 1; Clock::now() < end && !HasFailure(); ++step_) {
    const bool manual = random() % 3 != 0;
    ASSERT_EQ(ask(103, Cells().number(102).number(manual ? 0 : 1)).status->severity(), 0);
    const bool quiet = random() % 3 == 0;
    const Still held(pause, quiet);
    // The last row often: its rowid is the one an insert takes once it is deleted. The rowid
    // column is left out, as it holds no column name.
    const bool last = random() % 2;
    const std::string select =
        last ? "SELECT TAG, MARK FROM R WHERE _rowid_ = (SELECT max(_rowid_) FROM R)"
             : "SELECT TAG, MARK FROM R WHERE TAG >= " +
                   quoted("TAG:b" + std::to_string(random() % kBaseRows));
    const int32_t fetchCount = last ? 1 : 1 + static_cast<int32_t>(random() % 2);
    Fetched fetched =
        fetchedRows(ask(122, Cells().number(reader).text(select.c_str()).null().number(fetchCount)),
                    fetchCount);
    if (!fetched.ok) {
      if (manual) ask(125, Cells().number(0).number(2));
      ask(105, Cells().number(reader));
      continue;
    }
    const auto tagAt = std::find(fetched.names.begin(), fetched.names.end(), "TAG");
    ASSERT_NE(tagAt, fetched.names.end()) << where();
    const std::string tag = fetched.rows.back()[static_cast<size_t>(tagAt - fetched.names.begin())];
    // The client's own changes: the fetched row (or another it keeps) deleted, a row inserted.
    std::set<std::string> after = kept;
    // Whether the client's own statements leave the fetched row where it was fetched: no INSERT
    // that could take its rowid, its row not deleted, and its cursor open (a commit of the
    // client's own in autocommit closes it).
    bool leftInPlace = true;
    if (random() % 2 && (kept.count(tag) || kept.size() > kBaseRows / 2)) {
      const std::string gone =
          kept.count(tag) ? tag : *std::next(kept.begin(), random() % kept.size());
      if (ownChange("DELETE FROM R WHERE TAG = " + quoted(gone))) after.erase(gone);
      leftInPlace = manual && gone != tag;
    }
    if (random() % 2) {
      const std::string tagged = "TAG:c" + std::to_string(++inserted);
      if (ownChange("INSERT INTO R VALUES (" + std::to_string(random() % 4) + ", " +
                    quoted(tagged) + ", 'MARK:')"))
        after.insert(tagged);
      leftInPlace = false;
    }
    const bool update = kept.size() < kBaseRows / 2 || random() % 2 == 0;
    const std::string mark = "MARK:m" + std::to_string(step_);
    const std::string change = update
                                   ? "UPDATE R SET MARK = " + quoted(mark) + " WHERE CURRENT OF PC"
                                   : std::string("DELETE FROM R WHERE CURRENT OF PC");
    testclient::Response answer =
        ask(122, Cells().number(writer).text(change.c_str()).null().number(10));
    ASSERT_TRUE(answer.status) << where();
    const Table* result = asTable(answer.result.get());
    bool one = answer.status->severity() == 0 && result && cellNumber(*result, 0, 2) == 1;
    if (quiet && leftInPlace) {
      EXPECT_TRUE(one) << where() << ": " << change << " on " << tag << " with nothing moved: "
                       << answer.status->message();
      still += 1;
    }
    bool landed = true;  // the step's changes stand
    if (manual && ask(125, Cells().number(0).number(1)).status->severity() >= 4) {
      ask(125, Cells().number(0).number(2));
      landed = false;
      one = false;
    }
    if (landed) kept = after;
    if (one) {
      EXPECT_TRUE(after.count(tag) || tag.rfind("TAG:w", 0) == 0)
          << where() << ": " << change << " answered a row the client had deleted: " << tag;
      if (!update) kept.erase(tag);
    }
    // Read as the table stands after the commit (or the rollback).
    const std::vector<std::string> marked =
        check.column("SELECT TAG FROM R WHERE MARK = " + quoted(mark));
    if (update && one) {
      EXPECT_EQ(marked, std::vector<std::string>{tag}) << where() << ": " << change;
    } else {
      EXPECT_TRUE(marked.empty()) << where() << ": " << change << " marked " << marked[0];
    }
    const std::vector<std::string> present =
        check.column("SELECT TAG FROM R WHERE TAG NOT LIKE 'TAG:w%' ORDER BY TAG");
    if (!present.empty()) {
      EXPECT_EQ(std::set<std::string>(present.begin(), present.end()), kept)
          << where() << ": " << change << " on " << tag
          << (one ? " answered one row" : " answered no row");
    }
    (one ? changed : refused) += 1;
    ask(105, Cells().number(reader));
  }
  stopping = true;
  pause.release();
  storm.join();
  EXPECT_GT(changed, 0) << where();
  EXPECT_GT(committed.load(), 0) << where();
  std::cout << "steps " << step_ - 1 << ", changed " << changed << ", refused " << refused
            << ", with nothing moved " << still << ", the writer's commits " << committed << "\n";
}

}  // namespace
