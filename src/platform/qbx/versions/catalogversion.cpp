// The catalog version of a connection, the one place that decides when what its caches keep
// (listings, ZV.FINDIT's candidates, the key answers, the grants) is stale, and the test switch
// and the dictionary's listing and describe scopes that the caches and the authorizer obey. A
// file of its own because every cache of the engine compares what this reads (the engine's cache
// rules, in its design).
#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/databases/accountdatabases.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx {

namespace {

std::atomic<bool> cachesOn{true};
thread_local int listingScopes = 0;
thread_local int describeScopes = 0;

}  // namespace

bool sameCatalogVersion(const std::vector<int64_t>& one, const std::vector<int64_t>& other) {
  return engine::CatalogVersion::same(one, other);
}

bool cachesEnabled() { return cachesOn.load(std::memory_order_relaxed); }
void setCachesEnabled(bool enabled) { cachesOn.store(enabled, std::memory_order_relaxed); }

CatalogListingScope::CatalogListingScope() { ++listingScopes; }
CatalogListingScope::~CatalogListingScope() { --listingScopes; }
bool CatalogListingScope::open() { return listingScopes > 0; }

CatalogDescribeScope::CatalogDescribeScope() { ++describeScopes; }
CatalogDescribeScope::~CatalogDescribeScope() { --describeScopes; }
bool CatalogDescribeScope::open() { return describeScopes > 0; }

namespace engine {

namespace {

// Until the session hands in its count, nothing numbers the requests.
uint64_t noRequestNumbers() { return 0; }
std::atomic<CatalogVersion::RequestNumber> requestNumbers{noRequestNumbers};

uint64_t requestNumber() { return requestNumbers.load(std::memory_order_relaxed)(); }

// The connections of this thread whose probes hold the current request's read.
thread_local std::vector<CatalogVersion*> heldReads;

void forgetHeld(CatalogVersion* version) { std::erase(heldReads, version); }

// main and every attached schema of the connection, main first: what a whole version reads.
std::vector<const std::string*> everyDatabaseOf(const AccountDatabases& c) {
  static const std::string main = "main";
  std::vector<const std::string*> databases{&main};
  for (const SchemaEntry& schema : c.schemas) databases.push_back(&schema.name);
  return databases;
}

}  // namespace

void CatalogVersion::afterStatement(int rc, bool mayChangeCatalog) {
  if (rc == SQLITE_ROW) return;
  if (rc != SQLITE_DONE || mayChangeCatalog) invalidateKept();
}

template <class SqlOf>
sqlite3_stmt* CatalogVersion::probe(AccountDatabases& c, const std::string& key, SqlOf&& sqlOf) {
  auto found = probes_.find(key);
  if (found != probes_.end()) return found->second;
  // Whatever allocates comes before the prepare, so that a failed allocation leaves no statement
  // that the connection's close would wait for.
  const std::string sql = sqlOf();
  auto slot = probes_.try_emplace(key, nullptr).first;
  // A probe refused now (a database not attached yet, no counter) is tried again next time
  // rather than kept as missing.
  if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &slot->second, nullptr) != SQLITE_OK) {
    sqlite3_finalize(slot->second);
    probes_.erase(slot);
    return nullptr;
  }
  return slot->second;
}

CatalogVersion::Version CatalogVersion::now(AccountDatabases& c) {
  return versionOf(c, everyDatabaseOf(c));
}

bool CatalogVersion::readWhole(AccountDatabases& c, Version* now) {
  const std::vector<const std::string*> databases = everyDatabaseOf(c);
  bool whole = false;
  *now = versionOf(c, databases, &whole);
  return whole;
}

CatalogVersion::Version CatalogVersion::now(AccountDatabases& c, const std::string& database) {
  static const std::string main = "main";
  if (database == main) return versionOf(c, {&main});
  return versionOf(c, {&main, &database});
}

CatalogVersion::Version CatalogVersion::versionOf(
    AccountDatabases& c, const std::vector<const std::string*>& databases, bool* whole) {
  // Within one request of the server the version its first whole read gave stands until the
  // connection moves: a change of another connection holds from the session's next statement
  // (the request), and an answer kept at a version read before it was filled is never answered
  // for a newer catalog, since versions only grow between the connection's own moves. With the
  // caches switched off every read reads, as the test switch asks.
  const uint64_t request = requestNumber();
  bool read = false;
  bool* readWhole = whole != nullptr ? whole : &read;
  if (std::optional<Version> kept = remembered(request, databases)) {
    *readWhole = true;
    return *std::move(kept);
  }
  Version now = readAndWalk(c, databases, readWhole);
  // A read that met a lock or a refusal is not remembered: the next read tries again, within
  // the request's one wait.
  if (*readWhole && request != 0 && cachesEnabled()) remember(request, databases, now);
  return now;
}

