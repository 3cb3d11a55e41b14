// The connection's cache of catalog listings: which texts it keeps (the dictionary's own
// listings, never a client's statement) and the answers themselves, each at the catalog version
// it was read at (the engine's cache rules, in its design). A file of its own because it is the
// one place that decides when a listing can be answered without SQLite.
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/versions/listingcache.h"

namespace qbx::engine {

namespace {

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

bool ListingCache::cachesAnswersOf(const Rewrite& rewrite) {
  return CatalogListingScope::open() && rewrite.firstWord == "SELECT" &&
         rewrite.markerCount == 0 && !rewrite.positioned && !rewrite.forUpdate;
}

const ListingCache::Answer* ListingCache::find(const Rewrite& rewrite, const Version& now) const {
  // A client gone would have interrupted the call that a kept answer replaces.
  if (!cachesEnabled() || interruptRequested()) return nullptr;
  auto found = entries_.find(keyOf(rewrite.sql, rewrite.engineArgs));
  if (found == entries_.end() || !CatalogVersion::same(found->second.at, now)) return nullptr;
  return &found->second.answer;
}

void ListingCache::store(const Rewrite& rewrite, Version at, Answer answer) {
  if (!cachesEnabled() || answer.rows->size() > kMaxRows) return;
  std::string key = keyOf(rewrite.sql, rewrite.engineArgs);
  if (entries_.size() >= kMaxEntries && entries_.find(key) == entries_.end()) entries_.clear();
  entries_[std::move(key)] = Entry{std::move(at), std::move(answer)};
}

}  // namespace qbx::engine
