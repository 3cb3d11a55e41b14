// Select lists on a scripted cursor: the words of the statement's first cell kept when they are
// saved lists, once each and ignoring case, the quoted table name in the statement, and the
// listing rows made for each kept list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "catalogtest.h"

using namespace catalogtest;

namespace {

class SelectLists : public testing::Test {
 protected:
  SelectLists()
      : syntax_(tableOf("\"TableSLists\", \"SELECT zv_table_slists(?)\";")),
        dict_(syntax_.get(), nullptr, 0),
        saved_(Ref<IndexedTable>::adopt(new IndexedTable(3, 1, 0, 10, true))),
        selectLists_(Ref<IndexedTable>::adopt(new IndexedTable(20, 2, 0, 10, true))) {
    for (int32_t row = 0; const char* name : {"L1", "L2", "l3"})
      Ref<Status>::adopt(saved_->setCell(row++, 0, name));
  }

  // The names recorded for the table, or "none" when nothing was recorded.
  std::vector<std::string> namesFor(const char* table, Datum* firstCell, bool noRow = false) {
    cursor_.fetchedRows = Ref<Table>::adopt(new Table(noRow ? 0 : 1, 1));
    if (!noRow) Ref<Status>::adopt(cursor_.fetchedRows->setCell(0, 0, firstCell));
    const int32_t before = used_;
    Ref<Status> status = Ref<Status>::adopt(
        dict_._findSelectLists(selectLists_.get(), saved_.get(), text(table).get(), &used_, &cursor_));
    EXPECT_EQ(codeOf(status.get()), 0u);
    if (used_ == before) return {"none"};
    const auto& names = static_cast<const AbsTable&>(*selectLists_->getCell(used_ - 1, 1));
    std::vector<std::string> out;
    for (int32_t row = 0; row < names.getNumRows(); ++row) out.push_back(cellText(names, row, 0));
    return out;
  }

  Ref<Table> syntax_;
  QdODBCDict dict_;
  Ref<IndexedTable> saved_;
  Ref<IndexedTable> selectLists_;
  int32_t used_ = 0;
  ScriptedCursor cursor_;
};

TEST_F(SelectLists, WordsThatAreSavedListsAreKeptOnceFromTheEnd) {
  struct Case {
    const char* cell;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"  L1    L2  ", {"L2", "L1"}},
      {"L1 L1", {"L1"}},
      {"L3 l3 L9", {"l3"}},  // L3 is no saved list; L9 neither
      {"L2 l2", {"l2"}},     // from the end: l2 finds L2 ignoring case, then L2 is no new name
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    auto cell = text(c.cell);
    EXPECT_EQ(namesFor("ORDERS", cell.get()), c.names);
  }
  EXPECT_EQ(namesFor("ORDERS", nullptr), std::vector<std::string>{});
  EXPECT_EQ(namesFor("ORDERS", nullptr, true), std::vector<std::string>{"none"});
  EXPECT_EQ(cursor_.executedKind, 15);
  EXPECT_EQ(cursor_.fetchLimit, -1);
}

TEST_F(SelectLists, TableNameIsQuotedWithItsQuotesDoubled) {
  auto cell = text("L1");
  namesFor("OR\"DERS", cell.get());
  EXPECT_EQ(cursor_.executedText, "SELECT zv_table_slists(\"OR\"\"DERS\")");
  EXPECT_EQ(cellText(*selectLists_, 0, 0), "OR\"DERS");
}

// Each kept list gives a row named after the source row (or the base table), with the source
// row's schema and the list as third name.
TEST_F(SelectLists, RowsForEachListOfTheSourceRow) {
  auto cell = text("L1 L2");
  ASSERT_EQ(namesFor("ORDERS", cell.get()), (std::vector<std::string>{"L2", "L1"}));
  auto listing = Ref<Table>::adopt(new Table(1, 7));
  Ref<Status>::adopt(listing->setCell(0, 0, "S"));
  int32_t next = 1;
  auto base = text("ORDERS"), type = text("TABLE"), second = text("LINES"), row = text("ORDERS_LINES");
  Ref<Status> status = Ref<Status>::adopt(dict_._addSelectListRows(
      listing.get(), selectLists_.get(), base.get(), type.get(), second.get(), row.get(), 0, &next, 0));
  EXPECT_EQ(codeOf(status.get()), 0u);
  ASSERT_EQ(next, 3);
  auto rowOf = [&](int32_t r) {
    std::string out;
    for (int32_t col = 0; col < 7; ++col) out += cellText(*listing, r, col) + "|";
    return out;
  };
  EXPECT_EQ(rowOf(1), "S|ORDERS_LINES_L2|ORDERS|LINES|L2|TABLE|7|");
  EXPECT_EQ(rowOf(2), "S|ORDERS_LINES_L1|ORDERS|LINES|L1|TABLE|7|");
  status = Ref<Status>::adopt(dict_._addSelectListRows(listing.get(), selectLists_.get(), base.get(),
                                                       type.get(), &emptyText(), nullptr, 0, &next, 0));
  EXPECT_EQ(rowOf(3), "S|ORDERS_L2|ORDERS||L2|TABLE|7|");
}

}  // namespace
