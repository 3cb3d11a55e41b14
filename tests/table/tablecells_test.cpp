// Cells, size, title, row statuses and column names of a Table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/modulestatus.h"
#include "object/status.h"
#include "tabletest.h"

namespace {

using namespace tabletest;

// A counted text that lives to the end of the tests.
Text& text(const char* characters) {
  // The static vector holds one reference to each text made here, so the returned reference stays
  // valid after the call. When the vector reallocates it moves the Ref handles, not the Text
  // objects.
  static std::vector<Ref<Text>> kept;
  kept.push_back(Ref<Text>::adopt(new Text(characters)));
  return *kept.back();
}

// A table whose rows carry statuses, as a received table does: the statuses come from
// resizing to no columns, then the cells from a resize back.
Ref<Table> withRowStatuses(int32_t rows, int32_t cols) {
  // Starting from newTable(rows, cols) would leave hasRowStatus() false, as ReadBeyondTheArray
  // checks for a 2 x 2 table.
  Ref<Table> table = newTable(0, 0);
  table->resize(rows, 0);
  table->resize(rows, cols);
  return table;
}

TEST(TableCells, ReadsOutsideAnswerTheSharedNilDatum) {
  Ref<Table> table = numbers({{1, 2}, {3, 4}});
  // The valid indexes are 0 and 1, so the pairs cover a negative row, a negative column, the first
  // row and the first column past the end, and the largest index. The addresses are compared: an
  // equal but separate nil would not pass.
  for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MAX, INT32_MAX}})
    EXPECT_EQ(table->getCell(r, c), &nilDatum()) << r << "," << c;
  // A cell inside the table that was never stored answers the same shared object, so a reader
  // cannot tell it from a position outside.
  EXPECT_EQ(newTable(3, 3)->getCell(1, 1), &nilDatum());
  EXPECT_EQ(table->getCell(0, "missing"), &nilDatum());
}

TEST(TableCells, WritesOutsideGrowTheTable) {
  Ref<Table> table = newTable(0, 0);
  Ref<Text> value = Ref<Text>::adopt(new Text("v"));
  // Row 2 and column 3 need 3 rows and 4 columns. That makes 12 cells, of which one is stored and
  // 11 must stay nil.
  EXPECT_EQ(table->setCell(2, 3, value.get()), &successStatus());
  EXPECT_EQ(table->getNumRows(), 3);
  EXPECT_EQ(table->getNumCols(), 4);
  int nils = 0;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) nils += table->getCell(r, c) == &nilDatum();
  EXPECT_EQ(nils, 11);
  EXPECT_EQ(table->getCell(2, 3), value.get());

  // A store into column 18 of an 18-column table adds one column; every row keeps its cells.
  Ref<Table> wide = newTable(2, 18);
  wide->setCell(0, 17, 7);
  wide->setCell(1, 18, 8);
  EXPECT_EQ(wide->getNumCols(), 19);
  EXPECT_EQ(cellText(*wide, 0, 17), "7");
  EXPECT_EQ(cellText(*wide, 1, 18), "8");
  EXPECT_EQ(wide->getCell(0, 18), &nilDatum());
}

TEST(TableCells, RefusedPositionsGiveTheInfoStatus) {
  Ref<Table> table = numbers({{1}});
  // Just the negative indexes are refused here; a position past the end grows the table instead.
  for (auto [r, c] : {std::pair{-1, 0}, {0, -1}}) {
    Status* status = table->setCell(r, c, 5);
    EXPECT_EQ(status, &indexOutOfBoundsStatus());
    EXPECT_EQ(status->code(), 0x10030004u);
    EXPECT_EQ(status->severity(), 1);
    // The refusal has severity 1 and does not count as a failure, so a caller that tests only
    // isFailure() does not notice that nothing was stored.
    EXPECT_FALSE(status->isFailure());
  }
  EXPECT_STREQ(indexOutOfBoundsStatus().message(),
               "Internal error.  Please report details to your Zeltovane Support contact:\n"
               "Row or column index out of bounds.");
  // An unknown column name is refused like a negative index; it neither adds a column nor defines
  // the name.
  EXPECT_EQ(table->setCell(0, "missing", 5), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->getNumRows(), 1);
  EXPECT_EQ(table->getNumCols(), 1);
  EXPECT_EQ(cellText(*table, 0, 0), "1");

  // A position whose table would not fit is refused without change.
  EXPECT_EQ(table->setCell(INT32_MAX, 0, 5), &tableTooLargeStatus());
  // Each dimension fits an int32_t, but 65536 * 65536 is 2^32 cells, so the product has to be
  // checked and not only the two sizes.
  EXPECT_EQ(table->resize(65536, 65536), &tableTooLargeStatus());
  EXPECT_EQ(table->getNumRows(), 1);
  // The refusal reaches the caller through the return value alone; the table's own status stays
  // success.
  EXPECT_EQ(table->getStatus(), &successStatus());
}

