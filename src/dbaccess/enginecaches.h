// What the dictionary asks of the engine's caches beside the capsule: whether they are on, and
// the scopes that mark the statements the dictionary prepares of its own (its listings of
// tables, its description of one table) so that the engine may keep their answers and judge
// them as the dictionary's. A header of its own so that the dictionary reaches the engine's
// caches through this layer, as it reaches the database through the capsule.
#pragma once

#include "platform/qbx/interface/qbx.h"

// On unless a test switched every cache off, the engine's and the dictionary's together.
inline bool engineCachesEnabled() { return qbx::cachesEnabled(); }

// While one lives on this thread, the statements prepared are the dictionary's listings.
using CatalogListingScope = qbx::CatalogListingScope;
// While one lives on this thread, the statement prepared is the dictionary's description of one
// table, judged as an administrator's reads.
using CatalogDescribeScope = qbx::CatalogDescribeScope;