const int64_t* CatalogVersion::Remembered::schemaOf(const std::string& database) const {
  for (const auto& [name, version] : schemas) {
    if (name == database) return &version;
  }
  return nullptr;
}

std::optional<CatalogVersion::Version> CatalogVersion::remembered(
    uint64_t request, const std::vector<const std::string*>& databases) const {
  if (request == 0 || remembered_.request != request || remembered_.epoch != epoch_ ||
      !cachesEnabled())
    return std::nullopt;
  // Sized once: one allocation for the whole version.
  Version kept;
  kept.reserve(databases.size() + 2);
  kept.push_back(remembered_.epoch);
  kept.push_back(remembered_.counter);
  for (const std::string* database : databases) {
    const int64_t* version = remembered_.schemaOf(*database);
    if (version == nullptr) return std::nullopt;
    kept.push_back(*version);
  }
  return kept;
}

void CatalogVersion::remember(uint64_t request, const std::vector<const std::string*>& databases,
                              Version& now) {
  const bool current = remembered_.request == request && remembered_.epoch == now[0];
  if (!current) {
    remembered_.request = 0;
    remembered_.schemas.clear();
    remembered_.epoch = now[0];
    remembered_.counter = now[1];
  }
  now[1] = remembered_.counter;
  for (size_t k = 0; k < databases.size(); ++k) {
    if (const int64_t* first = remembered_.schemaOf(*databases[k])) {
      now[k + 2] = *first;
    } else {
      remembered_.schemas.emplace_back(*databases[k], now[k + 2]);
    }
  }
  // Recorded last: a failed allocation leaves nothing remembered.
  remembered_.request = request;
}

CatalogVersion::Version CatalogVersion::readAndWalk(
    AccountDatabases& c, const std::vector<const std::string*>& databases, bool* whole) {
  AccountDatabases::OwnStatements own(c);
  // The version moved where the connection's own statement failed or rolled back, after which
  // SQLite may have forgotten its schemas: read again as the open reads them before the probes
  // read them.
  if (schemasCheckedAt_ != epoch_) {
    schemasCheckedAt_ = epoch_;
    c.readSchemasTrustedWhereForgotten();
  }
  Version now = readVersion(c, databases, whole);
  // main's schema moved: a meta table may have been made or dropped, or its triggers, by a
  // connection that did not install the counter's triggers.
  const int64_t mainSchema = now[kMainSchemaAt];
  if (mainSchema >= 0 && (!mainSchemaSeen_ || *mainSchemaSeen_ != mainSchema)) {
    // The walk reads main's schema again where another connection changed it: trusted, as the
    // open reads it.
    const SchemaReadTrust trust(c.countsMetaChanges ? c.db : nullptr);
    const std::optional<bool> walked =
        c.countsMetaChanges ? metaChangesCounted(c.db) : std::optional<bool>(false);
    // A walk that could not be read counts nothing, and is made again at the next version:
    // only a whole one is recorded for this schema.
    const bool counted = walked.value_or(false);
    if (walked) mainSchemaSeen_ = mainSchema;
    if (counted != countedMetaChanges_) {
      countedMetaChanges_ = counted;
      invalidateKept();
      now = readVersion(c, databases, whole);
    }
  }
  return now;
}

CatalogVersion::Version CatalogVersion::readVersion(
    AccountDatabases& c, const std::vector<const std::string*>& databases, bool* whole) {
  releaseStanding();
  // Every probe is had, and the version's room made, before the first is stepped: a failed
  // allocation then leaves no probe standing on its row.
  std::vector<sqlite3_stmt*> probes;
  probes.reserve(databases.size() + 1);
  // Without the counter (or while a meta table lacks its triggers), any commit of another
  // connection to main counts as a change.
  static const std::string counter;
  static const std::string dataVersion = " data_version";
  probes.push_back(countedMetaChanges_
                       ? probe(c, counter,
                               [] {
                                 return std::string("SELECT serial FROM main.") +
                                        kChangeCounterTable;
                               })
                       : probe(c, dataVersion, [] { return std::string("PRAGMA main.data_version"); }));
  for (const std::string* database : databases) {
    probes.push_back(probe(c, *database, [database] {
      return "PRAGMA " + quoteIdentifier(*database) + ".schema_version";
    }));
  }
  Version now;
  now.reserve(probes.size() + 2);
  now.push_back(epoch_);
  // Every probe is reset only after all have been read: while one stands on its row, the read
  // transaction it began on a database stays open for the next probe of that database, so
  // each database is locked and unlocked once rather than once per probe.
  *whole = true;
  for (sqlite3_stmt* stmt : probes) {
    const bool got = stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW;
    *whole = *whole && got;
    // A version that could not be read must never equal one before or after it, or whatever
    // was kept at it would be answered again however the database changed.
    now.push_back(got ? sqlite3_column_int64(stmt, 0) : --unreadVersions_);
  }
  const uint64_t request = requestNumber();
  if (sharing_ || (*whole && standsAfterRead(request))) {
    standing_.swap(probes);
    if (request != 0 && heldForRequest_ == 0) {
      heldForRequest_ = request;
      heldReads.push_back(this);
    }
  } else {
    for (sqlite3_stmt* stmt : probes) sqlite3_reset(stmt);
  }
  // Caches switched off: no two versions are ever equal.
  if (!cachesEnabled()) now.push_back(--unreadVersions_);
  return now;
}

