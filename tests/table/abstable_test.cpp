// The generic operations every table has: searches, bisect, comparison, typed stores, flags.
#include "table/abstable.h"

#include <gtest/gtest.h>

#include "tabletest.h"

namespace {

using namespace tabletest;

// Returns a reference that stays valid for the rest of the run: the static vector holds a counted
// reference to each Text, and when it grows only the references move, not the texts.
Text& text(const char* characters) {
  static std::vector<Ref<Text>> kept;
  kept.push_back(Ref<Text>::adopt(new Text(characters)));
  return *kept.back();
}

TEST(AbsTableSearch, EmptyTables) {
  Ref<Table> empty = newTable(0, 2);
  Number five(int32_t{5});
  // The two searches report a miss differently: findRow answers the row count, here 0, while
  // lookupRow answers -1.
  EXPECT_EQ(empty->findRow(0, five), 0);
  EXPECT_EQ(empty->lookupRow(five, 0), -1);
  EXPECT_TRUE(empty->isNull());
  Ref<Table> noColumns = newTable(3, 0);
  // Three rows without a column hold no cell, which is enough for isNull.
  EXPECT_TRUE(noColumns->isNull());
  EXPECT_EQ(noColumns->lookupRow(text("a"), 0), -1);
  EXPECT_FALSE(numbers({{1}})->isNull());
}

TEST(AbsTableSearch, FindRowAndColumn) {
  Ref<Table> table = numbers({{1, 2}, {3, 4}});
  table->setColumnName(1, "b");
  Number four(int32_t{4});
  EXPECT_EQ(table->findRow(1, four), 1);
  EXPECT_EQ(table->findRow("b", four), 1);
  // An unknown column name gives the same answer as a value that is not there: the row count, 2.
  EXPECT_EQ(table->findRow("missing", four), 2);
  EXPECT_EQ(table->findRow(0, four), 2);
  EXPECT_EQ(table->findColumn(1, four), 1);
  // The first argument is a row here, and a miss answers the column count.
  EXPECT_EQ(table->findColumn(0, four), 2);
}

TEST(AbsTableSearch, FindRowNoCase) {
  Ref<Table> table = texts({"xyz", "aBC"});
  EXPECT_EQ(table->findRowNoCase(0, text("Abc")), 1);
  EXPECT_EQ(table->findRow(0, text("Abc")), 2);
  Ref<Table> mixed = numbers({{7}});
  // Ignoring case applies to texts; a number is still found by its value.
  EXPECT_EQ(mixed->findRowNoCase(0, Number(int32_t{7})), 0);
}

TEST(AbsTableSearch, LookupRowMatchesOnlyNonBlankTexts) {
  Ref<Table> table = texts({"", " \t", nullptr, "ABC", "x", "abc", " \tpad"});
  // Replaces the NULL of row 2 with a number, for the last but one lookup below.
  table->setCell(2, 0, 5);
  EXPECT_EQ(table->lookupRow(text("abc"), 0), 5);  // the exact pass runs over every row first
  // No cell equals "Abc" exactly, so the pass that ignores case decides and takes the first match,
  // row 3, not row 5.
  EXPECT_EQ(table->lookupRow(text("Abc"), 0), 3);
  EXPECT_EQ(table->lookupRow(text(""), 0), -1);
  EXPECT_EQ(table->lookupRow(text(" \t"), 0), -1);
  EXPECT_EQ(table->lookupRow(text(" \tPAD"), 0), 6);  // blanks before other characters count
  EXPECT_EQ(table->lookupRow(Number(int32_t{5}), 0), -1);  // not a Text cell
  EXPECT_EQ(table->lookupRow(nilDatum(), 0), -1);
}

// The key is the left operand, so a negative result means that the key sorts before the row.
int compareFirstColumn(const AbsTable& keyTable, int32_t keyRow, const AbsTable& table,
                       int32_t row) {
  return keyTable.getCell(keyRow, 0)->compare(*table.getCell(row, 0));
}

TEST(AbsTableBisect, SortedRows) {
  Ref<Table> table = numbers({{10}, {20}, {30}});
  struct Case {
    int32_t key;
    int32_t row;
    int sign;
  };
  // A miss answers the row where the key would be inserted, and the sign tells how the key
  // compares: 25 belongs at row 2, before 30, so the sign is -1; 35 goes past the last row, 3,
  // with sign 1.
  for (const Case& c : {Case{25, 2, -1}, Case{35, 3, 1}, Case{20, 1, 0}, Case{5, 0, -1},
                        Case{10, 0, 0}, Case{30, 2, 0}}) {
    Ref<Table> key = numbers({{c.key}});
    int32_t result = 99;
    EXPECT_EQ(table->bisect(compareFirstColumn, *key, 0, &result), c.row) << c.key;
    // Reduces the result to -1, 0 or 1, since only its sign matters.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.key;
  }
}

TEST(AbsTableBisect, EqualKeysAndEmptyTable) {
  Ref<Table> table = numbers({{10}, {20}, {20}, {20}, {30}});
  Ref<Table> key = numbers({{20}});
  int32_t result = 99;
  const int32_t row = table->bisect(compareFirstColumn, *key, 0, &result);
  EXPECT_EQ(result, 0);
  // Rows 1 to 3 all hold 20 and bisect may answer with one or another of them, so the value is
  // checked and not the row.
  EXPECT_EQ(cellText(*table, row, 0), "20");

  Ref<Table> empty = newTable(0, 1);
  // Preset to a value other than 0, so that the check below shows bisect stores a result even
  // without a comparison.
  result = 99;
  EXPECT_EQ(empty->bisect([](const AbsTable&, int32_t, const AbsTable&, int32_t) -> int {
    ADD_FAILURE() << "an empty table is never compared";
    return 0;
  }, *key, 0, &result), 0);
  EXPECT_EQ(result, 0);
}

TEST(AbsTableCompare, MissingPositionsReadAsNil) {
  Ref<Table> small = numbers({{1, 2}, {3, 4}});
  Ref<Table> wider = numbers({{1, 2}, {3, 4}});
  wider->resize(2, 3);
  // The extra column of the wider table holds only NULL cells, so the two still compare equal.
  EXPECT_EQ(small->compare(*wider), 0);
  EXPECT_TRUE(small->isEqual(*wider));
  wider->setCell(1, 2, 9);
  // Cell (1, 2) is now 9 on one side and missing, hence nil, on the other; nil sorts first.
  EXPECT_LT(small->compare(*wider), 0);
  EXPECT_LT(Number(int32_t{1}).compare(*small), 0);  // tables order after values
  // Both answers are false although compare puts the two tables in order, so these two do not
  // follow compare for tables.
  EXPECT_FALSE(small->lessThan(*wider));
  EXPECT_FALSE(small->greaterThan(*wider));
}

TEST(AbsTableText, PrintsAsItsTitle) {
  Ref<Table> table = newTable(1, 1);
  char buffer[16] = "junk";
  EXPECT_STREQ(table->asString(buffer, sizeof buffer), "");
  table->setTitle("Title");
  // One more than the five characters, which leaves room for the terminating null.
  EXPECT_EQ(table->printLength(), 6u);
  EXPECT_STREQ(table->asString(buffer, sizeof buffer), "Title");
  EXPECT_EQ(table->dataType(), 11);
}

TEST(AbsTableFlags, StoredButNeverRefuse) {
  Ref<Table> table = newTable(1, 1);
  // The setter answers with the flag's value after the call, not with success or failure.
  EXPECT_FALSE(table->setResizable(false));
  EXPECT_FALSE(table->isResizable());
  EXPECT_FALSE(table->setCellsChangeable(false));
  EXPECT_EQ(table->resize(2, 2), &successStatus());
  EXPECT_EQ(table->setCell(0, 0, 1), &successStatus());
  EXPECT_TRUE(table->setLockFlag2(true));
  // The two flags cleared above are missing from the mask; the other two are set.
  EXPECT_EQ(table->lockFlags(), AbsTable::kLockFlag2 | AbsTable::kLockFlag3);
}

TEST(AbsTableStores, ByNameAndOutOfMemoryFree) {
  Ref<Table> table = newTable(1, 2);
  table->setColumnName(1, "n");
  EXPECT_EQ(table->setCell(0, "n", 12), &successStatus());
  EXPECT_EQ(table->setCell(0, text("n"), "t"), &successStatus());
  EXPECT_EQ(cellText(*table, 0, 1), "t");
  EXPECT_EQ(table->setCell(-1, "n", 1), &indexOutOfBoundsStatus());
  // The cast picks the overload for characters; the unknown column name is what gets refused.
  EXPECT_EQ(table->setCell(0, "x", static_cast<const char*>(nullptr)), &indexOutOfBoundsStatus());
  // The table's cell is the only holder, so storing left no extra reference behind.
  EXPECT_EQ(table->getCell(0, text("n"))->refCount(), 1);
}

TEST(AbsTableSorted, InsertRowsSortedPlacesEachRow) {
  Ref<Table> table = numbers({{10}, {20}, {30}});
  Ref<Table> source = numbers({{99}, {25}, {5}, {35}, {99}});
  // Takes three source rows from row 1 on: 25, 5 and 35. They need not be sorted themselves, and
  // the 99s around them stay out.
  EXPECT_EQ(table->insertRowsSorted(compareFirstColumn, *source, 1, 3), &successStatus());
  EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"5", "10", "20", "25", "30", "35"}));
  EXPECT_EQ(table->insertRowsSorted(compareFirstColumn, *source, 0, 0), &successStatus());
  EXPECT_EQ(table->getNumRows(), 6);
  // Into an empty table the first row goes to the top.
  Ref<Table> empty = newTable(0, 1);
  // Rows 2 and 3 of the source, 5 and 35.
  EXPECT_EQ(empty->insertRowsSorted(compareFirstColumn, *source, 2, 2), &successStatus());
  EXPECT_EQ(column(*empty, 0), (std::vector<std::string>{"5", "35"}));
}

