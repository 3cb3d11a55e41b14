// Rows, columns, rectangles and sorting of a Table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    // The caller's vector holds a reference to each status. The low 16 bits of a code are the row
    // number, so row 2 gets 0x30020002 and rowsAndStatuses can show which row a status started in.
    statuses.push_back(Ref<Status>::adopt(
        new ErrorStatus(0x30020000u + uint32_t(r), false, "DATUMERR", "row")));
    rowStatuses.push_back(objectBytes(*statuses.back()));
    values.push_back(objectBytes(*Ref<Number>::adopt(new Number(r))));
  }
  // The statuses reach the table by being read from a message, not through a setter. The message
  // gives n and 1 as its integers, then the n values, then the n statuses, both arrays in row
  // order.
  const Bytes message = join({{0x03, 0x16, 0x05}, int32Token(n), {0x06}, int32Token(1), {0x07},
                              elementArray(12, values), {0x08}, elementArray(13, rowStatuses),
                              {0x00}});
  XIOReadResult read = readXIOMessage(message);
  EXPECT_TRUE(read.ok) << read.statusMessage;
  // The read result still holds its own reference and drops it on return, so the table is shared
  // here and not adopted.
  Ref<Table> table = Ref<Table>::share(static_cast<Table*>(read.object.get()));
  table->setColumnName(0, "n");
  return table;
}

// Each row's number and the id of its status, "n/id".
Strings rowsAndStatuses(const Table& table) {
  Strings result;
  // The mask keeps only the row number put into the code: 0x30020002 gives "/2". A row without a
  // status of its own reports success, which shows as "/0".
  for (int32_t r = 0; r < table.getNumRows(); ++r)
    result.push_back(cellText(table, r, 0) + "/" +
                     std::to_string(table.getRowStatus(r)->code() & 0xFFFF));
  return result;
}

TEST(TableExtract, GetRows) {
  std::vector<Ref<Status>> statuses;
  Ref<Table> table = numberedWithStatuses(5, statuses);
  table->setTitle("T");
  // A count past the end is cut to the rows that exist: from row 2 of 5, a count of 10 yields rows
  // 2, 3 and 4.
  Ref<Table> part = Ref<Table>::adopt(table->getRows(2, 10));
  EXPECT_EQ(rowsAndStatuses(*part), (Strings{"2/2", "3/3", "4/4"}));
  // Comparing addresses shows that the part refers to the same name collection as its source and
  // has no copy. The title, checked next, does not come along.
  EXPECT_EQ(&part->getColumnNames(), &table->getColumnNames());
  EXPECT_EQ(part->getTitle(), &emptyText());

  // A start equal to the row count, a negative start and a negative count all give a table of 0
  // rows and 0 columns, not a null pointer, so the result can be used and released as usual.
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
  // The count of 5 is cut to the two columns left, and the names are renumbered to match the part:
  // b moves from column 1 to 0 and c from 2 to 1.
  Ref<Table> part = Ref<Table>::adopt(table->getColumns(1, 5));
  EXPECT_EQ(row(*part, 1), (Strings{"5", "6"}));
  EXPECT_EQ(names(*part), (Strings{"b:0", "c:1"}));
  Ref<Table> named = Ref<Table>::adopt(static_cast<Table*>(table->getColumns("c", 1)));
  EXPECT_EQ(column(*named, 0), (Strings{"3", "6"}));
  // An unknown name is answered like a start beyond the last column, with a table that has no
  // columns.
  Ref<Table> missing = Ref<Table>::adopt(static_cast<Table*>(table->getColumns("z", 1)));
  EXPECT_EQ(missing->getNumCols(), 0);
  EXPECT_EQ(Ref<Table>::adopt(table->getColumns(3, 1))->getNumCols(), 0);
}

