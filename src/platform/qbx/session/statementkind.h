#pragma once

// What a client's statement is, read once for each: whether its text waits at the prepare for its
// execute, and what its program is to the request's transaction. A header of its own below the
// stages, since the statement holds its kind and the stages and the one owner of the request's
// transaction (pipeline/requesttransaction.h) all read it.

#include <sqlite3.h>

#include <string_view>
#include <vector>

#include "platform/qbx/rewrite/tokens.h"

namespace qbx::engine {

// What a prepared statement is to the request's transaction.
struct StatementKind {
  // SQLite's program may write: it runs to its end at its execute, RETURNING rows included, which
  // are not sent, and it answers the rows it changed, never a result set.
  bool writes = false;
  // A result set: a program that only reads and has columns.
  bool returnsRows = false;
  // Its verb changes rows and nothing else (changesRowsOnly in tokens.h): its end moves no
  // catalog version.
  bool changesRowsOnly = false;
  // An autocommit client's write of that verb, not positioned, may run in the transaction of its
  // version read; a positioned change keeps its own (positioned.cpp).
  bool joinsRead = false;
};

// Whether a text waits at its prepare for its execute (deferred) or runs there (immediate): by its
// first word exactly as the cursor classifies it, since the two must agree (for `/* c */ DELETE`
// the cursor sends only the prepare, which must then run it). Deferred for SELECT, INSERT,
// UPDATE, DELETE and CALL: ASCII white space skipped, the word ending at the next, comments not
// skipped, agreeing over the shorter length and ignoring case.
bool isDeferredStatement(std::string_view text);

// The kind of `stmt`, prepared from `tokens` (`positioned`: a WHERE CURRENT OF change).
StatementKind kindOf(sqlite3_stmt* stmt, const std::vector<Token>& tokens, bool positioned);

}  // namespace qbx::engine
