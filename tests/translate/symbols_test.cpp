// The symbol table over the fixture account's column maps: scopes and shadowing, ambiguity,
// the undefined-table and nonexistent-column positions, aliases, the level-0 snapshot, growth
// past the starting rows and the star lists.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "translate/qdsymtbl.h"
#include "translatefixture.h"

namespace translatetest {
namespace {

class SymbolTableTest : public TranslateFixture {
 protected:
  void SetUp() override {
    TranslateFixture::SetUp();
    if (HasFatalFailure()) return;
    Status* made = nullptr;
    symbols_ = Ref<QdSymbolTable>::adopt(new QdSymbolTable(&dict(), &made));
    ASSERT_EQ(made, nullptr);
  }

  // A token text at line 1 and the given column, kept until the test ends.
  Text* token(const std::string& s, int32_t column = 1) {
    auto* t = new TokenText(16, 16, 1, column, 1, '\0', false);
    t->Text::append(s.c_str());
    kept_.push_back(Ref<Object>::adopt(t));
    return t;
  }

  // Adds a table of the fixture account as written (with a correlation name when given).
  Ref<Status> tryAdd(const char* table, const char* correlation = nullptr) {
    bool found = false;
    Text *schema = nullptr, *name1 = nullptr, *name2 = nullptr, *name3 = nullptr;
    IndexedTable *columns = nullptr, *indexes = nullptr;
    Ref<Status> looked = Ref<Status>::adopt(
        dict().findTable(nullptr, token(table), false, false, &found, &schema, nullptr, &name1,
                         &name2, &name3, nullptr, nullptr, &columns, &indexes));
    EXPECT_TRUE(found) << table;
    for (Object* o : std::initializer_list<Object*>{schema, name1, name2, name3, columns, indexes})
      if (o) kept_.push_back(Ref<Object>::adopt(o));
    ODBCTableName written{nullptr, token(correlation ? correlation : table)};
    QdTableName names{nullptr, correlation ? written.tbl : name1, nullptr, nullptr, columns};
    return Ref<Status>::adopt(symbols_->addTable(written, names));
  }
  void add(const char* table, const char* correlation = nullptr) {
    expectNone(tryAdd(table, correlation).leak());
  }

  static void expectNone(Status* s) {
    EXPECT_EQ(s, nullptr) << (s ? s->message() : "");
    if (s) s->release();
  }

  struct Resolved {
    Ref<Status> status;
    bool isAlias = false;
    std::string table;
    std::string column;
  };
  Resolved resolve(const char* qualifier, const char* column, bool notFoundOk = false,
                   bool searchAliases = false, bool inCursorSpec = false) {
    Resolved r;
    ODBCTableName q{nullptr, qualifier ? token(qualifier, 3) : nullptr};
    QdTableName found;
    Text* qdCol = nullptr;
    Text* col = token(column, 9);
    r.status = Ref<Status>::adopt(
        symbols_->resolveColumn(q, col, static_cast<TokenText*>(col)->position(), notFoundOk,
                                searchAliases, inCursorSpec, false, r.isAlias, found, qdCol));
    if (!r.status) {
      r.table = found.table ? found.table->chars() : "";
      r.column = qdCol ? qdCol->chars() : "";
      for (Text* t : {found.qual, found.table, found.name2, found.name3, qdCol})
        if (t) t->release();
    }
    return r;
  }

  static std::string names(Table* t) {
    std::string out;
    for (int32_t row = 0; t && row < t->getNumRows(); ++row)
      out += std::string(row ? "," : "") + static_cast<Text*>(t->getCell(row, 0))->chars();
    return out;
  }