TEST(TableExtract, SubTableCornersInAnyOrder) {
  Ref<Table> table = numbers({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
  // Both corners are inclusive and may come in either order, so rows 1 to 3 and columns 0 to 2
  // give three rows, the first being the source's row 1.
  Ref<Table> a = Ref<Table>::adopt(table->getSubTable(3, 2, 1, 0));
  Ref<Table> b = Ref<Table>::adopt(table->getSubTable(1, 0, 3, 2));
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_EQ(a->getNumRows(), 3);
  EXPECT_EQ(row(*a, 0), (Strings{"3", "4", "5"}));
  // Corners beyond the table are clamped; negative ones count as 0.
  Ref<Table> clamped = Ref<Table>::adopt(table->getSubTable(2, 1, 100, 100));
  // The far corner is pulled back to row 3, column 2, so row 1 of the result is row 3 of the
  // source without its first column.
  EXPECT_EQ(row(*clamped, 1), (Strings{"10", "11"}));
  Ref<Table> fromZero = Ref<Table>::adopt(table->getSubTable(-5, -5, 0, 0));
  EXPECT_EQ(row(*fromZero, 0), Strings{"0"});
  // Clamping does not pull a block that lies wholly outside back onto the last row: with both row
  // corners beyond row 3 the result is empty.
  Ref<Table> outside = Ref<Table>::adopt(table->getSubTable(10, 0, 12, 1));
  EXPECT_EQ(outside->getNumRows(), 0);
}

TEST(TableCopyIn, SetRows) {
  Ref<Table> table = numbers({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  Ref<Table> narrow = numbers({{7, 7}, {8, 8}});
  // Target rows are replaced over their whole width. The source has no third column, so that cell
  // becomes nil and the old 2 or 3 does not stay.
  EXPECT_EQ(table->setRows(*narrow, 1, 2), &successStatus());
  EXPECT_EQ(row(*table, 1), (Strings{"7", "7", "<nil>"}));
  EXPECT_EQ(row(*table, 2), (Strings{"8", "8", "<nil>"}));
  Ref<Table> wide = numbers({{9, 9, 9, 9}});
  // Row 3 is one past the end and the source is four columns wide, so the 3 x 3 table grows in
  // both directions to 4 x 4.
  table->setRows(*wide, 3, 1);
  EXPECT_EQ(table->getNumRows(), 4);
  EXPECT_EQ(table->getNumCols(), 4);
  EXPECT_EQ(row(*table, 3), (Strings{"9", "9", "9", "9"}));
  EXPECT_EQ(table->setRows(*wide, -1, 1), &indexOutOfBoundsStatus());

  // Row statuses come along.
  std::vector<Ref<Status>> statuses;
  Ref<Table> source = numberedWithStatuses(2, statuses);
  Ref<Table> target = numbers({{5}, {6}, {7}});
  // Source rows 0 and 1 land in rows 1 and 2. The "1/1" is the telling entry, because the id 0 of
  // the first copied status looks the same as success.
  target->setRows(*source, 1, 2);
  EXPECT_EQ(rowsAndStatuses(*target), (Strings{"5/0", "0/0", "1/1"}));
}

TEST(TableCopyIn, SetColumns) {
  Ref<Table> table = newTable(4, 2);
  table->setColumnName(1, "old");
  Ref<Table> source = numbers({{1, 2}, {3, 4}});
  source->setColumnName(0, "x");
  source->setColumnName(1, "y");
  // Source columns 0 and 1 land in columns 1 and 2, so one column is added while the four rows
  // stay. The source's names shift by the same offset, and "old" gives way to "x" on column 1.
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
  // Source and target overlap in cell (1,1): it must supply 4 to (2,2) and receive 1 from (0,0). A
  // plain forward copy in place would overwrite the 4 first and put 1 in (2,2).
  EXPECT_EQ(table->setSubTable(1, 1, 2, 2, *table), &successStatus());
  EXPECT_EQ(row(*table, 0), (Strings{"1", "2", "<nil>"}));
  EXPECT_EQ(row(*table, 1), (Strings{"3", "1", "2"}));
  EXPECT_EQ(row(*table, 2), (Strings{"<nil>", "3", "4"}));
  EXPECT_EQ(table->setSubTable(-1, 0, 1, 1, *table), &indexOutOfBoundsStatus());
  // A corner in row INT32_MAX needs one more row than int32_t can count, so the call is refused
  // with the size status and not the index status.
  EXPECT_EQ(table->setSubTable(INT32_MAX, 0, 1, 1, *table), &tableTooLargeStatus());
}

TEST(TableInsert, RowsKeepTheirStatuses) {
  std::vector<Ref<Status>> statuses;
  Ref<Table> table = numberedWithStatuses(3, statuses);
  // The new rows go in front of row 1 with nil cells and a success status, and the rows behind
  // them take their own statuses two places down.
  EXPECT_EQ(table->insertRows(1, 2), &successStatus());
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"0/0", "<nil>/0", "<nil>/0", "1/1", "2/2"}));
  table->deleteRows(1, 2);
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"0/0", "1/1", "2/2"}));

  // Inserting at or beyond the end appends.
  table->insertRows(3, 2);
  EXPECT_EQ(table->getNumRows(), 5);
  // The table has 5 rows here. Inserting at row 8 first fills the gap with rows 5 to 7 and then
  // adds row 8, which makes 9.
  table->insertRows(8, 1);
  EXPECT_EQ(table->getNumRows(), 9);
  EXPECT_EQ(rowsAndStatuses(*table)[8], "<nil>/0");
  EXPECT_EQ(table->insertRows(-1, 1), &indexOutOfBoundsStatus());
}

