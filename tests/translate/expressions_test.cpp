// The value expressions as the result description of a SELECT sees them: COUNT(*) is one column,
// not the star of SELECT *.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translatefixture.h"

namespace translatetest {
namespace {

class ExpressionColumns : public TranslateFixture {};

std::vector<std::string> columnNames(const Translation& t) {
  std::vector<std::string> names;
  auto* description = t.info ? dynamic_cast<Table*>(t.info->getCell(0, 2)) : nullptr;
  if (!description) return names;
  for (int32_t row = 0; row < description->getNumRows(); ++row) {
    auto* name = dynamic_cast<Text*>(description->getCell(row, 2));
    names.push_back(name ? name->chars() : "<none>");
  }
  return names;
}

TEST_F(ExpressionColumns, CountAllIsOneColumnNamedAsWritten) {
  Translation t = translate("SELECT COUNT(*), -ID, {fn UCASE(NOTE)} FROM ORDERS");
  ASSERT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(columnNames(t), (std::vector<std::string>{"COUNT(*)", "- ( ID )", "UPPER ( NOTE )"}));
}

}  // namespace
}  // namespace translatetest
