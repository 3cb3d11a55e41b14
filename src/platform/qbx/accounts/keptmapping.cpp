// The file layer that keeps a database file's mapping across another connection's commit. A
// file of its own because it stands between SQLite and the system's file layer for every
// database the engine opens, and nothing else of the engine touches SQLite's layers.
//
// SQLite drops its whole mapping of a database file whenever a read transaction finds that
// another connection changed the file (and after an I/O error), since elsewhere a mapping may
// show stale bytes after the file was cut and grown back. Correctness here rests on Linux's
// shared page cache: a shared mapping always shows the file's current bytes, a cut and a regrowth
// included, so no page read through it is stale. What the drop also does is make the next mapping
// cover the file as it is now, and that the layer must keep: SQLite hands out a page through its
// mapping only when 256 bytes of the mapping follow it (a corrupt page may be over-read that far),
// which stays inside the file only while the mapping is no longer than the file. So the layer
// records what SQLite maps, as SQLite's own unix file does (the file's size at the first fetch
// after a real drop, raised by a size hint, which remaps; lowered by a truncate), and keeps the
// mapping only while the file's size equals it: then the mapping covers the file, no more and no
// less. Any other drop goes through, and SQLite's page cache is reset as before either way.
//
// The recorded size is an upper bound of what SQLite maps (a hint it does not act on leaves its
// mapping shorter): a mapping shorter than the file is only slower, pages past it are read.
//
// The shared index of a WAL database ("-shm") is mapped by the system's layer through the
// database file's methods; the layer lists it in the table of open files from its first mapping
// to its unmapping, since a cut index faults as a cut database file does.
#include "platform/qbx/accounts/keptmapping.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/qbx/interface/qbx.h"

