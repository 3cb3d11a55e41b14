// Table construction, copies, the XIO form and printOn.
#include "table/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "object/status.h"
#include "table/indexedtable.h"
#include "tabletest.h"
#include "value/namecltn.h"

namespace {

using namespace tabletest;

// Reads a message that should hold a plain Table. A refused message fails the test and gives an
// empty Ref, so callers check the result before using it.
Ref<Table> readTable(const Bytes& message) {
  XIOReadResult read = readXIOMessage(message);
  EXPECT_TRUE(read.ok) << read.statusMessage;
  if (!read.ok) return {};
  EXPECT_TRUE(read.object->isA() == &Table::desc());
  // Shares instead of adopting: the read result keeps its own reference and drops it on return.
  return Ref<Table>::share(static_cast<Table*>(read.object.get()));
}

TEST(TableConstruction, DimensionsAndRefusals) {
  Ref<Table> wide = newTable(0, 5);
  EXPECT_EQ(wide->getNumRows(), 0);
  // The column count is kept although there are no rows.
  EXPECT_EQ(wide->getNumCols(), 5);
  // A position outside the table answers the shared nil value, not a null pointer.
  EXPECT_EQ(wide->getCell(0, 0), &nilDatum());
  EXPECT_TRUE(wide->isNull());

  Ref<Table> negative = newTable(-1, 3);
  EXPECT_EQ(negative->getNumRows(), 0);
  // One negative count empties both dimensions; the constructor cannot return an error, so the
  // table's status carries it.
  EXPECT_EQ(negative->getNumCols(), 0);
  EXPECT_EQ(negative->getStatus(), &tableResizeFailedStatus());

  // A product that does not fit is refused, not wrapped.
  Ref<Table> huge = newTable(65536, 65536);
  EXPECT_EQ(huge->getNumRows(), 0);
  EXPECT_EQ(huge->getNumCols(), 0);
  EXPECT_EQ(huge->getStatus()->code(), 0x40030006u);
  EXPECT_EQ(newTable(INT32_MAX, 2)->getStatus(), &tableTooLargeStatus());

  Ref<Table> grid = newTable(2, 3);
  // The cells of a new table all refer to the one shared nil value, so addresses are compared.
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(grid->getCell(r, c), &nilDatum());
  EXPECT_EQ(grid->getStatus(), &successStatus());
  EXPECT_EQ(grid->lockFlags(), AbsTable::kAllLockFlags);
}

TEST(TableCopies, InterfaceCopySharesNamesAndCells) {
  Ref<Table> source = numbers({{1, 2}, {3, 4}});
  source->setColumnName(0, "a");
  source->setTitle("T");
  // A status and a cleared flag are set on the source to show what this copy takes along: the flag
  // is copied, the status is not.
  source->setStatus(nullStatus());
  source->setLockFlag2(false);

  Table copy(static_cast<const AbsTable&>(*source));
  // The same collection object, not an equal one.
  EXPECT_EQ(&copy.getColumnNames(), &source->getColumnNames());
  EXPECT_EQ(copy.getTitle(), source->getTitle());
  EXPECT_EQ(copy.getCell(1, 0), source->getCell(1, 0));
  EXPECT_EQ(copy.getStatus(), &successStatus());
  EXPECT_FALSE(copy.getLockFlag2());

  // A source without names gives a copy without names, not the shared empty collection.
  Ref<Table> unnamed = numbers({{1}});
  Table plain(static_cast<const AbsTable&>(*unnamed));
  // Naming a column of the copy must not show up in the source.
  plain.setColumnName(0, "x");
  EXPECT_TRUE(unnamed->getColumnNames().isEmpty());
  EXPECT_EQ(names(plain), std::vector<std::string>{"x:0"});
}

TEST(TableCopies, ShallowCopyHoldsItsOwnReferences) {
  Ref<Table> source = numbers({{5}});
  // A borrowed pointer, valid as long as the source keeps the cell.
  Datum* five = source->getCell(0, 0);
  source->setStatus(nullStatus());
  {
    Ref<Table> copy = Ref<Table>::adopt(static_cast<Table*>(source->shallowCopy()));
    // One reference from each table's cell.
    EXPECT_EQ(five->refCount(), 2);
    // Unlike the copy through the interface, the shallow copy keeps the status.
    EXPECT_EQ(copy->getStatus(), &nullStatus());
  }
  // Destroying the copy dropped only its own reference.
  EXPECT_EQ(five->refCount(), 1);
}

TEST(TableCopies, DestructionReleasesEveryCellOnce) {
  Ref<Text> value = Ref<Text>::adopt(new Text("v"));
  {
    Ref<Table> table = newTable(3, 3);
    for (int32_t r = 0; r < 3; ++r) table->setCell(r, r, value.get());
    // The three cells on the diagonal plus the reference held by the test.
    EXPECT_EQ(value->refCount(), 4);
  }
  EXPECT_EQ(value->refCount(), 1);
}

// ---- XIO form

TEST(TableXIO, WorkedTwoByOneExample) {
  Ref<Table> table = numbers({{5}, {7}});
  // Each field is a tag byte followed by its value, in ascending tag order, and a zero byte ends
  // the table. The status, title and names are absent because this table has none to send.
  const Bytes expected = {
      0x03, 0x16,                                // version, Table object token
      0x02, 0x01, 0x00, 0x0F,                    // lock flags
      0x05, 0x02, 0x00, 0x00, 0x00, 0x02,        // rows
      0x06, 0x02, 0x00, 0x00, 0x00, 0x01,        // cols
      0x07, 0xC6, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02,  // cells: array of 2
      0x02, 0x46, 0x03, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00,  // Number 5
      0x02, 0x46, 0x03, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00,  // Number 7
      0x00,                                      // end of the array
      0x00,                                      // end of the table
  };
  const XIOWriteResult written = writeXIOMessage(table.get());
  ASSERT_TRUE(written.ok) << written.statusMessage;
  EXPECT_EQ(written.bytes, expected);
}

TEST(TableXIO, FieldsLeftOutWhenEmpty) {
  // Without rows there are no cells to send, so the message ends after the column count of 5.
  const Bytes noCells = {0x03, 0x16, 0x02, 0x01, 0x00, 0x0F, 0x05, 0x02, 0x00, 0x00, 0x00, 0x00,
                         0x06, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00};
  EXPECT_EQ(writeXIOMessage(newTable(0, 5).get()).bytes, noCells);

  // A failed construction travels with its status first.
  const Bytes refused = writeXIOMessage(newTable(-1, 3).get()).bytes;
  ASSERT_GE(refused.size(), 4u);
  // Tag 0x01, the status, comes right after the object token, where a table without an error
  // starts with its lock flags under tag 0x02.
  EXPECT_EQ(Bytes(refused.begin(), refused.begin() + 4), (Bytes{0x03, 0x16, 0x01, 0x8E}));

  // An empty title is not sent.
  Ref<Table> titled = newTable(1, 1);
  titled->setTitle("");
  Ref<Table> back = readTable(writeXIOMessage(titled.get()).bytes);
  // Setting an empty title leaves the same bytes as setting none, and the reader then answers the
  // shared empty text.
  EXPECT_EQ(writeXIOMessage(titled.get()).bytes, writeXIOMessage(newTable(1, 1).get()).bytes);
  EXPECT_EQ(back->getTitle(), &emptyText());
}

TEST(TableXIO, SharedNilDatumBodySentOnce) {
  // The static NilDatum is shared: its body (tag 0) follows its first token only; the other
  // five cells are back-references to identity 1.
  const Bytes nil = {0x02, 0x2E, 0x00, 0x00, 0x00, 0x01};
  // Lock flags, 2 rows, 3 columns and the head of a cell array of 6 elements.
  Bytes expected = {0x03, 0x16, 0x02, 0x01, 0x00, 0x0F, 0x05, 0x02, 0x00, 0x00, 0x00, 0x02,
                    0x06, 0x02, 0x00, 0x00, 0x00, 0x03, 0x07, 0xC6, 0x01, 0x02, 0x00, 0x00, 0x00, 0x06};
  expected = join({expected, nil, {0x00}});
  for (int i = 0; i < 5; ++i) expected = join({expected, nil});
  // One zero ends the array, the other the table.
  expected = join({expected, {0x00, 0x00}});
  EXPECT_EQ(writeXIOMessage(newTable(2, 3).get()).bytes, expected);

  Ref<Table> back = readTable(expected);
  ASSERT_TRUE(back);
  // The back-references lead to a single object, so the first and last cell are the same pointer.
  EXPECT_EQ(back->getCell(0, 0), back->getCell(1, 2));
  EXPECT_TRUE(back->getCell(1, 2)->isNil());
}

TEST(TableXIO, RoundTripKeepsEveryField) {
  // The subclass is deliberate: it travels in the form of a Table and is read back as one.
  Ref<IndexedTable> table =
      Ref<IndexedTable>::adopt(new IndexedTable(2, 2, 0, 1, true));
  // A byte above 0x7F here and in the title shows that such characters cross unchanged.
  table->setCell(0, 0, "a\xE9");
  table->setCell(1, 1, 42);
  table->setColumnName(0, "first");
  table->setColumnName(1, "second");
  // A second name for column 1 is added to the first, not put in its place.
  table->setColumnName(1, "alias");
  table->setTitle("T\xFF");
  table->setStatus(nullStatus());
  table->setResizable(false);
  table->setLockFlag3(false);

  Ref<Table> back = readTable(writeXIOMessage(table.get()).bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->isA(), &Table::desc());
  EXPECT_EQ(back->getNumRows(), 2);
  EXPECT_EQ(back->getNumCols(), 2);
  EXPECT_EQ(row(*back, 0), (std::vector<std::string>{"a\xE9", "<nil>"}));
  EXPECT_EQ(row(*back, 1), (std::vector<std::string>{"<nil>", "42"}));
  EXPECT_EQ(names(*back), (std::vector<std::string>{"alias:1", "first:0", "second:1"}));
  EXPECT_STREQ(back->getTitle()->chars(), "T\xFF");
  // Compared by value, not by address as in the copy tests.
  EXPECT_TRUE(back->getStatus()->isEqual(nullStatus()));
  EXPECT_FALSE(back->isResizable());
  EXPECT_TRUE(back->isCellsChangeable());
  EXPECT_TRUE(back->getLockFlag2());
  EXPECT_FALSE(back->getLockFlag3());
  EXPECT_EQ(back->compare(*table), 0);
}

TEST(TableXIO, ReadsRowStatusesAndLockFlags) {
  Ref<ErrorStatus> error = Ref<ErrorStatus>::adopt(
      new ErrorStatus(0x40020099, true, "DATUMERR", "row failed"));
  // Two rows and one column with row statuses under tag 0x08 but no cells. Of the lock flags 0x33
  // only the low four bits count, which leaves 0x3.
  const Bytes message = join({
      {0x03, 0x16, 0x02, 0x01, 0x00, 0x33},  // lock flags 0x33: bits above 3 are ignored
      {0x05}, int32Token(2), {0x06}, int32Token(1),
      {0x08}, elementArray(13, {objectBytes(successStatus()), objectBytes(*error)}),
      {0x00},
  });
  Ref<Table> table = readTable(message);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->lockFlags(), 0x3);
  ASSERT_TRUE(table->hasRowStatus());
  EXPECT_EQ(table->getRowStatus(0)->code(), 0u);
  EXPECT_EQ(table->getRowStatus(1)->code(), 0x40020099u);
  // A row past the end answers success.
  EXPECT_EQ(table->getRowStatus(2), &successStatus());
  // Dimensions without cells: reads answer the shared NilDatum.
  EXPECT_EQ(table->getCell(1, 0), &nilDatum());
}

