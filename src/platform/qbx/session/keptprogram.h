#pragma once

// A client's program as the connection keeps it: whether a text may be kept, the choice between
// its literal-bound and as-written forms, taking a kept program and giving it back with its
// description, and whether a description still holds for the program SQLite runs. A file pair of
// its own because together these decide what a kept program may stand for (the engine's cache
// rules, in its design); the programs themselves are stored in the connection's StatementCache,
// and the literal-bound forms are the rewrite's (literalparams.h). It stands below the stages
// that take a program, beside the statement, which gives its program back when it is finalized.

#include <sqlite3.h>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/statementcache.h"

namespace qbx::engine {

// Whether the statement's program may be taken from the connection's kept programs and given
// back to them: a client's SELECT, INSERT, UPDATE or DELETE (`deferredText`), never a listing's,
// whose answers are the listing cache's. Only where the authority's version covers every schema
// of the connection: a kept statement of an attached schema that another connection changed
// would otherwise describe the columns it had. Never the dictionary's describe of a table: its
// reads were judged as an administrator's, and a client's statement of the same text taken from
// the cache would skip its own judgement.
bool mayKeepProgram(const Statement& s, bool deferredText);

// Prepares the statement's program from its rewrite: the form with the hidden rowid first where
// `deferred` and a positioned change may name the row, else the text; each in its literal-bound
// form where that changes neither the answer nor the plan, else as written. `keep`: from and for
// the connection's kept programs (mayKeepProgram); `literalParameters`: the engine binds literals
// at all. SQLite's code; *tail as sqlite3_prepare_v2 gives it, and *keptDescription the
// description a kept program came with (none for another).
int prepareProgramForms(Statement& s, bool keep, bool deferred, bool literalParameters,
                        const char** tail, ProgramDescription* keptDescription);

// Binds the literal-bound form's values after the parameters numbered up to `index`, where the
// program is of that form: kSuccess, or SQLite's failure posted.
RETCODE bindLiteralValues(Statement& s, int index);

// Takes the description a kept program came with, where it still holds for the program; false
// where the statement is to be described.
bool takeKeptDescription(Statement& s, ProgramDescription kept, CatalogVersion::Version at);

// Whether the statement's description no longer follows its program: SQLite prepared the program
// again since it was described, or, for a program not `stepped` since, the catalog version moved
// from the description's to `now` (SQLite will prepare it again at its step).
bool descriptionMoved(const Statement& s, const CatalogVersion::Version& now, bool stepped);

// Prepares the statement's text again in place of its program, judged as its step would be, since
// SQLite prepares a program again only at its step: kSuccess, or SQLite's failure posted (a text
// that no longer prepares). A kept program is then kept at the authority's version now.
RETCODE prepareAgain(Statement& s);

// Ends the statement's program: given back to the connection's kept programs where it came from
// them, with its description where that is still the program's own; else finalized.
void releaseProgram(Statement& s);

}  // namespace qbx::engine
