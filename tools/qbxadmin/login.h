#pragma once

// Connecting qbxadmin to an account through the engine, as the commands "sql" and "check" do:
// as --user with a password read the usual ways, or without a login.

#include "commands.h"
#include "qbxsession.h"

namespace qbxadmin {

// Connects `session` to the account named by the first positional word, with the root as the
// working directory the engine finds accounts in. Answers false after reporting why not.
bool connectAsRequested(Context& context, QbxSession* session);

}  // namespace qbxadmin