// Whichever dimension comes first, a negative count leaves the table 0 x 0 with no cells.
TEST(TableXIO, NegativeCountMakesAnEmptyTable) {
  // In the third message a negative column count comes first and valid counts follow; they do not
  // bring the table back to size.
  const Bytes messages[] = {
      join({{0x03, 0x16, 0x05}, int32Token(-4), {0x06}, int32Token(3), {0x00}}),
      join({{0x03, 0x16, 0x06}, int32Token(3), {0x05}, int32Token(-4), {0x00}}),
      join({{0x03, 0x16, 0x06}, int32Token(-1), {0x05}, int32Token(2), {0x06}, int32Token(3),
            {0x00}}),
  };
  for (const Bytes& message : messages) {
    Ref<Table> table = readTable(message);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->getNumRows(), 0);
    EXPECT_EQ(table->getNumCols(), 0);
    EXPECT_EQ(table->getCell(0, 0), &nilDatum());
  }
}

TEST(TableXIO, MalformedTablesRefused) {
  const Bytes five = objectBytes(*Ref<Number>::adopt(new Number(int32_t{5})));
  const Bytes text = objectBytes(*Ref<Text>::adopt(new Text("t")));
  // Writes the row count under tag 0x05 and the column count under tag 0x06.
  const auto dims = [](int32_t rows, int32_t cols) {
    return join({{0x05}, int32Token(rows), {0x06}, int32Token(cols)});
  };
  // A code of 0 stands for a message that is cut off: it gets no end byte, and only the refusal is
  // checked, not the status code.
  struct Case {
    const char* what;
    Bytes body;
    uint32_t code;
  };
  // Each body breaks one rule of the table form: cells need valid dimensions before them and
  // exactly rows x cols elements, each tag takes its own kind of value, and the product must fit.
  const Case cases[] = {
      {"negative rows with cells", join({dims(-1, 1), {0x07}, elementArray(12, {five})}),
       kBadTypeCode},
      {"fewer cells than rows x cols", join({dims(2, 1), {0x07}, elementArray(12, {five})}),
       kBadTypeCode},
      {"more cells than rows x cols",
       join({dims(1, 1), {0x07}, elementArray(12, {five, five, five})}), kBadTypeCode},
      {"cells before the dimensions",
       join({{0x07}, elementArray(12, {five, five}), dims(2, 1)}), kBadTypeCode},
      {"row-status array under the cell tag",
       join({dims(1, 1), {0x07}, elementArray(13, {objectBytes(successStatus())})}),
       kBadTypeCode},
      {"cell array under the row-status tag",
       join({dims(1, 1), {0x08}, elementArray(12, {five})}), kBadTypeCode},
      {"a value that is not a status as a row status",
       join({dims(1, 1), {0x08}, elementArray(13, {five})}), kBadTypeCode},
      {"a status as a cell",
       join({dims(1, 1), {0x07}, elementArray(12, {objectBytes(successStatus())})}),
       kBadTypeCode},
      {"a status after cells already read",
       join({dims(3, 1), {0x07}, elementArray(12, {five, text, objectBytes(successStatus())})}),
       kBadTypeCode},
      {"overflowing product", dims(65536, 65536), kBadTypeCode},
      {"product beyond the largest table", dims(INT32_MAX, 2), kBadTypeCode},
      {"a Text as the table status", join({{0x01}, text}), kBadTypeCode},
      {"a Text as the column names", join({{0x04}, text}), kBadTypeCode},
      {"a number as the title", join({{0x03}, int32Token(1)}), kBadTypeCode},
      {"unknown tag", {0x0A}, kBadAttributeCode},
      {"message ends inside the table", dims(1, 1), 0},
  };
  for (const Case& c : cases) {
    // Puts the version and the Table token in front of the body, and the end byte behind it unless
    // the case is the cut-off one.
    const Bytes message = join({{0x03, 0x16}, c.body, c.code ? Bytes{0x00} : Bytes{}});
    const XIOReadResult read = readXIOMessage(message);
    EXPECT_FALSE(read.ok) << c.what;
    if (c.code) {
      EXPECT_EQ(read.statusCode, c.code) << c.what;
    }
  }
}

