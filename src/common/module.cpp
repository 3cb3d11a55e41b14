// The module base: run splits a request into parse and produce; acknowledge and quit.
#include "common/module.h"

#include <cstdio>

#include "table/table.h"
#include "value/number.h"

namespace {

constexpr uint32_t kNotImplementedCode = statuscode::make(4, MODULERR, 4, true);

}  // namespace

Status* Module::run(Datum* in, Datum** out) {
  if (!in || !out) return &invalidArgumentStatus();
  Status* status = parse(in);
  if (status->severity() == 0) {
    status->release();
    return produce(out);
  }
  auto* table = new Table(1, 1);
  if (!table) {
    status->release();
    return &moduleOutOfMemoryStatus();
  }
  *out = table;
  table->resize(0, 0);
  table->setStatus(status);
  return status;
}

Status* Module::acknowledge(Datum** out) {
  if (!out) return &invalidArgumentStatus();
  *out = &moduleNumberOne();
  return &successStatus();
}

Status* Module::quit(Datum** out) {
  if (!out) return &invalidArgumentStatus();
  // A Number of its own: the status must not land on a constant that others share.
  auto* one = new Number(int32_t{1});
  if (!one) return &moduleOutOfMemoryStatus();
  char message[96];
  std::snprintf(message, sizeof message, "($01$)Request %.64s is not implemented.", "quit");
  Status* status = new ErrorStatus(kNotImplementedCode, true, "MODULERR", message);
  if (!status) status = &moduleOutOfMemoryStatus();
  one->setStatus(status);
  *out = one;
  return status;
}

Number& moduleNumberOne() {
  static Number one(int32_t{1});
  return one;
}

Number& moduleNumberZero() {
  static Number zero(int32_t{0});
  return zero;
}
