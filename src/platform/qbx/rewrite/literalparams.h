#pragma once

// The literal-bound form of a client's statement: its literals in WHERE, ON, HAVING, VALUES and an
// UPDATE's SET replaced by bound parameters, so that statements differing only in those
// literals share one prepared statement of the connection. A file of its own: it reads the
// rewriter's final tokens after the rewriter is done and changes nothing the rewriter answers.

#include "platform/qbx/rewrite/rewriter.h"

namespace qbx {

// Whether SQLite may read the string token at `i` as a name by what stands beside it: after
// COLLATE, AS or IN (`x IN 'T'` reads a table), or next to a "." (`'T'.ID`). Elsewhere outside
// a FROM list a string is a value; the pass replaces none of these, and the authorizer reads the
// same strings as names (a string replaced is never a name to either).
bool stringBesideName(const std::vector<Token>& tokens, size_t i);

// At most this many literals are replaced; a statement with more is left as it is.
inline constexpr size_t kMaxLiteralParams = 64;

// Fills `literalBoundSql`, `literalBoundTrackedSql` and `literalArgs` of a SELECT, INSERT, UPDATE
// or DELETE that is not positioned, from `tokens`; leaves them empty where no literal may be
// replaced or the text holds a word whose clauses it does not follow (CONFLICT, RETURNING, OVER,
// WINDOW, PRAGMA). A LIKE or GLOB pattern and its escape stay as written.
void parameterizeLiterals(Rewrite* rewrite);

}  // namespace qbx