TEST(TableXIO, DimensionsSentAgainDropCellsThatNoLongerFit) {
  const Bytes five = objectBytes(*Ref<Number>::adopt(new Number(int32_t{5})));
  // Sends a complete 1 x 2 table and then a new row count of 4. Two cells cannot fill 4 x 2, so
  // they are dropped and the table keeps only its new size.
  const Bytes message = join({{0x03, 0x16, 0x05}, int32Token(1), {0x06}, int32Token(2), {0x07},
                              elementArray(12, {five, five}), {0x05}, int32Token(4), {0x00}});
  Ref<Table> table = readTable(message);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->getNumRows(), 4);
  EXPECT_EQ(table->getNumCols(), 2);
  EXPECT_EQ(table->getCell(0, 0), &nilDatum());
  // The last position of the new size can be stored to, so dropping the cells leaves a usable
  // table.
  EXPECT_EQ(table->setCell(3, 1, 9), &successStatus());
  EXPECT_EQ(cellText(*table, 3, 1), "9");
}

// ---- printOn

std::string printed(const Object& object) {
  std::ostringstream out;
  // The number written before and after the object shows whether printOn leaves the stream's
  // number format as it found it.
  out << 1.5 << "|";
  object.printOn(out);
  out << "|" << 1.5;
  return out.str();
}

