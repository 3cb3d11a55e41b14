// The "sql" command: statements read from standard input run through the engine one by one, as
// a client's would, with their rows shown as a listing.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <string_view>

#include "columns.h"
#include "commands.h"
#include "login.h"

namespace qbxadmin {

namespace {

// Collects lines into statements: one ends with a ";" that closes a line outside quotes.
class StatementReader {
 public:
  // Adds a line; true when it completes a statement, which `take` then hands out.
  bool add(const std::string& line) {
    if (!pending_.empty()) pending_ += "\n";
    pending_ += line;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote_) {
        if (c == quote_) quote_ = 0;
      } else if (c == '\'' || c == '"') {
        quote_ = c;
      } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
        break;  // a comment to the end of the line: its quotes open nothing
      }
    }
    if (quote_) return false;
    const size_t last = pending_.find_last_not_of(" \t\r");
    return last != std::string::npos && pending_[last] == ';';
  }

  // The statement without its closing ";" and the blanks around.
  std::string take() {
    std::string statement;
    statement.swap(pending_);
    quote_ = 0;
    const size_t last = statement.find_last_not_of(" \t\r\n");
    statement.erase(last == std::string::npos ? 0 : last + 1);
    if (!statement.empty() && statement.back() == ';') statement.pop_back();
    const size_t first = statement.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : statement.substr(first);
  }

  bool empty() const { return pending_.find_first_not_of(" \t\r\n") == std::string::npos; }

 private:
  std::string pending_;
  char quote_ = 0;
};

// Said once at a terminal before the first prompt: a line without its ";" joins the next one,
// which otherwise reads as a syntax error in the statement typed after it.
constexpr const char* kTerminalIntro =
    "Each statement ends with a ; at the end of a line and may span lines (\"   -> \" asks for "
    "the rest);\nquit, exit or the end of input (Ctrl-D) leaves.\n";

// The statements whose row count says how many rows they changed; every other statement
// (CREATE, DROP, GRANT, ...) counts none, and its count of 0 would read as a change that missed.
// WITH leads only a change here, since a query's rows are shown as a listing.
constexpr std::string_view kChangingWords[] = {"INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"};

bool sameLetters(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() &&
         std::equal(word.begin(), word.end(), upper.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// The first word of the statement, after blanks and whole comment lines.
std::string_view firstWord(std::string_view sql) {
  for (;;) {
    const size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    sql.remove_prefix(start);
    if (!sql.starts_with("--")) break;
    const size_t lineEnd = sql.find('\n');
    if (lineEnd == std::string_view::npos) return {};
    sql.remove_prefix(lineEnd);
  }
  size_t end = 0;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  return sql.substr(0, end);
}

bool countsChangedRows(std::string_view sql) {
  const std::string_view word = firstWord(sql);
  return std::any_of(std::begin(kChangingWords), std::end(kChangingWords),
                     [word](std::string_view changing) { return sameLetters(word, changing); });
}

bool runStatement(Context& context, QbxSession& session, const std::string& sql) {
  if (sql.empty()) return true;
  const StatementResult result = session.run(sql);
  for (const auto& warning : result.warnings) context.err << "warning: " << warning << "\n";
  if (!result.ok) {
    context.err << result.error << "\n";
    return false;
  }
  if (!result.columns.empty()) {
    printColumns(context.out, result.columns, result.rows);
    context.out << "(" << result.rows.size() << (result.rows.size() == 1 ? " row)" : " rows)")
                << "\n";
  } else if (result.rowCount >= 0 && countsChangedRows(sql)) {
    context.out << result.rowCount << (result.rowCount == 1 ? " row" : " rows") << " changed\n";
  } else {
    context.out << "done\n";
  }
  return true;
}

}  // namespace

int runSql(Context& context) {
  QbxSession session;
  if (!connectAsRequested(context, &session)) return kExitFailed;
  const bool interactive = isatty(STDIN_FILENO) == 1;
  const std::string& account = context.args.positional()[0];
  StatementReader reader;
  bool allOk = true;
  std::string line;
  if (interactive) context.out << kTerminalIntro;
  for (;;) {
    if (interactive) context.out << (reader.empty() ? account + "> " : "   -> ") << std::flush;
    if (!std::getline(std::cin, line)) break;
    if (reader.empty() && (line == "quit" || line == "exit")) break;
    if (reader.add(line)) allOk = runStatement(context, session, reader.take()) && allOk;
  }
  if (!reader.empty()) allOk = runStatement(context, session, reader.take()) && allOk;
  if (interactive) context.out << "\n";
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace qbxadmin
