// The command table of qbxadmin, its help texts and the dispatch of a command line: the global
// options, the command words, the check of the command's own words, then its handler.

#include "commands.h"

#include <algorithm>
#include <vector>

#include "admin.h"
#include "terminal.h"

namespace qbxadmin {

namespace {

// Even a command without options of its own lists help, because Arguments::parse refuses a name
// that is not in the table. A new option table needs that entry too, or --help stops working for
// its command.
constexpr OptionSpec kNoOptions[] = {{"help", false}};
constexpr OptionSpec kCreateAccountOptions[] = {
    {"help", false}, {"schema", true}, {"login", true}, {"journal", true}, {"grants", true}};
// Shared by grant and revoke, so an option added here is accepted by both and both handlers have
// to deal with it.
constexpr OptionSpec kGrantOptions[] = {
    {"help", false}, {"schema", true}, {"subtable", true}, {"column", true}};
constexpr OptionSpec kSchemaOptions[] = {{"help", false}, {"read-only", false}};
// Shared by "user passwd" and demo.
constexpr OptionSpec kPasswordOnly[] = {
    {"help", false}, {"password-stdin", false}, {"password-env", true}};
constexpr OptionSpec kUserAddOptions[] = {
    {"help", false}, {"admin", false}, {"password-stdin", false}, {"password-env", true}};
constexpr OptionSpec kFileAddOptions[] = {{"help", false}, {"type", true}};
constexpr OptionSpec kProcedureAddOptions[] = {{"help", false}, {"params", true}, {"body", true}};
constexpr OptionSpec kSubtableAddOptions[] = {
    {"help", false}, {"schema", true}, {"kind", true}, {"columns", true}};
constexpr OptionSpec kSubtableRemoveOptions[] = {{"help", false}, {"schema", true}};
constexpr OptionSpec kLoadOptions[] = {
    {"help", false}, {"schema", true}, {"dialect", true}, {"allow-meta", false}};
constexpr OptionSpec kLoginOptions[] = {
    {"help", false}, {"user", true}, {"password-stdin", false}, {"password-env", true}};
constexpr OptionSpec kCheckOptions[] = {{"help", false},           {"user", true},
                                        {"password-stdin", false}, {"password-env", true},
                                        {"templates", true}};

// Each row gives the command words, usage, summary, accepted options, the least and greatest
// number of positional words, and the handler. The counts leave out options and their values; a
// greatest number of -1 sets no limit, as for "savedlist set" with its list of keys. A name has
// one word or two separated by one space, which is what matchCommand and isGroup split on. The
// order of the rows is the order of the help.
constexpr Command kCommands[] = {
    {"create-account",
     "ACCT [--schema S] [--login required|none] [--journal wal|delete] [--grants enforce|open]",
     "Creates the account ACCT: its own schema S (the account name with - as _ by default), "
     "whether connecting needs a login (default required), the journal mode (default wal) and "
     "whether grants are enforced (default enforce: only administrators and the users granted "
     "a privilege reach a table).",
     kCreateAccountOptions, 1, 1, runCreateAccount},
    {"grants", "ACCT [enforce|open]",
     "Enforces the grants of the account, or opens it: then any user may read and change any "
     "table. Without a mode, says which mode is in force and lists the grants under it: USER (a "
     "user or PUBLIC), OBJECT (schema.table, and a subtable apart), COLUMN ((all): the whole "
     "table) and PRIVILEGE, by user, object and column.",
     kNoOptions, 1, 2, runGrants},
    {"grant",
     "ACCT PRIVILEGE TABLE USER|PUBLIC [--schema S] [--subtable SUB] [--column C]",
     "Grants a user, or every user (PUBLIC), the privilege (SELECT, INSERT, UPDATE, DELETE, "
     "REFERENCES or ALL) on a table or file of the own schema, or of the schema S; with "
     "--subtable, on the association or multivalued column SUB of the file, which is granted "
     "on its own; with --column, on that column only (SELECT, UPDATE or REFERENCES; ALL gives "
     "those three). The table, the user and the column must exist. Where grants are enforced, "
     "this is how a user is given a file: GRANT sent through the server finds only the tables "
     "of the own schema, which files are not.",
     kGrantOptions, 4, 4, runGrant},
    {"revoke",
     "ACCT PRIVILEGE TABLE USER|PUBLIC [--schema S] [--subtable SUB] [--column C]",
     "Takes back what grant gave: without --column every grant of the privilege on the table, "
     "its columns' included. Says so where the user held nothing of it.",
     kGrantOptions, 4, 4, runRevoke},
    {"create-schema", "ACCT S [--read-only]",
     "Adds the schema S to the account (at most 10 besides its own).", kSchemaOptions, 2, 2,
     runCreateSchema},
    {"drop-schema", "ACCT S", "Drops the schema S and its tables.", kNoOptions, 2, 2,
     runDropSchema},
    {"user add", "ACCT USER [--admin] [--password-stdin | --password-env VAR]",
     "Adds a user; the password is asked for at the terminal unless an option names its source.",
     kUserAddOptions, 2, 2, runUserAdd},
    {"user passwd", "ACCT USER [--password-stdin | --password-env VAR]",
     "Gives the user a new password.", kPasswordOnly, 2, 2, runUserPasswd},
    {"user disable", "ACCT USER", "Refuses the user's logins until enabled again.", kNoOptions, 2,
     2, runUserDisable},
    {"user enable", "ACCT USER", "Accepts the user's logins again.", kNoOptions, 2, 2,
     runUserEnable},
    {"user remove", "ACCT USER", "Removes the user and its grants.", kNoOptions, 2, 2,
     runUserRemove},
    {"user list", "ACCT", "Lists the users (never their passwords).", kNoOptions, 1, 1,
     runUserList},
    {"file add", "ACCT TABLE [--type 0|1|2]",
     "Registers a table of the own schema as a file: type 2 (default) readable and writable, "
     "1 read only, 0 hidden.",
     kFileAddOptions, 2, 2, runFileAdd},
    {"file remove", "ACCT TABLE", "Removes the file registration; the table stays.", kNoOptions,
     2, 2, runFileRemove},
    {"file list", "ACCT", "Lists the files with their type codes.", kNoOptions, 1, 1,
     runFileList},
    {"procedure add", "ACCT NAME [--params N] --body SQL",
     "Adds a procedure: one SQLite statement in which ?k stands for argument k.",
     kProcedureAddOptions, 2, 2, runProcedureAdd},
    {"procedure remove", "ACCT NAME", "Removes the procedure.", kNoOptions, 2, 2,
     runProcedureRemove},
    {"procedure list", "ACCT", "Lists the procedures.", kNoOptions, 1, 1, runProcedureList},
    {"subtable add", "ACCT [--schema S] T SUB --kind assoc|mv --columns \"COL TYPE, ...\"",
     "Adds the storage table of the association or multivalued column SUB of the table T: T's "
     "key columns, @ASSOC_ROW and the given columns.",
     kSubtableAddOptions, 3, 3, runSubtableAdd},
    {"subtable remove", "ACCT [--schema S] T SUB", "Drops the storage table of SUB.",
     kSubtableRemoveOptions, 3, 3, runSubtableRemove},
    {"savedlists enable", "ACCT", "Creates the account's table of saved lists.", kNoOptions, 1,
     1, runSavedListsEnable},
    {"savedlists disable", "ACCT", "Drops the table of saved lists and every list in it.",
     kNoOptions, 1, 1, runSavedListsDisable},
    {"savedlist set", "ACCT LIST [KEY...]", "Makes LIST hold exactly the given keys.",
     kNoOptions, 2, -1, runSavedListSet},
    {"savedlist remove", "ACCT LIST", "Removes the saved list.", kNoOptions, 2, 2,
     runSavedListRemove},
    {"selectlist add", "ACCT T LIST", "Makes the saved list LIST a select list of the table T.",
     kNoOptions, 3, 3, runSelectListAdd},
    {"selectlist remove", "ACCT T LIST", "Removes the select list LIST of the table T.",
     kNoOptions, 3, 3, runSelectListRemove},
    {"load", "ACCT FILE.sql [--schema S] [--dialect sqlite|quendrix] [--allow-meta]",
     "Runs the script in one transaction: all of it or nothing. In the sqlite dialect "
     "(default) the script runs as written within that transaction, which it may not end: its "
     "own BEGIN, COMMIT, END and ROLLBACK are refused (SAVEPOINT, RELEASE and ROLLBACK TO are "
     "not). Unless --allow-meta it may not write the engine's zv_ tables, make or drop an index "
     "or trigger on one, give an object a zv_ name (before an @ too), open SQLite's schema table "
     "to writes (PRAGMA writable_schema), set PRAGMA schema_version or journal_mode = OFF, nor "
     "write a virtual table's own tables. In the quendrix dialect each statement runs through "
     "the engine.",
     kLoadOptions, 2, 2, runLoad},
    {"sql", "ACCT [--user U] [--password-stdin | --password-env VAR]",
     "Reads SQL statements, each ended by a ; at the end of a line, and runs them through the "
     "engine as a client would, showing their rows. Without --user only an account that needs "
     "no login accepts the connection.",
     kLoginOptions, 1, 1, runSql},
    {"write-fileinfo", "ACCT", "Writes the account's cache file ACCT/.zv_fileinfo.", kNoOptions,
     1, 1, runWriteFileInfo},
    {"check", "ACCT [--user U] [--password-stdin | --password-env VAR] [--templates FILE]",
     "Checks the integrity of the account's databases and that the zv_ tables count their "
     "changes (a counting trigger missing, which the check makes anew, or not the engine's), "
     "then runs every syntax template (from FILE, by default raduzod.zvs in the root) and every "
     "ZV program through the engine.",
     kCheckOptions, 1, 1, runCheck},
    {"demo", "[--password-stdin | --password-env VAR]",
     "Creates the demo account DEMO with the administrator demo, whose password is asked for.",
     kPasswordOnly, 0, 0, runDemo},
};

constexpr const char* kUsageHead =
    "usage: qbxadmin [--root DIR] COMMAND ...\n"
    "\n"
    "Administers the accounts of the Quendrix engine that lie in DIR (default: the working\n"
    "directory). Passwords are read from the terminal without echo, from the first line of\n"
    "standard input (--password-stdin) or from an environment variable (--password-env VAR),\n"
    "never from the command line.\n"
    "\n"
    "Commands:\n";

void printUsageLine(std::ostream& out, const Command& command) {
  out << "  qbxadmin " << command.words << " " << command.usage << "\n";
}

void printOverview(std::ostream& out) {
  out << kUsageHead;
  // The list comes from the command table itself, so a new row there appears in the help without a
  // change here.
  for (const Command& command : kCommands) printUsageLine(out, command);
  out << "\n\"qbxadmin COMMAND --help\" describes one command.\n";
}

// The number of leading words that name a command, or 0; *found receives the command.
size_t matchCommand(std::span<const std::string> words, const Command** found) {
  // Words are compared whole, so savedlist and savedlists stay apart. For "user add ACCT U" the
  // answer is 2, which leaves ACCT and U to the command; "user" alone answers 0 and leaves *found
  // as it was.
  for (const Command& command : kCommands) {
    const std::string name = command.words;
    const size_t space = name.find(' ');
    if (space == std::string::npos) {
      if (!words.empty() && words[0] == name) {
        *found = &command;
        return 1;
      }
    } else if (words.size() >= 2 && words[0] == name.substr(0, space) &&
               words[1] == name.substr(space + 1)) {
      *found = &command;
      return 2;
    }
  }
  return 0;
}

// True for the first word of a two-word command: user is a group, check is not. It lets runWords
// tell a missing or wrong subcommand from an unknown command.
bool isGroup(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command& command) {
    const std::string name = command.words;
    return name.find(' ') != std::string::npos && name.substr(0, name.find(' ')) == word;
  });
}

