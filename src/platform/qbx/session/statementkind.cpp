// What a client's statement is (statementkind.h): its text deferred or immediate by its first
// word as the cursor reads it, and its program's kind from what SQLite says of it.

#include "platform/qbx/session/statementkind.h"

#include <algorithm>
#include <iterator>

namespace qbx::engine {

namespace {

// The first words the cursor defers, in its own order.
constexpr std::string_view kDeferredWords[] = {"SELECT", "DELETE", "INSERT", "UPDATE", "CALL"};

// The cursor's agreement: equal over the shorter of the two lengths, ignoring case.
bool agrees(std::string_view word, std::string_view keyword) {
  const size_t n = std::min(word.size(), keyword.size());
  for (size_t k = 0; k < n; ++k) {
    if (asciiUpper(word[k]) != keyword[k]) return false;
  }
  return true;
}

}  // namespace

bool isDeferredStatement(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isLocaleBlank(text[i])) ++i;
  size_t end = i;
  while (end < text.size() && !isLocaleBlank(text[end])) ++end;
  const std::string_view word = text.substr(i, end - i);
  return std::any_of(std::begin(kDeferredWords), std::end(kDeferredWords),
                     [&](std::string_view keyword) { return agrees(word, keyword); });
}

StatementKind kindOf(sqlite3_stmt* stmt, const std::vector<Token>& tokens, bool positioned) {
  StatementKind kind;
  kind.writes = sqlite3_stmt_readonly(stmt) == 0;
  kind.returnsRows = !kind.writes && sqlite3_column_count(stmt) > 0;
  kind.changesRowsOnly = changesRowsOnly(tokens);
  kind.joinsRead = kind.writes && kind.changesRowsOnly && !positioned;
  return kind;
}

}  // namespace qbx::engine
