// Handlers of the administration commands: each checks its words, opens the account, calls the
// account API and reports the outcome in one line.

#include "admin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "columns.h"
#include "password.h"
#include "terminal.h"

namespace qbxadmin {

namespace {

// One word the user may type and the value it stands for. Array order matters to the user, since
// error messages list the words in it.
template <typename Value>
struct Choice {
  const char* word;
  Value value;
};

constexpr Choice<qbx::LoginMode> kLoginModes[] = {{"required", qbx::LoginMode::Required},
                                                  {"none", qbx::LoginMode::None}};
constexpr Choice<qbx::JournalMode> kJournalModes[] = {{"wal", qbx::JournalMode::Wal},
                                                      {"delete", qbx::JournalMode::Delete}};
// Serves both the --grants option of account creation and the mode word of the grants command, so
// the two accept the same words.
constexpr Choice<bool> kGrantModes[] = {{"enforce", true}, {"open", false}};
constexpr Choice<qbx::SubtableKind> kSubtableKinds[] = {
    {"assoc", qbx::SubtableKind::Association}, {"mv", qbx::SubtableKind::Multivalued}};
constexpr Choice<qbx::Dialect> kDialects[] = {{"sqlite", qbx::Dialect::Sqlite},
                                              {"quendrix", qbx::Dialect::Quendrix}};

// The value an option chooses (the default when the option is absent); false after reporting a
// word that is none of the choices.
template <typename Value, size_t N>
bool choose(const Context& context, const char* option, const Choice<Value> (&choices)[N],
            Value* value) {
  // Matching is exact and case-sensitive: "wal" is accepted and "WAL" is refused.
  const auto given = context.args.value(option);
  // The value is left untouched, so the caller must have put the default there beforehand.
  if (!given) return true;
  for (const auto& choice : choices)
    if (*given == choice.word) {
      *value = choice.value;
      return true;
    }
  // Joins the words for the message: the journal choices become "wal or delete".
  std::string words;
  for (const auto& choice : choices) words += (words.empty() ? "" : " or ") + std::string(choice.word);
  context.err << "qbxadmin: --" << option << " must be " << words << ", not \""
              << terminalText(*given) << "\"\n";
  return false;
}

// A whole number within [low, high] from an option, or `fallback` when it is absent.
bool integerOption(const Context& context, const char* option, int32_t low, int32_t high,
                   int32_t fallback, int32_t* value) {
  const auto given = context.args.value(option);
  *value = fallback;
  if (!given) return true;
  // from_chars works on a pointer range and skips neither blanks nor a plus sign, so " 5" and "+5"
  // are refused.
  const char* end = given->data() + given->size();
  const auto [stop, error] = std::from_chars(given->data(), end, *value);
  // Each test catches something different: error covers an empty word, a word without digits and a
  // number too big for int32; stop covers trailing characters, as in "12x"; the comparisons cover
  // the range. After a refusal the value may hold the rejected number, so callers must stop on
  // false.
  if (error != std::errc() || stop != end || *value < low || *value > high) {
    context.err << "qbxadmin: --" << option << " must be a whole number from " << low << " to "
                << high << ", not \"" << terminalText(*given) << "\"\n";
    return false;
  }
  return true;
}

// Index 0 is the account. There is no bounds check, so the command must have been given more than
// `index` positional words. The reference points into the context's arguments, which lets handlers
// capture it in the actions they pass to withAccount.
const std::string& word(const Context& context, size_t index) {
  return context.args.positional()[index];
}

// Turns the outcome of an account call into a line of output and an exit code. `done` is built
// before the outcome is known, so it may describe only what was asked for. It goes through
// terminalText here, so callers pass names as they were typed.
int finish(Context& context, const qbx::AdminResult& result, const std::string& done) {
  if (!result) return context.fail(result.message);
  context.out << terminalText(done) << "\n";
  return kExitOk;
}

// Opens the account, runs `action` on it and reports the outcome.
template <typename Action>
int withAccount(Context& context, Action action) {
  // Owned by this call: the account is released once the action has returned, so an action must
  // not keep a pointer to it. The action runs before withAccount returns, which is why handlers
  // can capture their locals by reference.
  std::unique_ptr<qbx::Account> account;
  int exitCode = kExitOk;
  if (!openAccount(context, &account, &exitCode)) return exitCode;
  return action(*account);
}

// The account is opened first, so that nobody types a password for an account that is not there.
int changePassword(Context& context, bool add) {
  // Serves both "user add" and "user passwd". They differ in the account call and the message, and
  // --admin is looked at only when adding.
  const std::string& user = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    Secret password;
    const std::string error = readPassword(context.args, PasswordUse::New, user, &password);
    if (!error.empty()) return context.fail(error);
    const auto result = add ? account.addUser(user, password.view(), context.args.has("admin"))
                            : account.setPassword(user, password.view());
    // Wiped as soon as the account call is over, whether it succeeded or failed, and before any
    // output is written.
    password.wipe();
    return finish(context, result,
                  add ? "added the user " + user : "changed the password of " + user);
  });
}

