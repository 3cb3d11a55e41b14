// The "check" command: the integrity of the account's databases, then every syntax template
// and every ZV program run through the engine the way the server's dictionary runs them, so
// that a broken account, template file or engine shows before a client meets it.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "admin.h"
#include "commands.h"
#include "login.h"
#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "terminal.h"
#include "value/text.h"

namespace qbxadmin {

namespace {

// The answer of one program or template, printed as one line: its detail may repeat the
// account's names and the engine's messages, whose control bytes show as \xNN.
struct Outcome {
  bool ok;
  std::string detail;
};

Outcome failed(std::string why) { return {false, std::move(why)}; }
Outcome passed(std::string what) { return {true, std::move(what)}; }

std::string rowsText(size_t rows) {
  return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

// Reads a table-initializer text; empty on success, else the reader's message.
std::string parseNotation(std::istream& in, bool dropEmptyRows, Ref<Table>* table) {
  TableInitParser parser(in, true, false, dropEmptyRows, false);
  Table* read = nullptr;
  const Ref<Status> status = Ref<Status>::adopt(parser.parse(&read));
  *table = Ref<Table>::adopt(read);
  // Tested before the status, so a reader that gives no table counts as out of memory whatever
  // severity it answers, and a caller that gets an empty message can use the table.
  if (!read) return "out of memory";
  return status->severity() >= 4 ? std::string(status->message()) : std::string();
}

// The template of a type as the dictionary finds it: the first row whose type equals it, else
// the first that equals it ignoring case.
std::string findTemplate(const Table& templates, const char* type) {
  // The exact pass goes through all rows before case is ignored. With the rows savedlists and
  // SavedLists in that order, asking for SavedLists gives the second row, not the first.
  for (const bool exact : {true, false}) {
    for (int32_t row = 0; row < templates.getNumRows(); ++row) {
      const Datum* cell = templates.getCell(row, 0);
      if (!cell->isKindOf(Text::desc())) continue;
      const Text& name = static_cast<const Text&>(*cell);
      if ((exact ? name.compare(type) : name.compareNoCase(type)) != 0) continue;
      const Datum* text = templates.getCell(row, 1);
      // The first matching row decides: if its second cell is not a text, the search ends with an
      // empty answer, which statement() reports like a missing row.
      if (!text->isKindOf(Text::desc())) return {};
      return static_cast<const Text*>(text)->chars();
    }
  }
  return {};
}

// Escapes a text for use between the given quotes in SQL, where a doubled quote stands for one:
// with a single quote, O'Brien becomes O''Brien. The caller adds the surrounding quotes.
std::string doubled(const std::string& text, char quote) {
  std::string result;
  for (char c : text) {
    result += c;
    if (c == quote) result += c;
  }
  return result;
}

// Each row of a ZV program's result set holds one table in the notation.
Outcome checkProgramRows(const StatementResult& result, const std::string& code) {
  // The code is compared as text. A NULL code reaches this point as an empty string, through
  // value_or in the callers, and therefore fails.
  if (code != "0") return failed("result code " + code);
  for (const auto& row : result.rows) {
    // A row without a first value is passed over, yet it still counts in the row total printed at
    // the end.
    if (row.empty() || !row[0]) continue;
    std::istringstream in(*row[0]);
    Ref<Table> table;
    const std::string error = parseNotation(in, false, &table);
    if (!error.empty()) return failed("a result row is not a table: " + error);
  }
  return passed(rowsText(result.rows.size()));
}

// Runs the checks one after another on one session. Each gives an Outcome instead of stopping, so
// a failure does not keep the later ones from running. The context, session and templates are held
// by reference and must outlive the checker; table_ carries a table name from the first listing to
// the checks that need one.
class Checker {
 public:
  Checker(Context& context, QbxSession& session, const Table& templates,
          const std::string& ownSchema)
      : context_(context), session_(session), templates_(templates), ownSchema_(ownSchema) {}

  void runAll() {
    report("QuendrixVersion", version());
    // Must come before the checks that use table_, since this is the call that fills it; until
    // then they would answer that they were skipped.
    report("TablesAssocs", listing("TablesAssocs", false, 6));
    report("TablesAssocsInSchema", listing("TablesAssocsInSchema", true, 6));
    report("TablesNAMVs", listing("TablesNAMVs", false, 4));
    report("TablesNAMVsInSchema", listing("TablesNAMVsInSchema", true, 4));
    report("SavedLists", savedLists());
    report("TableSLists", tableSLists());
    report("CallZV_FILEINFO", fileInfo());
    report("ZV.SCHEMA", schema());
    report("CallZV_FINDIT", findIt());
    // The table name stands in the statement as a quoted literal, so the only marker left is the
    // output code that program() binds. With no table the text is still built, but program()
    // returns before running it.
    report("ZV.SPCOLS", program("CALL *ZV.SPCOLS(?,1,'','" + quotedTable() + "','',0,1)"));
    report("ZV.STAT", program("CALL *ZV.STAT(?,'','" + quotedTable() + "',0,0)"));
  }

  int failures() const { return failures_; }

 private:
  void report(const char* name, const Outcome& outcome) {
    // A skipped check is a passed Outcome, so it prints as ok and does not count here.
    if (!outcome.ok) ++failures_;
    context_.out << (outcome.ok ? "ok      " : "FAILED  ") << name << ": "
                 << terminalText(outcome.detail) << "\n";
  }

  // The template's text; empty after noting that it is missing.
  std::string statement(const char* type, Outcome* missing) {
    // The outcome of the caller is overwritten only when the text is empty, so each caller tests
    // the text and then returns that outcome as it stands.
    const std::string sql = findTemplate(templates_, type);
    if (sql.empty()) *missing = failed("the syntax file has no template of this type");
    return sql;
  }

  Outcome version() {
    Outcome outcome{true, ""};
    const std::string sql = statement("QuendrixVersion", &outcome);
    if (sql.empty()) return outcome;
    const StatementResult result = session_.run(sql);
    if (!result.ok) return failed(result.error);
    if (result.rows.empty() || result.rows[0].empty() || !result.rows[0][0])
      return failed("no version row");
    const std::string& text = *result.rows[0][0];
    // The empty text needs its own test because find_first_not_of answers npos for it as well.
    // "7.5.1" passes, "7.5 beta" fails at the space.
    if (text.empty() || text.size() > 63 || text.find_first_not_of("0123456789.") != text.npos)
      return failed("the version \"" + text + "\" is not digits and dots");
    return passed(text);
  }

  Outcome listing(const char* type, bool inSchema, size_t columns) {
    Outcome outcome{true, ""};
    const std::string sql = statement(type, &outcome);
    if (sql.empty()) return outcome;
    std::vector<Parameter> parameters;
    if (inSchema) parameters.push_back(Parameter::input(ownSchema_));
    // The schema is bound only for the InSchema templates; the others run with no parameter list
    // at all.
    const StatementResult result = session_.run(sql, inSchema ? &parameters : nullptr);
    if (!result.ok) return failed(result.error);
    // More columns than needed are accepted, fewer are not. This also protects rememberFirstTable,
    // which reads row[5] without testing the size of the row.
    if (result.columns.size() < columns)
      return failed(std::to_string(result.columns.size()) + " columns where " +
                    std::to_string(columns) + " are read");
    // Of the four listings in runAll only TablesAssocs has no schema parameter and 6 columns;
    // TablesNAMVs has 4 and would be too narrow.
    if (!inSchema && columns == 6) rememberFirstTable(result);
    return passed(rowsText(result.rows.size()));
  }

  // The first base table of the own schema, for the programs that need one.
  void rememberFirstTable(const StatementResult& result) {
    // A row counts when column 0 is the own schema, column 1 holds a name and column 5 is T or S.
    // The first such row in the order of the result wins; if there is none, table_ stays empty.
    for (const auto& row : result.rows)
      if (row[0] && *row[0] == ownSchema_ && row[1] && row[5] &&
          (*row[5] == "T" || *row[5] == "S")) {
        table_ = *row[1];
        return;
      }
  }

  std::string quotedTable() const { return doubled(table_, '\''); }

  Outcome savedLists() {
    Outcome outcome{true, ""};
    const std::string sql = statement("SavedLists", &outcome);
    if (sql.empty()) return outcome;
    const StatementResult result = session_.run(sql);
    // The dictionary goes on without select lists when the table of saved lists is missing.
    if (!result.ok && result.native == 950390) return passed("saved lists are not enabled");
    if (!result.ok) return failed(result.error);
    return passed(rowsText(result.rows.size()));
  }

  Outcome tableSLists() {
    Outcome outcome{true, ""};
    std::string sql = statement("TableSLists", &outcome);
    if (sql.empty()) return outcome;
    if (table_.empty()) return passed("skipped: the own schema has no table");
    const size_t mark = sql.find('?');
    // An identifier cannot be bound as a parameter, so the name is put into the text in double
    // quotes, with its own double quotes doubled: a"b becomes "a""b".
    const std::string quoted = "\"" + doubled(table_, '"') + "\"";
    sql = mark == std::string::npos ? quoted : sql.substr(0, mark) + quoted + sql.substr(mark + 1);
    const StatementResult result = session_.run(sql);
    if (!result.ok) return failed(result.error);
    // Exactly one row is required, which also makes rows[0] below valid. A NULL in it is a normal
    // answer and shows as "no select lists".
    if (result.rows.size() != 1) return failed(rowsText(result.rows.size()) + " where one is read");
    return passed(table_ + ": " + result.rows[0][0].value_or("no select lists"));
  }

  Outcome fileInfo() {
    Outcome outcome{true, ""};
    const std::string sql = statement("CallZV_FILEINFO", &outcome);
    if (sql.empty()) return outcome;
    std::vector<Parameter> parameters{Parameter::output(8)};
    const StatementResult result = session_.run(sql, &parameters);
    if (!result.ok) return failed(result.error);
    return checkProgramRows(result, parameters[0].value().value_or(""));
  }

  // Runs a fixed statement instead of a template. The name must equal the own schema byte for
  // byte, case included, and a NULL answer fails as an empty name.
  Outcome schema() {
    std::vector<Parameter> parameters{Parameter::output(512)};
    const StatementResult result = session_.run("CALL *ZV.SCHEMA(?)", &parameters);
    if (!result.ok) return failed(result.error);
    const std::string name = parameters[0].value().value_or("");
    if (name != ownSchema_) return failed("answers \"" + name + "\", not " + ownSchema_);
    return passed(name);
  }

  Outcome findIt() {
    Outcome outcome{true, ""};
    const std::string sql = statement("CallZV_FINDIT", &outcome);
    if (sql.empty()) return outcome;
    if (table_.empty()) return passed("skipped: the own schema has no table");
    // The order is that of the markers in the template: result code, schema, table, then five
    // outputs. Of these only the code (0), the first text (3) and the integer (6) are read below.
    std::vector<Parameter> parameters{Parameter::output(8),        Parameter::input(ownSchema_),
                                      Parameter::input(table_),    Parameter::output(256),
                                      Parameter::output(256),      Parameter::output(256),
                                      Parameter::outputInteger(),  Parameter::output(20)};
    const StatementResult result = session_.run(sql, &parameters);
    if (!result.ok) return failed(result.error);
    const std::string code = parameters[0].value().value_or("");
    if (code != "0") return failed(table_ + ": result code " + code);
    return passed(table_ + " is " + parameters[3].value().value_or("NULL") + ", type code " +
                  parameters[6].value().value_or("NULL"));
  }

  Outcome program(const std::string& sql) {
    if (table_.empty()) return passed("skipped: the own schema has no table");
    std::vector<Parameter> parameters{Parameter::output(8)};
    const StatementResult result = session_.run(sql, &parameters);
    if (!result.ok) return failed(result.error);
    const Outcome outcome = checkProgramRows(result, parameters[0].value().value_or(""));
    // The table name goes before the detail whether the program passed or failed, so the line
    // shows which table it was run on.
    return {outcome.ok, table_ + ": " + outcome.detail};
  }

  Context& context_;
  QbxSession& session_;
  const Table& templates_;
  std::string ownSchema_;
  // Unquoted name of a table in the own schema, empty while none is known. Code that puts it into
  // SQL text goes through quotedTable() or doubled() first.
  std::string table_;
  int failures_ = 0;
};

// A root made by create-account holds accounts only: the server's data files are copied in
// apart, and a newcomer needs to be told which file is missing and where it was looked for.
std::string missingSyntaxFile(const std::string& path, bool inRoot) {
  std::error_code ignored;
  // The overload with an error code does not throw. The path is normalised as text alone, so this
  // works for a file that does not exist: ./raduzod.zvs seen from /srv/qbx shows as
  // /srv/qbx/raduzod.zvs.
  const std::string where = std::filesystem::absolute(path, ignored).lexically_normal().string();
  std::string text = "cannot open the syntax file " + where;
  if (inRoot)
    text += " (the root holds no copy of the server's data files raduzod.zvs, typeinfo.zvs, "
            "getinfo.zvs and qd/charmap.zvs: copy them from the project's data/ folder, or name "
            "the syntax file with --templates)";
  return text;
}

}  // namespace

int runCheck(Context& context) {
  // Copied out of the block below because the account object is destroyed at its end, before the
  // engine session opens; the checker needs only the name.
  std::string ownSchema;
  {
    std::unique_ptr<qbx::Account> account;
    int exitCode = kExitOk;
    if (!openAccount(context, &account, &exitCode)) return exitCode;
    ownSchema = account->schemaName();
    std::vector<std::string> problems;
    const qbx::AdminResult integrity = account->check(&problems);
    // Printed before the result is tested, so the single problems are shown even when the check as
    // a whole fails and the command ends there.
    for (const auto& problem : problems)
      context.out << "FAILED  integrity: " << terminalText(problem) << "\n";
    if (!integrity) return context.fail(integrity.message);
    context.out << "ok      integrity: every database of the account\n";
  }
  const std::optional<std::string> named = context.args.value("templates");
  // A file named with --templates is taken relative to the working directory, not to the root;
  // only the default is looked for in the root.
  const std::string path = named.value_or(context.root + "/raduzod.zvs");
  std::ifstream in(path, std::ios::binary);
  if (!in) return context.fail(missingSyntaxFile(path, !named));
  Ref<Table> templates;
  // Empty rows are dropped here, unlike in the program results, where checkProgramRows keeps them.
  const std::string error = parseNotation(in, true, &templates);
  if (!error.empty()) return context.fail(path + ": " + error);

  QbxSession session;
  if (!connectAsRequested(context, &session)) return kExitFailed;
  // Declared after the session and the templates, which it refers to, so it is destroyed before
  // them.
  Checker checker(context, session, *templates, ownSchema);
  checker.runAll();
  if (checker.failures() > 0)
    return context.fail(std::to_string(checker.failures()) + " checks failed");
  return kExitOk;
}

}  // namespace qbxadmin
