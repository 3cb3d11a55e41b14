// The keyword table and the keyword objects: counts per context, code order, one object per text.
#include "sqlparse/keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sqlparse/odbclexer.h"
#include "value/text.h"

namespace {

// A row counts once if at least one bit of the mask is set in it. A keyword with several context
// bits adds to several counts, so the counts checked below need not sum to the size of the table.
size_t countContext(uint16_t context) {
  size_t n = 0;
  for (const Keyword& k : kKeywords) n += (k.contexts & context) != 0;
  return n;
}

TEST(KeywordTable, WordsAndOperatorsWithTheirContexts) {
  size_t words = 0;
  std::set<int32_t> wordCodes;
  for (const Keyword& k : kKeywords) {
    // The range test splits words from operators: || with code 448 and } with code 125 lie outside
    // it and fall among the 24 remaining rows.
    if (k.code >= token::kFirstKeyword && k.code <= token::kLastKeyword) {
      ++words;
      wordCodes.insert(k.code);
    }
  }
  EXPECT_EQ(words, 174u);
  // 430 - 257 + 1 is 174, so 174 rows with 174 distinct codes in this range leave neither a gap
  // nor a duplicate.
  EXPECT_EQ(wordCodes.size(), 174u);  // every code 257 to 430 exactly once
  EXPECT_EQ(kKeywords.size() - words, 24u);
  EXPECT_EQ(countContext(kGeneral), 65u);
  EXPECT_EQ(countContext(kFunctionName), 73u);
  EXPECT_EQ(countContext(kFunctionBody), 19u);
  EXPECT_EQ(countContext(kEscapeHead), 10u);
  EXPECT_EQ(countContext(kVendorHead), 18u);
  EXPECT_EQ(countContext(kDataType), 6u);
  EXPECT_EQ(countContext(kOuterJoin), 3u);
}

TEST(KeywordTable, CodesThatTheGrammarNumberingFixes) {
  struct Case {
    const char* text;
    int32_t code;
  };
  for (const Case& c : {Case{"BETWEEN", 271},
                        {"B", 272},
                        {"DATABASE", 290},
                        {"D", 291},
                        {"OUTER", 352},
                        {"OJ", 353},
                        {"FN", 371},
                        {"SUM", 409},
                        {"SUBSTRING", 410},
                        {"T", 413},
                        {"TS", 414},
                        {"||", 448},
                        {"--(*", 431},
                        {"*)--", 432},
                        {"<>", 453},
                        {"^=", 453},
                        {"!=", 453},
                        {"}", 125}}) {
    // The row is an index, and kNoKeyword stands for no row, so the ASSERT has to leave the test
    // before the table is read with it.
    const size_t row = findKeywordRow(c.text);
    ASSERT_NE(row, kNoKeyword) << c.text;
    EXPECT_EQ(kKeywords[row].code, c.code) << c.text;
  }
  EXPECT_EQ(findKeywordRow("select"), kNoKeyword);  // the table is in upper case
}

TEST(KeywordObjects, OneUncountedTextPerRowSharedByIdentity) {
  std::set<const Text*> objects;
  for (size_t row = 0; row < kKeywords.size(); ++row) {
    const Text& object = ODBCLexer::keyword(row);
    EXPECT_EQ(std::string(object.chars()), kKeywords[row].text);
    EXPECT_EQ(object.refCount(), Object::kUncounted);
    objects.insert(&object);
  }
  EXPECT_EQ(objects.size(), kKeywords.size());
  EXPECT_EQ(&ODBCLexer::starSym(), ODBCLexer::symbol("*"));
  EXPECT_EQ(&ODBCLexer::dotSym(), ODBCLexer::symbol("."));
  // Both spellings have the code 453 but are two rows, hence two objects: identity follows the
  // text, not the code.
  EXPECT_NE(ODBCLexer::symbol("<>"), ODBCLexer::symbol("!="));
  EXPECT_EQ(ODBCLexer::symbol("NOPE"), nullptr);
}

}  // namespace
