// The sets of ODBC names that one load of the dictionary gives out, and how a name is made
// unique against one. A header of its own because the standard library's sets throw when memory
// runs out: the operations here answer the shared status instead, and the tests fill a set
// whose allocator fails to show it.
#pragma once

#include <new>
#include <string>
#include <unordered_set>

#include "object/status.h"
#include "value/text.h"

namespace uniquenames {

// Names compared as values, bytes and length.
using NameSet = std::unordered_set<std::string>;

inline std::string key(const Text& name) { return std::string(name.chars(), name.getLength()); }

// Adds the name as it is; "Out of memory." when the set cannot hold it.
template <class Set>
Status* remember(Set& set, const Text& name) {
  try {
    set.insert(key(name));
    return nullptr;
  } catch (const std::bad_alloc&) {
    return &outOfMemoryStatus();
  }
}

// Makes `name` unique against the set ("_1", then "_2" and so on) and adds it. Answers the
// status of a suffix step that fails, or "Out of memory." when the set cannot hold the name.
template <class Set>
Status* makeUnique(Set& set, Text& name) {
  try {
    bool first = true;
    while (set.count(key(name))) {
      Status* step = first ? name.addUniqueSuffix() : name.nextUniqueName();
      first = false;
      if (step && step->severity() >= 4) return step;
      if (step) step->release();
    }
  } catch (const std::bad_alloc&) {
    return &outOfMemoryStatus();
  }
  return remember(set, name);
}

}  // namespace uniquenames
