#pragma once

// The catalog version of a connection: what every cache of the engine keeps its answers at and
// compares before it gives one. A header of its own because the caches, the authority and the
// describe all read it, and only through this class.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qbx::engine {

class Connection;

// Where a connection's catalog stands: the one place that reads and compares the version every
// cache of the connection keeps its answers at (the engine's cache rules, in its design). A
// version is the connection's epoch, the change counter of the account's meta tables and the
// schema version of each database read; two versions are equal only while nothing a cache
// keeps can have changed. The epoch moves on every rollback of any kind and on everything the
// connection does that can change a schema or a meta table, since a rolled-back change puts
// SQLite's schema version back and the next change reaches the same number again. Another
// connection's commit shows in the schema versions (a schema change) or in the counter (which
// triggers on the meta tables raise); one that changed client rows only moves neither.
class CatalogVersion {
 public:
  using Version = std::vector<int64_t>;

  CatalogVersion() = default;
  CatalogVersion(const CatalogVersion&) = delete;
  CatalogVersion& operator=(const CatalogVersion&) = delete;
  ~CatalogVersion() { clear(); }

  // Where all the connection's databases stand now.
  Version now(Connection& c);
  // Where main and `database` stand now: all that a listing of that one database reads.
  Version now(Connection& c, const std::string& database);
  // Something kept may no longer hold: no version read before equals one read after.
  void invalidateKept() { ++epoch_; }
  // After a statement of the connection stopped with `rc` (a row, its end or a failure): a
  // failure may have rolled back (SQLite undoes a transaction on some errors), and a finished
  // statement other than plain DML may have changed a schema.
  void afterStatement(sqlite3_stmt* stmt, int rc);
  // Finalizes the probes; before the database closes.
  void clear();

  // While one lives (`shared`), the probes of a version read stay on their rows until end():
  // the read transaction they begin on main stays open, and the statement stepped meanwhile
  // reads in it rather than locking and unlocking main once more.
  class SharedRead {
   public:
    SharedRead(CatalogVersion& version, bool shared);
    ~SharedRead() { end(); }
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    // Shares the version reads from here on; a statement that turns out to write ends it before
    // its step.
    void begin();
    void end();

   private:
    CatalogVersion& version_;
    bool shared_;
  };

 private:
  // The version read first in the server's current request, by database: what the later reads
  // of the same request answer while the connection moves nothing.
  struct Remembered {
    uint64_t request = 0;  // 0: nothing remembered
    int64_t epoch = 0;
    int64_t counter = 0;
    std::vector<std::pair<std::string, int64_t>> schemas;
    const int64_t* schemaOf(const std::string& database) const;
  };
  // The version the request read before, or none where it read no such version whole.
  std::optional<Version> remembered(uint64_t request,
                                    const std::vector<const std::string*>& databases) const;
  // Remembers `now`, read whole in `request`; where the request read parts of it before, gives
  // those parts the values read first.
  void remember(uint64_t request, const std::vector<const std::string*>& databases, Version& now);
  Version readAndWalk(Connection& c, const std::vector<const std::string*>& databases, bool* whole);
  // The probe kept under `key`, prepared from `sqlOf()` the first time it is asked for.
  template <class SqlOf>
  sqlite3_stmt* probe(Connection& c, const std::string& key, SqlOf&& sqlOf);
  Version versionOf(Connection& c, const std::vector<const std::string*>& databases);
  // `*whole`: every part was read (no probe refused or met a lock).
  Version readVersion(Connection& c, const std::vector<const std::string*>& databases, bool* whole);
  // Where main's schema version stands in a version: after the epoch and the counter.
  static constexpr size_t kMainSchemaAt = 2;

 public:
  // Where the schemas' parts begin, main's first; a version of main alone has one, and each
  // attached schema adds one.
  static constexpr size_t kMainSchemaPart = kMainSchemaAt;
  static constexpr size_t kWholeVersionParts = kMainSchemaAt + 1;
  // Whether any schema's part differs between the versions (or one has parts the other lacks).
  static bool schemasDiffer(const Version& before, const Version& now);

 private:
  int64_t epoch_ = 0;
  // The epoch at which the connection's schemas were last found read.
  int64_t schemasCheckedAt_ = 0;
  int64_t unreadVersions_ = 0;                    // counts down: below every version read
  // "db", "" for the counter, " data_version" for main's commits.
  std::map<std::string, sqlite3_stmt*> probes_;
  // Whether every meta table counts its changes, as last read at main's schema version
  // `mainSchemaSeen_`; while one does not, main's data version stands in for the counter.
  bool countedMetaChanges_ = true;
  std::optional<int64_t> mainSchemaSeen_;
  Remembered remembered_;
  // The probes left on their rows for a SharedRead, and whether one is open.
  void releaseStanding();
  std::vector<sqlite3_stmt*> standing_;
  bool sharing_ = false;
};

}  // namespace qbx::engine