TEST(TablePrintOn, TwoByTwoExample) {
  Ref<Table> table = numbers({{1, 2}, {3, 4}});
  table->setTitle("T");
  // Each cell is followed by a space, the last one of a row included, and an empty line follows
  // the rows.
  EXPECT_EQ(printed(*table),
            "1.5|\nT:Table(2 rows, 2 cols):\nColumn names:\n\n1 2 \n3 4 \n\n|1.5");
}

TEST(TablePrintOn, NoCells) {
  // A sentence takes the place of the rows.
  EXPECT_EQ(printed(*newTable(0, 0)),
            "1.5|\n:Table(0 rows, 0 cols):\nColumn names:\n\nThere are no cells in this Table.\n|1.5");
}

}  // namespace

namespace {

// ---- Column information

// A 1 x 2 table of the numbers 5 and 7 whose column information is the texts "x" and "y"
// (an array of type 12), as the writer sends it.
Bytes tableWithColumnInfo() {
  // Takes over the new object, so it is released once its bytes have been made.
  const auto object = [](Datum* value) {
    Ref<Datum> owned = Ref<Datum>::adopt(value);
    return objectBytes(*owned);
  };
  return join({{0x03, 0x16, 0x02, 0x01, 0x00, 0x0F, 0x05}, int32Token(1), {0x06}, int32Token(2),
               {0x07}, elementArray(12, {object(new Number(int32_t{5})), object(new Number(int32_t{7}))}),
               {0x09}, elementArray(12, {object(new Text("x")), object(new Text("y"))}), {0x00}});
}

// The texts of a table's column information.
std::vector<std::string> columnInfo(const Table& table) {
  std::vector<std::string> texts;
  const MemArray& info = table.getColumnInfo();
  for (uint32_t i = 0; i < info.count(); ++i) {
    // The array's slots hold pointers and at() gives the address of a slot, hence the double
    // pointer.
    const Datum* element = *static_cast<Datum* const*>(info.at(i));
    // The cast holds because the tables passed in have only texts or nil as column information.
    texts.push_back(element->isNil() ? "<nil>" : static_cast<const Text*>(element)->chars());
  }
  return texts;
}

TEST(TableColumnInfo, CrossesAnXIOWriteAndReadUnchanged) {
  const Bytes message = tableWithColumnInfo();
  Ref<Table> table = readTable(message);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->hasColumnInfo());
  EXPECT_EQ(columnInfo(*table), (std::vector<std::string>{"x", "y"}));
  // Byte for byte the same, so neither reading nor writing alters the information.
  EXPECT_EQ(writeXIOMessage(table.get()).bytes, message);
  // Copies leave with it too (once the source is gone, since a value held twice is written as
  // a shared object).
  Ref<Table> copy = Ref<Table>::adopt(new Table(static_cast<const AbsTable&>(*table)));
  // Assigning the new table drops the first one, so the copy is left as the only holder of its
  // values.
  table = readTable(message);
  Ref<Object> shallow = Ref<Object>::adopt(table->shallowCopy());
  // Releases the source of the shallow copy for the same reason.
  table = Ref<Table>();
  EXPECT_EQ(writeXIOMessage(copy.get()).bytes, message);
  EXPECT_EQ(writeXIOMessage(shallow.get()).bytes, message);
}

