/*
 * Runs a request in two steps, parse and then produce, and gives fixed answers to acknowledge and
 * quit. Results leave through the out pointer, while the returned status tells how the request
 * went. A failed parse and the refused quit also set that status on the result itself. The
 * remaining functions supply the statuses for failed assertions and invalid arguments.
 */
#include "object/module.h"

#include <cstdio>
#include <iostream>

#include "object/servererrors.h"
#include "table/table.h"
#include "value/number.h"

namespace {

constexpr uint32_t kNotImplementedCode = statuscode::make(4, MODULERR, 4, true);
constexpr uint32_t kAssertionCode = statuscode::make(4, MODULERR, 8, true);

}  // namespace

Status* Module::run(Datum* in, Datum** out) {
  if (!in || !out) return &invalidArgumentStatus();
  Status* status = parse(in);
  // Any severity other than 0 skips produce; the caller then gets an empty table carrying the
  // parse status.
  if (status->severity() == 0) {
    status->release();
    return produce(out);
  }
  auto* table = new Table(1, 1);
  if (!table) {
    status->release();
    return &outOfMemoryStatus();
  }
  *out = table;
  table->resize(0, 0);
  table->setStatus(status);
  return status;
}

Status* Module::acknowledge(Datum** out) {
  if (!out) return &invalidArgumentStatus();
  *out = &serverconst::one();
  return &successStatus();
}

Status* Module::quit(Datum** out) {
  if (!out) return &invalidArgumentStatus();
  // A Number of its own: the status must not land on a constant that others share.
  auto* one = new Number(int32_t{1});
  if (!one) return &outOfMemoryStatus();
  char message[96];
  std::snprintf(message, sizeof message, "($01$)Request %.64s is not implemented.", "quit");
  Status* status = ErrorStatus::create(kNotImplementedCode, true, "MODULERR", message);
  one->setStatus(status);
  *out = one;
  return status;
}

// Does not end the process: it logs the failure and hands the caller a status to return.
Status* assertFailed(const char* expression, const char* file, int32_t line) {
  std::cerr << "ASSERT(" << (expression ? expression : "") << ") failed at"
            << " file " << (file ? file : "") << " line " << static_cast<uint32_t>(line)
            << std::endl;
  char message[80];
  // Only the first 16 characters of the file name are kept, so "src/object/module.cpp" shows as
  // "src/object/modul"; the log line above has it whole.
  std::snprintf(message, sizeof message, "($01$)Assertion failed in file %.16s at line %d.",
                file ? file : "", line);
  return ErrorStatus::create(kAssertionCode, true, "MODULERR", message);
}

ErrorStatus& invalidArgumentStatus() {
  static ErrorStatus status(statuscode::make(4, MODULERR, 2, true), true, "MODULERR",
                            "($01$)Invalid argument.");
  return status;
}

// Same text as invalidArgumentStatus, told apart only by its code, made with 3 instead of 2.
ErrorStatus& invalidArgumentStatus3() {
  static ErrorStatus status(statuscode::make(4, MODULERR, 3, true), true, "MODULERR",
                            "($01$)Invalid argument.");
  return status;
}
