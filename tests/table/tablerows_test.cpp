// Rows, columns, rectangles and sorting of a Table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "object/status.h"
#include "tabletest.h"

namespace {

using namespace tabletest;
using Strings = std::vector<std::string>;

// Rows 0..n-1 holding their number, named "n", each row with a status of its own as a
// received table carries them.
Ref<Table> numberedWithStatuses(int32_t n, std::vector<Ref<Status>>& statuses) {
  Bytes cells;
  std::vector<Bytes> rowStatuses, values;
  for (int32_t r = 0; r < n; ++r) {
    statuses.push_back(Ref<Status>::adopt(
        new ErrorStatus(0x30020000u + uint32_t(r), false, "DATUMERR", "row")));
    rowStatuses.push_back(objectBytes(*statuses.back()));
    values.push_back(objectBytes(*Ref<Number>::adopt(new Number(r))));
  }
  const Bytes message = join({{0x03, 0x16, 0x05}, int32Token(n), {0x06}, int32Token(1), {0x07},
                              elementArray(12, values), {0x08}, elementArray(13, rowStatuses),
                              {0x00}});
  XIOReadResult read = readXIOMessage(message);
  EXPECT_TRUE(read.ok) << read.statusMessage;
  Ref<Table> table = Ref<Table>::share(static_cast<Table*>(read.object.get()));
  table->setColumnName(0, "n");
  return table;
}

// Each row's number and the id of its status, "n/id".
Strings rowsAndStatuses(const Table& table) {
  Strings result;
  for (int32_t r = 0; r < table.getNumRows(); ++r)
    result.push_back(cellText(table, r, 0) + "/" +
                     std::to_string(table.getRowStatus(r)->code() & 0xFFFF));
  return result;
}

TEST(TableExtract, GetRows) {
  std::vector<Ref<Status>> statuses;
  Ref<Table> table = numberedWithStatuses(5, statuses);
  table->setTitle("T");
  Ref<Table> part = Ref<Table>::adopt(table->getRows(2, 10));
  EXPECT_EQ(rowsAndStatuses(*part), (Strings{"2/2", "3/3", "4/4"}));
  EXPECT_EQ(&part->getColumnNames(), &table->getColumnNames());
  EXPECT_EQ(part->getTitle(), &emptyText());

  for (auto [first, count] : {std::pair{5, 1}, std::pair{-1, 1}, std::pair{0, -1}}) {
    Ref<Table> empty = Ref<Table>::adopt(table->getRows(first, count));
    EXPECT_EQ(empty->getNumRows(), 0);
    EXPECT_EQ(empty->getNumCols(), 0);
  }
}

TEST(TableExtract, GetColumnsWithTheirNames) {
  Ref<Table> table = numbers({{1, 2, 3}, {4, 5, 6}});
  table->setColumnName(0, "a");
  table->setColumnName(1, "b");
  table->setColumnName(2, "c");
  Ref<Table> part = Ref<Table>::adopt(table->getColumns(1, 5));
  EXPECT_EQ(row(*part, 1), (Strings{"5", "6"}));
  EXPECT_EQ(names(*part), (Strings{"b:0", "c:1"}));
  Ref<Table> named = Ref<Table>::adopt(static_cast<Table*>(table->getColumns("c", 1)));
  EXPECT_EQ(column(*named, 0), (Strings{"3", "6"}));
  Ref<Table> missing = Ref<Table>::adopt(static_cast<Table*>(table->getColumns("z", 1)));
  EXPECT_EQ(missing->getNumCols(), 0);
  EXPECT_EQ(Ref<Table>::adopt(table->getColumns(3, 1))->getNumCols(), 0);
}

TEST(TableExtract, SubTableCornersInAnyOrder) {
  Ref<Table> table = numbers({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
  Ref<Table> a = Ref<Table>::adopt(table->getSubTable(3, 2, 1, 0));
  Ref<Table> b = Ref<Table>::adopt(table->getSubTable(1, 0, 3, 2));
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_EQ(a->getNumRows(), 3);
  EXPECT_EQ(row(*a, 0), (Strings{"3", "4", "5"}));
  // Corners beyond the table are clamped; negative ones count as 0.
  Ref<Table> clamped = Ref<Table>::adopt(table->getSubTable(2, 1, 100, 100));
  EXPECT_EQ(row(*clamped, 1), (Strings{"10", "11"}));
  Ref<Table> fromZero = Ref<Table>::adopt(table->getSubTable(-5, -5, 0, 0));
  EXPECT_EQ(row(*fromZero, 0), Strings{"0"});
  Ref<Table> outside = Ref<Table>::adopt(table->getSubTable(10, 0, 12, 1));
  EXPECT_EQ(outside->getNumRows(), 0);
}

TEST(TableCopyIn, SetRows) {
  Ref<Table> table = numbers({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  Ref<Table> narrow = numbers({{7, 7}, {8, 8}});
  EXPECT_EQ(table->setRows(*narrow, 1, 2), &successStatus());
  EXPECT_EQ(row(*table, 1), (Strings{"7", "7", "<nil>"}));
  EXPECT_EQ(row(*table, 2), (Strings{"8", "8", "<nil>"}));
  Ref<Table> wide = numbers({{9, 9, 9, 9}});
  table->setRows(*wide, 3, 1);
  EXPECT_EQ(table->getNumRows(), 4);
  EXPECT_EQ(table->getNumCols(), 4);
  EXPECT_EQ(row(*table, 3), (Strings{"9", "9", "9", "9"}));
  EXPECT_EQ(table->setRows(*wide, -1, 1), &indexOutOfBoundsStatus());

  // Row statuses come along.
  std::vector<Ref<Status>> statuses;
  Ref<Table> source = numberedWithStatuses(2, statuses);
  Ref<Table> target = numbers({{5}, {6}, {7}});
  target->setRows(*source, 1, 2);
  EXPECT_EQ(rowsAndStatuses(*target), (Strings{"5/0", "0/0", "1/1"}));
}

TEST(TableCopyIn, SetColumns) {
  Ref<Table> table = newTable(4, 2);
  table->setColumnName(1, "old");
  Ref<Table> source = numbers({{1, 2}, {3, 4}});
  source->setColumnName(0, "x");
  source->setColumnName(1, "y");
  EXPECT_EQ(table->setColumns(*source, 1, 2), &successStatus());
  EXPECT_EQ(table->getNumRows(), 4);
  EXPECT_EQ(table->getNumCols(), 3);
  EXPECT_EQ(column(*table, 2), (Strings{"2", "4", "<nil>", "<nil>"}));
  EXPECT_EQ(names(*table), (Strings{"x:1", "y:2"}));
  EXPECT_EQ(table->setColumns(*source, -1, 1), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->setColumns(*source, "missing", 1), &indexOutOfBoundsStatus());
}

TEST(TableCopyIn, SetSubTableFromItself) {
  Ref<Table> table = numbers({{1, 2}, {3, 4}});
  EXPECT_EQ(table->setSubTable(1, 1, 2, 2, *table), &successStatus());
  EXPECT_EQ(row(*table, 0), (Strings{"1", "2", "<nil>"}));
  EXPECT_EQ(row(*table, 1), (Strings{"3", "1", "2"}));
  EXPECT_EQ(row(*table, 2), (Strings{"<nil>", "3", "4"}));
  EXPECT_EQ(table->setSubTable(-1, 0, 1, 1, *table), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->setSubTable(INT32_MAX, 0, 1, 1, *table), &tableTooLargeStatus());
}

TEST(TableInsert, RowsKeepTheirStatuses) {
  std::vector<Ref<Status>> statuses;
  Ref<Table> table = numberedWithStatuses(3, statuses);
  EXPECT_EQ(table->insertRows(1, 2), &successStatus());
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"0/0", "<nil>/0", "<nil>/0", "1/1", "2/2"}));
  table->deleteRows(1, 2);
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"0/0", "1/1", "2/2"}));

  // Inserting at or beyond the end appends.
  table->insertRows(3, 2);
  EXPECT_EQ(table->getNumRows(), 5);
  table->insertRows(8, 1);
  EXPECT_EQ(table->getNumRows(), 9);
  EXPECT_EQ(rowsAndStatuses(*table)[8], "<nil>/0");
  EXPECT_EQ(table->insertRows(-1, 1), &indexOutOfBoundsStatus());
}

