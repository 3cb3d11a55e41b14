// The file layer that keeps a database's mapping across another connection's commit, compared
// with SQLite's own reading, in both journal modes an account may have: a reader whose mapping is
// kept answers as a reader without any mapping after every kind of change another connection
// makes, rows added, rows rewritten in place, the file shrunk, the file cut and grown back to the
// size it was mapped at, a statement failing midway and a rolled-back transaction that spilled;
// and its mapping never runs past the file's end, not even after the reader's own commits grew it
// and another connection shrank the file back, where a corrupt last page read through such a
// mapping would be a bus error instead of SQLite's answer.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/qbx/accounts/keptmapping.h"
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
      const unsigned char* value = sqlite3_column_text(stmt, 1);
      all += value ? reinterpret_cast<const char*>(value) : "NULL";
      all += ";";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? all : "error " + std::to_string(rc);
  }
  int64_t fileSize() const {
    struct stat info {};
    return ::stat(path_.c_str(), &info) == 0 ? info.st_size : -1;
  }
  // The length of this process's mapping of the file, from /proc/self/maps; 0 when none.
  int64_t mappedLength() const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return -1;
    std::ifstream maps("/proc/self/maps");
    int64_t length = 0;
    for (std::string line; std::getline(maps, line);) {
      std::istringstream fields(line);
      std::string range, perms, offset, device;
      uint64_t inode = 0;
      fields >> range >> perms >> offset >> device >> inode;
      const size_t dash = range.find('-');
      if (inode != info.st_ino || dash == std::string::npos) continue;
      length += static_cast<int64_t>(std::stoull(range.substr(dash + 1), nullptr, 16) -
                                     std::stoull(range.substr(0, dash), nullptr, 16));
    }
    return length;
  }
  // Rows `from`..`to` with values of one length, marked by `mark`, committed by `db` (in WAL
  // mode into the log: checkpoint() moves them into the file).
  void fill(int from, int to, char mark, sqlite3* db = nullptr) {
    run(db ? db : writer_, "WITH RECURSIVE S(N) AS (SELECT " + std::to_string(from) +
                     " UNION ALL SELECT N + 1 FROM S WHERE N < " + std::to_string(to) +
                     ") INSERT OR REPLACE INTO R SELECT N, printf('%c-%0400d', '" +
                     std::string(1, mark) + "', N) FROM S");
  }
  void checkpoint() { run(writer_, "PRAGMA wal_checkpoint(TRUNCATE)"); }
  // Both readers answer as the writer, and the reader's mapping covers no more than the file.
  void expectReadersAgree(const char* after) {
    const std::string expected = contents(writer_);
    EXPECT_EQ(contents(unmapped_), expected) << after;
    EXPECT_EQ(contents(mapped_), expected) << after;
    const int64_t page = sysconf(_SC_PAGESIZE);
    EXPECT_LE(mappedLength(), (fileSize() + page - 1) / page * page) << after;
  }
  // The mapped reader, opened on a file of twenty rows, maps more of it through SQLite's size
  // hint, without a drop, at its own commits (and in WAL mode its own checkpoint); then another
  // connection shrinks the file back to the size the reader opened and mapped first.
  void growByTheMappedReaderAndShrinkBack() {
    fill(1, 20, 'a');
    checkpoint();
    sqlite3_close(mapped_);
    mapped_ = open(keptMappingVfs(), int64_t{1} << 30);
    expectReadersAgree("twenty rows");
    const int64_t firstSize = fileSize();
    fill(21, 300, 'b', mapped_);
    run(mapped_, "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_GT(fileSize(), firstSize);
    ASSERT_GT(mappedLength(), firstSize) << "the reader's mapping grew with the file";
    run(writer_, "DELETE FROM R WHERE ID > 20; VACUUM");
    checkpoint();
    ASSERT_EQ(fileSize(), firstSize);
  }
  // The file's last page, a leaf of the table, made to send SQLite's reading of its first cell
  // past the page's end: a payload of 5 bytes and then a row number that goes on past it.
  void corruptTheLastPage() const {
    constexpr int64_t kPage = 4096;  // SQLite's default page size
    const int fd = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const int64_t last = fileSize() - kPage;
    unsigned char type = 0;
    ASSERT_EQ(::pread(fd, &type, 1, last), 1);
    ASSERT_EQ(type, 0x0D) << "a leaf of the table's tree";
    const unsigned char firstCellAt[2] = {0x0F, 0xFE};
    const unsigned char cell[2] = {0x05, 0xFF};
    ASSERT_EQ(::pwrite(fd, firstCellAt, 2, last + 8), 2);
    ASSERT_EQ(::pwrite(fd, cell, 2, last + kPage - 2), 2);
    ::close(fd);
  }
  // `check` in a child process: its exit code, 128 + the signal that ended it.
  static int inChild(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

TEST_P(KeptMappingTest, AMappingGrownByTheReadersOwnWritesIsDroppedWhenTheFileShrinksBack) {
  growByTheMappedReaderAndShrinkBack();
  ASSERT_FALSE(HasFatalFailure());
  expectReadersAgree("shrunk back to the size first mapped");
}

// What SQLite makes of the bytes it reads past the page depends on what follows its copy of the
// page in memory (most often it answers SQLITE_CORRUPT, at times a row of a made-up number), so
// the readers are held to answering at all: the mapped one as the plain one does, with a status
// or rows, and never a bus error.
TEST_P(KeptMappingTest, ACorruptLastPageIsAnsweredAsSQLiteAnswersItWithoutAMapping) {
  growByTheMappedReaderAndShrinkBack();
  corruptTheLastPage();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(contents(unmapped_).empty());
  EXPECT_EQ(inChild([&] { return !contents(mapped_).empty(); }), 0)
      << "128 + " << SIGBUS << ": a bus error";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, KeptMappingTest, testing::Values("WAL", "DELETE"));

}  // namespace
}  // namespace qbx
