// The connection's cache of catalog listings: which texts it keeps, the version of the
// connection's databases an answer was read at, and the answers themselves. A file of its own
// because it is the one place that decides when a listing can be answered without SQLite.
#include <algorithm>
#include <cctype>

#include "platform/qbx/engineimpl.h"
#include "platform/qbx/sqlitehelp.h"

namespace qbx::engine {

namespace {

bool mentionsPragmaTable(std::string_view sql) {
  constexpr std::string_view kPrefix = "pragma_";
  auto equalIgnoringCase = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  };
  return std::search(sql.begin(), sql.end(), kPrefix.begin(), kPrefix.end(), equalIgnoringCase) !=
         sql.end();
}

// The key of a text: the statement and the values the engine binds to it.
std::string keyOf(const std::string& sql, const std::vector<std::string>& engineArgs) {
  std::string key = sql;
  for (const std::string& arg : engineArgs) {
    key += '\0';
    key += arg;
  }
  return key;
}

}  // namespace

bool ListingCache::keeps(const Rewrite& rewrite) {
  return rewrite.firstWord == "SELECT" && rewrite.markerCount == 0 && !rewrite.positioned &&
         !rewrite.forUpdate && mentionsPragmaTable(rewrite.sql);
}

sqlite3_stmt* ListingCache::probe(Connection& c, const std::string& database, const char* pragma) {
  const std::string key = database + "." + pragma;
  auto found = probes_.find(key);
  if (found != probes_.end()) return found->second;
  const std::string sql = "PRAGMA " + quoteIdentifier(database) + "." + pragma;
  sqlite3_stmt* stmt = nullptr;
  // A probe refused now (an authorizer in force, a database not attached yet) is tried again
  // next time rather than kept as missing.
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  probes_.emplace(key, stmt);
  return stmt;
}

ListingCache::Version ListingCache::version(Connection& c) {
  static const std::string main = "main";
  std::vector<const std::string*> databases{&main};
  for (const SchemaEntry& schema : c.schemas) databases.push_back(&schema.name);
  return versionOf(c, databases);
}

ListingCache::Version ListingCache::version(Connection& c, const std::string& database) {
  static const std::string main = "main";
  if (database == main) return versionOf(c, {&main});
  return versionOf(c, {&main, &database});
}

ListingCache::Version ListingCache::versionOf(Connection& c,
                                              const std::vector<const std::string*>& databases) {
  Version now;
  now.push_back(sqlite3_total_changes64(c.db));
  // Every probe is reset only after all have been read: while one stands on its row, the read
  // transaction it began on a database stays open for the next probe of that database, so
  // each database is locked and unlocked once rather than once per probe.
  std::vector<sqlite3_stmt*> reading;
  reading.reserve(2 * databases.size());
  for (const std::string* database : databases) {
    for (const char* pragma : {"schema_version", "data_version"}) {
      sqlite3_stmt* stmt = probe(c, *database, pragma);
      bool read = false;
      int64_t value = 0;
      if (stmt != nullptr) {
        read = sqlite3_step(stmt) == SQLITE_ROW;
        if (read) value = sqlite3_column_int64(stmt, 0);
        reading.push_back(stmt);
      }
      // A version that could not be read must never equal one before or after it, or whatever
      // was kept at it would be answered again however the database changed.
      now.push_back(read ? value : --unreadVersions_);
    }
  }
  for (sqlite3_stmt* stmt : reading) sqlite3_reset(stmt);
  return now;
}

const ListingCache::Answer* ListingCache::find(const Rewrite& rewrite, const Version& now) const {
  auto found = entries_.find(keyOf(rewrite.sql, rewrite.engineArgs));
  if (found == entries_.end() || found->second.at != now) return nullptr;
  return &found->second.answer;
}

void ListingCache::store(const Rewrite& rewrite, Version at, Answer answer) {
  if (answer.rows->size() > kMaxRows) return;
  std::string key = keyOf(rewrite.sql, rewrite.engineArgs);
  if (entries_.size() >= kMaxEntries && entries_.find(key) == entries_.end()) entries_.clear();
  entries_[std::move(key)] = Entry{std::move(at), std::move(answer)};
}

void ListingCache::clear() {
  entries_.clear();
  for (auto& [key, stmt] : probes_) sqlite3_finalize(stmt);
  probes_.clear();
}

}  // namespace qbx::engine
