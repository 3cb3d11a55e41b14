// The file layer that keeps a database file's mapping across another connection's commit. A
// file of its own because it stands between SQLite and the system's file layer for every
// database the engine opens, and nothing else of the engine touches SQLite's layers.
//
// SQLite drops its whole mapping of a database file whenever a read transaction finds that
// another connection changed the file (and after an I/O error), since elsewhere a mapping may
// show stale bytes after the file was cut and grown back. On Linux a shared mapping always shows
// the file's current bytes, a cut and a regrowth included, and SQLite reads through it only pages
// that lie in the file as its snapshot knows it; so while the file keeps its size the mapping is
// kept, and SQLite's page cache is still reset as before. A file that grew or shrank is unmapped
// as SQLite asked, so the new mapping covers what the file holds.
#include "platform/qbx/keptmapping.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace qbx {

namespace {

constexpr const char* kLayerName = "qbx-kept-mapping";

// What the layer keeps of a database file, placed after the system layer's own file object.
struct KeptState {
  // The file's size when its mapping was last dropped, or when it was opened: the first mapping
  // SQLite makes covers the file as it was then.
  sqlite3_int64 sizeWhenUnmapped = -1;
};

sqlite3_vfs* systemLayer = nullptr;
sqlite3_vfs layer{};
// The system's methods for database files, and the copy that differs in unmapping only.
const sqlite3_io_methods* systemMethods = nullptr;
sqlite3_io_methods keptMethods{};
std::once_flag methodsCopied;
std::atomic<uint64_t> kept{0};

size_t stateOffset() {
  const size_t size = static_cast<size_t>(systemLayer->szOsFile);
  return (size + alignof(KeptState) - 1) / alignof(KeptState) * alignof(KeptState);
}

KeptState& stateOf(sqlite3_file* file) {
  return *reinterpret_cast<KeptState*>(reinterpret_cast<unsigned char*>(file) + stateOffset());
}

// SQLite's "drop the whole mapping" is a request without a page at offset 0; a page given back
// goes through unchanged.
int unfetchKeepingMapping(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  if (page == nullptr && offset == 0) {
    KeptState& state = stateOf(file);
    sqlite3_int64 size = -1;
    if (systemMethods->xFileSize(file, &size) != SQLITE_OK) size = -1;
    if (size >= 0 && size == state.sizeWhenUnmapped) {
      kept.fetch_add(1, std::memory_order_relaxed);
      return SQLITE_OK;
    }
    state.sizeWhenUnmapped = size;
  }
  return systemMethods->xUnfetch(file, offset, page);
}

void copyMethods(const sqlite3_io_methods* methods) {
  systemMethods = methods;
  keptMethods = *methods;
  keptMethods.xUnfetch = unfetchKeepingMapping;
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = systemLayer->xOpen(systemLayer, name, file, flags, outFlags);
  const sqlite3_io_methods* methods = file->pMethods;
  // Only database files are mapped; the journals and the shared index stay the system's own,
  // and so does a file whose methods are not the ones copied (another locking style).
  if (rc != SQLITE_OK || methods == nullptr || (flags & SQLITE_OPEN_MAIN_DB) == 0 ||
      methods->iVersion < 3) {
    return rc;
  }
  std::call_once(methodsCopied, copyMethods, methods);
  if (methods != systemMethods) return rc;
  sqlite3_int64 size = -1;
  if (methods->xFileSize(file, &size) != SQLITE_OK) size = -1;
  stateOf(file) = KeptState{size};
  file->pMethods = &keptMethods;
  return rc;
}

bool registerLayer() {
  systemLayer = sqlite3_vfs_find(nullptr);
  if (systemLayer == nullptr || systemLayer->iVersion < 1) return false;
  // Every other operation is the system layer's own, with its own context.
  layer = *systemLayer;
  layer.pNext = nullptr;
  layer.zName = kLayerName;
  layer.szOsFile = static_cast<int>(stateOffset() + sizeof(KeptState));
  layer.xOpen = openFile;
  return sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
}

}  // namespace

const char* keptMappingVfs() {
  static const bool registered = registerLayer();
  return registered ? kLayerName : nullptr;
}

uint64_t mappingsKept() { return kept.load(std::memory_order_relaxed); }

}  // namespace qbx
