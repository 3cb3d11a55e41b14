// SQLite's failures as QBX diagnostic records: the SQLSTATE by result code first, then by the
// fixed words of SQLite's message. A file of its own because it is a table of SQLite's answers,
// which every call of the session posts through.

#include <array>
#include <string>

#include "platform/qbx/interface/backend.h"
#include "platform/qbx/session/diagnostics.h"

namespace qbx::engine {

namespace {

// One row of the result code table. A row holding an extended code matches that code alone, while
// a row holding a primary one also serves the extended codes of its family that have no row of
// their own.
struct CodeState {
  int code;  // an extended code, or a primary one (0..255)
  const char* state;
};

// Each code stands here once, so the order of the rows decides nothing. SQLITE_CONSTRAINT_DATATYPE
// answers 22005 by its own row, although its primary code, SQLITE_CONSTRAINT, answers 23000.
constexpr std::array<CodeState, 20> kCodeStates = {{
    {SQLITE_CONSTRAINT_UNIQUE, "23000"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, "23000"},
    {SQLITE_CONSTRAINT_NOTNULL, "23000"},
    {SQLITE_CONSTRAINT_CHECK, "23000"},
    {SQLITE_CONSTRAINT_FOREIGNKEY, "23000"},
    {SQLITE_CONSTRAINT_TRIGGER, "23000"},
    {SQLITE_CONSTRAINT_ROWID, "23000"},
    {SQLITE_CONSTRAINT_DATATYPE, "22005"},
    {SQLITE_MISMATCH, "22005"},
    {SQLITE_ABORT_ROLLBACK, "40001"},
    {SQLITE_BUSY, "40001"},
    {SQLITE_LOCKED, "40001"},
    {SQLITE_SCHEMA, "40001"},
    {SQLITE_INTERRUPT, "S1008"},
    {SQLITE_NOMEM, "S1001"},
    {SQLITE_READONLY, "42000"},
    {SQLITE_AUTH, "42000"},
    {SQLITE_CONSTRAINT, "23000"},
    {SQLITE_TOOBIG, "S1000"},
    {SQLITE_FULL, "S1000"},
}};

enum class Match { Prefix, Contains, Suffix };

struct MessageState {
  Match match;
  const char* words;
  const char* state;
};

// The first row that applies wins, so a narrow row must stand before a wider one: "index X already
// exists" has to meet "index " (S0011) before the suffix " already exists" (S0001). The array's
// count must equal its rows, since a spare one would hold null words, which matches turns into a
// string_view.
constexpr std::array<MessageState, 30> kMessageStates = {{
    {Match::Prefix, "no such table: ", "S0002"},
    {Match::Prefix, "no such view", "S0002"},
    {Match::Contains, "use DROP TABLE to delete", "S0002"},
    {Match::Contains, "use DROP VIEW to delete", "S0002"},
    {Match::Prefix, "no such column", "S0022"},
    {Match::Contains, " has no column named ", "S0022"},
    {Match::Prefix, "no such index", "S0012"},
    {Match::Prefix, "index ", "S0011"},  // "index X already exists"
    {Match::Prefix, "there is already a table named", "S0011"},
    {Match::Prefix, "there is already an index named", "S0001"},
    {Match::Prefix, "there is already another table or index with this name", "S0001"},
    {Match::Suffix, " already exists", "S0001"},
    {Match::Prefix, "duplicate column name", "S0021"},
    {Match::Suffix, "syntax error", "37000"},
    {Match::Prefix, "unrecognized token", "37000"},
    {Match::Prefix, "incomplete input", "37000"},
    {Match::Prefix, "no such function", "37000"},
    {Match::Prefix, "wrong number of arguments", "37000"},
    {Match::Prefix, "misuse of aggregate", "37000"},
    {Match::Prefix, "ambiguous column name", "37000"},
    {Match::Contains, "ORDER BY term", "37000"},
    {Match::Contains, "SELECTs to the left and right", "37000"},
    {Match::Contains, " values were supplied", "21S01"},
    {Match::Contains, " values for ", "21S01"},
    {Match::Prefix, "expected ", "21S02"},
    {Match::Prefix, "integer overflow", "22003"},
    {Match::Prefix, "cannot modify ", "42000"},
    {Match::Contains, " cannot reference objects in database ", "S1C00"},
    {Match::Prefix, "not authorized", "42000"},
    {Match::Suffix, " is prohibited", "42000"},
}};

// Compares with case. The prefix test needs no length check, since substr cuts a short message to
// what it has.
bool matches(const MessageState& row, std::string_view message) {
  std::string_view words = row.words;
  switch (row.match) {
    case Match::Prefix: return message.substr(0, words.size()) == words;
    case Match::Contains: return message.find(words) != std::string_view::npos;
    case Match::Suffix:
      // Without the size test the unsigned subtraction would wrap on a message shorter than the
      // words, and substr would throw.
      return message.size() >= words.size() &&
             message.substr(message.size() - words.size()) == words;
  }
  return false;
}

// "index X already exists" and "expected N columns for 'v' but got M" need their ends too.
bool rowApplies(const MessageState& row, std::string_view message) {
  // The further conditions below find their row by its words, so words changed in the table must
  // be changed here too. A row whose condition fails is passed over, and the later rows are still
  // tried.
  if (!matches(row, message)) return false;
  std::string_view words = row.words;
  if (words == "index ") return message.find(" already exists") != std::string_view::npos;
  if (words == "expected ") return message.find(" but got ") != std::string_view::npos;
  if (words == "cannot modify ") return message.find("because it is a view") != std::string_view::npos;
  // The 8 is the length of " columns": "2 values for 3 columns" applies.
  if (words == " values for ") return message.size() > 8 && message.substr(message.size() - 8) == " columns";
  return true;
}

// Recognizes a message that carries its own SQLSTATE: "ZV", five digits or capitals, then ": ".
// The size test comes first, as substr throws when it starts past the end.
bool isFunctionState(std::string_view message) {
  if (message.size() < 9 || message.substr(0, 2) != "ZV" || message.substr(7, 2) != ": ") {
    return false;
  }
  for (char c : message.substr(2, 5)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace

void mapSqliteFailure(int extendedCode, std::string_view message, std::string* state,
                      int32_t* native, std::string* text) {
  *native = extendedCode;
  *text = std::string(message);
  // Asked before any code, so a state carried in the message wins over the tables: "ZV22003: too
  // big" gives state 22003 and text "too big", with the native code still SQLite's.
  if (isFunctionState(message)) {
    *state = std::string(message.substr(2, 5));
    *text = std::string(message.substr(9));
    return;
  }
  for (const CodeState& row : kCodeStates) {
    if (row.code == extendedCode) {
      *state = row.state;
      return;
    }
  }
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT (517) has no row, and 517 & 0xFF is 5,
  // SQLITE_BUSY, hence 40001.
  int primary = extendedCode & 0xFF;
  // Only the generic SQLITE_ERROR is told apart by its message; another code without a row ends as
  // S1000.
  if (primary != SQLITE_ERROR) {
    for (const CodeState& row : kCodeStates) {
      if (row.code == primary) {
        *state = row.state;
        return;
      }
    }
    *state = "S1000";
    return;
  }
  for (const MessageState& row : kMessageStates) {
    if (!rowApplies(row, message)) continue;
    *state = row.state;
    if (std::string_view(row.words) == "no such table: ") {
      // 15 is the length of "no such table: ", so the rest is the name as SQLite wrote it.
      std::string_view name = message.substr(15);
      if (name == "zv_saved_lists" || name == "main.zv_saved_lists") *native = 950390;
    }
    return;
  }
  *state = "S1000";
}

RETCODE post(int32_t handle, std::string_view state, int32_t native, std::string_view message,
             RETCODE rc) {
  diagnostics().post(handle, state, native, message);
  return rc;
}

RETCODE postSqlite(int32_t handle, sqlite3* db, int rc) {
  std::string state;
  std::string text;
  int32_t native = 0;
  int code = db == nullptr ? rc : sqlite3_extended_errcode(db);
  // The connection may hold another call's error by now. Its extended code is kept only where it
  // refines rc: 2067 does for 19, while 0 does not for 5, and rc then stands.
  if ((code & 0xFF) != (rc & 0xFF)) code = rc;
  const char* message = db == nullptr ? sqlite3_errstr(rc) : sqlite3_errmsg(db);
  mapSqliteFailure(code, message == nullptr ? "" : message, &state, &native, &text);
  return post(handle, state, native, text);
}

}  // namespace qbx::engine