TEST(AbsTableCompare, HasSameCells) {
  Ref<Table> table = numbers({{1, 2}, {3, 4}});
  EXPECT_TRUE(table->hasSameCells(*numbers({{1, 2}, {3, 4}})));
  EXPECT_FALSE(table->hasSameCells(*numbers({{1, 2}, {3, 5}})));
  // Unlike compare, the dimensions must match: a NULL third column makes a difference.
  Ref<Table> wider = numbers({{1, 2}, {3, 4}});
  wider->resize(2, 3);
  EXPECT_EQ(table->compare(*wider), 0);
  EXPECT_FALSE(table->hasSameCells(*wider));
  EXPECT_TRUE(newTable(0, 0)->hasSameCells(*newTable(0, 0)));
}

TEST(AbsTableHooks, DefaultsOfTheAttributeAndReservedHooks) {
  Ref<Table> table = newTable(1, 1);
  EXPECT_TRUE(table->isColumnSearchable(0));
  EXPECT_TRUE(table->isColumnSearchable("x"));
  EXPECT_EQ(table->getColumnUpdatability(0), 2);
  EXPECT_EQ(table->getColumnUpdatability("x"), 2);
  EXPECT_TRUE(table->isRowUpdatable(0));
  // Compared by address: the hook answers the shared nil value itself.
  EXPECT_EQ(table->getColumnPrototype(0), &nilDatum());
  EXPECT_EQ(table->getColumnPrototype("x"), &nilDatum());
  EXPECT_EQ(table->getColumnPrototype(text("x")), &nilDatum());
  EXPECT_EQ(table->isLockingEnabled(), 0);
  EXPECT_FALSE(table->reservedFlag());
  EXPECT_FALSE(table->reservedRowFlag(0));
  EXPECT_EQ(table->reservedColumnValueA(0), 0);
  EXPECT_EQ(table->reservedColumnValueB(0), 0);
  EXPECT_EQ(table->reservedCheck(0), &successStatus());
  EXPECT_EQ(table->reservedRowOpA(0), &successStatus());
  EXPECT_EQ(table->rowsSorted(nullptr, false), &successStatus());
  for (Status* answer :
       {table->setColumnSearchable(0, false), table->setColumnSearchable("x", false),
        table->setColumnUpdatability(0, 0), table->setColumnUpdatability("x", 0),
        table->reservedColumnSetA(0, 0), table->reservedColumnSetB(0, 0),
        table->reservedRowOpB(0), table->reservedRowOpC(0), table->reservedRowOpD(0),
        table->reservedOp(), table->reservedPairOpA(0, 0), table->reservedPairOpB(0, 0)})
    EXPECT_EQ(answer, &notImplementedStatus());
  // The setters change nothing.
  EXPECT_TRUE(table->isColumnSearchable(0));
  EXPECT_EQ(table->getColumnUpdatability(0), 2);
}

