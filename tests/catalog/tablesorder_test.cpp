// The Tables order: the listing's sort of the rows it gathered against the table sort that
// answers the other Tables requests, on rows whose keys tie and on cells that are not plain
// texts.
#include "catalog/tablesorder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "object/ref.h"
#include "table/table.h"
#include "value/extdatumfile.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// The data table's columns the order reads, and one that tells the rows apart.
constexpr int32_t kQualifier = 0;
constexpr int32_t kRowId = 1;
constexpr int32_t kName = 2;
constexpr int32_t kType = 3;

void put(Table& table, int32_t row, int32_t col, Datum* value) {
  Ref<Status>::adopt(table.setCell(row, col, value));
}

TEST(TablesOrder, TheListingSortsAsTheTableSort) {
  // A few values of each kind, so that many rows tie on all three keys: plain texts, texts
  // that are not plain (equal in characters to plain ones), a number, NilDatum and no cell.
  const auto plain = [](const char* chars) -> Datum* { return new Text(chars); };
  const auto notPlain = [](const char* chars) -> Datum* { return new ExtDatumFile(chars); };
  using Make = Datum* (*)(const char*);
  const struct {
    Make make;
    const char* chars;
  } kinds[] = {{plain, "TABLE"}, {plain, "VIEW"}, {notPlain, "TABLE"}, {plain, ""},
               {notPlain, ""},   {plain, "A"},    {notPlain, "B"}};
  constexpr int32_t kRows = 120;
  Table table(kRows, 4);
  for (int32_t row = 0; row < kRows; ++row) {
    const auto& type = kinds[(row * 7 + 3) % 3];
    const auto& qualifier = kinds[3 + (row * 5) % 4];
    put(table, row, kType, Ref<Datum>::adopt(type.make(type.chars)).get());
    if (row % 11 == 4) {
      put(table, row, kQualifier, &nilDatum());
    } else if (row % 13 != 6) {
      put(table, row, kQualifier, Ref<Datum>::adopt(qualifier.make(qualifier.chars)).get());
    }
    // A name of its own object in every row, so that a tied row can be found again.
    Ref<Datum> name = row % 17 == 5 ? Ref<Datum>::adopt(new Number(int32_t{row % 2}))
                                    : Ref<Datum>::adopt(kinds[5 + row % 2].make(
                                          kinds[5 + row % 2].chars));
    put(table, row, kName, name.get());
    put(table, row, kRowId, Ref<Datum>::adopt(new Number(row)).get());
  }

  std::vector<tablesorder::Row> listed;
  std::map<const Datum*, int32_t> rowOfName;
  for (int32_t row = 0; row < kRows; ++row) {
    listed.push_back(tablesorder::rowOf(table.getCell(row, kType), table.getCell(row, kQualifier),
                                        table.getCell(row, kName)));
    rowOfName[table.getCell(row, kName)] = row;
  }
  // The comparison of plain texts by their characters answers what the cells' own would.
  for (const tablesorder::Row& a : listed)
    for (const tablesorder::Row& b : listed) {
      int slow = 0;
      for (int32_t i = 0; i < 3 && slow == 0; ++i)
        slow = QdODBCDict::compareCatalogValues(a.keys[i].cell, b.keys[i].cell);
      ASSERT_EQ(tablesorder::compare(a, b), slow);
    }

  tablesorder::sort(listed);
  std::vector<int32_t> listedOrder;
  for (const tablesorder::Row& row : listed) listedOrder.push_back(rowOfName[row.keys[2].cell]);

  const Ref<Status> sorted = Ref<Status>::adopt(table.sortRows(&QdODBCDict::_compareTablesRows, 0));
  ASSERT_TRUE(!sorted || sorted->severity() == 0) << sorted->message();
  std::vector<int32_t> tableOrder;
  for (int32_t row = 0; row < kRows; ++row)
    tableOrder.push_back(table.getCell(row, kRowId)->asInt32());
  EXPECT_EQ(listedOrder, tableOrder);
}

}  // namespace
