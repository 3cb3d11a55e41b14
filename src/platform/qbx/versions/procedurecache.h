#pragma once

// What a connection keeps for the procedure calls the dictionary makes for every name it looks
// up: the calls as read, and ZV.FINDIT's candidates of each scope at the catalog version they
// were listed at. A header of its own beside the other caches that hang on the version.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

// A call's text as read once: the procedure's name and its arguments as written, each marker
// as "?n".
struct ParsedCall {
  std::string name;
  std::vector<std::string> args;
  int markers = 0;
};

// A table, or an association or multivalued column of one, that ZV.FINDIT matches names against.
struct FindItCandidate {
  std::string table;
  std::optional<std::string> sub;
  bool view = false;
  int64_t typeCode = 2;
};

// ZV.FINDIT's candidates of one scope as last listed to the end, and for each form of name a
// lookup tries (the name, its identifier form, and each again without regard to case) the first
// candidate in listing order that has it, so that a lookup costs the same at any number of
// tables. Kept at the catalog version of the scope (the engine's cache rules), with the answer
// each name asked at that version was given: its candidate, or none (ProcedureCache in
// procedures.cpp).
struct FindItScope {
  CatalogVersion::Version at;
  std::vector<FindItCandidate> candidates;
  std::array<std::unordered_map<std::string, size_t>, 4> firstOfForm;
  std::unordered_map<std::string, std::optional<size_t>> answers;
};

// What a connection keeps for its procedure calls, which the dictionary makes for every name it
// looks up: the calls it has read, ZV.FINDIT's candidates per "db/files" scope, and the one
// statement that reads an argument's value as SQLite sees it.
class ProcedureCache {
 public:
  ProcedureCache() = default;
  ProcedureCache(const ProcedureCache&) = delete;
  ProcedureCache& operator=(const ProcedureCache&) = delete;
  ~ProcedureCache() { clear(); }

  // The call `text` reads as, read on its first use; null when it is no call.
  std::shared_ptr<const ParsedCall> parsed(std::string_view text);
  // "SELECT ?1", prepared once; null when it cannot be.
  sqlite3_stmt* argumentReader(sqlite3* db);
  // Forgets everything and finalizes the statement; before the database closes.
  void clear();

  std::map<std::string, FindItScope> findItScopes;

  // Beyond this many texts the kept calls are forgotten and read again.
  static constexpr size_t kMaxCalls = 64;

 private:
  std::map<std::string, std::shared_ptr<const ParsedCall>, std::less<>> calls_;
  sqlite3_stmt* argumentReader_ = nullptr;
};

}  // namespace qbx::engine