TEST(TableInsert, RowsFromASource) {
  Ref<Table> table = numbers({{1}, {4}});
  Ref<Table> source = numbers({{2}, {3}, {99}});
  // The arguments are the source, the target row and the count, so only the first two source rows
  // are taken and 99 stays out.
  EXPECT_EQ(table->insertRows(*source, 1, 2), &successStatus());
  EXPECT_EQ(column(*table, 0), (Strings{"1", "2", "3", "4"}));
}

TEST(TableInsert, ColumnsRenumberTheNames) {
  Ref<Table> table = numbers({{0, 1, 2}, {3, 4, 5}});
  table->setColumnName(0, "a");
  table->setColumnName(1, "b");
  table->setColumnName(2, "c");
  // Names at or behind the insertion point move with their columns: b goes from 1 to 3 and c from
  // 2 to 4, while a stays at 0.
  EXPECT_EQ(table->insertColumns(1, 2), &successStatus());
  EXPECT_EQ(table->getNumCols(), 5);
  EXPECT_EQ(row(*table, 1), (Strings{"3", "<nil>", "<nil>", "4", "5"}));
  EXPECT_EQ(names(*table), (Strings{"a:0", "b:3", "c:4"}));
  table->insertColumns(5, 1);
  EXPECT_EQ(table->getNumCols(), 6);
  EXPECT_EQ(table->insertColumns(-1, 1), &indexOutOfBoundsStatus());

  Ref<Table> source = numbers({{7}, {8}});
  // The source's first column becomes column 0 and the former column 0 moves to 1, where its "0"
  // is found again.
  table->insertColumns(*source, 0, 1);
  EXPECT_EQ(column(*table, 0), (Strings{"7", "8"}));
  EXPECT_EQ(cellText(*table, 0, 1), "0");
}

TEST(TableDelete, Rows) {
  Ref<Table> table = numbers({{0}, {1}, {2}, {3}, {4}});
  // A start equal to the row count is refused here, although insertRows accepts it as an append.
  EXPECT_EQ(table->deleteRows(5, 1), &indexOutOfBoundsStatus());
  // The count is cut to the four rows from row 1 on, and that is a success, not an error.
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
  // A name may belong to a column the table does not have. It still takes part in the renumbering,
  // so each deletion in front of it lowers its number.
  table->setColumnName(7, "far");
  EXPECT_EQ(table->deleteColumns(1, 1), &successStatus());
  EXPECT_EQ(row(*table, 1), (Strings{"3", "5"}));
  EXPECT_EQ(names(*table), (Strings{"a:0", "c:1", "far:6"}));
  // Column c is the last of two, so the count of 5 is cut to 1. That shows in "far", which drops
  // by one, from 6 to 5, and not by five.
  EXPECT_EQ(table->deleteColumns("c", 5), &successStatus());
  EXPECT_EQ(names(*table), (Strings{"a:0", "far:5"}));
  EXPECT_EQ(table->deleteColumns(1, 1), &indexOutOfBoundsStatus());
  // A count of 0 is refused even though the start is valid.
  EXPECT_EQ(table->deleteColumns(0, 0), &indexOutOfBoundsStatus());

  // Deleting every column leaves one row status per row and no cells.
  EXPECT_EQ(table->deleteColumns(0, 1), &successStatus());
  EXPECT_EQ(table->getNumCols(), 0);
  EXPECT_EQ(table->getNumRows(), 2);
  EXPECT_TRUE(table->hasRowStatus());
}

