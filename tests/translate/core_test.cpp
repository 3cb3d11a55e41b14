// The translator core on the fixture account without the grammar: table references with the
// cookie, the capability rules, deferred refusals and generated correlation names; the reference
// walk; the output step with its information table and the cap; walks over deep and shared trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokentext.h"
#include "table/indexedtable.h"
#include "table/table.h"
#include "translate/odbcqd.h"
#include "translatefixture.h"
#include "value/nildatum.h"
#include "value/text.h"

namespace translatetest {
namespace {

// The parser's protected per-statement fields, for the tests that drive it without a grammar.
class OpenParser : public QdODBCParser {
 public:
  using QdODBCParser::correlationCount;
  using QdODBCParser::deferredStatus;
  using QdODBCParser::parameterCount;
  using QdODBCParser::QdODBCParser;
};

class CoreTest : public TranslateFixture {
 protected:
  void SetUp() override {
    TranslateFixture::SetUp();
    if (HasFatalFailure()) return;
    statement_ = Ref<Text>::adopt(new Text("SELECT 1"));
    parser_ = std::make_unique<OpenParser>(0, statement_.get(), &capsule(), &dict(), 0, false);
    ASSERT_EQ(parser_->status(), nullptr);
  }
  // Names such as T-ZVCORL break the identifier rule unless name mapping is off.
  void withoutNameMapping() {
    parser_.reset();
    reconnect(false, false);
    parser_ = std::make_unique<OpenParser>(0, statement_.get(), &capsule(), &dict(), 0, false);
  }
  void restart(uint32_t options = 0) {
    parser_->reset(statement_.get(), &capsule(), &dict(), options, false);
  }

  // A token text recorded in the parser's pool.
  Text* token(const std::string& s, int32_t column) {
    auto* t = new TokenText(16, 16, 1, column, 1, '\0', false);
    t->Text::append(s.c_str());
    return static_cast<Text*>(parser_->record(t));
  }
  Elem* nameNode(const std::string& s, int32_t column) {
    Elem* e = nullptr;
    EXPECT_TRUE(parser_->identifierElem(e, 0, nullptr, 1, token(s, column), nullptr, nullptr,
                                        nullptr, nullptr));
    return e;
  }
  // "T" or "S.T" as the name bodies build it.
  TreeNode* tableName(const std::string& qualifier, const std::string& table) {
    if (qualifier.empty()) return nameNode(table, 10);
    Elem* e = nullptr;
    EXPECT_TRUE(
        parser_->qualifiedName(e, 0, nullptr, 1, nameNode(qualifier, 10), nameNode(table, 12)));
    return e;
  }
  std::string render(TreeNode* node) {
    auto out = Ref<Text>::adopt(new Text(uint32_t{64}));
    EXPECT_TRUE(parser_->renderCapped(node, out.get()));
    return out->chars();
  }
  struct Reference {
    bool ok;
    ODBCTableName written;
    QdTableName names;
    Elem* node = nullptr;
  };
  Reference reference(const std::string& qualifier, const std::string& table, bool searchOwnSchema,
                      bool mayBeAbsent, bool correlation, int32_t mode = QdODBCParser::kRead) {
    Reference r;
    r.ok = parser_->resolveTableReference(tableName(qualifier, table), searchOwnSchema, mayBeAbsent,
                                          false, correlation, mode, r.written, r.names, r.node);
    return r;
  }
  std::string kept() const { return parser_->status() ? parser_->status()->message() : ""; }

