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

class AccountDatabases;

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
  ~CatalogVersion();

  // Where all the connection's databases stand now.
  Version now(AccountDatabases& c);
  // The same, false where some part could not be read (a lock, a refusal): what a cache keeps
  // nothing at and forgets nothing for.
  bool readWhole(AccountDatabases& c, Version* now);
  // Where main and `database` stand now: all that a listing of that one database reads.
  Version now(AccountDatabases& c, const std::string& database);
  // Something kept may no longer hold: no version read before equals one read after.
  void invalidateKept() { ++epoch_; }
  // The connection's own moves so far: it changes on every rollback and on every change of a
  // schema the connection makes, which SQLite's data version does not show.
  int64_t epoch() const { return epoch_; }
  // SQLite's data version of `database`, which moves only on other connections' commits. Its
  // probe stays on its row until releaseDataVersion(), and so keeps the read transaction it
  // stands in open: what the connection reads and writes meanwhile is of the data at that
  // version, or fails as SQLite fails a write on data read before another's commit. None where
  // it could not be read.
  std::optional<int64_t> holdDataVersion(AccountDatabases& c, const std::string& database);
  void releaseDataVersion();
  // After a statement of the connection stopped with `rc` (a row, its end or a failure): a
  // failure may have rolled back (SQLite undoes a transaction on some errors), and a finished
  // one that `mayChangeCatalog` (a write other than a change of rows) may have changed a schema.
  void afterStatement(int rc, bool mayChangeCatalog);
  // Finalizes the probes; before the database closes.
  void clear();

  // Whether two versions are the one catalog: the one comparison of every cache of the engine.
  // An empty version (none read) equals none.
  static bool same(const Version& one, const Version& other) {
    return !one.empty() && one == other;
  }
  // Whether `one` was read after `other`: versions only grow between the connection's moves, and
  // a move grows the first part.
  static bool newer(const Version& one, const Version& other) { return one > other; }

  // One moment per request: the first version read of a numbered request leaves its probes on
  // their rows, so that the read transaction they begin lasts through the request (the
  // translator's and the dictionary's reads, the prepare, the description and the first step)
  // until it ends (endRequest) or a statement that writes must begin its own transaction
  // (releaseRead). Without numbered requests only a SharedRead holds the read.
  void releaseRead();
  // Whether the request's read was released before its end: a step from here on may read
  // another moment than the one its version was read at.
  bool readReleasedInRequest() const;
  // Whether the schemas stand now, in the transaction open at this point, where `pinned` says:
  // false where another connection changed one since the request's version was read.
  bool schemasStandAt(AccountDatabases& c, const Version& pinned);
  // Ends the read every connection of this thread holds for the request.
  static void endRequest();
  // The number of the server's current request, 0 where nothing numbers them. The session
  // numbers the requests, above the catalog: it hands its count in before a connection opens.
  using RequestNumber = uint64_t (*)();
  static void numberRequestsBy(RequestNumber number);

  // While one lives (`shared`), the probes of a version read stay on their rows until end():
  // the read transaction they begin on main stays open, and the statement stepped meanwhile
  // reads in it rather than locking and unlocking main once more.
  class SharedRead {
   public:
    SharedRead(CatalogVersion& version, bool shared);
    ~SharedRead();
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    // Shares the version reads from here on; a statement that turns out to write ends it before
    // its step, and with it the read its request holds.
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
  Version readAndWalk(AccountDatabases& c, const std::vector<const std::string*>& databases,
                      bool* whole);
  // The probe kept under `key`, prepared from `sqlOf()` the first time it is asked for.
  template <class SqlOf>
  sqlite3_stmt* probe(AccountDatabases& c, const std::string& key, SqlOf&& sqlOf);
  // `*whole` (where asked): every part was read, now or earlier in the request.
  Version versionOf(AccountDatabases& c, const std::vector<const std::string*>& databases,
                    bool* whole = nullptr);
  // `*whole`: every part was read (no probe refused or met a lock).
  Version readVersion(AccountDatabases& c, const std::vector<const std::string*>& databases,
                      bool* whole);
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
  // Whether the probes read now stay on their rows: within a SharedRead, or as the request's
  // first read while it holds none.
  bool standsAfterRead(uint64_t request) const;
  std::vector<sqlite3_stmt*> standing_;
  bool sharing_ = false;
  sqlite3_stmt* heldDataVersion_ = nullptr;
  uint64_t heldForRequest_ = 0;      // the request whose read the standing probes hold
  uint64_t releasedInRequest_ = 0;   // the request whose read was released before its end
};

}  // namespace qbx::engine