// A table whose resizable flag reads true whatever is stored.
class AlwaysResizable : public Table {
 public:
  // Overrides only the getter, so the stored flag and the answer can differ.
  bool isResizable() const override { return true; }
};

TEST(AbsTableFlags, SettersAnswerTheGetterAsTheClassDefinesIt) {
  AlwaysResizable table;
  EXPECT_TRUE(table.setResizable(false));
  // The stored bit was cleared although the setter answered true: the setter asks the virtual
  // getter for its answer.
  EXPECT_EQ(table.lockFlags() & AbsTable::kResizable, 0);
  EXPECT_FALSE(table.setCellsChangeable(false));
}

TEST(AbsTableCopies, InterfaceCopyLinksTheSourceToTheCopy) {
  Ref<Table> source = newTable(1, 1);
  EXPECT_EQ(source->copyLink(), nullptr);
  // The cast selects the constructor that copies through the AbsTable interface instead of Table's
  // own copy constructor.
  Ref<Table> copy = Ref<Table>::adopt(new Table(static_cast<const AbsTable&>(*source)));
  EXPECT_EQ(source->copyLink(), copy.get());
  EXPECT_EQ(copy->copyLink(), nullptr);
  // The memberwise copy takes the link along.
  Ref<Object> shallow = Ref<Object>::adopt(source->shallowCopy());
  EXPECT_EQ(static_cast<Table*>(shallow.get())->copyLink(), copy.get());
}

}  // namespace
