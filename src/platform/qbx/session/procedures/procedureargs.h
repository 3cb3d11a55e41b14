#pragma once

// A procedure call's arguments as SQLite reads them and the outputs and rows a procedure answers.
// A header of its own because the built-in ZV procedures and the run of every other call both
// read arguments and fill outputs so.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qbx/session/statement.h"

namespace qbx::engine {

// An argument's value as SQLite sees it, read through a scratch statement.
struct ArgValue {
  bool missing = false;
  Cell value;
};

// Reads the call's argument `arg` (a literal, or "?n" for a marker); false with the failure
// posted. `textOnly`: the procedure reads nothing of the value but its text, so that a character
// input may skip SQLite's reading of it.
bool readArg(Statement& s, const std::string& arg, ArgValue* out, bool textOnly = false);
// The argument's text as a procedure reads it; empty for none or NULL.
std::string argText(const ArgValue& arg);

Cell textCell(std::string text);
Cell nullCell();
Cell integerCell(int64_t value);

// Writes `value` into the output parameter of `marker`, where one is bound.
void setOutput(Statement& s, int marker, const Cell& value);
// The procedure's answer as a result set of one text column, ZV_RESULT, a row each.
void giveResultSet(Statement& s, std::vector<std::string> rows);

}  // namespace qbx::engine