  Ref<Text> statement_;
  std::unique_ptr<OpenParser> parser_;
};

TEST_F(CoreTest, RefusesOnlyTheCorrelationCookieWithDigits) {
  const struct {
    const char* table;
    bool refused;
  } cases[] = {{"T-ZVCORL12", true},
               {"T-ZVCORL", false},
               {"T-ZVCORL1X", false},
               {"ZVCORL1", false},
               {"S-T-ZVCORL0", true},
               {"T--ZVCORL5", true},
               {"T-ZVCOR", false},
               {"T-", false},
               // The database reads names ignoring case, so the cookie is refused in any case.
               {"t-zvcorl3", true},
               {"S-T-ZvCoRl0", true}};
  withoutNameMapping();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    restart();
    Reference r = reference("", c.table, false, true, false);
    ASSERT_EQ(r.ok, !c.refused) << kept();
    if (!c.refused) continue;
    EXPECT_EQ(parser_->status()->code(), QdODBCParser::kCorrelationCookie);
    EXPECT_EQ(kept(), std::string("Line 1, column 10 (around \"") + c.table +
                          "\"): Table name or correlation name conflicts with Qd/ODBC's "
                          "correlation name cookie <ZVCORL>, so cannot be used.");
  }
}

TEST_F(CoreTest, WritesDatabaseNamesWithGeneratedCorrelationNamesCountedPerStatement) {
  Reference orders = reference("", "ORDERS", false, false, true);
  ASSERT_TRUE(orders.ok) << kept();
  // A name keeps its leading blank: it always follows a keyword.
  EXPECT_EQ(render(orders.node), " \"ORDERS\" \"ORDERS-ZVCORL0\"");
  EXPECT_STREQ(orders.names.table->chars(), "ORDERS-ZVCORL0");
  EXPECT_EQ(orders.names.qual, nullptr);
  Reference regions = reference("SALES", "REGIONS", false, false, true);
  ASSERT_TRUE(regions.ok) << kept();
  EXPECT_EQ(render(regions.node), " \"SALES\".\"REGIONS\" \"SALES-REGIONS-ZVCORL1\"");

  restart();
  Reference again = reference("", "CUSTOMERS", false, false, true);
  ASSERT_TRUE(again.ok) << kept();
  EXPECT_EQ(render(again.node), " \"CUSTOMERS\" \"CUSTOMERS-ZVCORL0\"");
}

// A table still to be made goes into the schema's database name, whatever the client calls the
// schema; the own schema is not written, as for a table that exists.
TEST_F(CoreTest, ANewTableIsWrittenInTheSchemasDatabaseNameUnderItsOwnName) {
  Ref<Status>::adopt(dict()._loadDictionary(nullptr));
  IndexedTable& schemas = *dict().schemaMap();
  const int32_t sales = schemas.find(*catalogtest::text("SALES"));
  ASSERT_GE(sales, 0);
  // The ODBC name a collision suffix gives.
  Ref<Status>::adopt(schemas.setCell(sales, 0, "SALES_1"));
  schemas.dropIndex();
  const struct {
    const char* qualifier;
    const char* table;
    const char* written;
  } cases[] = {{"SALES_1", "NewT", " \"SALES\".\"NewT\""},
               {"FIXTURE", "NEWT", " \"NEWT\""},
               {"NOSUCH", "NEWT", " \"NOSUCH\".\"NEWT\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qualifier);
    restart();
    Reference r = reference(c.qualifier, c.table, true, true, false, QdODBCParser::kWrite);
    ASSERT_TRUE(r.ok) << kept();
    EXPECT_EQ(render(r.node), c.written);
  }
}

TEST_F(CoreTest, RestrictedCapabilityRefusesQualifiersOfTheOwnSchemaAndSelectLists) {
  restart(ODBCParser::kRestrictedCapability);
  EXPECT_FALSE(reference("SALES", "REGIONS", true, false, false, QdODBCParser::kWrite).ok);
  EXPECT_EQ(parser_->status()->code(), QdODBCParser::kNotCapable);
  EXPECT_EQ(kept().rfind("Line 1, column 10 (around \"SALES\")", 0), 0u) << kept();
  restart(ODBCParser::kRestrictedCapability);
  EXPECT_TRUE(reference("SALES", "REGIONS", false, false, false).ok) << kept();
}

TEST_F(CoreTest, AccessRefusalsWaitForThePreparationAndTheFirstOneStays) {
  // PRODUCTS may be read but not written; AUDIT may not even be read.
  EXPECT_TRUE(reference("", "PRODUCTS", false, false, false, QdODBCParser::kRead).ok);
  EXPECT_EQ(parser_->deferredStatus, nullptr);
  EXPECT_TRUE(reference("", "PRODUCTS", false, false, false, QdODBCParser::kWrite).ok);
  ASSERT_NE(parser_->deferredStatus, nullptr);
  EXPECT_EQ(parser_->deferredStatus->code(), QdODBCParser::kWriteRefused);
  EXPECT_STREQ(parser_->deferredStatus->message(),
               "Line 1, column 10 (around \"PRODUCTS\"): Qd/ODBC's file access control prevents "
               "writing to this file.");
  EXPECT_TRUE(reference("", "AUDIT", false, false, false).ok);
  EXPECT_EQ(parser_->deferredStatus->code(), QdODBCParser::kWriteRefused);
  restart();
  EXPECT_TRUE(reference("", "AUDIT", false, false, false).ok);
  EXPECT_EQ(parser_->deferredStatus->code(), QdODBCParser::kNonexistentTable);
  // Unknown tables pass the access check; they must exist unless they may be absent.
  EXPECT_TRUE(reference("", "NEWTABLE", true, true, false, QdODBCParser::kWrite).ok) << kept();
  EXPECT_EQ(parser_->deferredStatus->code(), QdODBCParser::kNonexistentTable);
  EXPECT_FALSE(reference("", "NEWTABLE", true, false, false, QdODBCParser::kWrite).ok);
  EXPECT_EQ(parser_->status()->code(), QdODBCParser::kNonexistentTable);
  EXPECT_EQ(kept(),
            "Line 1, column 10 (around \"NEWTABLE\"): SQL statement referenced a nonexistent "
            "table or view.");
}

}  // namespace
}  // namespace translatetest