TEST(TableCells, StoresCountReferences) {
  Ref<Table> table = newTable(1, 1);
  Ref<Text> value = Ref<Text>::adopt(new Text("v"));
  table->setCell(0, 0, value.get());
  // One reference belongs to the local Ref and one to the cell.
  EXPECT_EQ(value->refCount(), 2);
  // The reference taken for the new content and the one released for the old content are on the
  // same object, so the count must come out unchanged.
  table->setCell(0, 0, table->getCell(0, 0));  // its own value again
  EXPECT_EQ(value->refCount(), 2);
  // The cast selects the Datum overload. Null stores the shared nil and gives up the cell's
  // reference to the old value.
  table->setCell(0, 0, static_cast<Datum*>(nullptr));
  EXPECT_EQ(table->getCell(0, 0), &nilDatum());
  EXPECT_EQ(value->refCount(), 1);
  table->setCell(0, 0, static_cast<const char*>(nullptr));
  EXPECT_EQ(table->getCell(0, 0), &nilDatum());
  table->setCell(0, 0, "text");
  // The Text built from the characters belongs to the cell alone; a count of 2 would mean that the
  // creation reference was left over.
  EXPECT_EQ(table->getCell(0, 0)->refCount(), 1);
}

TEST(TableResize, KeepsCellsAtTheirPositions) {
  Ref<Table> table = numbers({{1, 2, 3}, {4, 5, 6}});
  Datum* dropped = table->getCell(0, 2);
  // getCell() hands out a pointer without a reference for the caller. This one keeps the value
  // alive through the resize, so that its count can still be read.
  dropped->addRef();
  // Going from 2 x 3 to 4 x 2 shrinks the columns while the rows grow. Cells keep their row and
  // column, not their running number: 4 stays at (1, 0) although the rows before it became
  // shorter.
  EXPECT_EQ(table->resize(4, 2), &successStatus());
  // The remaining reference is the test's own, so the resize released the one held by the cut
  // cell.
  EXPECT_EQ(dropped->refCount(), 1);
  dropped->release();
  EXPECT_EQ(row(*table, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(row(*table, 1), (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(row(*table, 3), (std::vector<std::string>{"<nil>", "<nil>"}));

  table->resize(1, 2);
  EXPECT_EQ(table->getNumRows(), 1);
  table->resize(3, 2);
  EXPECT_EQ(row(*table, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(table->getCell(2, 1), &nilDatum());
}

TEST(TableResize, RowStatusesOfTablesWithoutColumns) {
  Ref<Table> table = newTable(0, 0);
  table->resize(3, 0);
  EXPECT_TRUE(table->hasRowStatus());
  EXPECT_EQ(table->getRowStatus(2), &successStatus());
  // With no rows left the statuses go away too, and hasRowStatus() turns false again.
  table->resize(0, 0);
  EXPECT_FALSE(table->hasRowStatus());

  // A table resized to 5 x 0 and then to 3 x 2 keeps its 5 row statuses.
  table->resize(5, 0);
  table->resize(3, 2);
  EXPECT_TRUE(table->hasRowStatus());
  const XIOWriteResult written = writeXIOMessage(table.get());
  // The result of readXIOMessage() is a temporary that holds the object, so share() takes a
  // further reference before it is destroyed at the end of the statement.
  Ref<Table> back = Ref<Table>::share(static_cast<Table*>(readXIOMessage(written.bytes).object.get()));
  EXPECT_EQ(back->getNumRows(), 3);
  EXPECT_TRUE(back->hasRowStatus());
  // Index 4 lies beyond the 3 rows but inside the 5 statuses, which shows that the message carries
  // all five.
  EXPECT_TRUE(back->getRowStatus(4)->isEqual(successStatus()));
  // An index outside the statuses would answer the shared success object, so a different address
  // also proves that entry 4 exists. Received statuses must be compared with isEqual(), not by
  // address.
  EXPECT_NE(back->getRowStatus(4), &successStatus());  // a received status of its own
}

TEST(TableResize, NegativeSizeRefused) {
  Ref<Table> table = numbers({{1}});
  EXPECT_EQ(table->resize(-1, 1), &indexOutOfBoundsStatus());
  EXPECT_EQ(table->resize(1, -1), &indexOutOfBoundsStatus());
  EXPECT_EQ(cellText(*table, 0, 0), "1");
}

TEST(TableTitle, SetAndReplace) {
  Ref<Table> table = newTable(1, 1);
  EXPECT_EQ(table->getTitle(), &emptyText());
  table->setTitle("first");
  // Null characters leave the title as it is and still answer success, unlike the null Text below,
  // which clears it.
  EXPECT_EQ(table->setTitle(static_cast<const char*>(nullptr)), &successStatus());
  EXPECT_STREQ(table->getTitle()->chars(), "first");
  Ref<Text> title = Ref<Text>::adopt(new Text("second"));
  table->setTitle(title.get());
  EXPECT_EQ(title->refCount(), 2);
  table->setTitle(static_cast<Text*>(nullptr));
  EXPECT_EQ(title->refCount(), 1);
  EXPECT_EQ(table->getTitle(), &emptyText());
}

TEST(TableNames, NamesAreIndependentOfTheColumns) {
  Ref<Table> table = newTable(1, 18);
  // Naming column 18 of an 18-column table is accepted without growing it. A read through the name
  // then finds no cell and answers nil, while a store through it adds the column.
  EXPECT_EQ(table->setColumnName(18, "X"), &successStatus());
  EXPECT_EQ(table->getNumCols(), 18);
  EXPECT_EQ(table->getColumnIndex("X"), 18);
  EXPECT_EQ(table->getCell(0, "X"), &nilDatum());
  table->setCell(0, "X", 5);
  EXPECT_EQ(table->getNumCols(), 19);
  EXPECT_EQ(cellText(*table, 0, 18), "5");
  EXPECT_EQ(table->setColumnName(-1, "Y"), &indexOutOfBoundsStatus());
}

TEST(TableNames, AliasesInNameOrder) {
  Ref<Table> table = newTable(1, 2);
  table->setColumnName(1, "zeta");
  table->setColumnName(1, "alpha");
  // The second argument picks one of the column's names by its place in name order, so "alpha"
  // comes first although it was added last.
  EXPECT_STREQ(table->getColumnName(1, 0)->chars(), "alpha");
  EXPECT_STREQ(table->getColumnName(1, 1)->chars(), "zeta");
  // Null is the answer past the last name, for a column without names and for a negative place.
  EXPECT_EQ(table->getColumnName(1, 2), nullptr);
  EXPECT_EQ(table->getColumnName(0, 0), nullptr);
  EXPECT_EQ(table->getColumnName(1, -1), nullptr);

  // Equal names: the one added first is found.
  table->setColumnName(1, "same");
  table->setColumnName(0, "same");
  EXPECT_EQ(table->getColumnIndex("same"), 1);

  table->setColumnName(0, "NAME");
  // The plain search respects case and answers -1 when nothing matches; only the NoCase search
  // finds "NAME".
  EXPECT_EQ(table->getColumnIndex("name"), -1);
  EXPECT_EQ(table->getColumnIndexNoCase("name"), 0);
  EXPECT_EQ(table->getColumnIndexNoCase("nothing"), -1);
}

TEST(TableNames, ReplaceAndRemove) {
  Ref<Table> table = newTable(1, 3);
  table->setColumnName(0, "a");
  table->setColumnName(1, "b");
  table->setColumnName(1, "bb");
  table->setColumnName(2, "c");
  // Both names of column 1, "b" and "bb", give way to the single new one.
  table->replaceColumnName(1, "new");
  EXPECT_EQ(names(*table), (std::vector<std::string>{"a:0", "c:2", "new:1"}));
  // A null name changes nothing and does not remove the existing names.
  EXPECT_EQ(table->replaceColumnName(1, static_cast<const Text*>(nullptr)), &successStatus());
  EXPECT_EQ(names(*table), (std::vector<std::string>{"a:0", "c:2", "new:1"}));
  // Columns 0 and 1 lose their names. Column 2 keeps its index, since the columns themselves are
  // not removed.
  table->removeColumnNames(0, 2);
  EXPECT_EQ(names(*table), std::vector<std::string>{"c:2"});
}

TEST(TableNames, UncountedNameIsCopied) {
  Ref<Table> table = newTable(1, 1);
  {
    // This Text dies at the end of the block, so a table that kept its address would later read a
    // dead object.
    const Text automatic("local");
    table->setColumnName(0, automatic);
  }
  EXPECT_EQ(table->getColumnIndex("local"), 0);
  Ref<Text> counted = Ref<Text>::adopt(new Text("shared"));
  table->setColumnName(0, *counted);
  // A counted Text is shared instead of copied, so the very same object comes back. It stands at
  // place 1 because "shared" sorts after "local".
  EXPECT_EQ(table->getColumnName(0, 1), counted.get());
}

TEST(TableNames, SharedNamesBecomePrivateOnWrite) {
  Ref<Table> source = newTable(3, 2);
  source->setColumnName(0, "a");
  source->setColumnName(1, "b");
  Ref<Table> rows = Ref<Table>::adopt(source->getRows(0, 2));
  // Taking rows hands over the same name collection; the first change to either table has to
  // separate them, or the other would change as well.
  EXPECT_EQ(&rows->getColumnNames(), &source->getColumnNames());

  rows->setColumnName(0, "x");
  EXPECT_NE(&rows->getColumnNames(), &source->getColumnNames());
  EXPECT_EQ(names(*source), (std::vector<std::string>{"a:0", "b:1"}));
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"a:0", "b:1", "x:0"}));

  // The same for a memberwise copy, changed by a column operation.
  Ref<Table> copy = Ref<Table>::adopt(static_cast<Table*>(source->shallowCopy()));
  EXPECT_EQ(&copy->getColumnNames(), &source->getColumnNames());
  // A column inserted at 0 moves "a" from 0 to 1 and "b" from 1 to 2, in the copy only.
  copy->insertColumns(0, 1);
  EXPECT_EQ(names(*source), (std::vector<std::string>{"a:0", "b:1"}));
  EXPECT_EQ(names(*copy), (std::vector<std::string>{"a:1", "b:2"}));
  // Deleting column 0 drops its name "a" and moves "b" down to 0.
  source->deleteColumns(0, 1);
  EXPECT_EQ(names(*source), std::vector<std::string>{"b:0"});
  EXPECT_EQ(names(*copy), (std::vector<std::string>{"a:1", "b:2"}));
}

TEST(TableRowStatuses, ReadBeyondTheArray) {
  Ref<Table> table = withRowStatuses(2, 1);
  EXPECT_EQ(table->getRowStatus(-1), &successStatus());
  EXPECT_EQ(table->getRowStatus(5), &successStatus());
  EXPECT_FALSE(newTable(2, 2)->hasRowStatus());
}

TEST(TableNames, RenameColumnRules) {
  struct Case {
    const char* oldName;
    Status* answer;
    std::vector<std::string> names;  // afterwards
  };
  // Names b:0, d:1 and e:1.
  const std::vector<std::string> before{"b:0", "d:1", "e:1"};
  // The answer for a missing name depends on where it would sort. Before the first entry it is the
  // out-of-bounds status, after at least one entry the not-found status: "c" falls between "b" and
  // "d" and gets the latter.
  const Case cases[] = {
      {"a", &indexOutOfBoundsStatus(), before},  // sorts before every name
      {"c", &columnNameNotFoundStatus(), before},
      {"z", &columnNameNotFoundStatus(), before},
      {"D", &indexOutOfBoundsStatus(), before},  // "D" sorts before "b"
      {"d", &successStatus(), {"b:0", "e:1", "x:1"}},  // the column's other name stays
  };
  for (const Case& c : cases) {
    // Each case needs a fresh table, because a successful rename changes the names.
    Ref<Table> table = newTable(1, 2);
    table->setColumnName(0, "b");
    table->setColumnName(1, "d");
    table->setColumnName(1, "e");
    EXPECT_EQ(table->renameColumn(c.oldName, "x"), c.answer) << c.oldName;
    EXPECT_EQ(names(*table), c.names) << c.oldName;
  }
  EXPECT_EQ(columnNameNotFoundStatus().code(), 0x40030005u);
  // Without names there is no entry before the searched one, so the answer is the same as for a
  // name that sorts first.
  EXPECT_EQ(newTable(1, 1)->renameColumn("a", "b"), &indexOutOfBoundsStatus());
}

TEST(TableNames, RenameRenamesOneEntryAndUnshares) {
  Ref<Table> table = newTable(2, 1);
  table->setColumnName(0, "n");
  table->setColumnName(0, "n");
  // The rows are taken before the rename so that both tables share one collection when it is
  // changed.
  Ref<Table> rows = Ref<Table>::adopt(table->getRows(0, 1));
  const Text from("n");
  const Text to("m");
  EXPECT_EQ(table->renameColumn(from, to), &successStatus());
  EXPECT_EQ(names(*table), (std::vector<std::string>{"m:0", "n:0"}));
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"n:0", "n:0"}));
}

