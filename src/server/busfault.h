// The end of a server whose mapped database file was cut short under it: the engine reads the
// account's files through a mapping, and a page past the file's new end faults with SIGBUS.
// Instead of dying without a word, the server says which file and why, and exits with a status
// of its own. A file of its own because everything here runs inside a signal handler.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

struct ServerProcess;

namespace busfault {

// From now on a bus error that the kernel raised for an address past the end of a database file
// the engine has open (through its file layer), or of the shared index ("-shm") of one, ends the
// process with kExitDatabaseFileTruncated after the lines of the log (and of the terminal the
// server was started from) and the text to the client, which names the account of the server's
// settings and no path; the text waits a little for room in a full send buffer. Every other bus
// error ends the process as it would without the watch.
void watchMappedFiles(const ServerProcess& process);

// The mapping of /proc/self/maps that holds an address.
struct Mapping {
  uint64_t device = 0;  // as st_dev
  uint64_t inode = 0;
  char path[PATH_MAX] = {};  // empty for a mapping of no file
};

// Reads the text of /proc/self/maps from `descriptor` to its end, in pieces, for the mapping that
// holds `address`. False when none does, or when its line is too long to read whole. Uses only
// calls that are safe in a signal handler.
bool findMapping(int descriptor, uintptr_t address, Mapping* found);

}  // namespace busfault