bool CatalogVersion::schemasDiffer(const Version& before, const Version& now) {
  if (before.size() != now.size()) return true;
  return !std::equal(before.begin() + kMainSchemaPart, before.end(), now.begin() + kMainSchemaPart);
}

void CatalogVersion::releaseStanding() {
  for (sqlite3_stmt* stmt : standing_) sqlite3_reset(stmt);
  standing_.clear();
  if (heldForRequest_ != 0) {
    heldForRequest_ = 0;
    forgetHeld(this);
  }
}

bool CatalogVersion::standsAfterRead(uint64_t request) const {
  // With the caches switched off every read reads anew, as before requests held one moment.
  return request != 0 && releasedInRequest_ != request && cachesEnabled();
}

void CatalogVersion::releaseRead() {
  releaseStanding();
  releasedInRequest_ = requestNumber();
}

bool CatalogVersion::readReleasedInRequest() const {
  const uint64_t request = requestNumber();
  return request != 0 && releasedInRequest_ == request;
}

bool CatalogVersion::schemasStandAt(AccountDatabases& c, const Version& pinned) {
  const std::vector<const std::string*> databases = everyDatabaseOf(c);
  if (pinned.size() < kMainSchemaAt + databases.size()) return false;
  AccountDatabases::OwnStatements own(c);
  bool whole = false;
  const Version now = readVersion(c, databases, &whole);
  return whole && std::equal(now.begin() + kMainSchemaAt,
                             now.begin() + static_cast<std::ptrdiff_t>(kMainSchemaAt +
                                                                        databases.size()),
                             pinned.begin() + kMainSchemaAt);
}

void CatalogVersion::numberRequestsBy(RequestNumber number) {
  requestNumbers.store(number, std::memory_order_relaxed);
}

void CatalogVersion::endRequest() {
  // Each release takes its connection off the list.
  while (!heldReads.empty()) heldReads.back()->releaseStanding();
}

CatalogVersion::~CatalogVersion() {
  clear();
  forgetHeld(this);
}

CatalogVersion::SharedRead::SharedRead(CatalogVersion& version, bool shared)
    : version_(version), shared_(shared) {
  if (shared_) version_.sharing_ = true;
}

void CatalogVersion::SharedRead::begin() {
  if (shared_) return;
  shared_ = true;
  version_.sharing_ = true;
}

void CatalogVersion::SharedRead::end() {
  if (shared_) {
    shared_ = false;
    version_.sharing_ = false;
  }
  version_.releaseRead();
}

CatalogVersion::SharedRead::~SharedRead() {
  if (!shared_) return;
  shared_ = false;
  version_.sharing_ = false;
  // A numbered request's read lasts to its end; without one the read ends with its scope.
  if (!version_.standsAfterRead(requestNumber())) version_.releaseStanding();
}

std::optional<int64_t> CatalogVersion::holdDataVersion(AccountDatabases& c,
                                                       const std::string& database) {
  releaseDataVersion();
  // A probe of its own: the version read's probe of main's data version is stepped and reset
  // by every version read.
  AccountDatabases::OwnStatements own(c);
  sqlite3_stmt* stmt = probe(c, " held data_version " + database, [&database] {
    return "PRAGMA " + quoteIdentifier(database) + ".data_version";
  });
  if (stmt == nullptr) return std::nullopt;
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    sqlite3_reset(stmt);
    return std::nullopt;
  }
  heldDataVersion_ = stmt;
  return sqlite3_column_int64(stmt, 0);
}

void CatalogVersion::releaseDataVersion() {
  if (heldDataVersion_ != nullptr) sqlite3_reset(heldDataVersion_);
  heldDataVersion_ = nullptr;
}

void CatalogVersion::clear() {
  releaseDataVersion();
  releaseStanding();
  remembered_ = Remembered{};
  for (auto& [key, stmt] : probes_) sqlite3_finalize(stmt);
  probes_.clear();
  countedMetaChanges_ = true;
  mainSchemaSeen_.reset();
  invalidateKept();
}

}  // namespace engine
}  // namespace qbx
