#pragma once

// What the layers above the engine say about its caches: a switch that turns every cache of the
// engine and of the dictionary off (for the tests that compare answers with and without them),
// and the scope in which the dictionary runs its own listing templates, the only client texts
// the engine may keep answers of (the engine's cache rules, in its design).

namespace qbx {

// On by default; a test turns every cache off to compare their answers with SQLite's.
bool cachesEnabled();
void setCachesEnabled(bool enabled);

// While one lives on this thread, the statements prepared are the catalog's own listings
// (templates it made, never a client's text), whose answers the engine may keep. The dictionary
// opens one around the listing of its tables; nothing a client sends runs meanwhile.
class CatalogListingScope {
 public:
  CatalogListingScope();
  ~CatalogListingScope();
  CatalogListingScope(const CatalogListingScope&) = delete;
  CatalogListingScope& operator=(const CatalogListingScope&) = delete;
  static bool open();
};

}  // namespace qbx