TEST(TableColumnInfo, FollowsItsColumns) {
  Ref<Table> table = readTable(tableWithColumnInfo());
  ASSERT_TRUE(table);
  // Two columns go in before column 1: x stays, two nil entries appear and y moves to column 3.
  ASSERT_EQ(table->insertColumns(1, 2), &successStatus());
  EXPECT_EQ(columnInfo(*table), (std::vector<std::string>{"x", "<nil>", "<nil>", "y"}));
  // Two columns from column 2 on, so the new table has nil and y.
  Ref<Table> columns = Ref<Table>::adopt(table->getColumns(2, 2));
  EXPECT_EQ(columnInfo(*columns), (std::vector<std::string>{"<nil>", "y"}));
  ASSERT_EQ(table->deleteColumns(0, 2), &successStatus());
  EXPECT_EQ(columnInfo(*table), (std::vector<std::string>{"<nil>", "y"}));
  // The arguments are the source, its column and the column to set here: the y of column 1 goes to
  // column 0.
  ASSERT_EQ(table->setColumnInfo(*columns, 1, 0), &successStatus());
  EXPECT_EQ(columnInfo(*table), (std::vector<std::string>{"y", "y"}));
  // Dropping column 1 drops its information with it.
  ASSERT_EQ(table->resize(1, 1), &successStatus());
  EXPECT_EQ(columnInfo(*table), (std::vector<std::string>{"y"}));

  // Into a table that had none, the element kind comes with the copy.
  Ref<Table> plain = newTable(1, 2);
  EXPECT_FALSE(plain->hasColumnInfo());
  // Column 0 gets a nil entry, since only column 1 was given one.
  ASSERT_EQ(plain->setColumnInfo(*table, 0, 1), &successStatus());
  EXPECT_EQ(columnInfo(*plain), (std::vector<std::string>{"<nil>", "y"}));
  ASSERT_EQ(plain->setColumns(*columns, 0, 1), &successStatus());
  EXPECT_EQ(columnInfo(*plain), (std::vector<std::string>{"<nil>", "y"}));
}