namespace qbx {

namespace {

constexpr const char* kLayerName = "qbx-kept-mapping";

// SQLite maps nothing of the file: at open and after a real drop.
constexpr sqlite3_int64 kNothingMapped = -1;
// A mapping whose length the layer cannot bound: dropped at SQLite's next request.
constexpr sqlite3_int64 kUnknownLength = std::numeric_limits<sqlite3_int64>::max();

// A file in the table of open database files, or none.
struct Listing {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool listed = false;
};

// What the layer keeps of a database file, placed after the system layer's own file object.
struct KeptState {
  // What SQLite maps of the file at most, or one of the two marks above.
  sqlite3_int64 mapped = kNothingMapped;
  // SQLite keeps the name given to the open unchanged until the close.
  const char* name = nullptr;
  Listing file;
  Listing sharedIndex;  // while the system's layer maps it
};

// The database files open through the layer, for the bus-error handler. Opens and closes change
// it under the mutex; the handler reads it without: a slot's count is published after its key.
struct OpenFile {
  std::atomic<uint64_t> device{0};
  std::atomic<uint64_t> inode{0};
  std::atomic<uint32_t> opens{0};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the bus-error handler reads the table inside a signal handler");
constexpr size_t kOpenFilesRoom = 256;
OpenFile openFiles[kOpenFilesRoom];
std::mutex openFilesChanging;

bool holds(const OpenFile& slot, uint64_t device, uint64_t inode) {
  return slot.opens.load(std::memory_order_acquire) > 0 &&
         slot.device.load(std::memory_order_relaxed) == device &&
         slot.inode.load(std::memory_order_relaxed) == inode;
}

bool noteOpened(uint64_t device, uint64_t inode) {
  std::lock_guard<std::mutex> changing(openFilesChanging);
  OpenFile* unused = nullptr;
  for (OpenFile& slot : openFiles) {
    if (holds(slot, device, inode)) {
      slot.opens.fetch_add(1, std::memory_order_release);
      return true;
    }
    if (!unused && slot.opens.load(std::memory_order_relaxed) == 0) unused = &slot;
  }
  if (!unused) return false;
  unused->device.store(device, std::memory_order_relaxed);
  unused->inode.store(inode, std::memory_order_relaxed);
  unused->opens.store(1, std::memory_order_release);
  return true;
}

void noteClosed(uint64_t device, uint64_t inode) {
  std::lock_guard<std::mutex> changing(openFilesChanging);
  for (OpenFile& slot : openFiles)
    if (holds(slot, device, inode)) {
      slot.opens.fetch_sub(1, std::memory_order_release);
      return;
    }
}

sqlite3_vfs* systemLayer = nullptr;
sqlite3_vfs layer{};
// The system's methods for database files, and the copy that differs in what touches the mapping
// and in closing.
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

sqlite3_int64 sizeOf(sqlite3_file* file) {
  sqlite3_int64 size = -1;
  return systemMethods->xFileSize(file, &size) == SQLITE_OK && size >= 0 ? size : -1;
}

// SQLite maps the file at its first fetch after a drop, at the size it finds then; the sizes
// before and after the call bound that from above unless the file shrank meanwhile.
int fetchRecordingTheMapping(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  KeptState& state = stateOf(file);
  if (state.mapped != kNothingMapped) return systemMethods->xFetch(file, offset, amount, page);
  const sqlite3_int64 before = sizeOf(file);
  const int rc = systemMethods->xFetch(file, offset, amount, page);
  const sqlite3_int64 after = sizeOf(file);
  state.mapped = before < 0 || after < 0 ? kUnknownLength : std::max(before, after);
  return rc;
}

// SQLite's "drop the whole mapping" is a request without a page at offset 0; a page given back
// goes through unchanged.
int unfetchKeepingMapping(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  if (page == nullptr && offset == 0) {
    KeptState& state = stateOf(file);
    if (state.mapped != kNothingMapped && state.mapped == sizeOf(file)) {
      kept.fetch_add(1, std::memory_order_relaxed);
      return SQLITE_OK;
    }
    state.mapped = kNothingMapped;
  }
  return systemMethods->xUnfetch(file, offset, page);
}

// A truncate shortens SQLite's mapping to the new size when it was longer.
int truncateRecordingTheMapping(sqlite3_file* file, sqlite3_int64 size) {
  const int rc = systemMethods->xTruncate(file, size);
  KeptState& state = stateOf(file);
  if (rc == SQLITE_OK && state.mapped != kNothingMapped)
    state.mapped = std::min(state.mapped, size);
  return rc;
}

// A size hint maps the file up to the size hinted, from nothing too; a new mapping limit (a
// negative one only asks) maps a mapped file again at a size the layer does not see, so that
// mapping is dropped at the next request.
int fileControlRecordingTheMapping(sqlite3_file* file, int operation, void* argument) {
  const bool sized = operation == SQLITE_FCNTL_SIZE_HINT || operation == SQLITE_FCNTL_MMAP_SIZE;
  const sqlite3_int64 size = sized ? *static_cast<const sqlite3_int64*>(argument) : 0;
  const int rc = systemMethods->xFileControl(file, operation, argument);
  KeptState& state = stateOf(file);
  if (operation == SQLITE_FCNTL_SIZE_HINT) {
    state.mapped = std::max(state.mapped == kNothingMapped ? 0 : state.mapped, size);
  } else if (operation == SQLITE_FCNTL_MMAP_SIZE && size >= 0 && state.mapped != kNothingMapped) {
    state.mapped = kUnknownLength;
  }
  return rc;
}

Listing listFile(const char* path) {
  Listing listing;
  struct stat info {};
  if (path != nullptr && ::stat(path, &info) == 0) {
    listing.device = static_cast<uint64_t>(info.st_dev);
    listing.inode = static_cast<uint64_t>(info.st_ino);
    listing.listed = noteOpened(listing.device, listing.inode);
  }
  return listing;
}

void unlist(Listing& listing) {
  if (listing.listed) noteClosed(listing.device, listing.inode);
  listing = {};
}

// The system's layer names the shared index after the database file, with "-shm". The name is
// made on the stack: SQLite calls this in the middle of its own work, where an allocation that
// failed could only throw through it; a name too long to make is left unlisted.
int shmMapListingTheIndex(sqlite3_file* file, int region, int regionSize, int extend,
                          void volatile** memory) {
  const int rc = systemMethods->xShmMap(file, region, regionSize, extend, memory);
  KeptState& state = stateOf(file);
  if (rc != SQLITE_OK || *memory == nullptr || state.sharedIndex.listed || state.name == nullptr)
    return rc;
  constexpr char kSuffix[] = "-shm";
  char name[PATH_MAX + sizeof kSuffix];
  const size_t length = std::strlen(state.name);
  if (length >= PATH_MAX) return rc;
  std::memcpy(name, state.name, length);
  std::memcpy(name + length, kSuffix, sizeof kSuffix);
  state.sharedIndex = listFile(name);
  return rc;
}

int shmUnmapUnlisting(sqlite3_file* file, int deleteFlag) {
  unlist(stateOf(file).sharedIndex);
  return systemMethods->xShmUnmap(file, deleteFlag);
}

int closeUnlisting(sqlite3_file* file) {
  KeptState& state = stateOf(file);
  unlist(state.sharedIndex);
  unlist(state.file);
  return systemMethods->xClose(file);
}

void copyMethods(const sqlite3_io_methods* methods) {
  systemMethods = methods;
  keptMethods = *methods;
  keptMethods.xClose = closeUnlisting;
  keptMethods.xTruncate = truncateRecordingTheMapping;
  keptMethods.xFileControl = fileControlRecordingTheMapping;
  keptMethods.xFetch = fetchRecordingTheMapping;
  keptMethods.xUnfetch = unfetchKeepingMapping;
  if (methods->xShmMap != nullptr && methods->xShmUnmap != nullptr) {
    keptMethods.xShmMap = shmMapListingTheIndex;
    keptMethods.xShmUnmap = shmUnmapUnlisting;
  }
}

KeptState stateAtOpen(const char* name) {
  KeptState state;
  state.name = name;
  state.file = listFile(name);
  return state;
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
  stateOf(file) = stateAtOpen(name);
  file->pMethods = &keptMethods;
  return rc;
}

bool registerLayer() {
#if defined(__linux__)
  systemLayer = sqlite3_vfs_find(nullptr);
  if (systemLayer == nullptr || systemLayer->iVersion < 1) return false;
  // Every other operation is the system layer's own, with its own context.
  layer = *systemLayer;
  layer.pNext = nullptr;
  layer.zName = kLayerName;
  layer.szOsFile = static_cast<int>(stateOffset() + sizeof(KeptState));
  layer.xOpen = openFile;
  return sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
#else
  return false;  // elsewhere a mapping may show stale bytes after a cut: see above
#endif
}

}  // namespace

const char* keptMappingVfs() {
  static const bool registered = registerLayer();
  return registered ? kLayerName : nullptr;
}

uint64_t mappingsKept() { return kept.load(std::memory_order_relaxed); }

bool isOpenDatabaseFile(uint64_t device, uint64_t inode) {
  return std::any_of(std::begin(openFiles), std::end(openFiles),
                     [&](const OpenFile& slot) { return holds(slot, device, inode); });
}

}  // namespace qbx
