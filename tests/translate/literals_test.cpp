// The value texts of binary literal bodies. The escapes that hold them are always refused, so
// the texts never reach an output; the bodies are driven directly on a parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sqlparse/tokentext.h"
#include "translate/odbcqd.h"
#include "translatefixture.h"
#include "value/text.h"

namespace translatetest {
namespace {

class BinaryLiteralTest : public TranslateFixture {
 protected:
  void SetUp() override {
    TranslateFixture::SetUp();
    if (HasFatalFailure()) return;
    statement_ = Ref<Text>::adopt(new Text("SELECT 1"));
    parser_ = std::make_unique<QdODBCParser>(0, statement_.get(), &capsule(), &dict(), 0, false);
    ASSERT_EQ(parser_->status(), nullptr);
  }

  // The text a body makes of a scanned token at line 2, column 7.
  std::string valueOf(char form, const char* digits) {
    auto* token = new TokenText(16, 16, 2, 7, 1, '\0', false);
    token->Text::append(digits);
    parser_->record(token);
    Object* result = nullptr;
    const bool made = form == 'b'   ? parser_->buildBinaryLiteralBits(result, token, "'", "'")
                      : form == 'o' ? parser_->buildBinaryLiteralOctal(result, token, "'", "'")
                                    : parser_->buildBinaryLiteralHex(result, token, "'", "'");
    auto* text = dynamic_cast<TokenText*>(result);
    if (!made || !text) return "<none>";
    EXPECT_EQ(text->typeMask(), 0xE000u);
    EXPECT_EQ(text->position().line, 2);
    EXPECT_EQ(text->position().column, 7);
    return text->chars();
  }

  Ref<Text> statement_;
  std::unique_ptr<QdODBCParser> parser_;
};

TEST_F(BinaryLiteralTest, WholeBytesOfUpperCaseHexadecimalWithoutLeadingZeros) {
  const struct {
    char form;
    const char* digits;
    const char* text;
  } cases[] = {
      {'x', "0X1f", "'1F'"},       {'x', "0xabc", "'0ABC'"},   {'x', "0x0001", "'01'"},
      {'x', "0x00", "'00'"},       {'b', "0b101", "'05'"},     {'b', "0B000000000", "'00'"},
      {'b', "0b111111111", "'01FF'"}, {'b', "0b10000000", "'80'"}, {'o', "017", "'0F'"},
      {'o', "0", "'00'"},          {'o', "0777", "'01FF'"},    {'o', "00400", "'0100'"},
  };
  for (const auto& c : cases) EXPECT_EQ(valueOf(c.form, c.digits), c.text) << c.digits;
}

}  // namespace
}  // namespace translatetest
