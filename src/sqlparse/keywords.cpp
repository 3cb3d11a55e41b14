// The static keyword objects: one uncounted Text per row of the keyword table, made together on
// first use and compared by identity wherever a token's word is tested.
#include "sqlparse/keywords.h"

#include <array>
#include <string>
#include <utility>

#include "sqlparse/odbclexer.h"
#include "value/text.h"

namespace {

// Built from the table in one go; the Text(const char*) constructor needs terminated strings,
// and every table text is a literal, so its view's data is terminated.
template <size_t... Rows>
std::array<Text, sizeof...(Rows)> makeKeywordObjects(std::index_sequence<Rows...>) {
  return {Text(kKeywords[Rows].text.data())...};
}

std::array<Text, kKeywords.size()>& keywordObjects() {
  static std::array<Text, kKeywords.size()> objects =
      makeKeywordObjects(std::make_index_sequence<kKeywords.size()>{});
  return objects;
}

}  // namespace

Text& ODBCLexer::keyword(size_t row) { return keywordObjects()[row]; }

Text* ODBCLexer::symbol(std::string_view text) {
  const size_t row = findKeywordRow(text);
  return row == kNoKeyword ? nullptr : &keyword(row);
}
