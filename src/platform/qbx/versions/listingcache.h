#pragma once

// The connection's cache of the catalog's listings, kept at the catalog version they were read
// at. A header of its own beside the other caches that hang on the version.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/versions/bufferedrows.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/columndesc.h"

namespace qbx::engine {

// The answers of the catalog's listing templates on one connection, kept at the catalog version
// they were read at (the engine's cache rules): the catalog relists every table on each of its
// requests, and a listing costs SQLite a walk of every schema. Only the dictionary's own listings are kept (run inside
// its CatalogListingScope, never a client's statement), only when they ran to their end, and a
// kept answer is given only where the client call it replaces would have answered the same.
class ListingCache {
 public:
  struct Answer {
    std::vector<ColumnDesc> columns;
    std::shared_ptr<const BufferedRows> rows;
  };
  using Version = CatalogVersion::Version;

  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // A read-only text without client markers that the catalog runs as its own listing.
  static bool cachesAnswersOf(const Rewrite& rewrite);
  // The kept answer of the text at `now`, or null; null too while the caches are off or the
  // client is gone (the call would be interrupted).
  const Answer* find(const Rewrite& rewrite, const Version& now) const;
  void store(const Rewrite& rewrite, Version at, Answer answer);
  void clear() { entries_.clear(); }

  // Larger listings run in SQLite every time rather than being held.
  static constexpr size_t kMaxRows = 100000;
  static constexpr size_t kMaxEntries = 64;

 private:
  struct Entry {
    Version at;
    Answer answer;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace qbx::engine
