// The worse-status rule that every routine of several steps follows: a new status replaces the
// held one only when it is worse. A header of its own because every layer above the core uses it.
#pragma once

#include "object/status.h"

// Takes over both references (either may be null for "none") and answers the one kept: `fresh`
// when nothing is held or its severity is strictly higher, else `held`. The other is released.
inline Status* keepWorse(Status* held, Status* fresh) {
  if (!fresh) return held;
  if (!held || fresh->severity() > held->severity()) {
    if (held) held->release();
    return fresh;
  }
  fresh->release();
  return held;
}

// The severity of a held status, 0 for none.
inline int32_t severityOf(const Status* status) { return status ? status->severity() : 0; }

// A routine that answers null for success takes a callee's plain success (severity 0 and not a
// warning) as none.
inline Status* successAsNone(Status* status) {
  if (status && status->severity() == 0) {
    status->release();
    return nullptr;
  }
  return status;
}