TEST(TableInsert, RowsFromASource) {
  Ref<Table> table = numbers({{1}, {4}});
  Ref<Table> source = numbers({{2}, {3}, {99}});
  EXPECT_EQ(table->insertRows(*source, 1, 2), &successStatus());
  EXPECT_EQ(column(*table, 0), (Strings{"1", "2", "3", "4"}));
}

TEST(TableInsert, ColumnsRenumberTheNames) {
  Ref<Table> table = numbers({{0, 1, 2}, {3, 4, 5}});
  table->setColumnName(0, "a");
  table->setColumnName(1, "b");
  table->setColumnName(2, "c");
  EXPECT_EQ(table->insertColumns(1, 2), &successStatus());
  EXPECT_EQ(table->getNumCols(), 5);
  EXPECT_EQ(row(*table, 1), (Strings{"3", "<nil>", "<nil>", "4", "5"}));
  EXPECT_EQ(names(*table), (Strings{"a:0", "b:3", "c:4"}));
  table->insertColumns(5, 1);
  EXPECT_EQ(table->getNumCols(), 6);
  EXPECT_EQ(table->insertColumns(-1, 1), &indexOutOfBoundsStatus());

  Ref<Table> source = numbers({{7}, {8}});
  table->insertColumns(*source, 0, 1);
  EXPECT_EQ(column(*table, 0), (Strings{"7", "8"}));
  EXPECT_EQ(cellText(*table, 0, 1), "0");
}

