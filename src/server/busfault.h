// The end of a server whose mapped database file was cut short under it: the engine reads the
// account's files through a mapping, and a page past the file's new end faults with SIGBUS.
// Instead of dying without a word, the server says which file and why, and exits with a status
// of its own. A file of its own because everything here runs inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

struct ServerProcess;

namespace busfault {

// From now on a bus error on a page of a mapped file ends the process with
// kExitDatabaseFileTruncated after the lines of the log (and of the terminal the server was
// started from) and the text to the client. A bus error anywhere else ends it as before.
void watchMappedFiles(const ServerProcess& process);

// The path of the file that `maps` (the text of /proc/self/maps, `length` characters) shows
// mapped at `address`, NUL-terminated into `path`; false when no file backs the address.
bool fileMappedAt(const char* maps, size_t length, uintptr_t address, char* path, size_t room);

}  // namespace busfault