TEST(TableColumnInfo, RefusedPositions) {
  Ref<Table> table = readTable(tableWithColumnInfo());
  ASSERT_TRUE(table);
  Ref<Table> plain = newTable(1, 2);
  // The target has columns 0 and 1, so 2 lies just past the end; the next two calls try a negative
  // target and a source column past the end.
  EXPECT_EQ(plain->setColumnInfo(*table, 0, 2), &indexOutOfBoundsStatus());
  EXPECT_EQ(plain->setColumnInfo(*table, 0, -1), &indexOutOfBoundsStatus());
  EXPECT_EQ(plain->setColumnInfo(*table, 2, 0), &indexOutOfBoundsStatus());
  // A source without column information has no position to copy from, even for a column it does
  // have.
  EXPECT_EQ(table->setColumnInfo(*plain, 0, 0), &indexOutOfBoundsStatus());
  // The refused calls did not start any column information in the target.
  EXPECT_FALSE(plain->hasColumnInfo());
  // An empty array sent under the tag leaves the table without column information.
  const Bytes message = join({{0x03, 0x16, 0x09}, elementArray(12, {}), {0x00}});
  Ref<Table> none = readTable(message);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->hasColumnInfo());
}

TEST(TableColumnInfo, PrintOnListsOneLinePerColumn) {
  Ref<Table> table = readTable(tableWithColumnInfo());
  ASSERT_TRUE(table);
  EXPECT_NE(printed(*table).find("Column names:\n\nColumn Information:\n\n\n"), std::string::npos)
      << printed(*table);
}

// ---- Construction with a title, nested copies and deep copies