int setDisabled(Context& context, bool disabled) {
  const std::string& user = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.setDisabled(user, disabled),
                  (disabled ? "disabled the user " : "enabled the user ") + user);
  });
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

// Writes the exit code only on failure, so the caller's initial value stands after success. The
// name is word 0 and is looked up under the context's root.
bool openAccount(Context& context, std::unique_ptr<qbx::Account>* account, int* exitCode) {
  const qbx::AdminResult result = qbx::Account::open(context.root, word(context, 0), account);
  if (result) return true;
  *exitCode = context.fail(result.message);
  return false;
}

// Binary mode keeps the bytes as they are, without line-end translation. The text is assigned only
// on success.
std::string readWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::ostringstream content;
  content << in.rdbuf();
  // Only the input stream is checked. Inserting an empty file sets the fail bit on `content`, not
  // on `in`, so an empty file counts as read and gives an empty text.
  if (in.bad()) return "cannot read " + path;
  *text = content.str();
  return {};
}

// Does not go through withAccount, because the account does not exist yet. The options are checked
// before create() is called, so a mistyped word leaves nothing behind.
int runCreateAccount(Context& context) {
  qbx::AccountSettings settings;
  settings.schemaName = context.args.value("schema").value_or("");
  // The default for --grants, set here because choose() leaves it alone when the option is absent.
  settings.enforceGrants = true;
  // Evaluation stops at the first bad option, so one mistake is reported at a time.
  if (!choose(context, "login", kLoginModes, &settings.login) ||
      !choose(context, "journal", kJournalModes, &settings.journal) ||
      !choose(context, "grants", kGrantModes, &settings.enforceGrants))
    return kExitUsage;
  const std::string& name = word(context, 0);
  // The message suggests a follow-up command, which has to name the same root to reach this
  // account. With root /data it reads "qbxadmin --root /data user add ..."; with the root "." the
  // option is left out.
  const std::string root = context.root == "." ? "" : " --root " + context.root;
  const char* login = settings.login == qbx::LoginMode::Required
                          ? ", so nobody can log in to it yet"
                          : " (connecting to it needs no login)";
  return finish(context, qbx::Account::create(context.root, name, settings),
                "created the account " + name + "; it has no users" + login + ": qbxadmin" +
                    root + " user add " + name + " USER --admin adds an administrator");
}

