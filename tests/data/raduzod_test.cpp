// The shipped syntax templates: every type the dictionary asks for, with a statement the engine
// runs as deferred SQL and the parameter markers the dictionary binds.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "datafiles.h"
#include "value/text.h"

namespace {

using datafiles::EmptyRows;

datafiles::ReadResult readTemplates() {
  return datafiles::readDataFile("raduzod.zvs", EmptyRows::kDropped);
}

// Parameter markers outside string literals.
int32_t countMarkers(const std::string& sql) {
  int32_t markers = 0;
  bool inLiteral = false;
  for (char c : sql) {
    if (c == '\'') inLiteral = !inLiteral;
    if (c == '?' && !inLiteral) ++markers;
  }
  return markers;
}

std::string firstWord(const std::string& sql) {
  size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  size_t end = start;
  while (end < sql.size() && !std::isspace(static_cast<unsigned char>(sql[end]))) ++end;
  return sql.substr(start, end - start);
}

TEST(SyntaxTemplateFile, ReadsCleanlyAsNineTemplates) {
  const auto result = readTemplates();
  ASSERT_TRUE(result.table) << "raduzod.zvs cannot be opened";
  EXPECT_EQ(result.status->severity(), 0) << result.status->message();
  EXPECT_EQ(result.table->getNumRows(), 9);
  EXPECT_EQ(result.table->getNumCols(), 2);
}

TEST(SyntaxTemplateFile, EveryTemplateTypeHasOneRunnableStatement) {
  struct Case {
    const char* type;
    int32_t markers;
    const char* exactText;  // null where the text is the engine's own query
  };
  const Case cases[] = {
      {"QuendrixVersion", 0, nullptr},
      {"CallZV_FINDIT", 8, "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)"},
      {"CallZV_FILEINFO", 1, "CALL *ZV.FILEINFO(?)"},
      {"TablesAssocs", 0, nullptr},
      {"TablesAssocsInSchema", 1, nullptr},
      {"TablesNAMVs", 0, nullptr},
      {"TablesNAMVsInSchema", 1, nullptr},
      {"SavedLists", 0, nullptr},
      // The "?" is the place the dictionary fills with the quoted table name.
      {"TableSLists", 1, "SELECT zv_table_slists(?)"},
  };
  const auto result = readTemplates();
  ASSERT_TRUE(result.table);
  const Table& table = *result.table;
  for (const auto& c : cases) {
    int32_t rows = 0;
    std::string sql;
    for (int32_t row = 0; row < table.getNumRows(); ++row) {
      const Datum* type = table.getCell(row, 0);
      if (std::string(type->className()) != "Text" || datafiles::valueText(*type) != c.type)
        continue;
      if (++rows == 1 && std::string(table.getCell(row, 1)->className()) == "Text")
        sql = datafiles::valueText(*table.getCell(row, 1));
    }
    // A second row of a type would be dead text: the first one counts.
    EXPECT_EQ(rows, 1) << c.type;
    ASSERT_FALSE(sql.empty()) << c.type;
    // Deferred on the engine, so that the dictionary's cursor gets a result set.
    const std::string word = firstWord(sql);
    EXPECT_TRUE(word == "SELECT" || word == "CALL") << c.type << ": " << word;
    EXPECT_EQ(sql.find_first_of("\"\\"), std::string::npos) << c.type;
    EXPECT_EQ(countMarkers(sql), c.markers) << c.type;
    if (c.exactText) {
      EXPECT_EQ(sql, c.exactText);
    }
  }
}

}  // namespace
