// The shipped information values: one row per InfoType, with the rows the dictionary prepares
// and those it asks of the connection.

#include <gtest/gtest.h>

#include <string>

#include "datafiles.h"

namespace {

using datafiles::cellText;
using datafiles::EmptyRows;

datafiles::ReadResult readGetInfo() { return datafiles::readDataFile("getinfo.zvs", EmptyRows::kKept); }

// Rows 0 to 114 are InfoTypes 0 to 114; rows 115 to 120 are the engine's 1013 to 1018.
constexpr int32_t kRows = 121;

TEST(GetInfoFile, ReadsCleanlyAsOneValuePerInfoType) {
  const auto result = readGetInfo();
  ASSERT_TRUE(result.table) << "getinfo.zvs cannot be opened";
  EXPECT_EQ(result.status->severity(), 0) << result.status->message();
  EXPECT_EQ(result.table->getNumRows(), kRows);
  EXPECT_EQ(result.table->getNumCols(), 1);
}

// Numbers show as digits, Texts quoted, NULL as _: a Decimal or a date where a Number belongs
// would show its class. The name lengths (30, 32 to 35) must be Numbers, since the dictionary
// multiplies them; rows 1 and 18 are placeholders it overwrites; 16 and 115 to 120 are empty, so
// that the connection answers them.
TEST(GetInfoFile, EveryInfoTypeHoldsItsValue) {
  const char* const expected[kRows] = {
      "1", "0", "''", "0", "0", "0", "'qdosvc'", "'01.00.0000'", "1", "1",                // 0-9
      "'02.10'", "'N'", "0", "'localqd'", "'\\'", "1", "_", "'Quendrix'", "''", "'Y'",      // 10-19
      "'Y'", "'Y'", "0", "1", "1", "'N'", "1", "'N'", "4", "'\"'",                          // 20-29
      "128", "32", "0", "128", "128", "128", "'N'", "'Y'", "'Y'", "''",                     // 30-39
      "'procedure'", "'.'", "'schema'", "1", "1", "'table'", "2", "''", "1", "2424832",     // 40-49
      "7775", "3", "0", "0", "0", "0", "98815", "33025", "511", "511",                      // 50-59
      "511", "511", "0", "511", "511", "511", "65793", "0", "0", "0",                       // 60-69
      "98815", "0", "15", "'N'", "2", "1", "0", "'02.10'", "0", "0",                        // 70-79
      "7", "0", "0", "0", "0", "1", "3", "'Y'", "3", "'EXPLAIN,MINUS,NOWAIT,SLIST'",        // 80-89
      "'N'", "0", "29", "4", "''", "31", "3", "0", "0", "0",                                // 90-99
      "2000", "2000", "0", "'N'", "0", "63950", "64", "128", "254", "0",                    // 100-109
      "0", "'N'", "0", "'Y'", "1", "_", "_", "_", "_", "_",                                 // 110-119
      "_",                                                                                  // 120
  };
  const auto result = readGetInfo();
  ASSERT_TRUE(result.table);
  ASSERT_EQ(result.table->getNumRows(), kRows);
  for (int32_t row = 0; row < kRows; ++row)
    EXPECT_EQ(cellText(*result.table->getCell(row, 0)), expected[row]) << "row " << row;
}

}  // namespace
