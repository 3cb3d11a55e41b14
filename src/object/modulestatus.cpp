// The module statuses and the assertion reporter of the core.
#include "object/modulestatus.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr uint32_t kAssertionCode = statuscode::make(4, MODULERR, 8, true);

}  // namespace

Status* assertFailed(const char* expression, const char* file, int32_t line) {
  // The two texts treat the line number differently: a line of -1 shows here as 4294967295, but as
  // -1 in the status message below.
  std::cerr << "ASSERT(" << (expression ? expression : "") << ") failed at"
            << " file " << (file ? file : "") << " line " << static_cast<uint32_t>(line)
            << std::endl;
  // The longest text fits: 31 characters before the name, 16 of the name, 9 for " at line ", up to
  // 11 for the number and the full stop make 68, plus the terminator.
  char message[80];
  std::snprintf(message, sizeof message, "($01$)Assertion failed in file %.16s at line %d.",
                file ? file : "", line);
  // A noexcept operator new answers null instead of throwing. The static status that then stands
  // in is uncounted, so the caller may release either result alike.
  Status* status = new ErrorStatus(kAssertionCode, true, "MODULERR", message);
  return status ? status : &moduleOutOfMemoryStatus();
}

ErrorStatus& invalidArgumentStatus() {
  static ErrorStatus status(statuscode::make(4, MODULERR, 2, true), true, "MODULERR",
                            "($01$)Invalid argument.");
  return status;
}

ErrorStatus& invalidArgumentStatus3() {
  static ErrorStatus status(statuscode::make(4, MODULERR, 3, true), true, "MODULERR",
                            "($01$)Invalid argument.");
  return status;
}

ErrorStatus& notImplementedRequestStatus() {
  static ErrorStatus status(statuscode::make(4, MODULERR, 4, true), true, "MODULERR",
                            "($01$)Request %.64s is not implemented.");
  return status;
}

ErrorStatus& callOutOfSequenceStatus() {
  static ErrorStatus status(statuscode::make(7, MODULERR, 5, true), true, "MODULERR",
                            "($01$)Call out of sequence.");
  return status;
}

ErrorStatus& moduleOutOfMemoryStatus() {
  // Without the "($01$)" marker, message() answers this text as it stands and needs no memory to
  // expand it.
  static ErrorStatus status(statuscode::make(7, MEMERR, 1), true, "MEMERR", "Out of memory.");
  return status;
}