// The grant mode in force, as the account's settings hold it.
int showGrantMode(Context& context, qbx::Account& account) {
  sqlite3_stmt* query = nullptr;
  // The length -1 makes SQLite read the statement up to its terminating NUL. If preparing fails,
  // `query` stays null, the step below is skipped, and finalizing null does nothing.
  const bool prepared =
      sqlite3_prepare_v2(account.database(),
                         "SELECT value FROM main.zv_account WHERE key = 'enforce_grants'", -1,
                         &query, nullptr) == SQLITE_OK;
  const unsigned char* text =
      prepared && sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_text(query, 0) : nullptr;
  const bool found = text != nullptr;
  // Copied before the statement is finalized, because SQLite frees the column text with it.
  const std::string value = found ? reinterpret_cast<const char*>(text) : "";
  sqlite3_finalize(query);
  // A failed prepare, a missing row and a NULL value all end here, since each of them left `text`
  // null.
  if (!found) return context.fail(account.name() + " holds no grant mode");
  const std::string& name = word(context, 0);
  // Only the stored value "1" counts as enforcing; another value is shown as open. Each line also
  // names the command that switches to the opposite mode.
  context.out << (value == "1" ? name + " enforces grants (qbxadmin grants " + name +
                                     " open opens it)"
                               : name + " is open: grants are not enforced (qbxadmin grants " +
                                     name + " enforce enforces them)")
              << "\n";
  return kExitOk;
}

// The object as grant and revoke name it: its schema, the table, and a subtable apart.
std::string grantObject(const qbx::GrantInfo& grant) {
  const std::string table = grant.schema + "." + grant.table;
  return grant.subtable.empty() ? table : table + " subtable " + grant.subtable;
}

int listGrants(Context& context, qbx::Account& account) {
  std::vector<qbx::GrantInfo> grants;
  const qbx::AdminResult read = account.grants(&grants);
  if (!read) return context.fail(read.message);
  // An account without grants gets a sentence instead of a table with no rows, and this still
  // counts as success.
  if (grants.empty()) {
    context.out << word(context, 0) << " holds no grants (qbxadmin grant gives one)\n";
    return kExitOk;
  }
  std::vector<std::vector<std::optional<std::string>>> rows;
  // An empty column name means the grant covers the whole table, which the listing shows as
  // "(all)".
  for (const qbx::GrantInfo& grant : grants)
    rows.push_back({grant.grantee, grantObject(grant),
                    grant.column.empty() ? "(all)" : grant.column, grant.privilege});
  printColumns(context.out, {"USER", "OBJECT", "COLUMN", "PRIVILEGE"}, rows);
  return kExitOk;
}

// With the account word alone it shows the mode and then the grants; with a second word it sets
// the mode.
int runGrants(Context& context) {
  if (context.args.positional().size() == 1)
    return withAccount(context, [&](qbx::Account& account) {
      // The grants are listed only if the mode could be read, so a failure is reported once and
      // its exit code is kept.
      const int shown = showGrantMode(context, account);
      return shown == kExitOk ? listGrants(context, account) : shown;
    });
  const std::string& mode = word(context, 1);
  // Looked up before the account is opened, so a wrong word is a usage error even if the account
  // is missing too. The iterator points into a constant array and stays valid inside the action
  // below.
  const auto chosen = std::find_if(std::begin(kGrantModes), std::end(kGrantModes),
                                   [&](const auto& choice) { return mode == choice.word; });
  if (chosen == std::end(kGrantModes)) {
    context.err << "qbxadmin: grants takes enforce or open, not \"" << terminalText(mode)
                << "\"\n";
    return kExitUsage;
  }
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.setEnforceGrants(chosen->value),
                  chosen->value ? word(context, 0) + " enforces grants"
                                : word(context, 0) + " is open: grants are not enforced");
  });
}

int runCreateSchema(Context& context) {
  const std::string& schema = word(context, 1);
  // Without --read-only the flag passed is false.
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.createSchema(schema, context.args.has("read-only")),
                  "created the schema " + schema);
  });
}

int runDropSchema(Context& context) {
  const std::string& schema = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.dropSchema(schema), "dropped the schema " + schema);
  });
}

int runUserAdd(Context& context) { return changePassword(context, true); }
int runUserPasswd(Context& context) { return changePassword(context, false); }
int runUserDisable(Context& context) { return setDisabled(context, true); }
int runUserEnable(Context& context) { return setDisabled(context, false); }

