// The titled hexadecimal listing of a memory block that values write to the log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>

// Writes `length` bytes from `block` to `out` as a titled listing, 16 bytes a line: hexadecimal
// on the left, the printable characters on the right; then flushes the stream.
void hexDump(const char* title, const void* block, int32_t length, std::ostream& out);
// The same listing written to a C file stream.
void hexDump(const char* title, const void* block, int32_t length, std::FILE* out);