// A message may give a column any number of names. The names of the deleted columns go in one
// pass: removed one at a time from the front of the name order, these 2 x 100,000 names would
// take 10^10 moves of the names behind them.
TEST(TableDelete, ManyNamesGoInOnePass) {
  constexpr int32_t kPerColumn = 100000;
  Ref<Table> table = newTable(1, 3);
  Ref<NameCltn> names = Ref<NameCltn>::adopt(new NameCltn);
  char name[8];
  // The letter and six padded digits make name order equal to the order of adding, so all names of
  // column 1 stand in front of those of column 2. With the closing null they fill the 8 characters
  // of the buffer exactly.
  for (const auto& [first, col] : {std::pair{'a', 1}, std::pair{'b', 2}}) {
    for (int32_t i = 0; i < kPerColumn; ++i) {
      std::snprintf(name, sizeof name, "%c%06d", first, i);
      names->add(Ref<Text>::adopt(new Text(name)).get(), col);
    }
  }
  ASSERT_EQ(table->setColumnNames(names.get()), &successStatus());
  // The test gives up its own reference before the deletion, so that it does not count as another
  // holder of the collection.
  names = Ref<NameCltn>();

  EXPECT_EQ(table->deleteColumns(1, 1), &successStatus());
  const NameCltn& left = table->getColumnNames();
  ASSERT_EQ(left.size(), uint32_t(kPerColumn));
  EXPECT_STREQ(left.at(0).name->chars(), "b000000");
  EXPECT_STREQ(left.at(kPerColumn - 1).name->chars(), "b099999");
  // The names that remain were given to column 2 and must all have been renumbered to 1, not just
  // the ones at the ends.
  EXPECT_TRUE(std::all_of(left.entries().begin(), left.entries().end(),
                          [](const NameCltn::Entry& entry) { return entry.column == 1; }));
  EXPECT_EQ(table->removeColumnNames(1, 1), &successStatus());
  EXPECT_TRUE(table->getColumnNames().isEmpty());
}

TEST(TableDelete, DuplicateRowsKeepTheLastOfEach) {
  Ref<Table> table = texts({"A", "B", "A", "A"});
  // Row 3 is the last "A", so rows 0 and 2 go and the order left is B, A. Keeping the first of
  // each would give A, B.
  EXPECT_EQ(table->removeDuplicateRows(), &successStatus());
  EXPECT_EQ(column(*table, 0), (Strings{"B", "A"}));
}

TEST(TableSort, ByColumnNullFirst) {
  Ref<Table> table = texts({"b", nullptr, "a"});
  table->setColumnName(0, "name");
  // This part refers to the same name collection as the table. The address check after the sort
  // shows that sorting rows leaves the names alone and does not give the table a separate copy.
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
    // Each record carries the row it stood for before the sort. Subtracting a's row from b's gives
    // descending rows, so the four rows come out reversed.
    return static_cast<const TableSortRecord*>(b)->row - static_cast<const TableSortRecord*>(a)->row;
  }, 0);
  EXPECT_EQ(rowsAndStatuses(*table), (Strings{"3/3", "2/2", "1/1", "0/0"}));
}