int runUserRemove(Context& context) {
  const std::string& user = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeUser(user), "removed the user " + user);
  });
}

int runUserList(Context& context) {
  return withAccount(context, [&](qbx::Account& account) {
    // One row per user, with cells in the order of the headings below. Cells are optional strings
    // because that is the row type printColumns takes, although each one is filled here.
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (const auto& user : account.users())
      rows.push_back({user.name, yesNo(user.admin), yesNo(user.disabled), user.createdAt});
    printColumns(context.out, {"USER", "ADMIN", "DISABLED", "CREATED"}, rows);
    return kExitOk;
  });
}

int runFileAdd(Context& context) {
  int32_t type = 2;
  // Types 0 to 2 are accepted, and 2 is used when --type is absent. A bad type is reported before
  // the account is opened.
  if (!integerOption(context, "type", 0, 2, 2, &type)) return kExitUsage;
  const std::string& table = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.addFile(table, type),
                  "registered " + table + " as a file of type " + std::to_string(type));
  });
}

int runFileRemove(Context& context) {
  const std::string& table = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeFile(table), "removed the file " + table);
  });
}

int runFileList(Context& context) {
  return withAccount(context, [&](qbx::Account& account) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (const auto& file : account.files())
      rows.push_back({file.name, std::to_string(file.typeCode), file.remarks});
    printColumns(context.out, {"FILE", "TYPE", "REMARKS"}, rows);
    return kExitOk;
  });
}

int runProcedureAdd(Context& context) {
  int32_t params = 0;
  // Without --params the procedure is registered with 0 parameters. The number is not compared
  // with the body here.
  if (!integerOption(context, "params", 0, 32767, 0, &params)) return kExitUsage;
  const auto body = context.args.value("body");
  // An absent --body and an empty one are treated alike, as a usage error.
  if (!body || body->empty()) {
    context.err << "qbxadmin: --body SQL is missing\n";
    return kExitUsage;
  }
  const std::string& name = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.addProcedure(name, params, *body),
                  "added the procedure " + name);
  });
}

int runProcedureRemove(Context& context) {
  const std::string& name = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeProcedure(name), "removed the procedure " + name);
  });
}

int runProcedureList(Context& context) {
  return withAccount(context, [&](qbx::Account& account) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (const auto& procedure : account.procedures())
      rows.push_back({procedure.name, std::to_string(procedure.paramCount), procedure.body});
    printColumns(context.out, {"PROCEDURE", "PARAMS", "BODY"}, rows);
    return kExitOk;
  });
}

int runSubtableAdd(Context& context) {
  // Only a starting value: --kind is demanded below, so Association does not act as a default.
  qbx::SubtableKind kind = qbx::SubtableKind::Association;
  // choose() would silently accept a missing --kind, so presence is tested first. This check also
  // covers --columns, which is dereferenced further down.
  if (!context.args.has("kind") || !context.args.has("columns")) {
    context.err << "qbxadmin: subtable add needs --kind assoc|mv and --columns\n";
    return kExitUsage;
  }
  if (!choose(context, "kind", kSubtableKinds, &kind)) return kExitUsage;
  // An absent schema is passed on as an empty string, here and in the remove command.
  const std::string schema = context.args.value("schema").value_or("");
  const std::string& table = word(context, 1);
  const std::string& sub = word(context, 2);
  const std::string columns = *context.args.value("columns");
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.addSubtable(schema, table, sub, kind, columns),
                  "added the subtable " + sub + " of " + table);
  });
}

int runSubtableRemove(Context& context) {
  const std::string schema = context.args.value("schema").value_or("");
  const std::string& table = word(context, 1);
  const std::string& sub = word(context, 2);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeSubtable(schema, table, sub),
                  "removed the subtable " + sub + " of " + table);
  });
}