void printGroup(std::ostream& out, const std::string& group) {
  out << "usage:\n";
  for (const Command& command : kCommands) {
    const std::string name = command.words;
    // For a one-word name find gives npos and substr the whole name, so such a command would be
    // listed only if it were itself called like the group.
    if (name.substr(0, name.find(' ')) == group) printUsageLine(out, command);
  }
}

// Takes --root DIR (or --root=DIR) out of the words, wherever it stands before a lone "--".
std::string takeRoot(std::vector<std::string>* words, std::string* error) {
  std::string root = ".";
  bool seen = false;
  for (size_t i = 0; i < words->size(); ++i) {
    const std::string& word = (*words)[i];
    // The lone "--" stays in the list, because Arguments::parse needs to see it too; a --root
    // after it is left as a plain word.
    if (word == "--") break;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    const bool joined = word.rfind("--root=", 0) == 0;
    if (word != "--root" && !joined) continue;
    // unused
    if (seen) {
      *error = "option --root is given twice";
      return root;
    }
    seen = true;
    if (joined) {
      // The 7 characters are those of "--root=". The value is copied before the erase, since word
      // refers to the element that is about to go.
      root = word.substr(7);
      words->erase(words->begin() + static_cast<std::ptrdiff_t>(i));
    } else if (i + 1 < words->size()) {
      root = (*words)[i + 1];
      // Removes two elements, the option and its directory, so the directory is not later counted
      // as a positional word.
      words->erase(words->begin() + static_cast<std::ptrdiff_t>(i),
                   words->begin() + static_cast<std::ptrdiff_t>(i + 2));
    } else {
      *error = "option --root needs a value";
      return root;
    }
    // The next word has moved into position i, so the loop must look at i again. At i = 0 the
    // unsigned counter wraps round and ++i brings it back to 0: "--root /srv check" leaves check
    // at 0, and check is the next word read.
    --i;
  }
  // Catches --root= and an empty word after --root. An empty root would turn a path built as root
  // + "/raduzod.zvs" into one at the top of the file system.
  if (root.empty()) *error = "option --root needs a directory";
  return root;
}

