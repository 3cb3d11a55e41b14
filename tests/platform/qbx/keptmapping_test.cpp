// The file layer that keeps a database's mapping across another connection's commit, compared
// with SQLite's own reading, in both journal modes an account may have: a reader whose mapping is
// kept answers as a reader without any mapping after every kind of change another connection
// makes, rows added, rows rewritten in place, the file shrunk, the file cut and grown back to the
// size it was mapped at, a statement failing midway and a rolled-back transaction that spilled.

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "platform/qbx/keptmapping.h"
#include "qbxfixture.h"

namespace qbx {
namespace {

class KeptMappingTest : public TempRoot, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TempRoot::SetUp();
    ASSERT_NE(keptMappingVfs(), nullptr);
    path_ = root() + "/kept.db";
    writer_ = open(nullptr, 0);
    run(writer_, std::string("PRAGMA journal_mode = ") + GetParam() +
                     "; CREATE TABLE R(ID INTEGER PRIMARY KEY, V TEXT)");
    mapped_ = open(keptMappingVfs(), int64_t{1} << 30);
    unmapped_ = open(nullptr, 0);
  }
  void TearDown() override {
    for (sqlite3* db : {mapped_, unmapped_, writer_}) sqlite3_close(db);
    TempRoot::TearDown();
  }

  sqlite3* open(const char* vfs, int64_t mappedBytes) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
              SQLITE_OK);
    run(db, "PRAGMA mmap_size = " + std::to_string(mappedBytes));
    return db;
  }
  static void run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  static void refused(sqlite3* db, const std::string& sql) {
    EXPECT_NE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // Every row, in one text.
  static std::string contents(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, V FROM R ORDER BY ID", -1, &stmt, nullptr);
    std::string all;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      all += std::to_string(sqlite3_column_int64(stmt, 0)) + "=";
      all += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      all += ";";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? all : "error " + std::to_string(rc);
  }
  int64_t fileSize() const {
    struct stat info {};
    return ::stat(path_.c_str(), &info) == 0 ? info.st_size : -1;
  }
  // Rows `from`..`to` with values of one length, marked by `mark`, checkpointed into the file.
  void fill(int from, int to, char mark) {
    run(writer_, "WITH RECURSIVE S(N) AS (SELECT " + std::to_string(from) +
                     " UNION ALL SELECT N + 1 FROM S WHERE N < " + std::to_string(to) +
                     ") INSERT OR REPLACE INTO R SELECT N, printf('%c-%0400d', '" +
                     std::string(1, mark) + "', N) FROM S");
  }
  void checkpoint() { run(writer_, "PRAGMA wal_checkpoint(TRUNCATE)"); }
  void expectReadersAgree(const char* after) {
    const std::string expected = contents(writer_);
    EXPECT_EQ(contents(unmapped_), expected) << after;
    EXPECT_EQ(contents(mapped_), expected) << after;
  }

  std::string path_;
  sqlite3* writer_ = nullptr;
  sqlite3* mapped_ = nullptr;
  sqlite3* unmapped_ = nullptr;
};

TEST_P(KeptMappingTest, AReaderWithAKeptMappingAnswersAsAReaderWithout) {
  fill(1, 300, 'a');
  checkpoint();
  expectReadersAgree("the first rows");
  const uint64_t keptBefore = mappingsKept();

  fill(301, 310, 'b');
  expectReadersAgree("rows committed to the log");
  fill(1, 300, 'c');
  checkpoint();
  expectReadersAgree("every row rewritten in place in the file");
  EXPECT_GT(mappingsKept(), keptBefore);

  const int64_t fullSize = fileSize();
  run(writer_, "DELETE FROM R WHERE ID > 20; VACUUM");
  checkpoint();
  ASSERT_LT(fileSize(), fullSize);
  expectReadersAgree("the file shrunk");

  // Cut and grown back while the reader was not looking: the size it last saw, new bytes.
  fill(21, 310, 'd');
  checkpoint();
  expectReadersAgree("grown again");
  const int64_t grownSize = fileSize();
  run(writer_, "DELETE FROM R WHERE ID > 20; VACUUM");
  checkpoint();
  fill(21, 310, 'e');
  checkpoint();
  ASSERT_EQ(fileSize(), grownSize);
  expectReadersAgree("cut and grown back to the same size");
}

TEST_P(KeptMappingTest, WhatAWriterUndidIsUndoneForBothReaders) {
  fill(1, 300, 'a');
  checkpoint();
  expectReadersAgree("the first rows");

  // Rows 1-149 rewritten, then row 150 collides with row 151: the statement is undone.
  refused(writer_, "UPDATE R SET V = 'f' || V, ID = CASE WHEN ID = 150 THEN 151 ELSE ID END");
  expectReadersAgree("a statement failing midway");

  // More than the writer's cache holds, so that its pages reach the file or the log first.
  run(writer_, "PRAGMA cache_size = 2; BEGIN");
  fill(1, 300, 'g');
  fill(301, 600, 'h');
  run(writer_, "ROLLBACK; PRAGMA cache_size = -2000");
  expectReadersAgree("a rolled-back transaction");
}

INSTANTIATE_TEST_SUITE_P(JournalModes, KeptMappingTest, testing::Values("WAL", "DELETE"));

}  // namespace
}  // namespace qbx
