#pragma once

// What the account administration and the engine both know of an account on disk: where it
// lies, how it is opened and checked, and the dictionary queries both ask of it. A header of its
// own so that the administration and the engine read an account the one way.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"

namespace qbx {

inline constexpr int32_t kApplicationId = 1363302449;  // "QBX1"
inline constexpr int32_t kUserVersion = 1;

inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

std::string accountDirectory(const std::string& root, const std::string& name);

enum class OpenFailure {
  None,
  BadName,     // not an account name, or no such directory (930127)
  NotAccount,  // no account.db, or not one of ours (930133)
  Locked,      // busy past the time-out (81018)
  Unusable,    // SQLite itself failed (81016)
};

// Opens <root>/<name>/account.db without ever creating it and checks that it is an account.
// `db` receives the handle (also on failure, for the caller to close); a lock held past
// `busyTimeoutMs` answers Locked. Where SQLite could not read the file, `reason` (when given)
// receives SQLite's reason, naming the side file it could not make. `installWait`, when given,
// sets the handle's wait for a lock before its first read in place of that time-out, so that the
// caller's own wait (one that a stop can end) holds from the open on.
OpenFailure openAccountDatabase(const std::string& root, const std::string& name, sqlite3** db,
                                int32_t busyTimeoutMs = 10000, std::string* reason = nullptr,
                                const std::function<void(sqlite3*)>& installWait = {});
std::string describeOpenFailure(OpenFailure failure, const std::string& name);

bool tableExists(sqlite3* db, const std::string& database, const std::string& table);

// The meta table whose one row counts the changes of every other meta table: triggers raise it
// on each insert, update and delete, so that a connection sees another's commit of meta rows
// without rereading them, and a commit of client rows only moves nothing (the engine's caches).
inline constexpr const char* kChangeCounterTable = "zv_changes";
// Makes the counter and the triggers of every meta table of main that lack them, in one
// transaction when the connection has none open; writes nothing when all are there. Answers
// SQLITE_OK or SQLite's failure.
int installChangeCounter(sqlite3* db);
// Whether the counter exists and every meta table of main has its counting triggers; none when
// that could not be read. A meta table made later without them (by an older tool or the SQLite
// shell) is not counted until a connection installs them.
std::optional<bool> metaChangesCounted(sqlite3* db);
// What keeps main's meta tables from counting every change as made: the counter or a counting
// trigger missing, or a trigger of a counting trigger's name with another text (one that counts
// nothing would pass a count of the triggers).
struct CountingFault {
  std::string name;  // the counter's or the trigger's
  bool missing;      // else there with another text
};
std::vector<CountingFault> countingFaults(sqlite3* db);

struct KeyColumn {
  std::string name;
  std::string declaredType;
};
// The primary-key columns of a table in key order into `*key`, empty without a key. SQLITE_OK, or
// SQLite's failure to read them (another connection's lock, no memory): `*key` is then empty
// too, since a key read in part is no key.
int keyColumns(sqlite3* db, const std::string& database, const std::string& table,
               std::vector<KeyColumn>* key);

// The ZV.FILEINFO rows into `*entries`: a file, then its subtables, one table-initializer row
// per line. SQLITE_OK, or SQLite's failure, which leaves `*entries` empty.
int fileInfoEntries(sqlite3* db, std::string* entries);

// Runs a script statement by statement through the engine's rewriter and authorizer, in one
// transaction (defined with the engine).
AdminResult loadThroughEngine(const std::string& root, const std::string& name,
                              std::string_view sql, const std::string& schema);

}  // namespace qbx