TEST(TableConstruction, WithATitle) {
  Ref<Text> title = Ref<Text>::adopt(new Text("T"));
  Ref<Table> empty = Ref<Table>::adopt(new Table(title.get()));
  Ref<Table> sized = Ref<Table>::adopt(new Table(title.get(), 2, 3));
  EXPECT_EQ(empty->getTitle(), title.get());
  EXPECT_EQ(empty->getNumRows(), 0);
  EXPECT_EQ(sized->getTitle(), title.get());
  EXPECT_EQ(sized->getNumRows(), 2);
  EXPECT_EQ(sized->getNumCols(), 3);
  // The test's own reference and one from each of the two tables.
  EXPECT_EQ(title->refCount(), 3);
  // The cast selects the constructor that takes a title; a null one reads back as the shared empty
  // text.
  Ref<Table> untitled = Ref<Table>::adopt(new Table(static_cast<Text*>(nullptr), 1, 1));
  EXPECT_EQ(untitled->getTitle(), &emptyText());
  Ref<Table> refused = Ref<Table>::adopt(new Table(title.get(), -1, 3));
  EXPECT_EQ(refused->getStatus(), &tableResizeFailedStatus());
}

TEST(TableCopies, CopyNestedSharesPlainCellsAndCopiesTables) {
  Ref<Table> innermost = numbers({{1}});
  Ref<Table> nested = numbers({{2, 3}});
  // Row 1 is one past the end, and storing there grows the nested table from 1 x 2 to 2 x 2.
  nested->setCell(1, 0, innermost.get());
  Ref<Table> table = texts({"a", "b"});
  // Column 1 is new as well, so the outer table becomes 2 x 2.
  table->setCell(0, 1, nested.get());
  table->setColumnName(0, "name");
  table->setTitle("T");
  table->setRowStatus(1, &nullStatus());
  table->setStatus(nullStatus());

  Ref<Table> copy = Ref<Table>::adopt(table->copyNested(nullptr));
  ASSERT_TRUE(copy);
  // The table's own status is not copied, while the row status checked further down is.
  EXPECT_EQ(copy->getStatus(), &successStatus());
  EXPECT_EQ(copy->getNumRows(), 2);
  EXPECT_EQ(copy->getNumCols(), 2);
  // Plain cells are shared: the copy points to the same text.
  EXPECT_EQ(copy->getCell(0, 0), table->getCell(0, 0));
  EXPECT_EQ(copy->getCell(1, 0), table->getCell(1, 0));
  EXPECT_EQ(&copy->getColumnNames(), &table->getColumnNames());
  EXPECT_EQ(copy->getTitle(), table->getTitle());
  EXPECT_EQ(copy->getRowStatus(1), &nullStatus());

  const auto* copiedNested = static_cast<const Table*>(copy->getCell(0, 1));
  ASSERT_TRUE(copiedNested->isKindOf(AbsTable::desc()));
  // The nested table is a new object, but its number cell is still the source's.
  EXPECT_NE(copiedNested, nested.get());
  EXPECT_EQ(copiedNested->getCell(0, 1), nested->getCell(0, 1));
  const Datum* copiedInnermost = copiedNested->getCell(1, 0);
  // The copying goes on below the first level: the table inside the nested table is new too, with
  // equal contents.
  EXPECT_NE(copiedInnermost, innermost.get());
  EXPECT_TRUE(copiedInnermost->isKindOf(AbsTable::desc()));
  EXPECT_EQ(copiedInnermost->compare(*innermost), 0);
  // Held by the copy's cell alone, so no reference is left over from copying.
  EXPECT_EQ(copiedNested->refCount(), 1);
}

// A table class of its own that copies its nested form its own way.
class CopyCountingTable : public Table {
 public:
  using Table::Table;
  // A descriptor of its own, derived from Table's and built on the first call.
  static const DatumClass& desc() {
    static DatumClass descriptor("CopyCountingTable", {&Table::desc()},
                                 {.instanceSize = sizeof(CopyCountingTable)});
    return descriptor;
  }
  // Without this override the object would report itself as a plain Table and the outer copy would
  // not call its copyNested.
  const Class* isA() const override { return &desc(); }
  Table* copyNested(void* context) const override {
    ++copies;
    return Table::copyNested(context);
  }
  // Mutable because copyNested is const and still has to count.
  mutable int32_t copies = 0;
};

