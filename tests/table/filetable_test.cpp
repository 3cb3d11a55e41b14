/*
 * Loads delimited text files into tables and compares each result with a one-line description of
 * the expected table. The load helper wraps the plain arguments in setting objects, runs a new
 * FileTable and returns its success flag with the table, and loadFixture points it at the stored
 * fixture files. The larger part of the cases sits in one list of file, settings, delimiters and
 * expected table. The other tests cover a file that cannot be opened, missing arguments, a very
 * long field and an empty file; the last two write a temporary file, which the test class removes
 * afterwards.
 */
#include "table/filetable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "table/table.h"
#include "tableinittest.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using tableinittest::describe;

// Flag and table are kept apart because a load can succeed and still give an empty table whose
// status holds an error.
struct Loaded {
  bool ok;
  Ref<Table> table;
};

// Without delimiters a null setting is passed on. The loader hands over a reference to the table,
// which the returned Ref adopts; if nothing was stored the Ref is empty.
Loaded load(const std::string& path, int32_t settings, const char* delimiters = nullptr) {
  FileTable loader;
  Number setting(settings);
  Ref<Text> delimiterSetting = delimiters ? Ref<Text>::adopt(new Text(delimiters)) : Ref<Text>();
  Table* table = nullptr;
  const bool ok = loader.load(path.c_str(), delimiterSetting.get(), &setting, &table);
  return {ok, Ref<Table>::adopt(table)};
}

Loaded loadFixture(const char* name, int32_t settings, const char* delimiters = nullptr) {
  return load(tableinittest::fixturePath(std::string("filetable/") + name), settings, delimiters);
}

constexpr int32_t kData = FileTable::kAllRowsData;
constexpr int32_t kDataSkipEmpty = FileTable::kAllRowsData | FileTable::kSkipEmptyLines;

TEST(FileTable, ReadsTheFixtureFiles) {
  const struct {
    const char* file;
    int32_t settings;
    const char* delimiters;
    // Rows by columns, then the cells: commas part cells, semicolons part rows, quotes mark texts
    // and _ a cell without a value.
    const char* table;
  } cases[] = {
      {"names.csv", kData, nullptr, "2x2: 'a','b';1,2"},
      {"names.csv", 0, nullptr, "names(a,b) 1x2: 1,2"},
      {"no_final_newline.csv", kData, nullptr, "2x2: 'a','b';1,2"},
      {"blank_lines.csv", kData, nullptr, "4x2: 1,2;_,_;_,_;3,4"},
      {"blank_lines.csv", kDataSkipEmpty, nullptr, "2x2: 1,2;3,4"},
      {"literals.csv", kData, nullptr,
       "1x13: 8,31,-5,1.5,'abc','42',DateTime(12/25/99),DateTime(12/25/99 13:45:30),"
       "DateTime(13:45:30),Interval(3 12:30:15),'12 abc','x12/25/99',7"},
      {"quoted.csv", kData, nullptr, "1x4: 'a, b\nc','  x  ','','12'"},
      {"escapes.csv", kData, nullptr, "1x5: 'A\x04','A\x07z','a\nb\tc','q'\\','x'"},
      {"tabs.tsv", 0, "\t", "names(id,name) 1x2: 1,'one two'"},
      {"ragged.csv", kData, nullptr, "3x3: 1,_,_;2,3,4;_,_,_"},
      // Only decimal texts are floating-point numbers.
      {"not_numbers.csv", kData, nullptr,
       "1x7: 'inf','nan','0x1p3','-infinity',0.5,-100000,'0x1.8'"},
      // The quotes of a skipped empty line do not make the next field a text.
      {"quoted_blank_line.csv", kDataSkipEmpty, nullptr, "2x1: 1;42"},
  };
  for (const auto& c : cases) {
    const auto loaded = loadFixture(c.file, c.settings, c.delimiters);
    ASSERT_TRUE(loaded.ok) << c.file;
    EXPECT_EQ(describe(*loaded.table), c.table) << c.file;
    EXPECT_EQ(loaded.table->severity(), 0) << c.file;
  }
  // 1.5 is a Number holding a double.
  const auto literals = loadFixture("literals.csv", kData);
  // Checked apart from the list because the description shows the value 1.5 but not the number
  // type.
  EXPECT_EQ(static_cast<const Number*>(literals.table->getCell(0, 3))->numberType(),
            Number::kDouble);
}

TEST(FileTable, UnopenableFileGivesAnEmptyTableWithTheReason) {
  const std::string path = tableinittest::fixturePath("filetable/no such file.csv");
  const auto loaded = load(path, 0);
  // Failing to open the file is not a failed load: the reason is in the table's status, with the
  // system's error number as its id.
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(describe(*loaded.table), "0x0:");
  EXPECT_EQ(loaded.table->getStatus()->errorId(), ENOENT);
  EXPECT_EQ(loaded.table->severity(), 4);
  EXPECT_TRUE(loaded.table->isNull());
  EXPECT_STREQ(loaded.table->getStatus()->message(), ("Unable to open file: " + path).c_str());
}

TEST(FileTable, MissingPathOrOutput) {
  FileTable loader("mine");
  EXPECT_STREQ(loader.name(), "mine");
  EXPECT_STREQ(FileTable().name(), "FileTable");
  Table* table = nullptr;
  EXPECT_FALSE(loader.load(static_cast<const char*>(nullptr), nullptr, nullptr, &table));
  // A missing place for the result is accepted, even with a path that cannot be opened; only the
  // missing path above makes the load fail.
  EXPECT_TRUE(loader.load("/nonexistent", nullptr, nullptr, nullptr));
  Text path(tableinittest::fixturePath("filetable/names.csv").c_str());
  // Goes through the overload that takes a Text. Missing settings act like 0, so the first line
  // gives the column names.
  ASSERT_TRUE(loader.load(path, nullptr, nullptr, &table));
  EXPECT_EQ(describe(*table), "names(a,b) 1x2: 1,2");
  // The raw pointer holds a reference that the caller has to give back.
  table->release();
}

class FileTableTempFile : public testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  std::string write(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is used. Binary mode keeps the line ends as written.
    std::ofstream(path_, std::ios::binary) << text;
    return path_;
  }
  // CTest runs each test as a process of its own, several at once: each gets its own file.
  std::string path_ = testing::TempDir() + "filetable_test." + std::to_string(::getpid()) + "." +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
};

// A field far longer than the reader's first buffer is read whole.
TEST_F(FileTableTempFile, LongFieldIsReadWhole) {
  // The long field comes once plain and once quoted, and the short third field shows that reading
  // goes on at the right place after them.
  const std::string field(20000, 'f');
  const auto loaded = load(write(field + ",\"" + field + "\",1\n"), kData);
  ASSERT_EQ(loaded.table->getNumCols(), 3);
  EXPECT_EQ(tableinittest::valueText(*loaded.table->getCell(0, 0)), field);
  EXPECT_EQ(tableinittest::valueText(*loaded.table->getCell(0, 1)), field);
  EXPECT_EQ(loaded.table->getCell(0, 2)->asInt32(), 1);
}

TEST_F(FileTableTempFile, EmptyFile) {
  // The columns start at one; with the first row as names no rows are left.
  EXPECT_EQ(describe(*load(write(""), 0).table), "0x1:");
  EXPECT_EQ(describe(*load(write(""), kData).table), "0x1:");
}

}  // namespace
