// The SQL functions the engine registers on every connection for the dialect's constructs that
// the rewriter turns into calls (zv_div, zv_substring, zv_not_null, ...). Functions report
// SQLSTATEs as "ZVsssss: text". A file of its own because they run inside SQLite, called back
// from the texts the rewrite made, not by the engine itself.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/functions/datetime.h"
#include "platform/qbx/session/functions/sqlfunctions.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx::engine {

namespace {

// Callbacks that SQLite runs while it evaluates a statement, and the table that registers them on
// a connection. Each reads its arguments from `argv` and leaves a value, NULL or an error in the
// context, so `return sqlite3_result_...` is only a short way out. The computing functions give
// NULL as soon as an argument is NULL. registerFunctions hands the Connection to SQLite as user
// data, from which zvUser reads the current name.
bool anyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  }
  return false;
}

std::string_view textOf(sqlite3_value* value) {
  // The text must be fetched before its byte count, because sqlite3_value_text may convert the
  // value and so change its length. The view points into SQLite's memory and holds only while the
  // argument does.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (bytes == nullptr) return {};
  return std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
}

size_t utf8Length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character, so just the others count: "é" is C3 A9 and
    // adds one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Byte offset of character `index` (from 0), or the text's end.
size_t utf8Offset(std::string_view text, int64_t index) {
  size_t i = 0;
  for (int64_t k = 0; k < index && i < text.size(); ++k) {
    // Steps over the lead byte, then over its continuation bytes, so that the offset never falls
    // inside a character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

void zvUser(sqlite3_context* context, int, sqlite3_value**) {
  auto* connection = static_cast<Connection*>(sqlite3_user_data(context));
  // Read at each call, so a changed user shows at once; without a user the account's name stands
  // in.
  const std::string& name = connection->user.empty() ? connection->account : connection->user;
  sqlite3_result_text(context, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

void zvDiv(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  sqlite3_value* a = sqlite3_value_numeric_type(argv[0]) == SQLITE_TEXT ? argv[0] : argv[0];
  // The numeric type sees through text that looks like a number, so '6' counts as an integer here.
  int ta = sqlite3_value_numeric_type(a);
  int tb = sqlite3_value_numeric_type(argv[1]);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    int64_t x = sqlite3_value_int64(a);
    int64_t y = sqlite3_value_int64(argv[1]);
    if (y == 0) return sqlite3_result_error(context, "ZV22012: division by zero", -1);
    // The quotient would be 2^63, one more than int64_t holds, and the division is undefined in
    // C++.
    if (x == INT64_MIN && y == -1) {
      return sqlite3_result_error(context, "ZV22003: integer overflow", -1);
    }
    // Truncates toward zero: 7 / 2 gives 3 and -7 / 2 gives -3. One real operand is enough to take
    // the path below instead, where 7 / 2.0 gives 3.5.
    return sqlite3_result_int64(context, x / y);
  }
  double y = sqlite3_value_double(argv[1]);
  if (y == 0) return sqlite3_result_error(context, "ZV22012: division by zero", -1);
  sqlite3_result_double(context, sqlite3_value_double(a) / y);
}

// SQL-92 SUBSTRING: characters from position a (from 1), b of them.
void zvSubstring(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  std::string_view text = textOf(argv[0]);
  int64_t start = sqlite3_value_int64(argv[1]);
  int64_t end = INT64_MAX;
  if (argc == 3) {
    int64_t length = sqlite3_value_int64(argv[2]);
    if (length < 0) return sqlite3_result_error(context, "ZV22011: substring length < 0", -1);
    // `end` is the position after the last character wanted. It is taken from the start as given,
    // before that is raised to 1: start 0 with length 3 ends at 3 and yields just characters 1 and
    // 2. A sum past INT64_MAX is held there.
    end = start > INT64_MAX - length ? INT64_MAX : start + length;
  }
  int64_t first = std::max<int64_t>(start, 1);
  if (end <= first) return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
  size_t from = utf8Offset(text, first - 1);
  // INT64_MAX stands for "to the end", which spares the walk through the text. A start beyond the
  // text puts both offsets at its end and gives an empty result.
  size_t to = end == INT64_MAX ? text.size() : utf8Offset(text, end - 1);
  // The bytes belong to the argument, so SQLite has to take its own copy.
  sqlite3_result_text(context, text.data() + from, static_cast<int>(to - from), SQLITE_TRANSIENT);
}

void charLength(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  sqlite3_result_int64(context, static_cast<int64_t>(utf8Length(textOf(argv[0]))));
}

void concat(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  std::string result(textOf(argv[0]));
  result += textOf(argv[1]);
  sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

void zvDate(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  DateStruct date{};
  // The type test keeps numbers out, which textOf would turn into text. The loose parse and the
  // formatting together bring a date to its stored form: '2024-3-5T10:00' becomes '2024-03-05'.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !parseDate(textOf(argv[0]), &date, true)) {
    return sqlite3_result_error(context, "ZV22008: not a valid date", -1);
  }
  std::string text = formatDate(date);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void zvTime(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(context);
  TimeStruct time{};
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !parseTime(textOf(argv[0]), &time, true)) {
    return sqlite3_result_error(context, "ZV22008: not a valid time", -1);
  }
  // Missing seconds become 00 and a fraction is dropped: '9:5' gives '09:05:00'.
  std::string text = formatTime(time);
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void tableSelectLists(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(context);
  // Runs a query of its own on the connection that is evaluating the call.
  SqlStatement lists(db,
                     "SELECT list_name FROM main.zv_select_lists WHERE db = 'main' AND "
                     "table_name = ?1 ORDER BY list_name");
  lists.bind({textOf(argv[0])});
  std::string result;
  bool any = false;
  while (lists.step() == SQLITE_ROW) {
    if (any) result += ' ';
    result += lists.text(0);
    any = true;
  }
  // A table without lists gives NULL, not an empty text.
  if (!any) return sqlite3_result_null(context);
  sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// zv_not_null(value, name): the value, or for NULL the failure of SQLite's NOT NULL constraint
// on the column `name`. Not deterministic, so that SQLite never hoists a constant NULL out of a
// query that inserts no row.
void notNull(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) return sqlite3_result_value(context, argv[0]);
  std::string message = "ZV23000: NOT NULL constraint failed: " + std::string(textOf(argv[1]));
  // The message goes first: sqlite3_result_error resets the code to SQLITE_ERROR, so the
  // constraint's code set before it would be lost.
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
  sqlite3_result_error_code(context, SQLITE_CONSTRAINT_NOTNULL);
}

struct FunctionEntry {
  const char* name;
  int argc;
  int flags;
  void (*function)(sqlite3_context*, int, sqlite3_value**);
};

// For functions whose result depends on their arguments alone. SQLite may then evaluate a call
// with constant arguments once, so a function that reads the connection or a table must not carry
// this set.
constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

// SQLite picks a function by name and argument count, which is why zv_substring has two rows for
// one callback and why the callbacks index `argv` without checking `argc`.
constexpr FunctionEntry kFunctions[] = {
    {"zv_user", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, zvUser},
    {"zv_div", 2, kPure, zvDiv},
    {"zv_substring", 2, kPure, zvSubstring},
    {"zv_substring", 3, kPure, zvSubstring},
    {"char_length", 1, kPure, charLength},
    {"concat", 2, kPure, concat},
    {"zv_date", 1, kPure, zvDate},
    {"zv_time", 1, kPure, zvTime},
    {"zv_table_slists", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, tableSelectLists},
    {"zv_not_null", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, notNull},
};

}  // namespace

int registerFunctions(Connection& connection) {
  for (const FunctionEntry& entry : kFunctions) {
    // SQLite keeps the bare pointer and gets no destructor for it, so the Connection has to
    // outlive these registrations. The first failure ends the loop, with the earlier functions
    // already registered.
    int rc = sqlite3_create_function_v2(connection.db, entry.name, entry.argc, entry.flags,
                                        &connection, entry.function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace qbx::engine
