// The test client's command table and the parser of its input lines.
#include "commands.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "testclient.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace testclient {

namespace {

// Turns one typed line into a Command that holds a request code and its cells, and answers lookups
// in the command table. parseLine finds out what sort of line it is; a named command goes to
// parseNamed, which follows the form in its table entry, and a bare code or raw goes to parseRaw,
// which has no entry to check against. The cursor's cell is only marked while parsing and gets its
// number in requestOf, so a line can be parsed before the client's own cursor is known. Bad input
// comes back as a kRefused Command with the text to show.
constexpr int32_t kNoOperation = -1;
constexpr int32_t kFirstRequest = 100;
constexpr int32_t kExecDirect = 122;

// Indexed by the code minus kFirstRequest, so the order is fixed: entry 0 is code 100 and entry
// 23, Fetch, is 123. The array's size also sets the upper end of isRequestCode.
constexpr std::array<std::string_view, 27> kRequestNames = {
    "GetRequests",   "GetInfo",          "GetOptions",    "SetOption",      "AllocateCursor",
    "CloseCursor",   "FreeCursor",       "GetCursorName", "SetCursorName",  "GetStmtOptions",
    "SetStmtOption", "Tables",           "Columns",       "SpecialColumns", "Statistics",
    "Procedures",    "ProcedureColumns", "GetTypeInfo",   "NativeSQL",      "Prepare",
    "Describe",      "Execute",          "ExecDirect",    "Fetch",          "MoreResults",
    "Transact",      "TransactState"};

// Parameter markers are bound by SQL type: a whole number as INTEGER, anything else as VARCHAR.
constexpr int32_t kParameterInput = 1;
constexpr int32_t kSqlInteger = 4;
constexpr int32_t kSqlVarchar = 12;

using Form = ArgumentForm;

// The word limit leaves the cursor out, so a kCursor command takes one word more. Preset cells go
// before the typed ones: commit with "0 1" sends the same cells as "transact 1". The usage is more
// than help text, since requiredWords reads its brackets to learn how many words are needed. The
// text, statement, execute and fetch forms do not look at the word limit.
const std::vector<CommandInfo> kCommands = {
    {"noop", -1, Form::kCells, 0, "", "", "answered with success: a keep-alive"},
    {"requests", 100, Form::kCells, 0, "NULL NULL", "", "the request codes the server serves"},
    {"info", 101, Form::kCells, 2, "", "TYPE [FLAGS]",
     "one information value (17: the database product's name)"},
    {"options", 102, Form::kCells, 0, "", "", "the connection options and their values"},
    {"setoption", 103, Form::kCells, 2, "", "OPTION VALUE",
     "sets a connection option (102 0: manual commit)"},
    {"allocate", 104, Form::kCells, 0, "", "",
     "a new cursor; the answer is its number, which later commands use"},
    {"close", 105, Form::kCursor, 0, "", "[CURSOR]", "closes the cursor's result set"},
    {"free", 106, Form::kCursor, 0, "", "[CURSOR]", "frees the cursor"},
    {"cursorname", 107, Form::kCursor, 0, "", "[CURSOR]", "the cursor's name"},
    {"setcursorname", 108, Form::kCursor, 1, "", "[CURSOR] NAME", "names the cursor"},
    {"stmtoptions", 109, Form::kCursor, 0, "", "[CURSOR]", "the cursor's statement options"},
    {"setstmtoption", 110, Form::kCursor, 2, "", "[CURSOR] OPTION VALUE",
     "sets a statement option (1 N: at most N rows)"},
    {"tables", 111, Form::kCursor, 4, "", "[CURSOR] [QUALIFIER [OWNER [NAME [TYPE]]]]",
     "the tables and views; NULL or a missing word matches all"},
    {"columns", 112, Form::kCursor, 4, "", "[CURSOR] [QUALIFIER [OWNER [TABLE [COLUMN]]]]",
     "the columns of the tables"},
    {"specialcolumns", 113, Form::kCursor, 6, "",
     "[CURSOR] [KIND [QUALIFIER [OWNER [TABLE [SCOPE [NULLABLE]]]]]]",
     "the columns that identify a row (KIND 1) or change on update (KIND 2)"},
    {"statistics", 114, Form::kCursor, 5, "",
     "[CURSOR] [QUALIFIER [OWNER [TABLE [UNIQUE [ACCURACY]]]]]", "a table's indexes"},
    {"procedures", 115, Form::kCursor, 3, "", "[CURSOR] [QUALIFIER [OWNER [NAME]]]",
     "the procedures"},
    {"procedurecolumns", 116, Form::kCursor, 4, "", "[CURSOR] [QUALIFIER [OWNER [NAME [COLUMN]]]]",
     "the procedures' parameters"},
    {"typeinfo", 117, Form::kCursor, 1, "", "[CURSOR] [TYPE]", "the data types"},
    {"nativesql", 118, Form::kText, 0, "", "STATEMENT",
     "the statement translated into the database's dialect, not run"},
    {"prepare", 119, Form::kStatement, 0, "", "[CURSOR] STATEMENT",
     "translates and prepares the statement; execute runs it"},
    {"describe", 120, Form::kCursor, 0, "", "[CURSOR]",
     "the prepared statement's markers and result columns"},
    {"execute", 121, Form::kExecute, 0, "", "[CURSOR [VALUE...]]",
     "runs the prepared statement, the values bound to its ? markers in order; values come "
     "after the cursor, the client's own too (execute 0 105); the first batch follows"},
    {"sql", 122, Form::kStatement, 0, "", "[CURSOR] STATEMENT",
     "translates and runs the statement; the first batch of rows follows"},
    {"fetch", 123, Form::kFetch, 0, "", "[CURSOR] [COUNT]",
     "the next batch of rows (COUNT -1: every row left)"},
    {"moreresults", 124, Form::kFetch, 0, "", "[CURSOR] [COUNT]", "the next result set"},
    {"transact", 125, Form::kCells, 1, "0", "TYPE",
     "ends the transaction: 1 commits, 2 rolls back"},
    {"commit", 125, Form::kCells, 0, "0 1", "", "commits (manual commit mode)"},
    {"rollback", 125, Form::kCells, 0, "0 2", "", "rolls back (manual commit mode)"},
    {"transactstate", 126, Form::kCells, 0, "", "",
     "1 when no uncommitted work is pending, else 0"},
};

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because tolower has undefined behaviour for a negative char, which a byte
  // above 127 can be.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Takes a word that is a decimal number from end to end and fits 32 bits: "-1" gives -1, while
// "12x" and "3000000000" give nothing.
std::optional<int32_t> wholeNumber(std::string_view word) {
  const std::string text(word);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would refuse
  // a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An empty word needs its own test, as strtol returns 0 for it with end on the terminator. The
  // range test matters where long is wider than 32 bits.
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

// Gives the line's size when only blanks are left, a position that substr still accepts.
size_t skipBlanks(std::string_view line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

std::string_view trimmed(std::string_view text) {
  text.remove_prefix(skipBlanks(text, 0));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first blank-separated word at `*at`, moving `*at` past it.
std::string_view takeWord(std::string_view line, size_t* at) {
  // With no word left, start and end both stop at the line's size: the result is empty, and so is
  // that of later calls.
  const size_t start = skipBlanks(line, *at);
  size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  *at = end;
  return line.substr(start, end - start);
}

Ref<Datum> number(int32_t value) { return Ref<Datum>::adopt(new Number(value)); }

Command refused(std::string why) {
  Command command;
  command.kind = Command::Kind::kRefused;
  command.text = std::move(why);
  return command;
}

std::string usageOf(const CommandInfo& info) {
  return std::string(info.name) + (info.usage.empty() ? "" : " ") + std::string(info.usage);
}

Command refusedUsage(const CommandInfo& info) { return refused("usage: " + usageOf(info)); }

// The words a command cannot do without: those of its usage outside brackets, the statement of
// the statement forms aside (which is checked as the rest of the line).
size_t requiredWords(const CommandInfo& info) {
  size_t required = 0;
  int32_t depth = 0;
  // "TYPE [FLAGS]" counts 1. "[CURSOR] OPTION VALUE" counts 2, as the depth is back at 0 after the
  // first word. "[CURSOR [VALUE...]]" counts 0. A word inside brackets opened earlier is held back
  // by the depth, even without a bracket of its own.
  for (const std::string& word : cellWords(info.usage)) {
    if (depth == 0 && word.front() != '[') ++required;
    for (const char c : word) depth += c == '[' ? 1 : c == ']' ? -1 : 0;
  }
  return required;
}

void addCells(Command& command, const std::vector<std::string>& words) {
  for (const std::string& word : words) command.cells.push_back(valueFromText(word));
}

// The cursor cell; `word` is the typed number, or empty for the client's own cursor.
bool addCursor(Command& command, std::string_view word) {
  // Noted before the push, so it is the index of the cell added next. The 0 is a placeholder that
  // requestOf replaces.
  command.cursorCell = static_cast<int32_t>(command.cells.size());
  command.cells.push_back(number(0));
  if (word.empty()) return true;
  const std::optional<int32_t> cursor = wholeNumber(word);
  // The placeholder stays in the cells on failure, so a caller must drop the command, as
  // parseNamed does by returning a refusal.
  if (!cursor) return false;
  command.namedCursor = *cursor;
  command.cells.back() = number(*cursor);
  return true;
}

// One row per value: input, bound as INTEGER or VARCHAR, the value (NULL the null value).
Ref<Table> parameterTable(const std::vector<std::string>& words) {
  Ref<Table> table = Ref<Table>::adopt(new Table(static_cast<int32_t>(words.size()), 4));
  for (int32_t row = 0; row < table->getNumRows(); ++row) {
    // The word is compared as cellWords left it. A quoted 'NULL' still has its quotes, so it does
    // not match and goes to valueFromText.
    Ref<Datum> value =
        words[row] == "NULL" ? Ref<Datum>::share(&nullValueNilDatum()) : valueFromText(words[row]);
    const bool whole = value->isKindOf(Number::desc());
    // The type follows from what valueFromText made of the word, not from the word itself. The
    // precision of a VARCHAR is kept at 1 or more, whatever length is printed.
    const int32_t precision = whole ? 10 : std::max<int32_t>(1, value->printLength());
    const Ref<Datum> cells[] = {number(kParameterInput), number(whole ? kSqlInteger : kSqlVarchar),
                                number(precision), value};
    for (int32_t col = 0; col < 4; ++col)
      if (Status* status = table->setCell(row, col, cells[col].get())) status->release();
  }
  return table;
}

Command parseNamed(const CommandInfo& info, std::string_view rest, const ParseOptions& options) {
  Command command;
  command.kind = Command::Kind::kRequest;
  command.info = &info;
  command.code = info.code;
  addCells(command, cellWords(info.preset));
  command.arguments = std::string(trimmed(rest));
  std::vector<std::string> words = cellWords(rest);
  switch (info.form) {
    case Form::kCells:
      // For info, the usage "TYPE [FLAGS]" and the limit 2 allow one or two words. An optional
      // word left out adds no cell here, unlike in the cursor form.
      if (words.size() > info.maxWords || words.size() < requiredWords(info))
        return refusedUsage(info);
      addCells(command, words);
      break;
    case Form::kCursor: {
      if (words.size() > info.maxWords + 1u || words.size() < requiredWords(info))
        return refusedUsage(info);
      // The cursor is recognised by the number of words, not by being a number. With a limit of 1,
      // "setcursorname 3 X" names cursor 3, while "setcursorname 3" gives the own cursor the name
      // 3. With a limit of 4, tables takes its first word as the cursor only when five are typed.
      const bool named = words.size() == info.maxWords + 1u;
      if (!addCursor(command, named ? std::string_view(words.front()) : std::string_view()))
        return refused("the cursor is a number: usage: " + usageOf(info));
      if (named) words.erase(words.begin());
      // Fills the arguments left out, so the request has the same number of cells however many
      // words were typed.
      words.resize(info.maxWords, "NULL");
      addCells(command, words);
      break;
    }
    case Form::kText:
    case Form::kStatement: {
      size_t at = 0;
      const std::string_view first = takeWord(rest, &at);
      // A whole number in front of the statement is taken as the cursor: "sql 105 SELECT 1" runs
      // SELECT 1 on cursor 105. The kText form has no cursor and keeps such a number as part of
      // its text.
      const bool named = info.form == Form::kStatement && wholeNumber(first);
      // The result need not be checked: the word is either empty or has just passed wholeNumber.
      if (info.form == Form::kStatement) addCursor(command, named ? first : std::string_view());
      // Cut from the line itself, not joined from words, so that the blanks and quotes inside the
      // statement stay as typed. Without a cursor the cut starts at 0 again, which puts the first
      // word back.
      const std::string_view statement = rest.substr(skipBlanks(rest, named ? at : 0));
      if (statement.empty()) return refusedUsage(info);
      command.cells.push_back(Ref<Datum>::adopt(new Text(std::string(statement).c_str())));
      // The statement form is shared with prepare, which ends with the statement. Running it
      // directly also takes a parameter cell, nil here, and the size of the first batch.
      if (info.code == kExecDirect) {
        command.cells.push_back(Ref<Datum>::share(&nilDatum()));
        command.cells.push_back(number(options.firstBatch));
      }
      break;
    }
    case Form::kExecute: {
      // Here the first word has to be the cursor, because a lone number could just as well be a
      // value. "execute abc" is refused with the hint "execute CURSOR abc".
      if (!addCursor(command, words.empty() ? std::string_view() : std::string_view(words[0])))
        return refused("the cursor is a number and values come after it (execute CURSOR " +
                       command.arguments + "): usage: " + usageOf(info));
      if (words.size() > 1) {
        Ref<Table> parameters = parameterTable({words.begin() + 1, words.end()});
        command.cells.push_back(Ref<Datum>::adopt(parameters.leak()));
      } else {
        // Holds the parameters' place, so that the batch size stays the third cell.
        command.cells.push_back(Ref<Datum>::share(&nilDatum()));
      }
      command.cells.push_back(number(options.firstBatch));
      command.cells.push_back(number(0));
      break;
    }
    case Form::kFetch: {
      if (words.size() > 2) return refusedUsage(info);
      // A single word is the count, not the cursor: "fetch 5" asks for 5 rows on the own cursor,
      // "fetch 105 5" for 5 rows on cursor 105.
      if (!addCursor(command, words.size() == 2 ? std::string_view(words[0]) : std::string_view()))
        return refused("the cursor is a number: usage: " + usageOf(info));
      // The last word is the count whether or not a cursor stands before it. With no word at all
      // the batch size of the options is used.
      const std::optional<int32_t> count =
          words.empty() ? options.firstBatch : wholeNumber(words.back());
      if (!count) return refused("the count is a number: usage: " + usageOf(info));
      command.cells.push_back(number(*count));
      break;
    }
  }
  return command;
}

// No cursor cell is marked and no words are counted or filled in, so a cursor has to be typed like
// the other cells.
Command parseRaw(int32_t code, std::string_view rest) {
  Command command;
  command.kind = Command::Kind::kRequest;
  command.code = code;
  addCells(command, cellWords(rest));
  return command;
}

}  // namespace

bool isRequestCode(int32_t code) {
  return code == kNoOperation ||
         (code >= kFirstRequest &&
          code < kFirstRequest + static_cast<int32_t>(kRequestNames.size()));
}

std::string_view requestName(int32_t code) {
  if (code == kNoOperation) return "no operation";
  // The check keeps the index inside the array, and -1 has been answered above. Other codes give
  // an empty view.
  return isRequestCode(code) ? kRequestNames[static_cast<size_t>(code - kFirstRequest)]
                             : std::string_view();
}

const std::vector<CommandInfo>& commandTable() { return kCommands; }

// The pointer leads into kCommands, which is constant, so a Command can keep it. Null means that
// the word is neither a command nor a request name.
const CommandInfo* findCommand(std::string_view word) {
  for (const CommandInfo& info : kCommands)
    if (sameWord(word, info.name)) return &info;
  // A request's own name stands for the command of its code ("ExecDirect" for sql).
  for (const CommandInfo& info : kCommands)
    if (sameWord(word, requestName(info.code))) return &info;
  return nullptr;
}

Command parseLine(std::string_view line, const ParseOptions& options) {
  size_t at = 0;
  const std::string_view first = takeWord(line, &at);
  const std::string_view rest = line.substr(at);
  Command command;
  // A blank line returns the Command as constructed. Leaving here also gives front() below a
  // character to read.
  if (first.empty()) return command;
  if (first.front() == '#') {
    command.kind = Command::Kind::kComment;
    command.text = std::string(line.substr(skipBlanks(line, 0)));
    return command;
  }
  if (sameWord(first, "help") || first == "?") {
    size_t after = 0;
    command.kind = Command::Kind::kHelp;
    command.text = std::string(takeWord(rest, &after));
    return command;
  }
  // Tested before the command names, so a number stands for a request code. An unknown one is
  // refused here to catch typing mistakes, while raw below accepts any 32-bit number.
  if (const std::optional<int32_t> code = wholeNumber(first)) {
    if (!isRequestCode(*code))
      return refused(std::string(first) + " is not a request code (-1, 100 to 126); \"raw " +
                     std::string(first) + " ...\" sends it all the same");
    return parseRaw(*code, rest);
  }
  if (sameWord(first, "raw")) {
    size_t after = 0;
    const std::optional<int32_t> code = wholeNumber(takeWord(rest, &after));
    if (!code) return refused("usage: raw CODE [CELL...]");
    return parseRaw(*code, rest.substr(after));
  }
  if (const CommandInfo* info = findCommand(first)) return parseNamed(*info, rest, options);
  return refused("unknown command \"" + std::string(first) + "\" (help lists the commands)");
}

// Builds a hint for an execute line whose first value may have been read as the cursor. For
// "execute 7" and cursor 105 it gives "values come after the cursor: execute 105 7"; other
// commands, and execute without words, give empty text.
std::string valuesAfterCursor(const Command& command, int32_t cursor) {
  if (!command.info || command.info->form != Form::kExecute || command.arguments.empty())
    return {};
  return "values come after the cursor: " + std::string(command.info->name) + " " +
         std::to_string(cursor) + " " + command.arguments;
}

Ref<Table> requestOf(const Command& command, int32_t cursor) {
  // Works on a copy, so the command keeps its placeholder and can be sent again with another
  // cursor. The copied references also keep the cells alive while makeRequest gets plain pointers.
  std::vector<Ref<Datum>> cells = command.cells;
  // The marked cell is replaced even when a cursor was typed, so the caller has to pass
  // namedCursor in that case.
  if (command.cursorCell >= 0) cells[static_cast<size_t>(command.cursorCell)] = number(cursor);
  std::vector<Datum*> arguments;
  for (const Ref<Datum>& cell : cells) arguments.push_back(cell.get());
  return makeRequest(command.code, arguments);
}

std::vector<std::string> cellWords(std::string_view line) {
  std::vector<std::string> words;
  for (size_t at = skipBlanks(line, 0); at < line.size(); at = skipBlanks(line, at)) {
    // A quote counts only at the start of a word: it's stays one plain word, while 'a b' is one
    // quoted word.
    if (line[at] != '\'') {
      words.emplace_back(takeWord(line, &at));
      continue;
    }
    // The outer quotes stay in the word, so that a quoted number or NULL can be told from a bare
    // one later.
    std::string word = "'";
    for (++at; at < line.size(); ++at) {
      if (line[at] != '\'') {
        word += line[at];
      } else if (at + 1 < line.size() && line[at + 1] == '\'') {
        // A doubled quote stands for one: 'it''s' becomes it's inside its outer quotes. The extra
        // step skips the second quote, which would otherwise end the word.
        word += '\'';
        ++at;
      } else {
        ++at;
        break;
      }
    }
    // The closing quote is put back here, also when the line ended before one was typed, so a
    // quoted word has both.
    words.push_back(word + "'");
  }
  return words;
}

std::string helpText(std::string_view about) {
  std::ostringstream out;
  for (const CommandInfo& info : kCommands) {
    // The request's name matches as well, so "help transact" also lists commit and rollback, which
    // share its code 125.
    if (!about.empty() && !sameWord(about, info.name) && !sameWord(about, requestName(info.code)))
      continue;
    out << "  " << usageOf(info) << "\n      " << requestName(info.code) << " (" << info.code
        << "): " << info.help << '\n';
  }
  // Help on one command leaves out the general part. A word that matches no entry gives empty
  // text.
  if (!about.empty()) return out.str();
  out << "  CODE [CELL...]\n      a request by its code, its cells as typed\n"
         "  raw CODE [CELL...]\n      the same, for a code that names no request\n"
         "  help [COMMAND]\n      this list, or one command's entry\n"
         "A cell is a number, NULL, a word or a 'quoted text' ('' is one quote). A command\n"
         "without a CURSOR uses the client's own cursor, allocated on first use. Lines that\n"
         "begin with # are shown, not sent.\n";
  return out.str();
}

}  // namespace testclient
