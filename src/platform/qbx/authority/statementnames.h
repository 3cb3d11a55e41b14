#pragma once

// The names a client's statement spells and those it defines for itself, as the authorizer asks
// them from inside SQLite. A header of its own because the statement holds them and the
// authorizer reads them, neither knowing the other. This folder is the names alone, below the
// session that holds them in its statements; the judge that reads them, and the account's grants
// it judges by, are the session's authority (session/authority/), which reads the connection.

#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/rewrite/tokens.h"

namespace qbx::engine {

// The names a client's statement spells (every word and quoted name of its text, and each
// string where SQLite may read it as a name: never a value) and those it defines for itself (its
// common table expressions), which the authorizer asks when SQLite reports an access from inside
// one. Read
// from the statement's tokens at each question, which allocates nothing: most statements meet
// no view and are never asked, so that nothing is built at their prepare.
class StatementNames {
 public:
  StatementNames() = default;
  // The tokens stay where they are while the names are asked.
  explicit StatementNames(const std::vector<Token>* tokens) : tokens_(tokens) {}
  bool spells(std::string_view name) const;
  bool defines(std::string_view name) const;
  // The same names as lists, in the order of the text.
  std::vector<std::string> spelled() const;
  std::vector<std::string> defined() const;

 private:
  const std::vector<Token>* tokens_ = nullptr;
};

StatementNames namesOf(const std::vector<Token>& tokens);

}  // namespace qbx::engine
