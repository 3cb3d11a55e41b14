// What a connection learnt of its tables' keys (tablekeys.h), kept at the catalog version the
// key queries answered at. A file of its own beside the other caches that hang on the version.

#include "platform/qbx/versions/tablekeys.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/databases/accountdatabases.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

// Answers questions about a table's key and rowid from maps that hold for one catalog version, and
// queries the database only on a miss. Each question first passes through follow, which empties
// the three maps together when the version has changed, so answers of two versions never mix. The
// rewriter's two questions share keptOrRead; singleKeyColumn has a prepared count query with a
// slower fallback.
void TableKeys::follow(AccountDatabases& c, const CatalogVersion::Version* at) {
  CatalogVersion::Version now = at != nullptr ? *at : c.catalog.now(c);
  if (CatalogVersion::same(now, at_)) return;
  single_.clear();
  rowidKeys_.clear();
  rowidNames_.clear();
  at_ = std::move(now);
}

template <class Answer, class Read>
bool TableKeys::keptOrRead(AccountDatabases& c, std::map<std::string, Answer, std::less<>>& kept,
                           std::string_view database, std::string_view table, Answer* answer,
                           Read&& read) {
  follow(c);
  // The NUL keeps the pair unambiguous: without it "a" with "bc" and "ab" with "c" would share one
  // entry.
  std::string key = std::string(database) + '\0' + std::string(table);
  if (auto found = kept.find(key); found != kept.end()) {
    *answer = found->second;
    ++rewriterHits_;
    return true;
  }
  if (!read()) return false;
  kept.emplace(std::move(key), *answer);
  return true;
}

// An empty optional from a read that succeeded is kept too, so a table without such a key is not
// read again.
bool TableKeys::notNullRowidKey(AccountDatabases& c, std::string_view database,
                                std::string_view table, std::optional<RowidKey>* key,
                                RewriteError* failure) {
  return keptOrRead(c, rowidKeys_, database, table, key,
                    [&] { return c.readNotNullRowidKey(database, table, key, failure); });
}

bool TableKeys::rowidName(AccountDatabases& c, std::string_view database, std::string_view table,
                          std::string* name, RewriteError* failure) {
  return keptOrRead(c, rowidNames_, database, table, name,
                    [&] { return c.readRowidName(database, table, name, failure); });
}

bool TableKeys::singleKeyColumn(AccountDatabases& c, const char* database, const char* table,
                                const CatalogVersion::Version* at) {
  AccountDatabases::OwnStatements own(c);
  follow(c, at);
  std::string key = std::string(database) + '\0' + table;
  auto found = single_.find(key);
  if (found != single_.end()) return found->second;
  const std::optional<bool> one = countIsOne(c, database, table);
  // A query that failed is answered the slow way, and nothing is kept.
  if (!one) {
    std::vector<KeyColumn> key;
    return keyColumns(c.db, database, table, &key) == SQLITE_OK && key.size() == 1;
  }
  single_.emplace(std::move(key), *one);
  return *one;
}

std::optional<bool> TableKeys::countIsOne(AccountDatabases& c, const char* database,
                                          const char* table) {
  // Prepared on first use; after a failed prepare query_ is null again, so a later call tries
  // anew.
  if (query_ == nullptr &&
      sqlite3_prepare_v3(c.db, schemareads::kKeyColumnCount, -1,
                         SQLITE_PREPARE_PERSISTENT, &query_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(query_);
    query_ = nullptr;
    return std::nullopt;
  }
  sqlite3_bind_text(query_, 1, database, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(query_, 2, table, -1, SQLITE_TRANSIENT);
  std::optional<bool> one;
  if (sqlite3_step(query_) == SQLITE_ROW) {
    const int64_t count = sqlite3_column_int64(query_, 0);
    // The count stands only once the query has run to its end: a 2 followed by SQLITE_DONE gives
    // false, which is kept, while no row or an error gives none.
    if (sqlite3_step(query_) == SQLITE_DONE) one = count == 1;
  }
  sqlite3_reset(query_);
  sqlite3_clear_bindings(query_);
  return one;
}

// May run twice, by an explicit call and then the destructor: finalizing a null query_ does
// nothing.
void TableKeys::clear() {
  sqlite3_finalize(query_);
  query_ = nullptr;
  single_.clear();
  rowidKeys_.clear();
  rowidNames_.clear();
  at_.clear();
}

}  // namespace qbx::engine
