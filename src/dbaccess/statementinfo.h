// The statement information table that a translation hands the cursor beside its text: one row
// of three cells, the parameter count, the deferred refusal and the result description's names.
// A header of its own because the translator writes the table, and both the cursor's prepare and
// the translator's choice of what to keep read its refusal.
#pragma once

#include <cstdint>

#include "object/status.h"
#include "table/abstable.h"
#include "value/datum.h"

namespace statementinfo {

// The cells of its one row.
inline constexpr int32_t kParameterCount = 0;  // a Number
inline constexpr int32_t kRefusal = 1;         // a Number 0 carrying the refusal, if any
inline constexpr int32_t kResultNames = 2;     // the description's names, or NilDatum

// The refusal a translation defers to the prepare: the status its refusal cell carries where
// that status's severity is not 0; none otherwise, and none without a table.
inline const Status* deferredRefusal(const AbsTable* information) {
  if (!information) return nullptr;
  const Status* refusal = information->getCell(0, kRefusal)->getStatus();
  return refusal && refusal->severity() != 0 ? refusal : nullptr;
}

}  // namespace statementinfo