// Only a plain Table's nested tables are copied by the outer copy's own walk; a table of another
// class, a Table's subclass included, copies itself.
TEST(TableCopies, CopyNestedLeavesASubclassItsOwnCopy) {
  Ref<CopyCountingTable> nested = Ref<CopyCountingTable>::adopt(new CopyCountingTable(1, 1));
  Ref<Table> table = newTable(1, 1);
  table->setCell(0, 0, nested.get());
  Ref<Table> copy = Ref<Table>::adopt(table->copyNested(nullptr));
  ASSERT_TRUE(copy);
  // Exactly one call: the outer copy asked the nested table to copy itself.
  EXPECT_EQ(nested->copies, 1);
  EXPECT_NE(copy->getCell(0, 0), nested.get());
}

// A message can send one table into both cells of the next, level after level. Copied one path
// at a time, these 64 levels would make 2^64 tables; each distinct table is copied once, and
// the copy shares its tables as the source does.
TEST(TableCopies, CopyNestedCopiesEachSharedTableOnce) {
  constexpr int kLevels = 64;
  // The innermost table, the only one holding a number; the loop wraps it 64 times, which makes 65
  // distinct tables.
  Ref<Table> top = numbers({{7}});
  for (int level = 0; level < kLevels; ++level) {
    Ref<Table> next = newTable(1, 2);
    next->setCell(0, 0, top.get());
    next->setCell(0, 1, top.get());
    // The new outer table's cells keep the previous one alive after this assignment.
    top = next;
  }
  Ref<Table> copy = Ref<Table>::adopt(top->copyNested(nullptr));
  ASSERT_TRUE(copy);
  const AbsTable* source = top.get();
  const AbsTable* copied = copy.get();
  // Goes down source and copy in step through cell (0, 0), so each level is visited once and not
  // once per path.
  for (int level = 0; level < kLevels; ++level) {
    SCOPED_TRACE(level);
    ASSERT_NE(copied, source);
    const Datum* inner = copied->getCell(0, 0);
    ASSERT_TRUE(inner->isKindOf(AbsTable::desc()));
    // Both cells lead to one copied table, as in the source.
    EXPECT_EQ(copied->getCell(0, 1), inner);
    EXPECT_EQ(inner->refCount(), 2) << "held by the two cells of its copied parent only";
    source = static_cast<const AbsTable*>(source->getCell(0, 0));
    copied = static_cast<const AbsTable*>(inner);
  }
  EXPECT_NE(copied, source);
  // After 64 steps both pointers stand at the innermost tables, whose cell is a number and so is
  // shared.
  EXPECT_EQ(copied->getCell(0, 0), source->getCell(0, 0)) << "the number is shared";
}

TEST(TableCopies, DeepCopyOwnsItsNames) {
  Ref<Table> table = texts({"a"});
  table->setColumnName(0, "name");
  Ref<Table> copy = Ref<Table>::adopt(static_cast<Table*>(table->deepCopy()));
  ASSERT_TRUE(copy);
  // The names are duplicated here, where the copy through the interface shares the collection.
  EXPECT_NE(&copy->getColumnNames(), &table->getColumnNames());
  EXPECT_EQ(names(*copy), names(*table));
  // The text cell is still shared, so even the deep copy does not duplicate plain values.
  EXPECT_EQ(copy->getCell(0, 0), table->getCell(0, 0));
  // The source is the only holder of its names; the copy took no reference to them.
  EXPECT_EQ(table->getColumnNames().refCount(), 1);
}

TEST(TableClass, DescriptorsCarryTheirMembersAndClassSets) {
  EXPECT_EQ(Table::desc().members(),
            (std::vector<const Class*>{&NameCltn::desc(), &Text::desc()}));
  // The casts give the braced list one element type, which the loop needs.
  for (const Class* c : {static_cast<const Class*>(&AbsTable::desc()),
                         static_cast<const Class*>(&Table::desc()),
                         static_cast<const Class*>(&IndexedTable::desc())}) {
    // Stops the test before the next line would follow a null pointer, and names the class at
    // fault.
    ASSERT_NE(c->classSet(), nullptr) << c->name();
    EXPECT_EQ(c->classSet()->capacity(), 16u);
  }
}

}  // namespace
