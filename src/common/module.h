// The module base: a request-driven component that parses a table and produces a value.
// It stands on tables and values, so it sits above them; the module statuses that lower
// layers hand out live in object/modulestatus.h.
#pragma once

#include <cstdint>

#include "object/modulestatus.h"
#include "object/status.h"

class Datum;
class Number;

// A request-driven component: a table goes in, a value comes out, every step reports a status.
// run splits the work into parse (read and check the input) and produce (make the output).
// Plain class outside the object root, deleted by its one owner.
class Module {
 public:
  virtual ~Module() = default;

  // `in` is the input table. The output value is stored at `out` with one reference for the
  // caller. After a parse status of any severity but SUCCESS, the output is an empty table
  // carrying that status, which is also the answer. The caller owns one reference to the
  // answer (releasing a shared static status does nothing).
  Status* run(Datum* in, Datum** out);
  // Keeps what produce needs in the derived object. parse and produce answer a status with one
  // reference for their caller.
  virtual Status* parse(Datum* in) = 0;
  // Stores moduleNumberOne() at `out`.
  virtual Status* acknowledge(Datum** out);
  virtual Status* produce(Datum** out) = 0;
  // Stores a Number 1 at `out` that carries, as does the answer, the status "Request quit is
  // not implemented.".
  virtual Status* quit(Datum** out);
};

// The module unit's shared Number constants (static, uncounted): 1 is what acknowledge answers;
// 0 is read by nothing yet.
Number& moduleNumberOne();
Number& moduleNumberZero();