TEST(TableNames, ColumnNameIntoABuffer) {
  Ref<Table> table = newTable(1, 1);
  table->setColumnName(0, "beta");
  table->setColumnName(0, "alpha");
  char buffer[8];
  EXPECT_EQ(table->getColumnName(0, buffer, sizeof buffer, 1), buffer);
  EXPECT_STREQ(buffer, "beta");
  // The size counts the terminating NUL, so 3 leaves room for two characters and "alpha" is cut to
  // "al".
  EXPECT_EQ(table->getColumnName(0, buffer, 3, 0), buffer);
  EXPECT_STREQ(buffer, "al");
  EXPECT_EQ(table->getColumnName(0, buffer, sizeof buffer, 2), nullptr);
  EXPECT_EQ(table->getColumnName(1, buffer, sizeof buffer, 0), nullptr);
}

TEST(TableNames, SetColumnNamesReplacesTheCollection) {
  Ref<Table> table = newTable(1, 2);
  table->setColumnName(0, "old");
  Ref<NameCltn> counted = Ref<NameCltn>::adopt(new NameCltn(1));
  counted->add(&text("a"), 1);
  EXPECT_EQ(table->setColumnNames(counted.get()), &successStatus());
  // A counted collection is used as it is, not copied: the address is the same and its count rises
  // to 2.
  EXPECT_EQ(&table->getColumnNames(), counted.get());
  EXPECT_EQ(counted->refCount(), 2);

  // An uncounted collection may die before the table: the table keeps a copy.
  NameCltn automatic(1);
  automatic.add(&text("b"), 0);
  EXPECT_EQ(table->setColumnNames(&automatic), &successStatus());
  EXPECT_NE(&table->getColumnNames(), &automatic);
  EXPECT_EQ(names(*table), std::vector<std::string>{"b:0"});
  // Replacing the collection released the table's reference to the earlier one.
  EXPECT_EQ(counted->refCount(), 1);

  Ref<Text> notNames = Ref<Text>::adopt(new Text("x"));
  // The cast selects the overload for any Object, which refuses a Text at run time and leaves the
  // names alone.
  EXPECT_EQ(table->setColumnNames(static_cast<Object*>(notNames.get())),
            &invalidArgumentStatus());
  EXPECT_EQ(names(*table), std::vector<std::string>{"b:0"});
  EXPECT_EQ(table->setColumnNames(static_cast<NameCltn*>(nullptr)), &successStatus());
  EXPECT_TRUE(table->getColumnNames().isEmpty());
  EXPECT_EQ(table->getColumnIndex("b"), -1);
}