namespace translatetest {
namespace {

class OutputTest : public TranslateFixture {
 protected:
  static std::vector<std::string> descriptionRows(const Translation& t) {
    std::vector<std::string> rows;
    auto* description = dynamic_cast<Table*>(t.info->getCell(0, 2));
    for (int32_t row = 0; description && row < description->getNumRows(); ++row) {
      EXPECT_STREQ(static_cast<Text*>(description->getCell(row, 0))->chars(), "");
      EXPECT_STREQ(static_cast<Text*>(description->getCell(row, 1))->chars(), "");
      EXPECT_EQ(description->getCell(row, 2), description->getCell(row, 3));
      rows.push_back(static_cast<Text*>(description->getCell(row, 2))->chars());
    }
    return rows;
  }
};

TEST_F(OutputTest, InformationTableCountsParametersAndDescribesTheSelectList) {
  Translation plain = translate("SELECT NOTE AS x, ID, ID+CUSTOMER_ID FROM ORDERS", 0, true);
  ASSERT_TRUE(plain.ok()) << plain.message();
  EXPECT_EQ(plain.text.get(), plain.second.get());
  EXPECT_EQ(plain.parameterCount(), 0);
  EXPECT_EQ(plain.deferred(), nullptr);
  EXPECT_EQ(descriptionRows(plain),
            (std::vector<std::string>{"x", "ID", " ( ID ) + ( CUSTOMER_ID )"}));

  Translation stars = translate("SELECT * FROM ORDERS, CUSTOMERS");
  ASSERT_TRUE(stars.ok()) << stars.message();
  EXPECT_EQ(descriptionRows(stars),
            (std::vector<std::string>{"ID", "CUSTOMER_ID", "NOTE", "ID", "NAME"}));
  Translation one = translate("SELECT c.* FROM ORDERS, CUSTOMERS c");
  ASSERT_TRUE(one.ok()) << one.message();
  EXPECT_EQ(descriptionRows(one), (std::vector<std::string>{"ID", "NAME"}));

  Translation update = translate("UPDATE ORDERS SET NOTE = ? WHERE ID = ? AND CUSTOMER_ID = ?");
  ASSERT_TRUE(update.ok()) << update.message();
  EXPECT_EQ(update.parameterCount(), 3);
  EXPECT_EQ(update.info->getCell(0, 2), &nilDatum());
  EXPECT_EQ(update.sql().rfind("UPDATE ", 0), 0u) << update.sql();
}

// The description starts with room for 64 columns; a longer select list doubles it, keeping
// every row written before the growth in its place.
TEST_F(OutputTest, DescriptionGrowsPastItsFirstRowsInOrder) {
  std::string sql = "SELECT ID AS c0";
  std::vector<std::string> expected{"c0"};
  for (int i = 1; i < 130; ++i) {
    sql += ", NOTE AS c" + std::to_string(i);
    expected.push_back("c" + std::to_string(i));
  }
  Translation t = translate(sql + " FROM ORDERS");
  ASSERT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(descriptionRows(t), expected);
}

// A translation longer than a text may hold fails at once instead of reaching a cursor cut;
// RIGHT puts its argument into the tree twice, so sixty levels would otherwise double the work
// sixty times.
TEST_F(OutputTest, ATranslationPastTheCapFailsAtOnce) {
  std::string right = "NOTE";
  for (int i = 0; i < 60; ++i) right = "{fn RIGHT(" + right + ", 1)}";
  std::string wide = "SELECT ID";
  for (int i = 0; i < 4000; ++i) wide += ", ID";
  for (const std::string& sql : {"SELECT " + right + " FROM ORDERS", wide + " FROM ORDERS"}) {
    Translation t = translate(sql, 0, true);
    EXPECT_EQ(t.code(), 0x4002000Au) << t.message();
    EXPECT_STREQ(t.message().c_str(), "Text truncated.");
    EXPECT_FALSE(t.text);
    EXPECT_FALSE(t.second);
    EXPECT_FALSE(t.info);
  }
}

// Left recursion keeps the parse stack shallow while the tree grows one level per operator:
// the walks over it use stacks of their own.
TEST_F(OutputTest, AnExpressionNestedTwentyThousandDeepEndsCleanly) {
  std::string sum = "SELECT ID";
  for (int i = 0; i < 20000; ++i) sum += "+ID";
  Translation t = translate(sum + " FROM ORDERS");
  EXPECT_EQ(t.code(), 0x4002000Au) << t.message();
  Translation after = translate("SELECT ID FROM ORDERS");
  EXPECT_TRUE(after.ok()) << after.message();
}

}  // namespace
}  // namespace translatetest
