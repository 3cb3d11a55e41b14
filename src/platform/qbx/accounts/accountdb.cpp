// Opening and checking an account's database, and the dictionary queries that the account
// administration and the engine share (accountdb.h says why they are one file).

#include "platform/qbx/accounts/accountdb.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/qbx/accounts/keptmapping.h"
#include "platform/qbx/accounts/zvtext.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiUpper(x) == asciiUpper(y);
         });
}

std::string accountDirectory(const std::string& root, const std::string& name) {
  return (root.empty() ? std::string(".") : root) + "/" + name;
}

namespace {

// The index of the write-ahead log, which every reader of a WAL account needs: missing where the
// account lies on a read-only file system without it, no regular file where a path was put in
// its place, empty where a full disk left it so.
bool logIndexUnusable(const std::string& path) {
  struct stat info {};
  return ::lstat((path + "-shm").c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
         info.st_size == 0;
}

// SQLite's reason for the first read's failure with the system's error, and the side file that
// could not be made or opened where it is the cause, for the engine's diagnostic: the client's
// text stays the one of an account that cannot be opened.
std::string failedReadReason(sqlite3* db, const std::string& path, int rc) {
  std::string reason = sqlite3_errmsg(db);
  if (const int error = sqlite3_system_errno(db); error != 0) {
    reason += " (";
    reason += std::strerror(error);
    reason += ")";
  }
  const int primary = rc & 0xFF;
  const bool fileTrouble = primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
                           primary == SQLITE_FULL || primary == SQLITE_IOERR;
  if (fileTrouble && logIndexUnusable(path)) {
    reason += "; the side file account.db-shm cannot be made or opened";
  }
  return reason;
}

}  // namespace

OpenFailure openAccountDatabase(const std::string& root, const std::string& name, sqlite3** db,
                                int32_t busyTimeoutMs, std::string* reason,
                                const std::function<void(sqlite3*)>& installWait) {
  *db = nullptr;
  if (!isAccountName(name)) return OpenFailure::BadName;
  std::string directory = accountDirectory(root, name);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return OpenFailure::BadName;
  std::string path = directory + "/account.db";
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return OpenFailure::NotAccount;
  int rc = sqlite3_open_v2(fileUri(path, "").c_str(), db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                               SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW,
                           keptMappingVfs());
  if (rc == SQLITE_NOMEM || *db == nullptr) return OpenFailure::Unusable;
  if (rc != SQLITE_OK) return OpenFailure::NotAccount;
  sqlite3_extended_result_codes(*db, 1);
  if (installWait)
    installWait(*db);
  else
    sqlite3_busy_timeout(*db, busyTimeoutMs);
  SqlStatement header(*db, schemareads::kAccountHeader);
  rc = header.step();
  if (header.metLock(rc)) return OpenFailure::Locked;
  if (rc != SQLITE_ROW) {
    if (reason != nullptr) {
      const int failed = header.prepareCode() != SQLITE_OK ? header.prepareCode() : rc;
      *reason = failedReadReason(*db, path, failed);
    }
    return OpenFailure::NotAccount;
  }
  if (header.integer(0) != kApplicationId || header.integer(1) != kUserVersion) {
    return OpenFailure::NotAccount;
  }
  SqlStatement format(*db, "SELECT value FROM main.zv_account WHERE key = 'format'");
  rc = format.step();
  if (format.metLock(rc)) return OpenFailure::Locked;
  if (rc != SQLITE_ROW || format.text(0) != "1") return OpenFailure::NotAccount;
  return OpenFailure::None;
}

std::string describeOpenFailure(OpenFailure failure, const std::string& name) {
  switch (failure) {
    case OpenFailure::None: return {};
    case OpenFailure::BadName: return name + " is not a valid account name or has no directory";
    case OpenFailure::NotAccount: return name + " is not an account";
    case OpenFailure::Locked: return "the account database is locked";
    case OpenFailure::Unusable: return "the database engine cannot be used";
  }
  return {};
}

bool tableExists(sqlite3* db, const std::string& database, const std::string& table) {
  SqlStatement stmt(db, schemareads::kStoredTableName);
  stmt.bind({database, table});
  return stmt.step() == SQLITE_ROW;
}

namespace {

// How main's meta tables count their changes, from one walk of its schema: whether the counter is
// there, and the meta tables (the counter aside) that lack one of their three counting triggers.
struct CounterState {
  bool read = false;
  bool counterMade = false;
  std::vector<std::string> uncounted;
};

CounterState readCounterState(sqlite3* db) {
  // The meta tables and the counting triggers, whose names all begin with "zv_".
  SqlStatement list(db,
                    "SELECT type = 'table', name, tbl_name FROM main.sqlite_schema WHERE "
                    "type IN ('table', 'trigger') AND lower(substr(name, 1, 3)) = 'zv_'");
  std::vector<std::string> tables;
  std::map<std::string, int> triggersOn;
  int rc = SQLITE_ROW;
  while ((rc = list.step()) == SQLITE_ROW) {
    if (list.integer(0) != 0) {
      tables.push_back(list.text(1));
    } else if (sameNameIgnoringCase(list.text(1).substr(0, 9), "zv_count_")) {
      ++triggersOn[list.text(2)];
    }
  }
  CounterState state;
  state.read = rc == SQLITE_DONE;
  for (std::string& table : tables) {
    if (sameNameIgnoringCase(table, kChangeCounterTable)) {
      state.counterMade = true;
    } else if (triggersOn[table] < 3) {
      state.uncounted.push_back(std::move(table));
    }
  }
  return state;
}

// A counting trigger's text after "CREATE TRIGGER ", as SQLite keeps it in the schema.
std::string countingTrigger(const std::string& table, const char* event) {
  return quoteIdentifier("zv_count_" + table + "_" + event) + " AFTER " + event + " ON " +
         quoteIdentifier(table) + " BEGIN UPDATE " + kChangeCounterTable +
         " SET serial = serial + 1; END";
}

constexpr const char* kCountedEvents[] = {"INSERT", "UPDATE", "DELETE"};

}  // namespace

std::vector<CountingFault> countingFaults(sqlite3* db) {
  SqlStatement tables(db,
                      "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND "
                      "lower(substr(name, 1, 3)) = 'zv_'");
  SqlStatement trigger(db,
                       "SELECT sql FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1");
  std::vector<CountingFault> faults;
  bool counterMade = false;
  while (tables.step() == SQLITE_ROW) {
    const std::string table = tables.text(0);
    if (sameNameIgnoringCase(table, kChangeCounterTable)) {
      counterMade = true;
      continue;
    }
    for (const char* event : kCountedEvents) {
      const std::string name = "zv_count_" + table + "_" + event;
      trigger.reset();
      trigger.bind({name});
      if (trigger.step() != SQLITE_ROW) {
        faults.push_back({name, true});
      } else if (trigger.text(0) != "CREATE TRIGGER " + countingTrigger(table, event)) {
        faults.push_back({name, false});
      }
    }
  }
  if (!counterMade) faults.insert(faults.begin(), {kChangeCounterTable, true});
  return faults;
}

std::optional<bool> metaChangesCounted(sqlite3* db) {
  // Asked again after every schema change, so one walk of the schema.
  const CounterState state = readCounterState(db);
  if (!state.read) return std::nullopt;
  return state.counterMade && state.uncounted.empty();
}

int installChangeCounter(sqlite3* db) {
  const CounterState state = readCounterState(db);
  if (state.counterMade && state.uncounted.empty()) return SQLITE_OK;
  const std::string counter = kChangeCounterTable;
  std::string sql = "SAVEPOINT zv_count; CREATE TABLE IF NOT EXISTS main." + counter +
                    "(id INTEGER PRIMARY KEY CHECK (id = 1), serial INTEGER NOT NULL) "
                    "WITHOUT ROWID; INSERT OR IGNORE INTO main." + counter + " VALUES (1, 0);";
  for (const std::string& table : state.uncounted) {
    for (const char* event : kCountedEvents)
      sql += "CREATE TRIGGER IF NOT EXISTS main." + countingTrigger(table, event) + ";";
  }
  sql += "RELEASE zv_count";
  int rc = execSql(db, sql);
  if (rc != SQLITE_OK) execSql(db, "ROLLBACK TO zv_count; RELEASE zv_count");
  return rc;
}

int keyColumns(sqlite3* db, const std::string& database, const std::string& table,
               std::vector<KeyColumn>* key) {
  key->clear();
  std::vector<std::pair<int64_t, KeyColumn>> columns;
  SqlStatement stmt(db, schemareads::kKeyColumns);
  stmt.bind({database, table});
  int rc;
  while ((rc = stmt.step()) == SQLITE_ROW) {
    columns.push_back({stmt.integer(2), KeyColumn{stmt.text(0), stmt.text(1)}});
  }
  if (rc != SQLITE_DONE) return rc;
  std::sort(columns.begin(), columns.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  key->reserve(columns.size());
  for (auto& [position, column] : columns) key->push_back(std::move(column));
  return SQLITE_OK;
}

int fileInfoEntries(sqlite3* db, std::string* entries) {
  entries->clear();
  std::string result;
  SqlStatement files(db, schemareads::kExistingFiles);
  int rc;
  while ((rc = files.step()) == SQLITE_ROW) {
    std::string file = files.text(0);
    int64_t type = files.integer(1);
    result += ZvRow().text("F").text(file).text("main").text("").null().number(type).finish();
    result += '\n';
    SqlStatement subs(db, schemareads::kExistingSubtables);
    subs.bind({file});
    int subRc;
    while ((subRc = subs.step()) == SQLITE_ROW) {
      result += ZvRow().text(subs.text(1)).text(file).text("main").text(subs.text(0)).null()
                    .number(type).finish();
      result += '\n';
    }
    if (subRc != SQLITE_DONE) return subRc;
  }
  if (rc != SQLITE_DONE) return rc;
  *entries = std::move(result);
  return SQLITE_OK;
}

}  // namespace qbx