int runSavedListsEnable(Context& context) {
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.enableSavedLists(), "enabled saved lists");
  });
}

int runSavedListsDisable(Context& context) {
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.disableSavedLists(), "disabled saved lists");
  });
}

int runSavedListSet(Context& context) {
  const auto& words = context.args.positional();
  const std::string& list = words[1];
  // Words 0 and 1 are the account and the list, and everything after them is a key: "shop big 10
  // 11 12" saves three keys. At least two words must be present for this range to be valid. With
  // exactly two the key list is empty, and repeated keys are passed on and counted as typed.
  const std::vector<std::string> keys(words.begin() + 2, words.end());
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.setSavedList(list, keys),
                  "saved the list " + list + " with " + std::to_string(keys.size()) + " keys");
  });
}

int runSavedListRemove(Context& context) {
  const std::string& list = word(context, 1);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeSavedList(list), "removed the saved list " + list);
  });
}

int runSelectListAdd(Context& context) {
  const std::string& table = word(context, 1);
  const std::string& list = word(context, 2);
  return withAccount(context, [&](qbx::Account& account) {
    // The account call takes the table first and then the list, in the order the words are typed,
    // while the message names the list first.
    return finish(context, account.addSelectList(table, list),
                  "made " + list + " a select list of " + table);
  });
}

int runSelectListRemove(Context& context) {
  const std::string& table = word(context, 1);
  const std::string& list = word(context, 2);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.removeSelectList(table, list),
                  "removed the select list " + list + " of " + table);
  });
}

int runLoad(Context& context) {
  qbx::LoadOptions options;
  options.schema = context.args.value("schema").value_or("");
  options.allowMeta = context.args.has("allow-meta");
  // Without --dialect the default set by LoadOptions applies.
  if (!choose(context, "dialect", kDialects, &options.dialect)) return kExitUsage;
  // The combination is refused, not ignored, so that nobody believes the option took effect.
  if (options.allowMeta && options.dialect == qbx::Dialect::Quendrix) {
    context.err << "qbxadmin: --allow-meta applies to the sqlite dialect only\n";
    return kExitUsage;
  }
  const std::string& path = word(context, 1);
  std::string sql;
  // The file is read in full before the account is opened, so an unreadable path ends the command
  // without touching the account.
  const std::string error = readWholeFile(path, &sql);
  if (!error.empty()) return context.fail(error);
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.load(sql, options), "loaded " + path);
  });
}