// For a command line that cannot be understood, as opposed to Context::fail, which reports a
// command that ran and failed; the two give different exit codes. The command is null while none
// has been recognised, and the hint then points to the general help. The message passes through
// terminalText because it may repeat words as they were typed.
int usageError(std::ostream& err, const std::string& message, const Command* command) {
  err << "qbxadmin: " << terminalText(message) << "\n";
  if (command) {
    err << "usage: qbxadmin " << command->words << " " << command->usage << "\n";
  } else {
    err << "\"qbxadmin --help\" lists the commands.\n";
  }
  return kExitUsage;
}

}  // namespace

// Returns the exit code so that a handler can report and leave in one statement, as runCheck does
// with return context.fail(...).
int Context::fail(const std::string& message) const {
  err << "qbxadmin: " << terminalText(message) << "\n";
  return kExitFailed;
}

// The view refers to the constant table, so it stays valid for the whole run.
std::span<const Command> commands() { return kCommands; }

namespace {

int runWords(std::span<const std::string> given, std::ostream& out, std::ostream& err) {
  // A copy, because takeRoot removes words from the list and the caller's span is read only.
  std::vector<std::string> words(given.begin(), given.end());
  std::string error;
  // Done before the command is looked up, so --root may stand before, between or after the command
  // words: "user --root D add" still becomes "user add".
  const std::string root = takeRoot(&words, &error);
  if (!error.empty()) return usageError(err, error, nullptr);
  if (words.empty()) return usageError(err, "no command given", nullptr);
  // Only the first word is tested here. A --help after a command is an option of that command and
  // is handled once its words are parsed.
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    printOverview(out);
    return kExitOk;
  }
  const Command* command = nullptr;
  const size_t used = matchCommand(words, &command);
  if (!command) {
    if (isGroup(words[0])) {
      const bool help = words.size() >= 2 && (words[1] == "--help" || words[1] == "-h");
      if (help) {
        printGroup(out, words[0]);
        return kExitOk;
      }
      // The list of subcommands goes to the error stream here, since the command line is refused;
      // when help was asked for it goes to the normal output.
      printGroup(err, words[0]);
      return usageError(err,
                        words.size() < 2 ? "\"" + words[0] + "\" needs a subcommand"
                                         : "unknown subcommand \"" + words[0] + " " + words[1] +
                                               "\"",
                        nullptr);
    }
    return usageError(err, "unknown command \"" + words[0] + "\"", nullptr);
  }
  Context context{root, {}, out, err};
  // A view into words, which must not change from here on. It starts after the one or two command
  // words, so the first positional word is the command's own.
  const std::span<const std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(used),
                                          words.end());
  error = context.args.parse(rest, command->options);
  if (!error.empty()) return usageError(err, error, command);
  // Comes after the options are checked but before the words are counted, so "check --help" works
  // without an account, while an unknown option beside --help is still refused.
  if (context.args.has("help")) {
    out << "usage: qbxadmin " << command->words << " " << command->usage << "\n\n"
        << command->summary << "\n";
    return kExitOk;
  }
  // Signed, so that it can be compared with the limits of the table, where -1 is a possible value.
  const auto count = static_cast<int32_t>(context.args.positional().size());
  if (count < command->minPositional) {
    // Commands that need a positional word have ACCT as the first one, so a count of 0 means that
    // the account is missing. With "user add ACME" the count is 1 of 2 and the general message is
    // given.
    const char* what = count == 0 && command->minPositional > 0 ? "the account ACCT is missing"
                                                                 : "a word is missing";
    return usageError(err, what, command);
  }
  // The message names the last word, not the first one in excess: "check A B C" complains about C.
  if (command->maxPositional >= 0 && count > command->maxPositional)
    return usageError(err, "too many words: \"" + context.args.positional().back() + "\"",
                      command);
  return command->run(context);
}

}  // namespace

int runCommandLine(std::span<const std::string> given, std::ostream& out, std::ostream& err) {
  // The buffers are declared before the streams that use them and so outlive them. Handlers get
  // only the wrapping streams, through the Context, so what they write there passes through
  // TerminalLines.
  TerminalLines outLines(out.rdbuf()), errLines(err.rdbuf());
  std::ostream shownOut(&outLines), shownErr(&errLines);
  const int exitCode = runWords(given, shownOut, shownErr);
  // Flushed before the return, while the wrapping buffers still exist, and normal output before
  // errors.
  shownOut.flush();
  shownErr.flush();
  return exitCode;
}

}  // namespace qbxadmin
