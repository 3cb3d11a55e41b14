#pragma once

// The handlers of the commands that administer an account's settings and objects through the
// account API: everything but "sql", "check" and "demo".

#include <memory>
#include <string>

#include "commands.h"
#include "platform/qbx/accounts/account.h"

namespace qbxadmin {

// Opens the account named by the first positional word; answers false after reporting why not.
bool openAccount(Context& context, std::unique_ptr<qbx::Account>* account, int* exitCode);

// Reads a whole file; answers an error message, empty on success.
std::string readWholeFile(const std::string& path, std::string* text);

int runCreateAccount(Context& context);
int runGrants(Context& context);
int runGrant(Context& context);
int runRevoke(Context& context);
int runCreateSchema(Context& context);
int runDropSchema(Context& context);
int runUserAdd(Context& context);
int runUserPasswd(Context& context);
int runUserDisable(Context& context);
int runUserEnable(Context& context);
int runUserRemove(Context& context);
int runUserList(Context& context);
int runFileAdd(Context& context);
int runFileRemove(Context& context);
int runFileList(Context& context);
int runProcedureAdd(Context& context);
int runProcedureRemove(Context& context);
int runProcedureList(Context& context);
int runSubtableAdd(Context& context);
int runSubtableRemove(Context& context);
int runSavedListsEnable(Context& context);
int runSavedListsDisable(Context& context);
int runSavedListSet(Context& context);
int runSavedListRemove(Context& context);
int runSelectListAdd(Context& context);
int runSelectListRemove(Context& context);
int runLoad(Context& context);
int runWriteFileInfo(Context& context);

}  // namespace qbxadmin