namespace {

// ALL expands in this order, and the messages list the privileges in it too.
constexpr const char* kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES"};

std::string upperCase(std::string text) {
  // The cast to unsigned char is required: toupper has undefined behaviour for negative values,
  // which a plain char holding a non-ASCII byte can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The privileges a word names: one of them, or ALL for every one (with a column, every one that
// takes a column); none for another word.
std::vector<std::string> privilegesOf(const std::string& word, bool column) {
  const std::string upper = upperCase(word);
  std::vector<std::string> named;
  // "select" gives SELECT alone, and ALL without a column gives all five. A privilege named
  // outright is not tested against the column, so DELETE with --column is still returned and the
  // account call decides about it.
  for (const char* privilege : kPrivileges)
    if (upper == privilege || (upper == "ALL" && (!column || qbx::takesColumn(privilege))))
      named.emplace_back(privilege);
  return named;
}

// What a grant or revoke names, and the table as the command shows it.
struct GrantWords {
  qbx::GrantRequest request;
  // Its names have already been through qbx::shownName, so it is meant for messages, while
  // `request` keeps the words as typed for the account call.
  std::string shown;
};

// Shared by grant and revoke. Words 1, 2 and 3 are the privilege, the table and the grantee.
// Returns kExitOk with both members filled, or the exit code to end with after reporting the
// reason.
int readGrantWords(const Context& context, GrantWords* words) {
  qbx::GrantRequest& request = words->request;
  // Read before the privileges, because what ALL expands to depends on whether a column was given.
  request.column = context.args.value("column").value_or("");
  request.privileges = privilegesOf(word(context, 1), !request.column.empty());
  if (request.privileges.empty()) {
    context.err << "qbxadmin: the privilege must be SELECT, INSERT, UPDATE, DELETE, REFERENCES "
                   "or ALL, not \""
                << qbx::shownName(word(context, 1)) << "\"\n";
    return kExitUsage;
  }
  request.schema = context.args.value("schema").value_or("");
  request.table = word(context, 2);
  request.subtable = context.args.value("subtable").value_or("");
  request.grantee = word(context, 3);
  // A name with '@' is split at the first one to suggest the right wording: "orders@lines" leads
  // to "--subtable lines on orders". This is reported through fail(), not as a usage error.
  if (const size_t at = request.table.find('@'); at != std::string::npos)
    return context.fail(qbx::shownName(request.table) + " is a storage table: --subtable " +
                        qbx::shownName(request.table.substr(at + 1)) + " on " +
                        qbx::shownName(request.table.substr(0, at)) + " names it");
  // For schema sales, table orders and subtable lines the result is "sales.orders (subtable
  // lines)", provided shownName leaves such names unchanged.
  words->shown =
      (request.schema.empty() ? "" : qbx::shownName(request.schema) + ".") +
      qbx::shownName(request.table) +
      (request.subtable.empty() ? "" : " (subtable " + qbx::shownName(request.subtable) + ")");
  return kExitOk;
}

// Gives text such as "SELECT, UPDATE on orders (column price)", to which the callers add "to" or
// "from" and the grantee.
std::string describeGrant(const GrantWords& words) {
  std::string privileges;
  for (const std::string& privilege : words.request.privileges)
    privileges += (privileges.empty() ? "" : ", ") + privilege;
  const std::string& column = words.request.column;
  return privileges + " on " + words.shown +
         (column.empty() ? "" : " (column " + qbx::shownName(column) + ")");
}

// PUBLIC is recognised in any letter case and shown in capitals; the request itself keeps the
// spelling that was typed.
std::string shownGrantee(const GrantWords& words) {
  return upperCase(words.request.grantee) == "PUBLIC" ? "PUBLIC"
                                                      : qbx::shownName(words.request.grantee);
}

}  // namespace

int runGrant(Context& context) {
  GrantWords words;
  // A refusal has already been reported at this point, so its code is returned as it is and the
  // account is not opened.
  if (const int refused = readGrantWords(context, &words); refused != kExitOk) return refused;
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.grant(words.request, account.name()),
                  "granted " + describeGrant(words) + " to " + shownGrantee(words));
  });
}

// Without --column, takes back every grant of the privilege on the table, as SQL's REVOKE does. A
// revoke that finds nothing to take leaves the account as it asks, and says so.
int runRevoke(Context& context) {
  GrantWords words;
  if (const int refused = readGrantWords(context, &words); refused != kExitOk) return refused;
  return withAccount(context, [&](qbx::Account& account) {
    int64_t taken = 0;
    const qbx::AdminResult result = account.revoke(words.request, &taken);
    // The result is tested first: a failed revoke also leaves `taken` at 0, and it must reach
    // finish() to be reported as an error.
    if (result && taken == 0) {
      context.out << terminalText("nothing revoked: " + shownGrantee(words) + " holds no " +
                                  describeGrant(words))
                  << "\n";
      return kExitOk;
    }
    return finish(context, result,
                  "revoked " + describeGrant(words) + " from " + shownGrantee(words));
  });
}

int runWriteFileInfo(Context& context) {
  // Needs no word beyond the account; the message gives the path under the account's own
  // directory.
  return withAccount(context, [&](qbx::Account& account) {
    return finish(context, account.writeFileInfo(),
                  "wrote " + account.directory() + "/.zv_fileinfo");
  });
}

}  // namespace qbxadmin
