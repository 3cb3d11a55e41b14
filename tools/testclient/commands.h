// The test client's command language: one typed line becomes one request (or help, a comment,
// a refusal), with the named commands beside the raw "CODE CELL..." form. Kept apart from the
// connection so that what a line sends can be checked without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "object/ref.h"
#include "table/table.h"
#include "value/datum.h"

namespace testclient {

// Every request code the server serves: -1 and 100 to 126.
bool isRequestCode(int32_t code);
// The request's own name ("ExecDirect"), "no operation" for -1, empty for any other code.
std::string_view requestName(int32_t code);

// How the words after a command's name become its argument cells.
enum class ArgumentForm : uint8_t {
  kCells,      // each word one cell, as typed
  kCursor,     // [CURSOR], then up to `maxWords` cells; missing cells are NULL
  kStatement,  // [CURSOR] STATEMENT: the rest of the line is one text
  kText,       // STATEMENT, no cursor
  kExecute,    // [CURSOR [VALUE...]]: the values become a parameter table
  kFetch,      // [CURSOR] [COUNT]
};

struct CommandInfo {
  std::string_view name;  // what a person types; the request's own name is accepted too
  int32_t code;
  ArgumentForm form;
  uint8_t maxWords;         // kCells and kCursor: argument words at most, the cursor not counted
  std::string_view preset;  // cells sent before the typed ones ("0 1" for commit)
  std::string_view usage;   // the words after the name, for help
  std::string_view help;    // what the request asks, one line
};

// The command table, in the order help lists it.
const std::vector<CommandInfo>& commandTable();
const CommandInfo* findCommand(std::string_view word);

struct ParseOptions {
  int32_t firstBatch = 100;  // rows asked by sql and execute, and by fetch without a count
};

struct Command {
  enum class Kind : uint8_t { kNothing, kComment, kHelp, kRequest, kRefused };
  Kind kind = Kind::kNothing;
  std::string text;  // the comment, the help asked about, or why the line was refused
  const CommandInfo* info = nullptr;  // the named command; null for a raw request line
  int32_t code = 0;
  std::vector<Ref<Datum>> cells;  // the arguments after the code
  // Where the cursor number goes: the cell the client fills with its cursor, -1 for none.
  int32_t cursorCell = -1;
  std::optional<int32_t> namedCursor;  // the number typed, else the client's own cursor
  std::string arguments;               // the words after the command's name, as typed
};

// One input line. A raw line ("CODE CELL...") is sent exactly as typed; "raw CODE CELL..."
// sends a code that names no request too.
Command parseLine(std::string_view line, const ParseOptions& options = {});

// For an execute whose first word names no cursor of the connection: how its words bind as
// values on `cursor` instead ("values come after the cursor: execute 0 105"); empty for any
// other command.
std::string valuesAfterCursor(const Command& command, int32_t cursor);

// The request table of a command, the cursor cell set to `cursor` when it has one.
Ref<Table> requestOf(const Command& command, int32_t cursor = 0);

// The cells of a request line: blank-separated words, a word that opens with a single quote
// running to its closing quote, blanks included ('' inside stands for one quote).
std::vector<std::string> cellWords(std::string_view line);

// Help: every command with its usage, or one command's line; empty for an unknown name.
std::string helpText(std::string_view about = {});

}  // namespace testclient