  Ref<QdSymbolTable> symbols_;
  std::vector<Ref<Object>> kept_;
};

TEST_F(SymbolTableTest, ResolvesInnermostFirstAndReportsAmbiguityWithinALevel) {
  add("ORDERS");
  add("CUSTOMERS");
  Resolved both = resolve(nullptr, "ID");
  ASSERT_TRUE(both.status);
  EXPECT_EQ(both.status->code(), QdSymbolTable::kAmbiguousColumn);
  EXPECT_STREQ(both.status->message(),
               "Line 1, column 9 (around \"ID\"): SQL statement contained ambiguous column "
               "reference.");
  EXPECT_EQ(resolve(nullptr, "NOTE").table, "ORDERS");

  expectNone(symbols_->pushScope());
  add("PRODUCTS");
  Resolved inner = resolve(nullptr, "ID");
  EXPECT_FALSE(inner.status) << inner.status->message();
  EXPECT_EQ(inner.table, "PRODUCTS");
  // A correlated reference: found only outside.
  EXPECT_EQ(resolve(nullptr, "CUSTOMER_ID").table, "ORDERS");
  EXPECT_EQ(resolve("CUSTOMERS", "NAME").table, "CUSTOMERS");
}

// The database reads names ignoring case: a name that differs from a visible one only in case
// is refused where it is added, in its own level and below; an equal name hides the outer one.
TEST_F(SymbolTableTest, ANameThatDiffersFromAVisibleOneOnlyInCaseIsAmbiguous) {
  add("ORDERS", "a");
  Ref<Status> sameLevel = tryAdd("CUSTOMERS", "A");
  ASSERT_TRUE(sameLevel);
  EXPECT_EQ(sameLevel->code(), QdSymbolTable::kAmbiguousColumn);
  EXPECT_STREQ(sameLevel->message(),
               "Line 1, column 1 (around \"A\"): SQL statement contained ambiguous column "
               "reference.");
  expectNone(symbols_->pushScope());
  add("CUSTOMERS", "a");
  EXPECT_EQ(resolve("a", "NAME").table, "a");
  Ref<Status> inner = tryAdd("PRODUCTS", "A");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->code(), QdSymbolTable::kAmbiguousColumn);
  // Outside a closed level its names are no longer visible.
  expectNone(symbols_->popScope());
  expectNone(symbols_->pushScope());
  add("PRODUCTS", "aa");
  EXPECT_EQ(tryAdd("PRODUCTS", "A")->code(), QdSymbolTable::kAmbiguousColumn);
  expectNone(symbols_->popScope());
  expectNone(symbols_->popScope());
  add("PRODUCTS", "A");
}

TEST_F(SymbolTableTest, BlamesTheTableWhenNoneIsNamedElseTheColumn) {
  add("ORDERS", "o");
  const struct {
    const char* qualifier;
    const char* column;
    uint32_t code;
    const char* around;
  } cases[] = {
      {"t", "ID", QdSymbolTable::kUndefinedTable, "Line 1, column 3 (around \"t\")"},
      {"ORDERS", "ID", QdSymbolTable::kUndefinedTable, "Line 1, column 3 (around \"ORDERS\")"},
      {"o", "NOPE", QdSymbolTable::kNonexistentColumn, "Line 1, column 9 (around \"NOPE\")"},
      {nullptr, "NOPE", QdSymbolTable::kNonexistentColumn, "Line 1, column 9 (around \"NOPE\")"},
      {"O", "ID", QdSymbolTable::kUndefinedTable, "Line 1, column 3 (around \"O\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.qualifier ? c.qualifier : "-") + "." + c.column);
    Resolved r = resolve(c.qualifier, c.column);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.status->code(), c.code);
    EXPECT_EQ(std::string(r.status->message()).rfind(c.around, 0), 0u) << r.status->message();
  }
  Resolved written = resolve("x", "ANY", true);
  EXPECT_FALSE(written.status);
  EXPECT_EQ(written.table, "x");
  EXPECT_EQ(written.column, "ANY");
  EXPECT_EQ(resolve("o", "ID").table, "o");
}

TEST_F(SymbolTableTest, AliasesOnlyForBareNamesAndTheSnapshotServesOrderBy) {
  add("ORDERS");
  expectNone(symbols_->addAlias(token("NOTE")));
  Resolved alias = resolve(nullptr, "NOTE", false, true);
  EXPECT_FALSE(alias.status);
  EXPECT_TRUE(alias.isAlias);
  EXPECT_EQ(alias.table, "");
  EXPECT_FALSE(resolve("ORDERS", "NOTE", false, true).isAlias);
  expectNone(symbols_->addAlias(token("NOTE")));
  EXPECT_EQ(resolve(nullptr, "NOTE", false, true).status->code(), QdSymbolTable::kAmbiguousColumn);

  expectNone(symbols_->popScope());
  EXPECT_TRUE(symbols_->snapshotTaken());
  // A second query at level 0 (a UNION's) leaves the snapshot alone.
  add("PRODUCTS");
  expectNone(symbols_->popScope());
  EXPECT_EQ(resolve(nullptr, "CUSTOMER_ID", false, true, true).table, "ORDERS");
  EXPECT_EQ(resolve(nullptr, "TITLE", false, true, true).status->code(),
            QdSymbolTable::kNonexistentColumn);
  expectNone(symbols_->popScope());  // nothing open: no change
  expectNone(symbols_->clear());
  EXPECT_FALSE(symbols_->snapshotTaken());
  EXPECT_EQ(symbols_->top(), -1);
}

// The snapshot's tables go on serving later statements: whatever level 0 held in an earlier
// statement is seen neither in a later level 0 nor in a later snapshot, and a copy of the symbol
// table keeps the snapshot it was made with.
TEST_F(SymbolTableTest, LaterStatementsSeeNothingOfAnEarlierSnapshot) {
  add("ORDERS");
  expectNone(symbols_->addAlias(token("X")));
  expectNone(symbols_->popScope());
  add("PRODUCTS");
  EXPECT_EQ(resolve(nullptr, "CUSTOMER_ID").status->code(), QdSymbolTable::kNonexistentColumn);
  expectNone(symbols_->clear());

  for (int statement = 0; statement < 2; ++statement) {
    SCOPED_TRACE(statement);
    add("CUSTOMERS");
    expectNone(symbols_->popScope());
    // Rows past the counts hold nothing, in the snapshot and in level 0 alike.
    std::ostringstream printed;
    symbols_->printOn(printed);
    EXPECT_EQ(printed.str().find("ORDERS"), std::string::npos) << printed.str();
    EXPECT_EQ(resolve(nullptr, "NAME", false, true, true).table, "CUSTOMERS");
    EXPECT_EQ(resolve(nullptr, "CUSTOMER_ID", false, true, true).status->code(),
              QdSymbolTable::kNonexistentColumn);
    EXPECT_EQ(resolve(nullptr, "X", false, true, true).status->code(),
              QdSymbolTable::kNonexistentColumn);
    add("PRODUCTS");
    EXPECT_EQ(resolve(nullptr, "NAME").status->code(), QdSymbolTable::kNonexistentColumn);
    expectNone(symbols_->clear());
  }

  add("ORDERS");
  expectNone(symbols_->popScope());
  auto copy = Ref<QdSymbolTable>::adopt(static_cast<QdSymbolTable*>(symbols_->shallowCopy()));
  ASSERT_TRUE(copy);
  expectNone(symbols_->clear());
  QdTableName found;
  Text* qdCol = nullptr;
  bool isAlias = false;
  Text* column = token("CUSTOMER_ID");
  expectNone(copy->resolveColumn({}, column, static_cast<TokenText*>(column)->position(), false,
                                 true, true, false, isAlias, found, qdCol));
  EXPECT_STREQ(found.table ? found.table->chars() : "", "ORDERS");
  for (Text* t : {found.qual, found.table, found.name2, found.name3, qdCol})
    if (t) t->release();
}

TEST_F(SymbolTableTest, GrowsPastSixteenLevelsTablesAndAliases) {
  for (int level = 0; level < 20; ++level) expectNone(symbols_->pushScope());
  for (int i = 0; i < 18; ++i) add("CUSTOMERS", ("c" + std::to_string(i)).c_str());
  for (int i = 0; i < 18; ++i) expectNone(symbols_->addAlias(token("a" + std::to_string(i))));
  EXPECT_EQ(symbols_->top(), 19);
  EXPECT_EQ(resolve("c17", "NAME").table, "c17");
  EXPECT_TRUE(resolve(nullptr, "a17", false, true).isAlias);
  expectNone(symbols_->clear());
  // The levels' storage is reused, emptied.
  expectNone(symbols_->pushScope());
  EXPECT_EQ(resolve(nullptr, "NAME").status->code(), QdSymbolTable::kNonexistentColumn);
}

TEST_F(SymbolTableTest, StarListsGoTableByTableInColumnOrder) {
  add("ORDERS");
  add("CUSTOMERS", "c");
  Table* all = nullptr;
  expectNone(symbols_->columnsOfScope(&all));
  EXPECT_EQ(names(all), "ID,CUSTOMER_ID,NOTE,ID,NAME");
  if (all) all->release();
  Table* some = nullptr;
  ODBCTableName c{nullptr, token("c")};
  expectNone(symbols_->columnsOfTable(c, &some));
  EXPECT_EQ(names(some), "ID,NAME");
  if (some) some->release();
  ODBCTableName none{nullptr, token("CUSTOMERS")};
  Table* nothing = reinterpret_cast<Table*>(1);
  expectNone(symbols_->columnsOfTable(none, &nothing));
  EXPECT_EQ(nothing, nullptr);
}

}  // namespace
}  // namespace translatetest
