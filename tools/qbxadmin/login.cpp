// The connection of the commands that talk to the engine; apart from them because both share
// the order that keeps a password short-lived: read it, connect, wipe it.

#include "login.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "password.h"
#include "platform/qbx/accounts/account.h"
#include "terminal.h"

namespace qbxadmin {

bool connectAsRequested(Context& context, QbxSession* session) {
  const std::string& account = context.args.positional()[0];
  if (!qbx::isAccountName(account)) {
    context.fail("not a valid account name: " + account);
    return false;
  }
  const std::string user = context.args.value("user").value_or("");
  Secret password;
  if (!user.empty()) {
    const std::string error = readPassword(context.args, PasswordUse::Existing, user, &password);
    if (!error.empty()) {
      context.fail(error);
      return false;
    }
  } else if (context.args.has("password-stdin") || context.args.has("password-env")) {
    context.fail("a password needs --user");
    return false;
  }
  // The engine finds accounts in the working directory, as the server's does.
  if (context.root != "." && chdir(context.root.c_str()) != 0) {
    context.fail("cannot change to " + context.root + ": " + std::strerror(errno));
    return false;
  }
  const std::string error = session->connect(account, user, password.view());
  password.wipe();
  if (!error.empty()) {
    // One line for each of the engine's diagnostics, whose control bytes it showed already.
    size_t end = error.find('\n');
    context.fail("cannot connect to " + account + ": " + error.substr(0, end));
    while (end != std::string::npos) {
      const size_t start = end + 1;
      end = error.find('\n', start);
      context.err << terminalText(error.substr(start, end - start)) << "\n";
    }
    // The engine's "this account requires a login" answers a connection without a user.
    if (user.empty() && error.starts_with("[08004]"))
      context.err << "qbxadmin: name a user of the account with --user U (its password then "
                     "comes from a prompt, --password-stdin or --password-env VAR)\n";
    return false;
  }
  return true;
}

}  // namespace qbxadmin