TEST(TableRowStatuses, SetAndClear) {
  Ref<Table> table = newTable(2, 1);
  Ref<Status> status = Ref<Status>::adopt(ErrorStatus::create(0x30020001, false, "X", "w"));
  EXPECT_EQ(table->setRowStatus(-1, status.get()), &indexOutOfBoundsStatus());
  // A refused row must not create the row statuses as a side effect.
  EXPECT_FALSE(table->hasRowStatus());
  EXPECT_EQ(table->setRowStatus(1, status.get()), &successStatus());
  EXPECT_EQ(table->getRowStatus(1), status.get());
  // Setting one row creates statuses for the table; rows not set answer success.
  EXPECT_EQ(table->getRowStatus(0), &successStatus());
  EXPECT_EQ(status->refCount(), 2);
  // A row beyond the table grows it.
  EXPECT_EQ(table->setRowStatus(3, &nullStatus()), &successStatus());
  EXPECT_EQ(table->getNumRows(), 4);
  EXPECT_EQ(table->getRowStatus(3), &nullStatus());
  EXPECT_EQ(table->getRowStatus(1), status.get());
  // Storing the held status again is safe.
  EXPECT_EQ(table->setRowStatus(1, status.get()), &successStatus());
  EXPECT_EQ(status->refCount(), 2);

  EXPECT_EQ(table->clearRowStatuses(), &successStatus());
  EXPECT_FALSE(table->hasRowStatus());
  EXPECT_EQ(table->getRowStatus(1), &successStatus());
  // Clearing releases the table's reference and leaves only the test's own.
  EXPECT_EQ(status->refCount(), 1);
}

}  // namespace
