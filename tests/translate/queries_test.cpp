// The result-column description that the first query of a SELECT statement builds, as the
// cursor reads it from cell (0,2) of the information table: one row of (empty, empty, name,
// name) per result column, in the client's own names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table.h"
#include "translatefixture.h"
#include "value/nildatum.h"
#include "value/text.h"

namespace translatetest {
namespace {

class ResultDescriptionTest : public TranslateFixture {
 protected:
  // The name column of the description, or {"<none>"} when cell (0,2) holds no table.
  std::vector<std::string> describedNames(const std::string& sql) {
    Translation t = translate(sql);
    EXPECT_TRUE(t.ok()) << t.message();
    if (!t.info) return {"<none>"};
    auto* description = dynamic_cast<Table*>(t.info->getCell(0, 2));
    if (!description) return {"<none>"};
    EXPECT_EQ(description->getNumCols(), 4);
    std::vector<std::string> names;
    for (int32_t row = 0; row < description->getNumRows(); ++row) {
      auto* name = dynamic_cast<Text*>(description->getCell(row, 2));
      EXPECT_EQ(description->getCell(row, 3), name) << "the label is the name itself";
      EXPECT_EQ(dynamic_cast<Text*>(description->getCell(row, 0))->getLength(), 0u);
      EXPECT_EQ(dynamic_cast<Text*>(description->getCell(row, 1))->getLength(), 0u);
      names.push_back(name ? name->chars() : "<null>");
    }
    return names;
  }
};

TEST_F(ResultDescriptionTest, NamesAliasesColumnsAndExpressionsAsTheClientWroteThem) {
  EXPECT_EQ(describedNames("SELECT ID AS x, NOTE, ID+1, o.CUSTOMER_ID y FROM ORDERS o"),
            (std::vector<std::string>{"x", "NOTE", " ( ID ) + ( 1 )", "y"}));
}

TEST_F(ResultDescriptionTest, ExpandsStarsFromTheScopesTables) {
  EXPECT_EQ(describedNames("SELECT * FROM ORDERS, SALES.REGIONS"),
            (std::vector<std::string>{"ID", "CUSTOMER_ID", "NOTE", "ID", "NAME"}));
  EXPECT_EQ(describedNames("SELECT r.*, o.ID FROM ORDERS o, SALES.REGIONS r"),
            (std::vector<std::string>{"ID", "NAME", "ID"}));
}

TEST_F(ResultDescriptionTest, ComesFromTheFirstQueryOnly) {
  EXPECT_EQ(describedNames("SELECT NOTE FROM ORDERS UNION SELECT NAME FROM SALES.REGIONS "
                           "UNION ALL SELECT NAME FROM SALES.REGIONS"),
            (std::vector<std::string>{"NOTE"}));
  EXPECT_EQ(describedNames("SELECT ID FROM ORDERS WHERE ID IN (SELECT ID FROM SALES.REGIONS)"),
            (std::vector<std::string>{"ID"}));
}

TEST_F(ResultDescriptionTest, OnlyASelectStatementHasOne) {
  for (const char* sql : {"INSERT INTO ORDERS (ID) SELECT ID FROM SALES.REGIONS",
                          "CREATE VIEW v AS SELECT ID FROM ORDERS", "DELETE FROM ORDERS"}) {
    Translation t = translate(sql);
    ASSERT_TRUE(t.ok()) << sql << ": " << t.message();
    EXPECT_EQ(t.info->getCell(0, 2), &nilDatum()) << sql;
  }
}

}  // namespace
}  // namespace translatetest
