#pragma once

// What a connection learnt of its tables' keys, kept at the catalog version the key queries were
// answered at. A header of its own beside the other caches that hang on the version.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

class AccountDatabases;

// What a connection learnt of its tables' keys: whether a table's primary key is a single
// column, which a describe asks of every table with a key column declared INTEGER, and a table's
// rowid alias declared NOT NULL, which the rewriter asks of every INSERT and UPDATE, and the name
// a table's rowid is read by, which it asks of every SELECT of one table. The catalog
// describes the same tables again and again and a client writes the same tables, so the answers
// that the key queries gave to their end are kept at the catalog version they were read at (the
// engine's cache rules), and the queries are prepared once per connection.
class TableKeys {
 public:
  TableKeys() = default;
  TableKeys(const TableKeys&) = delete;
  TableKeys& operator=(const TableKeys&) = delete;
  ~TableKeys() { clear(); }

  // `at`: the version the caller read for this answer, which then serves without a read of its own.
  bool singleKeyColumn(AccountDatabases& c, const char* database, const char* table,
                       const CatalogVersion::Version* at = nullptr);
  // As AccountDatabases::readNotNullRowidKey answers; what could not be read is not kept.
  bool notNullRowidKey(AccountDatabases& c, std::string_view database, std::string_view table,
                       std::optional<RowidKey>* key, RewriteError* failure);
  // As AccountDatabases::readRowidName answers; what could not be read is not kept.
  bool rowidName(AccountDatabases& c, std::string_view database, std::string_view table,
                 std::string* name, RewriteError* failure);
  // How many of the rewriter's two questions a kept answer served: for the randomized comparison.
  uint64_t rewriterHits() const { return rewriterHits_; }
  // Forgets every answer and finalizes the query; before the database closes.
  void clear();

 private:
  // Forgets what was learnt at another version than the catalog's now (or than `at`, where the
  // caller read it).
  void follow(AccountDatabases& c, const CatalogVersion::Version* at = nullptr);
  // The answer kept for the table in `kept`, else `read`'s (true where it read one), kept: the
  // one way both of the rewriter's questions are asked.
  template <class Answer, class Read>
  bool keptOrRead(AccountDatabases& c, std::map<std::string, Answer, std::less<>>& kept,
                  std::string_view database, std::string_view table, Answer* answer, Read&& read);
  // Whether the key has one column; none when the query failed.
  std::optional<bool> countIsOne(AccountDatabases& c, const char* database, const char* table);
  CatalogVersion::Version at_;
  std::map<std::string, bool, std::less<>> single_;  // "db\0table"
  std::map<std::string, std::optional<RowidKey>, std::less<>> rowidKeys_;  // "db\0table"
  std::map<std::string, std::string, std::less<>> rowidNames_;             // "db\0table"
  sqlite3_stmt* query_ = nullptr;
  uint64_t rewriterHits_ = 0;
};

}  // namespace qbx::engine
