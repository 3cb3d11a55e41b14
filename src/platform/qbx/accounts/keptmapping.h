#pragma once

// The file layer the engine opens its databases through: the system's own, except that a
// database file's memory mapping outlives another connection's commit while the file keeps the
// size that is mapped. Without it every read transaction that follows another connection's commit
// unmaps and maps the whole file again and faults its pages back in, which costs more than the
// small statements that come after a commit (a version probe, a catalog lookup) take themselves.
// The layer also keeps the table of the database files open through it and of the shared
// indexes ("-shm") they map, which the server's bus-error handler reads (isOpenDatabaseFile, in
// the call interface's header).

#include <cstdint>

namespace qbx {

// The name to pass to sqlite3_open_v2; null (SQLite's default layer) where the layer could not
// be made, and on systems other than Linux, where the system's layer serves as it is.
const char* keptMappingVfs();

// How many times a mapping was kept where SQLite asked for it to be dropped, in this process.
uint64_t mappingsKept();

}  // namespace qbx
