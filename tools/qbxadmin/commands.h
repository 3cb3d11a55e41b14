#pragma once

// The commands of qbxadmin: each with its words, its usage line, the options it accepts and the
// handler that runs it.

#include <ostream>
#include <span>
#include <string>

#include "arguments.h"

namespace qbxadmin {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation was refused or failed
inline constexpr int kExitUsage = 2;   // the command line was wrong

struct Context {
  std::string root;  // the directory that holds the accounts
  Arguments args;    // the command's own words, the command words left out
  // Both show every control byte written to them but the line end as \xNN (TerminalLines).
  std::ostream& out;
  std::ostream& err;

  // Writes "qbxadmin: " and the message, one line with its control bytes (a line end too) shown
  // as \xNN, to the error stream; answers kExitFailed.
  int fail(const std::string& message) const;
};

struct Command {
  const char* words;  // "create-account", "user add", ...
  const char* usage;  // the rest of the usage line
  const char* summary;
  std::span<const OptionSpec> options;
  int32_t minPositional;
  int32_t maxPositional;  // -1: any number
  int (*run)(Context& context);
};

std::span<const Command> commands();

// The whole command line: global --root and --help, the command and its words. What it writes to
// `out` and `err` shows every control byte but the line end as \xNN.
int runCommandLine(std::span<const std::string> words, std::ostream& out, std::ostream& err);

// Handlers living in their own files.
int runSql(Context& context);
int runCheck(Context& context);
int runDemo(Context& context);

}  // namespace qbxadmin
