// The shipped type information: the rows the capsule, GetTypeInfo and the translator read.

#include <gtest/gtest.h>

#include <string>

#include "datafiles.h"

namespace {

using datafiles::EmptyRows;
using datafiles::readDataFile;
using datafiles::rowText;

datafiles::ReadResult readTypeInfo() { return readDataFile("typeinfo.zvs", EmptyRows::kKept); }

TEST(TypeInfoFile, ReadsCleanlyAsElevenTypesOfSeventeenColumns) {
  const auto result = readTypeInfo();
  ASSERT_TRUE(result.table) << "typeinfo.zvs cannot be opened";
  // Any status above success makes the dictionary refuse the file.
  EXPECT_EQ(result.status->severity(), 0) << result.status->message();
  // A trailing row separator would add a row of NULLs to every GetTypeInfo answer.
  EXPECT_EQ(result.table->getNumRows(), 11);
  EXPECT_EQ(result.table->getNumCols(), 17);
}

TEST(TypeInfoFile, RowOfSqlTypeTIsRowTMinusOneAndVarcharFollows) {
  const auto result = readTypeInfo();
  ASSERT_TRUE(result.table);
  for (int32_t row = 0; row < 10; ++row)
    EXPECT_EQ(datafiles::cellText(*result.table->getCell(row, 1)), std::to_string(row + 1))
        << "row " << row;
  EXPECT_EQ(datafiles::cellText(*result.table->getCell(10, 1)), "12");
}

TEST(TypeInfoFile, EveryRowHoldsItsTypesAttributesAndEngineNames) {
  // TYPE_NAME, DATA_TYPE, PRECISION, LITERAL_PREFIX, LITERAL_SUFFIX, CREATE_PARAMS, NULLABLE,
  // CASE_SENSITIVE, SEARCHABLE, UNSIGNED_ATTRIBUTE, MONEY, AUTO_INCREMENT, LOCAL_TYPE_NAME,
  // MINIMUM_SCALE, MAXIMUM_SCALE, the column-definition name, the CAST name.
  const char* const expected[] = {
      "'CHAR',1,254,''',''','max length',1,1,3,_,0,_,'CHAR',_,_,'CHAR','CHAR'",
      "'NUMERIC',2,15,_,_,'precision,scale',1,0,2,0,0,0,'NUMERIC',0,15,'NUMERIC','NUMERIC'",
      "'DECIMAL',3,15,_,_,'precision,scale',1,0,2,0,0,0,'DECIMAL',0,15,'DECIMAL','DECIMAL'",
      "'INTEGER',4,10,_,_,_,1,0,2,0,0,0,'INTEGER',0,0,'INTEGER','INTEGER'",
      "'SMALLINT',5,5,_,_,_,1,0,2,0,0,0,'SMALLINT',0,0,'SMALLINT','INTEGER'",
      "'FLOAT',6,15,_,_,_,1,0,2,0,0,0,'FLOAT',_,_,'FLOAT','FLOAT'",
      "'REAL',7,7,_,_,_,1,0,2,0,0,0,'REAL',_,_,'REAL','REAL'",
      "'DOUBLE',8,15,_,_,_,1,0,2,0,0,0,'DOUBLE',_,_,'DOUBLE','DOUBLE'",
      "'DATE',9,10,''',''',_,1,0,2,_,0,_,'DATE',_,_,'DATE','DATE'",
      "'TIME',10,8,''',''',_,1,0,2,_,0,_,'TIME',_,_,'TIME','TIME'",
      "'VARCHAR',12,65535,''',''','max length',1,1,3,_,0,_,'VARCHAR',_,_,'VARCHAR','VARCHAR'",
  };
  const auto result = readTypeInfo();
  ASSERT_TRUE(result.table);
  ASSERT_EQ(result.table->getNumRows(), static_cast<int32_t>(std::size(expected)));
  for (int32_t row = 0; row < result.table->getNumRows(); ++row)
    EXPECT_EQ(rowText(*result.table, row), expected[row]) << "row " << row;
}

}  // namespace