TEST(TableSort, LongRecordsCarryTheExtraArgument) {
  Ref<Table> table = numbers({{3}, {1}, {2}});
  int calls = 0;
  // Passing a third argument to sortRows makes it hand out TableSortRecordWithData records. A
  // comparison must cast to the type that fits the call, as the two record types are not
  // interchangeable.
  table->sortRows([](const void* a, const void* b) {
    const auto* left = static_cast<const TableSortRecordWithData*>(a);
    const auto* right = static_cast<const TableSortRecordWithData*>(b);
    // The lambda captures nothing, so the extra pointer in the record is its only way to the
    // counter.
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
        // The generator is static so that its sequence runs on from call to call, and the fixed
        // seed makes each run of the test program repeat the same answers.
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
    // The order after such a sort is arbitrary, so the values are put in order before checking. A
    // lost or doubled row would then show: with 5 missing and 6 twice, values[5] would be 6.
    std::sort(values.begin(), values.end());
    for (int r = 0; r < 257; ++r) EXPECT_EQ(values[r], r);
  }
}

// ---- Locking, which no table of the system enables

class LockingTable : public Table {
 public:
  // The lock flags and the two overrides below count only while this is nonzero;
  // PlainTablesRefuseNothing shows the other case.
  int32_t isLockingEnabled() const override { return 1; }
  bool isRowUpdatable(int32_t row) const override { return row != lockedRow; }
  int32_t getColumnUpdatability(int32_t col) const override { return col == lockedCol ? 0 : 2; }
  // No row or column has the number -1, so a new table has nothing locked until a test sets one of
  // these.
  int32_t lockedRow = -1;
  int32_t lockedCol = -1;
};

Ref<LockingTable> lockingTable() {
  Ref<LockingTable> table = Ref<LockingTable>::adopt(new LockingTable);
  // The size has to be set before a test calls setResizable(false), which would make this resize
  // fail.
  table->resize(2, 2);
  return table;
}

TEST(TableLocking, FlagsRefuseBeforeAnyOtherCheck) {
  Ref<Table> source = numbers({{1, 2}, {3, 4}});
  using Operation = Status* (*)(Table&, const AbsTable&);
  struct Case {
    const char* name;
    Operation operation;
    bool changesCells;  // else it changes the size
  };
  // The row -1 given to setCell and the -1 rows given to resize are invalid on purpose. If the
  // arguments were checked before the flags, these two would return some other status.
  const Case cases[] = {
      {"setCell", [](Table& t, const AbsTable&) { return t.setCell(-1, 0, int32_t{9}); }, true},
      {"setRows", [](Table& t, const AbsTable& s) { return t.setRows(s, 0, 1); }, true},
      {"setColumns", [](Table& t, const AbsTable& s) { return t.setColumns(s, 0, 1); }, true},
      {"setSubTable", [](Table& t, const AbsTable& s) { return t.setSubTable(0, 0, 1, 1, s); },
       true},
      {"resize", [](Table& t, const AbsTable&) { return t.resize(-1, 3); }, false},
      {"insertRows", [](Table& t, const AbsTable&) { return t.insertRows(0, 1); }, false},
      {"insertColumns", [](Table& t, const AbsTable&) { return t.insertColumns(0, 1); }, false},
      {"deleteRows", [](Table& t, const AbsTable&) { return t.deleteRows(0, 1); }, false},
      {"deleteColumns", [](Table& t, const AbsTable&) { return t.deleteColumns(0, 1); }, false},
  };
  for (const Case& c : cases) {
    // Each operation gets new tables, so that no change made by an earlier one affects its result.
    Ref<LockingTable> cellsLocked = lockingTable();
    cellsLocked->setCellsChangeable(false);
    Ref<LockingTable> sizeLocked = lockingTable();
    sizeLocked->setResizable(false);
    Status* refusedByCells = c.operation(*cellsLocked, *source);
    Status* refusedBySize = c.changesCells ? nullptr : c.operation(*sizeLocked, *source);
    // (setRows and setSubTable always resize, so a table locked for resizing refuses them too.)
    if (c.changesCells) {
      EXPECT_EQ(refusedByCells, &lockedCellsStatus()) << c.name;
    } else {
      EXPECT_EQ(refusedBySize, &lockedResizeStatus()) << c.name;
      // Locked cells do not stop a change of size. The check is only for a different status, not
      // for success, because resize(-1, 3) still fails for its bad row count.
      EXPECT_NE(refusedByCells, &lockedCellsStatus()) << c.name;
    }
  }
  Ref<LockingTable> table = lockingTable();
  table->setCellsChangeable(false);
  // A cell inside the table is refused as well, and stays as it was.
  EXPECT_EQ(table->setCell(0, 1, int32_t{9}), &lockedCellsStatus());
  EXPECT_EQ(row(*table, 0), (Strings{"<nil>", "<nil>"}));
  EXPECT_EQ(lockedCellsStatus().code(), 0x40020020u);
  EXPECT_EQ(lockedResizeStatus().code(), 0x40020023u);
  // A cell store beyond a table locked for resizing is refused by the resize it needs.
  Ref<LockingTable> sizeLocked = lockingTable();
  sizeLocked->setResizable(false);
  // Cell (0,0) lies inside the 2 x 2 table and needs no resize, so the size lock does not touch
  // it. Row 2 in the next call does need one.
  EXPECT_EQ(sizeLocked->setCell(0, 0, int32_t{1}), &successStatus());
  EXPECT_EQ(sizeLocked->setCell(2, 0, int32_t{1}), &lockedResizeStatus());
}

TEST(TableLocking, BlockCopiesSkipLockedRowsAndColumns) {
  Ref<Table> source = numbers({{1, 2}, {3, 4}});
  Ref<LockingTable> rows = lockingTable();
  rows->lockedRow = 1;
  // A locked row is passed over without an error: the call reports success, and only the cells
  // show that row 1 was not written.
  EXPECT_EQ(rows->setRows(*source, 0, 2), &successStatus());
  EXPECT_EQ(column(*rows, 0), (Strings{"1", "<nil>"}));
  Ref<LockingTable> columns = lockingTable();
  columns->lockedCol = 0;
  EXPECT_EQ(columns->setColumns(*source, 0, 2), &successStatus());
  EXPECT_EQ(row(*columns, 0), (Strings{"<nil>", "2"}));
  Ref<LockingTable> block = lockingTable();
  block->lockedRow = 0;
  block->lockedCol = 1;
  // The locks add up, so with row 0 and column 1 locked only cell (1,0) is written. It receives 3,
  // the value at its own place in the source, so skipped cells do not shift the rest.
  EXPECT_EQ(block->setSubTable(0, 0, 1, 1, *source), &successStatus());
  EXPECT_EQ(row(*block, 0), (Strings{"<nil>", "<nil>"}));
  EXPECT_EQ(row(*block, 1), (Strings{"3", "<nil>"}));
}

TEST(TableLocking, PlainTablesRefuseNothing) {
  Ref<Table> table = newTable(1, 1);
  table->setResizable(false);
  table->setCellsChangeable(false);
  // Both flags are off, yet the cell is stored and the table grows from 1 x 1 to 4 x 4, because a
  // plain Table does not enable locking.
  EXPECT_EQ(table->setCell(3, 3, int32_t{1}), &successStatus());
  EXPECT_EQ(table->deleteRows(0, 1), &successStatus());
}

// ---- The hooks that learn of moved rows

struct HookCall {
  const Datum* table;
  int32_t row;
  // The name is copied into a string, so the record does not depend on the column name's Text
  // living on.
  std::string name;
};

// A text that records the hook calls it receives.
class HookedText : public Text {
 public:
  HookedText(const char* text, std::vector<HookCall>& calls) : Text(text), calls_(calls) {}
  void tableHook(Datum* table, int32_t row, const Text* columnName) override {
    calls_.push_back({table, row, columnName ? columnName->chars() : "<none>"});
  }

 private:
  // Held by reference, so the vector must outlive the text. The test declares it first, and it is
  // therefore destroyed last.
  std::vector<HookCall>& calls_;
};

// A table that records what rowsSorted is told.
class SortWatchingTable : public Table {
 public:
  Status* rowsSorted(const void* records, bool withData) override {
    sortedWithData = withData;
    const auto* first = static_cast<const TableSortRecord*>(records);
    // The records are read as an array of TableSortRecord, which is right only without extra data.
    // Each entry holds the old row of the row now in that place.
    for (int32_t i = 0; records && !withData && i < getNumRows(); ++i)
      sortedRows.push_back(first[i].row);
    // Returning something other than success lets the test see that the sort passes this result on
    // to its caller.
    return &nullStatus();
  }
  std::vector<int32_t> sortedRows;
  bool sortedWithData = false;
};

TEST(TableHooks, MovedCellsAreAnnouncedWithTheirNewRowAndFirstName) {
  std::vector<HookCall> calls;
  Ref<Table> table = newTable(2, 2);
  table->setColumnName(0, "b");
  // Column 0 now has two names. The hook is given "a", which is first in name order, although "b"
  // was added first.
  table->setColumnName(0, "a");
  Ref<HookedText> moved = Ref<HookedText>::adopt(new HookedText("x", calls));
  table->setCell(1, 0, moved.get());

  // The text moves from row 1 to row 3 and is announced once. This being the only call also shows
  // that setCell itself announces nothing.
  ASSERT_EQ(table->insertRows(0, 2), &successStatus());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].table, table.get());
  EXPECT_EQ(calls[0].row, 3);
  EXPECT_EQ(calls[0].name, "a");
  // Appending moves nothing.
  table->insertRows(4, 1);
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_EQ(table->deleteRows(0, 1), &successStatus());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].row, 2);
  // Four rows are left and three of them have a nil cell in column 0, so the text moves from row 2
  // to the last row.
  ASSERT_EQ(table->sortByColumn(0), &successStatus());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].row, 3);  // NULL cells sort first
}

TEST(TableHooks, RowsSortedIsGivenTheSortedRecords) {
  SortWatchingTable table;
  table.setCell(0, 0, int32_t{3});
  table.setCell(1, 0, int32_t{1});
  table.setCell(2, 0, int32_t{2});
  EXPECT_EQ(table.sortByColumn(0), &nullStatus());
  // The values 3, 1, 2 sort to 1, 2, 3, which stood in rows 1, 2 and 0.
  EXPECT_EQ(table.sortedRows, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_FALSE(table.sortedWithData);
  int extra = 0;
  const auto byRowWithData = [](const void* a, const void* b) {
    return static_cast<const TableSortRecordWithData*>(a)->row -
           static_cast<const TableSortRecordWithData*>(b)->row;
  };
  EXPECT_EQ(table.sortRows(byRowWithData, 0, &extra), &nullStatus());
  EXPECT_TRUE(table.sortedWithData);
}

}  // namespace
