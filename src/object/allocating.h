// The bridge from the standard library's allocation failures to statuses. Standard containers
// and strings throw std::bad_alloc when memory runs out, and nothing on a request path catches
// it: a step that grows one runs through `allocating`, and its caller answers "Out of memory."
// instead of ending the process.
#pragma once

#include <new>

#include "object/status.h"

// Runs `step`: none when it ran, the shared "Out of memory." when an allocation in it failed.
// A container that could not grow is left as the standard library's guarantees leave it.
template <class Step>
Status* allocating(Step&& step) noexcept {
  try {
    step();
    return nullptr;
  } catch (const std::bad_alloc&) {
    return &outOfMemoryStatus();
  }
}