TEST(TableDelete, Rows) {
  Ref<Table> table = numbers({{0}, {1}, {2}, {3}, {4}});
  EXPECT_EQ(table->deleteRows(5, 1), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->deleteRows(1, 100), &successStatus());
  EXPECT_EQ(column(*table, 0), Strings{"0"});
  // Without cells nothing is refused.
  EXPECT_EQ(newTable(3, 0)->deleteRows(-1, -1), &successStatus());
}

TEST(TableDelete, ColumnsWithTheirNames) {
  Ref<Table> table = numbers({{0, 1, 2}, {3, 4, 5}});
  table->setColumnName(0, "a");
  table->setColumnName(1, "b");
  table->setColumnName(2, "c");
  table->setColumnName(7, "far");
  EXPECT_EQ(table->deleteColumns(1, 1), &successStatus());
  EXPECT_EQ(row(*table, 1), (Strings{"3", "5"}));
  EXPECT_EQ(names(*table), (Strings{"a:0", "c:1", "far:6"}));
  EXPECT_EQ(table->deleteColumns("c", 5), &successStatus());
  EXPECT_EQ(names(*table), (Strings{"a:0", "far:5"}));
  EXPECT_EQ(table->deleteColumns(1, 1), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->deleteColumns(0, 0), &indexOutOfBoundsStatus());

  // Deleting every column leaves one row status per row and no cells.
  EXPECT_EQ(table->deleteColumns(0, 1), &successStatus());
  EXPECT_EQ(table->getNumCols(), 0);
  EXPECT_EQ(table->getNumRows(), 2);
  EXPECT_TRUE(table->hasRowStatus());
}

TEST(TableDelete, DuplicateRowsKeepTheLastOfEach) {
  Ref<Table> table = texts({"A", "B", "A", "A"});
  EXPECT_EQ(table->removeDuplicateRows(), &successStatus());
  EXPECT_EQ(column(*table, 0), (Strings{"B", "A"}));
}

TEST(TableSort, ByColumnNullFirst) {
  Ref<Table> table = texts({"b", nullptr, "a"});
  table->setColumnName(0, "name");
  Ref<Table> sharing = Ref<Table>::adopt(table->getRows(0, 1));
  EXPECT_EQ(table->sortByColumn(0), &successStatus());
  EXPECT_EQ(column(*table, 0), (Strings{"<nil>", "a", "b"}));
  EXPECT_EQ(&sharing->getColumnNames(), &table->getColumnNames());
  EXPECT_EQ(names(*table), Strings{"name:0"});
  EXPECT_EQ(table->sortByColumn(1), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->sortByColumn("missing"), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->sortByColumn("name"), &successStatus());
}

TEST(TableSort, StatusesMoveWithTheirRows) {
  std::vector<Ref<Status>> statuses;
  Ref<Table> table = numberedWithStatuses(4, statuses);
  table->sortRows([](const void* a, const void* b) {
    return static_cast<const TableSortRecord*>(b)->row - static_cast<const TableSortRecord*>(a)->row;
  }, 0);
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"3/3", "2/2", "1/1", "0/0"}));
}

TEST(TableSort, LongRecordsCarryTheExtraArgument) {
  Ref<Table> table = numbers({{3}, {1}, {2}});
  int calls = 0;
  table->sortRows([](const void* a, const void* b) {
    const auto* left = static_cast<const TableSortRecordWithData*>(a);
    const auto* right = static_cast<const TableSortRecordWithData*>(b);
    ++*static_cast<int*>(left->extra);
    return left->table->getCell(left->row, left->col)
        ->compare(*right->table->getCell(right->row, right->col));
  }, 0, &calls);
  EXPECT_EQ(column(*table, 0), (Strings{"1", "2", "3"}));
  EXPECT_GT(calls, 0);
}

// Comparisons that are no order at all: the sort ends, reads only the rows, and every row
// is still there once.
TEST(TableSort, SafeForAnyComparison) {
  const TableRowComparison comparisons[] = {
      [](const void*, const void*) { return 1; },
      [](const void*, const void*) { return -1; },
      [](const void*, const void*) {
        static std::mt19937 random(7);
        return int(random() % 3) - 1;
      },
  };
  for (TableRowComparison compare : comparisons) {
    Ref<Table> table = newTable(0, 0);
    for (int32_t r = 0; r < 257; ++r) table->setCell(r, 0, r);
    EXPECT_EQ(table->sortRows(compare, 0), &successStatus());
    Strings cells = column(*table, 0);
    std::vector<int> values;
    for (const std::string& cell : cells) values.push_back(std::stoi(cell));
    std::sort(values.begin(), values.end());
    for (int r = 0; r < 257; ++r) EXPECT_EQ(values[r], r);
  }
}

}  // namespace
