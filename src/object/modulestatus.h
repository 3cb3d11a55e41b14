// The module statuses and the assertion reporter: the table reader and other low layers hand
// them out, so they live in the core rather than with the module base.
#pragma once

#include <cstdint>

#include "object/status.h"

// Reports a broken invariant: writes "ASSERT(expression) failed at file <file> line <line>" to
// the error stream (so it reaches the log even when memory runs out), then answers a new
// status 0x40050008 (ERROR, MODULERR) "($01$)Assertion failed in file %.16s at line %d." that
// the caller owns and normally returns at once (moduleOutOfMemoryStatus() when it cannot be
// made).
Status* assertFailed(const char* expression, const char* file, int32_t line);

// 0x40050002 "($01$)Invalid argument.": a missing input or output, an input of the wrong class.
ErrorStatus& invalidArgumentStatus();
// 0x40050003 "($01$)Invalid argument.": the second of the pair, which other subsystems hand out
// for an input that is missing altogether.
ErrorStatus& invalidArgumentStatus3();
// 0x40050004 "($01$)Request %.64s is not implemented.": the format itself, as the module
// facility reserves it; quit fills it in on a status of its own.
ErrorStatus& notImplementedRequestStatus();
// 0x70050005 "($01$)Call out of sequence.".
ErrorStatus& callOutOfSequenceStatus();
// 0x701C0001 "Out of memory.": the module unit's own instance, with the code and text of the
// shared out-of-memory status. The module base, the assertion reporter, the request handlers
// and the catalog hand out this one.
ErrorStatus& moduleOutOfMemoryStatus();
